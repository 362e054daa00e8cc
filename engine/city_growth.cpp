// The per-tile routines of zone growth: zone buildings of each kind and
// density, construction sites, abandonment, churches, and the runways, piers
// and buildings of airports and seaports.
#include <algorithm>

#include "engine/city.h"
#include "engine/random.h"
#include "engine/tile_classes.h"

namespace {

// Writes and clears the buildings that zones grow. ZoneGrowStep is the common writer:
// PlaceZoneBuilding calls it with kind 3 once the land fits, and AbandonBuilding and
// BreakUpBuilding call it with kind 4. A building is named by its anchor, the cell with the lowest
// x and highest y, and spreads to x + h and y - h. Its corner cells carry face values, from which
// BreakUpBuilding finds the anchor again. DevelopZone works apart from this, laying strips, piers
// and buildings for tiles 221 to 246 after a power test.
struct TileRange {
  uint8_t first;
  uint8_t count;
};
// By kind (residential, commercial, industrial, construction, abandoned) and density 1..4.
constexpr TileRange kZoneBuildingTiles[5][4] = {
    {{112, 12}, {140, 4}, {144, 4}, {174, 4}},
    {{124, 8}, {148, 5}, {153, 5}, {178, 10}},
    {{132, 4}, {158, 4}, {162, 4}, {188, 6}},
    {{136, 2}, {166, 2}, {168, 2}, {194, 2}},
    {{138, 2}, {170, 2}, {172, 2}, {196, 2}},
};

int32_t LandHeightAt(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }

// The land below is what remains: the tile, the face and the two power bits go, while the zone is
// not written here.
void ClearTile(CCity& c, int16_t x, int16_t y) {
  c.SetTileAt(x, y, 0);
  c.ClearBitsMask(x, y, kBitPowered | kBitConducts);
  c.SetFace(x, y, 0);
}

}  // namespace


void CCity::ZoneGrowStep(int16_t x, int16_t y, int32_t d, int32_t kind) {
  if (d < 1 || d > 4 || kind < 0 || kind > 4) return;
  const TileRange r = kZoneBuildingTiles[kind][d - 1];
  if (d == 1) {
    int32_t id;
    if (kind == 0) {
      // The land value layer has one cell for each 2x2 tiles, hence the halved coordinates.
      const int32_t v = IsOnMap(x, y) ? m_landValue.rows[x / 2][y / 2] : 0;
      // Land value picks one of three groups of four tiles. A value of 100 gives 1 and the group
      // from 116; 200 gives 3, capped to 2, and the group from 120.
      id = 112 + 4 * std::min(v >> 6, 2) + Rand(4);
    } else {
      id = r.first + Rand(r.count);
    }
    SetTileAt(x, y, static_cast<uint16_t>(id));
    // A single tile is all four of its corners, so it carries 0x10, 0x20, 0x40 and 0x80 together.
    SetFace(x, y, 0xF0);
    SetBitsMask(x, y, 0xE0);
    return;
  }
  const int32_t id = r.first + Rand(r.count);
  // h is the side length minus one: densities 2 and 3 cover 2x2 tiles, density 4 covers 3x3.
  const int32_t h = d / 2;
  // Keeps the whole footprint on the map. For density 4, x may be at most 124, which puts the last
  // column at 126, and y of at least 2 keeps y - 2 from going negative.
  if (x < 2 || x > 126 - h || y < 2 || y > 126 - h) return;
  for (int32_t i = 0; i <= h; ++i) {
    for (int32_t j = 0; j <= h; ++j) {
      const int16_t tx = static_cast<int16_t>(x + i), ty = static_cast<int16_t>(y - j);
      SetTileAt(tx, ty, static_cast<uint16_t>(id));
      SetFace(tx, ty, 0);
      SetBitsMask(tx, ty, 0xE0);
    }
  }
  // The corners are marked after the loop, which has just set every face of the footprint to 0.
  SetFace(x, static_cast<int16_t>(y - h), 0x10);
  SetFace(static_cast<int16_t>(x + h), static_cast<int16_t>(y - h), 0x20);
  SetFace(static_cast<int16_t>(x + h), y, 0x40);
  SetFace(x, y, 0x80);
}

