// The end of the turn: the band check and its repair, the client step, the
// pipe link's answers.
#include <cstring>

#include "client/core/client_step.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/random.h"
#include "engine/simulator.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/support/contract_record.h"

namespace {

using coretest::Body;
using coretest::CoreTest;
using coretest::Msg;
using coretest::Sent;

std::vector<uint8_t> TableOf(CCity& c) {
  c.ComputeChecksums();
  return std::vector<uint8_t>(c.GetChecksumTable(), c.GetChecksumTable() + 456);
}

// The (map, band) pairs of a ValidationData body.
std::vector<std::pair<int, int>> Pairs(const Sent& s) {
  uint32_t n;
  std::memcpy(&n, s.body.data(), 4);
  EXPECT_EQ(s.body.size(), 4 + 2 * n + 2);
  std::vector<std::pair<int, int>> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back({s.body[4 + 2 * i], s.body[5 + 2 * i]});
  return out;
}

class SyncTest : public CoreTest {
 protected:
  void LoggedIn(bool pipe = false) {
    Connect(pipe);
    LogIn(1);
  }
  std::vector<Sent> Validations() {
    std::vector<Sent> out;
    for (Sent& s : TakeSent()) {
      if (s.type == MSG_VALIDATION_DATA) out.push_back(std::move(s));
    }
    return out;
  }
};

TEST_F(SyncTest, ABandThatDiffersIsListedRepairedAndReachesTheClientCity) {
  LoggedIn();
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) mirror().m_tile.rows[x][y] = uint8_t((x * 7 + y) % 29);
  const std::vector<uint8_t> server = TableOf(mirror());
  // The server's band 5 of the tile layer: the 256 bytes from 1280.
  std::vector<uint8_t> band(mirror().GetTileRows()[0] + 1280, mirror().GetTileRows()[0] + 1536);
  mirror().m_tile.rows[10][3] ^= 0x55;  // byte 1283
  core->RefreshCityFromMirror();
  ASSERT_NE(city().GetTile(10, 3), band[3]);

  Serve(MSG_CITY_CHECK, server);
  EXPECT_TRUE(controller().ValidationReceived());
  controller().CheckCityValidation();
  std::vector<Sent> sent = Validations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Pairs(sent[0]), (std::vector<std::pair<int, int>>{{7, 5}}));
  EXPECT_EQ(controller().UnreliableCount(), 1);

  Body repair;
  repair.U8(7).U8(5);
  repair.bytes.insert(repair.bytes.end(), band.begin(), band.end());
  Serve(MSG_MAP_BANDS, repair);
  EXPECT_EQ(mirror().GetTile(10, 3), band[3]);
  EXPECT_EQ(TableOf(mirror()), server);
  // The client city has it at the turn's end, with the server's next EndOfCommands.
  Serve(MSG_END_OF_COMMANDS, Body().U32(0));
  EXPECT_EQ(city().GetTile(10, 3), band[3]);
  controller().CheckCityValidation();
  sent = Validations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(Pairs(sent[0]).empty());
  EXPECT_EQ(controller().UnreliableCount(), 0);
}

TEST_F(SyncTest, BandsLandWhereTheirSelectorSays) {
  LoggedIn();
  struct Case {
    uint8_t selector, band;
    size_t offset;  // in the layer's bytes
    size_t layerBytes;
  } cases[] = {{11, 3, 1536, 32768}, {12, 3, 1792, 32768}, {0, 15, 3840, 4096}, {5, 3, 768, 1024},
               {10, 63, 16128, 16384}, {6, 1, 256, 16384}};
  for (const Case& c : cases) {
    Body b;
    b.U8(c.selector).U8(c.band).Zeros(256);
    std::fill(b.bytes.begin() + 2, b.bytes.end(), 0xA5);
    EXPECT_TRUE(controller().OnMapBlocks(b.bytes.data(), uint32_t(b.bytes.size())));
    const uint8_t* layer = mirror().BandLayer(c.selector == 12 ? 11 : c.selector);
    EXPECT_EQ(layer[c.offset], 0xA5) << int(c.selector);
    EXPECT_EQ(layer[c.offset + 255], 0xA5) << int(c.selector);
    if (c.offset + 256 < c.layerBytes) {
      EXPECT_EQ(layer[c.offset + 256], 0) << int(c.selector) << ": 256 bytes only";
    }
  }
}

