// The login reply, the players' coming and going, the city record and the
// rewards.
#include <algorithm>
#include <cstring>

#include "engine/contract.h"
#include "engine/simulator.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;

class RecordsTest : public CoreTest {
 protected:
  void SetUp() override { Connect(); }
  std::vector<std::string> Logouts() { return window.NoticeTexts(client::kNoticeLoggedOut); }
  std::vector<std::string> Notices() { return window.NoticeTexts(client::kNoticeNetworkMessage); }
  std::vector<uint8_t> CityRecord(int16_t growthLevelIgnored, int32_t funds1, uint16_t month = 4) {
    (void)growthLevelIgnored;
    Body b;
    b.I16(-100).I16(200).I16(300).I16(int16_t(month)).I16(2).I32(12345);
    b.Zeros(30 - b.bytes.size()).I32(7).I32(8).I32(9).I32(1);
    b.Zeros(146 - b.bytes.size()).I32(1950).Text("Harbour Reach", 32).I16(1);
    b.I32(funds1).I32(2000).I32(3000).I32(4000);
    return b;
  }
};

TEST_F(RecordsTest, ALoginReplyOfAnotherVersionIsKeptAcknowledgedAndEndsTheGame) {
  Serve(MSG_LOGIN, LoginReply(2, 7777, 10041));
  EXPECT_EQ(core->PlayerNumber(), 2);
  EXPECT_EQ(controller().ConfirmedFunds(), 7777);
  EXPECT_EQ(controller().CyclesPerTurn(), 25);
  EXPECT_STREQ(mirror().GetNeighbourName(1), "Eastmarch");
  EXPECT_EQ(mirror().m_nEdgeLinkCount[1], 2u) << "roads, in the mirror too: it simulates with them";
  EXPECT_EQ(city().m_nEdgeLinkCount[0], 1u);
  EXPECT_EQ(mirror().m_nGrowthFactor[2], 15u);
  EXPECT_FALSE(controller().IsConnected());
  ASSERT_EQ(Logouts().size(), 1u);
  EXPECT_EQ(Logouts()[0],
            "The host you have attempted to contact is not compatible with the client you are running.\n"
            "Please check version numbers.");
  const auto sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, MSG_ACK);
}

TEST_F(RecordsTest, PlayersComeAndGo) {
  LogIn(1);
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFF));  // logged in: notices are shown now
  window.Clear();
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000));
  EXPECT_EQ(Notices(), std::vector<std::string>{"Bob is logging in."});
  ASSERT_TRUE(core->Game().HasPlayer(2));
  EXPECT_EQ(core->Game().GetPlayerByNumber(2)->GetFunds(), 1000);
  EXPECT_EQ(core->Game().GetPlayerByNumber(2)->GetBudgetFieldB(5), 55);
  // Bob's land and a contract of his.
  for (auto* c : {static_cast<CClientCity*>(&mirror()), &city()}) c->m_owner.rows[40][40] = 2;
  auto* contract = new CContract(std::vector<uint8_t>(hosttest::ContractBody(1, 2, 0, 2, 7, 250)).data());
  ASSERT_TRUE(city().AddContract(contract));

  struct Case {
    uint32_t reason;
    std::string text;
    bool staysWithLand;
  } cases[] = {
      {5, "Bob has temporarily left the game.", true},
      {1, "Bob left the game for good.", false},
  };
  for (const Case& c : cases) {
    Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000));
    window.Clear();
    Serve(MSG_LOGOUT, Body().U32(2).U32(c.reason));
    EXPECT_EQ(Notices(), std::vector<std::string>{c.text});
    EXPECT_EQ(core->Game().HasPlayer(2) != 0, c.staysWithLand) << c.reason;
    EXPECT_EQ(mirror().GetOwner(40, 40), c.staysWithLand ? 2 : 0) << c.reason;
    EXPECT_EQ(city().GetOwner(40, 40), c.staysWithLand ? 2 : 0) << c.reason;
    EXPECT_EQ(city().GetContracts()->size(), c.staysWithLand ? 1u : 0u) << c.reason;
    EXPECT_TRUE(controller().IsConnected());
  }
  // Somebody else's refusal reaches this client as its own end.
  window.Clear();
  Serve(MSG_LOGOUT, Body().U32(0).U32(6));
  EXPECT_EQ(Logouts(), std::vector<std::string>{" This player is already logged in."});
  EXPECT_FALSE(controller().IsConnected());
}

