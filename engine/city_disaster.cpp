// Earthquakes, fires, floods, hurricanes and chemical spills. A running
// disaster lives in the TextIndex layer as markers; every disaster step lets
// them spread or fade and rewrites the mask of disasters in progress.
#include "engine/city.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/simulator.h"
#include "engine/tile_classes.h"

namespace {

// Starts disasters and moves them on step by step. The Start methods and Earthquake mark or wreck
// the first cells, and UpdateDisaster then scans the whole map, acting on each fire, flood or
// spill marker it meets. Buildings come down through DemolishBuilding, which in mode 2 leaves fire
// on the old footprint. Fire age, flood time and storm steps are globals shared by all these
// methods, so a new fire or flood also resets those already running.
constexpr uint8_t FIRE_MARK = 255;
constexpr uint8_t FLOOD_MARK = 252;
constexpr uint8_t SPILL_MARK = 251;

// The order runs y - 1, x + 1, y + 1, x - 1. The spiral in StartFire needs each entry to be a
// quarter turn from the one before.
constexpr int kDirDx[4] = {0, 1, 0, -1};
constexpr int kDirDy[4] = {-1, 0, 1, 0};

int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

void QueueStory(CCity& c, const char* key) {
  if (!c.m_pSimulator) return;
  c.m_pSimulator->AddStory(key);
  c.m_pSimulator->SignalNews();
}

void RandomRubble(CCity& c, int x, int y) { c.SetTileAt(S16(x), S16(y), static_cast<uint16_t>(1 + ShiftRand(4))); }

int32_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }

}  // namespace

int32_t CCity::Earthquake() {
  QueueStory(*this, "quake###");
  const int32_t cx = static_cast<int32_t>(m_nDisasterX), cy = static_cast<int32_t>(m_nDisasterY);
  for (int dx = -32; dx <= 32; ++dx) {
    for (int dy = -32; dy <= 32; ++dy) {
      // Each cell of the 65x65 square is hit only when Rand(64) returns 0, so the damage is
      // scattered.
      if (Rand(64) != 0) continue;
      const int x = cx + dx, y = cy + dy;
      if (!IsOnMap(x, y) || GetTileId(S16(x), S16(y)) < 14) continue;
      if (Rand(4) != 0) DemolishBuilding(S16(x), S16(y), 1);
      else BurnTile(S16(x), S16(y), 0);
    }
  }
  return 1;
}

int32_t CCity::StartFire() {
  g_nFireAge = 64;
  // A fire starts near the city centre.
  int16_t x = S16(static_cast<int32_t>(GetCityValueD()) + (Rand(40) % 40) - 20);
  int16_t y = S16(static_cast<int32_t>(GetCityValueE()) + (Rand(40) % 40) - 20);
  QueueStory(*this, "fire####");
  // Walks a square spiral with legs of 1, 1, 2, 2, 3, 3 and so on, growing after every second
  // turn. The first tile of 112 or more that BurnTile accepts becomes the disaster position.
  int d = 0, legLength = 1, steps = 0;
  while (legLength < 64) {
    x = S16(x + kDirDx[d]);
    y = S16(y + kDirDy[d]);
    if (IsOnMap(x, y) && GetTileId(x, y) >= 112 && BurnTile(x, y, 0) == 1) {
      m_nDisasterX = static_cast<uint32_t>(x);
      m_nDisasterY = static_cast<uint32_t>(y);
      return 1;
    }
    if (++steps == legLength) {
      steps = 0;
      if (d & 1) ++legLength;
      d = (d + 1) % 4;
    }
  }
  // With no building set alight on the spiral, random cells are tried, and here any tile that
  // BurnTile accepts will do.
  for (int i = 0; i < 200; ++i) {
    const int16_t rx = S16(static_cast<int32_t>(ShiftRand(128)));
    const int16_t ry = S16(static_cast<int32_t>(ShiftRand(128)));
    if (BurnTile(rx, ry, 0) == 1) {
      m_nDisasterX = static_cast<uint32_t>(rx);
      m_nDisasterY = static_cast<uint32_t>(ry);
      return 1;
    }
  }
  return 0;
}

