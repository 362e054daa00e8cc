// Network runs, auto-connection, highways, on-ramps, tunnels and the
// underground pieces.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

std::string ServerTag(const char* what) { return std::string("edit_") + what + "_" + std::to_string(getpid()) + "_"; }

// A set lets the tests compare a whole path at once, so a stray road tile anywhere on the map
// fails too.
std::set<std::pair<int, int>> RoadTiles(CCity& c) {
  std::set<std::pair<int, int>> out;
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y)
      if (cityedit::IsRoadConnected(c.GetTile(x, y))) out.insert({x, y});
  return out;
}

// The run alternates between the axes, x first, while both still have distance left: three steps
// in x and two in y end with a step in x, which is the direction remembered.
TEST(NetworkRun, RoadRunStaircasesTowardTheEnd) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  EXPECT_EQ(c.AddNetworkRun(10, 10, 13, 12, kNetRoad, 0), 1);
  const std::set<std::pair<int, int>> want = {{10, 10}, {11, 10}, {11, 11}, {12, 11}, {12, 12}, {13, 12}};
  EXPECT_EQ(RoadTiles(c), want);
  EXPECT_EQ(c.m_nLastRunX, 13);
  EXPECT_EQ(c.m_nLastRunY, 12);
  EXPECT_EQ(c.m_nLastRunDirection, kDirXPlus);
  // The staircase's pieces connect: a corner where the run turns.
  EXPECT_EQ(c.GetTile(10, 10), GetRoadPiece(kSideXPlus));
  EXPECT_EQ(c.GetTile(11, 10), GetRoadPiece(kSideXMinus | kSideYPlus));
}

// A run along y can cross a line lying along x and turns that tile into a crossing piece. A line
// already running along y, or a building, stays as it is and ends the run.
TEST(NetworkRun, CrossingsAndTheirEnds) {
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t existing;  // at (20, 22); the run goes from (20, 20) to (20, 25) along y
    uint8_t expected;  // at (20, 22) afterwards
    bool runContinues;
  };
  const Case cases[] = {
      {"road over rail along x", kNetRoad, 45, 69, true},
      {"road over rail along y", kNetRoad, 44, 44, false},
      {"road over power along x", kNetRoad, 15, 67, true},
      {"road over power along y", kNetRoad, 14, 14, false},
      {"rail over road along x", kNetRail, 30, 70, true},
      {"power over road along x", kNetWire, 30, 68, true},
      {"road over a building", kNetRoad, 140, 140, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Tile(20, 22, k.existing);
    // Power lines conduct through a separate bit, so it is set to match the tile written here.
    if (cityedit::IsPowerCarrying(k.existing)) c.SetBitsMask(20, 22, kBitConducts);
    c.SetZone(20, 22, 3);
    c.AddNetworkRun(20, 20, 20, 25, k.kind, 0);
    EXPECT_EQ(w.Tile(20, 22), k.expected);
    // The last tile of the run shows whether it got past the crossing.
    EXPECT_EQ(w.Tile(20, 25) != 0, k.runContinues);
    // Laying a road over the tile clears its zone.
    if (k.kind == kNetRoad && k.runContinues) {
      EXPECT_EQ(c.GetZone(20, 22), 0);
    }
    if (k.kind == kNetWire) {
      EXPECT_EQ(c.GetZone(20, 22), 3);  // a power line keeps the zone
    }
  }
}

// A start on another player's land lays nothing there and goes on; a step onto
// another player's land ends the run.
TEST(NetworkRun, OwnerFilterKeepsToTheOwnersLand) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 3);
  w.Own(10, 10, 10, 10, 2);
  w.Own(15, 10, 15, 10, 2);
  EXPECT_EQ(c.AddNetworkRun(10, 10, 20, 10, kNetRoad, 3), 1);
  EXPECT_EQ(w.Tile(10, 10), 0);
  EXPECT_NE(w.Tile(11, 10), 0);
  EXPECT_NE(w.Tile(14, 10), 0);
  EXPECT_EQ(w.Tile(15, 10), 0);
  EXPECT_EQ(w.Tile(16, 10), 0);
  // The end recorded is the last tile laid, not the end asked for.
  EXPECT_EQ(c.m_nLastRunX, 14);
}

