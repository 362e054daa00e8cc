// Demolition, building placement, the building origin and zoning.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/random.h"
#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// size is the side of the square footprint. ownRecord marks buildings whose micro record belongs
// to them alone and has to be cleared when they go.
struct BuildingCase {
  const char* name;
  uint8_t id;
  int size;
  bool ownRecord;
};

const BuildingCase kBuildings[] = {
    {"hospital", 209, 3, true},
    {"school", 214, 3, true},
    {"coal plant", 207, 4, true},
    {"dense residential", 140, 2, false},
    {"museum (shared record)", 212, 3, false},
};

TEST(Demolish, AnyTileRemovesTheWholeFootprintAndFreesItsRecord) {
  for (const BuildingCase& b : kBuildings) {
    for (int dx = 0; dx < b.size; ++dx) {
      for (int dy = 0; dy < b.size; ++dy) {
        SCOPED_TRACE(testing::Message() << b.name << " tile +" << dx << ",+" << dy);
        EditWorld<CCity> w;
        CCity& c = w.c();
        w.Own(10, 10, 40, 40, 1);
        ASSERT_EQ(c.PlaceBuilding(20, 20, b.id, 1), 1);
        // Read before the demolition, which sets the text index of the footprint to 0.
        const uint8_t index = c.GetTextIndex(20, 20);
        ASSERT_EQ(GetBuildingSize(b.id), b.size);
        ASSERT_EQ(c.Demolish(20 + dx, 20 + dy, 0, 0), 1);
        for (int x = 20; x < 20 + b.size; ++x) {
          for (int y = 20; y < 20 + b.size; ++y) {
            EXPECT_EQ(c.GetTile(x, y), 1) << x << "," << y;
            EXPECT_EQ(c.GetFace(x, y), 0);
            EXPECT_EQ(c.TestBits(x, y, kBitConducts), 0);
            EXPECT_EQ(c.GetTextIndex(x, y), 0);
          }
        }
        if (b.ownRecord) {
          // Text indices from MICRO_BASE up stand for micro records, so the slot is the index less
          // MICRO_BASE; building 0 marks it free.
          ASSERT_GE(index, MICRO_BASE);
          EXPECT_EQ(c.m_pMicroRecords[index - MICRO_BASE].building, 0);
        }
      }
    }
  }
}

// Placing over an old building frees the old record before the new one is
// made, so no two buildings ever share a record.
TEST(PlaceBuilding, ReplacingABuildingNeverSharesARecord) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(20, 20, 214, 1), 1);
  ASSERT_EQ(c.PlaceBuilding(20, 20, 209, 1), 1);
  const uint8_t hospital = c.GetTextIndex(21, 21);
  ASSERT_GE(hospital, MICRO_BASE);
  EXPECT_EQ(c.m_pMicroRecords[hospital - MICRO_BASE].building, 209);
  // A third building asks for a record now. If the hospital's had been left marked free, the
  // school would get it and the building number read below would be 214.
  ASSERT_EQ(c.PlaceBuilding(60, 60, 214, 1), 1);
  const uint8_t school = c.GetTextIndex(60, 60);
  EXPECT_NE(school, hospital);
  EXPECT_EQ(c.m_pMicroRecords[hospital - MICRO_BASE].building, 209);
  EXPECT_EQ(c.m_pMicroRecords[school - MICRO_BASE].building, 214);
  for (int x = 20; x < 23; ++x)
    for (int y = 20; y < 23; ++y) EXPECT_EQ(c.GetTextIndex(x, y), hospital);
}

TEST(PlaceBuilding, WritesTheFootprintWithCornerMarksAndZone) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 2);
  ASSERT_EQ(c.PlaceBuilding(30, 40, 214, 2), 1);
  // Each corner gets one bit, going round from (x, y): 0x10, then 0x20 at x+2, 0x40 at the
  // opposite corner and 0x80 at y+2. The one-tile building below is its own four corners, so it
  // has 0x10 + 0x20 + 0x40 + 0x80 = 0xF0.
  EXPECT_EQ(c.GetFace(30, 40), 0x10);
  EXPECT_EQ(c.GetFace(32, 40), 0x20);
  EXPECT_EQ(c.GetFace(32, 42), 0x40);
  EXPECT_EQ(c.GetFace(30, 42), 0x80);
  EXPECT_EQ(c.GetFace(31, 41), 0);
  EXPECT_EQ(c.TestBits(31, 41, 0xE0), 0xA0);  // conducts, carries water, unpowered
  ASSERT_EQ(c.PlaceBuilding(50, 50, 13, 2), 1);
  EXPECT_EQ(c.GetFace(50, 50), 0xF0);
  EXPECT_EQ(c.TestBits(50, 50, 0xE0), 0x20);  // a park conducts no power
}

