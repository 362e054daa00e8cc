// Scripted peers that try to break the server: money that would wrap, prices
// of their own, seats held without a login, chat before one, a stalled city
// transfer, floods of proposals and band requests, names that do not fit.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "engine/edit_price.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "net/message_types.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/peer_run.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::Body;
using hosttest::Msg;
using hosttest::PeerRun;
using hosttest::PlayTurns;
using hosttest::ScriptPeer;
using hosttest::U32At;

constexpr uint32_t kOtherAddress = 0x7F000002;  // 127.0.0.2

size_t Count(const std::vector<Msg>& t, uint32_t type) {
  size_t n = 0;
  for (const Msg& m : t) n += m.type == type ? 1 : 0;
  return n;
}

HostConfig QuickConfig() {
  HostConfig config = hosttest::TestConfig();
  config.timings.greetingMs = 300;
  config.timings.transferStallMs = 500;
  return config;
}

class HostileClientTest : public testing::Test {
 protected:
  void SetUp() override {
    host = hosttest::MakeHost(&op, nullptr, QuickConfig());
    ASSERT_TRUE(host);
    shell = host->Shell();
    city = host->City();
  }
  CServerPlayer* Player(uint8_t number) {
    return static_cast<CServerPlayer*>(g_pPlayerList->FindPlayerByNumber(number));
  }
  hosttest::RecordingOperator op;
  std::unique_ptr<GameHost> host;
  CGameShell* shell = nullptr;
  CServerCity* city = nullptr;
};

// Ann plays `turns` turns with the commands `queue` puts in before them.
std::unique_ptr<PeerRun> Ann(GameHost& host, std::atomic<bool>* in, std::function<void(ScriptPeer&)> queue,
                          int turns = 3) {
  return std::make_unique<PeerRun>(host, [=](ScriptPeer& peer) {
    if (!peer.Login("Ann") || !PlayTurns(peer, 1)) return;
    *in = true;
    queue(peer);
    PlayTurns(peer, turns);
  });
}

TEST_F(HostileClientTest, EditsAreChargedTheServersPriceAndNeverWrapTheFunds) {
  for (int x = 10; x < 14; ++x)
    for (int y = 10; y < 14; ++y) city->SetOwner(int16_t(x), int16_t(y), 1);
  const CostTable costs = CostTable::Shipped();
  std::atomic<bool> in{false};
  auto ann = Ann(*host, &in, [](ScriptPeer& peer) {
    // 22 demolitions at the largest cost a command may state.
    for (uint32_t i = 0; i < 22; ++i) {
      peer.QueueCommand(MSG_DEMOLISH, hosttest::PointsBody(kMaxCommandCost, 1, 0, {{10, 10}}), 100 + i);
    }
    // The whole map for nothing, and a corner of it at 200,000 a cell.
    peer.QueueCommand(MSG_BUY_LAND, hosttest::RectBody(0, 0, 0, 127, 127, 1), 200);
    peer.QueueCommand(MSG_BUY_LAND, hosttest::RectBody(200000, 20, 20, 21, 21, 1), 201);
  });
  int64_t corner = -1;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (in && corner < 0) corner = price::BuyLand(*city, costs, 20, 20, 21, 21);
    return ann->Done();
  }));
  ann->Join();
  const int64_t demolish = costs.Get(costcat::kDemolish);
  EXPECT_EQ(Player(1)->GetFunds(), g_nStartingFunds - 22 * demolish - corner);
  EXPECT_EQ(city->GetOwner(0, 0), 0);  // the whole map was more than Ann had
  EXPECT_EQ(city->GetOwner(127, 127), 0);
  EXPECT_EQ(city->GetOwner(20, 20), 1);
  EXPECT_EQ(city->GetOwner(21, 21), 1);
}

TEST_F(HostileClientTest, FundsSaturateAtTheirLimit) {
  CPlayer p(1);
  p.SetFunds(INT32_MAX);
  EXPECT_EQ(p.GetFunds(), kFundsLimit);
  p.AddFunds(INT32_MAX);
  EXPECT_EQ(p.GetFunds(), kFundsLimit);
  p.SetFunds(int32_t(-kFundsLimit));
  p.AddFunds(INT32_MIN);
  EXPECT_EQ(p.GetFunds(), -kFundsLimit);
}

