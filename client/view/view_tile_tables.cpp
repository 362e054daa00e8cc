/*
 * Passes each lookup straight to the engine's tile functions, so the renderer can use them without
 * including the engine header; arguments and results are unchanged.
 */
#include "client/view/view_tile_tables.h"

#include "engine/tile_info.h"

namespace view_tiles {
int32_t RotatedTile(int rotation, int32_t id) { return RotateTile(rotation, id); }
int32_t RotatedTerrain(int rotation, int32_t code) { return RotateTerrain(rotation, code); }
int32_t RotatedUnder(int rotation, int32_t piece) { return RotateUnder(rotation, piece); }
int32_t BuildingSize(int32_t id) { return GetBuildingSize(id); }
int32_t BuildingTableValue(int32_t id) { return GetBuildingTableValue(id); }
}  // namespace view_tiles
