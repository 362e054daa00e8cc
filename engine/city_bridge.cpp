// Bridges: measuring a span across water and writing the bridge. The
// builders take a record from a player, so they check it again themselves
// and build only what their own check accepts.
#include "engine/city.h"
#include "engine/city_edit.h"

namespace {

// Gives the set of kinds, one bit each, that suit a span of n tiles. Bit 0x10 is present for
// lengths 5 to 10 only, and bit 0x08 from 7 upwards. Below 2 the set is empty, so no kind can
// pass.
uint16_t AllowedKinds(int n) {
  if (n >= 2 && n <= 4) return 0x07;
  if (n >= 5 && n <= 6) return 0x17;
  if (n >= 7 && n <= 10) return 0x1F;
  if (n >= 11) return 0x0F;
  return 0;
}

// Clearing the lowest set bit leaves zero only for a single bit: 0x04 & 0x03 is 0, but 0x06 & 0x05
// is 0x04.
bool IsSingleKind(uint16_t k) { return k != 0 && (k & (k - 1)) == 0; }

bool IsFlatLand(int code) { return code == 0 || (code >= 64 && code <= 69); }
bool IsSlopedLand(int code) { return code >= 1 && code <= 15; }

// The piece of a span tile i of a bridge of kind k, length n, direction d.
int SpanPiece(uint16_t k, int i, int n, int d) {
  switch (k) {
    case kBridgeWire: return 92;
    case kBridgeRail: {
      // Puts piece 91 on the two tiles either side of the middle: for n = 10, m is 5, so tiles 3,
      // 4, 6 and 7 get 91 and tile 5 gets 90.
      const int m = n / 2;
      return (i >= m - 2 && i <= m + 2 && i != m) ? 91 : 90;
    }
    case kBridgeCauseway: return 87;
    case kBridgeSuspension: {
      // Plain pieces at the ends absorb the remainder so that the middle is whole groups of five.
      // For n = 12, r is 2, h is 1 and e is -1 (division truncates towards zero), leaving tiles 1
      // to 10 as two groups.
      const int r = ((n - 2) % 5) + 2;
      const int h = r / 2;
      const int e = (-1 - r) / 2;
      if (i < h || i >= n + e) return 87;
      const int step = (i - h) % 5;
      // The count is reversed for opposite directions, so the five pieces lie in the same order on
      // the map whichever bank the bridge starts from.
      return (d == kDirYMinus || d == kDirXMinus) ? 81 + step : 85 - step;
    }
    case kBridgeRaised: {
      // For n = 11, q is 3: tiles 3 and 7 get 86, tiles 4 to 6 get 88, and the rest 87.
      const int q = (n + 1) / 4;
      if (i < q) return 87;
      if (i == q || i == n - q - 1) return 86;
      if (i > q && i < n - q - 1) return 88;
      return 87;
    }
    default: return 0;
  }
}

}  // namespace

// Moves the record to the first water tile, then measures to the far bank. On success it stores
// the length and narrows the kind mask, which may end up empty. The position is written back even
// when a later test fails, and a missing shore or a span under two tiles returns 0 without an
// error code.
int32_t CCity::CheckBridge(BridgeRecord* record) {
  m_nLastError = kCityErrorNone;
  if (!record || record->direction > 3) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  const int d = record->direction;
  int x = record->x, y = record->y;
  while (IsOnMap(x, y) && !IsWater(x, y)) {
    x += kDirStepX[d];
    y += kDirStepY[d];
  }
  record->x = static_cast<int16_t>(x);
  record->y = static_cast<int16_t>(y);
  bool shore = false;
  for (int k = 0; k < 4; ++k) {
    const int nx = x + kDirStepX[k], ny = y + kDirStepY[k];
    if (IsOnMap(nx, ny) && !IsWater(nx, ny)) shore = true;
  }
  if (!shore) return 0;
  for (int n = 0;;) {
    // The first tile is exempt and the landing tile is not examined. Later tiles were found to be
    // on the map in the previous round, so this read may precede the bounds test, which matters
    // only for the start.
    if (n > 0 && GetTileId(x, y) != 0) {
      m_nLastError = kCityErrorCrossingBlocked;
      return 0;
    }
    if (!IsOnMap(x, y)) {
      m_nLastError = kCityErrorEdge;
      return 0;
    }
    ++n;
    x += kDirStepX[d];
    y += kDirStepY[d];
    if (!IsOnMap(x, y)) {
      m_nLastError = kCityErrorEdge;
      return 0;
    }
    const int code = GetTerrain(x, y);
    if (code < 16 || code >= 64) {
      if (n < 2) return 0;
      record->kind = static_cast<uint16_t>(record->kind & AllowedKinds(n));
      record->length = static_cast<uint16_t>(n);
      return 1;
    }
  }
}