TEST_F(HostileClientTest, TransfersAreOnlyWhatTheGiverHasToAPlayerInTheGame) {
  std::atomic<bool> annIn{false}, bobIn{false}, bobGone{false};
  std::unique_ptr<PeerRun> bob;
  auto ann = std::make_unique<PeerRun>(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    annIn = true;
    while (!bobIn) peer.WaitFor(MSG_END_EOM_UPDATE);
    for (int32_t amount : {INT32_MAX, 0, -5, 30001, 1000}) {
      peer.QueueCommand(MSG_TRANSFER_FUNDS, Body().U32(1).U32(2).I32(amount), uint32_t(amount & 0xFFFF));
    }
    PlayTurns(peer, 2);
    while (!bobGone) peer.WaitFor(MSG_END_EOM_UPDATE);
    peer.QueueCommand(MSG_TRANSFER_FUNDS, Body().U32(1).U32(2).I32(500), 9);  // Bob has left
    PlayTurns(peer, 2);
  });
  auto bobScript = [&](ScriptPeer& peer) {
    if (!peer.Login("Bob") || !PlayTurns(peer, 1)) return;
    bobIn = true;
    PlayTurns(peer, 2);
    peer.Close();
  };
  bool funded = false;
  int32_t bobAfter = 0;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (annIn && !bob) bob = std::make_unique<PeerRun>(*host, bobScript);
    if (bobIn && !funded) {
      funded = true;
      Player(1)->SetFunds(30000);
      Player(2)->SetFunds(100);
    }
    if (bob && bob->Done() && !bobGone) {
      bobGone = true;
      bobAfter = Player(2)->GetFunds();
    }
    return ann->Done();
  }));
  ann->Join();
  bob->Join();
  EXPECT_EQ(bobAfter, 1100);                     // only the 1000
  EXPECT_EQ(Player(2)->GetFunds(), bobAfter);   // nothing after Bob left
  EXPECT_GE(Player(1)->GetFunds(), 29000 - 1000);  // the month's own books aside
  EXPECT_LE(Player(1)->GetFunds(), 29000 + 1000);
}

// A budget names how many bonds the player holds: the server lets the count
// rise only as far as the credit rule allows, sets the new bonds' rates
// itself and keeps the rest, and takes neither the bonds row's rate nor the
// ordinances row's from the client.
TEST_F(HostileClientTest, BondsFollowTheCreditRuleAndTheServersRates) {
  std::atomic<int> phase{0};
  auto ann = std::make_unique<PeerRun>(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann") || !PlayTurns(peer, 1)) return;
    // Fifty bonds at no interest, and the ordinances' income a hundred times over.
    std::vector<uint8_t> body = hosttest::BudgetBody(50);
    for (int i = 0; i < 50; ++i) body[size_t(282 + i)] = 0;
    body[4 + 16 * 3] = 100;
    body[4 + 16 * 4] = 0;
    phase = 1;
    peer.QueueCommand(MSG_SET_BUDGET, body, 300);
    PlayTurns(peer, 2);
    phase = 2;
    while (phase == 2) peer.WaitFor(MSG_END_EOM_UPDATE);
    // Two bonds held: repaying one keeps the newer.
    peer.QueueCommand(MSG_SET_BUDGET, hosttest::BudgetBody(1), 301);
    PlayTurns(peer, 2);
  });
  int32_t before = 0, afterFirst = 0, bonds = 0, rate0 = 0, row3 = 0, row4 = 0;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (phase == 1 && before == 0) before = Player(1)->GetFunds();
    if (phase == 2) {
      CServerPlayer* p = Player(1);
      afterFirst = p->GetFunds();
      bonds = p->GetBondCount();
      rate0 = p->GetBond(0);
      row3 = p->GetBudgetFieldB(3);
      row4 = p->GetBudgetFieldB(4);
      // A bond of 5 % from before beside the new one.
      p->SetBondCount(2);
      p->SetBond(0, 5);
      p->SetBond(1, rate0);
      p->SetBondAux(5 + rate0);
      phase = 3;
    }
    return ann->Done();
  }));
  ann->Join();
  const int32_t bank = int32_t(city->m_nEconomy[0]);
  EXPECT_EQ(bonds, 1) << "Ann is worth nothing: one bond, not fifty";
  EXPECT_NEAR(afterFirst, before + 10000, 1000);
  EXPECT_EQ(rate0, bank + 1);
  EXPECT_EQ(row3, 1);
  EXPECT_EQ(row4, 10000 * (bank + 1));
  CServerPlayer* p = Player(1);
  EXPECT_EQ(p->GetBondCount(), 1);
  EXPECT_EQ(p->GetBond(0), bank + 1) << "the oldest went";
  EXPECT_EQ(p->GetBond(1), 0);
  EXPECT_EQ(p->GetBondAux(), bank + 1);
  EXPECT_NEAR(p->GetFunds(), afterFirst - 10000, 1000);
}

