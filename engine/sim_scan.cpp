// The zone scan: one sixteenth of the map per call. Networks without funding
// decay, arcologies are rated, zoned land grows, fills, empties and refills,
// and airports and seaports develop.
#include <algorithm>

#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/simulator.h"
#include "engine/tile_classes.h"
#include "platform/trace.h"

namespace {

constexpr int kRailDepot = 237;
// Indexed by building density, 0 for empty land up to 4 for the largest building.
constexpr int32_t kZonePopulation[5] = {0, 1, 8, 12, 36};

// Growth factors come from the command line or a peer: products are formed
// in 64 bits so that no factor can overflow them.
bool Beats(int64_t factor, int64_t pressure, int64_t divisor, int32_t draw) {
  // The quotient is cut to a whole number and must exceed the draw: factor 1, pressure 3000 and
  // divisor 2 give 1500, which beats 1499 but not 1500. The divisor must not be zero; MapScan
  // passes a density of at least 1, or density + 1.
  return (factor * pressure) / divisor > draw;
}

}  // namespace

// a and b are the first column and row, 0 to 3 in the monthly schedule. Draws are taken in tile
// order and many sit behind && tests, so reordering conditions changes which draws later tiles
// receive.
void CSimulator::MapScan(int16_t a, int16_t b) {
  CCity* city = m_ptheCity;
  if (!city) return;
  CCity& c = *city;
  // Fixed for the whole call, so a church placed below does not change it: with three tiles of 247
  // the population must exceed 7500.
  const bool churchFlag = c.GetPopulation() > 2500u * c.m_nTileCount[247];
  const int64_t buildFactor = c.m_nGrowthFactor[0];
  const int64_t abandonFactor = c.m_nGrowthFactor[1];
  const int64_t occupyFactor = c.m_nGrowthFactor[2];
  uint32_t* economyA = c.m_pEconomyA;

  for (int x = a; x < kMapSize; x += 4) {
    for (int y = b; y < kMapSize; y += 4) {
      const int16_t xs = static_cast<int16_t>(x), ys = static_cast<int16_t>(y);
      const int z = c.GetZone(xs, ys);
      const int t = c.GetTileId(xs, ys);
      const uint8_t ownerNumber = c.GetOwner(xs, ys);
      CPlayer* owner = SimPlayer(ownerNumber);
      if (owner) owner->AddExpenseByTool(t, 1);
      auto rate = [&](int row) { return GetPlayerBudgetFieldB(row, ownerNumber); };

      if (z == 0) {
        if (t < ROADBASE) continue;
        if (SRand128() == 0) {
          if (IsRoadClass(t) || IsRailClass(t)) {
            const int32_t v = rate(IsRoadClass(t) ? 10 : 13);
            // A rate of 100 spares the tile and takes no draw. Without a player list the rate
            // reads 0.
            if (v != 100 && Rand(100) >= v) {
              c.SetTileAt(xs, ys, static_cast<uint16_t>(Rand(4) + 1));
              c.ClearBitsMask(xs, ys, kBitConducts);
            }
            continue;
          }
          if (IsBridgeClass(t)) {
            const int32_t v = rate(12);
            // Wind adds to the draw: at rate 80 and wind 35, a draw of 45 or more brings the
            // bridge down.
            if (v != 100 && Rand(50) + c.m_nWind >= v) c.Demolish(xs, ys, 0, 0);
            continue;
          }
          if (IsHighwayClass(t)) {
            // Highways decay as 2x2 blocks anchored at even coordinates, so only a scan with both
            // offsets even touches them, and it also changes neighbours that belong to other
            // scans.
            if ((x & 1) == 0 && (y & 1) == 0) {
              const int32_t v = rate(11);
              if (v != 100 && Rand(100) >= v) {
                static constexpr int kBlock[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                for (const auto& o : kBlock) {
                  const int16_t tx = static_cast<int16_t>(x + o[0]), ty = static_cast<int16_t>(y + o[1]);
                  if (c.TestBits(tx, ty, kBitWater)) c.SetTileAt(tx, ty, 0);
                  else c.SetTileAt(tx, ty, static_cast<uint16_t>(Rand(4) + 1));
                }
              }
            }
            continue;
          }
        } else if (IsRoadClass(t) || IsRailClass(t) || IsBridgeClass(t) || IsHighwayClass(t)) {
          continue;
        }
        if (t < kRailDepot) continue;
        if (t >= 251 && t <= 254 && c.GetFace(xs, ys) == 0x80) {
          const int i = c.GetTextIndex(xs, ys);
          if (i >= MICRO_BASE && i < THINGS_BASE && c.m_pMicroRecords) {
            FiveWordRecord& r = c.m_pMicroRecords[i - MICRO_BASE];
            if (r.building >= 251 && r.building <= 254) {
              // The maps hold one cell per 2x2 tiles. Crime 64, pollution 96 and land value 160
              // give 12 - 2 - 3 + 5 = 12; without power that is 6, and without water as well 3.
              // The clamp keeps a negative sum from wrapping in the byte.
              int32_t rating = 12 - (c.m_crime.rows[x / 2][y / 2] >> 5) - (c.m_pollution.rows[x / 2][y / 2] >> 5) +
                               (c.m_landValue.rows[x / 2][y / 2] >> 5);
              if (!c.IsPowered(xs, ys)) rating /= 2;
              if (!c.TestBits(xs, ys, kBitWatered)) rating /= 2;
              r.third = static_cast<uint8_t>(std::clamp(rating, 0, 12));
            }
          }
        }
        continue;
      }

      if (z >= 1 && z <= 6) {
        int32_t d = 0, s = 0;
        if (t >= HOUSEBASE) {
          // Only a tile with this face bit acts for its building, so the others do not count its
          // population again.
          if (!(c.GetFace(xs, ys) & 0x80)) continue;
          d = BuildingDensityOf(t);
          s = BuildingStateOf(t);
          if (d == 0) continue;  // a large building standing in a zone
        } else if (t >= ROADBASE) {
          continue;
        } else if (!c.FindTransportTile(xs, ys)) {
          continue;
        }
        // Kinds 1 and 2 give class 0, 3 and 4 class 1, 5 and 6 class 2.
        const int zoneClass = (z - 1) / 2;
        int16_t grow, aban;
        // The two pressures sum to 4000: demand -500 gives grow 1500 and aban 2500. The trip is
        // tried only when power is near.
        if (!c.HasPowerNearby(xs, ys) || !c.SpawnTraffic(xs, ys, z, d, TRIPDIST)) {
          grow = 0;
          aban = 4000;
        } else {
          grow = static_cast<int16_t>(c.GetDemand(zoneClass) + 2000);
          aban = static_cast<int16_t>(4000 - grow);
        }
        if (d > 0 && s == 0) {
          const int32_t p = kZonePopulation[d];
          if (economyA) economyA[z] += static_cast<uint32_t>(p);
          if (owner) owner->AddMonthlyCount(static_cast<int16_t>(z), static_cast<int16_t>(p));
          // Density divides the pressure, so larger buildings empty less often. One that stays
          // occupied goes on to the growth test below.
          if (Beats(abandonFactor, aban, d, Rand(32767))) {
            c.AbandonBuilding(xs, ys, d, Rand(2));
            continue;
          }
        } else if (s == 1) {
          // Larger sites take longer: the limit is 8191 at density 1 and 2047 at density 4.
          if (Rand(32767) < 8191 / d) {
            if (churchFlag && (d == 2 || d == 3) && z < 3) c.PlaceChurch(xs, ys);
            else c.ZoneGrowStep(xs, ys, d, zoneClass);
            continue;
          }
        } else if (s == 2) {
          const int32_t p = kZonePopulation[d];
          if (economyA) economyA[7] += static_cast<uint32_t>(p);
          if (owner) owner->AddMonthlyCount(7, static_cast<int16_t>(p));
          if (Beats(occupyFactor, grow, d, Rand(32767))) c.ZoneGrowStep(xs, ys, d, zoneClass);
          else if (Rand(1024) == 0) c.Demolish(xs, ys, 0, 0);
          continue;
        }
        // Odd kinds stop at density 1, even kinds at 4. For kinds below 5 the next density also
        // needs land value: 32 for density 2, 96 for 3 and 192 for 4.
        if (d == 4 || ((z & 1) && d > 0)) continue;
        if (z < 5) {
          const int v = c.m_landValue.rows[x / 2][y / 2];
          if ((d == 1 && v < 32) || (d == 2 && v < 96) || (d == 3 && v < 192)) continue;
        }
        if (Beats(buildFactor, grow, d + 1, Rand(32767))) c.PlaceZoneBuilding(xs, ys, d, z);
        continue;
      }

      if (z == 8) {
        const uint32_t* n = c.m_nTileCount;
        // The first building short of its share is chosen, so the order matters. With fewer than
        // five tiles of 221 and 222, s is 0 and 221 is built first.
        const uint32_t s = (n[221] + n[222]) / 5;
        uint8_t k;
        if (n[238] / 4 >= s) k = 221;
        else if (2 * n[225] < s) k = 225;
        else if (2 * n[234] < s) k = 234;
        else if (n[230] < s) k = 230;
        else if (n[228] / 2 < s) k = 228;
        else if (n[229] / 2 < s) k = 229;
        else if (n[246] / 4 < s) k = 246;
        else k = 238;
        c.DevelopZone(xs, ys, k, z);
        continue;
      }

      if (z == 9) {
        if (Rand(4) != 0) continue;
        const uint32_t* n = c.m_nTileCount;
        // One tile of 224 calls for four of 240, then three of 227, then four of 242, after which
        // 224 is chosen again.
        const uint32_t s = static_cast<uint16_t>(n[224]);
        uint8_t k;
        if (n[242] / 4 >= s) k = 224;
        else if (n[240] / 4 < s) k = 240;
        else if (n[227] / 3 < s) k = 227;
        else k = 242;
        if (!c.DevelopZone(xs, ys, k, z)) c.DevelopZone(xs, ys, 227, z);
        continue;
      }

      // Military and the unused kinds change nothing but still draw.
      if (SRand128() == 0 && IsSubwayPiece(c.GetUnderPiece(xs, ys)) && rate(14) != 100) Rand(100);
    }
  }
}