TEST_F(RecordsTest, TheOwnPlayersRecordKeepsItsRatesAndCountsItsBonds) {
  LogIn(1);
  CPlayer* own = core->Game().OwnPlayer();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(core->Game().GetPlayerByNumber(1), own) << "the own player is in the roster";
  own->SetBondCount(3);
  own->SetBudgetFieldB(5, 80);
  Serve(MSG_PLAYER_INFO, PlayerRecord(1, "Ann", true, 20000, 2));
  EXPECT_EQ(controller().ConfirmedFunds(), 30000);
  EXPECT_EQ(own->GetBudgetFieldB(5), 80) << "the rate is the client's";
  EXPECT_EQ(own->GetBudgetFieldA(5), 105);
  // The same player again is not a new one.
  EXPECT_EQ(core->Game().GetPlayerCount(), 1u);
  EXPECT_EQ(core->Game().OwnPlayer(), own);
}

TEST_F(RecordsTest, TheOwnBondsFollowTheServersOnceItHasAnsweredTheBudget) {
  LogIn(1);
  CPlayer* own = core->Game().OwnPlayer();
  ASSERT_NE(own, nullptr);
  auto record = [&](int32_t funds, std::vector<uint8_t> rates) {
    std::vector<uint8_t> r = PlayerRecord(1, "Ann", true, funds, int32_t(rates.size()));
    std::copy(rates.begin(), rates.end(), r.begin() + 330);
    return r;
  };
  // Three bonds issued in the budget window, as the bonds window does, and sent with the budget.
  for (int i = 0; i < 3; ++i) own->SetBond(i, 8);
  own->SetBondCount(3);
  own->SetBondAux(24);
  controller().SendBudget();
  const auto pending = core->Pending().Snapshot();
  ASSERT_EQ(pending.size(), 1u);
  ASSERT_EQ(pending[0].opcode, MSG_SET_BUDGET);
  // The turn's record was made before the server had the budget: ours stand.
  Serve(MSG_PLAYER_INFO, record(20000, {}));
  EXPECT_EQ(own->GetBondCount(), 3);
  EXPECT_EQ(controller().ConfirmedFunds(), 50000);

  // It granted two, at its own rate; from now on its bonds are ours.
  Serve(MSG_VERIFY_COMMANDS, Body().I32(pending[0].id));
  for (int month = 0; month < 2; ++month) {
    Serve(MSG_PLAYER_INFO, record(40000, {9, 10}));
    EXPECT_EQ(own->GetBondCount(), 2) << month;
    EXPECT_EQ(own->GetBond(0), 9);
    EXPECT_EQ(own->GetBond(1), 10);
    EXPECT_EQ(own->GetBond(2), 0);
    EXPECT_EQ(own->GetValue170(), 19);
    EXPECT_EQ(own->GetBudgetFieldB(4), 54) << "the bonds row's rate is the server's average";
    EXPECT_EQ(controller().ConfirmedFunds(), 40000) << month;
  }

  // A bond issued and not yet sent (the budget window still open, or cancelled) still stands.
  own->SetBond(2, 11);
  own->SetBondCount(3);
  Serve(MSG_PLAYER_INFO, record(40000, {9, 10}));
  EXPECT_EQ(own->GetBondCount(), 3);
  EXPECT_EQ(controller().ConfirmedFunds(), 50000);
}

