// Terrain generation and the sea level: a midpoint-displacement height field
// with a coast and a river cut in, smoothed, rescaled and slope-limited, then
// forests, salt water and creeks. The draw order decides the landscape.
#include <algorithm>

#include "engine/city.h"
#include "engine/random.h"
#include "engine/terrain.h"

namespace {

// The generator's own flags and edge height; the city-file reader has its own.
int32_t s_genCoast = 0;
int32_t s_genRiver = 0;  // kept for the generator's edge rule, which reads only the coast
int32_t s_edgeHeight = 0;

// Indexed by the mask of water neighbours: 1 for y-1, 2 for x+1, 4 for y+1, 8 for x-1. There is no
// entry for 15, because UpdateWaterTiles settles that case from the diagonals.
constexpr uint8_t kWaterShape[15] = {13, 21, 18, 8, 19, 16, 5, 1, 20, 7, 17, 4, 6, 3, 2};
constexpr int kCreekDx[4] = {-1, 0, 1, 0};
constexpr int kCreekDy[4] = {0, 1, 0, -1};
// Added to the current heading, these try straight on first, then the two sides, and back last.
// From heading 1 the order is 1, 2, 0, 3.
constexpr int kCreekTurn[4] = {0, 1, 3, 2};
constexpr int kSlopeDx[4] = {0, 1, 0, -1};
constexpr int kSlopeDy[4] = {-1, 0, 1, 0};

int32_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }

}  // namespace

TerrainOptions ClampTerrainOptions(TerrainOptions o) {
  o.hills = std::clamp(o.hills, kMinHills, kMaxHills);
  o.water = std::clamp(o.water, kMinWater, kMaxWater);
  o.trees = std::clamp(o.trees, kMinTrees, kMaxTrees);
  o.seaLevel = std::clamp(o.seaLevel, 0, kMaxSeaLevel);
  return o;
}

// Turns a tile into surface water, or picks a new shape for one that is water already. Only a tile
// that was dry goes on to its neighbours, and those are water, so the recursion stops one level
// down.
void CCity::UpdateWaterTiles(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const uint8_t t = GetTerrain(x, y);
  // 62 is 48 + 14, the code a sloped tile (1 to 15) gets below. Such a tile keeps it whatever its
  // neighbours become.
  if (t == 46 || t == 62) return;
  uint8_t shape;
  if (t >= 1 && t <= 15) {
    shape = 14;
  } else {
    auto water = [this](int nx, int ny) { return IsOnMap(nx, ny) && IsWater(nx, ny) ? 1 : 0; };
    const int m = water(x, y - 1) | water(x + 1, y) << 1 | water(x, y + 1) << 2 | water(x - 1, y) << 3;
    if (m != 15) {
      shape = kWaterShape[m];
    } else {
      // With water on all four sides, a single land diagonal selects shape 9 to 12. None, or two
      // and more, gives 0: land at both x-1, y-1 and x+1, y+1 makes d = 5, which matches no case.
      auto land = [this](int nx, int ny) { return IsOnMap(nx, ny) && !IsWater(nx, ny) ? 1 : 0; };
      int d = 0;
      if (y > 0) d |= land(x - 1, y - 1) | land(x + 1, y - 1) << 1;
      if (y < 127) d |= land(x + 1, y + 1) << 2 | land(x - 1, y + 1) << 3;
      shape = d == 1 ? 9 : d == 2 ? 10 : d == 4 ? 11 : d == 8 ? 12 : 0;
    }
  }
  if (t < 16) {
    SetTerrain(x, y, static_cast<uint8_t>(48 + shape));
  } else if (t >= 48) {
    if (t - 48 == shape) return;
    SetTerrain(x, y, static_cast<uint8_t>(48 + shape));
  } else if (t >= 32) {
    if ((t & 15) == (shape & 15)) return;
    SetTerrain(x, y, static_cast<uint8_t>(t - 16));
  }
  if (IsWater(x, y)) return;
  SetTileAt(x, y, 0);
  // The water lies at the height of the ground, not at sea level, so a creek can run over high
  // land.
  SetWaterHeight(x, y, static_cast<uint16_t>(LandHeight(*this, x, y)));
  SetWater(x, y);
  static constexpr int kDx[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
  static constexpr int kDy[8] = {0, 1, 0, -1, -1, -1, 1, 1};
  // Water tiles next to this one were shaped while it was still dry, so their masks are out of
  // date now.
  for (int i = 0; i < 8; ++i) {
    const int nx = x + kDx[i], ny = y + kDy[i];
    if (IsOnMap(nx, ny) && IsWater(nx, ny)) UpdateWaterTiles(static_cast<int16_t>(nx), static_cast<int16_t>(ny));
  }
}

// The low four bits of a terrain code keep the slope shape while the band above them tells the
// depth. At level 5, a tile with code 3 becomes 35 at height 4 and 19 at height 3, and returns to
// 3 when the water falls below it.
void CCity::SetWaterLevel(int32_t level) {
  const int32_t L = std::clamp(level, 0, kMaxSeaLevel);
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      const int32_t h = LandHeight(*this, x, y);
      const uint8_t t = GetTerrain(x, y);
      if (h < L) {
        SetWaterHeight(x, y, static_cast<uint16_t>(L));
        const uint8_t id = GetTileId(x, y);
        if (id >= 6 && id <= 13) SetTileAt(x, y, 0);
        SetWater(x, y);
        uint8_t code;
        if (t >= 48) code = 16;
        else if (h == L - 1 && t != 0) code = static_cast<uint8_t>(32 + (t & 15));
        else code = static_cast<uint8_t>(16 + (t & 15));
        SetTerrain(x, y, code);
      } else if (IsWater(x, y)) {
        ClearWater(x, y);
        if (t < 48) {
          SetWaterHeight(x, y, static_cast<uint16_t>(L));
          SetTerrain(x, y, static_cast<uint8_t>(t & 15));
        }
      }
    }
  }
}