// Idle connections hold no seat and are closed; one address cannot fill the server.
TEST_F(HostileClientTest, ConnectionsWithoutALoginHoldNoSeat) {
  // The server accepts while they connect (its backlog is short).
  std::vector<std::unique_ptr<ScriptPeer>> idle;
  std::atomic<int> connected{0};
  std::thread crowd([&] {
    for (int i = 0; i < 100; ++i) {
      auto peer = std::make_unique<ScriptPeer>();
      if (peer->Connect(host->ListenPort(), kOtherAddress)) ++connected;
      idle.push_back(std::move(peer));
    }
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return connected == 100; }));
  crowd.join();

  Msg reply;
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (peer.Login("Ann", &reply)) peer.WaitFor(MSG_END_EOM_UPDATE);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann.Done(); }));
  ann.Join();
  ASSERT_EQ(reply.type, MSG_LOGIN);
  EXPECT_EQ(reply.body[4], 1);  // the first seat, and no "game full"
  EXPECT_LE(shell->PendingLogins(), kMaxPendingLoginsPerAddress);
  // Every idle connection ends: at once beyond the few, the rest after their wait.
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return shell->PendingLogins() == 0; })) << shell->PendingLogins();
  int open = 0;
  for (auto& peer : idle) {
    Msg m;
    while (peer->Receive(&m, 200)) {
    }
    open += peer->closed ? 0 : 1;
  }
  EXPECT_EQ(open, 0);
}

TEST_F(HostileClientTest, ChatBeforeTheLoginReachesNobodyAndEndsTheConnection) {
  std::atomic<bool> in{false};
  auto ann = Ann(*host, &in, [](ScriptPeer&) {}, 4);
  std::unique_ptr<PeerRun> intruder;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (in && !intruder) {
      intruder = std::make_unique<PeerRun>(*host, [](ScriptPeer& peer) {
        std::vector<uint8_t> chat = Body().I32(1).I32(-1);
        for (char c : std::string("hello from nobody")) chat.push_back(uint8_t(c));
        chat.push_back(0);
        peer.Send(MSG_CHAT_LINE, chat);
        Msg m;
        while (peer.Receive(&m, 5000)) {
        }
      });
    }
    return ann->Done() && intruder && intruder->Done();
  }));
  ann->Join();
  intruder->Join();
  EXPECT_EQ(Count(ann->Peer().transcript, MSG_CHAT_LINE), 0u);
  // It was told and closed; its seat was never taken.
  const std::vector<Msg>& t = intruder->Peer().transcript;
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().type, MSG_LOGOUT);
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 1u);
}

// A client that takes the login and never acknowledges its city holds the
// others for a short while once; coming back under its name it is refused.
TEST_F(HostileClientTest, StalledDownloadIsDroppedAndItsNameWaits) {
  std::atomic<bool> in{false};
  std::atomic<int> annTurns{0};
  auto ann = std::make_unique<PeerRun>(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann") || !PlayTurns(peer, 1)) return;
    in = true;
    for (int i = 0; i < 6 && PlayTurns(peer, 1); ++i) ++annTurns;
  });
  std::vector<Msg> refusals;
  std::unique_ptr<PeerRun> mallory;
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (in && !mallory) {
      mallory = std::make_unique<PeerRun>(*host, [&](ScriptPeer& peer) {
        // It acknowledges its login, then nothing more.
        peer.acknowledge = false;
        peer.Send(MSG_LOGIN, hosttest::LoginBody("Mallory"));
        Msg m;
        while (peer.Receive(&m, 5000)) {
          if (m.type == MSG_LOGIN) peer.Send(MSG_ACK, Body().U32(MSG_LOGIN));
        }
        // Back at once: its name must wait.
        ScriptPeer again;
        if (!again.Connect(host->ListenPort())) return;
        Msg reply;
        again.Login("Mallory", &reply);
        refusals.push_back(reply);
      });
    }
    return ann->Done() && mallory && mallory->Done();
  }));
  ann->Join();
  mallory->Join();
  EXPECT_EQ(annTurns, 6);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].type, MSG_LOGOUT);
  const std::vector<Msg>& t = mallory->Peer().transcript;
  EXPECT_GE(Count(t, MSG_CITY_DOWNLOAD_CHUNK), 2u);  // several chunks in flight
  EXPECT_EQ(Count(t, MSG_CITY_DOWNLOAD_END), 0u);
}

