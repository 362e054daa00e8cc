// Demolition, building placement, the building origin and zoning.
#include <algorithm>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/server_city.h"
#include "engine/tile_info.h"

using cityedit::InRange;
using cityedit::IsBridgePiece;
using cityedit::IsHighwayPiece;

namespace {

// Builds, clears and zones cells on the city map. PlaceBuilding checks a site first, then clears
// it with Demolish, and last writes tile, zone, power bits and corner marks for each cell. Those
// corner marks are what FindBuildingAnchor and GetBuildingOrigin later search for, to get from one
// cell of a building to a fixed corner. Demolish calls itself for bridges, tunnels and water next
// to the cell. A refusal leaves its reason in m_nLastError, and m_changedRect collects the area
// touched.
uint16_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }
uint16_t CounterField(CCity& c, int x, int y) { return (c.m_altitude.rows[x][y] & kAltExtraMask) >> 10; }

// Off the map the result is 0, which equals no corner mark, so GetBuildingOrigin can probe past
// the edge without its own bounds test.
uint8_t FaceAt(CCity& c, int x, int y) { return IsOnMap(x, y) ? c.GetFace(x, y) : 0; }

// The rectangle holds lowest x, lowest y, highest x and highest y. It can only widen here;
// PlaceBuilding is what sets it afresh.
void GrowChangedRect(CCity& c, int x, int y) {
  c.m_changedRect[0] = std::min(c.m_changedRect[0], x);
  c.m_changedRect[1] = std::min(c.m_changedRect[1], y);
  c.m_changedRect[2] = std::max(c.m_changedRect[2], x);
  c.m_changedRect[3] = std::max(c.m_changedRect[3], y);
}

bool IsRailForStation(int t) {
  return InRange(t, 44, 62) || InRange(t, 69, 72) || t == 77 || t == 78 || t == 90 || t == 91 ||
         InRange(t, 108, 111);
}

// The fixed footprint by id that the origin search uses.
int FixedBuildingSize(int id) {
  // The limits rise and the first match wins, so each line covers the ids above the previous
  // limit: 208 fails the test for 207, passes the one for 214 and gives 3.
  if (id < 112) return 1;
  if (id <= 139) return 1;
  if (id <= 173) return 2;
  if (id <= 197) return 3;
  if (id <= 200) return 1;
  if (id <= 207) return 4;
  if (id <= 214) return 3;
  if (id <= 218) return 4;
  if (id <= 234) return 1;
  if (id <= 247) return 2;
  if (id <= 250) return 3;
  return 4;
}

}  // namespace

// Searches toward lower x and y, at most size - 1 cells each way, for the same tile with corner
// mark 0x10. For size 3 at (12, 7) that is x from 12 to 10 and y from 7 to 5. If no mark is found,
// the coordinates stay as they were.
void CCity::FindBuildingAnchor(int16_t* x, int16_t* y) {
  if (!IsOnMap(*x, *y)) return;
  const uint8_t t = GetTile(*x, *y);
  const int s = GetBuildingSize(t);
  if (s <= 1) return;
  for (int i = *x; i > *x - s; --i) {
    for (int j = *y; j > *y - s; --j) {
      if (IsOnMap(i, j) && GetTile(i, j) == t && GetFace(i, j) == 0x10) {
        *x = static_cast<int16_t>(i);
        *y = static_cast<int16_t>(j);
        return;
      }
    }
  }
}

