// The building-table lookups of the command execution and the tile table of
// the game, kept apart from the shell's headers (the tile table's header
// repeats constants of the city's).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

// The building-table group of a tile id; 0 for none.
int32_t BuildingGroupOf(int32_t id);
// The tile class table loaded from "hostiles.db"; null when it cannot be read.
std::shared_ptr<void> LoadTileTable(const std::filesystem::path& path);