void CCity::RaiseWaterLevel() {
  if (g_nSeaLevel > 30) return;
  ++g_nSeaLevel;
  SetWaterLevel(g_nSeaLevel);
}

void CCity::LowerWaterLevel() {
  if (g_nSeaLevel < 1) return;
  --g_nSeaLevel;
  SetWaterLevel(g_nSeaLevel);
}

void CCity::CarveCreek(int16_t x0, int16_t y0, int32_t steps) {
  int x = x0, y = y0;
  int h = 1;
  UpdateWaterTiles(static_cast<int16_t>(x), static_cast<int16_t>(y));
  if (steps == 0 || !IsOnMap(x, y)) return;
  for (;;) {
    --steps;
    int32_t L = LandHeight(*this, x, y);
    // Water on a slope counts as one level higher than its land height. The creek can therefore go
    // on to any neighbour of equal land height that is not sea, and to a flat dry one that is a
    // level higher.
    if (GetTerrain(x, y) == 62) L += 1;
    int taken = -1;
    int nx = 0, ny = 0;
    for (int k = 0; k < 4; ++k) {
      const int dir = (h + kCreekTurn[k]) % 4;
      nx = x + kCreekDx[dir];
      ny = y + kCreekDy[dir];
      // The first off-map neighbour ends the creek, even when directions not yet tried are still
      // on the map.
      if (!IsOnMap(nx, ny)) return;
      const int32_t L2 = LandHeight(*this, nx, ny);
      const uint8_t t2 = GetTerrain(nx, ny);
      // Higher ground is passed over, and a code from 16 to 47 ends the creek in existing water.
      // Ground at the same level is taken only with code 0, which keeps the creek from turning
      // back onto its own tiles.
      if (L2 > L) continue;
      if (t2 >= 16 && t2 < 48) return;
      if (L2 < L || t2 == 0) {
        taken = k;
        break;
      }
    }
    if (taken < 0) return;
    UpdateWaterTiles(static_cast<int16_t>(nx), static_cast<int16_t>(ny));
    x = nx;
    y = ny;
    h = (h + kCreekTurn[taken]) % 4;
    // Unless the draw is 0, the heading swings by 1 or 3, a quarter turn to either side. This
    // changes only the order in which the next step tries its neighbours, and makes the creek
    // wind.
    if (Rand(3) != 0) h = (h + 2 * Rand(2) + 1) % 4;
    // Tested after the draws above, so the last step uses up random numbers too. Moving the test
    // up would change every later creek.
    if (steps == 0) return;
  }
}

