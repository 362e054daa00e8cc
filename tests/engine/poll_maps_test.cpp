// The citizens' poll, the history graphs and the multi-map pass.
#include <gtest/gtest.h>

#include "tests/support/contract_record.h"
#include "tests/support/grown_city.h"

namespace {

using simtest::Game;
using simtest::PutTile;

// Sets the inputs of the poll so that only the four given weights count. Unemployment is a global
// that outlives the Game, so it has to be cleared for each case.
void SetPollWeights(CCity& c, uint32_t traffic, uint32_t pollution, uint32_t crime, uint32_t value) {
  c.m_pGraph[4][0] = traffic;
  c.m_pGraph[5][0] = pollution;
  // Crime is graph 7 and land value graph 6, so the parameters do not follow the order of the
  // graphs.
  c.m_pGraph[7][0] = crime;
  c.m_pGraph[6][0] = value;
  c.SetBudgetFieldB(0, 0);
  g_nUnemployment = 0;
  c.m_nPollValue[2] = 200;  // healthy and educated: no weight
  c.m_nPollValue[3] = 200;
}

TEST(Poll, WeightsDecideTheRankingAndTheDrawsLeaveNoTrace) {
  // In the last row 0xFFFFFF00 reads as -256 when signed, which drags the total of the weights
  // down far enough to stop the draw.
  const struct {
    uint32_t traffic, pollution, crime, value, population;
    uint32_t first;      // category ranked first
    bool drawn;          // whether the citizens were asked at all
  } cases[] = {
      {500, 0, 0, 0, 1000, 0, true},
      {0, 500, 0, 0, 1000, 1, true},
      {0, 0, 500, 0, 1000, 2, true},
      {500, 0, 0, 0, 99, 0, false},    // too small a city
      {0, 0, 0, 0, 1000, 0, true},     // nobody names a problem
      {0, 0, 0, 0xFFFFFF00u, 1000, 0, false},  // a total of 0 or less draws nothing
  };
  for (const auto& k : cases) {
    Game g(0);
    CCity& c = g.m_city;
    SetPollWeights(c, k.traffic, k.pollution, k.crime, k.value);
    c.SetPopulation(k.population);
    // A marker from an imagined earlier poll: it shows whether this poll rewrote the count.
    c.SetCityCounter(77);
    SetRandSeed(1234);
    SetShiftSeed(99);
    c.PollCitizens();
    // The poll draws random numbers but must put both seeds back, so that polling does not shift
    // later random events in the simulation.
    EXPECT_EQ(GetRandSeed(), 1234u);
    EXPECT_EQ(GetShiftSeed(), 99u);
    EXPECT_EQ(c.GetCityTotalA(0), k.first);
    uint32_t votes = 0;
    for (int i = 0; i < 7; ++i) votes += c.GetCityTotalB(i);
    if (!k.drawn) {
      EXPECT_EQ(votes, 0u);
      EXPECT_EQ(c.GetCityCounter(), 77u) << "the previous count stays";
    } else {
      // One hundred citizens are asked, and those who name no problem go into the city counter, so
      // the two add up to 100.
      EXPECT_EQ(votes + c.GetCityCounter(), 100u);
    }
  }
}

TEST(Poll, EqualVotesKeepCategoryOrder) {
  Game g(0);
  CCity& c = g.m_city;
  SetPollWeights(c, 0, 0, 0, 0);
  c.SetPopulation(500);
  c.PollCitizens();  // everybody is content: all votes 0
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(c.GetCityTotalA(static_cast<int>(i)), i);
}

TEST(History, HalfAndFiveYearPointsMove) {
  const struct {
    // Months 0 and 6 move the half-year points. The five-year points need month 0 and a year count
    // divisible by 5, so 3 years do not move them but 0 and 5 do.
    uint16_t month, years;
    bool half, five;
  } cases[] = {{1, 0, false, false}, {6, 3, true, false}, {0, 3, true, false}, {0, 5, true, true}, {0, 0, true, true}};
  for (const auto& k : cases) {
    Game g(1);
    CCity& c = g.m_city;
    c.SetMonth(k.month);
    c.SetYearsElapsed(k.years);
    c.m_pGraph[14][12] = 5;
    c.m_pGraph[14][32] = 6;
    c.m_nEconomy[2] = 4242;
    g.m_sim.UpdateHistory();
    EXPECT_EQ(c.m_pGraph[14][0], 4242u);
    // Point 12 is the newest half-year value and point 32 the newest five-year one. On a move the
    // old 5 slides to point 13 before 4242 takes its place.
    EXPECT_EQ(c.m_pGraph[14][12], k.half ? 4242u : 5u);
    EXPECT_EQ(c.m_pGraph[14][13], k.half ? 5u : 0u);
    EXPECT_EQ(c.m_pGraph[14][32], k.five ? 4242u : 6u);
    EXPECT_EQ(g.Player(1)->GetHistory(14, 0), 4242) << "the player's national values are the city's";
  }
}

TEST(History, ArcologiesBeyond140AddToCitySize) {
  for (uint32_t arcologies : {140u, 141u, 143u}) {
    Game g(0);
    CCity& c = g.m_city;
    // An arcology covers 16 tiles and the count is kept in tiles. 141 arcologies add 20000, 143
    // add 60000, and 140 still add nothing.
    c.m_nTileCount[251] = arcologies * 16;
    g.m_sim.UpdateHistory();
    EXPECT_EQ(c.m_pGraph[0][0], arcologies > 140 ? 20000u * (arcologies - 140) : 0u);
    EXPECT_GE(c.m_pGraphMax[1], c.m_pGraph[0][0]) << "series 0 to 3 share their maximum";
  }
}

TEST(Maps, EmptyCity) {
  Game g(0);
  CCity& c = g.m_city;
  c.UpdateMaps();
  uint32_t pollution = 0, value = 0, crime = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) {
      pollution += c.GetPollution(static_cast<int16_t>(x), static_cast<int16_t>(y));
      value += c.GetLandValue(static_cast<int16_t>(x), static_cast<int16_t>(y));
      crime += c.GetCrime(static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
  EXPECT_EQ(pollution + value + crime, 0u);
  EXPECT_EQ(c.GetCityValueD(), 0u);
  // Growth moves toward 128 from the new city's 127.
  const uint8_t before = 127;
  // Set again because the first pass has already updated the growth map.
  c.SetGrowth(3, 3, before);
  c.UpdateMaps();
  // In whole numbers this is 1017 / 8 = 127, so a single pass leaves the cell at 127.
  EXPECT_EQ(c.GetGrowth(3, 3), (7 * before + 128) / 8);
}

TEST(Maps, ArcologySetsDensityAndAbandonmentHalvesLandValue) {
  Game g(0);
  CCity& c = g.m_city;
  // A density cell spans 4 by 4 tiles, so tiles 40 to 43 are exactly cell (10, 10).
  for (int x = 40; x < 44; ++x)
    for (int y = 40; y < 44; ++y) PutTile(c, x, y, 251, 0, 0);
  c.UpdateMaps();
  EXPECT_EQ(c.GetPopDensity(10, 10), 48) << "12, not 16 times 12: the cell is set, not summed";

  // Land value of a developed cell with and without an abandoned building at its corner.
  uint8_t values[2];
  for (int abandoned = 0; abandoned < 2; ++abandoned) {
    // A new game for each run keeps the first run's maps out of the second.
    Game h(0);
    CCity& d = h.m_city;
    for (int x = 20; x < 30; ++x)
      for (int y = 20; y < 30; ++y) d.SetZone(static_cast<int16_t>(x), static_cast<int16_t>(y), 1);
    // Land value cells are 2 by 2 tiles, so tile (24, 24) is the first corner of cell (12, 12).
    PutTile(d, 24, 24, abandoned ? 138 : 120, 0, 0);
    d.UpdateMaps();
    values[abandoned] = d.GetLandValue(12, 12);
  }
  EXPECT_GT(values[0], 0);
  // The half taken off is rounded down, so an odd value keeps the larger part: 9 would become 5.
  EXPECT_EQ(values[1], values[0] - values[0] / 2);
}

TEST(Maps, PoliceStationsServeTheirOwnerOrContractPartners) {
  for (bool contract : {false, true}) {
    Game g(2);
    CCity& c = g.m_city;
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 128; ++y) c.SetOwner(static_cast<int16_t>(x), static_cast<int16_t>(y), x < 64 ? 1 : 2);
    c.SetBudgetFieldB(5, 100);
    // Police cells are 4 by 4 tiles, so the station at (60, 40) lies in cell (15, 10). The next
    // cell, (16, 10), begins at tile 64, where player 2's land starts.
    PutTile(c, 60, 40, 210, 1, kBitPowered);
    c.SetFace(60, 40, 0x80);
    if (contract) {
      const auto record = testsupport::ContractRecord(1, kContractPolice, 0, 2, kContractMoney, 0);
      auto* k = new CContract(record.data());
      ASSERT_TRUE(c.AddContract(k));
      // Marked valid by hand instead of running the simulation's contract validation.
      k->m_bValid = 1;
    }
    c.UpdateMaps();
    EXPECT_EQ(c.GetPolice(15, 10), 250) << "s0 = 100 * 5 / 2 on the station's cell";
    EXPECT_EQ(c.GetPolice(16, 10) > 0, contract) << "player 2's cell";
  }
}

}  // namespace
