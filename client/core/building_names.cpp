/*
 * Finds building table entries by tile id and names them from a string table that is loaded on
 * first use.
 */
#include "client/core/building_names.h"

#include <mutex>

#include "engine/misc/string_table.h"
#include "engine/tile_info.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace {

const StringTable& Names() {
  static StringTable table;
  static std::once_flag once;
  // Runs once even when several threads ask together; a failed load is traced and not tried again.
  std::call_once(once, [] {
    std::string error;
    if (!table.LoadFile(plat::DataDir() / "strings" / "buildings.str", &error))
      plat::Trace("BuildingEntryName Warning: %s\n", error.c_str());
  });
  return table;
}

}  // namespace

int32_t LastBuildingEntry(int32_t tileId) {
  if (tileId <= 0 || tileId > 255) return -1;
  int32_t last = -1;
  // The scan goes on to the end, so with sprite ids 211 and 1211 in the table, tile 211 yields the
  // later entry.
  for (int32_t i = 0; i < kBuildingTableEntries; ++i)
    if (BuildingTable[size_t(i)].id >= 0 && BuildingTable[size_t(i)].id % 1000 == tileId) last = i;
  return last;
}

std::string BuildingEntryName(int32_t entry) {
  if (entry < 0 || entry >= kBuildingTableEntries) return {};
  return Names().Get(BuildingTable[size_t(entry)].nameId);
}

std::string BuildingNameOfTile(int32_t tileId) { return BuildingEntryName(LastBuildingEntry(tileId)); }
