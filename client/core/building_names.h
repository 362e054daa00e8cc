// The names of the buildings as the player reads them: the building table's
// entries named from the data folder's "strings/buildings.str".
#pragma once
#include <cstdint>
#include <string>

// The last entry of the building table whose sprite id (modulo 1000) is the
// tile id, or -1 when none is.
int32_t LastBuildingEntry(int32_t tileId);
// The name of an entry; empty for an entry outside the table or without a text.
std::string BuildingEntryName(int32_t entry);
// The name of the last entry of a tile id; empty when the table has none.
std::string BuildingNameOfTile(int32_t tileId);