// Moves a plot up by one step: from density d it places a construction site of density d + 1. At
// density 4 nothing happens.
void CCity::PlaceZoneBuilding(int16_t x, int16_t y, int32_t d, int32_t z) {
  auto s = [](int v) { return static_cast<int16_t>(v); };
  switch (d) {
    case 0:
      ZoneGrowStep(x, y, 1, 3);
      return;
    case 1: {
      if (!IsOnMap(x, y)) return;
      const int32_t h = LandHeightAt(*this, x, y);
      // The limit 140 lets in empty land and single-tile buildings, since tiles of density 2 begin
      // at 140.
      auto join = [&](int tx, int ty) { return CanJoinBuilding(s(tx), s(ty), h, z, 140) == 1; };
      // Tries the four 2x2 squares that contain (x, y); the first whose other three cells can join
      // wins. The anchor passed on is the square's lowest x and highest y, so the square reaching
      // to y + 1 is anchored there.
      if (join(x + 1, y) && join(x, y + 1) && join(x + 1, y + 1)) ZoneGrowStep(x, s(y + 1), 2, 3);
      else if (join(x + 1, y) && join(x + 1, y - 1) && join(x, y - 1)) ZoneGrowStep(x, y, 2, 3);
      else if (join(x - 1, y) && join(x - 1, y + 1) && join(x, y + 1)) ZoneGrowStep(s(x - 1), s(y + 1), 2, 3);
      else if (join(x - 1, y - 1) && join(x - 1, y) && join(x, y - 1)) ZoneGrowStep(s(x - 1), y, 2, 3);
      return;
    }
    case 2:
      // Densities 2 and 3 have the same 2x2 footprint, so no neighbour needs testing.
      ZoneGrowStep(x, y, 3, 3);
      return;
    case 3: {
      if (!IsOnMap(x, y)) return;
      const int32_t h = LandHeightAt(*this, x, y);
      // Offsets from (x, y) to the four anchors that are tried, in this order.
      static constexpr int kAnchor[4][2] = {{0, 0}, {-1, 0}, {0, 1}, {-1, 1}};
      // The ring of eight cells around a 3x3 footprint, relative to its anchor. The centre (1, -1)
      // is not among them.
      static constexpr int kBorder[8][2] = {{0, 0}, {0, -1}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0}, {1, 0}};
      auto road = [&](int tx, int ty, int a, int b, int c2, int e) {
        const int t = GetTileId(s(tx), s(ty));
        return t == a || t == b || t == c2 || t == e;
      };
      for (const auto& a : kAnchor) {
        const int x0 = x + a[0], y0 = y + a[1];
        bool fits = true;
        for (const auto& b : kBorder)
          if (CanJoinBuilding(s(x0 + b[0]), s(y0 + b[1]), h, z, 174) != 1) {
            fits = false;
            break;
          }
        if (!fits) continue;
        // Looks only at the four cells diagonally outside the footprint's corners, each with its
        // own accepted road tiles; tile 43 counts at all four. The coordinate guards keep these
        // cells on the map.
        const bool roadNear = (x0 > 0 && y0 < 127 && road(x0 - 1, y0 + 1, 35, 39, 40, 43)) ||
                              (x0 > 0 && y0 > 2 && road(x0 - 1, y0 - 3, 36, 40, 41, 43)) ||
                              (x0 < 125 && y0 > 2 && road(x0 + 3, y0 - 3, 37, 41, 42, 43)) ||
                              (x0 < 125 && y0 < 127 && road(x0 + 3, y0 + 1, 38, 39, 42, 43));
        if (!roadNear) continue;
        // Buildings of 2x2 that reach into the footprint are first split, so that their cells
        // outside it remain as single tiles. Splitting leaves tiles 138 or 139, below 140, so the
        // next ring cell of the same building is not split again.
        for (const auto& b : kBorder)
          if (GetTileId(s(x0 + b[0]), s(y0 + b[1])) >= 140) BreakUpBuilding(s(x0 + b[0]), s(y0 + b[1]));
        ZoneGrowStep(s(x0), s(y0), 4, 3);
        return;
      }
      return;
    }
    default:
      return;
  }
}

