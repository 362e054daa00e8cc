// Network placement and auto-connection: runs of roads, rails and power lines,
// highway blocks, on-ramps, tunnels, and the server's fixers and wrappers.
#include <algorithm>
#include <cstdlib>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/server_city.h"
#include "engine/tile_info.h"

using cityedit::InRange;
using cityedit::IsPowerCarrying;
using cityedit::IsRailPlaced;
using cityedit::IsRailRun;
using cityedit::IsRoadConnected;
using cityedit::IsSlopeShape;
using cityedit::JoinsFromXSide;
using cityedit::JoinsFromYSide;

namespace cityedit {

// The codes refused here are slopes that climb along y, plus shapes that refuse both sides. A
// piece beside such a slope would meet its flank, not its end. Codes 2, 4 and 15 return with 16
// and 32 added, so the variants behave alike.
bool JoinsFromXSide(int terrain) {
  switch (terrain) {
    case 2: case 4: case 15: case 18: case 20: case 31: case 34: case 36: case 47: case 68: case 69:
      return false;
    default:
      return true;
  }
}

// The counterpart for neighbours along y: slopes 1 and 3, which CanRunEnter lets a run enter along
// x alone, are refused with their variants.
bool JoinsFromYSide(int terrain) {
  switch (terrain) {
    case 1: case 3: case 15: case 17: case 19: case 31: case 33: case 35: case 47: case 68: case 69:
      return false;
    default:
      return true;
  }
}

}  // namespace cityedit

namespace {

// The four sides in the order of their mask bits, with the side table that
// applies to a neighbour there.
struct Side {
  // xSide chooses which of the two slope tests applies to the neighbour at this offset, and bit is
  // what that neighbour adds to the join mask.
  int dx, dy, bit;
  bool xSide;
};
constexpr Side kSides[4] = {
    {0, -1, kSideYMinus, false},
    {1, 0, kSideXPlus, true},
    {0, 1, kSideYPlus, false},
    {-1, 0, kSideXMinus, true},
};
// x-1, x+1, y-1, y+1: the order the fixers' neighbour calls use.
constexpr int kNeighbourOrder[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

bool SideJoins(const Side& s, int terrain) { return s.xSide ? JoinsFromXSide(terrain) : JoinsFromYSide(terrain); }

// The sides whose on-map neighbour passes joins(nx, ny) and meets this side on its slope.
template <typename Joins>
int JoinMask(CCity& c, int x, int y, Joins&& joins) {
  int mask = 0;
  for (const Side& s : kSides) {
    const int nx = x + s.dx, ny = y + s.dy;
    // The slope tested is the neighbour's, not the cell's own. The fixers deal with a slope under
    // the cell itself before they ask for a mask.
    if (IsOnMap(nx, ny) && joins(nx, ny) && SideJoins(s, c.GetTerrain(nx, ny))) mask |= s.bit;
  }
  return mask;
}

// The sides off the map, which join when the cell carries an edge-link marker.
int EdgeBits(CCity& c, int x, int y) {
  // Without the marker a piece at the border ends there. With it, a corner cell gets two bits, one
  // for each edge it touches.
  if (c.GetTextIndex(x, y) != EDGE_LINK_MARK) return 0;
  int bits = 0;
  if (x == 0) bits |= kSideXMinus;
  if (x == kMapSize - 1) bits |= kSideXPlus;
  if (y == 0) bits |= kSideYMinus;
  if (y == kMapSize - 1) bits |= kSideYPlus;
  return bits;
}

// The extra bits of the altitude word hold tunnel data, so they are masked off before heights are
// compared.
uint16_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }

// The fixers' common start: the cell must hold a piece of [lo, hi] on a shape
// below 16, and a slope simply takes its slope piece. Returns the shape when
// the piece is still to be chosen from the neighbours, else -1.
int FixStart(CCity& c, int16_t x, int16_t y, int lo, int hi, int16_t (*slopePiece)(int32_t)) {
  if (!IsOnMap(x, y) || !InRange(c.GetTile(x, y), lo, hi)) return -1;
  const int code = c.GetTerrain(x, y);
  // Codes from 16 up keep the piece they have.
  if (code >= 16) return -1;
  if (IsSlopeShape(code)) {
    c.SetTileAt(x, y, static_cast<uint16_t>(slopePiece(code)));
    return -1;
  }
  return code;
}

template <typename F>
void ForTileAndNeighbours(int x, int y, F&& f) {
  // The tile itself goes first, so its neighbours are handled after it has taken its new piece. At
  // a map corner just two neighbours follow.
  f(x, y);
  for (const auto& n : kNeighbourOrder) {
    if (IsOnMap(x + n[0], y + n[1])) f(x + n[0], y + n[1]);
  }
}

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void SetBoundingRect(CCity& c, int x1, int y1, int x2, int y2) {
  // The two points may come in any order. The rectangle is stored as lowest x, lowest y, highest
  // x, highest y.
  c.m_changedRect[0] = std::min(x1, x2);
  c.m_changedRect[1] = std::min(y1, y2);
  c.m_changedRect[2] = std::max(x1, x2);
  c.m_changedRect[3] = std::max(y1, y2);
}

// Highway tiles a neighbouring block must show on the side facing this one.
bool BlockAllIn(CCity& c, int x, int y, std::initializer_list<int> ids) {
  for (int i = x; i <= x + 1; ++i) {
    for (int j = y; j <= y + 1; ++j) {
      if (!IsOnMap(i, j)) return false;
      const int t = c.GetTile(i, j);
      // One tile off the map or outside the list is enough to leave that side unjoined.
      if (std::find(ids.begin(), ids.end(), t) == ids.end()) return false;
    }
  }
  return true;
}

// The most steps a highway run takes: the map is 64 blocks a side.
constexpr int kMaxHighwaySteps = 2 * kMapSize;

}  // namespace

