// The monthly pass over the coarse maps: pollution, land value and crime on
// the 64 grid, police, fire, population density and growth on the 32 grid,
// the city centre and the totals. TMap is the pass's scratch layer.
#include <algorithm>
#include <cstdlib>

#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/simulation_state.h"
#include "engine/tile_classes.h"
#include "engine/tile_properties.h"

namespace {

// Each mask goes to TestCityFlags on its own, so a step can weigh one ordinance without regard to
// the others.
constexpr uint32_t kLegalizedGambling = 1u << 2;
constexpr uint32_t kVolunteerFire = 1u << 4;
constexpr uint32_t kNeighborhoodWatch = 1u << 11;
constexpr uint32_t kPollutionControls = 1u << 19;

// The owner of tile (2X, 2Y) stands for the whole 2 by 2 block, so a block split between players
// counts for one of them. Callers test for null, which is also the answer when there is no player
// list.
CPlayer* CellOwner(int X, int Y) { return g_pPlayerList ? g_pPlayerList->GetTileOwner(2 * X, 2 * Y) : nullptr; }

// The layer's words are read back as signed, because attractions and crime can go below zero: -20
// is stored as 65516 and must come back as -20.
int16_t Work(CCity& c, int x, int y) { return static_cast<int16_t>(c.m_tmap.rows[x][y]); }
void SetWork(CCity& c, int x, int y, int32_t v) {
  c.SetTMap(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(static_cast<int16_t>(v)));
}
void AddWork(CCity& c, int x, int y, int32_t v) { SetWork(c, x, y, Work(c, x, y) + v); }

}  // namespace

