// The condition step and the economy step.
#include <gtest/gtest.h>

#include "engine/stream.h"
#include "tests/support/grown_city.h"

namespace {

using simtest::Game;

TEST(Economy, DemandOfACityWithoutPeople) {
  Game g(1);
  CCity& c = g.m_city;
  // The rates are fixed because demand depends on them, as the next test shows.
  for (int k = 0; k < 3; ++k) c.SetBudgetFieldB(k, 7);
  // Residents and commerce: target 0, -600 a month; industry: target 15, +8400.
  const int16_t expected[4][3] = {{-600, -600, 2000}, {-1200, -1200, 2000}, {-1800, -1800, 2000}, {-2000, -2000, 2000}};
  for (const auto& month : expected) {
    g.m_sim.MakeConditionStories();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.GetDemand(k), month[k]) << k;
  }
}

TEST(Economy, TaxRateMovesDemandAndOutOfTableRatesAreClamped) {
  const struct {
    uint32_t rate;
    int16_t residential;
  } cases[] = {{0, -400}, {7, -600}, {22, -1300}, {400, -1300}};
  for (const auto& k : cases) {
    Game g(0);
    g.m_city.SetBudgetFieldB(0, k.rate);
    g.m_sim.MakeConditionStories();
    EXPECT_EQ(g.m_city.GetDemand(0), k.residential) << k.rate;
  }
}

TEST(Economy, FederalRateNeverFallsToZeroAndLoadedValuesStayInTheTables) {
  Game g(0);
  CCity& c = g.m_city;
  // Both values start out of range and are set only once: the first step has to pull them in, and
  // the other 199 must keep them there under different random draws.
  c.m_nEconomy[0] = 0;
  c.m_nEconomy[1] = 9;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    SetRandSeed(seed);
    g.m_sim.UpdateEconomy();
    ASSERT_GE(c.m_nEconomy[0], 1u);
    ASSERT_LE(c.m_nEconomy[1], 3u);
  }
}

TEST(Economy, LoadedFederalRateAndClimateAreKeptInRange) {
  Game g(0);
  g.m_city.m_nEconomy[0] = 0;
  g.m_city.m_nEconomy[1] = 9;
  MemoryStream stream;
  ASSERT_EQ(g.m_city.Serialize(0, &stream), 1);
  stream.Rewind();
  // The stream is read into a second game, so the corrected values can only have come through
  // saving and loading.
  Game loaded(0);
  ASSERT_EQ(loaded.m_city.Serialize(1, &stream), 1);
  EXPECT_EQ(loaded.m_city.m_nEconomy[0], 1u);
  EXPECT_EQ(loaded.m_city.m_nEconomy[1], 3u);
}

TEST(Economy, NeighboursWithoutPeopleNeverChange) {
  Game g(0);
  CCity& c = g.m_city;
  // Neighbour 0 has a value but no people, which shows that the step leaves both numbers alone
  // when the population is 0.
  c.m_neighbours.m_population[0] = 0;
  c.m_neighbours.m_valueA[0] = 100;
  c.m_neighbours.m_population[1] = 5000000;
  c.m_neighbours.m_valueA[1] = 1000;
  c.m_nEconomy[1] = 1;
  g.m_sim.UpdateEconomy();
  EXPECT_EQ(c.m_neighbours.m_population[0], 0u);
  EXPECT_EQ(c.m_neighbours.m_valueA[0], 100u);
  EXPECT_GE(c.m_neighbours.m_population[1], 5000000u) << "exactly 5,000,000 still grows";
}