void CCity::LimitSlopes() {
  for (int16_t x = 0; x < kMapSize; ++x)
    for (int16_t y = 0; y < kMapSize; ++y) LimitSlopeAt(x, y);
}

// Takes one level off a tile that stands two or more above a 4-neighbour, then visits the
// neighbours that are now higher, since the drop may have made them too steep. A tile at 5 beside
// a 3 falls to 4, and its neighbour at 6 then falls to 5.
void CCity::LimitSlopeAt(int16_t x, int16_t y) {
  int32_t h = LandHeight(*this, x, y);
  bool steep = false;
  for (int i = 0; i < 4 && !steep; ++i) {
    const int nx = x + kSlopeDx[i], ny = y + kSlopeDy[i];
    if (IsOnMap(nx, ny) && LandHeight(*this, nx, ny) + 1 < h) steep = true;
  }
  if (!steep) return;
  h -= 1;
  SetLandHeight(x, y, static_cast<uint16_t>(h));
  for (int i = 0; i < 4; ++i) {
    const int nx = x + kSlopeDx[i], ny = y + kSlopeDy[i];
    if (IsOnMap(nx, ny) && LandHeight(*this, nx, ny) > h) LimitSlopeAt(static_cast<int16_t>(nx), static_cast<int16_t>(ny));
  }
}

void CCity::SmoothAltitudeBlock(int16_t x, int16_t y) {
  // The offsets go round the eight neighbours and end on the tile itself. UpdateTileTerrain can
  // raise a tile, so the centre is worked out after its ring.
  static constexpr int kDx[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  static constexpr int kDy[9] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};
  for (int i = 0; i < 9; ++i) UpdateTileTerrain(static_cast<int16_t>(x + kDx[i]), static_cast<int16_t>(y + kDy[i]));
}

void CCity::PlantForests(int32_t clusters) {
  for (int32_t n = 0; n < clusters; ++n) {
    const int32_t cx = Rand(128);
    const int32_t cy = Rand(128);
    const int32_t k = Rand(64);
    for (int32_t i = 0; i < k; ++i) {
      // The two draws stand in separate statements because C++ does not fix the order of calls
      // within one expression. Their difference runs from -4 to 4 and favours the middle of the
      // cluster.
      int32_t x = cx + Rand(5);
      x -= Rand(5);
      int32_t y = cy + Rand(5);
      y -= Rand(5);
      if (!IsOnMap(x, y) || IsWater(static_cast<int16_t>(x), static_cast<int16_t>(y))) continue;
      const uint8_t t = GetTileId(static_cast<int16_t>(x), static_cast<int16_t>(y));
      // Repeated hits move a tile up through ids 6 to 12, and ids above 12 are left alone. Bare
      // ids up to 5 start at 6 or 7.
      if (t > 12) continue;
      int32_t to;
      if (t <= 5) to = 6 + Rand(2);
      else if (t <= 10) to = t + 1;
      else to = 11 + Rand(2);
      SetTileAt(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(to));
    }
  }
}

void CCity::SeedHeightField(int32_t range) {
  for (int16_t x = 0; x < kMapSize; x += 16)
    for (int16_t y = 0; y < kMapSize; y += 16) SetAltitudeWord(x, y, static_cast<uint16_t>(1 + Rand(range)));
  // Each pass halves the spacing and reads the points set by the pass before, so the order cannot
  // change. The second argument is twice the step less one, the mask of the coarser grid.
  MakeHeightField(8, 15);
  MakeHeightField(4, 7);
  MakeHeightField(2, 3);
  MakeHeightField(1, 1);
}

