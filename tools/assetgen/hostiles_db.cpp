// Writes "hostiles.db" from the building-size table.
#include "tools/assetgen/hostiles_db.h"

#include "tools/assetgen/generator.h"

namespace {

bool WriteHostilesDb(const std::filesystem::path& outDir) {
  // Comes to 2052 bytes: a 4-byte count, then 256 records of 8 bytes.
  const std::vector<uint8_t> bytes = assetgen::HostilesDbBytes();
  return assetgen::WriteFileAtomic(outDir / assetgen::kHostilesDbName, bytes.data(), bytes.size());
}

}  // namespace

// Works outside the namespace because the macro spells out ::assetgen::Register.
ASSETGEN_REGISTER("hostiles", WriteHostilesDb);