TEST_F(HostileClientTest, ProposalFloodIsCutToAFew) {
  std::atomic<bool> annIn{false}, bobIn{false};
  std::unique_ptr<PeerRun> bob;
  auto ann = std::make_unique<PeerRun>(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    annIn = true;
    while (!bobIn) peer.WaitFor(MSG_END_EOM_UPDATE);
    for (uint32_t i = 0; i < 600; ++i) {
      peer.QueueCommand(MSG_PROPOSE_CONTRACT, hosttest::ContractBody(1, 2, int32_t(i), 2, 3, 50), 1000 + i);
    }
    PlayTurns(peer, 3);
  });
  auto bobScript = [&](ScriptPeer& peer) {
    if (!peer.Login("Bob") || !PlayTurns(peer, 1)) return;
    bobIn = true;
    PlayTurns(peer, 4);
  };
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    if (annIn && !bob) bob = std::make_unique<PeerRun>(*host, bobScript);
    return ann->Done() && bob && bob->Done();
  }));
  ann->Join();
  bob->Join();
  EXPECT_EQ(shell->m_proposals.size(), kMaxOpenProposals);
  EXPECT_EQ(Count(bob->Peer().transcript, MSG_PROPOSE_CONTRACT), kMaxOpenProposals);
}

TEST_F(HostileClientTest, MalformedLoginsEndAtOnceWithANotice) {
  std::vector<uint8_t> unterminated(260, 'x');
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"255 characters", hosttest::LoginBody(std::string(255, 'n'))},
      {"short body", std::vector<uint8_t>(10, 'a')},
      {"unterminated name", unterminated},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::vector<Msg> got;
    PeerRun peer(*host, [&, b = body](ScriptPeer& p) {
      p.Send(MSG_LOGIN, b);
      Msg m;
      while (p.Receive(&m, 2000)) got.push_back(m);  // far below the old 60 s
    });
    ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return peer.Done(); }));
    peer.Join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, MSG_LOGOUT);
    EXPECT_EQ(U32At(got[0].body, 0), 0u);
  }
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 0u);
}

TEST_F(HostileClientTest, BandRequestsAreAnsweredOnceEachWithinABound) {
  std::atomic<bool> in{false};
  auto ann = Ann(*host, &in, [](ScriptPeer& peer) {
    // The most a list may hold: one band named ten times, then every band
    // there is, map by map.
    Body list;
    list.U32(kMaxBandPairs);
    int n = 0;
    for (; n < 10; ++n) list.U8(0).U8(0);
    for (int map = 0; map < kBandMaps && n < kMaxBandPairs; ++map) {
      for (int band = 0; band < kBandMapTable[map].bands && n < kMaxBandPairs; ++band, ++n) {
        list.U8(uint8_t(map)).U8(uint8_t(band));
      }
    }
    for (; n < kMaxBandPairs; ++n) list.U8(1).U8(0);
    peer.Send(MSG_VALIDATION_DATA, list);
  }, 3);
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann->Done(); }));
  ann->Join();
  std::set<std::pair<uint8_t, uint8_t>> bands;
  size_t sent = 0;
  for (const Msg& m : ann->Peer().transcript) {
    if (m.type != MSG_MAP_BANDS) continue;
    ++sent;
    EXPECT_TRUE(bands.insert({m.body[0], m.body[1]}).second) << int(m.body[0]) << "/" << int(m.body[1]);
  }
  EXPECT_EQ(sent * kMapBandBodySize, kMaxResendBytesPerTurn);  // as much as one turn allows, no more
}

}  // namespace
