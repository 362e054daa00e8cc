// Raising and lowering land, terrain codes from the heights, water and trees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// The process id keeps the tags of test processes running at the same time apart.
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
  // Raising (30, 30) to 6 would leave this tile two steps lower, so it has to follow from 4 to 5.
  // In the first raise the neighbours were only one step below and stayed put.
  w.Height(30, 31, 4);
  ASSERT_EQ(c.RaiseLand(30, 30, 1), 1);
  EXPECT_EQ(w.Height(30, 30), 6);
  EXPECT_EQ(w.Height(30, 31), 5);
  // No tile may keep its mark once the call has returned.
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) EXPECT_FALSE(c.IsMarked(x, y));
}

TEST(RaiseLand, RefusalsRestoreEveryHeight) {
  struct Case {
    const char* name;
    int height;
    bool foreignNeighbour;
  };
  // The first row fails at the tile itself, which is already at 30. In the second, 8 becoming 9
  // forces 7 to 8 at (21, 20) and 6 to 7 at (22, 20), which brings the change up against player
  // 2's tile at (23, 21). The heights must then be put back.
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

// The raised tile (43, 41) lies beside the 3 by 3 building, not under it. The slope it causes
// reaches the building's edge, and all nine tiles must be cleared, not just the ones touched. Ids
// below 13 are not buildings.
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
    // Levels a 5 by 5 patch, so the lowered tile has no steeper neighbour that would have to move
    // with it.
    for (int x = 18; x <= 22; ++x)
      for (int y = 18; y <= 22; ++y) w.Height(x, y, k.height);
    EXPECT_EQ(c.LowerLand(20, 20, k.owner), k.result);
    EXPECT_EQ(c.m_nLastError, k.status);
    EXPECT_EQ(w.Height(20, 20), k.newHeight);
    if (k.result) {
      // Only the high half of the code is compared; the low half may vary with the tiles around
      // it.
      EXPECT_EQ(c.GetTerrain(20, 20) & 0xF0, k.terrain);
      EXPECT_EQ(c.IsWater(20, 20) != 0, k.water);
      // The altitude word also carries a water level, starting at bit 5, which must match the sea
      // level of 4.
      EXPECT_EQ((c.m_altitude.rows[20][20] & kAltWaterMask) >> 5, 4);
    }
  }
}

TEST(LowerLand, SteepNeighboursComeDownToo) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  // The plain is at 10, so lowering (20, 20) to 9 leaves this 11 two steps above it and forces it
  // down to 10 or less.
  w.Height(21, 20, 11);
  ASSERT_EQ(c.LowerLand(20, 20, 1), 1);
  EXPECT_EQ(w.Height(20, 20), 9);
  EXPECT_LE(w.Height(21, 20), 10);
  for (int x = 15; x < 26; ++x)
    for (int y = 15; y < 26; ++y) {
      EXPECT_FALSE(c.IsMarked(x, y));
      // Looking only toward x+1 and y+1 still covers each neighbouring pair in the block, without
      // testing it twice.
      EXPECT_LE(std::abs(w.Height(x, y) - w.Height(x + 1, y)), 1) << x << "," << y;
      EXPECT_LE(std::abs(w.Height(x, y) - w.Height(x, y + 1)), 1) << x << "," << y;
    }
}

TEST(UpdateTileTerrain, ATileWithAllCornersRaisedRises) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  // At 9 in a plain of 10 the tile is a pit of one step. With every side higher it has no slope
  // shape, so it is lifted level with the plain and takes the flat code 0.
  w.Height(20, 20, 9);
  c.UpdateTileTerrain(20, 20);
  EXPECT_EQ(w.Height(20, 20), 10);
  EXPECT_EQ(c.GetTerrain(20, 20), 0);
  w.Height(30, 29, 11);  // the neighbour at y-1 is higher: shape 2
  // The zone is set first to show that a tile which becomes a slope loses it.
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
  // The first call turned this tile into water, so repeating it is refused.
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
  // Each call moves the trees up one id, but 12 goes back to 10 instead of running on to 13, where
  // buildings start. Ids from 13 up are refused and left unchanged.
  const Case cases[] = {{0, 1, 6}, {6, 1, 7}, {11, 1, 12}, {12, 1, 10}, {13, 0, 13}, {29, 0, 29}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Tile(5, 5, k.before);
    EXPECT_EQ(c.AddTrees(5, 5), k.result) << int(k.before);
    EXPECT_EQ(w.Tile(5, 5), k.after) << int(k.before);
  }
  EditWorld<CCity> w;
  // Terrain 16 is under water, so planting fails although the tile is empty.
  w.c().m_terrain.rows[5][5] = 16;
  EXPECT_EQ(w.c().AddTrees(5, 5), 0);
  EXPECT_EQ(w.c().m_nLastError, kCityErrorCannotPlace);
}

