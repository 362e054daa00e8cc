// Terrain generation, the sea level and the disasters.
#include <gtest/gtest.h>

#include "engine/terrain.h"
#include "tests/support/grown_city.h"

namespace {

using simtest::Game;
using simtest::PutTile;

// One altitude word holds both heights: land in the low bits, water from bit 5 up. Land 3 under
// water 4 is 3 + 4 * 32 = 131.
int LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }
int WaterHeight(CCity& c, int x, int y) { return (c.m_altitude.rows[x][y] & kAltWaterMask) >> 5; }

TEST(Terrain, SeaLevelFromWaterAndTheFlags) {
  // Without coast or river a water setting of 3 leaves the sea at 0, while either flag lifts it to
  // 4. Settings of 100 and 900 both end at 13, and -50 ends at 0.
  const struct {
    int coast, river, water, sea;
  } cases[] = {{0, 0, 3, 0}, {1, 0, 3, 4}, {0, 1, 3, 4}, {0, 0, 100, 13}, {0, 0, -50, 0}, {0, 0, 900, 13}};
  for (const auto& k : cases) {
    Game g(0);
    SetRandSeed(11);
    g.m_city.GenerateTerrain(k.coast, k.river, 20, k.water, 0);
    EXPECT_EQ(g_nSeaLevel, k.sea) << k.coast << k.river << " " << k.water;
  }
}

TEST(Terrain, HeightsStayInTheLandFieldAtTheLargestSettings) {
  // The values lie outside the ranges on both sides: 500, 500 and 40 come down to the maxima, -3
  // comes up to the minimum.
  const TerrainOptions clamped = ClampTerrainOptions({1, 1, 500, 500, -3, 40});
  EXPECT_EQ(clamped.hills, kMaxHills);
  EXPECT_EQ(clamped.water, kMaxWater);
  EXPECT_EQ(clamped.trees, kMinTrees);
  EXPECT_EQ(clamped.seaLevel, kMaxSeaLevel);
  for (uint32_t seed : {1u, 2u, 3u}) {
    Game g(0);
    SetRandSeed(seed);
    g.m_city.GenerateTerrain(0, 0, 1000, 0, 0);
    EXPECT_EQ(GeneratorEdgeHeight(), kMaxHills + 10);
    // The whole word is compared, not just the land field, so a height that overflowed into the
    // bits above would fail as well.
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 128; ++y) ASSERT_LE(g.m_city.m_altitude.rows[x][y], 31) << x << "," << y;
  }
}

TEST(Terrain, SameSeedSameLandscape) {
  Game a(0);
  SetRandSeed(77);
  a.m_city.GenerateTerrain(1, 1, 20, 15, 17);
  // The seed left behind is compared too, so a change that draws more or fewer random numbers
  // fails here even if the maps agree.
  const uint32_t after = GetRandSeed();
  Game b(0);
  SetRandSeed(77);
  b.m_city.GenerateTerrain(1, 1, 20, 15, 17);
  EXPECT_EQ(GetRandSeed(), after);
  // Layer 11 has two bytes for each of the 128 * 128 cells, hence 32768; the other two have one.
  for (int map : {6, 7, 11})
    EXPECT_EQ(0, std::memcmp(a.m_city.BandLayer(map), b.m_city.BandLayer(map), map == 11 ? 32768 : 16384)) << map;
  EXPECT_GT(simtest::CountTiles(a.m_city, 6, 12), 0) << "forests";
}

TEST(Terrain, SaltSpreadsThroughWaterTowardLowerCoordinates) {
  Game g(0);
  CCity& c = g.m_city;
  // A strip of water from x = 100 to 127 with one salt tile at 120. A single call carries the salt
  // four tiles down to 116, and the mark at (50, 50) is cleared because no water lies there.
  for (int x = 100; x < 128; ++x) c.SetWater(static_cast<int16_t>(x), 30);
  c.SetBitsMask(120, 30, kBitSalt);
  c.SetBitsMask(50, 50, kBitSalt);  // a salt mark on dry land
  c.MarkSaltWater();
  EXPECT_EQ(c.IsSaltWater(116, 30), 1);
  EXPECT_EQ(c.IsSaltWater(110, 30), 0) << "four passes reach four tiles";
  EXPECT_EQ(c.TestBits(50, 50, kBitSalt), 0);
}