TEST(PlaceBuilding, RefusalsAndTheirStatus) {
  struct Case {
    const char* name;
    int x, y, id;
    int32_t result;
    uint32_t status;
  };
  // The column x 0 is closed to the 2x2 building but open to the single tile. The marina needs
  // both land and water: (30, 30) starts in the pond, (20, 20) lies on dry land, and from (29, 29)
  // the footprint reaches across the shore.
  const Case cases[] = {
      {"2x2 at the left edge", 0, 5, 140, 0, kCityErrorEdge},
      {"1x1 at the left edge", 0, 5, 112, 1, kCityErrorNone},
      {"off the map", -1, 5, 112, 0, kCityErrorEdge},
      {"not owned", 60, 60, 112, 0, kCityErrorNotOwned},
      {"on a slope", 40, 40, 112, 0, kCityErrorCannotPlace},
      {"marina on dry land", 20, 20, 248, 0, kCityErrorCannotPlace},
      {"marina on open water", 30, 30, 248, 0, kCityErrorCannotPlace},
      {"marina on the shore", 29, 29, 248, 1, kCityErrorNone},
      {"id outside the table", 20, 20, 300, 0, kCityErrorCannotPlace},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    // Ownership ends at 50, which makes (60, 60) foreign ground; the slope and the pond lie inside
    // it, so those cases do not fail on ownership.
    w.Own(0, 0, 50, 50, 1);
    c.SetTerrain(40, 40, 2);
    for (int x = 30; x < 33; ++x)
      for (int y = 30; y < 33; ++y) {
        c.SetWater(x, y);
        c.SetTerrain(x, y, 16);
      }
    EXPECT_EQ(c.PlaceBuilding(k.x, k.y, k.id, 1), k.result);
    EXPECT_EQ(c.m_nLastError, k.status);
  }
}

TEST(PlaceBuilding, ZoneKindComesFromTheBuildingGroup) {
  struct Case {
    uint8_t id;
    uint8_t zone;
  };
  // No zone is passed in: it follows from the id, so 112 gives zone 1, 138 zone 2 and 6 no zone.
  const Case cases[] = {{138, 2}, {228, 8}, {6, 0}, {112, 1}, {226, 7}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Own(0, 0, 127, 127, 1);
    ASSERT_EQ(c.PlaceBuilding(20, 20, k.id, 1), 1);
    EXPECT_EQ(c.GetZone(20, 20), k.zone) << int(k.id);
  }
}

TEST(GetBuildingOrigin, HighwayBlocksAndBuildingsGiveTheirCornerMarked0x80) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy) {
      int16_t x = static_cast<int16_t>(10 + dx), y = static_cast<int16_t>(20 + dy);
      // No highway is placed here, so the answer comes from the id 73 and the position: blocks
      // start at even coordinates, and (11, 20) gives x 10 and y 21, the block's low x and high y.
      EXPECT_EQ(c.GetBuildingOrigin(&x, &y, 73), 2);
      EXPECT_EQ(x, 10);
      EXPECT_EQ(y, 21);
    }
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(40, 40, 209, 1), 1);
  for (int dx = 0; dx < 3; ++dx)
    for (int dy = 0; dy < 3; ++dy) {
      // x and y are changed in place, so they are set anew for each tile. A 3x3 building at (40,
      // 40) has its 0x80 corner at (40, 40 + 2).
      int16_t x = static_cast<int16_t>(40 + dx), y = static_cast<int16_t>(40 + dy);
      EXPECT_EQ(c.GetBuildingOrigin(&x, &y, 209), 3);
      EXPECT_EQ(x, 40) << dx << "," << dy;
      EXPECT_EQ(y, 42) << dx << "," << dy;
    }
}