TEST(Economy, BirthsFromTheYoungAdults) {
  const struct {
    uint32_t adults;
    uint32_t lo, hi;
  } cases[] = {{1200, 4, 4}, {1350, 4, 5}, {299, 0, 1}, {0, 0, 0}};
  for (const auto& k : cases) {
    Game g(0);
    CCity& c = g.m_city;
    c.SetPopulation(1000000);  // arrivals and departures stay apart from the births
    c.m_nEconomyTable[0][5] = k.adults;
    c.m_nEconomyTable[2][5] = k.adults * 200;  // healthy: nobody dies
    const uint32_t before = c.m_nEconomyTable[0][0] + c.m_nEconomyTable[0][1];
    // The step's own departure pass takes the births out again; the first
    // group still shows them when the city is large.
    g.m_sim.UpdateEconomy();
    const uint32_t born = c.m_nEconomyTable[0][0] + c.m_nEconomyTable[0][1] - before;
    // One birth may be lost to departures. The slack is added to born because taking it from lo
    // would wrap when lo is 0.
    EXPECT_GE(born + 1, k.lo) << k.adults;
    EXPECT_LE(born, k.hi) << k.adults;
  }
}

TEST(Economy, DeparturesBeyondThePeopleEndTheStep) {
  Game g(1);
  CCity& c = g.m_city;
  // The population must not be 0 here, or the step would empty the age table without reaching the
  // departures.
  c.SetPopulation(10);
  c.m_nEconomyTable[0][6] = 3;
  c.m_nEconomyTable[2][6] = 3 * 300;
  c.m_nEconomy[5] = 5000;  // more people leave than the tables hold
  g.m_sim.UpdateEconomy();
  uint32_t people = 0;
  for (uint32_t n : c.m_nEconomyTable[0]) people += n;
  // The passes stop once one takes nobody, with people left or not.
  EXPECT_LT(people, 3u);
}

TEST(Economy, PopulationZeroEmptiesTheAgeModelAndKeepsTheWorkforce) {
  Game g(0);
  CCity& c = g.m_city;
  // These 50 people contradict a city population of 0, and the step settles it by clearing them.
  c.m_nEconomyTable[0][5] = 50;
  c.m_nPollValue[2] = 33;
  g.m_sim.UpdateEconomy();
  EXPECT_EQ(c.m_nEconomyTable[0][5], 0u);
  EXPECT_EQ(c.m_nPollValue[2], 33u);
}

TEST(Economy, InventionBecomesAvailableOnceWithItsStory) {
  Game g(0);
  CCity& c = g.m_city;
  c.SetStartYear(1950);
  // 1950 + 3 = 1953, so invention 9 is due this year and invention 2 is not. A year of 0 marks an
  // invention as already available, which keeps it from being announced again.
  c.SetYearsElapsed(3);
  c.SetInventionYear(9, 1953);
  c.SetInventionYear(2, 1954);
  g.m_sim.MakeConditionStories();
  EXPECT_EQ(c.GetInventionYear(9), 0);
  EXPECT_EQ(c.GetInventionYear(2), 1954);
  int stories = 0;
  // Story keys count from 1, so index 9 is reported as "invent10".
  for (const auto& s : g.m_sim.GetNewspaper().Stories()) stories += s->key == "invent10";
  EXPECT_EQ(stories, 1);
  EXPECT_EQ(g.m_sim.IsNewsSignalled(), 0) << "no semaphore in the tests";
}

TEST(Economy, RadioactivityClearsOnOneInSixteen) {
  int cleared = 0;
  for (uint32_t seed = 0; seed < 800; ++seed) {
    Game g(0);
    CCity& c = g.m_city;
    // Tile 5 covers the whole map, so it does not matter where the step looks; only the draw
    // decides.
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 128; ++y) c.SetTileAt(static_cast<int16_t>(x), static_cast<int16_t>(y), 5);
    SetRandSeed(seed);
    g.m_sim.MakeConditionStories();
    // No tile 0 exists beforehand, so finding one means a clearing. This counts games, not tiles.
    cleared += simtest::CountTiles(c, 0, 0) > 0;
  }
  // One in sixteen of 800 games is 50; the wide limits allow for the spread of the draws.
  EXPECT_GT(cleared, 20);
  EXPECT_LT(cleared, 90);
}

}  // namespace
