/*
 * Builds the cost table in memory and writes it to COST.DB when the generator named "cost" is run.
 */
#include "tools/assetgen/cost_db.h"

#include "tools/assetgen/generator.h"

namespace assetgen {

std::vector<uint8_t> CostDbBytes() {
  std::vector<uint8_t> out;
  auto put = [&](int32_t v) {
    // Puts the lowest byte first whatever the host's byte order: 400 (0x190) becomes 90 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  for (int32_t c : kCategoryCosts) put(c);
  for (int32_t c : kBuildingCosts) put(c);
  return out;
}

namespace {
bool WriteCostDb(const std::filesystem::path& outDir) {
  const auto bytes = CostDbBytes();
  return WriteFileAtomic(outDir / "COST.DB", bytes.data(), bytes.size());
}
}  // namespace

ASSETGEN_REGISTER("cost", WriteCostDb);

}  // namespace assetgen