TEST(ServerLandPoints, RaiseAndLowerForTheActingPlayer) {
  EditWorld<CServerCity> w(ServerTag("points"));
  CServerCity& c = w.c();
  w.Own(0, 0, 127, 127, 2);
  c.m_pActingPlayer = w.player[2];
  // Points are flat x, y pairs and the first argument counts pairs, not numbers. A count of 1
  // therefore touches (10, 10) alone.
  const int16_t points[] = {10, 10, 50, 50};
  EXPECT_EQ(c.RaiseLandPoints(2, points), 1);
  EXPECT_EQ(w.Height(10, 10), 11);
  EXPECT_EQ(w.Height(50, 50), 11);
  EXPECT_EQ(c.LowerLandPoints(1, points), 1);
  EXPECT_EQ(w.Height(10, 10), 10);
  c.m_pActingPlayer = w.player[1];
  // The call still returns 1 when the land belongs to someone else, so only the unchanged height
  // shows that nothing was raised.
  EXPECT_EQ(c.RaiseLandPoints(1, points), 1);  // not player 1's land
  EXPECT_EQ(w.Height(10, 10), 10);
}

}  // namespace

// The server city's land operations that no command reaches.
class ServerLandTools : public ::testing::Test {
 protected:
  edittest::EditWorld<CServerCity> w{ServerTag("tools")};
  // Refers into w, so it must be declared after it: members are built in the order of declaration.
  CServerCity& c = w.c();
  // Sets a tile and its four neighbours. Neighbours off the map are skipped, so the 0 given for
  // them in the tables below has no effect.
  void Heights(int x, int y, int h, int left, int right, int up, int down) {
    w.Height(x, y, h);
    if (x > 0) w.Height(x - 1, y, left);
    if (x < 127) w.Height(x + 1, y, right);
    if (y > 0) w.Height(x, y - 1, up);
    if (y < 127) w.Height(x, y + 1, down);
  }
};

