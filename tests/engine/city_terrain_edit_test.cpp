// Raising and lowering land, terrain codes from the heights, water and trees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

std::string ServerTag(const char* what) { return std::string("edit_") + what + "_" + std::to_string(getpid()) + "_"; }

TEST(RaiseLand, SpreadsSoNeighboursDifferByOneAtMost) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) w.Height(x, y, 5);
  ASSERT_EQ(c.RaiseLand(20, 20, 1), 1);
  EXPECT_EQ(w.Height(20, 20), 6);
  EXPECT_EQ(w.Height(21, 20), 5);
  EXPECT_EQ(c.GetTerrain(21, 20), 1);  // the raised side lies toward x-1
  w.Height(30, 31, 4);
  ASSERT_EQ(c.RaiseLand(30, 30, 1), 1);
  EXPECT_EQ(w.Height(30, 30), 6);
  EXPECT_EQ(w.Height(30, 31), 5);
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) EXPECT_FALSE(c.IsMarked(x, y));
}

TEST(RaiseLand, RefusalsRestoreEveryHeight) {
  struct Case {
    const char* name;
    int height;
    bool foreignNeighbour;
  };
  const Case cases[] = {{"height 30", 30, false}, {"another owner beside it", 8, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Own(0, 0, 127, 127, 1);
    w.Height(20, 20, k.height);
    w.Height(22, 20, 6);
    if (k.foreignNeighbour) w.Own(23, 21, 23, 21, 2);
    w.Height(21, 20, k.foreignNeighbour ? 7 : 10);
    EXPECT_EQ(c.RaiseLand(20, 20, 1), 0);
    EXPECT_EQ(c.m_nLastError, kCityErrorCannotPlace);
    EXPECT_EQ(w.Height(20, 20), k.height);
    EXPECT_EQ(w.Height(22, 20), 6);
    for (int x = 15; x < 26; ++x)
      for (int y = 15; y < 26; ++y) EXPECT_FALSE(c.IsMarked(x, y));
  }
}

TEST(RaiseLand, DemolishesWhatStoodOnTheChangedTiles) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(40, 40, 209, 1), 1);  // 40..42
  ASSERT_EQ(c.RaiseLand(43, 41, 1), 1);
  for (int x = 40; x <= 42; ++x)
    for (int y = 40; y <= 42; ++y) EXPECT_LT(w.Tile(x, y), 13);
}

TEST(LowerLand, StatusAndSeaLevel) {
  struct Case {
    const char* name;
    int height;
    uint8_t owner;
    int32_t result;
    uint32_t status;
    int newHeight;
    uint8_t terrain;
    bool water;
  };
  // Sea level 4; a lone tile lowered in a flat plain.
  const Case cases[] = {
      {"at height 0", 0, 1, 0, kCityErrorNone, 0, 0, false},
      {"not owned", 6, 2, 0, kCityErrorNotOwned, 6, 0, false},
      {"to one below the sea", 4, 1, 1, kCityErrorNone, 3, 32, true},
      {"to two below the sea", 3, 1, 1, kCityErrorNone, 2, 16, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    g_nSeaLevel = 4;
    w.Own(0, 0, 127, 127, 1);
    for (int x = 18; x <= 22; ++x)
      for (int y = 18; y <= 22; ++y) w.Height(x, y, k.height);
    EXPECT_EQ(c.LowerLand(20, 20, k.owner), k.result);
    EXPECT_EQ(c.m_nLastError, k.status);
    EXPECT_EQ(w.Height(20, 20), k.newHeight);
    if (k.result) {
      EXPECT_EQ(c.GetTerrain(20, 20) & 0xF0, k.terrain);
      EXPECT_EQ(c.IsWater(20, 20) != 0, k.water);
      EXPECT_EQ((c.m_altitude.rows[20][20] & kAltWaterMask) >> 5, 4);
    }
  }
}

TEST(LowerLand, SteepNeighboursComeDownToo) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  w.Height(21, 20, 11);
  ASSERT_EQ(c.LowerLand(20, 20, 1), 1);
  EXPECT_EQ(w.Height(20, 20), 9);
  EXPECT_LE(w.Height(21, 20), 10);
  for (int x = 15; x < 26; ++x)
    for (int y = 15; y < 26; ++y) {
      EXPECT_FALSE(c.IsMarked(x, y));
      EXPECT_LE(std::abs(w.Height(x, y) - w.Height(x + 1, y)), 1) << x << "," << y;
      EXPECT_LE(std::abs(w.Height(x, y) - w.Height(x, y + 1)), 1) << x << "," << y;
    }
}