// A road without neighbours gets the piece for no sides. Once the tile is marked as an edge link,
// fixing it again treats the side beyond x 0 as connected.
TEST(FixRoad, EdgeLinkCountsTheMapEdgeAsANeighbour) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.AddNetworkRun(0, 40, 0, 40, kNetRoad, 0);
  EXPECT_EQ(w.Tile(0, 40), GetRoadPiece(0));
  c.SetTextIndex(0, 40, EDGE_LINK_MARK);
  c.FixRoad(0, 40);
  EXPECT_EQ(w.Tile(0, 40), GetRoadPiece(kSideXMinus));
}

// A neighbour that slopes away on its own side turns the flat rail into an entry piece, numbered
// 58 plus the slope: slope 1 at x - 1 gives 59, slope 4 at y + 1 gives 62.
TEST(FixRail, FlatRailLeadsOntoASlope) {
  struct Case {
    int nx, ny;
    uint8_t slope;
    uint8_t piece;
  };
  const Case cases[] = {{29, 30, 1, 59}, {30, 29, 2, 60}, {31, 30, 3, 61}, {30, 31, 4, 62}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Tile(k.nx, k.ny, 46);
    c.m_terrain.rows[k.nx][k.ny] = k.slope;
    c.PlaceRail(30, 30);
    EXPECT_EQ(w.Tile(30, 30), k.piece) << int(k.slope);
  }
}

// Shape 11 becomes slope 3 when the last run went toward x plus. On a water tile, shape 7 becomes
// 13 and the water is removed.
TEST(PrepareNetworkTerrain, OneCornerSlopesFollowTheLastRunDirection) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.m_terrain.rows[5][5] = 11;
  c.m_nLastRunDirection = kDirXPlus;
  c.PrepareNetworkTerrain(5, 5);
  EXPECT_EQ(c.GetTerrain(5, 5), 3);
  c.m_terrain.rows[6][6] = 7;
  c.SetWater(6, 6);
  c.PrepareNetworkTerrain(6, 6);
  EXPECT_EQ(c.GetTerrain(6, 6), 13);
  EXPECT_FALSE(c.IsWater(6, 6));
}

