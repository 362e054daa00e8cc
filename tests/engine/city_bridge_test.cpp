// Bridge checks and the pieces the builders write.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// Water at the sea level (4) over a bed at height 2 in the columns x0..x1
// across the whole map.
void River(CCity& c, int x0, int x1) {
  // The sea level is global state, not part of c. The altitude word holds the bed height in its
  // low five bits and the water level above them, here 2 | (4 << 5) = 130.
  g_nSeaLevel = 4;
  for (int x = x0; x <= x1; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      c.SetWater(static_cast<int16_t>(x), static_cast<int16_t>(y));
      c.m_terrain.rows[x][y] = 16;
      c.m_altitude.rows[x][y] = static_cast<uint16_t>(2 | (4 << 5));
    }
}

// A length of 0 is what a request starts with; CheckBridge fills in the measured one and narrows
// kind to the bits that fit.
BridgeRecord Record(int x, int y, uint16_t kind, uint16_t direction, uint16_t length = 0) {
  BridgeRecord r;
  r.x = static_cast<int16_t>(x);
  r.y = static_cast<int16_t>(y);
  r.kind = kind;
  r.direction = direction;
  r.length = length;
  return r;
}

TEST(CheckBridge, MeasuresTheSpanFromTheFirstWaterTile) {
  struct Case {
    const char* name;
    int width;
    uint16_t kind;
    int32_t result;
    uint32_t status;
    uint16_t length;
    uint16_t kinds;
  };
  // kind goes in as a mask and comes back with only the bits possible at that length. Asking for
  // all five, 31, keeps 0x17 over five tiles, all of 0x1F over ten and 0x0F over eleven. A single
  // water tile is refused with no error set.
  const Case cases[] = {
      {"one tile", 1, 31, 0, kCityErrorNone, 0, 0},
      {"two tiles", 2, 31, 1, kCityErrorNone, 2, 0x07},
      {"five tiles", 5, 31, 1, kCityErrorNone, 5, 0x17},
      {"ten tiles", 10, 31, 1, kCityErrorNone, 10, 0x1F},
      {"eleven tiles", 11, 31, 1, kCityErrorNone, 11, 0x0F},
      {"a rail request over five", 5, kBridgeRail, 1, kCityErrorNone, 5, kBridgeRail},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    River(c, 30, 30 + k.width - 1);
    // Starts two tiles before the shore, so the check has to walk to x 30 by itself.
    BridgeRecord r = Record(28, 50, k.kind, kDirXPlus);
    EXPECT_EQ(c.CheckBridge(&r), k.result);
    EXPECT_EQ(c.m_nLastError, k.status);
    EXPECT_EQ(r.x, 30);  // moved onto the first water tile
    if (k.result) {
      EXPECT_EQ(r.length, k.length);
      EXPECT_EQ(r.kind, k.kinds);
    }
  }
}

TEST(CheckBridge, BlockedAndOffTheMap) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  River(c, 30, 35);
  // A tile of 29 in the water at x 33 stops the measuring before the far shore at x 36.
  w.Tile(33, 50, 29);
  BridgeRecord r = Record(28, 50, 31, kDirXPlus);
  EXPECT_EQ(c.CheckBridge(&r), 0);
  EXPECT_EQ(c.m_nLastError, kCityErrorCrossingBlocked);
  River(c, 120, 127);
  r = Record(118, 50, 31, kDirXPlus);
  EXPECT_EQ(c.CheckBridge(&r), 0);
  EXPECT_EQ(c.m_nLastError, kCityErrorEdge);
  // Row 60 is clear of the tile put at row 50, so only the direction 9 can cause the refusal.
  r = Record(28, 60, 31, 9);
  EXPECT_EQ(c.CheckBridge(&r), 0);
}

