// The network classes of tile ids that the simulation tests by range. A tile
// id can belong to several classes. The rules themselves are in the one
// table of tile properties.
#pragma once
#include <cstdint>

#include "engine/tile_properties.h"

inline bool IsRoadClass(int t) { return HasTileClass(t, kTileClassRoad); }
inline bool IsRailClass(int t) { return HasTileClass(t, kTileClassRail); }
inline bool IsBridgeClass(int t) { return HasTileClass(t, kTileClassBridge); }
inline bool IsTunnelClass(int t) { return HasTileClass(t, kTileClassTunnel); }
inline bool IsHighwayClass(int t) { return HasTileClass(t, kTileClassHighway); }
inline bool IsOnRamp(int t) { return HasTileClass(t, kTileClassOnRamp); }
// Underground pieces that count as subway: 1-15, 31, 32, 34, 35.
inline bool IsSubwayPiece(int p) { return (p >= 1 && p <= 15) || p == 31 || p == 32 || p == 34 || p == 35; }

// Zone buildings 112..197: density 1..4 and state 0 occupied, 1 under
// construction, 2 abandoned.
inline int32_t BuildingDensityOf(int tile) { return TilePropertiesOf(tile).density; }
inline int32_t BuildingStateOf(int tile) { return TilePropertiesOf(tile).state; }