// A highway block covers 2 by 2 tiles, and all four decide the piece. One slope, or roads along
// one axis, can be built over; two different slopes or roads along both axes cannot.
TEST(CheckHighwaySite, PieceBySlopeAndCrossing) {
  struct Case {
    const char* name;
    uint8_t terrain[4];  // (x,y) (x+1,y) (x,y+1) (x+1,y+1)
    uint8_t tile[4];
    int32_t ok;
    uint8_t piece;
  };
  const Case cases[] = {
      {"flat", {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 73},
      {"one tile on slope 2", {2, 0, 0, 0}, {0, 0, 0, 0}, 1, 98},
      {"slopes 1 and 2", {1, 2, 0, 0}, {0, 0, 0, 0}, 0, 0},
      {"a road along y", {0, 0, 0, 0}, {29, 0, 0, 0}, 1, 74},
      {"roads along both axes", {0, 0, 0, 0}, {29, 30, 0, 0}, 0, 0},
      {"a building", {0, 0, 0, 0}, {0, 0, 140, 0}, 0, 0},
      {"shape 9", {9, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    const int at[4][2] = {{10, 10}, {11, 10}, {10, 11}, {11, 11}};
    for (int i = 0; i < 4; ++i) {
      c.m_terrain.rows[at[i][0]][at[i][1]] = k.terrain[i];
      w.Tile(at[i][0], at[i][1], k.tile[i]);
    }
    uint8_t piece = 0;
    EXPECT_EQ(c.CheckHighwaySite(10, 10, &piece), k.ok);
    // On a refusal the piece is not compared, as only the result matters then.
    if (k.ok) {
      EXPECT_EQ(piece, k.piece);
    }
  }
  EditWorld<CCity> w;
  uint8_t piece = 0;
  // A block at x 127 would need column 128, which is off the map.
  EXPECT_EQ(w.c().CheckHighwaySite(127, 10, &piece), 0);
}

// Blocks sit on even coordinates, so the start (11, 21) belongs to the block at (10, 20) and the
// end to the one at (20, 20). That fills columns 10 to 21 and leaves 22 empty.
TEST(HighwayRun, OddStartStillReachesTheEndAndJoinsTheBlocks) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  EXPECT_EQ(c.AddHighwayRun(11, 21, 21, 20, 0), 1);
  for (int x = 10; x <= 21; ++x) {
    EXPECT_TRUE(cityedit::IsHighwayPiece(w.Tile(x, 20))) << x;
    EXPECT_TRUE(cityedit::IsHighwayPiece(w.Tile(x, 21))) << x;
  }
  EXPECT_EQ(w.Tile(22, 20), 0);
  EXPECT_EQ(w.Tile(14, 20), GetHighwayPiece(kSideXMinus | kSideXPlus));
  // The tiles of a block differ in their face value by corner: 0x10 at the low corner, 0x40 at the
  // opposite one.
  EXPECT_EQ(c.GetFace(10, 20), 0x10);
  EXPECT_EQ(c.GetFace(11, 21), 0x40);
  // Runs off the map or across everything end too.
  EXPECT_EQ(c.AddHighwayRun(-31, -7, 32000, -32000, 0), 1);
  EXPECT_EQ(c.AddHighwayRun(126, 126, 0, 0, 0), 1);
}

// The road lies along x under only one column of the block, so those two tiles become the crossing
// piece 75 and the other column stays the plain 73.
TEST(HighwayBlock, CrossingAStraightRoadKeepsItUnderTheHighway) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Tile(10, 10, 30);
  w.Tile(10, 11, 30);
  c.PlaceHighwayBlock(10, 10);
  EXPECT_EQ(w.Tile(10, 10), 75);
  EXPECT_EQ(w.Tile(10, 11), 75);
  EXPECT_EQ(w.Tile(11, 10), 73);
}

// The ramp stands between a highway on one axis and a road on the other. The same four pieces
// serve both arrangements, and kBitRampSide tells them apart: it is set when the highway is the
// neighbour along x.
TEST(OnRamp, ChoosesTheRampFacingHighwayAndRoad) {
  struct Case {
    int hx, hy, rx, ry;
    uint8_t ramp;
    bool sideBit;
  };
  const Case cases[] = {
      {5, 4, 6, 5, 93, false}, {5, 4, 4, 5, 94, false}, {5, 6, 6, 5, 96, false}, {5, 6, 4, 5, 95, false},
      {4, 5, 5, 6, 93, true},  {4, 5, 5, 4, 94, true},  {6, 5, 5, 6, 96, true},  {6, 5, 5, 4, 95, true},
  };
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Tile(k.hx, k.hy, 73);
    w.Tile(k.rx, k.ry, 29);
    ASSERT_EQ(c.PlaceOnRamp(5, 5, 0), 1);
    EXPECT_EQ(w.Tile(5, 5), k.ramp);
    // The road next to the ramp is changed to a piece that joins it.
    EXPECT_EQ(w.Tile(k.rx, k.ry), 43);
    EXPECT_EQ(c.TestBits(5, 5, kBitRampSide) != 0, k.sideBit);
  }
  EditWorld<CCity> w;
  // With neither a highway nor a road beside it there is nothing to connect, so the ramp is
  // refused.
  EXPECT_EQ(w.c().PlaceOnRamp(5, 5, 0), 0);
  EXPECT_EQ(w.c().m_nLastError, kCityErrorCannotPlace);
  EXPECT_EQ(w.c().PlaceOnRamp(0, 5, 0), 0);
}