// ---- Runs ----

int32_t CCity::AddNetworkRun(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t owner) {
  // The start tile is placed before any step is taken, so a run whose start and end coincide still
  // lays one piece. The answer is 1 even when obstacles or ownership kept pieces from being laid.
  m_nLastError = kCityErrorNone;
  NetworkRun run;
  run.startX = run.curX = x1;
  run.startY = run.curY = y1;
  run.endX = x2;
  run.endY = y2;
  run.owner = owner;
  run.kind = static_cast<uint32_t>(kind);
  BeginPieceRun(&run);
  do {
    const int cx = run.curX, cy = run.curY;
    // The start hasn't been through CanRunEnter, so map and owner are tested here too. In this
    // loop, continue goes on to NextPieceInRun, so a skipped tile doesn't end the run. Owner 0
    // turns the owner test off.
    if (!IsOnMap(cx, cy)) continue;
    if (run.owner != 0 && GetOwner(cx, cy) != run.owner) continue;
    // Pipes and subways leave the surface shape as it is.
    if (kind != kNetPipe && kind != kNetSubway) PrepareNetworkTerrain(cx, cy);
    PlacePieceByKind(cx, cy, kind);
  } while (NextPieceInRun(&run));
  // This is the last tile the run entered, which falls short of the requested end if something
  // blocked it.
  m_nLastRunX = static_cast<uint16_t>(run.curX);
  m_nLastRunY = static_cast<uint16_t>(run.curY);
  m_nLastRunDirection = run.direction;
  // The rectangle spans the requested points, so it can be larger than the part that was built.
  SetBoundingRect(*this, x1, y1, x2, y2);
  return 1;
}

// The caller fills in the points, owner and kind. Axis 0 makes the first step go along x unless
// the run has no way to go in x.
int32_t CCity::BeginPieceRun(NetworkRun* run) {
  run->axis = 0;
  run->direction = 0;
  return 1;
}

// Steps alternate between the axes until one coordinate matches the end, then run straight, so no
// step is diagonal. From (0,0) to (3,1) the tiles are (1,0), (1,1), (2,1), (3,1). Returns 0 at the
// end or at an obstacle.
int32_t CCity::NextPieceInRun(NetworkRun* run) {
  if (run->curX == run->endX && run->curY == run->endY) return 0;
  if (run->curY == run->endY) run->axis = 0;
  if (run->curX == run->endX) run->axis = 1;
  int nx = run->curX, ny = run->curY;
  if (run->axis == 1) {
    // The axis for the following step is chosen now, while x still has distance to cover.
    if (run->curX != run->endX) run->axis = 0;
    const int s = Sign(run->endY - run->curY);
    ny += s;
    run->direction = s > 0 ? kDirYPlus : kDirYMinus;
  } else {
    if (run->curY != run->endY) run->axis = 1;
    const int s = Sign(run->endX - run->curX);
    nx += s;
    run->direction = s > 0 ? kDirXPlus : kDirXMinus;
  }
  if (CanRunEnter(run, static_cast<int16_t>(nx), static_cast<int16_t>(ny))) {
    run->curX = static_cast<int16_t>(nx);
    run->curY = static_cast<int16_t>(ny);
    return 1;
  }
  // A refused tile becomes the run's end while the current point stays on the last tile entered,
  // which AddNetworkRun then reports.
  run->endX = static_cast<int16_t>(nx);
  run->endY = static_cast<int16_t>(ny);
  return 0;
}