void CCity::MakeHeightField(int32_t s, int32_t m) {
  auto A = [this](int x, int y) -> int32_t { return GetAltitudeSafe(static_cast<int16_t>(x), static_cast<int16_t>(y)); };
  for (int x = 0; x < kMapSize; x += s) {
    for (int y = 0; y < kMapSize; y += s) {
      // Points on the coarser grid already have their height. The others take the mean of the
      // neighbours s away plus a draw: 10 and 13 with a draw of 3 give 3 + 11 = 14.
      if ((x & m) == 0 && (y & m) == 0) continue;
      const int32_t r = Rand(s);
      int32_t h;
      if ((y & m) == 0) h = r + (A(x - s, y) + A(x + s, y)) / 2;
      else if ((x & m) == 0) h = r + (A(x, y + s) + A(x, y - s)) / 2;
      else h = r + (A(x - s, y + s) + A(x + s, y + s) + A(x - s, y - s) + A(x + s, y - s)) / 4;
      if (h < 1) h = 1;
      SetAltitudeWord(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(h));
    }
  }
}

uint16_t CCity::GetAltitudeSafe(int16_t x, int16_t y) {
  const uint16_t edge = static_cast<uint16_t>(s_edgeHeight);
  if (x < 0) return edge;
  // With a coast the land beyond x = 127 counts as 0, which pulls the heights down on that side.
  if (x >= kMapSize) return s_genCoast ? 0 : edge;
  if (y < 0 || y >= kMapSize) return edge;
  return m_altitude.rows[x][y];
}

void CCity::SmoothTerrain() {
  // The copy lets every tile average unsmoothed neighbours; working in place would mix in values
  // already changed. An off-map neighbour counts as the tile itself, so borders are not dragged
  // down.
  for (int16_t x = 0; x < kMapSize; ++x)
    for (int16_t y = 0; y < kMapSize; ++y) SetTMap(x, y, m_altitude.rows[x][y]);
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      const uint32_t c = m_tmap.rows[x][y];
      auto at = [&](int nx, int ny) -> uint32_t { return IsOnMap(nx, ny) ? m_tmap.rows[nx][ny] : c; };
      const uint32_t s = at(x - 1, y) + at(x, y - 1) + at(x + 1, y) + at(x, y + 1);
      SetAltitudeWord(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>((c + s / 4) / 2));
    }
  }
}

void CCity::MakeCoast(int32_t L) {
  int32_t w = 10 + Rand(10);
  for (int16_t y = 0; y < kMapSize; ++y) {
    SetLandHeight(static_cast<int16_t>(128 - w), y, static_cast<uint16_t>(L - 2));
    for (int32_t x = 129 - w; x <= 127; ++x) {
      SetLandHeight(static_cast<int16_t>(x), y, static_cast<uint16_t>(L - 3));
      SetBitsMask(static_cast<int16_t>(x), y, kBitSalt);
    }
    // The strip widens when the draw is above w and narrows when it is below, so its width drifts
    // back towards the middle of 0 to 29.
    const int32_t r = Rand(30);
    if (r > w) ++w;
    if (r < w) --w;
  }
}

void CCity::MakeRiver(int32_t L) {
  int32_t c = 64;
  int32_t d = Rand(3) - 1;
  for (int32_t x = 127; x >= 0; --x) {
    const int16_t xs = static_cast<int16_t>(x);
    for (int32_t y = c - 3; y <= c + 3; ++y) SetLandHeight(xs, static_cast<int16_t>(y), static_cast<uint16_t>(L - 3));
    SetLandHeight(xs, static_cast<int16_t>(c - 4), static_cast<uint16_t>(L - 2));
    SetLandHeight(xs, static_cast<int16_t>(c + 4), static_cast<uint16_t>(L - 2));
    if (Rand(8) == 0) d = Rand(3) - 1;
    c = c + d + Rand(3) - 1;
    // The bed and banks reach from c - 4 to c + 4, so this range keeps them between 1 and 126.
    c = std::clamp(c, 5, 122);
  }
}