// Each case sets up one tile and then puts the sea at 4. Terrain 2 gains 32 when the land is one
// step under the sea and 16 when it is deeper. A flooded tile also loses its building: tile 8
// becomes 0.
TEST(Terrain, SetWaterLevelCases) {
  const struct {
    int land;
    uint8_t terrain;
    bool water;
    uint8_t tile;
    uint8_t terrainAfter;
    int waterHeight;
    bool waterAfter;
    uint8_t tileAfter;
  } cases[] = {
      {3, 2, false, 8, 34, 4, true, 0},    // one step below the sea: shore
      {1, 2, false, 8, 18, 4, true, 0},    // deeper: sea
      {1, 50, false, 0, 16, 4, true, 0},   // a creek under the sea
      {6, 18, true, 0, 2, 4, false, 0},    // drained
      {6, 50, true, 0, 50, 0, false, 0},   // a creek keeps its code and its height
      {6, 0, false, 8, 0, 0, false, 8},    // dry land stays
  };
  for (const auto& k : cases) {
    Game g(0);
    CCity& c = g.m_city;
    c.SetLandHeight(5, 5, static_cast<uint16_t>(k.land));
    c.SetTerrain(5, 5, k.terrain);
    c.SetTileAt(5, 5, k.tile);
    if (k.water) c.SetWater(5, 5);
    c.SetWaterLevel(4);
    EXPECT_EQ(c.GetTerrain(5, 5), k.terrainAfter) << k.land << "/" << int(k.terrain);
    EXPECT_EQ(WaterHeight(c, 5, 5), k.waterHeight) << k.land << "/" << int(k.terrain);
    EXPECT_EQ(c.IsWater(5, 5) != 0, k.waterAfter);
    EXPECT_EQ(c.GetTileId(5, 5), k.tileAfter);
  }
}

// At either end the call must return before it touches the map, so tile (0, 0) is still dry after
// the attempt to raise the sea past 31.
TEST(Terrain, RaiseAndLowerStopAtTheEnds) {
  Game g(0);
  g_nSeaLevel = 31;
  g.m_city.RaiseWaterLevel();
  EXPECT_EQ(g_nSeaLevel, 31);
  EXPECT_EQ(g.m_city.IsWater(0, 0), 0) << "nothing reshaped";
  g_nSeaLevel = 0;
  g.m_city.LowerWaterLevel();
  EXPECT_EQ(g_nSeaLevel, 0);
}

TEST(Terrain, WaterShapesSlopesAndCreeks) {
  Game g(0);
  CCity& c = g.m_city;
  c.SetWater(9, 10);
  c.SetWater(11, 10);
  c.UpdateWaterTiles(10, 10);
  EXPECT_EQ(c.GetTerrain(10, 10), 65) << "water on both x sides: mask 10";
  c.SetTerrain(20, 20, 62);
  c.UpdateWaterTiles(20, 20);
  EXPECT_EQ(c.IsWater(20, 20), 0);

  // On a plain at height 4 a single peak of 9 is cut to 8, while its neighbour stays at 4: the
  // peak is lowered, the ground is not raised.
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) c.SetLandHeight(static_cast<int16_t>(x), static_cast<int16_t>(y), 4);
  c.SetLandHeight(40, 40, 9);
  c.LimitSlopes();
  EXPECT_EQ(LandHeight(c, 40, 40), 8);
  EXPECT_EQ(LandHeight(c, 41, 40), 4);

  c.CarveCreek(60, 60, 0);
  // IsWater returns the flag's bit, not 1, so other checks compare it with 0.
  EXPECT_EQ(c.IsWater(60, 60), 4);
  EXPECT_EQ(c.IsWater(59, 60), 0) << "steps 0: only the start";
}

