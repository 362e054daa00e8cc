// Raising and lowering land, re-deriving a tile's terrain code from the
// heights around it, turning land into water and planting trees.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/random.h"
#include "engine/server_city.h"

using cityedit::InRange;

namespace {

// Water-neighbour mask of the water edge codes: a numbering of its own.
constexpr int kWaterAtYPlus = 1;
constexpr int kWaterAtXPlus = 2;
constexpr int kWaterAtYMinus = 4;
constexpr int kWaterAtXMinus = 8;
constexpr uint8_t kWaterEdgeCode[16] = {29, 51, 50, 21, 53, 48, 24, 17, 52, 22, 49, 18, 23, 19, 20, 16};

// Shape by corner mask; 50: all four corners raised, the tile must rise.
constexpr uint8_t kShapeByCorners[16] = {0, 9, 10, 2, 11, 13, 3, 6, 12, 1, 13, 5, 4, 8, 7, 50};
constexpr int kAllCornersRaised = 50;

uint16_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }
// The field above the land height in the altitude word, starting at bit 10. LowerStep uses it as
// the depth of a tunnel under the tile.
uint16_t CounterField(CCity& c, int x, int y) { return (c.m_altitude.rows[x][y] & kAltExtraMask) >> 10; }

int SeaLevel() { return std::clamp(g_nSeaLevel, 0, 31); }

struct Rect {
  int x0, y0, x1, y1;
};

// The stored rectangle may reach past the map, since RaiseStep adds a margin of one tile without
// checking. Loops over tiles must go through this clipping.
Rect ChangedRectOnMap(const CCity& c, int grow) {
  return {std::max(c.m_changedRect[0] - grow, 0), std::max(c.m_changedRect[1] - grow, 0),
          std::min(c.m_changedRect[2] + grow, kMapSize - 1), std::min(c.m_changedRect[3] + grow, kMapSize - 1)};
}

void GrowChangedRect(CCity& c, int x, int y) {
  c.m_changedRect[0] = std::min(c.m_changedRect[0], x);
  c.m_changedRect[1] = std::min(c.m_changedRect[1], y);
  c.m_changedRect[2] = std::max(c.m_changedRect[2], x);
  c.m_changedRect[3] = std::max(c.m_changedRect[3], y);
}

// Restores every marked tile of the rectangle to the height it had before.
void RestoreMarked(CCity& c, const Rect& r) {
  for (int x = r.x0; x <= r.x1; ++x) {
    for (int y = r.y0; y <= r.y1; ++y) {
      if (!c.IsMarked(x, y)) continue;
      c.ClearMarked(x, y);
      // Relies on RaiseStep and LowerStep having saved the old height in the temporary map when
      // they marked the tile.
      c.SetLandHeight(x, y, c.GetTMap(x, y) & kAltLandMask);
    }
  }
}

}  // namespace

// Each bit is a raised corner: 1 at x-1, y-1; 2 at x+1, y-1; 4 at x+1, y+1; 8 at x-1, y+1. A
// higher side neighbour raises two corners and a diagonal one raises a single corner. If only x+1
// is higher the mask is 6, which kShapeByCorners turns into shape 3. Off-map neighbours never
// count as higher.
int32_t CCity::GetHigherNeighbourMask(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  struct Corner {
    int dx, dy, bits;
  };
  static constexpr Corner kCorners[8] = {
      {0, -1, 1 | 2}, {1, -1, 2}, {1, 0, 2 | 4}, {1, 1, 4}, {0, 1, 4 | 8}, {-1, 1, 8}, {-1, 0, 8 | 1}, {-1, -1, 1},
  };
  const int h = LandHeight(*this, x, y);
  int mask = 0;
  for (const Corner& c : kCorners) {
    const int nx = x + c.dx, ny = y + c.dy;
    if (IsOnMap(nx, ny) && LandHeight(*this, nx, ny) > h) mask |= c.bits;
  }
  return mask;
}