// A tile with 0x01 but not 0x04 loses kBitSalt, while a tile with both hands it to y-1 and x-1.
// Those tiles were already scanned in this pass, so the mark moves one tile a pass, four at most.
void CCity::MarkSaltWater() {
  for (int pass = 0; pass < 4; ++pass) {
    for (int16_t y = 1; y < kMapSize; ++y) {
      for (int16_t x = 1; x < kMapSize; ++x) {
        const uint8_t b = TestBits(x, y, 0x05);
        if (b == 0x01) {
          ClearBitsMask(x, y, kBitSalt);
        } else if (b == 0x05) {
          SetBitsMask(x, static_cast<int16_t>(y - 1), kBitSalt);
          SetBitsMask(static_cast<int16_t>(x - 1), y, kBitSalt);
        }
      }
    }
  }
}

void CCity::GenerateTerrain(int32_t coast, int32_t river, int32_t hills, int32_t water, int32_t trees) {
  // Settings from the command line or a peer are kept inside what the
  // generator can carry: no empty draw range, no height above 31.
  TerrainOptions o = ClampTerrainOptions({coast, river, hills, water, trees, 0});
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      SetAltitudeWord(x, y, 0);
      SetTerrain(x, y, 0);
      SetTileAt(x, y, 0);
      ClearWater(x, y);
    }
  }
  // Must be set before SeedHeightField, because GetAltitudeSafe reads them for points beyond the
  // map.
  s_genCoast = o.coast;
  s_genRiver = o.river;
  s_edgeHeight = o.hills + 10;
  g_nOriginVariant = 0;
  SeedHeightField(o.hills + 11);
  g_nSeaLevel = (o.water + 4) / 8;
  if (o.coast || o.river) {
    // MakeCoast and MakeRiver dig down to three below sea level, so a level of 4 keeps the bed at
    // 1 or more.
    g_nSeaLevel = std::max(g_nSeaLevel, 4);
    if (o.coast) MakeCoast(g_nSeaLevel);
    if (o.river) MakeRiver(g_nSeaLevel);
  }
  SmoothTerrain();
  SmoothTerrain();
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      // Halves the relief and flattens the middle: heights 0 to 4 become 1 to 3, 5 to 14 all
      // become 4, and 20 becomes 7.
      int32_t a = static_cast<int32_t>((static_cast<uint32_t>(m_altitude.rows[x][y]) + 3) / 2) - 4;
      if (a < 0) a += 4;
      else if (a < 4) a = 4;
      SetAltitudeWord(x, y, static_cast<uint16_t>(a));
    }
  }
  SmoothTerrain();
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      SetWaterHeight(x, y, 0);
      SetAltitudeExtra(x, y, 0);
    }
  }
  // Slopes have to be settled before UpdateTileTerrain derives codes and water flags from the
  // heights. Forests come after that, because PlantForests skips water.
  LimitSlopes();
  for (int16_t x = 0; x < kMapSize; ++x)
    for (int16_t y = 0; y < kMapSize; ++y) UpdateTileTerrain(x, y);
  PlantForests(o.trees * o.trees / 2);
  if (o.coast) MarkSaltWater();
  const int32_t creeks = o.water / 4;
  for (int32_t i = 0; i < creeks; ++i) {
    // Separate statements fix the draw order as length, y, x. A creek gets 50 to 177 steps.
    const int32_t r3 = Rand(128);
    const int32_t r2 = Rand(128);
    const int32_t r1 = Rand(128);
    CarveCreek(static_cast<int16_t>(r1), static_cast<int16_t>(r2), r3 + 50);
  }
}

int32_t GeneratorEdgeHeight() { return s_edgeHeight; }
