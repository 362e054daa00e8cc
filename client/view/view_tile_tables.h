// The engine's per-tile tables as the renderer reads them. Kept apart from the
// city model's header, which defines some of the same constants.
#pragma once
#include <cstdint>

namespace view_tiles {
int32_t RotatedTile(int rotation, int32_t id);
int32_t RotatedTerrain(int rotation, int32_t code);
int32_t RotatedUnder(int rotation, int32_t piece);
int32_t BuildingSize(int32_t id);
int32_t BuildingTableValue(int32_t id);
}  // namespace view_tiles
