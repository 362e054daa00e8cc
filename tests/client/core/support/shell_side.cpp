/*
 * Builds a host with two logged-in players and runs single commands through the shell's batch
 * path. The constructor stops at the first failure and leaves m_error set, with the host or some
 * players still null, so callers check Ready before anything else. Execute then wraps each command
 * in a bundle and reads the shell's verdict on it.
 */
#include "tests/client/core/support/shell_side.h"

#include "engine/player_list.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "server/shell_tiles.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"

namespace coretest {

struct ShellSide::Impl {
  hosttest::RecordingOperator op;
  std::unique_ptr<GameHost> host;
  // Indexed by player number; slot 0 stays null.
  CServerPlayer* players[3] = {};
};

ShellSide::ShellSide() : m(std::make_unique<Impl>()) {
  m->host = hosttest::MakeHost(&m->op);
  if (!m->host) {
    m_error = m->op.messages.empty() ? "the game could not be prepared" : m->op.messages.back();
    return;
  }
  PlayerList* list = m->host->Players();
  for (uint8_t n = 1; n <= 2; ++n) {
    auto* p = new CServerPlayer(m->host->Shell(), 100 + n, 0);
    list->AddPlayer(p);
    // The list gives out the number, and the players array relies on it being n.
    if (p->GetNumber() != n) {
      m_error = "player numbers taken";
      return;
    }
    p->SetName(n == 1 ? "Ann" : "Bob");
    p->SetFunds(1000000);
    p->Login();
    list->MapPlayerNumber(n, p);
    m->players[n] = p;
  }
}

ShellSide::~ShellSide() = default;

CServerCity& ShellSide::City() { return *m->host->City(); }
PlayerList* ShellSide::Players() { return m->host->Players(); }

bool ShellSide::Execute(uint8_t player, uint32_t type, uint32_t id, const std::vector<uint8_t>& body) {
  const std::vector<uint8_t> bundle = hosttest::BundleBody({{type, id, body}});
  GameCmd cmd(int32_t(MSG_COMMAND_BUNDLE), 0, uint32_t(NET_NO_COMMAND_ID), int32_t(bundle.size()), bundle.data(), true,
              true);
  CGameShell& shell = *m->host->Shell();
  shell.ExecuteBatch(m->players[player], &cmd);
  const std::vector<bool> accepted = shell.m_accepted[&cmd];
  // Verdicts are keyed by the address of cmd, a local; an entry left behind could be taken for
  // that of a later command at the same address.
  shell.m_accepted.erase(&cmd);
  return !accepted.empty() && accepted[0];
}

int32_t ShellSide::Funds(uint8_t player) { return m->players[player]->GetFunds(); }

int32_t ShellSide::BuildingGroup(int32_t id) { return BuildingGroupOf(id); }

}  // namespace coretest