// Decides whether the run may step from its current tile to (x, y). It changes nothing, and the
// caller moves the run.
int32_t CCity::CanRunEnter(NetworkRun* run, int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  if (run->owner != 0 && GetOwner(x, y) != run->owner) return 0;
  const int terrain = GetTerrain(x, y);
  switch (terrain) {
    case 0: case 16: case 32:
      break;
    case 1: case 3: case 17: case 19: case 33: case 35:
      // Slopes of this group can be entered only along x, so the current row must be the same. The
      // next group asks for the same column.
      if (run->curY != y) return 0;
      break;
    case 2: case 4: case 18: case 20: case 34: case 36:
      if (run->curX != x) return 0;
      break;
    default:
      return 0;
  }
  // Underground kinds are bound by the map, the owner and the slope, but not by water or
  // buildings.
  if (run->kind == kNetPipe || run->kind == kNetSubway) return 1;
  if (IsWater(x, y)) return 0;
  const int t = GetTile(x, y);
  if (t >= 112 || InRange(t, 97, 107)) return 0;
  // A run may pass over pieces of its own kind in any shape, so it can follow or join an existing
  // line.
  if (run->kind == kNetRoad && IsRoadConnected(t)) return 1;
  if (run->kind == kNetRail && IsRailRun(t)) return 1;
  if (run->kind == kNetWire && IsPowerCarrying(t)) return 1;
  // A crossing must be square to the run.
  if (run->axis == 1) {
    // With axis 1, the pieces that may be crossed are 45, 30 and 15, and otherwise 44, 29 and 14.
    // Curves and junctions of another kind stop the run. A tile that is none of the three kinds
    // passes.
    if ((IsRailRun(t) && t != 45) || (IsRoadConnected(t) && t != 30) || (IsPowerCarrying(t) && t != 15)) return 0;
  } else {
    if ((IsRailRun(t) && t != 44) || (IsRoadConnected(t) && t != 29) || (IsPowerCarrying(t) && t != 14)) return 0;
  }
  return 1;
}

// Repeats the obstacle tests for surface kinds because a run's first tile wasn't checked by
// CanRunEnter. Terrain from 16 up gets no surface piece, even where the run was allowed to pass.
void CCity::PlacePieceByKind(int16_t x, int16_t y, int32_t kind) {
  if (!IsOnMap(x, y)) return;
  if (kind == kNetRoad || kind == kNetRail || kind == kNetWire) {
    const int t = GetTile(x, y);
    if (GetTerrain(x, y) >= 16 || t >= 112 || InRange(t, 97, 107)) return;
  }
  switch (kind) {
    case kNetRoad: PlaceRoad(x, y); break;
    case kNetRail: PlaceRail(x, y); break;
    case kNetWire: PlaceWire(x, y); break;
    case kNetPipe: PlacePipe(x, y); break;
    case kNetSubway: PlaceSubway(x, y); break;
    default: break;
  }
}

void CCity::PrepareNetworkTerrain(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int code = GetTerrain(x, y);
  if (code >= 16) return;
  // These shapes are levelled to 13 and any water on them is removed before the piece goes down.
  if (InRange(code, 5, 8)) {
    SetTerrain(x, y, 13);
    if (IsWater(x, y)) ClearWater(x, y);
    return;
  }
  static constexpr uint8_t kSingleSlope[4][4] = {
      {2, 1, 2, 1},  // shape 9
      {2, 3, 2, 3},  // shape 10
      {4, 3, 4, 3},  // shape 11
      {4, 1, 4, 1},  // shape 12
  };
  // Shapes 9 to 12 become a slope from 1 to 4, which a run can climb. The row is the shape and the
  // column the direction: shape 11 with direction 1 gives slope 3.
  if (InRange(code, 9, 12)) SetTerrain(x, y, kSingleSlope[code - 9][m_nLastRunDirection & 3]);
}

// ---- Pieces ----

void CCity::PlaceRoad(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int t = GetTile(x, y);
  // An existing road is left alone, so laying over it doesn't replace its junctions or crossings.
  if (IsRoadConnected(t)) return;
  // The new piece depends on the old tile, as a rail or wire there must turn into a crossing and
  // not vanish.
  SetTileAt(x, y, static_cast<uint16_t>(GetRoadCrossing(t)));
  SetZone(x, y, 0);
  // The neighbours are fixed as well, since each of them has gained a side to join.
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixRoad(i, j); });
}

// Follows PlaceRoad's order: take the crossing from the old tile, clear the zone, then fix the
// tile and its neighbours.
void CCity::PlaceRail(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int t = GetTile(x, y);
  if (IsRailPlaced(t)) return;
  SetTileAt(x, y, static_cast<uint16_t>(GetRailCrossing(t)));
  SetZone(x, y, 0);
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixRail(i, j); });
}

void CCity::PlaceWire(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  // The conducting bit, not the tile number, tells whether power already runs here. If it does,
  // nothing changes.
  if (TestBits(x, y, kBitConducts)) return;
  SetTileAt(x, y, static_cast<uint16_t>(GetWireCrossing(GetTile(x, y))));
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixWire(i, j); });
  // FixWire joins by this bit, so in the first round the neighbours can't yet see the new wire.
  // Setting it and fixing again lets them connect. Unlike roads and rails, a wire leaves the zone
  // in place.
  if (GetTile(x, y) >= 14) SetBitsMask(x, y, kBitConducts);
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixWire(i, j); });
}

void CCity::FixRoad(int16_t x, int16_t y) {
  // FixStart also rejects tiles off the map, which lets the tunnel code pass neighbours without
  // testing them.
  if (FixStart(*this, x, y, 29, 43, GetRoadSlopePiece) < 0) return;
  const int mask = JoinMask(*this, x, y, [&](int nx, int ny) { return IsRoadConnected(GetTile(nx, ny)); }) |
                   EdgeBits(*this, x, y);
  SetTileAt(x, y, static_cast<uint16_t>(GetRoadPiece(mask)));
}