TEST(Demolish, BridgeChainTurnsBackIntoWater) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  g_nSeaLevel = 4;  // a river bed below the sea level
  for (int x = 15; x <= 29; ++x)
    for (int y = 27; y <= 33; ++y) w.Height(x, y, 2);
  for (int x = 20; x <= 24; ++x) {
    // A single 90 among the 87s: the chain has to be followed both ways over mixed pieces from the
    // middle tile.
    w.Tile(x, 30, static_cast<uint8_t>(x == 22 ? 90 : 87));
    c.m_terrain.rows[x][30] = 16;
  }
  ASSERT_EQ(c.Demolish(22, 30, 0, 0), 1);
  for (int x = 20; x <= 24; ++x) {
    EXPECT_EQ(w.Tile(x, 30), 0) << x;
    EXPECT_TRUE(c.IsWater(x, 30)) << x;
  }
}

TEST(Demolish, OneTunnelEntranceTakesTheWholeTunnel) {
  EditWorld<CServerCity> w("edit_tunnel_" + std::to_string(getpid()) + "_");
  CServerCity& c = w.c();
  // A hill at x 17..19 between two slopes: entrance on slope 1 at x 20.
  for (int x = 17; x <= 19; ++x) w.Height(x, 20, 5);
  w.Height(20, 20, 3);
  w.Height(16, 20, 3);
  // The slopes lie on opposite sides of the hill, 1 at the high x and 3 at the low x, which gives
  // entrance pieces 63 and 65.
  c.m_terrain.rows[20][20] = 1;
  c.m_terrain.rows[16][20] = 3;
  ASSERT_EQ(c.AddTunnel(20, 20), 1);
  ASSERT_EQ(w.Tile(20, 20), 63);
  ASSERT_EQ(w.Tile(16, 20), 65);
  ASSERT_EQ(c.Demolish(20, 20, 0, 0), 1);
  EXPECT_EQ(w.Tile(20, 20), 0);
  EXPECT_LT(w.Tile(16, 20), 13);
  // The extra altitude bits must be gone along the whole run, under the hill as well as at both
  // entrances.
  for (int x = 16; x <= 20; ++x) EXPECT_EQ(c.m_altitude.rows[x][20] & kAltExtraMask, 0) << x;
}

TEST(Demolish, ModeTwoLeavesTreesStanding) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Tile(5, 5, 9);
  EXPECT_EQ(c.Demolish(5, 5, 0, 2), 1);
  EXPECT_EQ(w.Tile(5, 5), 9);
  EXPECT_EQ(c.Demolish(5, 5, 0, 0), 1);
  EXPECT_EQ(w.Tile(5, 5), 0);
  EXPECT_EQ(c.Demolish(128, 5, 0, 0), 0);
  EXPECT_EQ(c.m_nLastError, kCityErrorCannotPlace);
}

TEST(ZoneArea, DezoningDemolishesAndZoningSkipsNetworks) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(10, 10, 112, 1), 1);
  ASSERT_EQ(c.GetZone(10, 10), 1);
  EXPECT_EQ(c.ZoneArea(10, 10, 10, 10, 0, 1), 1);
  EXPECT_EQ(c.GetZone(10, 10), 0);
  EXPECT_EQ(w.Tile(10, 10), 1);
  w.Tile(20, 20, 29);
  EXPECT_EQ(c.ZoneArea(19, 20, 21, 20, 1, 1), 1);
  EXPECT_EQ(c.GetZone(20, 20), 0);
  EXPECT_EQ(c.GetZone(19, 20), 1);
  // A rectangle far beyond the map is accepted, and player 1's land keeps its zones because player
  // 2 owns none of it.
  EXPECT_EQ(c.ZoneArea(-50, -50, 500, 500, 3, 2), 1);  // nothing of player 2's
  EXPECT_EQ(c.GetZone(19, 20), 1);
}

}  // namespace