// Returns 0 only when the cell is off the map. A nonzero underground value clears the layer below
// and leaves the surface tile alone.
int32_t CCity::Demolish(int16_t x, int16_t y, int32_t underground, int32_t mode) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  const uint8_t index = GetTextIndex(x, y);
  if (index >= 1 && index <= 200) ClearTextIndexAt(x, y);

  if (underground != 0) {
    SetUnderAt(x, y, 0);
    ClearBitsMask(x, y, kBitCarriesWater);
    FixPipe(x, y);
    FixSubway(x, y);
    // The four neighbours are refitted too, because their pipe and subway shapes can depend on the
    // piece just removed.
    for (int d = 0; d < 4; ++d) {
      const int nx = x + kDirStepX[d], ny = y + kDirStepY[d];
      if (!IsOnMap(nx, ny)) continue;
      FixPipe(nx, ny);
      FixSubway(nx, ny);
    }
    return 1;
  }

  // The tile is read before anything is cleared, since the highway and bridge steps further down
  // still need to know what stood here.
  const uint8_t t = GetTile(x, y);
  int16_t ax = x, ay = y;
  if (IsWater(x, y) && LandHeight(*this, x, y) == GetSurfaceHeight(x, y)) {
    ClearWater(x, y);
    UpdateTileTerrain(x, y);
  }
  // Tiles below 13 need no footprint work. Mode 2 keeps the tile as it is; other modes set it to
  // 0.
  if (t < 13) {
    if (mode != 2) SetTileAt(x, y, 0);
    return 1;
  }

  FindBuildingAnchor(&ax, &ay);
  int s = GetBuildingSize(t);
  const bool highway = IsHighwayPiece(t);
  // Highway pieces fill 2x2 blocks on even coordinates, so clearing the low bit finds the block:
  // (13, 7) becomes (12, 6).
  if (highway) {
    ax = static_cast<int16_t>(ax & ~1);
    ay = static_cast<int16_t>(ay & ~1);
    s = 2;
  }
  GrowChangedRect(*this, ax, ay);
  GrowChangedRect(*this, ax + s, ay + s);

  bool anyWater = false;
  for (int i = ax; i < ax + s; ++i) {
    for (int j = ay; j < ay + s; ++j) {
      if (!IsOnMap(i, j)) continue;
      const bool water = IsWater(i, j) != 0;
      anyWater = anyWater || water;
      // Only flat, dry cells get the tile from TileQueryStub; slopes and water get 0.
      SetTileAt(i, j, (GetTerrain(i, j) == 0 && !water) ? TileQueryStub() : 0);
      SetFace(i, j, 0);
      ClearBitsMask(i, j, kBitConducts);
      ClearTextIndexAt(i, j);
    }
  }

  // A highway block with water in one of its cells takes the blocks beside it along, two cells
  // away in each direction. For block (12, 6) these are (10, 6), (14, 6), (12, 4) and (12, 8).
  if (highway && anyWater) {
    const int blocks[4][2] = {{ax - 2, ay}, {ax + 2, ay}, {ax, ay - 2}, {ax, ay + 2}};
    for (const auto& b : blocks) {
      if (IsOnMap(b[0], b[1])) Demolish(b[0], b[1], 0, 0);
    }
  }

  // The tile becomes 0 before the neighbours are visited, so a neighbouring piece that looks back
  // finds no bridge here and the recursion ends.
  if (IsBridgePiece(t)) {
    SetWater(ax, ay);
    ClearBitsMask(ax, ay, kBitRampSide);
    SetTileAt(ax, ay, 0);
    const int sides[4][2] = {{ax - 1, ay}, {ax + 1, ay}, {ax, ay - 1}, {ax, ay + 1}};
    for (const auto& n : sides) {
      if (!IsOnMap(n[0], n[1])) continue;
      if (IsBridgePiece(GetTile(n[0], n[1]))) Demolish(n[0], n[1], 0, 0);
      UpdateTileTerrain(n[0], n[1]);
    }
  }

  // Follows a run of cells with a nonzero counter and zeroes each one, then steps back to the last
  // cell of the run and demolishes that end as well. As the counters are already 0, the nested
  // call does not walk the run again. Terrain 1 gives direction 3, terrain 2 gives direction 0.
  if (CounterField(*this, x, y) != 0) {
    const int d = (GetTerrain(x, y) + 2) & 3;
    int cx = x, cy = y;
    for (;;) {
      SetAltitudeExtra(cx, cy, 0);
      cx += kDirStepX[d];
      cy += kDirStepY[d];
      if (!IsOnMap(cx, cy) || CounterField(*this, cx, cy) == 0) break;
    }
    cx -= kDirStepX[d];
    cy -= kDirStepY[d];
    if (IsOnMap(cx, cy)) Demolish(cx, cy, underground, mode);
    SetTileAt(x, y, 0);
  }

  // Roads, rails and wires take their shape from what lies beside them, so the whole 3x3 square is
  // refitted.
  for (int i = x - 1; i <= x + 1; ++i) {
    for (int j = y - 1; j <= y + 1; ++j) {
      if (!IsOnMap(i, j)) continue;
      FixRoad(i, j);
      FixRail(i, j);
      FixWire(i, j);
    }
  }

  // Terrain 1 to 4 each select one neighbour. If that cell is water it is demolished too, and the
  // nested call drains it when its land height equals its surface height.
  const int terrain = GetTerrain(x, y);
  int wx = x, wy = y;
  switch (terrain) {
    case 1: wx = x - 1; break;
    case 2: wy = y - 1; break;
    case 3: wx = x + 1; break;
    case 4: wy = y + 1; break;
    default: break;
  }
  if ((wx != x || wy != y) && IsOnMap(wx, wy) && IsWater(wx, wy)) Demolish(wx, wy, underground, mode);
  m_nLastError = kCityErrorNone;
  return 1;
}

int32_t CCity::AddBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner) {
  return PlaceBuilding(x, y, building, owner);
}