// The one wet tile does not count as something to burn. The fire age is set to 64 even though no
// fire starts, so it cannot be used to tell whether one is burning.
TEST(Disasters, FireStartOnBareLandFindsNothing) {
  Game g(0);
  CCity& c = g.m_city;
  c.SetWater(3, 3);
  EXPECT_EQ(c.StartFire(), 0);
  EXPECT_EQ(g_nFireAge, 64);
  EXPECT_EQ(c.UpdateDisaster(), 0);
  EXPECT_EQ(c.m_nDisastersStarted, 0u);
}

TEST(Disasters, BurnTileByTextIndex) {
  const struct {
    uint8_t index;
    int32_t result;
    uint8_t indexAfter;
  } cases[] = {{0, 1, 255}, {50, 1, 255}, {201, 0, 201}, {240, 0, 240}, {245, 0, 245}, {EDGE_LINK_MARK, 1, 255}, {252, 0, 252}};
  for (const auto& k : cases) {
    Game g(0);
    CCity& c = g.m_city;
    PutTile(c, 10, 10, 30, 0, 0);
    c.SetTextIndex(10, 10, k.index);
    // This traffic lies away from the burning tile; a successful burn clears it all the same, and
    // a refused one leaves the 9.
    c.SetTraffic(5, 5, 9);
    // Burning a tile with the edge link mark must also take one off the link count, here from 3 to
    // 2.
    c.m_nEdgeLinkCount[1] = 3;
    EXPECT_EQ(c.BurnTile(10, 10, 0), k.result) << int(k.index);
    EXPECT_EQ(c.GetTextIndex(10, 10), k.indexAfter) << int(k.index);
    EXPECT_EQ(c.GetTraffic(5, 5), k.result ? 0 : 9);
    EXPECT_EQ(c.m_nEdgeLinkCount[1], k.index == EDGE_LINK_MARK ? 2u : 3u);
  }
  // A new game, so that (10, 10) is clear land again. Forcing overcomes clear land, but neither
  // water nor a coordinate off the map.
  Game g(0);
  EXPECT_EQ(g.m_city.BurnTile(10, 10, 0), 0) << "clear land burns only when forced";
  EXPECT_EQ(g.m_city.BurnTile(10, 10, 1), 1);
  g.m_city.SetWater(11, 10);
  EXPECT_EQ(g.m_city.BurnTile(11, 10, 1), 0);
  EXPECT_EQ(g.m_city.BurnTile(-1, 10, 1), 0);
}

TEST(Disasters, FloodStartsBesideTheShoreAndRecedes) {
  Game g(0);
  CCity& c = g.m_city;
  c.SetTerrain(50, 50, 33);
  c.SetWater(50, 50);
  // The disaster position starts ten tiles from the only shore; StartFlood has to find the shore
  // and move the position there.
  c.m_nDisasterX = 40;
  c.m_nDisasterY = 40;
  ASSERT_EQ(c.StartFlood(), 1);
  EXPECT_EQ(c.m_nDisasterX, 50u);
  EXPECT_EQ(c.GetTextIndex(50, 50), 0) << "the water tile itself is not marked";
  EXPECT_EQ(c.GetTextIndex(49, 50), 252);
  EXPECT_EQ(g_nFloodTime, 60);
  c.m_nDisastersStarted = 4;
  // Only updates that return nonzero are counted, so the one that ends the flood is left out. The
  // limit of 1000 turns a flood without end into a failure instead of a hang.
  int steps = 0;
  while (c.UpdateDisaster() && steps < 1000) ++steps;
  EXPECT_LT(steps, 1000) << "a flood ends";
  EXPECT_GE(steps, 59);
  EXPECT_EQ(c.m_nDisastersStarted, 0u);
}