void CCity::UpdateTileTerrain(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  int h = LandHeight(*this, x, y);
  int s = kShapeByCorners[GetHigherNeighbourMask(x, y)];
  // Zoning is removed from any tile that is not flat, judged before the loop below may level it.
  if (s != 0) SetZone(x, y, 0);
  // No slope shape has all four corners up, so the tile itself rises until one fits. A pit at 3
  // with all its neighbours at 4 ends at 4 with shape 0.
  while (s == kAllCornersRaised && h < 31) {
    ++h;
    SetLandHeight(x, y, static_cast<uint16_t>(h));
    s = kShapeByCorners[GetHigherNeighbourMask(x, y)];
  }
  const int sea = SeaLevel();
  int code = s;
  // Land exactly at sea level stays dry. Below it the shape moves into the same bands
  // SetWaterLevel uses: with the sea at 5, shape 3 becomes 35 at height 4 and 19 at any lower
  // height.
  if (h >= sea) {
    ClearWater(x, y);
  } else {
    SetWater(x, y);
    SetWaterHeight(x, y, static_cast<uint16_t>(sea));
    SetTileAt(x, y, 0);
    code = s + (h == sea - 1 ? 32 : 16);
  }
  SetTerrain(x, y, static_cast<uint8_t>(code));
  SetWaterHeight(x, y, static_cast<uint16_t>(sea));
}

// A change of height at one tile alters the corner masks of all eight neighbours, so the whole
// block is derived again.
void CCity::UpdateTerrainAround(int16_t x, int16_t y) {
  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) {
      if (IsOnMap(i, j)) UpdateTileTerrain(i, j);
    }
  }
}

// Raises a tile by one after first raising each lower 4-neighbour, so that no new step of two
// appears. With 5 beside 4, the 4 becomes 5 and then the 5 becomes 6. On failure the tiles already
// raised stay raised and marked, and the caller has to run RestoreMarked.
int32_t CCity::RaiseStep(int16_t x, int16_t y, uint8_t owner) {
  if (IsMarked(x, y)) return 1;
  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) {
      // The whole block around the tile must belong to the owner, because the slopes of those
      // neighbours change with it.
      if (IsOnMap(i, j) && GetOwner(i, j) != owner) return 0;
    }
  }
  const int h = LandHeight(*this, x, y);
  // Keeps raised land at 30 or below.
  if (h > 29) return 0;
  // Marked before the recursion, so a neighbour that comes back here stops at the first test. The
  // saved height is what RestoreMarked puts back.
  SetMarked(x, y);
  SetTMap(x, y, static_cast<uint16_t>(h));
  GrowChangedRect(*this, x - 1, y - 1);
  GrowChangedRect(*this, x + 1, y + 1);
  static constexpr int kOrder[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& n : kOrder) {
    const int nx = x + n[0], ny = y + n[1];
    if (!IsOnMap(nx, ny) || LandHeight(*this, nx, ny) >= h) continue;
    if (!RaiseStep(static_cast<int16_t>(nx), static_cast<int16_t>(ny), owner)) return 0;
  }
  SetLandHeight(x, y, static_cast<uint16_t>(h + 1));
  return 1;
}

int32_t CCity::RaiseLand(int16_t x, int16_t y, uint8_t owner) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  m_changedRect[0] = m_changedRect[2] = x;
  m_changedRect[1] = m_changedRect[3] = y;
  if (!RaiseStep(x, y, owner)) {
    RestoreMarked(*this, ChangedRectOnMap(*this, 1));
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  // The demolitions below can grow the changed rectangle: walk the one the
  // raise left.
  const Rect r = ChangedRectOnMap(*this, 0);
  for (int i = r.x0; i <= r.x1; ++i) {
    for (int j = r.y0; j <= r.y1; ++j) {
      ClearMarked(i, j);
      Demolish(i, j, 0, 0);
    }
  }
  // Runs as a second pass, so terrain codes are derived only once every tile of the rectangle has
  // been through Demolish.
  for (int i = r.x0; i <= r.x1; ++i) {
    for (int j = r.y0; j <= r.y1; ++j) UpdateTerrainAround(i, j);
  }
  m_nLastError = kCityErrorNone;
  return 1;
}