int32_t CCity::PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner) {
  m_nLastError = kCityErrorNone;
  if (building < 0 || building > 255) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  int id = building;
  const int s = GetBuildingSize(id);

  // The tests run in order and a later match replaces an earlier one: rail at both y + 1 and y - 1
  // gives 111. Without rail beside it the id stays 108.
  if (id == 108) {
    if (IsOnMap(x, y + 1) && IsRailForStation(GetTile(x, y + 1))) {
      id = 109;
      FixRail(x, y + 1);
    }
    if (IsOnMap(x - 1, y) && IsRailForStation(GetTile(x - 1, y))) {
      id = 110;
      if (IsOnMap(x, y - 1)) FixRail(x, y - 1);
    }
    if (IsOnMap(x, y - 1) && IsRailForStation(GetTile(x, y - 1))) id = 111;
  }

  // Set outright, not grown, so the area of an earlier edit is dropped. The Demolish calls below
  // may widen it again.
  m_changedRect[0] = x;
  m_changedRect[1] = y;
  m_changedRect[2] = x + s - 1;
  m_changedRect[3] = y + s - 1;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }

  const uint8_t terrain = GetTerrain(x, y);
  // Id 198 is refused unless the terrain is 46 or 62. On that terrain both ids are chosen anew:
  // 199 if the land at y - 1 or y + 1 is higher, otherwise 198.
  if (id == 198 || (id == 199 && (terrain == 46 || terrain == 62))) {
    if (terrain != 46 && terrain != 62) {
      m_nLastError = kCityErrorCannotPlace;
      return 0;
    }
    const uint16_t h = LandHeight(*this, x, y);
    const bool higher = (IsOnMap(x, y - 1) && LandHeight(*this, x, y - 1) > h) ||
                        (IsOnMap(x, y + 1) && LandHeight(*this, x, y + 1) > h);
    id = higher ? 199 : 198;
  }

  if (id == 248 || id == 198 || id == 199) {
    if (!CanPlaceBuilding(x, y, s, owner)) return 0;
  } else {
    for (int i = x; i < x + s; ++i) {
      for (int j = y; j < y + s; ++j) {
        // Larger buildings keep one cell away from the map edge. Size 3 at x = 125 would reach
        // 127, above the limit of 126, and is refused.
        const int lo = s > 1 ? 1 : 0, hi = s > 1 ? 126 : 127;
        if (!InRange(i, lo, hi) || !InRange(j, lo, hi)) {
          m_nLastError = kCityErrorEdge;
          return 0;
        }
        if (GetTerrain(i, j) != 0) {
          m_nLastError = kCityErrorCannotPlace;
          return 0;
        }
        if (GetOwner(i, j) != owner) {
          m_nLastError = kCityErrorNotOwned;
          return 0;
        }
      }
    }
  }

  const int32_t group = GetBuildingTableValue(id);
  // Power is looked up before the site is cleared, while the old tiles still have their conducting
  // bits. The two values differ only in bit 0x40.
  uint8_t power = HasPowerNearby(x, y) ? 0xE0 : 0xA0;
  if (id == 13 || id == 213) power = 0x20;

  // The site is cleared before the record is made: clearing frees the records
  // the old tiles named, and the new record must not be one of them.
  for (int i = x; i < x + s; ++i) {
    for (int j = y; j < y + s; ++j) Demolish(i, j, 0, 0);
  }
  m_nLastError = kCityErrorNone;
  const uint8_t record = static_cast<uint8_t>(CreateMicroRecord(x, y, static_cast<uint8_t>(id)));
  const uint32_t microKind = m_pMicroKind ? m_pMicroKind[id & 0xFF] : 0;

  for (int i = x; i < x + s; ++i) {
    for (int j = y; j < y + s; ++j) {
      ClearBitsMask(i, j, 0xE0);
      SetBitsMask(i, j, power);
      SetTileAt(i, j, static_cast<uint16_t>(id));
      SetZone(i, j, static_cast<uint8_t>(group & 0x0F));
      SetFace(i, j, 0);
      if (microKind != 0) {
        m_microIndex.insert({static_cast<int32_t>(microKind), static_cast<int16_t>(i), static_cast<int16_t>(j)});
      }
      SetTextIndex(i, j, record);
    }
  }
  // A single cell has all four corner bits. For size 3 at (10, 20), 0x10 goes to (10, 20), 0x20 to
  // (12, 20), 0x40 to (12, 22) and 0x80 to (10, 22). The searches and DemolishTile rely on these
  // exact values.
  if (s == 1) {
    SetFace(x, y, 0xF0);
  } else {
    SetFace(x, y, 0x10);
    SetFace(x + s - 1, y, 0x20);
    SetFace(x + s - 1, y + s - 1, 0x40);
    SetFace(x, y + s - 1, 0x80);
  }
  return 1;
}

