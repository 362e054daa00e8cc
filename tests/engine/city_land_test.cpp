// The census, the sums over the players, and buying and selling land.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/contract.h"
#include "tests/engine/support/edit_city.h"
#include "tests/support/contract_record.h"

using edittest::EditWorld;

namespace {

// The process id keeps the names of test processes running side by side apart.
std::string ServerTag(const char* what) { return std::string("edit_") + what + "_" + std::to_string(getpid()) + "_"; }

// Each stage runs the census twice, because a count that was not reset would only show the second
// time, for instance as 32768 empty tiles. Building 214 covers nine tiles, and the depot's four
// are the only entries in the micro index.
TEST(Census, RebuildsCountsInsteadOfAccumulating) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  for (int round = 0; round < 2; ++round) {
    c.UpdateMonthly();
    EXPECT_EQ(c.m_nTileCount[0], 16384u);
    EXPECT_EQ(g_pPlayerList->GetServerPlayer()->GetLand(), 16384);
    EXPECT_EQ(w.player[1]->GetLand(), 0);
  }
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(20, 20, 214, 1), 1);
  ASSERT_EQ(c.PlaceBuilding(40, 40, 237, 1), 1);  // rail depot: a micro-index kind
  c.UpdateMonthly();
  c.UpdateMonthly();
  EXPECT_EQ(c.m_nTileCount[214], 9u);
  EXPECT_EQ(w.player[1]->GetBuildingCount(214), 9);
  EXPECT_EQ(w.player[1]->GetLand(), 16384);
  EXPECT_EQ(g_pPlayerList->GetServerPlayer()->GetLand(), 0);
  EXPECT_EQ(c.m_microIndex.size(), 4u);
}

// Player 1 gives education and player 2 gives medical care, so each sees the other's building in
// the B count. The nine school tiles arrive as 81, and a second census must leave 81 rather than
// add to it.
TEST(Census, ContractsLendBuildingCountsBothWays) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 63, 127, 1);
  w.Own(64, 0, 127, 127, 2);
  ASSERT_EQ(c.PlaceBuilding(10, 10, 214, 1), 1);
  ASSERT_EQ(c.PlaceBuilding(80, 10, 209, 2), 1);
  const auto record = testsupport::ContractRecord(1, kContractEducation, 0, 2, kContractMedical, 0);
  auto* contract = new CContract(record.data());
  contract->m_bValid = 1;
  ASSERT_TRUE(c.AddContract(contract));
  c.UpdateMonthly();
  EXPECT_EQ(w.player[2]->GetBuildingCountB(214), 81);
  EXPECT_EQ(w.player[1]->GetBuildingCountB(209), 81);
  // The giver gets no B count for its own school.
  EXPECT_EQ(w.player[1]->GetBuildingCountB(214), 0);
  c.UpdateMonthly();
  EXPECT_EQ(w.player[2]->GetBuildingCountB(214), 81);
}

// Each tile costs half its land value plus the price, 100 / 2 + 5 = 55. Four tiles make 220; with
// one already owned, the other three are still bought for 165, although the result is 0.
TEST(BuyLand, ChargesHalfTheLandValuePlusThePricePerTile) {
  struct Case {
    const char* name;
    bool oneOwned;
    int32_t result;
    int32_t charge;
  };
  const Case cases[] = {{"all free", false, 1, 220}, {"one owned", true, 0, 165}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CServerCity> w(ServerTag("buy"));
    CServerCity& c = w.c();
    for (int x = 5; x <= 6; ++x)
      for (int y = 5; y <= 6; ++y) c.SetLandValue(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2), 100);
    if (k.oneOwned) w.Own(6, 6, 6, 6, 3);
    c.m_pActingPlayer = w.player[1];
    c.m_nLastCost = 5;
    const int32_t funds = w.player[1]->GetFunds();
    EXPECT_EQ(c.BuyLandArea(5, 5, 6, 6, 0), k.result);
    EXPECT_EQ(w.player[1]->GetFunds(), funds - k.charge);
    EXPECT_EQ(c.GetOwner(5, 5), 1);
    EXPECT_EQ(c.GetOwner(6, 6), k.oneOwned ? 3 : 1);
    EXPECT_EQ(w.player[1]->GetLand(), k.oneOwned ? 3 : 4);
  }
}

TEST(SellLand, WalksTowardTheSecondCornerAndKeepsTrees) {
  EditWorld<CServerCity> w(ServerTag("sell"));
  CServerCity& c = w.c();
  w.Own(8, 8, 10, 10, 2);
  // Set by hand to match the 3 by 3 block, so that selling nine tiles brings the count to 0.
  w.player[2]->SetLand(9);
  w.Tile(9, 9, 8);     // trees
  w.Tile(10, 10, 30);  // a road
  c.SetZone(8, 8, 1);
  c.m_pActingPlayer = w.player[2];
  // The corners are given high to low, so the walk has to run backwards on both axes.
  EXPECT_EQ(c.SellLandArea(10, 10, 8, 8, 2), 1);
  EXPECT_EQ(w.player[2]->GetLand(), 0);
  for (int x = 8; x <= 10; ++x)
    for (int y = 8; y <= 10; ++y) {
      EXPECT_EQ(c.GetOwner(x, y), 0);
      EXPECT_EQ(c.GetZoneByte(x, y), 0);
    }
  EXPECT_EQ(w.Tile(9, 9), 8);
  EXPECT_EQ(w.Tile(10, 10), 0);
}

TEST(SellLand, ServerSellsOnlyTheActingPlayersLand) {
  EditWorld<CServerCity> w(ServerTag("sellother"));
  CServerCity& c = w.c();
  w.Own(8, 8, 10, 10, 2);
  c.m_pActingPlayer = w.player[1];
  EXPECT_EQ(c.SellLandArea(8, 8, 10, 10, 2), 0);
  EXPECT_EQ(c.GetOwner(9, 9), 2);
  c.m_pActingPlayer = w.player[2];
  // Corners far off the map are accepted, and land that is not player 2's does not spoil the
  // result.
  EXPECT_EQ(c.SellLandArea(-100, -100, 500, 500, 2), 1);
  EXPECT_EQ(c.GetOwner(9, 9), 0);
}

// The rates are weighted 1 to 3, giving (1 * 10 + 3 * 20) / 4 = 17.5, cut to 17. Player 3 has no
// expenses, so the 90 does not count. Indexes 11 and -1 give 0.
TEST(TotalOverPlayers, WeightsEachPlayersRateByItsExpenses) {
  EditWorld<CCity> w;
  const int32_t tool = BuildingTable[60].id;
  w.player[1]->AddExpenseByTool(tool, 1);
  w.player[2]->AddExpenseByTool(tool, 3);
  w.player[1]->GetBudgetTableAddress()->m_rates[4] = 10;
  w.player[2]->GetBudgetTableAddress()->m_rates[4] = 20;
  w.player[3]->GetBudgetTableAddress()->m_rates[4] = 90;  // no weight
  EXPECT_EQ(TotalOverPlayers(4), 17);
  EXPECT_EQ(TotalOverPlayers(11), 0);
  EXPECT_EQ(TotalOverPlayers(-1), 0);
}

}  // namespace
