// The point ring, power and water floods, the road test, traffic trips and
// the traffic fade.
#include <gtest/gtest.h>

#include "engine/misc/stack.h"
#include "tests/support/contract_record.h"
#include "tests/support/grown_city.h"

namespace {

using simtest::Game;
using simtest::PutTile;

TEST(PointRing, QueueAndPathOrderAndTheOldestPointDroppedWhenFull) {
  Stack::Reset(1, 2);
  Stack::Push(3, 4);
  Stack::Push(5, 6);
  EXPECT_EQ(Stack::PeekBack().x, 5);
  EXPECT_EQ(Stack::PopBack().y, 6);
  EXPECT_EQ(Stack::PopFront().x, 1);
  EXPECT_EQ(Stack::PopFront().x, 3);
  EXPECT_TRUE(Stack::IsEmpty());

  Stack::Reset(0, 0);
  for (int i = 1; i < 600; ++i) Stack::Push(i, 0);
  int count = 0, first = -1;
  while (!Stack::IsEmpty()) {
    const StackPoint p = Stack::PopFront();
    if (first < 0) first = p.x;
    ++count;
  }
  EXPECT_EQ(count, 511);
  EXPECT_EQ(first, 89) << "the oldest points are lost";
}

// The floods' and trips' copy of the cursors: the same order, the same loss
// when full, and the ring's state handed back when it ends.
TEST(PointRing, TheLocalCursorsBehaveAsTheSharedOnes) {
  {
    Stack::Local ring;
    ring.Reset(0, 0);
    for (int i = 1; i < 600; ++i) ring.Push(i, 0);
    EXPECT_EQ(ring.PeekBack().x, 599);
    EXPECT_EQ(ring.PopBack().x, 599);
    EXPECT_EQ(ring.PopFront().x, 89) << "the oldest points are lost";
    EXPECT_EQ(ring.PopFront().x, 90);
  }
  int count = 0;
  for (; !Stack::IsEmpty(); ++count) Stack::PopFront();
  EXPECT_EQ(count, 508);
}

TEST(PowerPlants, OutputPerTile) {
  Game g(0);
  CCity& c = g.m_city;
  c.SetLandHeight(3, 3, 9);
  struct Case {
    uint8_t tile;
    uint8_t wind, humidity;
    uint32_t lo, hi;
  } cases[] = {
      {198, 10, 15, 40, 40}, {199, 10, 15, 40, 40}, {201, 10, 15, 11, 11},   {202, 10, 15, 48, 48},
      {203, 10, 15, 111, 111}, {205, 10, 15, 355, 355}, {206, 10, 15, 555, 555}, {207, 10, 15, 44, 44},
      {200, 10, 15, 4, 4},     // half the land height 9 while the wind term is Rand(1)
      {200, 250, 15, 4, 7},    // k = 3: Rand(4) joins in
      {204, 10, 15, 5, 12},    // m = 8
      {204, 10, 100, 5, 5},    // m = 0: no draw
      {204, 10, 255, 5, 19},   // m = -15: the draw uses its size
  };
  for (const Case& k : cases) {
    c.m_nWind = k.wind;
    c.m_nHumidity = k.humidity;
    for (uint32_t seed = 0; seed < 40; ++seed) {
      SetRandSeed(seed);
      const uint32_t out = PowerPlantOutput(c, 3, 3, k.tile);
      EXPECT_GE(out, k.lo) << int(k.tile);
      EXPECT_LE(out, k.hi) << int(k.tile);
    }
  }
  SetRandSeed(7);
  c.m_nHumidity = 100;
  PowerPlantOutput(c, 3, 3, 204);
  EXPECT_EQ(GetRandSeed(), 7u) << "no draw when m is 0";
}

// A line of `n` buildings east of a gas plant tile, all conducting.
void PlantAndLine(CCity& c, int n, uint8_t plantTile = 201) {
  PutTile(c, 10, 10, plantTile, 1);
  for (int i = 1; i <= n; ++i) PutTile(c, 10 + i, 10, 120, 1);
}

TEST(PowerPass, ShortfallPowersTheNearestTilesAndConservationStretches) {
  {
    Game g(1);
    CCity& c = g.m_city;
    c.UpdatePower();
    EXPECT_EQ(c.m_nPowerLoad, 100u) << "no plants";
    EXPECT_EQ(g.Player(1)->GetPowerLoad(), 100);
  }
  struct Case {
    bool conservation;
    int line;
    int lastPowered;  // x of the last powered building
    uint32_t load;
  } cases[] = {
      {false, 5, 15, 45},   // capacity 11 serves everything: 5 of 11
      {false, 20, 20, 100},  // 11 units: the plant tile takes one, 10 buildings the rest
      {true, 20, 20, 100},   // 11 + 11 / 12 = 11: no stretch for a small plant
  };
  for (const Case& k : cases) {
    Game g(1);
    CCity& c = g.m_city;
    PlantAndLine(c, k.line);
    if (k.conservation) c.SetCityFlags(1u << 16);
    c.UpdatePower();
    int last = 0;
    for (int x = 11; x <= 10 + k.line; ++x)
      if (c.IsPowered(static_cast<int16_t>(x), 10)) last = x;
    EXPECT_EQ(last, k.lastPowered);
    EXPECT_EQ(c.m_nPowerLoad, k.load);
    EXPECT_EQ(g.Player(1)->GetPowerCapacity(), 11);
  }
}

TEST(PowerPass, ConservationLetsCapacity120Serve130) {
  Game g(1);
  CCity& c = g.m_city;
  // Three hydro tiles: 120.
  PutTile(c, 10, 10, 198, 1);
  PutTile(c, 10, 11, 198, 1);
  PutTile(c, 10, 12, 198, 1);
  for (int i = 1; i <= 140; ++i) PutTile(c, 10 + (i % 100), 13 + i / 100, 120, 1);
  for (int x = 11; x < 111; ++x) PutTile(c, x, 13, 120, 1);
  PutTile(c, 10, 13, 120, 1);
  c.SetCityFlags(1u << 16);
  c.UpdatePower();
  int powered = 0;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y)
      if (c.IsPowered(static_cast<int16_t>(x), static_cast<int16_t>(y))) ++powered;
  // 130 units: the three plant tiles take three of them.
  EXPECT_EQ(powered, 130);
  EXPECT_EQ(g.Player(1)->GetPowerCapacity(), 120);
}