// A hill on row 20 with slope 1 at x 20 (the land rises toward x-1) and slope 3 at x 16.
template <typename C>
void MakeHill(EditWorld<C>& w, int farX = 16) {
  for (int x = farX + 1; x <= 19; ++x) w.Height(x, 20, 5);
  w.Height(20, 20, 3);
  if (farX >= 0) {
    w.Height(farX, 20, 3);
    w.c().m_terrain.rows[farX][20] = 3;
  }
  w.c().m_terrain.rows[20][20] = 1;
}

TEST(Tunnel, ServerTunnelWritesEntranceExitAndDepths) {
  EditWorld<CServerCity> w(ServerTag("tunnel"));
  CServerCity& c = w.c();
  MakeHill(w);
  w.Own(0, 0, 127, 127, 1);
  c.m_nLastCost = 300;
  const int32_t funds = w.player[1]->GetFunds();
  ASSERT_EQ(c.AddTunnel(20, 20), 1);
  EXPECT_EQ(w.Tile(20, 20), 63);
  EXPECT_EQ(w.Tile(16, 20), 65);
  // The depth sits in the bits above 10: 1 at both mouths, 3 under the middle, where the land is
  // two higher. The cost of 300 is taken once, not for each tile passed.
  EXPECT_EQ((c.m_altitude.rows[20][20] & kAltExtraMask) >> 10, 1);
  EXPECT_EQ((c.m_altitude.rows[18][20] & kAltExtraMask) >> 10, 3);
  EXPECT_EQ((c.m_altitude.rows[16][20] & kAltExtraMask) >> 10, 1);
  EXPECT_EQ(w.player[1]->GetFunds(), funds - 300);
}

// The exit must be found before anything is written or charged, so the altitude of a tile inside
// the hill is compared with its earlier value as well as the entrance and the funds.
TEST(Tunnel, NoExitOnTheMapIsRefusedAndFree) {
  EditWorld<CServerCity> w(ServerTag("noexit"));
  CServerCity& c = w.c();
  MakeHill(w, -1);  // the hill runs to the map edge
  for (int x = 0; x <= 19; ++x) w.Height(x, 20, 5);
  w.Own(0, 0, 127, 127, 1);
  c.m_nLastCost = 300;
  const int32_t funds = w.player[1]->GetFunds();
  const uint16_t before = c.m_altitude.rows[10][20];
  EXPECT_EQ(c.AddTunnel(20, 20), 0);
  EXPECT_EQ(w.Tile(20, 20), 0);
  EXPECT_EQ(c.m_altitude.rows[10][20], before);
  EXPECT_EQ(w.player[1]->GetFunds(), funds);
  EXPECT_EQ(c.BuildTunnel(20, 20, 1), 0);
  EXPECT_EQ(c.m_nLastError, kCityErrorEdge);
}

// Each case spoils one condition of the tunnel that builds: the owner, an empty entrance, an exit
// sloping the opposite way, or a slope at the entrance, which tile 21 lacks.
TEST(Tunnel, CheckedTunnelRefusals) {
  struct Case {
    const char* name;
    int x;
    uint8_t owner;
    uint8_t exitTerrain;
    uint8_t entranceTile;
    uint32_t status;
  };
  const Case cases[] = {
      {"builds", 20, 1, 3, 0, kCityErrorNone},
      {"not owned", 20, 2, 3, 0, kCityErrorNotOwned},
      {"entrance built on", 20, 1, 3, 29, kCityErrorCannotPlace},
      {"exit faces the wrong way", 20, 1, 1, 0, kCityErrorEdge},
      {"flat entrance", 21, 1, 3, 0, kCityErrorCannotPlace},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    MakeHill(w);
    c.m_terrain.rows[16][20] = k.exitTerrain;
    w.Own(0, 0, 127, 127, 1);
    w.Tile(20, 20, k.entranceTile);
    const int32_t result = c.BuildTunnel(static_cast<int16_t>(k.x), 20, k.owner);
    EXPECT_EQ(c.m_nLastError, k.status);
    EXPECT_EQ(result, k.status == kCityErrorNone ? 1 : 0);
    if (result) {
      EXPECT_EQ(w.Tile(20, 20), 63);
      EXPECT_EQ(w.Tile(16, 20), 65);
    }
  }
}