int32_t CCity::CanJoinBuilding(int16_t x, int16_t y, int32_t h, int32_t z, int32_t limit) {
  // This must come first, because LandHeightAt indexes the layer without a bounds test.
  if (!IsOnMap(x, y)) return 0;
  if (LandHeightAt(*this, x, y) != h || GetZone(x, y) != z) return 0;
  const int t = GetTileId(x, y);
  // Roads and rails can have ids below the limit, so they are refused separately.
  if (t >= limit || IsRoadClass(t) || IsRailClass(t)) return 0;
  return 1;
}

// With variant 0 the abandoned building keeps its size; otherwise it falls into smaller ones,
// except at density 1, where the variant has no effect.
void CCity::AbandonBuilding(int16_t x, int16_t y, int32_t d, int32_t variant) {
  auto s = [](int v) { return static_cast<int16_t>(v); };
  switch (d) {
    case 1:
      ZoneGrowStep(x, y, 1, 4);
      return;
    case 2:
      if (!variant) {
        ZoneGrowStep(x, y, 2, 4);
      } else {
        ZoneGrowStep(x, y, 1, 4);
        ZoneGrowStep(s(x + 1), y, 1, 4);
        ZoneGrowStep(s(x + 1), s(y - 1), 1, 4);
        ZoneGrowStep(x, s(y - 1), 1, 4);
      }
      return;
    case 3:
      // Both choices cover the same 2x2 tiles; the variant only selects the abandoned tiles of
      // density 2.
      ZoneGrowStep(x, y, variant ? 2 : 3, 4);
      return;
    case 4:
      if (!variant) {
        ZoneGrowStep(x, y, 4, 4);
      } else {
        static constexpr int kBorder[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, -1}, {2, -2}, {1, -2}, {0, -2}, {0, -1}};
        // The ring becomes single tiles first, then a 2x2 building overwrites three of them. That
        // order also fills the centre, which the ring leaves out.
        for (const auto& b : kBorder) ZoneGrowStep(s(x + b[0]), s(y + b[1]), 1, 4);
        const int32_t r = Rand(4);
        // Shifts the anchor by 0 or 1 on each axis: r = 3 gives (x + 1, y - 1). Each of the four
        // places covers the centre.
        ZoneGrowStep(s(x + r % 2), s(y - r / 2), 3, 4);
      }
      return;
    default:
      return;
  }
}

void CCity::BreakUpBuilding(int16_t x, int16_t y) {
  // The corner mark tells which way the anchor lies: 0x20 means one step back in x and one forward
  // in y. A step of one fits 2x2 buildings only, and any other face is taken as the anchor itself.
  const uint8_t face = GetFace(x, y);
  int ax = x, ay = y;
  if (face == 0x10) ay = y + 1;
  else if (face == 0x20) ax = x - 1, ay = y + 1;
  else if (face == 0x40) ax = x - 1;
  auto s = [](int v) { return static_cast<int16_t>(v); };
  ZoneGrowStep(s(ax), s(ay), 1, 4);
  ZoneGrowStep(s(ax + 1), s(ay), 1, 4);
  ZoneGrowStep(s(ax + 1), s(ay - 1), 1, 4);
  ZoneGrowStep(s(ax), s(ay - 1), 1, 4);
}

void CCity::ClearBigBuildingTile(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int t = GetTileId(x, y);
  if (t < 198) return;
  // Tiles 219 to 234 take one cell each, so only that cell is cleared.
  if (t >= 219 && t <= 234) {
    ClearTile(*this, x, y);
    return;
  }
  // Larger buildings are taken to start at even coordinates, as DevelopZone places them: (13, 8)
  // clears the block from (12, 8) to (13, 9).
  const int bx = x & ~1, by = y & ~1;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      if (IsOnMap(bx + i, by + j)) ClearTile(*this, static_cast<int16_t>(bx + i), static_cast<int16_t>(by + j));
}