TEST_F(SyncTest, MoreThan500DifferingBandsMakeTheLinkUnreliableOnce) {
  LoggedIn();
  Serve(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0xEE));
  // Every band differs: 456 per check.
  controller().CheckCityValidation();
  EXPECT_TRUE(window.NoticeTexts(client::kNoticeNetworkMessage).empty());
  EXPECT_FALSE(core->ConnMgr()->IsClosed());
  controller().CheckCityValidation();
  EXPECT_EQ(window.NoticeTexts(client::kNoticeNetworkMessage),
            std::vector<std::string>{"Connection to Server Has Become Unreliable"});
  EXPECT_TRUE(core->ConnMgr()->IsClosed());
  controller().CheckCityValidation();
  EXPECT_EQ(window.NoticeTexts(client::kNoticeNetworkMessage).size(), 1u) << "shown once";
}

TEST_F(SyncTest, ACleanCheckStartsTheCountAgain) {
  LoggedIn();
  const std::vector<uint8_t> good = TableOf(mirror());
  std::vector<uint8_t> bad = good;
  for (int i = 0; i < 300; ++i) bad[size_t(i)] ^= 1;
  for (int round = 0; round < 3; ++round) {
    Serve(MSG_CITY_CHECK, bad);
    controller().CheckCityValidation();
    Serve(MSG_CITY_CHECK, good);
    controller().CheckCityValidation();
  }
  EXPECT_TRUE(window.NoticeTexts(client::kNoticeNetworkMessage).empty());
  EXPECT_EQ(controller().CleanChecks(), 3u);
}

TEST_F(SyncTest, AClientOnThePipeLinkNeverSimulatesAndAnswersEveryCheckWithNothing) {
  LoggedIn(true);
  Serve(MSG_SIMULATE_STEP, Body().U32(1234));
  EXPECT_EQ(core->Simulator().SimulatorState, kSimulatorIdle);
  Serve(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0xEE));
  const std::vector<Sent> sent = Validations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, std::vector<uint8_t>(6, 0));
  // The disaster requests end at the end of the month: the step never takes them.
  Serve(MSG_DISASTER, Body().U32(2).U32(4).U32(4).U32(0));
  EXPECT_TRUE(controller().FireRequested.load());
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFF));
  EXPECT_FALSE(controller().FireRequested.load());
}

TEST_F(SyncTest, TheClientStepReplaysTheMonthFromTheServersSeed) {
  LoggedIn();
  const uint32_t seed = 0x2468ACE;
  Serve(MSG_SIMULATE_STEP, Body().U32(seed));
  EXPECT_EQ(core->Simulator().SimulatorState, kSimulatorStepRequested);
  EXPECT_EQ(core->Game().OwnPlayer()->GetValue28(), 0);
  const uint16_t month = mirror().GetMonth();
  // The server's band table is already queued: the step checks against it.
  controller().EnqueueReceived(Msg(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0)));
  ASSERT_TRUE(RunClientSimulationStep(*core));
  SetRandSeed(seed);
  const uint32_t x = uint32_t(Rand(126) % 126), y = uint32_t(Rand(126) % 126);
  EXPECT_EQ(mirror().m_nDisasterX, x);
  EXPECT_EQ(mirror().m_nDisasterY, y);
  EXPECT_EQ(mirror().GetMonth(), (month + 1) % 12) << "25 cycles: one month";
  EXPECT_EQ(core->Game().OwnPlayer()->GetValue28(), 1);
  EXPECT_EQ(core->Simulator().SimulatorState, kSimulatorIdle);
  EXPECT_FALSE(controller().ValidationReceived());
  EXPECT_EQ(Validations().size(), 1u);
  // Stopping while the step waits for the table ends the wait at once.
  Serve(MSG_SIMULATE_STEP, Body().U32(seed));
  core->RunFlag.store(0);
  EXPECT_FALSE(RunClientSimulationStep(*core));
}

