// The building-table lookups of the command execution (apart from the city
// headers, whose tile constants this table's header repeats).
#include <cstdint>

#include "engine/tile_info.h"

int32_t BuildingGroupOf(int32_t id) {
  const int entry = FindBuildingTableEntry(id);
  return entry >= 0 ? BuildingTable[size_t(entry)].group : 0;
}