int32_t CCity::CanPlaceBuilding(int16_t x, int16_t y, int32_t size, uint8_t owner) {
  if (size < 1 || size > 4) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  int water = 0, land = 0;
  for (int i = x; i < x + size; ++i) {
    for (int j = y; j < y + size; ++j) {
      const int lo = size > 1 ? 1 : 0, hi = size > 1 ? 126 : 127;
      if (!InRange(i, lo, hi) || !InRange(j, lo, hi)) {
        m_nLastError = kCityErrorEdge;
        return 0;
      }
      const bool wet = IsWater(i, j) != 0;
      if (wet) {
        ++water;
      } else {
        ++land;
      }
      if (GetTerrain(i, j) != 0 && !wet) {
        m_nLastError = kCityErrorCannotPlace;
        return 0;
      }
      if (GetOwner(i, j) != owner) {
        m_nLastError = kCityErrorNotOwned;
        return 0;
      }
    }
  }
  // A single cell must be water, while a larger site needs both water and land: a 2x2 site with
  // four wet cells is refused.
  if (water == 0 || (size > 1 && land == 0)) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  return 1;
}

// Moves the point to the corner with lowest x and highest y and returns the size;
// FindBuildingAnchor goes to lowest y instead. Callers therefore cover the footprint with x rising
// and y falling. Highway cell (13, 6) gives (12, 7) and 2.
int32_t CCity::GetBuildingOrigin(int16_t* x, int16_t* y, uint8_t tile) {
  if (IsHighwayPiece(tile)) {
    *x = static_cast<int16_t>(*x & ~1);
    *y = static_cast<int16_t>((*y & ~1) + 1);
    return 2;
  }
  if (tile < 112) return 1;
  const int s = FixedBuildingSize(tile);
  if (s == 1) return 1;
  int px = *x, py = *y;
  // Only sizes 3 and 4 have cells without a corner mark. From the centre (11, 21) of a size 3
  // building at (10, 20), the first probe moves to (10, 20), and the switch below then adds 2 to
  // y, giving (10, 22).
  if (s >= 3) {
    // Move toward the marked corners; each test sees the point as the ones
    // before it left it.
    struct Probe {
      int dx, dy;
      uint8_t face;
      int mx, my;
    };
    static constexpr Probe kProbes[] = {
        {-1, -1, 0x10, -1, -1}, {0, -1, 0x10, 0, -1}, {-1, 0, 0x10, -1, 0},
        {1, -1, 0x20, 1, -1},   {0, -1, 0x20, 0, -1}, {1, 0, 0x20, 1, 0},
        {1, 1, 0x40, 1, 1},     {0, 1, 0x40, 0, 1},   {1, 0, 0x40, 1, 0},
        {-1, 1, 0x80, -1, 1},   {0, 1, 0x80, 0, 1},   {-1, 0, 0x80, -1, 0},
    };
    for (const Probe& p : kProbes) {
      if (FaceAt(*this, px + p.dx, py + p.dy) == p.face) {
        px += p.mx;
        py += p.my;
      }
    }
  }
  switch (FaceAt(*this, px, py)) {
    case 0x10: py += s - 1; break;
    case 0x20:
      py += s - 1;
      px -= s - 1;
      break;
    case 0x40: px -= s - 1; break;
    default: break;
  }
  *x = static_cast<int16_t>(px);
  *y = static_cast<int16_t>(py);
  return s;
}

int32_t CCity::ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t owner) {
  if (x1 > x2) return 1;
  const int xa = std::max<int>(x1, 0), xb = std::min<int>(x2, kMapSize - 1);
  const int ya = std::max<int>(y1, 0), yb = std::min<int>(y2, kMapSize - 1);
  for (int x = xa; x <= xb; ++x) {
    for (int y = ya; y <= yb; ++y) {
      // Cells of another owner are passed over without an error.
      if (GetOwner(x, y) != owner) continue;
      if (zone != 0) {
        const uint8_t t = GetTile(x, y);
        if (t < 29 && t != 5 && t != 13 && GetTerrain(x, y) == 0 && !IsWater(x, y)) {
          SetZone(x, y, static_cast<uint8_t>(zone));
        }
      } else if (GetZone(x, y) != 0) {
        // Each cell drops its own zone, so the rest of a larger building is unzoned only as far as
        // the rectangle covers it.
        Demolish(x, y, 0, 0);
        SetZone(x, y, 0);
      }
    }
  }
  return 1;
}

int32_t CServerCity::ZoneAreaForPlayer(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone) {
  if (!m_pActingPlayer) return 0;
  ZoneArea(x1, y1, x2, y2, zone, m_pActingPlayer->GetNumber());
  m_pActingPlayer->AddFunds(-static_cast<int32_t>(m_nLastCost));
  return 1;
}
