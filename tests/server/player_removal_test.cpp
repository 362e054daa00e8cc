// Players leaving: a logout keeps the seat, an eject or a bankruptcy removes
// the player for good at the next turn, and everyone is told.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "engine/contract.h"
#include "engine/player_list.h"
#include "net/message_types.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/peer_run.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::Msg;
using hosttest::PeerRun;
using hosttest::ScriptPeer;
using hosttest::U32At;

// Every player answers on after its part until the test joins it.
std::unique_ptr<PeerRun> Play(GameHost& host, std::function<void(ScriptPeer&)> script) {
  return std::make_unique<PeerRun>(host, std::move(script), 0, PeerRun::After::kAnswerUntilJoined);
}

// The Logout notices a transcript holds: {number, reason} each.
std::vector<std::pair<uint32_t, uint32_t>> Notices(const std::vector<Msg>& t) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const Msg& m : t) {
    if (m.type == MSG_LOGOUT && m.body.size() == 8) out.emplace_back(U32At(m.body, 0), U32At(m.body, 4));
  }
  return out;
}

bool HasNotice(ScriptPeer& peer, uint32_t number) {
  Msg m;
  while (peer.WaitFor(MSG_LOGOUT, &m)) {
    if (U32At(m.body, 0) == number) return true;
  }
  return false;
}

struct RemovalCase {
  const char* name;
  uint32_t reason;
};
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class PlayerRemovalTest : public testing::TestWithParam<RemovalCase> {};

// Ann (1) owns land and has proposed a contract to Bob (2) when she leaves.
TEST_P(PlayerRemovalTest, NoticesLandAndProposals) {
  const RemovalCase k = GetParam();
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op);
  ASSERT_TRUE(host);
  CGameShell& shell = *host->Shell();
  CServerCity& city = *host->City();
  const std::vector<uint8_t> proposal = hosttest::ContractBody(1, 2, 100, 2, 3, 50);
  std::vector<uint8_t> acceptance = proposal;

  std::atomic<bool> annIn{false}, bobIn{false}, newcomerIn{false};
  auto ann = Play(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    annIn = true;
    while (!bobIn) peer.WaitFor(MSG_END_EOM_UPDATE);
    peer.QueueCommand(MSG_PROPOSE_CONTRACT, proposal, 21);
    HasNotice(peer, 1);
  });
  std::unique_ptr<PeerRun> bob, newcomer;
  auto bobScript = [&](ScriptPeer& peer) {
    if (!peer.Login("Bob")) return;
    peer.WaitFor(MSG_END_EOM_UPDATE);
    bobIn = true;
    if (!HasNotice(peer, 1)) return;
    if (k.reason == 0) return;
    // A newcomer takes the freed number 1; the old proposal is not its to keep.
    while (!newcomerIn) peer.WaitFor(MSG_END_EOM_UPDATE);
    peer.QueueCommand(MSG_ACCEPT_CONTRACT, acceptance, 22);
    for (int i = 0; i < 3; ++i) peer.WaitFor(MSG_END_EOM_UPDATE);
    // Then he plays on (as every player here does) while the newcomer does.
  };
  bool removed = false;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (annIn && !bob) {
      bob = Play(*host, bobScript);
      city.SetOwner(10, 10, 1);
    }
    if (!removed && shell.m_proposals.size() == 1) {
      removed = true;
      CServerPlayer* p = static_cast<CServerPlayer*>(g_pPlayerList->FindPlayerByNumber(1));
      if (k.reason == 0) shell.RemovePlayer(1, 0);
      if (k.reason == kLogoutEjected) shell.EjectPlayer(p, kLogoutEjected);
      if (k.reason == kLogoutBankrupt) p->SetFunds(-200000);  // caught at the end of the turn
    }
    if (k.reason != 0 && ann->Done() && !newcomer) {
      newcomer = Play(*host, [&](ScriptPeer& peer) {
        Msg reply;
        if (!peer.Login("Cy", &reply)) return;
        EXPECT_EQ(reply.body[4], 1);
        newcomerIn = true;
        for (int i = 0; i < 5; ++i) peer.WaitFor(MSG_END_EOM_UPDATE);
      });
    }
    return ann->Done() && bob && bob->Done() && (k.reason == 0 || (newcomer && newcomer->Done()));
  })) << k.name;
  ann->Join();
  bob->Join();
  if (newcomer) newcomer->Join();

  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, k.reason}};
  EXPECT_EQ(Notices(ann->Peer().transcript), expected);
  EXPECT_EQ(Notices(bob->Peer().transcript), expected);
  CPlayer* annOnServer = g_pPlayerList->FindPlayerByNumber(1);
  if (k.reason == 0) {
    // Logged out only: land, record and money stay for her return.
    ASSERT_NE(annOnServer, nullptr);
    EXPECT_STREQ(annOnServer->GetName(), "Ann");
    EXPECT_FALSE(annOnServer->IsLoggedIn());
    EXPECT_EQ(city.GetOwner(10, 10), 1);
    return;
  }
  // Gone for good: her land unowned, her proposal gone with her, so the
  // newcomer holding her number is bound by nothing she offered.
  ASSERT_NE(annOnServer, nullptr);
  EXPECT_STREQ(annOnServer->GetName(), "Cy");
  EXPECT_EQ(city.GetOwner(10, 10), 0);
  EXPECT_TRUE(shell.m_proposals.empty());
  EXPECT_TRUE(city.GetContracts()->empty());
  EXPECT_EQ(Notices(newcomer->Peer().transcript).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, PlayerRemovalTest,
                         testing::Values(RemovalCase{"logout", 0}, RemovalCase{"ejected", kLogoutEjected},
                                         RemovalCase{"bankrupt", kLogoutBankrupt}));

// A logged-out player comes back under her name to her land and money.
TEST(PlayerRemoval, LoggedOutPlayerReturnsToHerSeat) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op);
  ASSERT_TRUE(host);
  CGameShell& shell = *host->Shell();
  std::atomic<bool> in{false};
  auto first = Play(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    in = true;  // still logging in: the operator's logout must hold all the same
    HasNotice(peer, 1);
  });
  bool out = false;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (in && !out) {
      out = true;
      g_pPlayerList->FindPlayerByNumber(1)->SetFunds(12345);
      host->City()->SetOwner(30, 30, 1);
      shell.RemovePlayer(1, 0);
    }
    return first->Done();
  }));
  first.reset();
  Msg reply;
  auto again = Play(*host, [&](ScriptPeer& peer) {
    if (peer.Login("Ann", &reply)) peer.WaitFor(MSG_END_EOM_UPDATE);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return again->Done(); }));
  again->Join();
  ASSERT_EQ(reply.type, MSG_LOGIN);
  EXPECT_EQ(reply.body[4], 1);
  EXPECT_EQ(U32At(reply.body, 0), 12345u);
  EXPECT_EQ(host->City()->GetOwner(30, 30), 1);
}

}  // namespace