void CCity::FixRail(int16_t x, int16_t y) {
  // A tunnel entrance (63) joins rails but is not re-chosen as one.
  const int code = FixStart(*this, x, y, 44, 62, GetRailSlopePiece);
  if (code < 0) return;
  // On flat ground, a rail on a neighbouring slope that matches its side takes precedence over the
  // join mask: slope 1 at x-1 gives piece 59. The first match wins, and its piece is not chosen
  // from other joins.
  if (code == 0) {
    struct Entry {
      int dx, dy, slope, piece;
    };
    static constexpr Entry kEntries[4] = {{-1, 0, 1, 59}, {0, -1, 2, 60}, {1, 0, 3, 61}, {0, 1, 4, 62}};
    for (const Entry& e : kEntries) {
      const int nx = x + e.dx, ny = y + e.dy;
      if (IsOnMap(nx, ny) && IsRailRun(GetTile(nx, ny)) && GetTerrain(nx, ny) == e.slope) {
        SetTileAt(x, y, static_cast<uint16_t>(e.piece));
        return;
      }
    }
  }
  const int mask = JoinMask(*this, x, y, [&](int nx, int ny) { return IsRailPlaced(GetTile(nx, ny)); }) |
                   EdgeBits(*this, x, y);
  SetTileAt(x, y, static_cast<uint16_t>(GetRailPiece(mask)));
}

void CCity::FixWire(int16_t x, int16_t y) {
  if (FixStart(*this, x, y, 14, 28, GetWireSlopePiece) < 0) return;
  // Any neighbour with the conducting bit joins, whatever its tile is. There are no edge bits, so
  // a marker at the map's edge doesn't extend a wire.
  const int mask = JoinMask(*this, x, y, [&](int nx, int ny) { return TestBits(nx, ny, kBitConducts) != 0; });
  SetTileAt(x, y, static_cast<uint16_t>(GetWirePiece(mask)));
}

int32_t CCity::GetDominantDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CCity::GetMinorDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
void CCity::FixNetworkNeighbours(int16_t, int16_t) {}
void CCity::FixUnderNeighbours(int16_t, int16_t) {}

// ---- Highways ----

int32_t CCity::BeginHighwayRun(NetworkRun* run) {
  // Start, end and current point all on the grid of 2, so the steps meet the end.
  run->startX = static_cast<int16_t>(run->startX & ~1);
  run->startY = static_cast<int16_t>(run->startY & ~1);
  run->endX = static_cast<int16_t>(run->endX & ~1);
  run->endY = static_cast<int16_t>(run->endY & ~1);
  // The current point is taken from the rounded start, replacing the value the caller gave.
  run->curX = run->startX;
  run->curY = run->startY;
  run->axis = 0;
  run->direction = 0;
  return 1;
}

// Steps like NextPieceInRun but by two tiles. It also returns 0 when the step lands on the end,
// after moving the current point there, so the caller must place one more block once the loop
// stops.
int32_t CCity::NextHighwayStep(NetworkRun* run) {
  if (run->curX == run->endX && run->curY == run->endY) return 0;
  if (run->curY == run->endY) run->axis = 0;
  if (run->curX == run->endX) run->axis = 1;
  int nx = run->curX, ny = run->curY;
  if (run->axis == 1) {
    if (run->curX != run->endX) run->axis = 0;
    if (run->endY > ny) ny += 2;
    if (run->endY < ny) ny -= 2;
    run->direction = ny > run->curY ? kDirYPlus : kDirYMinus;
  } else {
    if (run->curY != run->endY) run->axis = 1;
    if (run->endX > nx) nx += 2;
    if (run->endX < nx) nx -= 2;
    run->direction = nx > run->curX ? kDirXPlus : kDirXMinus;
  }
  if (nx == run->curX && ny == run->curY) return 0;  // nothing left to step
  // The map test comes first so that GetOwner isn't asked about a tile off the map. Owner 0 skips
  // both.
  if (run->owner != 0 && (!IsOnMap(nx, ny) || GetOwner(nx, ny) != run->owner)) return 0;
  uint8_t piece = 0;
  // On a refused site the current point still moves there. The caller's last placement does no
  // harm, because PlaceHighwayBlock checks the site again and leaves it alone.
  if (!CheckHighwaySite(static_cast<int16_t>(nx), static_cast<int16_t>(ny), &piece)) {
    run->endX = run->curX = static_cast<int16_t>(nx);
    run->endY = run->curY = static_cast<int16_t>(ny);
    return 0;
  }
  run->curX = static_cast<int16_t>(nx);
  run->curY = static_cast<int16_t>(ny);
  return (nx == run->endX && ny == run->endY) ? 0 : 1;
}