TEST(Disasters, OldFireBurnsOutAtOnce) {
  Game g(0);
  CCity& c = g.m_city;
  for (int y = 10; y < 20; ++y) {
    PutTile(c, 10, static_cast<int16_t>(y), 8, 0, 0);
    c.SetTextIndex(10, static_cast<int16_t>(y), 255);
  }
  // At this age the fire leaves all ten tiles in one update. That update still returns 1, because
  // it had fire to handle; the next returns 0.
  g_nFireAge = 256;
  EXPECT_EQ(c.UpdateDisaster(), 1);
  EXPECT_EQ(c.m_nDisastersStarted & 2u, 0u);
  for (int y = 10; y < 20; ++y) {
    EXPECT_EQ(c.GetTextIndex(10, static_cast<int16_t>(y)), 0);
    const int t = c.GetTileId(10, static_cast<int16_t>(y));
    EXPECT_TRUE(t >= 1 && t <= 4) << "random rubble";
  }
  EXPECT_EQ(c.UpdateDisaster(), 0);
}

TEST(Disasters, HurricaneOverBareLandMarksNothingAndSpillsTakeOnlyFreeTiles) {
  Game g(0);
  CCity& c = g.m_city;
  EXPECT_EQ(c.StartHurricane(), 1);
  int marked = 0;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) marked += c.GetTextIndex(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0;
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(g_nFloodTime, 60);
  EXPECT_EQ(g_nStormSteps, 50);
  // The result covers the marks on the map, not the storm: it is 0 here although the storm counter
  // drops from 50 to 49.
  EXPECT_EQ(c.UpdateDisaster(), 0);
  EXPECT_EQ(g_nStormSteps, 49) << "the storm goes on while the flood clock runs";

  // Indexes up to 50 give way to the spill mark 251; 51 and the higher ones tried here keep their
  // place.
  const struct {
    uint8_t index, after;
  } cases[] = {{0, 251}, {50, 251}, {51, 51}, {200, 200}, {255, 255}};
  for (const auto& k : cases) {
    c.SetTextIndex(7, 7, k.index);
    c.StartSpill(7, 7);
    EXPECT_EQ(c.GetTextIndex(7, 7), k.after) << int(k.index);
  }
  // Off the map there is nothing to compare; the call just has to return.
  c.StartSpill(-1, 7);
}

TEST(Disasters, SpillRunsDownhill) {
  Game g(0);
  CCity& c = g.m_city;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) c.SetLandHeight(static_cast<int16_t>(x), static_cast<int16_t>(y), 10);
  // Two neighbours are lower, at 8 and 9, so the spill has a choice and must take the 8.
  c.SetLandHeight(21, 20, 8);
  c.SetLandHeight(20, 19, 9);
  c.SetTextIndex(20, 20, 251);
  // The loop ends once the spill leaves its tile. Chance may remove it instead of moving it, so
  // both outcomes pass, but the tile at height 9 must stay unmarked either way.
  for (int step = 0; step < 200 && c.GetTextIndex(20, 20) == 251; ++step) c.UpdateDisaster();
  const bool moved = c.GetTextIndex(21, 20) == 251;
  const bool ended = c.GetTextIndex(21, 20) == 0 && c.GetTextIndex(20, 19) == 0;
  EXPECT_TRUE(moved || ended) << "to the lowest neighbour, or gone by chance";
  EXPECT_EQ(c.GetTextIndex(20, 19), 0);
}

TEST(Disasters, EarthquakeDrawsForEveryOffset) {
  Game g(0);
  CCity& c = g.m_city;
  c.m_nDisasterX = 0;
  c.m_nDisasterY = 0;
  SetRandSeed(5);
  EXPECT_EQ(c.Earthquake(), 1);
  const uint32_t after = GetRandSeed();
  SetRandSeed(5);
  // 4225 is 65 * 65. With the centre in the corner many offsets fall off the map, yet they must
  // draw too, or the seeds would differ.
  for (int i = 0; i < 4225; ++i) Rand(64);
  EXPECT_EQ(GetRandSeed(), after) << "a bare map: no hit draws further";
}

}  // namespace