// The month starts from the funds the server began it with: the turn's
// record, not what the client held while the turn's messages came (last
// turn's refresh, a grant of the turn counted again). Ann pays Bob 1000 a
// month while she has it; the server had 900 for her.
TEST_F(SyncTest, TheMonthStartsFromTheOwnFundsOfTheTurnsRecord) {
  LoggedIn();
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 5000));
  Serve(MSG_PLAYER_INFO, PlayerRecord(1, "Ann", true, 1000));
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFFFF));
  ASSERT_EQ(core->Game().OwnPlayer()->GetFunds(), 1000);
  const auto record = testsupport::ContractRecord(1, kContractMoney, 1000, 2, kContractMoney, 0);
  auto* contract = new CContract(record.data());
  ASSERT_TRUE(mirror().AddContract(contract));
  // The next turn: Ann built for 300 and Bob gave her 200.
  Serve(MSG_PLAYER_INFO, PlayerRecord(1, "Ann", true, 900));
  Serve(MSG_PLAYER_INFO, PlayerRecord(2, "Bob", true, 4800));
  Serve(MSG_PLAYER_NUMBER, Body().U8(1));
  Serve(MSG_PLAYER_NUMBER, Body().U8(2));
  Serve(MSG_TRANSFER_FUNDS, Body().U32(2).U32(1).I32(200));
  Serve(MSG_END_RESEND, Body().U32(1));
  Serve(MSG_SIMULATE_STEP, Body().U32(99));
  controller().EnqueueReceived(Msg(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0)));
  ASSERT_TRUE(RunClientSimulationStep(*core));
  EXPECT_EQ(contract->m_bValid, 0);
  EXPECT_EQ(core->Game().OwnPlayer()->GetFunds(), 900);
  EXPECT_EQ(core->Game().GetPlayerByNumber(2)->GetFunds(), 4800);
}

// The month runs on the own budget the server ran it on: the turn's record,
// not the rows and rates the player chose since (a budget that reached the
// server after its input window, the City Info window's rates sent at the
// month's end, tax rates the server clamped). The player's choices stay.
TEST_F(SyncTest, TheMonthRunsOnTheOwnBudgetOfTheTurnsRecord) {
  LoggedIn();
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFF));
  CPlayer* ann = core->Game().OwnPlayer();
  ASSERT_NE(ann, nullptr);
  // Ann's industry, whose tax rates the month weighs by it.
  ann->AddExpenseByTool(198, 100);
  // Ann's choices; the server has not had them yet.
  for (int row = 0; row < kBudgetRows; ++row) ann->SetBudgetFieldB(row, 90);
  for (int i = 0; i < kBudgetRates; ++i) ann->GetBudgetTableAddress()->m_rates[i] = 15;
  // The turn's record: rows' field B 50 + row, rates 7 + i.
  Serve(MSG_PLAYER_INFO, PlayerRecord(1, "Ann", true, 20000));
  Serve(MSG_PLAYER_NUMBER, Body().U8(1));
  Serve(MSG_END_RESEND, Body().U32(0));
  Serve(MSG_SIMULATE_STEP, Body().U32(99));
  controller().EnqueueReceived(Msg(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0)));
  ASSERT_TRUE(RunClientSimulationStep(*core));
  // The month's city totals are the only player's rows and rates.
  for (int row = 0; row < kBudgetRows; ++row) EXPECT_EQ(mirror().GetBudgetFieldB(row), uint32_t(50 + row)) << row;
  for (int i = 0; i < kBudgetRates; ++i) EXPECT_EQ(g_nEconomyB[i], uint32_t(7 + i)) << i;
  // (Row 4, the bonds' rate, is the server's once it has answered our bonds.)
  for (int row = 0; row < kBudgetRows; ++row) EXPECT_EQ(ann->GetBudgetFieldB(row), row == 4 ? 54 : 90) << row;
  for (int i = 0; i < kBudgetRates; ++i) EXPECT_EQ(ann->GetBudgetTableAddress()->m_rates[i], 15) << i;
}

}  // namespace
