// The network classes of tile ids that the simulation tests by range. A tile
// id can belong to several classes.
#pragma once
#include <cstdint>

inline bool IsRoadClass(int t) {
  return (t >= 29 && t <= 43) || (t >= 63 && t <= 70) || t == 75 || t == 76 || (t >= 93 && t <= 96);
}
inline bool IsRailClass(int t) {
  return (t >= 44 && t <= 62) || (t >= 69 && t <= 72) || t == 77 || t == 78 || t == 90 || t == 91 ||
         (t >= 108 && t <= 111);
}
inline bool IsBridgeClass(int t) { return (t >= 81 && t <= 92) || t == 106 || t == 107; }
inline bool IsTunnelClass(int t) { return t >= 63 && t <= 66; }
inline bool IsHighwayClass(int t) { return (t >= 73 && t <= 80) || (t >= 97 && t <= 107); }
inline bool IsOnRamp(int t) { return t >= 93 && t <= 96; }
// Underground pieces that count as subway: 1-15, 31, 32, 34, 35.
inline bool IsSubwayPiece(int p) { return (p >= 1 && p <= 15) || p == 31 || p == 32 || p == 34 || p == 35; }

// Zone buildings 112..197: density 1..4 and state 0 occupied, 1 under
// construction, 2 abandoned.
int32_t BuildingDensityOf(int tile);
int32_t BuildingStateOf(int tile);
