// The building-table lookups of the command execution (apart from the city
// headers, whose tile constants this table's header repeats).
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/tile_info.h"

int32_t BuildingGroupOf(int32_t id) {
  const int entry = FindBuildingTableEntry(id);
  return entry >= 0 ? BuildingTable[size_t(entry)].group : 0;
}

// The tile class table loaded from "hostiles.db"; null when it cannot be read.
std::shared_ptr<void> LoadTileTable(const std::filesystem::path& path) {
  auto table = std::make_shared<CTileInfo>();
  if (table->Load(path) == 0) return nullptr;
  return table;
}
