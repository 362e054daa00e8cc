// Road access, the traffic trip and the monthly traffic fade. A trip is a
// random walk along the networks, bounded by its length, that leaves its
// density on the traffic layer when it reaches a destination.
#include <algorithm>

#include "engine/city.h"
#include "engine/misc/stack.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/tile_classes.h"

namespace {

// Covers each tile within three steps, counted as |dx| + |dy|, straight lines before diagonals.
// The first match wins, so a road three tiles straight away is taken before one that touches
// diagonally.
constexpr int8_t kAccess[24][2] = {{0, 1},  {1, 0},  {0, -1}, {-1, 0}, {0, 2},  {2, 0},   {0, -2}, {-2, 0},
                                   {0, 3},  {3, 0},  {0, -3}, {-3, 0}, {1, 1},  {-1, 1},  {1, -1}, {-1, -1},
                                   {2, 1},  {-2, 1}, {2, -1}, {-2, -1}, {1, 2}, {-1, 2},  {1, -2}, {-1, -2}};
constexpr int kDirDx[4] = {0, 1, 0, -1};
constexpr int kDirDy[4] = {-1, 0, 1, 0};
// Indexed by the direction just travelled, each mask drops only the way back: after direction 0,
// mask 11 (binary 1011) lacks bit 2, the opposite direction. Keep it in step with kDirDx and
// kDirDy.
constexpr uint8_t kForwardMask[4] = {11, 7, 14, 13};
// Bit n set lets a trip from the indexing zone end in zone n. 0xFFE6 lacks bits 0, 3 and 4, so
// trips from zones 3 and 4 end in none of those zones.
constexpr uint16_t kZoneTripMask[7] = {0xFFFF, 0xFFF8, 0xFFF8, 0xFFE6, 0xFFE6, 0xFF9E, 0xFF9E};

// The kind is the travel state that the rule lambda switches on; the mask holds the directions not
// yet tried from that tile.
struct Leg {
  uint8_t kind;
  uint8_t mask;
};

enum : int { kMoved, kDone, kRefused };

}  // namespace

// Tests the same offsets and tiles as the start search in SpawnTraffic, so a result of 1 means a
// trip from here has a starting tile.
int32_t CCity::FindTransportTile(int16_t x, int16_t y) {
  for (const auto& o : kAccess) {
    const int nx = x + o[0], ny = y + o[1];
    if (!IsOnMap(nx, ny)) continue;
    const int t = GetTileId(static_cast<int16_t>(nx), static_cast<int16_t>(ny));
    if (IsRoadClass(t) || t == 236 || t == 237 || t == 233) return 1;
  }
  return 0;
}