int32_t CCity::HasPowerNearby(int16_t x, int16_t y) {
  // The neighbours in column 0 and row 0 are never looked at.
  auto powered = [this](int nx, int ny) { return IsPowered(static_cast<int16_t>(nx), static_cast<int16_t>(ny)) != 0; };
  if (powered(x, y)) return 1;
  if (x > 1 && powered(x - 1, y)) return 1;
  if (y > 1 && powered(x, y - 1)) return 1;
  if (x < 127 && powered(x + 1, y)) return 1;
  if (y < 127 && powered(x, y + 1)) return 1;
  return 0;
}

void CCity::PlaceChurch(int16_t x, int16_t y) {
  if (x < 1 || x > 126 || y < 1 || y > 126) return;
  for (int i = 0; i <= 1; ++i) {
    for (int j = 0; j <= 1; ++j) {
      const int16_t tx = static_cast<int16_t>(x + i), ty = static_cast<int16_t>(y - j);
      SetTileAt(tx, ty, 247);
      // The cells leave their zone, so CanJoinBuilding refuses them for any zone other than 0.
      SetZone(tx, ty, 0);
      SetFace(tx, ty, 0);
      SetBitsMask(tx, ty, 0xE0);
    }
  }
  SetFace(x, static_cast<int16_t>(y - 1), 0x10);
  SetFace(static_cast<int16_t>(x + 1), static_cast<int16_t>(y - 1), 0x20);
  SetFace(static_cast<int16_t>(x + 1), y, 0x40);
  SetFace(x, y, 0x80);
}