// Expects the tile to have been lowered already, by LowerLand or by the step that called this one.
// It pulls down the neighbours that are now too high and then repeats the work from each of them.
// Owner failures show up only here, after the tile has changed, so the caller must be ready to
// undo.
int32_t CCity::LowerStep(int16_t x, int16_t y, uint8_t owner) {
  if (GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorNotOwned;
    return 0;
  }
  GrowChangedRect(*this, x, y);
  const int m = GetHigherNeighbourMask(x, y);
  const int h = LandHeight(*this, x, y);
  if (h == 0) return 1;
  static constexpr int kOrder[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  bool noted[8] = {};
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kOrder[k][0], ny = y + kOrder[k][1];
    if (!IsOnMap(nx, ny)) continue;
    const int n = LandHeight(*this, nx, ny);
    // A gap of two is always too steep. When all four corners are raised no slope shape fits, so
    // then even neighbours one level higher come down.
    if (n > h + 1 || (n > h && m == 15)) {
      // A tile can be lowered more than once in one operation. Only the height before the first
      // time may be saved, or the undo would stop halfway.
      if (!IsMarked(nx, ny)) SetTMap(nx, ny, static_cast<uint16_t>(n));
      SetMarked(nx, ny);
      SetLandHeight(nx, ny, static_cast<uint16_t>(n - 1));
      noted[k] = true;
    }
  }
  bool ok = true;
  // The whole ring has been lowered before any recursion starts, so each step sees its neighbours
  // at their new heights.
  for (int k = 0; k < 8; ++k) {
    if (!noted[k]) continue;
    if (!LowerStep(static_cast<int16_t>(x + kOrder[k][0]), static_cast<int16_t>(y + kOrder[k][1]), owner)) ok = false;
  }
  if (!ok) return 0;

  const int counter = CounterField(*this, x, y);
  if (counter == 1 || counter == 2) {
    // A tunnel runs just below: demolish its entrances facing this tile.
    struct Walk {
      int dx, dy, stopA, stopB, demolish;
    };
    static constexpr Walk kWalks[4] = {
        {-1, 0, 63, 65, 65}, {1, 0, 65, 63, 63}, {0, 1, 66, 64, 64}, {0, -1, 64, 66, 66}};
    // Each walk stops at the first tile of the pair on its axis, 63 or 65 along x and 64 or 66
    // along y. That tile is demolished only if it faces back to the start: going towards x-1, a 65
    // is demolished and a 63 just ends the walk.
    for (const Walk& w : kWalks) {
      int cx = x, cy = y;
      for (int i = 0; i < kMapSize && IsOnMap(cx, cy); ++i, cx += w.dx, cy += w.dy) {
        const int t = GetTile(cx, cy);
        if (t == w.stopA || t == w.stopB) {
          if (t == w.demolish) Demolish(static_cast<int16_t>(cx), static_cast<int16_t>(cy), 0, 0);
          break;
        }
      }
    }
  } else if (counter >= 3) {
    // The ground came down one level while the tunnel stayed where it was, so a depth of 5 becomes
    // 4.
    SetAltitudeExtra(x, y, static_cast<uint16_t>(counter - 1));
  }
  return 1;
}

// Lowers the tile first and lets LowerStep spread the change. Land already at height 0 returns 0
// with the error still at kCityErrorNone, so callers cannot tell failure by the error code alone.
int32_t CCity::LowerLand(int16_t x, int16_t y, uint8_t owner) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  if (GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorNotOwned;
    return 0;
  }
  const int h = LandHeight(*this, x, y);
  if (h == 0) return 0;
  SetLandHeight(x, y, static_cast<uint16_t>(h - 1));
  m_changedRect[0] = m_changedRect[2] = x;
  m_changedRect[1] = m_changedRect[3] = y;
  if (!LowerStep(x, y, owner)) {
    const uint32_t status = m_nLastError;
    // The margin of one is needed: a neighbour is lowered and marked before its own step checks
    // the owner, and a refused step never adds itself to the changed rectangle.
    RestoreMarked(*this, ChangedRectOnMap(*this, 1));
    // The starting tile was lowered without being marked, so it is put back by hand. This has to
    // follow RestoreMarked, which may have written the already lowered height to it.
    SetLandHeight(x, y, static_cast<uint16_t>(h));
    m_nLastError = status;
    return 0;
  }
  const Rect r = ChangedRectOnMap(*this, 0);
  for (int i = r.x0; i <= r.x1; ++i) {
    for (int j = r.y0; j <= r.y1; ++j) {
      Demolish(i, j, 0, 0);
      UpdateTerrainAround(i, j);
      ClearMarked(i, j);
    }
  }
  m_nLastError = kCityErrorNone;
  return 1;
}