int32_t CCity::StartFlood() {
  QueueStory(*this, "flood###");
  const int32_t cx = static_cast<int32_t>(m_nDisasterX), cy = static_cast<int32_t>(m_nDisasterY);
  // The square grows from the disaster position, so a near cell with terrain 32 to 47 is found
  // before a farther one. The markers go on its dry neighbours, not on the cell itself.
  for (int r = 0; r < 128; ++r) {
    for (int dx = -r; dx <= r; ++dx) {
      for (int dy = -r; dy <= r; ++dy) {
        const int x = cx + dx, y = cy + dy;
        if (!IsOnMap(x, y)) continue;
        const uint8_t terrain = GetTerrain(S16(x), S16(y));
        if (terrain < 32 || terrain > 47) continue;
        static constexpr int kOrder[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        for (const auto& o : kOrder) {
          const int nx = x + o[0], ny = y + o[1];
          if (IsOnMap(nx, ny) && !IsWater(S16(nx), S16(ny))) SetTextIndex(S16(nx), S16(ny), FLOOD_MARK);
        }
        g_nFloodTime = 60;
        m_nDisasterX = static_cast<uint32_t>(x);
        m_nDisasterY = static_cast<uint32_t>(y);
        return 1;
      }
    }
  }
  // Fallback when the search finds no such terrain: the flood starts on a random flat cell.
  for (int i = 0; i < 200; ++i) {
    const int16_t x = S16(static_cast<int32_t>(ShiftRand(128)));
    const int16_t y = S16(static_cast<int32_t>(ShiftRand(128)));
    if (GetTerrain(x, y) == 0) {
      SetTextIndex(x, y, FLOOD_MARK);
      g_nFloodTime = 60;
      m_nDisasterX = static_cast<uint32_t>(x);
      m_nDisasterY = static_cast<uint32_t>(y);
      return 1;
    }
  }
  return 0;
}

int32_t CCity::StartHurricane() {
  QueueStory(*this, "hurrican");
  // A flood time of 60 outlasts the 50 storm steps, and UpdateDisaster spends storm steps only
  // while flood time is left.
  g_nFloodTime = 60;
  g_nStormSteps = 50;
  for (int i = 0; i < 20; ++i) {
    const int32_t y = static_cast<int32_t>(ShiftRand(128));
    int32_t x = 127;
    for (;;) {
      // Moves in from x = 127 by random strides until it meets a tile of 13 or more. A final x of
      // 0 or below means this row is left alone.
      if (x > 0 && GetTileId(S16(x), S16(y)) >= 13) break;
      x -= static_cast<int32_t>(ShiftRand(20));
      if (x < 0) break;
    }
    if (x > 0) DemolishBuilding(S16(x), S16(y), 8);
  }
  for (int i = 0; i < 100; ++i) {
    const int32_t y = static_cast<int32_t>(ShiftRand(128));
    int32_t x = 127;
    while (x >= 0 && GetTileId(S16(x), S16(y)) < 6) --x;
    if (x > 0) SetTextIndex(S16(x), S16(y), FLOOD_MARK);
  }
  return 1;
}

void CCity::StartSpill(int16_t x, int16_t y) {
  // Cells whose index is MICRO_BASE or more are refused, so a spill does not overwrite what they
  // hold.
  if (IsOnMap(x, y) && GetTextIndex(x, y) < MICRO_BASE) SetTextIndex(x, y, SPILL_MARK);
}

// Returns 1 only if the cell was set on fire. A nonzero force lets tiles below 6 burn as well.
int32_t CCity::BurnTile(int16_t x, int16_t y, int32_t force) {
  if (!IsOnMap(x, y) || IsWater(x, y)) return 0;
  if (GetTileId(x, y) < 6 && force == 0) return 0;
  const uint8_t i = GetTextIndex(x, y);
  if (i >= 51 && i <= 200) {
    // Index 51 to 200 brings down the whole building, and mode 2 puts fire on its other cells too.
    DemolishBuilding(x, y, 2);
  } else if (i >= 201 && i <= 240) {
    return 0;
  } else if (i >= 241 && i <= 249) {
    RandomRubble(*this, x, y);
    return 0;
  } else if (i == EDGE_LINK_MARK) {
    SetTextIndex(x, y, 0);
    // The link is lost with the tile, so its count must drop: slot 1 for roads, slot 0 for the
    // rest.
    uint32_t& links = m_nEdgeLinkCount[IsRoadClass(GetTileId(x, y)) ? 1 : 0];
    --links;
  } else if (i >= 251) {
    return 0;
  }
  SetTextIndex(x, y, FIRE_MARK);
  // One traffic cell covers 2x2 map cells, hence the halved coordinates.
  SetTraffic(S16(x / 2), S16(y / 2), 0);
  return 1;
}

// Floods one cell if its land is no higher than h, the height the water comes from, so water does
// not climb. Terrain 16 to 31 stops it, as do most indexes above 200.
void CCity::SpreadDisaster(int16_t x, int16_t y, int32_t h) {
  if (!IsOnMap(x, y) || LandHeight(*this, x, y) > h) return;
  const uint8_t terrain = GetTerrain(x, y);
  if (terrain >= 16 && terrain <= 31) return;
  const uint8_t i = GetTextIndex(x, y);
  if (i >= 241 && i <= 249) {
    RandomRubble(*this, x, y);
    return;
  }
  if (i > 200) return;
  if (i >= 51) DemolishBuilding(x, y, 4);
  SetTextIndex(x, y, FLOOD_MARK);
  SetTraffic(S16(x / 2), S16(y / 2), 0);
}

void CCity::DemolishBuilding(int16_t x, int16_t y, int32_t mode) {
  if (!IsOnMap(x, y)) return;
  const uint8_t t = GetTileId(x, y);
  if (IsTunnelClass(t)) return;
  int16_t ax = x, ay = y;
  // The origin must be taken before Demolish, which wipes the corner marks the search depends on.
  const int32_t size = GetBuildingOrigin(&ax, &ay, t);
  Demolish(x, y, 0, mode);
  if (mode != 2) return;
  // The fire goes on burning over the whole former footprint.
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      // The origin has the highest y, so y counts down: size 3 at (10, 22) covers x 10 to 12 and y
      // 22 to 20.
      const int fx = ax + i, fy = ay - j;
      if (IsOnMap(fx, fy) && !IsWater(S16(fx), S16(fy))) SetTextIndex(S16(fx), S16(fy), FIRE_MARK);
    }
}