int32_t CCity::AddHighwayRun(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner) {
  m_nLastError = kCityErrorNone;
  NetworkRun run;
  run.startX = run.curX = x1;
  run.startY = run.curY = y1;
  run.endX = x2;
  run.endY = y2;
  // Owner 0 lets the run travel over other players' land. The owner argument is applied at each
  // placement instead, so the highway has gaps there and goes on beyond.
  run.owner = 0;
  run.kind = kNetHighway;
  BeginHighwayRun(&run);
  auto placeIfOwned = [&]() {
    // Ownership is judged by the block's first tile alone.
    if (IsOnMap(run.curX, run.curY) && GetOwner(run.curX, run.curY) == owner) PlaceHighwayBlock(run.curX, run.curY);
  };
  int steps = 0;
  bool more = true;
  while (more) {
    placeIfOwned();
    more = NextHighwayStep(&run) != 0 && ++steps < kMaxHighwaySteps;
  }
  m_nLastRunDirection = run.direction;
  // Places the block that NextHighwayStep reached as it returned 0. If the run never moved,
  // PlaceHighwayBlock sees the highway already there and returns.
  placeIfOwned();
  SetBoundingRect(*this, x1, y1, x2, y2);
  m_nLastRunX = static_cast<uint16_t>(run.curX);
  m_nLastRunY = static_cast<uint16_t>(run.curY);
  return 1;
}

// Checks the 2 by 2 site and picks its piece without changing the map. The piece pointer may be
// null when just the answer is wanted.
int32_t CCity::CheckHighwaySite(int16_t x, int16_t y, uint8_t* piece) {
  if (!IsOnMap(x, y) || !IsOnMap(x + 1, y + 1)) return 0;
  int common = 0;
  bool alongY = false, alongX = false;
  for (int i = x; i <= x + 1; ++i) {
    for (int j = y; j <= y + 1; ++j) {
      const int code = GetTerrain(i, j);
      const int t = GetTile(i, j);
      if (code != 0) {
        // Sloped tiles in the block must share one code, and none may carry a network piece. Flat
        // tiles don't take part in this test.
        if (common != 0 && common != code) return 0;
        if (t >= 14) return 0;
        common = code;
      }
      if (t == 14 || t == 29 || t == 44) alongY = true;
      if (t == 15 || t == 30 || t == 45) alongX = true;
      if (t >= 112) return 0;
    }
  }
  if (common != 0 && !InRange(common, 1, 4)) return 0;
  // The block can cross lines in one direction only, so a mix of the two groups is refused.
  if (alongY && alongX) return 0;
  // Slope 1 gives piece 97 and slope 4 gives 100. Flat ground gets 74 when it crosses a piece of
  // the first group, else 73.
  uint8_t p = static_cast<uint8_t>(96 + common);
  if (common == 0) p = alongY ? 74 : 73;
  if (piece) *piece = p;
  return 1;
}

void CCity::PlaceHighwayBlock(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int t0 = GetTile(x, y);
  // Stops a repeated run from rebuilding a block and losing its crossings or joined shape.
  if (InRange(t0, 97, 107) || InRange(t0, 63, 80)) return;
  uint8_t piece = 0;
  if (!CheckHighwaySite(x, y, &piece)) return;
  // Each tile gets a different face bit, which tells the four corners of the block apart.
  SetFace(x, y, 0x10);
  SetFace(x + 1, y, 0x20);
  SetFace(x, y + 1, 0x80);
  SetFace(x + 1, y + 1, 0x40);
  for (int i = x; i <= x + 1; ++i) {
    for (int j = y; j <= y + 1; ++j) {
      SetZone(i, j, 0);
      int id = piece;
      // Each tile is replaced by itself, so a line crossing the block keeps its crossing while the
      // rest take the common piece: a 29 turns into 76 beside tiles of 73 or 74.
      switch (GetTile(i, j)) {
        case 14: id = 80; break;
        case 15: id = 79; break;
        case 29: id = 76; break;
        case 30: id = 75; break;
        case 44: id = 78; break;
        case 45: id = 77; break;
        default: break;
      }
      SetTileAt(i, j, static_cast<uint16_t>(id));
    }
  }
  // The four neighbouring blocks are fixed before this one, so that its own mask is read from
  // their updated pieces. Positions off the map are ignored by FixHighwayBlock.
  FixHighwayBlock(x + 2, y);
  FixHighwayBlock(x - 2, y);
  FixHighwayBlock(x, y + 2);
  FixHighwayBlock(x, y - 2);
  FixHighwayBlock(x, y);
}

void CCity::FixHighwayBlock(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  for (int i = x; i <= x + 1; ++i) {
    for (int j = y; j <= y + 1; ++j) {
      if (!IsOnMap(i, j)) continue;
      const int t = GetTile(i, j);
      // Blocks with a slope piece or a crossing are kept whole, since one common piece would erase
      // them.
      if (InRange(t, 97, 100) || InRange(t, 75, 80)) return;
    }
  }
  const int t0 = GetTile(x, y);
  if (!InRange(t0, 97, 107) && !InRange(t0, 63, 80)) return;
  int mask = 0;
  // Each side has its own list of pieces that can meet this block from there. A crossing such as
  // 75 is listed for the y sides and 76 for the x sides.
  if (BlockAllIn(*this, x, y - 2, {73, 74, 75, 77, 79, 102, 103, 105})) mask |= kSideYMinus;
  if (BlockAllIn(*this, x + 2, y, {73, 74, 76, 78, 80, 103, 104, 105})) mask |= kSideXPlus;
  if (BlockAllIn(*this, x, y + 2, {73, 74, 75, 77, 79, 101, 104, 105})) mask |= kSideYPlus;
  if (BlockAllIn(*this, x - 2, y, {73, 74, 76, 78, 80, 101, 102, 105})) mask |= kSideXMinus;
  // A block with no joined side keeps the straight piece it was placed with.
  if (mask == 0) return;
  const int piece = GetHighwayPiece(mask);
  for (int i = x; i <= x + 1; ++i) {
    for (int j = y; j <= y + 1; ++j) {
      if (IsOnMap(i, j)) SetTileAt(i, j, static_cast<uint16_t>(piece));
    }
  }
}