void CCity::FixWaterEdge(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int code = GetTerrain(x, y);
  if (code == 46 || code == 62 || !IsWater(x, y)) return;
  auto wet = [this](int i, int j) { return IsOnMap(i, j) && IsWater(i, j); };
  int mask = 0;
  if (wet(x, y + 1)) mask |= kWaterAtYPlus;
  if (wet(x + 1, y)) mask |= kWaterAtXPlus;
  if (wet(x, y - 1)) mask |= kWaterAtYMinus;
  if (wet(x - 1, y)) mask |= kWaterAtXMinus;
  // Neighbours off the map count as dry. With water on all four sides the mask is 15 and the code
  // is 16 + 16 = 32.
  SetTerrain(x, y, static_cast<uint8_t>(kWaterEdgeCode[mask] + 16));
}

int32_t CCity::AddWater(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  m_nLastError = kCityErrorNone;
  if (IsWater(x, y) || GetTile(x, y) >= 13) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  // The flag has to be set first: FixWaterEdge ignores tiles that are not water, and the
  // neighbours count this one in their masks.
  SetWater(x, y);
  // A sloped tile takes the fixed code 46, which FixWaterEdge then leaves as it is.
  if (GetTerrain(x, y) != 0) {
    SetTerrain(x, y, 46);
  } else {
    FixWaterEdge(x, y);
  }
  static constexpr int kOrder[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& n : kOrder) FixWaterEdge(static_cast<int16_t>(x + n[0]), static_cast<int16_t>(y + n[1]));
  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) FixWaterEdge(static_cast<int16_t>(i), static_cast<int16_t>(j));
  }
  m_changedRect[0] = m_changedRect[2] = x;
  m_changedRect[1] = m_changedRect[3] = y;
  SetTile(x, y, 0);
  return 1;
}

int32_t CCity::AddTrees(int16_t x, int16_t y) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  if (GetTerrain(x, y) >= 16) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  const int t = GetTile(x, y);
  int grown;
  if (t == 0) {
    grown = 6;
  } else if (InRange(t, 6, 11)) {
    grown = t + 1;
  } else if (t == 12) {
    // Id 12 goes back to 10, so planting again and again never moves a tile past 12.
    grown = 10;
  } else {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  SetTileAt(x, y, static_cast<uint16_t>(grown));
  m_changedRect[0] = m_changedRect[2] = x;
  m_changedRect[1] = m_changedRect[3] = y;
  return 1;
}