TEST(PowerPass, OtherPlayersLandPassesPowerOnlyUnderContract) {
  Game g(2);
  CCity& c = g.m_city;
  PlantAndLine(c, 3);
  c.SetOwner(12, 10, 2);
  c.SetOwner(13, 10, 0);
  c.UpdatePower();
  EXPECT_TRUE(c.IsPowered(11, 10));
  EXPECT_FALSE(c.IsPowered(12, 10));
  EXPECT_FALSE(c.IsPowered(13, 10)) << "reached only through player 2's tile";

  const auto record = testsupport::ContractRecord(1, kContractPower, 0, 2, kContractMoney, 1);
  auto* contract = new CContract(record.data());
  ASSERT_TRUE(c.AddContract(contract));
  g.Player(1)->SetBuildingCount(201, 1);
  g.m_sim.ValidateContracts();
  c.UpdatePower();
  EXPECT_TRUE(c.IsPowered(12, 10));
  EXPECT_TRUE(c.IsPowered(13, 10));
  EXPECT_EQ(g.Player(2)->GetPowerCapacity(), 11) << "the partner counts the capacity too";
}

TEST(WaterPass, ReservoirStoresWaterAndPopulationZeroGivesFullLoad) {
  Game g(1);
  CCity& c = g.m_city;
  c.UpdateWater();
  EXPECT_EQ(c.m_nWaterLoad, 100u);
  EXPECT_EQ(g.Player(1)->GetWaterLoad(), 100);

  // A powered pump beside fresh water, a pipe, a reservoir, two consumers.
  PutTile(c, 20, 20, 220, 1, kBitCarriesWater | kBitPowered);
  c.SetBitsMask(19, 20, kBitWater);
  PutTile(c, 21, 20, 235, 1, kBitCarriesWater | kBitPowered);
  PutTile(c, 22, 20, 120, 1, kBitCarriesWater);
  PutTile(c, 23, 20, 120, 1, kBitCarriesWater);
  c.SetPopulation(500);
  g.Player(1)->SetPopulationShare(100);
  c.UpdateWater();
  // Pump: 15 / 2 + 5 * sea level + 10 for the one fresh-water tile.
  const uint32_t capacity = 7 + 5 * static_cast<uint32_t>(g_nSeaLevel) + 10;
  EXPECT_TRUE(c.TestBits(22, 20, kBitWatered));
  EXPECT_TRUE(c.TestBits(23, 20, kBitWatered));
  EXPECT_EQ(c.m_nWaterLoad, 2 * 100 / capacity);
  const bool reservoirFilled = c.TestBits(21, 20, kBitWatered) != 0;
  EXPECT_EQ(reservoirFilled, capacity - 2 >= 50);
  c.UpdateWater();
  EXPECT_EQ(c.m_nWaterLoad, 2 * 100 / (capacity + (reservoirFilled ? 100 : 0)));
}

