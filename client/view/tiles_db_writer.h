// Writes "tiles.db": u16 count, count records {u16 id, u16, u16, u16 rows,
// u16 width}, count u32 shape sizes, then the shapes; little-endian.
#pragma once
#include <cstdint>
#include <vector>

struct TilesDbRecord {
  uint16_t id = 0;
  uint16_t rows = 0;   // as stored (the loader lengthens four records)
  uint16_t width = 0;
  std::vector<uint8_t> shape;
};

std::vector<uint8_t> WriteTilesDb(const std::vector<TilesDbRecord>& records);
