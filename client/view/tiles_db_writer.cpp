#include "client/view/tiles_db_writer.h"

namespace {
void Le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
}  // namespace

std::vector<uint8_t> WriteTilesDb(const std::vector<TilesDbRecord>& records) {
  std::vector<uint8_t> out;
  Le16(out, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) {
    Le16(out, r.id);
    Le16(out, 0);
    Le16(out, 0);
    Le16(out, r.rows);
    Le16(out, r.width);
  }
  for (const auto& r : records) {
    const auto n = static_cast<uint32_t>(r.shape.size());
    Le16(out, n & 0xFFFF);
    Le16(out, n >> 16);
  }
  for (const auto& r : records) out.insert(out.end(), r.shape.begin(), r.shape.end());
  return out;
}