int32_t CCity::PlaceOnRamp(int16_t x, int16_t y, uint8_t) {
  m_changedRect[0] = m_changedRect[2] = x;
  m_changedRect[1] = m_changedRect[3] = y;
  m_nLastError = kCityErrorNone;
  // Keeping off the outermost tiles means all four neighbours read below are on the map.
  if (!InRange(x, 1, kMapSize - 2) || !InRange(y, 1, kMapSize - 2) || GetTile(x, y) >= 13 || IsWater(x, y)) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  auto highway = [this](int i, int j) { return InRange(GetTile(i, j), 73, 80); };
  auto road = [this](int i, int j) { return InRange(GetTile(i, j), 29, 43); };
  struct Option {
    int hx, hy;  // where the highway lies
    int rx, ry;  // where the road lies
    uint8_t ramp;
    bool sideBit;
  };
  // In each option the highway and the road lie on different axes. The first that fits wins, so
  // the order decides when a tile has several highways or roads beside it.
  const Option options[8] = {
      {x, y - 1, x + 1, y, 93, false}, {x, y - 1, x - 1, y, 94, false},
      {x, y + 1, x + 1, y, 96, false}, {x, y + 1, x - 1, y, 95, false},
      {x - 1, y, x, y + 1, 93, true},  {x - 1, y, x, y - 1, 94, true},
      {x + 1, y, x, y + 1, 96, true},  {x + 1, y, x, y - 1, 95, true},
  };
  for (const Option& o : options) {
    if (!highway(o.hx, o.hy) || !road(o.rx, o.ry)) continue;
    SetTileAt(o.rx, o.ry, 43);
    SetTileAt(x, y, o.ramp);
    // The same ramp number serves two layouts, and the bit tells them apart: 93 has its highway at
    // y-1 without the bit and at x-1 with it. It is cleared explicitly so that a stale value can't
    // turn the ramp.
    if (o.sideBit) {
      SetBitsMask(x, y, kBitRampSide);
    } else {
      ClearBitsMask(x, y, kBitRampSide);
    }
    return 1;
  }
  m_nLastError = kCityErrorCannotPlace;
  return 0;
}

// ---- Tunnels ----

int32_t CCity::BuildTunnel(int16_t x, int16_t y, uint8_t owner) {
  // Every test, including the walk through the hill, comes before the first write, so a refusal
  // changes nothing but the error code.
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  if (GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorNotOwned;
    return 0;
  }
  const int t = GetTile(x, y);
  const int terrain = GetTerrain(x, y);
  // The entrance needs a plain slope from 1 to 4 with nothing underground and no network piece or
  // building on it.
  if (t >= 14 || t == 5 || GetUnder(x, y) != 0 || !InRange(terrain, 1, 4)) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  const int h0 = m_altitude.rows[x][y];
  // The slope gives the way into the hill: slope 1 yields direction 3 and slope 2 yields direction
  // 0.
  const int d = (terrain + 2) & 3;
  const int dx = kDirStepX[d], dy = kDirStepY[d];
  int cx = x, cy = y, steps = 0;
  for (;;) {
    if (!InRange(cx, 0, kMapSize - 2) || !InRange(cy, 0, kMapSize - 2)) {
      m_nLastError = kCityErrorEdge;
      return 0;
    }
    const int word = m_altitude.rows[cx][cy];
    const int diff = word - h0;
    const int piece = GetUnder(cx, cy);
    const bool under = InRange(piece, 1, 30) || piece == 31 || piece == 32 || piece == 34 || piece == 35;
    // Stops at land already holding tunnel data, or at an underground piece one level above the
    // entrance. The limit of 30 matters because height plus one is stored later, so 31 is the
    // largest value written.
    if (((word & kAltExtraMask) != 0) || diff > 30 || (diff == 1 && under)) {
      m_nLastError = kCityErrorCannotPlace;
      return 0;
    }
    cx += dx;
    cy += dy;
    ++steps;
    // The exit is the first tile no higher than the entrance.
    if (!IsOnMap(cx, cy) || m_altitude.rows[cx][cy] <= h0) break;
  }
  // The exit must slope the opposite way: entrance 1 needs exit 3, and entrance 4 needs exit 2.
  if (!IsOnMap(cx, cy) || GetTerrain(cx, cy) != ((terrain + 1) & 3) + 1) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  SetTileAt(x, y, static_cast<uint16_t>(62 + terrain));
  SetAltitudeExtra(x, y, 1);
  for (const auto& n : kNeighbourOrder) FixRoad(x + n[0], y + n[1]);
  for (int i = 1; i <= steps; ++i) {
    const int px = x + i * dx, py = y + i * dy;
    // Each tile stores its land's height above the tunnel plus one, so land 5 higher stores 6. The
    // loop includes the exit, whose value is replaced by 1 below.
    SetAltitudeExtra(px, py, static_cast<uint16_t>(m_altitude.rows[px][py] - h0 + 1));
  }
  SetBoundingRect(*this, x, y, cx, cy);
  // This is the entrance formula applied to the opposite slope: for entrance slope 1 it gives 65,
  // the same as 62 + 3.
  SetTileAt(cx, cy, static_cast<uint16_t>(((terrain + 1) & 3) + 63));
  SetAltitudeExtra(cx, cy, 1);
  for (const auto& n : kNeighbourOrder) FixRoad(cx + n[0], cy + n[1]);
  return 1;
}