// The base class leaves the point lists and the unused smoothing and view
// helpers to the server city.
void CCity::SinkLandPointsRandom(int32_t, const int16_t*) {}
// The list calls report 1 although nothing moves, the same value the server city returns.
int32_t CCity::RaiseLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CCity::LowerLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CCity::NoHigherNeighbour(int16_t, int16_t) { return 0; }
int32_t CCity::NoLowerNeighbour(int16_t, int16_t) { return 0; }
void CCity::RaiseTileAndNeighbours(int16_t, int16_t) {}
void CCity::LowerTileAndNeighbours(int16_t, int16_t) {}
void CCity::RaiseTile(int16_t, int16_t) {}
void CCity::LowerTile(int16_t, int16_t) {}
int32_t CCity::PointToTileZoom0(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CCity::PointToTileZoom1(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CCity::PointToTileZoom2(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
void CCity::SpreadAltitude(int16_t, int16_t) {}
int32_t CCity::GetStepDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }

namespace {
uint8_t ActingNumber(CCity& c) { return c.m_pActingPlayer ? c.m_pActingPlayer->GetNumber() : 0; }
}  // namespace

// Moves each point by up to three tiles either way on both axes, then lowers the land there.
// LowerLand is called with owner 255, so tiles with any other owner are refused and stay as they
// are.
void CServerCity::SinkLandPointsRandom(int32_t count, const int16_t* points) {
  if (!points) return;
  for (int32_t i = 0; i < count; ++i) {
    int dx = Rand(4);
    dx -= Rand(4);
    int dy = Rand(4);
    dy -= Rand(4);
    const int x = points[2 * i] + dx, y = points[2 * i + 1] + dy;
    if (IsOnMap(x, y)) LowerLand(static_cast<int16_t>(x), static_cast<int16_t>(y), 255);
  }
}

// The points are x, y pairs. Refused tiles do not stop the list or change the result, and
// m_nLastError tells only about the last point.
int32_t CServerCity::RaiseLandPoints(int32_t count, const int16_t* points) {
  if (!points) return 1;
  for (int32_t i = 0; i < count; ++i) RaiseLand(points[2 * i], points[2 * i + 1], ActingNumber(*this));
  return 1;
}

int32_t CServerCity::LowerLandPoints(int32_t count, const int16_t* points) {
  if (!points) return 1;
  for (int32_t i = 0; i < count; ++i) LowerLand(points[2 * i], points[2 * i + 1], ActingNumber(*this));
  return 1;
}

// Nothing in either program calls the operations below; the server city
// gives them their behaviour all the same.

namespace {
constexpr int kFour[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // x-1, x+1, y-1, y+1

// The mean of the tile's height and the average of its 4-neighbours on the
// map, each rounded down.
int SmoothedHeight(CCity& c, int x, int y) {
  int sum = 0, count = 0;
  for (const auto& d : kFour) {
    if (!IsOnMap(x + d[0], y + d[1])) continue;
    sum += LandHeight(c, x + d[0], y + d[1]);
    ++count;
  }
  const int h = LandHeight(c, x, y);
  // For a height of 8 and neighbours 4, 5, 5 and 6 the average is 5 and the result 13 / 2 = 6.
  return count == 0 ? h : (h + sum / count) / 2;
}

// Pixels of a tile's diamond at zoom 0, 1, 2, and the lift of one unit of
// height as the tiles are drawn (3 << zoom).
int32_t PointToTile(CCity& c, int zoom, int32_t px, int32_t py, int16_t* outX, int16_t* outY) {
  const int32_t w = 8 << zoom, half = w / 2, quarter = w / 4, lift = 3 << zoom;
  // Tiles of one column x - y share their screen x; the point can lie on
  // the column under it or on either neighbouring one.
  const int32_t column = px >= 0 ? px / half : -((-px + half - 1) / half);
  int bestX = -1, bestY = -1;
  // The column was rounded down for negative px as well: at zoom 0, px = -1 gives column -1, where
  // plain division would give 0.
  for (int32_t col = column - 1; col <= column + 1; ++col) {
    for (int x = 0; x < kMapSize; ++x) {
      const int y = x - col;
      if (y < 0 || y >= kMapSize) continue;
      const int32_t cx = (x - y) * half;
      // The centre of the diamond on screen. Greater height moves it up, towards smaller y, so
      // tiles far apart in one column can cover the same point.
      const int32_t cy = (x + y) * quarter + quarter - c.GetSurfaceHeight(int16_t(x), int16_t(y)) * lift;
      // Inside the diamond (its left and top edges belong to it).
      const int32_t dx = px - cx, dy = py - cy;
      // This is |dx| / half + |dy| / quarter < 1 multiplied out to stay in integers. At zoom 0 the
      // limit is 8: dx = 2, dy = 0 gives 4 and is inside, while dx = -2, dy = -1 gives 8 and
      // counts as part of the upper left edge.
      const bool inside = std::abs(dx) * quarter + std::abs(dy) * half < half * quarter ||
                          (std::abs(dx) * quarter + std::abs(dy) * half == half * quarter && dx <= 0 && dy <= 0);
      // The tile nearest the viewer (largest x + y) is drawn last: it wins.
      if (inside && (bestX < 0 || x + y > bestX + bestY)) {
        bestX = x;
        bestY = y;
      }
    }
  }
  // On a miss the output values are left untouched.
  if (bestX < 0) return 0;
  if (outX) *outX = int16_t(bestX);
  if (outY) *outY = int16_t(bestY);
  return 1;
}
}  // namespace

// Compares the four side neighbours only. Equal heights pass, so every inner tile of a plateau
// gives 1.
int32_t CServerCity::NoHigherNeighbour(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  const int h = LandHeight(*this, x, y);
  for (const auto& d : kFour) {
    if (IsOnMap(x + d[0], y + d[1]) && LandHeight(*this, x + d[0], y + d[1]) > h) return 0;
  }
  return 1;
}

int32_t CServerCity::NoLowerNeighbour(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  const int h = LandHeight(*this, x, y);
  // A tile at 31 gives 0 whatever surrounds it.
  if (h > 30) return 0;
  for (const auto& d : kFour) {
    if (IsOnMap(x + d[0], y + d[1]) && LandHeight(*this, x + d[0], y + d[1]) < h) return 0;
  }
  return 1;
}

// The neighbours go first, so the centre is smoothed against their new heights. RaiseTile ignores
// those that fall off the map.
void CServerCity::RaiseTileAndNeighbours(int16_t x, int16_t y) {
  for (const auto& d : kFour) RaiseTile(int16_t(x + d[0]), int16_t(y + d[1]));
  RaiseTile(x, y);
}

void CServerCity::LowerTileAndNeighbours(int16_t x, int16_t y) {
  for (const auto& d : kFour) LowerTile(int16_t(x + d[0]), int16_t(y + d[1]));
  LowerTile(x, y);
}

void CServerCity::RaiseTile(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  // The cap of 30 matches RaiseStep, which refuses to raise land that is already at 30.
  SetLandHeight(x, y, uint16_t(std::min(SmoothedHeight(*this, x, y) + 1, 30)));
}

void CServerCity::LowerTile(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  SetLandHeight(x, y, uint16_t(SmoothedHeight(*this, x, y)));
}

int32_t CServerCity::PointToTileZoom0(int32_t px, int32_t py, int16_t* x, int16_t* y) {
  return PointToTile(*this, 0, px, py, x, y);
}
int32_t CServerCity::PointToTileZoom1(int32_t px, int32_t py, int16_t* x, int16_t* y) {
  return PointToTile(*this, 1, px, py, x, y);
}
int32_t CServerCity::PointToTileZoom2(int32_t px, int32_t py, int16_t* x, int16_t* y) {
  return PointToTile(*this, 2, px, py, x, y);
}

void CServerCity::SpreadAltitude(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  // Depth first, as a recursion would go, on a stack of our own: a long
  // slope must not run the thread's stack out. Every move narrows one pair's
  // difference; the bound only guards against a pathological map.
  struct Frame {
    int16_t x, y;
    int next;
  };
  std::vector<Frame> stack{{x, y, 0}};
  size_t moves = 0;
  // Allows 32 moves for each tile of the map.
  constexpr size_t kMaxMoves = size_t(kMapSize) * kMapSize * 32;
  while (!stack.empty() && moves < kMaxMoves) {
    Frame& f = stack.back();
    if (f.next == 4) {
      stack.pop_back();
      continue;
    }
    const int nx = f.x + kFour[f.next][0], ny = f.y + kFour[f.next][1];
    // Advanced before the push below: push_back may move the frames in memory, after which f no
    // longer refers to anything valid.
    ++f.next;
    // Tiles with ids from 13 up keep their height, and the spread does not pass through them.
    if (!IsOnMap(nx, ny) || GetTileId(int16_t(nx), int16_t(ny)) >= 13) continue;
    // The tile's height as it is now: a deeper step may have moved it.
    const int h = LandHeight(*this, f.x, f.y), n = LandHeight(*this, nx, ny);
    if (std::abs(n - h) < 2) continue;
    // The neighbour moves one level towards the tile, so the new height stays between the two.
    // With 8 beside 5 the neighbour becomes 6, and its own frame then finds the 8 two levels away
    // and brings it to 7.
    SetLandHeight(int16_t(nx), int16_t(ny), uint16_t(n < h ? n + 1 : n - 1));
    ++moves;
    stack.push_back({int16_t(nx), int16_t(ny), 0});
  }
}

// Gives 0 towards y-1, 1 towards x+1, 2 towards y+1 and 3 towards x-1, or -1 for the same tile.
// The longer axis decides and a tie goes to y: from 0, 0 to 3, -3 gives 0.
int32_t CServerCity::GetStepDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return -1;
  if (std::abs(dy) >= std::abs(dx)) return dy > 0 ? 2 : 0;
  return dx > 0 ? 1 : 3;
}