// Returns 1 only when a destination is reached. With density 0 the walk still runs and reports its
// result, but leaves no traffic or counts.
int32_t CCity::SpawnTraffic(int16_t x, int16_t y, int32_t zone, int32_t density, int32_t length) {
  int sx = 0, sy = 0, startKind = -1;
  for (const auto& o : kAccess) {
    const int nx = x + o[0], ny = y + o[1];
    if (!IsOnMap(nx, ny)) continue;
    const int t = GetTileId(static_cast<int16_t>(nx), static_cast<int16_t>(ny));
    if (IsRoadClass(t)) startKind = 0;
    else if (t == 236) startKind = 8;
    else if (t == 237) startKind = 10;
    else if (t == 233) startKind = 11;
    if (startKind >= 0) {
      sx = nx;
      sy = ny;
      break;
    }
  }
  if (startKind < 0) return 0;
  const uint16_t destinations = kZoneTripMask[std::clamp(zone, 0, 6)];

  // Runs parallel to the ring: legs[top] describes the point at its back, so both must grow and
  // shrink together. The array is static and shared by all calls, so two trips must not overlap.
  static Leg legs[Stack::kSlots];
  int top = 0;
  Stack::Local ring;
  ring.Reset(sx, sy);
  legs[0] = {static_cast<uint8_t>(startKind), 15};
  int cx = sx, cy = sy;
  // The step is odd, so adding it modulo 4 visits all four directions in four tries, whatever the
  // first direction was.
  const int32_t step = 1 + 2 * Rand(2);
  int32_t spent = 0;
  bool done = false;
  if (density == 1) length -= length / 4;

  // Decides from the current kind and the tile ahead. A kDone tile is never pushed, so the
  // destination itself receives no traffic.
  auto rule = [&](int kind, int qx, int qy, int& newKind, int& cost) -> int {
    const int16_t qxs = static_cast<int16_t>(qx), qys = static_cast<int16_t>(qy);
    const int t = GetTileId(qxs, qys);
    auto zoneTest = [&]() { return (destinations >> (GetZone(qxs, qys) & 15)) & 1; };
    auto go = [&](int k, int c) {
      newKind = k;
      cost = c;
      return kMoved;
    };
    switch (kind) {
      // Kinds 4 to 7 mirror 0 to 3 at their own costs: ten plain road tiles cost 30 in kind 0 but
      // 20 in kind 4. The zone test comes first, so a matching zone ends the trip whatever tile
      // stands there.
      case 0:
      case 4: {
        const bool bus = kind == 4;
        if (zoneTest()) return kDone;
        if (IsTunnelClass(t)) return go(bus ? 6 : 2, bus ? 2 : 3);
        if (IsBridgeClass(t)) return go(bus ? 7 : 3, bus ? 2 : 3);
        if (IsOnRamp(t)) return go(bus ? 5 : 1, 2);
        if (IsRoadClass(t)) return go(bus ? 4 : 0, bus ? 2 : 3);
        if (t == 236) return go(bus ? 9 : 8, 4);
        if (t == 237) return go(10, 4);
        if (t == 233) return go(11, 4);
        if (t > 250) return kDone;
        return kRefused;
      }
      case 1:
      case 5:
        if (IsHighwayClass(t)) return go(kind, 1);
        if (IsOnRamp(t)) return go(kind == 1 ? 0 : 4, 1);
        return kRefused;
      // Inside a tunnel the altitude bits decide, not the surface tile, so the walk passes beneath
      // whatever is built above.
      case 2:
      case 6:
        if (m_altitude.rows[qx][qy] & kAltExtraMask) return go(kind, kind == 2 ? 3 : 2);
        if (IsRoadClass(t)) return go(kind == 2 ? 0 : 4, kind == 2 ? 3 : 2);
        return kRefused;
      case 3:
      case 7:
        if (IsBridgeClass(t)) return go(kind, kind == 3 ? 3 : 2);
        if (IsRoadClass(t)) return go(kind == 3 ? 0 : 4, kind == 3 ? 3 : 2);
        return kRefused;
      case 8:
        if (zoneTest()) return kDone;
        if (t == 236) return go(8, 4);
        if (IsRoadClass(t)) return go(4, 2);
        return kRefused;
      case 9:
        if (zoneTest()) return kDone;
        if (t == 236 || t == 237) return go(9, 4);
        if (IsRoadClass(t)) return go(0, 3);
        return kRefused;
      // A ride has to leave through a station: 10 leads to 12 and 11 to 13, and both come out as
      // kind 9, which can test zones again.
      case 10:
        if (t == 237) return go(10, 4);
        if (IsRailClass(t)) return go(12, 1);
        return kRefused;
      case 11:
        if (IsSubwayPiece(GetUnderPiece(qxs, qys))) return go(13, 1);
        return kRefused;
      case 12:
        if (t == 237) return go(9, 4);
        if (IsRailClass(t)) return go(12, 1);
        if (t > 250) return kDone;
        return kRefused;
      case 13:
        if (t == 233) return go(9, 4);
        if (IsSubwayPiece(GetUnderPiece(qxs, qys))) return go(13, 1);
        return kRefused;
      default:
        return kRefused;
    }
  };

  while (spent < length && !done) {
    int32_t d = Rand(4);
    bool moved = false;
    for (int tryNo = 0; tryNo < 4 && !moved && !done; ++tryNo) {
      d = (d + step) % 4;
      Leg& cur = legs[top];
      if (!(cur.mask & (1 << d))) continue;
      // Cleared before the attempt, so a direction that fails or leads to a dead end is not tried
      // again after backtracking.
      cur.mask = static_cast<uint8_t>(cur.mask & ~(1 << d));
      const int qx = cx + kDirDx[d], qy = cy + kDirDy[d];
      if (!IsOnMap(qx, qy)) {
        // Stepping off the map counts as arrival only from a tile carrying the edge link mark.
        if (GetTextIndex(static_cast<int16_t>(cx), static_cast<int16_t>(cy)) == EDGE_LINK_MARK) done = true;
        continue;
      }
      int newKind = 0, cost = 0;
      const int r = rule(cur.kind, qx, qy, newKind, cost);
      if (r == kDone) {
        done = true;
      } else if (r == kMoved) {
        spent += cost;
        ring.Push(qx, qy);
        // Bridges allow only straight on. Kind 11 may leave in all four directions, since the line
        // below need not follow the approach on the surface.
        const uint8_t mask = newKind == 3 || newKind == 7 ? static_cast<uint8_t>(1 << d)
                             : newKind == 11              ? 15
                                                          : kForwardMask[d];
        // When the array is full, the last entry is overwritten rather than written past the end.
        if (top + 1 < Stack::kSlots) ++top;
        legs[top] = {static_cast<uint8_t>(newKind), mask};
        cx = qx;
        cy = qy;
        moved = true;
      }
    }
    if (moved || done) continue;
    // Backtrack: the distance spent on a dead end is not given back.
    for (;;) {
      ring.PopBack();
      --top;
      if (top < 0) break;
      const StackPoint p = ring.PeekBack();
      cx = p.x;
      cy = p.y;
      // Stop at the nearest earlier tile with an untried direction; running out of tiles ends the
      // trip as a failure.
      if (legs[top].mask != 0) break;
    }
    if (top < 0) {
      spent = length;
      break;
    }
  }

  if (done && density > 0) {
    bool bus = false, rail = false, subway = false;
    while (!ring.IsEmpty()) {
      const StackPoint p = ring.PopBack();
      const int kind = top >= 0 ? legs[top].kind : 0;
      --top;
      if (kind == 0 || kind == 1 || kind == 3) {
        // One traffic cell covers 2 by 2 tiles, so two road tiles of the trip in the same cell add
        // the density twice, up to 255.
        const int16_t tx = static_cast<int16_t>(p.x / 2), ty = static_cast<int16_t>(p.y / 2);
        SetTraffic(tx, ty, static_cast<uint8_t>(std::min(255, GetTraffic(tx, ty) + density)));
      }
      bus |= kind == 8;
      rail |= kind == 10;
      subway |= kind == 11;
    }
    // The flags count a trip once per service, however many stops it passed.
    if (bus) m_nValueF += static_cast<uint32_t>(density);
    if (rail) m_nValueG += static_cast<uint32_t>(density);
    if (subway) m_nValueH += static_cast<uint32_t>(density);
  }
  return done ? 1 : 0;
}

void CCity::DecayTraffic() {
  m_nSimValue[1] = 0;
  if (g_pPlayerList)
    for (CPlayer* p : g_pPlayerList->GetPlayers()) p->SetTrafficTotal(0);
  for (int16_t X = 0; X < 64; ++X) {
    for (int16_t Y = 0; Y < 64; ++Y) {
      int32_t t = m_traffic.rows[X][Y];
      // Integer division makes 100 fade to 75, while values below 4 stay as they are.
      t -= t / 4;
      SetTraffic(X, Y, static_cast<uint8_t>(t));
      m_nSimValue[1] += static_cast<uint32_t>(t);
      // The whole cell is credited to the owner of its first tile, at (2X, 2Y).
      if (g_pPlayerList) g_pPlayerList->GetTileOwner(2 * X, 2 * Y)->AddTrafficTotal(t);
    }
  }
}