// ---- The server city ----

namespace {

// The shape a server fixer sees: codes from 48 on count as flat.
int ServerShape(int code) { return code >= 48 ? 0 : (code & 15); }

// The edge bits of a tile that carries the edge-link marker.
}  // namespace

// Differs from FixRoad in how it reads terrain: codes 17 to 20 count as slopes 1 to 4 here, where
// FixRoad would leave the tile untouched.
void CServerCity::RefixRoad(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || !InRange(GetTile(x, y), 29, 43)) return;
  const int shape = ServerShape(GetTerrain(x, y));
  if (IsSlopeShape(shape)) {
    SetTileAt(x, y, static_cast<uint16_t>(GetRoadSlopePiece(shape)));
    return;
  }
  const int mask = JoinMask(*this, x, y, [&](int nx, int ny) { return IsRoadConnected(GetTile(nx, ny)); }) |
                   EdgeBits(*this, x, y);
  SetTileAt(x, y, static_cast<uint16_t>(GetRoadPiece(mask)));
}

void CServerCity::RefixRail(int16_t x, int16_t y) {
  // Pieces 59 to 62 are outside this range, so a slope entry stays as it is once chosen.
  if (!IsOnMap(x, y) || !InRange(GetTile(x, y), 44, 58)) return;
  const int shape = ServerShape(GetTerrain(x, y));
  if (IsSlopeShape(shape)) {
    SetTileAt(x, y, static_cast<uint16_t>(GetRailSlopePiece(shape)));
    return;
  }
  struct Probe {
    int dx, dy, entryId, piece, bit;
    bool xSide;
  };
  static constexpr Probe kProbes[4] = {
      {-1, 0, 46, 59, kSideXMinus, true},
      {1, 0, 48, 61, kSideXPlus, true},
      {0, -1, 47, 60, kSideYMinus, false},
      {0, 1, 49, 62, kSideYPlus, false},
  };
  int mask = 0;
  for (const Probe& p : kProbes) {
    const int nx = x + p.dx, ny = y + p.dy;
    if (!IsOnMap(nx, ny)) continue;
    const int t = GetTile(nx, ny);
    // The neighbour's piece, not its terrain as in FixRail, shows that this tile leads onto a
    // slope: 46 at x-1 makes it 59. Returning at once drops any joins gathered so far.
    if (t == p.entryId) {
      SetTileAt(x, y, static_cast<uint16_t>(p.piece));
      return;
    }
    const int code = GetTerrain(nx, ny);
    if (IsRailRun(t) && (p.xSide ? JoinsFromXSide(code) : JoinsFromYSide(code))) mask |= p.bit;
  }
  mask |= EdgeBits(*this, x, y);
  SetTileAt(x, y, static_cast<uint16_t>(GetRailPiece(mask)));
}

void CServerCity::RefixWire(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || !InRange(GetTile(x, y), 14, 28)) return;
  const int shape = ServerShape(GetTerrain(x, y));
  if (IsSlopeShape(shape)) {
    SetTileAt(x, y, static_cast<uint16_t>(GetWireSlopePiece(shape)));
    return;
  }
  const int mask = JoinMask(*this, x, y, [&](int nx, int ny) { return TestBits(nx, ny, kBitConducts) != 0; });
  SetTileAt(x, y, static_cast<uint16_t>(GetWirePiece(mask)));
}

// The tile at (x, y) is not touched. Each neighbour is sent to the fixer for its tile range, and
// anything else is left alone.
void CServerCity::FixNetworkNeighbours(int16_t x, int16_t y) {
  for (const auto& n : kNeighbourOrder) {
    const int nx = x + n[0], ny = y + n[1];
    if (!IsOnMap(nx, ny)) continue;
    const int t = GetTile(nx, ny);
    if (InRange(t, 29, 43)) RefixRoad(nx, ny);
    else if (InRange(t, 44, 58)) RefixRail(nx, ny);
    else if (InRange(t, 14, 28)) RefixWire(nx, ny);
  }
}