TEST(UpdateTileTerrain, ATileWithAllCornersRaisedRises) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Height(20, 20, 9);
  c.UpdateTileTerrain(20, 20);
  EXPECT_EQ(w.Height(20, 20), 10);
  EXPECT_EQ(c.GetTerrain(20, 20), 0);
  w.Height(30, 29, 11);  // the neighbour at y-1 is higher: shape 2
  c.SetZone(30, 30, 4);
  c.UpdateTileTerrain(30, 30);
  EXPECT_EQ(c.GetTerrain(30, 30), 2);
  EXPECT_EQ(c.GetZone(30, 30), 0);
}

TEST(AddWater, SlopesTakeCode46AndFlatTilesAnEdgeCode) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.m_terrain.rows[10][10] = 3;
  EXPECT_EQ(c.AddWater(10, 10), 1);
  EXPECT_EQ(c.GetTerrain(10, 10), 46);
  EXPECT_EQ(c.AddWater(30, 30), 1);
  EXPECT_EQ(c.GetTerrain(30, 30), 29 + 16);  // the edge code of a pond without water around
  EXPECT_EQ(c.AddWater(30, 30), 0);
  EXPECT_EQ(c.m_nLastError, kCityErrorCannotPlace);
  w.Tile(40, 40, 29);
  EXPECT_EQ(c.AddWater(40, 40), 0);
  EXPECT_EQ(c.AddWater(-1, 40), 0);
}

TEST(AddTrees, GrowthSteps) {
  struct Case {
    uint8_t before;
    int32_t result;
    uint8_t after;
  };
  const Case cases[] = {{0, 1, 6}, {6, 1, 7}, {11, 1, 12}, {12, 1, 10}, {13, 0, 13}, {29, 0, 29}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Tile(5, 5, k.before);
    EXPECT_EQ(c.AddTrees(5, 5), k.result) << int(k.before);
    EXPECT_EQ(w.Tile(5, 5), k.after) << int(k.before);
  }
  EditWorld<CCity> w;
  w.c().m_terrain.rows[5][5] = 16;
  EXPECT_EQ(w.c().AddTrees(5, 5), 0);
  EXPECT_EQ(w.c().m_nLastError, kCityErrorCannotPlace);
}

TEST(ServerLandPoints, RaiseAndLowerForTheActingPlayer) {
  EditWorld<CServerCity> w(ServerTag("points"));
  CServerCity& c = w.c();
  w.Own(0, 0, 127, 127, 2);
  c.m_pActingPlayer = w.player[2];
  const int16_t points[] = {10, 10, 50, 50};
  EXPECT_EQ(c.RaiseLandPoints(2, points), 1);
  EXPECT_EQ(w.Height(10, 10), 11);
  EXPECT_EQ(w.Height(50, 50), 11);
  EXPECT_EQ(c.LowerLandPoints(1, points), 1);
  EXPECT_EQ(w.Height(10, 10), 10);
  c.m_pActingPlayer = w.player[1];
  EXPECT_EQ(c.RaiseLandPoints(1, points), 1);  // not player 1's land
  EXPECT_EQ(w.Height(10, 10), 10);
}

}  // namespace
