// libs: server net engine platform
// Command sequences after a login: two logged-in players send arbitrary
// messages, as the connection-event sink hands them to the game, and the
// turn applies them. Nothing may read outside a body, no arithmetic may
// overflow (the sanitizers watch) and no player's funds may leave their limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/server_city.h"
#include "net/containers/game_cmd.h"
#include "server/game_shell.h"
#include "server/server_operator.h"
#include "server/server_options.h"
#include "server/server_player.h"
#include "server/shell_simulator.h"

namespace {

// The types a client sends, in one table the input picks from.
constexpr uint32_t kTypes[] = {2,   33,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                               115, 116, 118, 119, 123, 124, 127, 128, 129, 131, 132, 137, 138, 139, 140, 144};

struct Game {
  std::string tag = "fuzz-session-" + std::to_string(getpid()) + "-";
  ServerOperator op;
  CServerCity city;
  std::unique_ptr<ServerSimulator> simulator;
  PlayerList players;
  std::unique_ptr<CGameShell> shell;
  CServerPlayer* seat[2] = {};

  Game() {
    ResetPlayerNumbers();
    SetRandSeed(1);
    city.SetSharedBlockTag(tag);
    if (city.InitNewCity() != 1) std::abort();
    simulator = std::make_unique<ServerSimulator>(&city);
    players.SetCity(&city);
    g_pPlayerList = &players;
    shell = std::make_unique<CGameShell>(std::make_unique<ServerOptions>());
    ShellWiring wiring;
    wiring.city = &city;
    wiring.simulator = simulator.get();
    wiring.op = &op;
    wiring.sharedTag = tag;
    shell->Wire(wiring);
    Seat();
  }
  // Two players in the game (a removal in the last input may have ended one).
  void Seat() {
    for (int i = 0; i < 2; ++i) {
      auto* p = static_cast<CServerPlayer*>(players.FindPlayerByNumber(uint8_t(i + 1)));
      if (p == nullptr) {
        p = new CServerPlayer(shell.get(), 7 + i, 0);
        players.AddPlayer(p);
        players.MapPlayerNumber(p->GetNumber(), p);
        players.GetConnectionMap()[7 + i] = p;
      }
      p->m_bLeaving = 0;
      p->m_bLinkDead = 0;
      p->Login();
      seat[i] = p;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  game.Seat();
  // Records: [who and type][length, 2 bytes][body].
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t pick = data[at];
    const uint32_t type = kTypes[(pick & 0x7F) % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const uint32_t connection = 7 + (pick >> 7);
    size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> body(data + at, data + at + length);  // exactly the body: overreads show
    at += length;
    game.shell->QueueCommand(connection, std::make_unique<GameCmd>(int32_t(type), 0, uint32_t(at), int32_t(body.size()),
                                                                   body.empty() ? nullptr : body.data(), true, true));
  }
  game.shell->ApplyCommands();
  game.shell->DropLeavingPlayers();
  game.shell->FlushOldCommands();
  for (CPlayer* q : game.players.GetPlayers()) {
    if (q->GetFunds() > kFundsLimit || q->GetFunds() < -kFundsLimit) std::abort();
  }
  return 0;
}