// The order of the steps matters, since one scratch layer is reused and later steps read earlier
// results. Land value uses this month's pollution but last month's crime and density, as those are
// rewritten further down. Crime then uses the new density, police cover and land value.
void CCity::UpdateMaps() {
  // 1. Totals.
  if (g_pPlayerList)
    for (CPlayer* p : g_pPlayerList->GetPlayers()) {
      // Later steps add to these totals cell by cell, so they must start from zero or each month
      // would pile onto the last.
      p->SetPollutionTotal(0);
      p->SetCrimeTotal(0);
      p->SetLandValueTotal(0);
    }
  m_nSimValue[0] = 0;

  // 2. Pollution sources.
  for (int X = 0; X < 64; ++X) {
    for (int Y = 0; Y < 64; ++Y) {
      // Last month's pollution carries over and a fifth of the traffic joins it: pollution 60 with
      // traffic 50 starts the cell at 70 before its four tiles count.
      int32_t s = m_pollution.rows[X][Y] + m_traffic.rows[X][Y] / 5;
      for (int i = 0; i < 4; ++i) {
        // The low bit of i steps x and the high bit steps y, giving (0,0), (1,0), (0,1) and (1,1)
        // within the block.
        const int t = m_tile.rows[2 * X + (i & 1)][2 * Y + (i >> 1)];
        if (t >= 112) s += TilePropertiesOf(t).pollution;
        else if (t == 5) s += 200;
      }
      // Sources are kept apart from m_pollution because the next step overwrites that map while
      // neighbouring cells still need the unsmoothed values.
      SetWork(*this, X, Y, s);
    }
  }

  // 3. Pollution.
  const int16_t w = static_cast<int16_t>(m_bWaterTreated - m_nSavedValue[0] + 4 + (TestCityFlags(kPollutionControls) ? 1 : 0));
  static constexpr int kDx[4] = {-1, 1, 0, 0};
  static constexpr int kDy[4] = {0, 0, -1, 1};
  for (int X = 0; X < 64; ++X) {
    for (int Y = 0; Y < 64; ++Y) {
      // The divisor starts at w, or at 1 if w is lower, so the division below can't be by zero.
      // With w at 4, an inner cell ends with 8: a source of 100 among four of 50 gives (200 + 200)
      // / 8 = 50. A larger w thins pollution everywhere.
      int32_t n = std::max<int32_t>(w, 1);
      int32_t sum = 2 * Work(*this, X, Y);
      for (int i = 0; i < 4; ++i) {
        const int nx = X + kDx[i], ny = Y + kDy[i];
        // A neighbour off the grid is left out of the divisor as well as the sum, so a corner cell
        // with w at 4 divides by 6.
        if (nx < 0 || nx > 63 || ny < 0 || ny > 63) continue;
        sum += Work(*this, nx, ny);
        ++n;
      }
      const int32_t P = std::min(sum / n, 255);
      SetPollution(static_cast<int16_t>(X), static_cast<int16_t>(Y), static_cast<uint8_t>(P));
      m_nSimValue[0] += static_cast<uint32_t>(P);
      if (CPlayer* o = CellOwner(X, Y)) o->AddPollutionTotal(P);
    }
  }

  // 4. City centre.
  uint32_t n = 0, sx = 0, sy = 0;
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      if (m_tile.rows[x][y] < 112) continue;
      ++n;
      sx += static_cast<uint32_t>(x);
      sy += static_cast<uint32_t>(y);
      ClearMarked(x, y);
    }
  }
  // Doubling n turns tile coordinates into 64-grid ones, and the added 2 keeps a city without
  // buildings from dividing by zero. Ten buildings averaging x = 64 give 640 / 22 = 29.
  const int32_t cx = static_cast<int32_t>(sx / (2 * n + 2));
  const int32_t cy = static_cast<int32_t>(sy / (2 * n + 2));
  // The centre is published in tile units, so the 29 above is stored as 58, while land value below
  // goes on using the 64-grid figure.
  SetCityValueD(static_cast<uint32_t>(2 * cx));
  SetCityValueE(static_cast<uint32_t>(2 * cy));

  // 5. Attractions: A at (0..31, 0..31), B at (32..63, 0..31).
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) {
      SetWork(*this, x, y, 0);
      SetWork(*this, x + 32, y, 0);
    }
  g_nDevelopedTiles = 0;
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      const int t = m_tile.rows[x][y];
      // An attraction cell gathers 4 by 4 tiles, so sixteen empty dry tiles give it 64 in A and
      // nothing in B.
      const int ax = x / 4, ay = y / 4;
      if (t == 0) {
        if (IsWater(x, y)) {
          AddWork(*this, ax, ay, 12);
          AddWork(*this, ax + 32, ay, 12);
        } else {
          AddWork(*this, ax, ay, 4);
        }
      } else if (t == 213) {
        AddWork(*this, ax, ay, 40);
      } else if (t >= 6 && t <= 13) {
        AddWork(*this, ax, ay, 20);
      } else if (t >= 1 && t <= 5) {
        AddWork(*this, ax, ay, -20);
      }
      if (t >= 29 || GetZone(x, y) != 0) {
        // One built or zoned tile marks its whole 64-grid cell, hence the halved coordinates. Land
        // value and crime treat unmarked cells as empty. The counter beside it counts tiles, not
        // cells.
        SetMarked(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2));
        ++g_nDevelopedTiles;
      }
      if (TestBits(x, y, kBitWatered)) {
        AddWork(*this, ax, ay, 4);
        AddWork(*this, ax + 32, ay, 4);
      }
      const uint8_t terrain = GetTerrain(x, y);
      if (terrain >= 1 && terrain <= 15) AddWork(*this, ax, ay, 12);
    }
  }

  // 6. Land value.
  m_nSimValue[2] = 0;
  auto average = [this](int c32x, int c32y, int offset) {
    int32_t sum = Work(*this, c32x + offset, c32y);
    int32_t count = 1;
    for (int i = 0; i < 4; ++i) {
      const int nx = c32x + kDx[i], ny = c32y + kDy[i];
      // The range test comes before the offset is added, so a lookup at the edge of one attraction
      // half can't stray into the other.
      if (nx < 0 || nx > 31 || ny < 0 || ny > 31) continue;
      sum += Work(*this, nx + offset, ny);
      ++count;
    }
    return sum / count;
  };
  for (int X = 0; X < 64; ++X) {
    for (int Y = 0; Y < 64; ++Y) {
      const int16_t xs = static_cast<int16_t>(X), ys = static_cast<int16_t>(Y);
      // An unmarked cell is set to 0 and adds nothing to the city's or a player's total.
      if (!IsMarked(xs, ys)) {
        SetLandValue(xs, ys, 0);
        continue;
      }
      const int c32x = X / 2, c32y = Y / 2;
      int z = GetZone(static_cast<int16_t>(2 * X), static_cast<int16_t>(2 * Y));
      if (z == 0) z = GetZone(static_cast<int16_t>(2 * X + 1), static_cast<int16_t>(2 * Y + 1));
      // This is 64 at the centre and drops by one per cell walked along either axis. It turns
      // negative far out, which the max calls below cut to zero so that distance alone never
      // lowers a value.
      const int32_t d = 64 - std::abs(cx - X) - std::abs(cy - Y);
      const int32_t pollution = m_pollution.rows[X][Y];
      const int32_t crime = m_crime.rows[X][Y];
      const int32_t density = m_popDensity.rows[c32x][c32y];
      int32_t v;
      if (z == 3 || z == 4) {
        // With an average of 60, d 40, pollution 40, crime 30 and density 90, this gives 60 + 40 -
        // 10 - 10 + 30 = 110.
        v = average(c32x, c32y, 0) + std::max(0, d) - pollution / 4 - crime / 3 + density / 3;
      } else if (z == 5 || z == 6) {
        v = average(c32x, c32y, 32) + (z == 6 ? 21 : 0) + std::max(0, d / 4) - pollution / 16 - crime / 4;
      } else {
        v = average(c32x, c32y, 0) + (density < 64 ? 21 : 0) + std::max(0, d / 2) - pollution / 5 - crime / 3;
      }
      // Integer division makes the halving round up for positive values: 111 loses 55 and stays at
      // 56.
      if (BuildingStateOf(m_tile.rows[2 * X][2 * Y]) == 2) v -= v / 2;
      v = std::clamp(v, 0, 255);
      SetLandValue(xs, ys, static_cast<uint8_t>(v));
      m_nSimValue[2] += static_cast<uint32_t>(v);
      if (CPlayer* o = CellOwner(X, Y)) o->AddLandValueTotal(v);
    }
  }

  // 7. Clear the density accumulator, police and fire.
  for (int16_t x = 0; x < 32; ++x)
    for (int16_t y = 0; y < 32; ++y) {
      // Land value no longer needs the A half, so its cells are reused to add up density. Police
      // and fire are cleared too because the next step only adds to them.
      SetWork(*this, x, y, 0);
      SetPolice(x, y, 0);
      SetFire(x, y, 0);
    }

  // 8. Density, ordinances and stations; the border rows are left out.
  const bool watch = TestCityFlags(kNeighborhoodWatch) != 0;
  const bool volunteers = TestCityFlags(kVolunteerFire) != 0;
  const int32_t policeRate = static_cast<int32_t>(GetBudgetFieldB(5));
  const int32_t fireRate = static_cast<int32_t>(GetBudgetFieldB(6));
  for (int16_t x = 1; x <= 126; ++x) {
    for (int16_t y = 1; y <= 126; ++y) {
      const int t = m_tile.rows[x][y];
      const int16_t c32x = static_cast<int16_t>(x / 4), c32y = static_cast<int16_t>(y / 4);
      if (t >= 112 && t <= 197) {
        AddWork(*this, c32x, c32y, TilePropertiesOf(t).mapDensity);
        // The limit of 254 leaves room for the 2 in a byte. Each building tile adds its own share,
        // so a 4 by 4 cell full of them gains 32.
        if (watch && GetPolice(c32x, c32y) < 254) AddPolice(c32x, c32y, 2);
        if (volunteers && GetFire(c32x, c32y) < 254) AddFire(c32x, c32y, 2);
      } else if (t >= 198) {
        SetWork(*this, c32x, c32y, t >= 251 && t <= 254 ? 12 : 2);
        // A tile without this face bit contributes to density alone and spreads no station cover.
        if (!(GetFace(x, y) & 0x80)) continue;
        if (t == 210) {
          // A rate of 100 with a saved value of 0 gives 250 at the station's cell, or 125 without
          // power, before SpreadOverlayOwned thins it outward.
          int32_t s = policeRate * (static_cast<int32_t>(m_nSavedValue[2]) + 5) / 2;
          if (!IsPowered(x, y)) s /= 2;
          SpreadOverlayOwned(m_police.rows, c32x, c32y, s, GetOwner(x, y), 5);
        } else if (t == 211) {
          int32_t s = fireRate * 5 / 2;
          if (!IsPowered(x, y)) s /= 2;
          SpreadOverlayOwned(m_fire.rows, c32x, c32y, s, GetOwner(x, y), 4);
        }
      }
    }
  }

  // 9. Density and growth.
  for (int16_t x = 0; x < 32; ++x) {
    for (int16_t y = 0; y < 32; ++y) {
      const int32_t fresh = std::min<int32_t>(255, 4 * Work(*this, x, y));
      // The change must be taken before the new density is written over the old one on the next
      // line.
      const int32_t delta = fresh - m_popDensity.rows[x][y];
      SetPopDensity(x, y, static_cast<uint8_t>(std::max(fresh, 0)));
      // Growth keeps seven eighths of itself, gains the density change and drifts towards 128. At
      // 128 with no change it stays at (896 + 128) / 8 = 128, and a rise of 10 lifts it to 138.
      const int32_t g = std::clamp((7 * m_growth.rows[x][y] + 8 * delta + 128) / 8, 0, 255);
      SetGrowth(x, y, static_cast<uint8_t>(g));
    }
  }

  // 10. Crime.
  m_nSimValue[3] = 0;
  const bool gambling = TestCityFlags(kLegalizedGambling) != 0;
  // Works out the crime pressure at q as seen by the owner of p: police there help if both have
  // one owner or a contract of kind 2. Density 120, land value 80 and police 60 give 120 - 20 - 30
  // = 70, or 86 with gambling.
  auto raw = [&](int qx, int qy, int px, int py) -> int32_t {
    if (!IsMarked(static_cast<int16_t>(qx), static_cast<int16_t>(qy))) return 0;
    int32_t r = m_popDensity.rows[qx / 2][qy / 2] - m_landValue.rows[qx][qy] / 4;
    const uint8_t po = GetOwner(static_cast<int16_t>(2 * px), static_cast<int16_t>(2 * py));
    const uint8_t qo = GetOwner(static_cast<int16_t>(2 * qx), static_cast<int16_t>(2 * qy));
    if (qo == po || HasValidContract(po, qo, 2)) r -= m_police.rows[qx / 2][qy / 2] / 2;
    if (gambling) r += 16;
    return static_cast<int16_t>(r);
  };
  for (int X = 0; X < 64; ++X) {
    for (int Y = 0; Y < 64; ++Y) {
      int32_t r = raw(X, Y, X, Y);
      SetWork(*this, X, Y, r);
      int32_t sum = r, count = 1;
      if (X > 0) {
        // Cells behind were last stored on their own visit, so they are seen from their own
        // owner's side, while cells ahead are worked out from this cell's. Each word is written
        // before it is read, so the layer needs no clearing.
        sum += Work(*this, X - 1, Y);
        ++count;
      }
      if (X < 63) {
        const int32_t r2 = raw(X + 1, Y, X, Y);
        SetWork(*this, X + 1, Y, r2);
        sum += r2;
        ++count;
      }
      if (Y > 0) {
        sum += Work(*this, X, Y - 1);
        ++count;
      }
      if (Y < 63) {
        const int32_t r3 = raw(X, Y + 1, X, Y);
        SetWork(*this, X, Y + 1, r3);
        sum += r3;
        ++count;
      }
      // Strong police cover or high land value can take the sum below zero, which counts as no
      // crime.
      const int32_t crime = std::clamp(sum / count, 0, 255);
      SetCrime(static_cast<int16_t>(X), static_cast<int16_t>(Y), static_cast<uint8_t>(crime));
      m_nSimValue[3] += static_cast<uint32_t>(crime);
      if (CPlayer* o = CellOwner(X, Y)) o->AddCrimeTotal(crime);
    }
  }
}