namespace {

TEST(PlaceBuilding, HydroPlantFacesTheHigherSide) {
  struct Case {
    const char* name;
    int id;
    uint8_t terrain;
    int higherDy;  // a neighbour at y + this is higher; 0 for none
    int32_t result;
    uint8_t placed;
  };
  // The id asked for does not decide the piece: 199 turns into 198 when neither side is higher,
  // and 198 into 199 when one is.
  const Case cases[] = {
      {"higher toward y-1", 198, 46, -1, 1, 199},
      {"higher toward y+1", 198, 62, 1, 1, 199},
      {"no higher side", 199, 46, 0, 1, 198},
      {"not a waterfall", 198, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    c.m_terrain.rows[20][20] = k.terrain;
    c.SetWater(20, 20);
    if (k.higherDy != 0) w.Height(20, 20 + k.higherDy, 14);
    EXPECT_EQ(c.PlaceBuilding(20, 20, k.id, 0), k.result);
    EXPECT_EQ(w.Tile(20, 20), k.placed);
  }
}

TEST(PlaceBuilding, RailPieceTurnsToTheNeighbouringRail) {
  struct Case {
    int rx, ry;  // the rail beside (20, 20), or none
    uint8_t placed;
  };
  // One piece for each side: 108 without a neighbour, 109 for y+1, 110 for x-1 and 111 for y-1.
  const Case cases[] = {{-1, -1, 108}, {20, 21, 109}, {19, 20, 110}, {20, 19, 111}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    if (k.rx >= 0) w.Tile(k.rx, k.ry, 45);
    ASSERT_EQ(c.PlaceBuilding(20, 20, 108, 0), 1);
    EXPECT_EQ(w.Tile(20, 20), k.placed);
  }
}

TEST(SinkLandPointsRandom, MovesEachPointByTwoDrawsPerAxis) {
  EditWorld<CServerCity> w("edit_sink_" + std::to_string(getpid()) + "_");
  CServerCity& c = w.c();
  w.Own(0, 0, 127, 127, 255);
  SetRandSeed(99);
  // Each draw has its own statement, since the order of two Rand calls in one expression is not
  // fixed by the language. Seeding again then makes the city repeat these four draws.
  int dx = Rand(4);
  dx -= Rand(4);
  int dy = Rand(4);
  dy -= Rand(4);
  SetRandSeed(99);
  const int16_t point[2] = {50, 60};
  c.SinkLandPointsRandom(1, point);
  // A dent in a plain takes its eight neighbours down with it.
  for (int x = 40; x < 70; ++x)
    for (int y = 50; y < 70; ++y) {
      const bool dent = std::abs(x - (50 + dx)) <= 1 && std::abs(y - (60 + dy)) <= 1;
      EXPECT_EQ(w.Height(x, y), dent ? 9 : 10) << x << "," << y;
    }
}

}  // namespace

namespace {

TEST(HasPowerNearby, LooksAtTheTileAndFourNeighboursButNotColumnOrRowZero) {
  struct Case {
    int x, y;  // the tile asked about
    int px, py;  // the powered tile
    int32_t expected;
  };
  // A diagonal neighbour does not count. From x 1 the power in column 0 goes unseen, while from x
  // 126 that in column 127 is found, so the high edge is not left out as the low one is.
  const Case cases[] = {
      {20, 20, 20, 20, 1}, {20, 20, 19, 20, 1}, {20, 20, 21, 20, 1}, {20, 20, 20, 19, 1},
      {20, 20, 20, 21, 1}, {20, 20, 21, 21, 0}, {1, 20, 0, 20, 0},   {20, 1, 20, 0, 0},
      {2, 20, 1, 20, 1},   {126, 20, 127, 20, 1},
  };
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    c.SetPowered(static_cast<int16_t>(k.px), static_cast<int16_t>(k.py));
    EXPECT_EQ(c.HasPowerNearby(static_cast<int16_t>(k.x), static_cast<int16_t>(k.y)), k.expected)
        << k.x << "," << k.y << " powered " << k.px << "," << k.py;
  }
  EditWorld<CCity> w;
  w.Own(0, 0, 127, 127, 1);
  w.c().SetPowered(19, 30);
  ASSERT_EQ(w.c().PlaceBuilding(20, 30, 112, 1), 1);
  // The powered neighbour at x 19 adds 0x40 to the 0xA0 an unpowered building has.
  EXPECT_EQ(w.c().TestBits(20, 30, 0xE0), 0xE0);
}

}  // namespace