TEST(Traffic, FadeAndTotals) {
  Game g(1);
  CCity& c = g.m_city;
  const struct {
    uint8_t before, after;
  } cases[] = {{255, 192}, {192, 144}, {144, 108}, {3, 3}, {4, 3}, {0, 0}};
  int16_t y = 0;
  uint32_t total = 0;
  for (auto k : cases) {
    c.SetTraffic(5, y, k.before);
    total += k.after;
    ++y;
  }
  c.DecayTraffic();
  y = 0;
  for (auto k : cases) EXPECT_EQ(c.GetTraffic(5, y++), k.after) << int(k.before);
  EXPECT_EQ(c.m_nSimValue[1], total);
  EXPECT_EQ(g.Player(1)->GetTrafficTotal(), 0) << "the cells lie on unowned land";
}

TEST(Traffic, NoRoadNoTripAndNoDraw) {
  Game g(0);
  CCity& c = g.m_city;
  SetRandSeed(5);
  EXPECT_EQ(c.FindTransportTile(40, 40), 0);
  EXPECT_EQ(c.SpawnTraffic(40, 40, 1, 1, TRIPDIST), 0);
  EXPECT_EQ(GetRandSeed(), 5u);
  PutTile(c, 40, 43, 29, 0, 0);  // three tiles away
  EXPECT_EQ(c.FindTransportTile(40, 40), 1);
  PutTile(c, 41, 42, 29, 0, 0);
  c.SetTileAt(40, 43, 0);
  EXPECT_EQ(c.FindTransportTile(40, 40), 1) << "(1, 2) is among the offsets";
}

TEST(Traffic, ResidentialTripsEndAtWorkNotAtHomes) {
  for (uint8_t destination : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{5}}) {
    Game g(0);
    CCity& c = g.m_city;
    for (int y = 20; y <= 60; ++y) PutTile(c, 30, y, 29, 0, 0);
    c.SetZone(31, 50, destination);
    c.SetZone(29, 21, 1);  // the origin's own kind beside the road
    int reached = 0;
    for (uint32_t seed = 0; seed < 30; ++seed) {
      SetRandSeed(seed);
      reached += c.SpawnTraffic(29, 20, 1, 2, TRIPDIST);
    }
    if (destination >= 3) EXPECT_GT(reached, 0) << int(destination);
    else EXPECT_EQ(reached, 0) << int(destination);
    if (destination >= 3) {
      int traffic = 0;
      for (int y = 10; y <= 30; ++y) traffic += c.GetTraffic(15, static_cast<int16_t>(y));
      EXPECT_GT(traffic, 0) << "the path's road cells carry the trips";
    }
  }
}

TEST(Traffic, DensityOneShortensTheTripAndPlainRoadCostsThree) {
  // A straight road of 40 tiles with a commercial tile at its far end: the
  // walk is random, but the number of moves is bounded by length / 3.
  Game g(0);
  CCity& c = g.m_city;
  for (int y = 10; y <= 50; ++y) PutTile(c, 30, y, 29, 0, 0);
  c.SetZone(30, 9, 3);  // beyond the road's first tile
  int reachedD1 = 0, reachedD2 = 0;
  for (uint32_t seed = 0; seed < 50; ++seed) {
    SetRandSeed(seed);
    reachedD1 += c.SpawnTraffic(31, 50, 1, 1, TRIPDIST);  // 75: at most 25 moves
    SetRandSeed(seed);
    reachedD2 += c.SpawnTraffic(31, 50, 1, 2, TRIPDIST);  // 100: at most 34 moves
  }
  EXPECT_EQ(reachedD1, 0) << "41 tiles are out of reach of 25 moves";
  EXPECT_EQ(reachedD2, 0) << "and of 34 moves";
  for (uint32_t seed = 0; seed < 50; ++seed) {
    SetRandSeed(seed);
    reachedD2 += c.SpawnTraffic(31, 40, 1, 2, TRIPDIST);  // 31 tiles away along the road
  }
  EXPECT_GT(reachedD2, 0);
}

}  // namespace
