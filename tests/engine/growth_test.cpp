// Zone growth: the scan's visiting pattern, decay of unfunded networks, the
// per-tile routines and the growth thresholds.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/grown_city.h"

namespace {

using simtest::Game;
using simtest::PutTile;

// Records every (x, y) the scan reads the owner of through its own record.
struct VisitCountingPlayer : CPlayer {
  using CPlayer::CPlayer;
  int visits = 0;
  // The scan books an expense with the tile's owner, so counting these calls counts visited tiles.
  // Forwarding to the base class keeps the player's own books working.
  void AddExpenseByTool(int32_t id, int32_t amount) override {
    ++visits;
    CPlayer::AddExpenseByTool(id, amount);
  }
};

TEST(MapScan, SixteenCallsVisitEveryTileOnce) {
  Game g(0);
  auto* server = new VisitCountingPlayer(uint8_t{0});
  // The default server player is deleted before its pointer is replaced. Tiles without an owner
  // are then billed to the counting player.
  delete g.m_list.GetServerPlayer();
  g.m_list.SetServerPlayer(server);
  // One call covers a sixteenth of the map, 16384 / 16 = 1024 tiles; the two arguments, each 0 to
  // 3, choose which.
  g.m_sim.MapScan(2, 1);
  EXPECT_EQ(server->visits, 1024);
  for (int16_t a = 0; a < 4; ++a)
    for (int16_t b = 0; b < 4; ++b) g.m_sim.MapScan(a, b);
  EXPECT_EQ(server->visits, 1024 + 16384);
}

TEST(MapScan, FullyFundedNetworksNeverDecayNorDraw) {
  Game g(1);
  CCity& c = g.m_city;
  for (int y = 0; y < 128; ++y)
    for (uint8_t t : {uint8_t{30}, uint8_t{50}, uint8_t{85}, uint8_t{98}}) PutTile(c, t, y, t, 1, 0);
  for (int row : {10, 11, 12, 13}) g.Player(1)->SetBudgetFieldB(row, 100);
  SetRandSeed(99);
  for (int pass = 0; pass < 20; ++pass)
    for (int16_t a = 0; a < 4; ++a)
      for (int16_t b = 0; b < 4; ++b) g.m_sim.MapScan(a, b);
  // An unchanged seed after 320 calls proves that no random number was drawn, a stricter check
  // than finding no rubble.
  EXPECT_EQ(GetRandSeed(), 99u);
  EXPECT_EQ(simtest::CountTiles(c, 1, 4), 0);
}

TEST(MapScan, UnfundedRoadsDecayAndOddHighwayTilesNever) {
  Game g(1);
  CCity& c = g.m_city;
  for (int y = 0; y < 128; ++y) {
    PutTile(c, 20, y, 30, 1);                  // road
    PutTile(c, 41, y, 98, 1);                  // highway, odd x
    PutTile(c, 60, y, 98, 1);                  // highway, even x
    PutTile(c, 61, y, 98, 1);
    // Highways fall as 2 by 2 blocks starting at even coordinates. Water under only the even rows
    // of x 61 gives each block one water tile and one land tile there.
    if (y % 2 == 0) c.SetBitsMask(61, static_cast<int16_t>(y), kBitWater);
  }
  for (int row = 10; row <= 13; ++row) g.Player(1)->SetBudgetFieldB(row, 0);
  for (int pass = 0; pass < 40; ++pass)
    for (int16_t a = 0; a < 4; ++a)
      for (int16_t b = 0; b < 4; ++b) g.m_sim.MapScan(a, b);
  int roadGone = 0, oddGone = 0, evenGone = 0;
  for (int y = 0; y < 128; ++y) {
    roadGone += c.GetTileId(20, static_cast<int16_t>(y)) != 30;
    oddGone += c.GetTileId(41, static_cast<int16_t>(y)) != 98;
    evenGone += c.GetTileId(60, static_cast<int16_t>(y)) != 98;
  }
  EXPECT_GT(roadGone, 0);
  // A highway tile at odd x never starts a block, and column 41 has no highway at x 40 to take it
  // down.
  EXPECT_EQ(oddGone, 0);
  EXPECT_GT(evenGone, 0);
  for (int y = 0; y < 128; y += 2) {
    // Ids above 4 are blocks still standing; only fallen ones have remains to check.
    if (c.GetTileId(60, static_cast<int16_t>(y)) > 4) continue;
    EXPECT_EQ(c.GetTileId(61, static_cast<int16_t>(y)), 0) << "a block on water leaves clear tiles";
    const int land = c.GetTileId(61, static_cast<int16_t>(y + 1));
    EXPECT_TRUE(land >= 1 && land <= 4) << "and rubble on land";
  }
}

TEST(GrowthRoutines, ResidentialTileByLandValue) {
  // Land value selects one of three groups of four tiles, with the steps at 64 and 128. Both sides
  // of each step are listed, and the seeds vary the tile within a group.
  const struct {
    uint8_t value;
    int lo, hi;
  } cases[] = {{0, 112, 115}, {63, 112, 115}, {64, 116, 119}, {127, 116, 119}, {128, 120, 123}, {255, 120, 123}};
  for (const auto& k : cases) {
    Game g(0);
    // Land value is stored at half resolution, so cell (10, 10) covers tile (20, 21).
    g.m_city.SetLandValue(10, 10, k.value);
    for (uint32_t seed = 0; seed < 16; ++seed) {
      SetRandSeed(seed);
      g.m_city.ZoneGrowStep(20, 21, 1, 0);
      const int t = g.m_city.GetTileId(20, 21);
      EXPECT_GE(t, k.lo);
      EXPECT_LE(t, k.hi);
    }
    // A building of one tile carries all four face bits, unlike the anchor of a larger block,
    // which the next test finds with 0x80 alone.
    EXPECT_EQ(g.m_city.GetFace(20, 21), 0xF0);
    EXPECT_EQ(g.m_city.TestBits(20, 21, 0xE0), 0xE0);
  }
}

TEST(GrowthRoutines, TwoByTwoPrefersTheBlockTowardHigherXAndY) {
  Game g(0);
  CCity& c = g.m_city;
  // The zone reaches two tiles past (20, 20) on every side, so all four blocks containing it are
  // possible and the result shows a preference.
  for (int x = 18; x <= 22; ++x)
    for (int y = 18; y <= 22; ++y) c.SetZone(static_cast<int16_t>(x), static_cast<int16_t>(y), 2);
  c.PlaceZoneBuilding(20, 20, 1, 2);
  // Anchor (20, 21): the block 20..21 by 20..21 under construction.
  EXPECT_EQ(c.GetFace(20, 21), 0x80);
  for (auto [x, y] : {std::pair{20, 20}, {21, 20}, {20, 21}, {21, 21}}) {
    const int t = c.GetTileId(static_cast<int16_t>(x), static_cast<int16_t>(y));
    EXPECT_TRUE(t == 166 || t == 167) << x << "," << y;
  }
}

TEST(GrowthRoutines, ThreeByThreeNeedsARoadBeyondACorner) {
  for (bool road : {false, true}) {
    Game g(0);
    CCity& c = g.m_city;
    for (int x = 15; x <= 25; ++x)
      for (int y = 15; y <= 25; ++y) c.SetZone(static_cast<int16_t>(x), static_cast<int16_t>(y), 2);
    if (road) c.SetTileAt(19, 21, 43);  // beyond the corner (x0 - 1, y0 + 1) of anchor (20, 20)
    c.PlaceZoneBuilding(20, 20, 3, 2);
    const int t = c.GetTileId(20, 20);
    // One comparison covers both runs: the construction tiles must appear with the road and must
    // be absent without it.
    EXPECT_EQ(t >= 194 && t <= 195, road);
  }
}

TEST(GrowthRoutines, AbandoningADensityFourBuildingLeavesNinePieces) {
  Game g(0);
  CCity& c = g.m_city;
  SetRandSeed(3);
  // The anchor is the corner with the lowest x and the highest y, so (30, 32) covers 30 to 32 on
  // both axes.
  c.ZoneGrowStep(30, 32, 4, 0);
  c.AbandonBuilding(30, 32, 4, 1);
  for (int x = 30; x <= 32; ++x)
    for (int y = 30; y <= 32; ++y) {
      const int t = c.GetTileId(static_cast<int16_t>(x), static_cast<int16_t>(y));
      EXPECT_TRUE(t == 138 || t == 139 || t == 172 || t == 173) << x << "," << y << " " << t;
    }
  // The 2 by 2 piece takes four of the nine tiles, leaving five one-tile pieces.
  EXPECT_EQ(simtest::CountTiles(c, 172, 173), 4) << "one two by two piece over the one-tile pieces";
}

TEST(GrowthRoutines, PowerNearbyNeverLooksAtColumnOrRowZero) {
  Game g(0);
  CCity& c = g.m_city;
  // These powered tiles lie directly beside (1, 5) and (5, 1), so the zeros below come from
  // skipping x 0 and y 0 and not from distance.
  c.SetPowered(0, 5);
  c.SetPowered(5, 0);
  EXPECT_EQ(c.HasPowerNearby(1, 5), 0);
  EXPECT_EQ(c.HasPowerNearby(5, 1), 0);
  EXPECT_EQ(c.HasPowerNearby(0, 5), 1) << "the tile itself counts";
  // The same query now succeeds through x 2, which shows that neighbours inside the map do count.
  c.SetPowered(2, 5);
  EXPECT_EQ(c.HasPowerNearby(1, 5), 1);
}

TEST(GrowthRoutines, ChurchAndSeaportRefusals) {
  Game g(0);
  CCity& c = g.m_city;
  c.PlaceChurch(127, 5);
  c.PlaceChurch(0, 5);
  c.PlaceChurch(5, 0);
  EXPECT_EQ(simtest::CountTiles(c, 247, 247), 0);
  c.PlaceChurch(5, 5);
  // One church covers four tiles, and CountTiles counts tiles rather than buildings.
  EXPECT_EQ(simtest::CountTiles(c, 247, 247), 4);
  // Power is supplied so that the refusal below is not for want of it.
  c.SetPowered(40, 40);
  EXPECT_EQ(c.DevelopZone(40, 40, 224, 9), 0) << "no water beside it";
  EXPECT_EQ(c.DevelopZone(80, 80, 221, 8), 0) << "no power";
}

TEST(GrowthRoutines, RunwayFromAnOddCoordinate) {
  Game g(0);
  CCity& c = g.m_city;
  for (int x = 40; x < 50; ++x)
    for (int y = 40; y < 50; ++y) c.SetZone(static_cast<int16_t>(x), static_cast<int16_t>(y), 8);
  // The even start has power and the right zone, so its parity is what gets it refused.
  c.SetPowered(42, 42);
  EXPECT_EQ(c.DevelopZone(42, 42, 221, 8), 0) << "both coordinates even";
  c.SetPowered(43, 42);
  ASSERT_EQ(c.DevelopZone(43, 42, 221, 8), 1);
  // From the odd x the runway extends along y, five tiles from 42 to 46.
  for (int y = 42; y < 47; ++y) EXPECT_EQ(c.GetTileId(43, static_cast<int16_t>(y)), 221);
}

TEST(ZoneGrowth, GrownCityHasPopulationPowerAndTraffic) {
  Game g;
  // The 24 steps are months, which is why two years have elapsed at the end.
  simtest::GrowCity(g, 24);
  CCity& c = g.m_city;
  // The limits here are loose minimums, so the test checks that growth, power and traffic work
  // together without fixing an exact city.
  EXPECT_GT(c.GetPopulation(), 1000u);
  EXPECT_GT(simtest::CountTiles(c, 112, 197), 200);
  EXPECT_GT(c.m_nSimValue[1], 0u) << "trips leave traffic";
  int powered = 0;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) powered += c.IsPowered(static_cast<int16_t>(x), static_cast<int16_t>(y)) ? 1 : 0;
  EXPECT_GT(powered, 1000);
  EXPECT_GT(g.Player(2)->GetPopulation(), 0) << "player 2 gets power under the contract";
  EXPECT_EQ(c.GetYearsElapsed(), 2);
}

}  // namespace