TEST_F(ServerLandTools, NeighbourTests) {
  const struct {
    const char* name;
    int x, y, h, left, right, up, down;
    int noHigher, noLower;
  } cases[] = {
      {"flat", 20, 20, 10, 10, 10, 10, 10, 1, 1},
      {"one neighbour higher", 20, 20, 10, 10, 11, 10, 10, 0, 1},
      {"one neighbour lower", 20, 20, 10, 10, 10, 9, 10, 1, 0},
      {"both", 20, 20, 10, 12, 10, 10, 3, 0, 0},
      {"height 30 flat", 20, 20, 30, 30, 30, 30, 30, 1, 1},
      {"height 31 flat", 20, 20, 31, 31, 31, 31, 31, 1, 0},
      {"corner of the map", 0, 0, 10, 0, 10, 0, 10, 1, 1},
      {"far corner, lower inside", 127, 127, 10, 9, 0, 10, 0, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Heights(k.x, k.y, k.h, k.left, k.right, k.up, k.down);
    EXPECT_EQ(c.NoHigherNeighbour(int16_t(k.x), int16_t(k.y)), k.noHigher);
    EXPECT_EQ(c.NoLowerNeighbour(int16_t(k.x), int16_t(k.y)), k.noLower);
  }
  // A tile off the map gets 0 from both.
  EXPECT_EQ(c.NoHigherNeighbour(-1, 5), 0);
  EXPECT_EQ(c.NoLowerNeighbour(5, 128), 0);
}

TEST_F(ServerLandTools, SmoothingStepsTakeTheMeanWithTheNeighbours) {
  const struct {
    const char* name;
    int x, y, h, left, right, up, down;
    // Lowering gives the mean of the tile and its neighbours' average, both rounded down; raising
    // gives one more, up to 30. For the pit, 37 / 4 is 9, (2 + 9) / 2 is 5, and raising makes 6. A
    // corner averages just the two neighbours it has: 7 / 2 is 3, and (9 + 3) / 2 is 6.
    int lowered, raised;
  } cases[] = {
      {"peak", 20, 20, 10, 4, 4, 4, 4, 7, 8},
      {"pit, average rounded down", 20, 20, 2, 9, 9, 9, 10, 5, 6},
      {"mean rounded down", 20, 20, 5, 8, 8, 8, 8, 6, 7},
      {"raise capped at 30", 20, 20, 31, 31, 31, 31, 31, 31, 30},
      {"corner: two neighbours", 0, 0, 9, 0, 3, 0, 4, 6, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Heights(k.x, k.y, k.h, k.left, k.right, k.up, k.down);
    c.LowerTile(int16_t(k.x), int16_t(k.y));
    EXPECT_EQ(w.Height(k.x, k.y), k.lowered);
    // LowerTile has changed the tile, so the heights are set again to give RaiseTile the same
    // start.
    Heights(k.x, k.y, k.h, k.left, k.right, k.up, k.down);
    c.RaiseTile(int16_t(k.x), int16_t(k.y));
    EXPECT_EQ(w.Height(k.x, k.y), k.raised);
  }
  c.RaiseTile(-1, 0);  // off the map: nothing
  c.LowerTile(0, 128);
}

TEST_F(ServerLandTools, TileAndNeighboursSmoothTheNeighboursFirst) {
  for (int x = 15; x <= 25; ++x)
    for (int y = 15; y <= 25; ++y) w.Height(x, y, 4);
  w.Height(20, 20, 10);
  c.LowerTileAndNeighbours(20, 20);
  // Each neighbour sees 10 and three 4s: average 5, mean with 4 is 4.
  EXPECT_EQ(w.Height(19, 20), 4);
  EXPECT_EQ(w.Height(20, 21), 4);
  EXPECT_EQ(w.Height(20, 20), 7);
  // Only the centre needs resetting, since lowering left its neighbours at 4.
  w.Height(20, 20, 10);
  c.RaiseTileAndNeighbours(20, 20);
  EXPECT_EQ(w.Height(19, 20), 5);
  EXPECT_EQ(w.Height(21, 20), 5);
  EXPECT_EQ(w.Height(20, 19), 5);
  EXPECT_EQ(w.Height(20, 21), 5);
  EXPECT_EQ(w.Height(20, 20), 8);  // (10 + 5) / 2 + 1, from the raised neighbours
  // Diagonal tiles are not among the neighbours and keep their height.
  EXPECT_EQ(w.Height(19, 19), 4);
}

TEST_F(ServerLandTools, PointToTileFindsTheFrontmostRaisedTile) {
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) w.Height(x, y, 0);
  using Lookup = int32_t (CServerCity::*)(int32_t, int32_t, int16_t*, int16_t*);
  const Lookup lookups[] = {&CServerCity::PointToTileZoom0, &CServerCity::PointToTileZoom1,
                            &CServerCity::PointToTileZoom2};
  for (int zoom = 0; zoom < 3; ++zoom) {
    SCOPED_TRACE(zoom);
    // Pixel sizes double with each zoom: half a tile's width is 4, 8 or 16, half its height 2, 4
    // or 8, and one step of altitude lifts it by 3, 6 or 12.
    const int half = 4 << zoom, quarter = 2 << zoom, lift = 3 << zoom;
    auto find = [&](int32_t px, int32_t py, int16_t* x, int16_t* y) { return (c.*lookups[zoom])(px, py, x, y); };
    int16_t x = -1, y = -1;
    // The centre of each flat tile's diamond, and just inside its corners.
    for (const auto& t : {std::pair{0, 0}, std::pair{5, 3}, std::pair{3, 5}, std::pair{127, 0}, std::pair{127, 127}}) {
      // Screen x grows with x - y and screen y with x + y. At zoom 0, tile (5, 3) has its centre
      // at (8, 18).
      const int cx = (t.first - t.second) * half, cy = (t.first + t.second) * quarter + quarter;
      for (const auto& p : {std::pair{cx, cy}, std::pair{cx - half + 1, cy}, std::pair{cx + half - 1, cy},
                            std::pair{cx, cy - quarter + 1}, std::pair{cx, cy + quarter - 1}}) {
        ASSERT_EQ(find(p.first, p.second, &x, &y), 1) << p.first << "," << p.second;
        EXPECT_EQ(std::pair(int(x), int(y)), t) << p.first << "," << p.second;
      }
    }
    // Above the map's back corner, beyond its sides and its front: no tile.
    EXPECT_EQ(find(0, -1, &x, &y), 0);
    EXPECT_EQ(find(-128 * half - 1, 128 * quarter, &x, &y), 0);
    EXPECT_EQ(find(0, 256 * quarter + 1, &x, &y), 0);
    // A raised tile covers the flat tiles behind it.
    w.Height(40, 40, 8);
    // The centre of tile (40, 40) once raised by 8 steps: at zoom 0 that is 162 - 24 = 138.
    const int hillY = 80 * quarter + quarter - 8 * lift;
    ASSERT_EQ(find(0, hillY, &x, &y), 1);
    EXPECT_EQ(std::pair(int(x), int(y)), std::pair(40, 40));
    // Flattening the hill uncovers the tile behind it at the same point: (138 - 2) / 2 = 68, so x
    // and y are both 34. It also leaves the map flat for the next zoom.
    w.Height(40, 40, 0);
    ASSERT_EQ(find(0, hillY, &x, &y), 1);
    EXPECT_EQ(x + y, (hillY - quarter) / quarter);
    EXPECT_EQ(x, y);
  }
}

TEST_F(ServerLandTools, SpreadAltitudeWalksNeighboursTowardTheTile) {
  w.Height(50, 50, 13);
  c.SpreadAltitude(50, 50);
  // The first neighbour's step pulls the tile down to 12; every neighbour
  // then differs by one.
  EXPECT_EQ(w.Height(50, 50), 12);
  for (const auto& n : {std::pair{49, 50}, std::pair{51, 50}, std::pair{50, 49}, std::pair{50, 51}})
    EXPECT_EQ(w.Height(n.first, n.second), 11) << n.first << "," << n.second;
  for (int x = 40; x <= 60; ++x)
    for (int y = 40; y <= 60; ++y) {
      // A centre of 12 beside neighbours of 11 is already smooth against the plain of 10, so the
      // change must not reach further.
      if (std::abs(x - 50) + std::abs(y - 50) > 1) {
        EXPECT_EQ(w.Height(x, y), 10) << x << "," << y;
      }
    }

  // A building (id 13 or more) is never moved; a deep pit fills in steps.
  w.Tile(60, 61, 20);
  w.Height(60, 60, 2);
  c.SpreadAltitude(60, 60);
  EXPECT_EQ(w.Height(60, 61), 10);
  for (int x = 55; x <= 65; ++x)
    for (int y = 55; y <= 65; ++y) {
      // The fixed building may stand more than one step from its surroundings, so pairs that
      // include it are left out, here as the first tile and below as the second.
      if (x == 60 && y == 61) continue;
      for (const auto& d : {std::pair{1, 0}, std::pair{0, 1}}) {
        if (x + d.first == 60 && y + d.second == 61) continue;
        EXPECT_LE(std::abs(w.Height(x, y) - w.Height(x + d.first, y + d.second)), 1) << x << "," << y;
      }
    }
  c.SpreadAltitude(128, 0);  // off the map: nothing
}

TEST_F(ServerLandTools, StepDirectionBetweenTwoTiles) {
  const struct {
    // Direction 0 is toward y-1, 1 toward x+1, 2 toward y+1 and 3 toward x-1, with -1 for the same
    // tile. The longer distance decides, and a tie goes to y: (5, 5) to (8, 8) gives 2.
    int x1, y1, x2, y2, direction;
  } cases[] = {{5, 5, 5, 5, -1}, {5, 5, 5, 2, 0}, {5, 5, 5, 9, 2}, {5, 5, 9, 5, 1}, {5, 5, 1, 5, 3},
               {5, 5, 8, 8, 2}, {5, 5, 2, 2, 0},  {5, 5, 9, 6, 1}, {5, 5, 1, 6, 3}, {0, 0, 127, 126, 1}};
  for (const auto& k : cases) {
    EXPECT_EQ(c.GetStepDirection(int16_t(k.x1), int16_t(k.y1), int16_t(k.x2), int16_t(k.y2)), k.direction)
        << k.x1 << "," << k.y1 << " to " << k.x2 << "," << k.y2;
  }
  // The base city keeps its constant answers.
  CCity& base = c;
  // Naming the class in the call bypasses any override. The server city answers 2 for these same
  // tiles.
  EXPECT_EQ(base.CCity::GetStepDirection(5, 5, 5, 9), 0);
  EXPECT_EQ(base.CCity::NoHigherNeighbour(5, 5), 0);
}