TEST(BuildBridge, PieceSequencesByKindAndLength) {
  struct Case {
    const char* name;
    uint16_t kind;
    int length;
    uint16_t direction;
    std::vector<int> span;  // the tiles between the ramps, in the bridge's direction
  };
  // Two of the length's tiles are ramps, so 10 leaves 8 span pieces and 2 leaves none. The two
  // suspension rows differ because span is read along the bridge: on the map, piece 85 is at the
  // lower x and 81 at the higher x in both directions.
  const Case cases[] = {
      {"causeway of 6", kBridgeCauseway, 6, kDirXPlus, {87, 87, 87, 87}},
      {"suspension of 10 toward x+1", kBridgeSuspension, 10, kDirXPlus, {87, 87, 85, 84, 83, 82, 81, 87}},
      {"suspension of 10 toward x-1", kBridgeSuspension, 10, kDirXMinus, {87, 87, 81, 82, 83, 84, 85, 87}},
      {"raised of 5", kBridgeRaised, 5, kDirXPlus, {87, 86, 88}},
      {"rail of 8", kBridgeRail, 8, kDirXPlus, {90, 90, 91, 91, 90, 91}},
      {"power line of 4", kBridgeWire, 4, kDirXPlus, {92, 92}},
      {"two tiles", kBridgeCauseway, 2, kDirXPlus, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    const int x0 = 30, x1 = 30 + k.length - 1;
    River(c, x0, x1);
    const bool east = k.direction == kDirXPlus;
    BridgeRecord r = Record(east ? x0 - 2 : x1 + 2, 50, k.kind, k.direction);
    ASSERT_EQ(c.CheckBridge(&r), 1);
    ASSERT_EQ(c.BuildBridge(&r), 1);
    const int step = east ? 1 : -1;
    const int nearX = east ? x0 : x1, farX = east ? x1 : x0;
    std::vector<int> span;
    for (int x = nearX + step; x != farX; x += step) {
      span.push_back(w.Tile(x, 50));
      EXPECT_NE(c.TestBits(static_cast<int16_t>(x), 50, kBitRampSide), 0);
      EXPECT_TRUE(c.IsWater(static_cast<int16_t>(x), 50));
    }
    EXPECT_EQ(span, k.span);
    // The ends become land. Their slope goes by place, not by direction: 3 at the lower x and 1 at
    // the higher, so near and far swap for a bridge toward x-1.
    EXPECT_EQ(c.GetTerrain(static_cast<int16_t>(nearX), 50), east ? 3 : 1);
    EXPECT_EQ(c.GetTerrain(static_cast<int16_t>(farX), 50), east ? 1 : 3);
    EXPECT_FALSE(c.IsWater(static_cast<int16_t>(nearX), 50));
    EXPECT_FALSE(c.IsWater(static_cast<int16_t>(farX), 50));
    EXPECT_NE(w.Tile(nearX, 50), 0);
    EXPECT_NE(w.Tile(farX, 50), 0);
  }
}

// The builder checks the record again: what its own check does not accept
// changes nothing.
TEST(BuildBridge, RecordsTheCheckRefusesChangeNothing) {
  struct Case {
    const char* name;
    BridgeRecord record;
  };
  // The river below is five tiles wide, so the length of 5 is not what gets a record refused.
  const Case cases[] = {
      {"suspension over five", Record(30, 50, kBridgeSuspension, kDirXPlus, 5)},
      {"several kinds at once", Record(30, 50, kBridgeCauseway | kBridgeRail, kDirXPlus, 5)},
      {"direction out of range", Record(30, 50, kBridgeCauseway, 7, 5)},
      {"a highway kind", Record(30, 50, kBridgeHighway, kDirXPlus, 5)},
      {"off the map", Record(-300, 50, kBridgeCauseway, kDirXMinus, 5)},
      {"inland with no water ahead", Record(60, 50, kBridgeCauseway, kDirXPlus, 5)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    River(c, 30, 34);
    BridgeRecord r = k.record;
    EXPECT_EQ(c.BuildBridge(&r), 0);
    for (int x = 25; x < 40; ++x) EXPECT_EQ(w.Tile(x, 50), 0) << x;
  }
  // A forged length builds the span the check measures.
  EditWorld<CCity> w;
  CCity& c = w.c();
  River(c, 30, 34);
  // The river spans x 30 to 34, so the pieces end there and 36 stays bare in spite of the 90.
  BridgeRecord r = Record(30, 50, kBridgeCauseway, kDirXPlus, 90);
  EXPECT_EQ(c.BuildBridge(&r), 1);
  EXPECT_EQ(w.Tile(33, 50), 87);
  EXPECT_EQ(w.Tile(36, 50), 0);
}

TEST(HighwayBridge, BlocksAcrossTheWaterToFlatLand) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  River(c, 30, 37);
  // Both starts lie in the 2x2 block at (28, 50), so they must measure the same: five blocks, the
  // shore block at x 28 and four over water up to x 37.
  for (const auto& start : {std::pair{28, 50}, std::pair{29, 51}}) {
    BridgeRecord r = Record(start.first, start.second, kBridgeHighway, kDirXPlus);
    ASSERT_EQ(c.CheckHighwayBridge(&r), 1);
    EXPECT_EQ(r.length, 5);
    EXPECT_EQ(r.kind, kBridgeHighway);
  }
  BridgeRecord r = Record(29, 51, kBridgeHighway, kDirXPlus);
  ASSERT_EQ(c.BuildHighwayBridge(&r), 1);
  for (int x = 28; x <= 37; ++x) {
    EXPECT_TRUE(cityedit::IsHighwayPiece(w.Tile(x, 50))) << x;
    EXPECT_TRUE(cityedit::IsHighwayPiece(w.Tile(x, 51))) << x;
  }
  EXPECT_EQ(w.Tile(38, 50), 0);
  EXPECT_TRUE(c.IsWater(31, 51));
  // Demolishing one block over the water takes the whole span down.
  ASSERT_EQ(c.Demolish(33, 51, 0, 0), 1);
  for (int x = 30; x <= 37; ++x) {
    EXPECT_EQ(w.Tile(x, 50), 0) << x;
    EXPECT_TRUE(c.IsWater(static_cast<int16_t>(x), 51)) << x;
  }
  EXPECT_LT(w.Tile(28, 50), 13);
}

TEST(HighwayBridge, Refusals) {
  struct Case {
    const char* name;
    int slopeX;       // a slope in the far block, or -1
    int buildingX;    // a building in the water, or -1
    int startTile;
    uint32_t status;
  };
  const Case cases[] = {
      {"far shore sloped", 38, -1, 0, kCityErrorShoreTooSteep},
      {"crossing in the way", -1, 32, 0, kCityErrorCrossingBlocked},
      {"start block built on", -1, -1, 29, kCityErrorCannotPlace},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    River(c, 30, 37);
    // Only the second row of the far block is sloped, so a check of the first row alone would miss
    // it.
    if (k.slopeX >= 0) c.m_terrain.rows[k.slopeX][51] = 2;
    if (k.buildingX >= 0) w.Tile(k.buildingX, 50, 44);
    w.Tile(28, 50, static_cast<uint8_t>(k.startTile));
    BridgeRecord r = Record(28, 50, kBridgeHighway, kDirXPlus);
    EXPECT_EQ(c.CheckHighwayBridge(&r), 0);
    EXPECT_EQ(c.m_nLastError, k.status);
    // A fresh record with a plausible length goes straight to the builder, which must refuse it by
    // itself.
    r = Record(28, 50, kBridgeHighway, kDirXPlus, 5);
    EXPECT_EQ(c.BuildHighwayBridge(&r), 0);
    EXPECT_EQ(w.Tile(30, 50), k.buildingX == 30 ? 44 : 0);
  }
  EditWorld<CCity> w;
  River(w.c(), 120, 127);
  BridgeRecord r = Record(118, 50, kBridgeHighway, kDirXPlus);
  EXPECT_EQ(w.c().CheckHighwayBridge(&r), 0);
  EXPECT_EQ(w.c().m_nLastError, kCityErrorEdge);
}

}  // namespace