// Puts out one burning cell. Tiles below 97 turn to rubble; above that only a single-cell
// building, with mark 0xF0, is demolished.
void CCity::DemolishTile(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || GetTextIndex(x, y) != FIRE_MARK) return;
  SetTextIndex(x, y, 0);
  const uint8_t t = GetTileId(x, y);
  if (IsTunnelClass(t)) return;
  if (t < 97) {
    Demolish(x, y, 0, 2);
    RandomRubble(*this, x, y);
  } else if (GetFace(x, y) == 0xF0) {
    Demolish(x, y, 0, 2);
  }
}

int32_t CCity::UpdateDisaster() {
  // The low five bits are rebuilt from the markers found in this scan, so a disaster whose last
  // marker is gone drops out of the mask.
  m_nDisastersStarted &= ~0x1Fu;
  if (g_nFloodTime > 0) --g_nFloodTime;
  bool met = false;
  // Markers are changed in place during the scan. Fire spreading from (10, 10) to (11, 10) is met
  // again in this same step, but at (9, 10) it waits for the next.
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      const int16_t xs = S16(x), ys = S16(y);
      const uint8_t index = GetTextIndex(xs, ys);
      if (index == FIRE_MARK) {
        met = true;
        // An old fire burns out. From a starting age of 64, adding 8 for each spread, it takes 24
        // spreads to reach 256.
        if (g_nFireAge >= 256) {
          DemolishTile(xs, ys);
          continue;
        }
        m_nDisastersStarted |= 2;
        if (Rand(4) != 0) continue;
        if (IsWater(xs, ys)) {
          SetTextIndex(xs, ys, 0);
          continue;
        }
        const int32_t r = Rand(16);
        if (r <= 4) {
          static constexpr int kSpread[5][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {0, 1}};
          const int nx = x + kSpread[r][0], ny = y + kSpread[r][1];
          if (IsOnMap(nx, ny)) {
            BurnTile(S16(nx), S16(ny), 0);
            g_nFireAge += 8;
          }
        } else if (r == 5) {
          const uint8_t t = GetTileId(xs, ys);
          if (t < 112) continue;
          DemolishBuilding(xs, ys, 2);
          // DemolishBuilding has just put the fire marker back on this cell, and DemolishTile
          // needs that marker before it will act.
          DemolishTile(xs, ys);
          // By GetBuildingOrigin these tiles have sizes 1, 2 and 3, so a spill is tried on 1, 4 or
          // 9 cells.
          if (ShiftRand4() == 0 && (t == 133 || t == 159 || t == 188)) {
            int16_t ax = xs, ay = ys;
            const int32_t s = GetBuildingOrigin(&ax, &ay, t);
            StartSpill(ax, ay);
            if (s > 1) {
              StartSpill(ax, S16(ay - 1));
              StartSpill(S16(ax + 1), S16(ay - 1));
              StartSpill(S16(ax + 1), ay);
            }
            if (s > 2) {
              StartSpill(ax, S16(ay - 2));
              StartSpill(S16(ax + 1), S16(ay - 2));
              StartSpill(S16(ax + 2), S16(ay - 2));
              StartSpill(S16(ax + 2), S16(ay - 1));
              StartSpill(S16(ax + 2), ay);
            }
          }
        } else if (GetFire(S16(x / 4), S16(y / 4)) + g_nFireAge > Rand(256)) {
          // Reached more easily as the fire ages or where GetFire is higher; one cell of that
          // layer covers 4x4 map cells.
          DemolishBuilding(xs, ys, 2);
          DemolishTile(xs, ys);
        }
      } else if (index == FLOOD_MARK) {
        met = true;
        m_nDisastersStarted |= 4;
        if (g_nFloodTime == 0) {
          if (ShiftRandBit() == 1) {
            SetTextIndex(xs, ys, 0);
            continue;
          }
        }
        // After a start at 60, the first eight steps run with 59 down to 52, so every marker tries
        // to spread. From 51 on, most are skipped.
        if (g_nFloodTime < 52 && Rand(4) != 0) continue;
        if (g_nFloodTime < 30 && Rand(4) == 0) {
          if (GetTileId(xs, ys) >= 112) DemolishBuilding(xs, ys, 4);
          // While flood time remains, the cell just drained can still pass water to a neighbour
          // below.
          SetTextIndex(xs, ys, 0);
        }
        if (g_nFloodTime > 0) {
          static constexpr int kOrder[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
          const int32_t r = Rand(4);
          const int nx = x + kOrder[r][0], ny = y + kOrder[r][1];
          if (IsOnMap(nx, ny)) SpreadDisaster(S16(nx), S16(ny), LandHeight(*this, x, y));
        }
      } else if (index == SPILL_MARK) {
        met = true;
        m_nDisastersStarted |= 0x10;
        if (Rand(2) != 0) continue;
        if (ShiftRand6() == 0) {
          SetTextIndex(xs, ys, 0);
          continue;
        }
        if (IsWater(xs, ys) && Rand(16) == 0) {
          SetTextIndex(xs, ys, 0);
          continue;
        }
        const uint8_t t = GetTileId(xs, ys);
        if (t >= 112 && t <= 197 && BuildingStateOf(t) == 0) {
          int16_t ax = xs, ay = ys;
          const int32_t s = GetBuildingOrigin(&ax, &ay, t);
          AbandonBuilding(ax, ay, s == 3 ? 4 : s == 2 ? 2 : 1, 0);
        }
        const int32_t h = LandHeight(*this, x, y);
        // Picks the lowest neighbour that lies below this cell. With height 5 and neighbours 5, 4,
        // 3 and 6, direction 2 wins; if none is lower, the direction is random.
        int dir = -1;
        int32_t lowest = h;
        for (int d = 0; d < 4; ++d) {
          const int nx = x + kDirDx[d], ny = y + kDirDy[d];
          if (!IsOnMap(nx, ny)) continue;
          const int32_t nh = LandHeight(*this, nx, ny);
          if (nh < lowest) {
            lowest = nh;
            dir = d;
          }
        }
        if (dir < 0) dir = Rand(4);
        // The old marker goes before the new one is set, so a spill moves and does not grow. It
        // ends if the next cell is off the map or refused by StartSpill.
        SetTextIndex(xs, ys, 0);
        const int nx = x + kDirDx[dir], ny = y + kDirDy[dir];
        if (IsOnMap(nx, ny)) StartSpill(S16(nx), S16(ny));
      }
    }
  }
  if (g_nFloodTime != 0 && g_nStormSteps != 0) {
    if (ShiftRandBit() == 0) {
      const int16_t x = S16(static_cast<int32_t>(ShiftRand(128)));
      const int16_t y = S16(static_cast<int32_t>(ShiftRand(128)));
      if (GetTileId(x, y) > 112) DemolishBuilding(x, y, 4);
    }
    --g_nStormSteps;
  }
  // Still 1 when the last markers went out during this very step, because it reports what the scan
  // met.
  return met ? 1 : 0;
}