// The server city takes the entry piece from the neighbour's slope piece 46, as no slope is set on
// the terrain here. The road then joins the map edge as with FixRoad.
TEST(ServerFixers, RailEntryFromTheNeighboursSlopePiece) {
  EditWorld<CServerCity> w(ServerTag("refix"));
  CServerCity& c = w.c();
  w.Tile(30, 30, 44);
  w.Tile(29, 30, 46);
  c.RefixRail(30, 30);
  EXPECT_EQ(w.Tile(30, 30), 59);
  w.Tile(0, 10, 29);
  c.SetTextIndex(0, 10, EDGE_LINK_MARK);
  c.RefixRoad(0, 10);
  EXPECT_EQ(w.Tile(0, 10), GetRoadPiece(kSideXMinus));
  // Five steps in y outweigh three in x, so y minus is dominant and x plus is the minor one.
  EXPECT_EQ(c.GetDominantDirection(0, 0, 3, -5), kDirYMinus);
  EXPECT_EQ(c.GetMinorDirection(0, 0, 3, -5), kDirXPlus);
  // With no distance in x there is no second direction, and the only one that makes progress is
  // returned.
  EXPECT_EQ(c.GetMinorDirection(4, 0, 4, 9), kDirYPlus);
}

// Crossings depend on how both lines lie, not on which came first: 31 is a subway along y under a
// pipe along x, and 32 is the reverse. A subway corner cannot be crossed and stays.
TEST(Underground, PiecesByNeighboursAndCrossings) {
  struct Case {
    const char* name;
    uint8_t before;
    int32_t kind;
    uint8_t after;
  };
  const Case cases[] = {
      {"lone pipe is a cross", 0, kNetPipe, 30},
      {"lone subway is straight", 0, kNetSubway, 1},
      {"pipe over subway along y", 1, kNetPipe, 31},
      {"pipe over subway along x", 2, kNetPipe, 32},
      {"subway over pipe along y", 16, kNetSubway, 32},
      {"subway over pipe along x", 17, kNetSubway, 31},
      {"pipe over a subway corner", 7, kNetPipe, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    c.SetUnder(40, 40, k.before);
    c.AddNetworkRun(40, 40, 40, 40, k.kind, 0);
    EXPECT_EQ(c.GetUnder(40, 40), k.after);
    // The water bit belongs to a pipe that was really laid, so the refused corner is left out.
    if (k.kind == kNetPipe && k.after != k.before) {
      EXPECT_NE(c.TestBits(40, 40, kBitCarriesWater), 0);
    }
  }
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.AddNetworkRun(10, 10, 12, 10, kNetPipe, 0);
  EXPECT_EQ(c.GetUnder(11, 10), 17);
  EXPECT_EQ(c.GetUnder(10, 10), GetPipePiece(kSideXPlus));
  c.SetUnder(50, 50, 1);
  // Terrain shape 9 makes the subway take piece 3 instead of the straight piece 1.
  c.m_terrain.rows[50][50] = 9;
  c.FixSubway(50, 50);
  EXPECT_EQ(c.GetUnder(50, 50), 3);
  // Demolishing underground removes the piece and re-chooses the neighbours.
  EXPECT_EQ(c.Demolish(11, 10, 1, 0), 1);
  EXPECT_EQ(c.GetUnder(11, 10), 0);
  // With the middle piece gone, (10, 10) has no neighbour left and falls back to the cross of a
  // lone pipe.
  EXPECT_EQ(c.GetUnder(10, 10), 30);
}

}  // namespace
