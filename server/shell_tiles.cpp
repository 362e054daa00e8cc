/*
 * Reports a failed table search as 0 and a failed load as null; the shared_ptr<void> still
 * destroys a real CTileInfo.
 */
#include "server/shell_tiles.h"

#include "engine/tile_info.h"

int32_t BuildingGroupOf(int32_t id) {
  const int entry = FindBuildingTableEntry(id);
  return entry >= 0 ? BuildingTable[size_t(entry)].group : 0;
}

std::shared_ptr<void> LoadTileTable(const std::filesystem::path& path) {
  auto table = std::make_shared<CTileInfo>();
  if (table->Load(path) == 0) return nullptr;
  return table;
}