// Returns 0 when the place is refused and 1 when it is built or there is nothing to do, which
// includes any k without a case of its own.
int32_t CCity::DevelopZone(int16_t x, int16_t y, uint8_t k, int32_t z) {
  if (!HasPowerNearby(x, y)) return 0;
  auto s = [](int v) { return static_cast<int16_t>(v); };
  const bool oddVariant = (g_nOriginVariant & 1) != 0;
  switch (k) {
    case 221: {
      // The strip runs along x only on an odd y, and along y only on an odd x. When both are odd,
      // the parity of the tile 221 count decides: an odd count gives x, an even one y. At (5, 8)
      // it runs along y either way.
      const uint32_t c = m_nTileCount[221];
      int dx, dy;
      const bool xOdd = x & 1, yOdd = y & 1;
      bool alongX;
      if (c & 1) {
        if (yOdd) alongX = true;
        else if (xOdd) alongX = false;
        else return 0;
      } else {
        if (xOdd) alongX = false;
        else if (yOdd) alongX = true;
        else return 0;
      }
      dx = alongX ? 1 : 0;
      dy = alongX ? 0 : 1;
      int cx = x, cy = y, passed = 0, walked = 0;
      // Checks the whole path before anything is written. Cells that already hold 221 or 222 are
      // stepped over without counting, so two of them on the way make walked 7.
      while (passed < 5) {
        if (!IsOnMap(cx, cy) || GetZone(s(cx), s(cy)) != z) return 0;
        const int t = GetTileId(s(cx), s(cy));
        if (t != 221 && t != 222) ++passed;
        ++walked;
        cx += dx;
        cy += dy;
      }
      // The flag tells the two directions apart, and an odd origin variant swaps which of them
      // carries it.
      const bool f = alongX != oddVariant;
      cx = x;
      cy = y;
      for (int i = 0; i < walked; ++i, cx += dx, cy += dy) {
        const int16_t tx = s(cx), ty = s(cy);
        const int t = GetTileId(tx, ty);
        if (t != 221 && t != 222) {
          if (t >= 13) ClearBigBuildingTile(tx, ty);
          SetTileAt(tx, ty, 221);
          m_microIndex.insert({static_cast<int32_t>(m_pMicroKind ? m_pMicroKind[221] : 0), tx, ty});
          SetFace(tx, ty, 0xF0);
          SetBitsMask(tx, ty, 0xC0);
          if (f) SetBitsMask(tx, ty, kBitRampSide);
        } else if (t == 221 && (TestBits(tx, ty, kBitRampSide) != 0) != f) {
          SetTileAt(tx, ty, 222);
          m_microIndex.insert({static_cast<int32_t>(m_pMicroKind ? m_pMicroKind[222] : 0), tx, ty});
          SetFace(tx, ty, 0xF0);
          SetBitsMask(tx, ty, 0xC0);
          ClearBitsMask(tx, ty, kBitRampSide);
        }
      }
      return 1;
    }
    case 224: {
      static constexpr int kDir[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
      int dir = -1;
      // The first neighbour that is water sets the direction, tried in the order y + 1, x + 1, y -
      // 1, x - 1.
      for (int i = 0; i < 4; ++i)
        if (IsOnMap(x + kDir[i][0], y + kDir[i][1]) && IsWater(s(x + kDir[i][0]), s(y + kDir[i][1]))) {
          dir = i;
          break;
        }
      if (dir < 0) return 0;
      const int dx = kDir[dir][0], dy = kDir[dir][1];
      const bool alongX = dx != 0;
      // A pier along y needs an even x, and one along x an even y.
      if (!alongX && (x & 1)) return 0;
      if (alongX && (y & 1)) return 0;
      // Five empty water cells are required although only the first four get tile 223. The fifth
      // must have its water at least 2 above the land: land 3 needs water 5 or more.
      for (int k2 = 1; k2 <= 5; ++k2) {
        const int tx = x + k2 * dx, ty = y + k2 * dy;
        if (!IsOnMap(tx, ty) || !IsWater(s(tx), s(ty)) || GetTileId(s(tx), s(ty)) != 0) return 0;
        if (k2 == 5) {
          const uint16_t a = m_altitude.rows[tx][ty];
          if (((a & kAltWaterMask) >> 5) < (a & kAltLandMask) + 2) return 0;
        }
      }
      if (GetTileId(x, y) >= 13) ClearBigBuildingTile(x, y);
      PlaceBuilding(x, y, 224, GetOwner(x, y));
      // Set after PlaceBuilding, so that the cell ends up in zone z.
      SetZone(x, y, static_cast<uint8_t>(z));
      const bool f = alongX != oddVariant;
      for (int k2 = 1; k2 <= 4; ++k2) {
        const int16_t tx = s(x + k2 * dx), ty = s(y + k2 * dy);
        SetTileAt(tx, ty, 223);
        m_microIndex.insert({static_cast<int32_t>(m_pMicroKind ? m_pMicroKind[223] : 0), tx, ty});
        SetFace(tx, ty, 0xF0);
        if (f) SetBitsMask(tx, ty, kBitRampSide);
        ClearBitsMask(tx, ty, kBitConducts);
      }
      return 1;
    }
    case 225:
    case 226:
    case 227:
    case 228:
    case 229:
    case 230:
    case 231:
    case 232:
    case 234:
      // A cell that is already built on is left alone and still reports 1.
      if (!IsOnMap(x, y) || GetTileId(x, y) >= 13) return 1;
      PlaceBuilding(x, y, k, GetOwner(x, y));
      SetZone(x, y, static_cast<uint8_t>(z));
      return 1;
    case 238:
    case 239:
    case 240:
    case 241:
    case 242:
    case 246: {
      // Rounds down to the even block, so any of its four cells leads to the same building: (13,
      // 9) gives (12, 8).
      const int bx = x & ~1, by = y & ~1;
      if (bx + 1 > 127 || by + 1 > 127) return 0;
      if (GetTileId(s(bx), s(by)) >= 235) return 0;
      // All four cells are tested before the first is cleared, so a refusal leaves the block
      // unchanged.
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const int t = GetTileId(s(bx + i), s(by + j));
          if (t == 221 || t == 222 || t == 224 || GetZone(s(bx + i), s(by + j)) != z) return 0;
        }
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          if (GetTileId(s(bx + i), s(by + j)) >= 13) ClearBigBuildingTile(s(bx + i), s(by + j));
      PlaceBuilding(s(bx), s(by), k, GetOwner(s(bx), s(by)));
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) SetZone(s(bx + i), s(by + j), static_cast<uint8_t>(z));
      return 1;
    }
    default:
      return 1;
  }
}
