// The simulation cycle: calendar and seasons, growth levels, the founding
// story, the disaster hold, contracts and the saved record.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/stream.h"
#include "tests/support/contract_record.h"
#include "tests/support/grown_city.h"

namespace {

using simtest::Game;

bool HasStory(CSimulator& sim, const char* key) {
  for (const auto& story : sim.GetNewspaper().Stories())
    if (story->key == key) return true;
  return false;
}

TEST(SimCycle, CalendarAndSeasonFollowTheCounter) {
  const struct {
    int32_t cycle;  // the counter before the month-start phase runs
    uint16_t month, season, years;
  } cases[] = {
      {24, 1, 0, 0},      // January -> February: winter
      {24 + 25, 2, 1, 0}, // March: spring
      {25 * 5 - 1, 5, 2, 0},
      {25 * 8 - 1, 8, 3, 0},
      {25 * 11 - 1, 11, 0, 0},  // December is winter
      {25 * 12 - 1, 0, 0, 1},   // the year turns
      {25 * 30 - 1, 6, 2, 2},
  };
  for (const auto& k : cases) {
    Game g(1);
    g.m_sim.SetCycle(k.cycle);
    g.m_sim.SimCycle();
    EXPECT_EQ(g.m_city.GetMonth(), k.month) << k.cycle;
    EXPECT_EQ(g.m_city.GetSeason(), k.season) << k.cycle;
    EXPECT_EQ(g.m_city.GetYearsElapsed(), k.years) << k.cycle;
    EXPECT_EQ(g.m_sim.GetYearEndFlag(), 0) << "set only inside the phase";
  }
}

TEST(SimCycle, PhaseTwelveSetsTheDateAgain) {
  Game g(0);
  g.m_sim.SetCycle(25 * 3 + 11);
  g.m_city.SetMonth(9);
  g.m_sim.SimCycle();
  EXPECT_EQ(g.m_city.GetMonth(), 3);
}

TEST(SimCycle, GrowthLevelThresholds) {
  const struct {
    uint16_t level;
    uint32_t population;
    uint16_t after;
  } cases[] = {
      {0, 2000, 0}, {0, 2001, 1}, {0, 50000, 1},  // one level a month at most
      {5, 120000, 5}, {5, 120001, 6}, {9, 10000001, 10},
      {10, 99999999, 10},  // beyond the table
  };
  for (const auto& k : cases) {
    Game g(0);
    g.m_city.SetGrowthLevel(k.level);
    g.m_city.SetPopulation(k.population);
    g.m_sim.SetCycle(21);
    g.m_sim.SimCycle();  // phase 22
    EXPECT_EQ(g.m_city.GetGrowthLevel(), k.after) << k.level << " " << k.population;
    EXPECT_EQ(HasStory(g.m_sim, "growth##"), k.after != k.level);
  }
}

TEST(SimCycle, FoundingStoryInTheFirstCycleOnly) {
  Game g(0);
  g.m_sim.SimCycle();
  EXPECT_TRUE(HasStory(g.m_sim, "founding"));
  g.m_sim.GetNewspaper().ClearStories();
  g.m_sim.SimCycle();
  EXPECT_FALSE(HasStory(g.m_sim, "founding"));
  EXPECT_EQ(g.m_sim.GetCycle(), 2);
}

// A flood that never recedes while its clock runs: the marker stays.
struct CountingCity : CCity {
  int steps = 0;
  int stepsUntilOver = 1000;
  std::vector<int> ticks;
  int32_t UpdateDisaster() override {
    ticks.push_back(g_nDisasterTicks);
    if (++steps >= stepsUntilOver) m_nDisastersStarted = 0;
    return 1;
  }
};

TEST(SimCycle, ADisasterHoldsTheCalendarAndStepsEverySixthCall) {
  CountingCity city;
  city.InitNewCity();
  CSimulator sim(simtest::QuietNews());
  sim.m_ptheCity = &city;
  city.m_nDisastersStarted = 2;
  sim.SetCycle(100);
  for (int i = 0; i < 25; ++i) sim.SimCycle();
  EXPECT_EQ(sim.GetCycle(), 100);
  EXPECT_EQ(city.ticks, (std::vector<int>{0, 6, 12, 18, 24}));
}

TEST(SimCycle, ADisasterEndingMidTurnRunsTheSameMonthAgainNextTurn) {
  // Contracts are paid in phase 1: a month whose turn was cut short by a
  // disaster pays them again when the next turn re-runs it.
  Game g(2);
  CCity& c = g.m_city;
  const auto record = testsupport::ContractRecord(1, kContractMoney, 50, 2, kContractMoney, 0);
  ASSERT_TRUE(c.AddContract(new CContract(record.data())));
  const int32_t before = g.Player(2)->GetFunds();
  c.SetMonth(4);

  g.RunMonth(1, 10);  // a turn cut short: phases 1..10 ran
  c.m_nDisastersStarted = 0;
  EXPECT_EQ(c.GetMonth(), 4);
  g.RunMonth(2);  // the counter is set from the date again
  EXPECT_EQ(c.GetMonth(), 5);
  EXPECT_EQ(g.Player(2)->GetFunds() - before, 100) << "May's payment twice";
}

TEST(SimCycle, SerializeIsEightBytesAndRoundTrips) {
  Game g(0);
  g.m_sim.m_nReserved = 77;
  g.m_sim.SetCycle(12345);
  MemoryStream stream;
  ASSERT_EQ(g.m_sim.Serialize(0, &stream), 1);
  EXPECT_EQ(stream.Length(), 8u);
  stream.Rewind();
  CSimulator other(simtest::QuietNews());
  ASSERT_EQ(other.Serialize(1, &stream), 1);
  EXPECT_EQ(other.m_nReserved, 77);
  EXPECT_EQ(other.GetCycle(), 12345);
  EXPECT_EQ(other.SimulatorState, kSimulatorIdle);
}

TEST(Contracts, MonthlyPaymentsAndValidity) {
  const struct {
    int playerA, kindA, amountA;
    int playerB, kindB, amountB;
    int32_t fundsB;
    bool plantA;
    bool valid;
    int32_t gainA;  // change of A's funds
  } cases[] = {
      {1, kContractPower, 0, 2, kContractMoney, 500, 500, true, true, 500},
      {1, kContractPower, 0, 2, kContractMoney, 500, 499, true, false, 0},
      {1, kContractPower, 0, 2, kContractMoney, 500, 9999, false, false, 0},
      {1, kContractMoney, 30, 2, kContractMoney, 500, 9999, false, true, 470},  // A's first
      {1, kContractNothing, 0, 2, kContractMoney, 5, 9999, true, false, 0},
      {1, kContractRoads, 0, 2, kContractMoney, 5, 9999, true, false, 0},
      {1, kContractPower, 0, 2, kContractMoney, -500, 9999, true, false, 0},  // would pay the other way
      {1, kContractPower, 0, 2, 9, 5, 9999, true, false, 0},
      {1, kContractPower, 0, 1, kContractMoney, 5, 9999, true, false, 0},  // a player with itself
      {1, kContractPower, 0, 3, kContractMoney, 5, 9999, true, false, 0},  // nobody has number 3
  };
  for (const auto& k : cases) {
    Game g(2);
    g.Player(1)->SetFunds(1000);
    g.Player(2)->SetFunds(k.fundsB);
    if (k.plantA) g.Player(1)->SetBuildingCount(207, 16);
    const auto record = testsupport::ContractRecord(uint8_t(k.playerA), int16_t(k.kindA), k.amountA,
                                                    uint8_t(k.playerB), int16_t(k.kindB), k.amountB);
    auto* contract = new CContract(record.data());
    ASSERT_TRUE(g.m_city.AddContract(contract));
    g.m_sim.ValidateContracts();
    g.m_sim.ExecuteContracts();
    EXPECT_EQ(contract->m_bValid, k.valid ? 1 : 0) << k.kindA << "/" << k.kindB << " " << k.amountB;
    EXPECT_EQ(g.Player(1)->GetFunds() - 1000, k.gainA) << k.kindA << "/" << k.kindB;
    EXPECT_EQ(g.m_city.HasValidContract(1, static_cast<uint8_t>(k.playerB), kContractPower),
              k.valid && k.kindA == kContractPower ? 1 : 0);
  }
}

// A saved game holds a contract with a player who is not in it yet: once he
// joins, he is its party, wherever the contract was read (the server read it
// before he came, his own client after).
TEST(Contracts, APlayerWhoJoinsLaterIsThePartyOfAContractReadBefore) {
  Game g(1);
  g.Player(1)->SetFunds(1000);
  g.Player(1)->SetBuildingCount(207, 16);
  const auto record = testsupport::ContractRecord(1, kContractPower, 0, 2, kContractMoney, 100);
  auto* contract = new CContract(record.data());
  ASSERT_TRUE(g.m_city.AddContract(contract));
  g.m_sim.ValidateContracts();
  EXPECT_EQ(contract->m_bValid, 0) << "nobody has number 2 yet";
  auto* bob = new CPlayer(2);
  bob->SetFunds(500);
  g.m_list.AddPlayer(bob);
  g.m_list.MapPlayerNumber(2, bob);
  g.m_sim.ValidateContracts();
  g.m_sim.ExecuteContracts();
  EXPECT_EQ(contract->m_bValid, 1);
  EXPECT_EQ(contract->m_pTermB->Player(), bob);
  EXPECT_EQ(bob->GetFunds(), 400);
  EXPECT_EQ(g.Player(1)->GetFunds(), 1100);
  EXPECT_EQ(g.m_city.HasValidContract(1, 2, kContractPower), 1);
}

TEST(Tallies, YearEndSettlementPaysTheYearsExpenses) {
  // Twelve months of 10 police stations at 100 % cost 12000 / -12 = -1000.
  Game g(1);
  CPlayer& p = *g.Player(1);
  p.SetFunds(5000);
  p.SetBudgetFieldC(5, 12000);
  g.m_city.SetMonth(11);
  g.m_sim.SetCycle(25 * 12 - 1);
  g.m_sim.SimCycle();
  EXPECT_EQ(g.m_city.GetMonth(), 0);
  EXPECT_EQ(p.GetFunds(), 4000);
  EXPECT_EQ(g.m_city.GetCityValueA(), 5u * 5000u + 11u * 4000u) << "the funds as they stand after each row";
  EXPECT_EQ(g.m_sim.GetYearEndFlag(), 0);

  // Any other month start settles nothing.
  p.SetBudgetFieldC(5, 12000);
  g.m_sim.SimCycle();  // phase 1
  g.m_sim.SetCycle(25 * 13 - 1);
  g.m_sim.SimCycle();
  EXPECT_EQ(p.GetFunds(), 4000);
}

TEST(Tallies, CityRatesAreThePlayersAverage) {
  Game g(2);
  g.Player(1)->SetBudgetFieldB(0, 6);
  g.Player(2)->SetBudgetFieldB(0, 9);
  g.Player(1)->SetBudgetFieldA(10, 4);
  g.Player(2)->SetBudgetFieldA(10, 5);
  g.m_sim.TallyCityTotals();
  EXPECT_EQ(g.m_city.GetBudgetFieldB(0), 7u);
  EXPECT_EQ(g.m_city.GetBudgetFieldA(10), 9u);
}

}  // namespace