void CCity::AddOverlayCell(uint8_t** rows, int16_t x, int16_t y, int32_t delta) {
  // Cells off the 32 grid are dropped without error, so a spread near the map's edge is simply cut
  // off.
  if (x < 0 || x > 31 || y < 0 || y > 31) return;
  rows[x][y] = static_cast<uint8_t>(std::clamp<int32_t>(rows[x][y] + static_cast<int16_t>(delta), 0, 255));
}

void CCity::AddOverlayCellOwned(uint8_t** rows, int16_t x, int16_t y, int32_t delta, uint8_t owner, int32_t kind) {
  if (x < 0 || x > 31 || y < 0 || y > 31) return;
  // The tile at (4x, 4y) decides for all sixteen tiles of the cell. The range test above comes
  // first so that GetOwner isn't asked about a place off the map.
  const uint8_t o = GetOwner(static_cast<int16_t>(4 * x), static_cast<int16_t>(4 * y));
  if (o != owner && !HasValidContract(owner, o, kind)) return;
  AddOverlayCell(rows, x, y, delta);
}

namespace {
// The ring picks one of the five strengths Spread works out.
struct SpreadOffset {
  int8_t dx, dy, ring;
};
// No offset appears twice, so one spread adds to a cell at most once. It reaches three cells from
// the centre.
constexpr SpreadOffset kSpread[37] = {
    {0, 0, 0},
    {-1, 0, 1}, {1, 0, 1}, {0, -1, 1}, {0, 1, 1},
    {-1, -1, 2}, {1, -1, 2}, {-1, 1, 2}, {1, 1, 2},
    {-2, -1, 3}, {-2, 0, 3}, {-2, 1, 3}, {2, -1, 3}, {2, 0, 3}, {2, 1, 3},
    {-1, -2, 3}, {0, -2, 3}, {1, -2, 3}, {-1, 2, 3}, {0, 2, 3}, {1, 2, 3},
    {-3, -1, 4}, {-3, 0, 4}, {-3, 1, 4}, {3, -1, 4}, {3, 0, 4}, {3, 1, 4},
    {-1, -3, 4}, {0, -3, 4}, {1, -3, 4}, {-1, 3, 4}, {0, 3, 4}, {1, 3, 4},
    {-2, -2, 4}, {-2, 2, 4}, {2, -2, 4}, {2, 2, 4},
};

// Each strength is derived from the one before, ending near 4/5, 3/5, 2/5 and 1/5 of the centre:
// 250 gives 200, 150, 100 and 50. Small values round down at each step.
template <typename Add>
void Spread(int32_t s0, Add add) {
  int32_t s[5];
  s[0] = s0;
  s[1] = s[0] * 4 / 5;
  s[2] = s[1] * 3 / 4;
  s[3] = s[2] * 2 / 3;
  s[4] = s[3] / 2;
  for (const SpreadOffset& o : kSpread) add(o.dx, o.dy, s[o.ring]);
}
}  // namespace

void CCity::SpreadOverlayOwned(uint8_t** rows, int16_t x, int16_t y, int32_t value, uint8_t owner, int32_t kind) {
  Spread(value, [&](int dx, int dy, int32_t v) {
    AddOverlayCellOwned(rows, static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), v, owner, kind);
  });
}

// Spreads with the same falloff as the owned form but adds to cells whoever owns them.
void CCity::SpreadOverlay(uint8_t** rows, int16_t x, int16_t y, int32_t value) {
  Spread(value, [&](int dx, int dy, int32_t v) { AddOverlayCell(rows, static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), v); });
}