int32_t CServerCity::GetDominantDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // A tie goes to y, and a zero distance counts as positive: (0,0) to (3,-3) gives the negative y
  // direction.
  if (std::abs(y2 - y1) >= std::abs(x2 - x1)) return y2 >= y1 ? kDirYPlus : kDirYMinus;
  return x2 >= x1 ? kDirXPlus : kDirXMinus;
}

int32_t CServerCity::GetMinorDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int yDir = y2 >= y1 ? kDirYPlus : kDirYMinus;
  const int xDir = x2 >= x1 ? kDirXPlus : kDirXMinus;
  // On a straight line there is no second axis, so the line's own direction is returned. Otherwise
  // it is the shorter leg: (0,0) to (5,2) gives positive y.
  if (x1 == x2) return yDir;
  if (y1 == y2) return xDir;
  return std::abs(y2 - y1) >= std::abs(x2 - x1) ? xDir : yDir;
}

// The acting player's number limits the run to that player's tiles. Without an acting player
// nothing is laid or charged.
int32_t CServerCity::AddRoad(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!m_pActingPlayer) return 0;
  const int32_t r = AddNetworkRun(x1, y1, x2, y2, kNetRoad, m_pActingPlayer->GetNumber());
  m_pActingPlayer->AddFunds(-static_cast<int32_t>(m_nLastCost));
  return r;
}

int32_t CServerCity::AddWire(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!m_pActingPlayer) return 0;
  const int32_t r = AddNetworkRun(x1, y1, x2, y2, kNetWire, m_pActingPlayer->GetNumber());
  m_pActingPlayer->AddFunds(-static_cast<int32_t>(m_nLastCost));
  return r;
}

int32_t CServerCity::AddRail(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // The owner of the start tile lays and pays. Unowned land would lift the
  // owner filter and let the run cross everyone's land, so it lays nothing.
  if (!IsOnMap(x1, y1) || GetOwner(x1, y1) == 0 || !g_pPlayerList) return 0;
  CPlayer* player = g_pPlayerList->GetPlayerByNumber(GetOwner(x1, y1));
  // If the tile's owner isn't in the list, nothing is laid or charged.
  if (!player) return 0;
  const int32_t r = AddNetworkRun(x1, y1, x2, y2, kNetRail, player->GetNumber());
  player->AddFunds(-static_cast<int32_t>(m_nLastCost));
  return r;
}

int32_t CServerCity::AddPipe(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (m_pActingPlayer) m_pActingPlayer->AddFunds(-static_cast<int32_t>(m_nLastCost));
  // Owner 0 lets the pipe pass under anyone's land. It is laid even when there is no acting player
  // to charge.
  return AddNetworkRun(x1, y1, x2, y2, kNetPipe, 0);
}

int32_t CServerCity::AddSubway(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (m_pActingPlayer) m_pActingPlayer->AddFunds(-static_cast<int32_t>(m_nLastCost));
  AddNetworkRun(x1, y1, x2, y2, kNetSubway, 0);
  return 1;
}

int32_t CServerCity::AddTunnel(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  const int t = GetTile(x, y);
  const int terrain = GetTerrain(x, y);
  if (t >= 14 || t == 5 || GetUnder(x, y) != 0 || !InRange(terrain, 1, 4)) return 0;
  const int d = (terrain + 2) & 3;
  const int dx = kDirStepX[d], dy = kDirStepY[d];
  // Heights here are compared without the extra bits, so tunnel data already stored in a word
  // can't pass for higher land.
  const int h0 = LandHeight(*this, x, y);
  int cx = x, cy = y, steps = 0;
  // The step comes before the comparison, because the entrance isn't higher than itself and would
  // end the walk at once.
  do {
    cx += dx;
    cy += dy;
    ++steps;
  } while (IsOnMap(cx, cy) && LandHeight(*this, cx, cy) > h0);
  // No exit on the map: nothing is built and nothing charged.
  if (!IsOnMap(cx, cy)) return 0;

  if (g_pPlayerList) {
    // The owner of the entrance tile pays, not the acting player. If no such player is found, the
    // tunnel is still built.
    if (CPlayer* payer = g_pPlayerList->GetPlayerByNumber(GetOwner(x, y))) {
      payer->AddFunds(-static_cast<int32_t>(m_nLastCost));
    }
  }
  SetTileAt(x, y, static_cast<uint16_t>(62 + terrain));
  SetAltitudeExtra(x, y, 1);
  for (const auto& n : kNeighbourOrder) RefixRoad(x + n[0], y + n[1]);
  for (int i = 1; i <= steps; ++i) {
    const int px = x + i * dx, py = y + i * dy;
    // The clamp holds the stored value within 0 to 31, so land 40 above the entrance stores 31.
    // BuildTunnel refuses such a hill instead.
    SetAltitudeExtra(px, py, static_cast<uint16_t>(std::clamp(LandHeight(*this, px, py) - h0 + 1, 0, 31)));
  }
  SetTileAt(cx, cy, static_cast<uint16_t>(((terrain + 1) & 3) + 63));
  // Replaces the value the loop gave the exit, so both ends carry 1.
  SetAltitudeExtra(cx, cy, 1);
  for (const auto& n : kNeighbourOrder) RefixRoad(cx + n[0], cy + n[1]);
  return 1;
}
