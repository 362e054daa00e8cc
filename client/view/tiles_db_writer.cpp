/*
 * Builds the sprite file in memory in three passes, because the loader finds each shape by adding
 * up the sizes stored before it.
 */
#include "client/view/tiles_db_writer.h"
#include "platform/byte_io.h"


std::vector<uint8_t> WriteTilesDb(const std::vector<TilesDbRecord>& records) {
  std::vector<uint8_t> out;
  bytes::AppendLE16(out, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) {
    bytes::AppendLE16(out, r.id);
    bytes::AppendLE16(out, 0);
    bytes::AppendLE16(out, 0);
    bytes::AppendLE16(out, r.rows);
    bytes::AppendLE16(out, r.width);
  }
  for (const auto& r : records) {
    const auto n = static_cast<uint32_t>(r.shape.size());
    // Low half first makes a little-endian 32-bit size: 70000 becomes 0x1170, then 0x0001.
    bytes::AppendLE16(out, n & 0xFFFF);
    bytes::AppendLE16(out, n >> 16);
  }
  for (const auto& r : records) out.insert(out.end(), r.shape.begin(), r.shape.end());
  return out;
}