// Each turn the server sends every player's record, made after the turn's
// commands: another player's record is his funds, budget and bonds as the
// server's month uses them, it announces nobody, and his relayed grant and
// budget (which the record holds already) change nothing again.
TEST_F(RecordsTest, AnotherPlayersRecordOfTheTurnIsTakenQuietlyAndHisRelayedCommandsAreNotCountedAgain) {
  LogIn(1);
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 5000));
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFFFF));
  ASSERT_TRUE(controller().LoggedIn());
  CPlayer* bob = core->Game().GetPlayerByNumber(2);
  ASSERT_NE(bob, nullptr);
  for (bool wasLoggedIn : {true, false}) {
    if (!wasLoggedIn) Serve(MSG_LOGOUT, Body().U32(2).U32(0));
    window.Clear();
    // Bob gave Ann 300, asked for tax rates of 35 (the server kept 20) and
    // issued a bond at 9.
    std::vector<uint8_t> record = PlayerRecord(2, "Bob", true, 4700 + 10000, 1);
    record[330] = 9;
    for (int row = 0; row < 3; ++row) std::memcpy(record.data() + 52 + 16 * row, "\x14\0\0\0", 4);
    Serve(MSG_PLAYER_INFO, record);
    Serve(MSG_PLAYER_NUMBER, Body().U8(1));
    Serve(MSG_PLAYER_NUMBER, Body().U8(2));
    Serve(MSG_TRANSFER_FUNDS, Body().U32(2).U32(1).I32(300));
    Serve(MSG_SET_BUDGET, hosttest::BudgetBody(1, 35));
    Serve(MSG_END_RESEND, Body().U32(2));
    // Held back behind Ann's own confirmed commands until these.
    Serve(MSG_VERIFY_COMMANDS, {});
    EXPECT_EQ(Notices(), std::vector<std::string>{}) << wasLoggedIn;
    EXPECT_TRUE(bob->IsLoggedIn());
    EXPECT_EQ(bob->GetFunds(), 14700) << "the grant and the bond are in the record";
    for (int row = 0; row < 16; ++row) {
      EXPECT_EQ(bob->GetBudgetFieldB(row), row < 3 ? 20 : 50 + row) << row;
      EXPECT_EQ(bob->GetBudgetFieldA(row), 100 + row) << row;
      EXPECT_EQ(bob->GetBudgetFieldC(row), 200 + row) << row;
    }
    EXPECT_EQ(bob->GetBudgetTableAddress()->m_rates[3], 10);
    EXPECT_EQ(bob->GetBondCount(), 1);
    EXPECT_EQ(bob->GetBond(0), 9);
    // Ann is still told of her grant.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text.rfind("Bob sent you a grant of ", 0), 0u) << window.boxes[0].text;
  }
  EXPECT_EQ(core->Game().GetPlayerCount(), 2u);
  // Nor does the turn's record of a player this client had not heard of.
  window.Clear();
  Serve(MSG_PLAYER_INFO, PlayerRecord(3, "Cyd", true, 800));
  EXPECT_EQ(Notices(), std::vector<std::string>{});
  ASSERT_TRUE(core->Game().HasPlayer(3));
  EXPECT_EQ(core->Game().GetPlayerByNumber(3)->GetFunds(), 800);
}

TEST_F(RecordsTest, TheEndOfMonthFollowsTheMaskOfConnectedPlayers) {
  LogIn(1);
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000));
  window.Clear();
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFF));
  EXPECT_TRUE(core->Game().OwnPlayer()->IsLoggedIn());
  EXPECT_FALSE(core->Game().GetPlayerByNumber(2)->IsLoggedIn());
  EXPECT_EQ(Notices(), std::vector<std::string>{"Bob has left the game."});
  EXPECT_TRUE(controller().LoggedIn());
  EXPECT_FALSE(controller().InEndOfMonth());
}

TEST_F(RecordsTest, TheCityRecordAndTheRewards) {
  LogIn(1);
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000));
  mirror().SetGrowthLevel(3);
  // Invention 0 is due this year, invention 1 later.
  mirror().SetInventionYear(0, 1952);
  mirror().SetInventionYear(1, 1990);
  for (int i = 2; i < 17; ++i) mirror().SetInventionYear(i, 2500);
  Serve(MSG_CITY_INFO, CityRecord(0, 15000));
  EXPECT_EQ(mirror().GetMonth(), 4);
  EXPECT_EQ(city().GetYearsElapsed(), 2);
  EXPECT_EQ(mirror().GetStartYear(), 1950);
  EXPECT_STREQ(city().GetCityName(), "Harbour Reach");
  EXPECT_EQ(mirror().GetPopulation(), 12345u);
  EXPECT_EQ(mirror().m_nSavedValue[2], 9u);
  EXPECT_EQ(city().GetDemand(1), 200);
  EXPECT_EQ(core->Simulator().GetCycle(), 25 * (12 * 2 + 4));
  EXPECT_EQ(core->Game().GetPlayerByNumber(2)->GetFunds(), 2000);
  EXPECT_EQ(mirror().GetInventionYear(0), 0) << "invented";
  EXPECT_EQ(mirror().GetInventionYear(1), 1990);
  // With the city at 3, gifts 0, 1 and 2 are offered and 4 is not.
  EXPECT_EQ(controller().Offered(), (std::array<int32_t, 5>{1, 1, 1, 0, 0}));
  EXPECT_EQ(controller().Announced()[0], 1);
  // A City Hall standing withdraws its gift; the arcologies wait for 6.
  city().m_tile.rows[10][10] = 208;
  mirror().SetInventionYear(12, 0);
  Serve(MSG_CITY_INFO, CityRecord(0, 15000));
  EXPECT_EQ(controller().Offered()[1], 0);
  EXPECT_EQ(controller().Announced()[12], 0);
  mirror().SetGrowthLevel(6);
  controller().AddInventions();
  EXPECT_EQ(controller().Announced()[12], 1);
  EXPECT_EQ(controller().Offered()[4], 1);
}

}  // namespace