// Measures in 2x2 blocks on even coordinates. The record's position is not aligned in place, so a
// builder must align its own copy. Length counts blocks from the start up to, but not including,
// the landing block.
int32_t CCity::CheckHighwayBridge(BridgeRecord* record) {
  if (!record || record->direction > 3) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  const int d = record->direction;
  int x = record->x & ~1, y = record->y & ~1;
  bool land = false;
  for (int i = x - 1; i <= x + 2; ++i)
    for (int j = y - 1; j <= y + 2; ++j)
      if (IsOnMap(i, j) && !IsWater(i, j)) land = true;
  if (!land) return 0;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  const int startBlock[4][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
  for (const auto& t : startBlock) {
    if (GetTileId(t[0], t[1]) >= 14) {
      m_nLastError = kCityErrorCannotPlace;
      return 0;
    }
  }
  for (int n = 1;; ++n) {
    x += 2 * kDirStepX[d];
    y += 2 * kDirStepY[d];
    if (!IsOnMap(x, y)) {
      m_nLastError = kCityErrorEdge;
      return 0;
    }
    const int block[4][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
    bool built = false, sloped = false, flat = true;
    for (const auto& t : block) {
      if (GetTileId(t[0], t[1]) >= 14) built = true;
      const int code = GetTerrain(t[0], t[1]);
      if (IsSlopedLand(code)) sloped = true;
      if (!IsFlatLand(code)) flat = false;
    }
    if (built) {
      m_nLastError = kCityErrorCrossingBlocked;
      return 0;
    }
    if (sloped) {
      m_nLastError = kCityErrorShoreTooSteep;
      return 0;
    }
    // All four tiles must be flat for a landing. A block mixing water and flat land is neither
    // sloped nor flat, so the span continues over it.
    if (flat) {
      record->length = static_cast<uint16_t>(n);
      record->kind = kBridgeHighway;
      return 1;
    }
  }
}

int32_t CCity::BuildBridge(BridgeRecord* record) {
  if (!record) return 0;
  // The check runs on a copy, so the caller's record stays unchanged and its requested kind can be
  // compared with the kinds allowed for the measured length.
  BridgeRecord checked = *record;
  if (!CheckBridge(&checked)) return 0;
  const uint16_t k = record->kind;
  if (!IsSingleKind(k) || (k & checked.kind) == 0) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  m_nLastError = kCityErrorNone;
  const int d = checked.direction, n = checked.length;
  int x = checked.x, y = checked.y;
  auto ramp = [&](int cx, int cy, int slope, bool far) {
    // Must run before SetTerrain, since the test needs the old terrain code; the new slope is 1 to
    // 4 and would always pass.
    if (GetTerrain(cx, cy) < 48) SetLandHeight(cx, cy, static_cast<uint16_t>(GetSurfaceHeight(cx, cy)));
    SetTerrain(cx, cy, static_cast<uint8_t>(slope));
    ClearWater(cx, cy);
    switch (k) {
      case kBridgeWire:
        // The far ramp carries the span's power bit, which would stop the placer.
        if (far) ClearBitsMask(cx, cy, kBitConducts);
        PlaceWire(cx, cy);
        break;
      case kBridgeRail: PlaceRail(cx, cy); break;
      case kBridgeCauseway: case kBridgeSuspension: case kBridgeRaised: PlaceRoad(cx, cy); break;
      default: break;
    }
  };
  ramp(x, y, ((d + 1) % 4) + 1, false);
  // Writes n - 1 tiles after the near ramp. The last of them is the tile the far ramp then
  // reshapes, so a bridge of length 5 keeps three span tiles between its ramps.
  for (int i = 0; i <= n - 2; ++i) {
    x += kDirStepX[d];
    y += kDirStepY[d];
    if (d & 1) {
      SetBitsMask(x, y, kBitRampSide);
    } else {
      ClearBitsMask(x, y, kBitRampSide);
    }
    SetTileAt(x, y, static_cast<uint16_t>(SpanPiece(k, i, n, d)));
    if (k == kBridgeWire) SetBitsMask(x, y, kBitConducts);
  }
  ramp(x, y, ((d + 3) % 4) + 1, true);
  return 1;
}

int32_t CCity::BuildHighwayBridge(BridgeRecord* record) {
  if (!record) return 0;
  BridgeRecord checked = *record;
  checked.x = static_cast<int16_t>(checked.x & ~1);
  checked.y = static_cast<int16_t>(checked.y & ~1);
  if (record->kind != kBridgeHighway || !CheckHighwayBridge(&checked)) {
    if (record->kind != kBridgeHighway) m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  // CheckHighwayBridge does not reset the error when it succeeds, so an older code is cleared
  // here.
  m_nLastError = kCityErrorNone;
  const int d = checked.direction, n = checked.length;
  const int sx = checked.x, sy = checked.y;
  int x = sx, y = sy;
  for (int b = 0; b < n; ++b) {
    const int block[4][2] = {{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}};
    for (const auto& t : block) {
      SetTileAt(t[0], t[1], static_cast<uint16_t>(73 + (d & 1)));
      SetFace(t[0], t[1], 0xF0);
      Reserved404(t[0], t[1]);
    }
    x += 2 * kDirStepX[d];
    y += 2 * kDirStepY[d];
  }
  // After the loop x and y stand on the landing block. The blocks around both the start and the
  // landing are refreshed once all bridge tiles are in place.
  FixHighwayBlock(sx - 2, sy);
  FixHighwayBlock(sx, sy - 2);
  FixHighwayBlock(sx + 2, sy);
  FixHighwayBlock(sx, sy + 2);
  FixHighwayBlock(x + 2, y);
  FixHighwayBlock(x, y + 2);
  FixHighwayBlock(x - 2, y);
  FixHighwayBlock(x, y - 2);
  return 1;
}
