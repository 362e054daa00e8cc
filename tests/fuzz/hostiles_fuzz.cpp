// libs: engine platform
// "hostiles.db" bytes: the loader accepts them or refuses them whole, and the
// footprints it builds stay within 1..4.
#include <cstdint>
#include <cstdlib>

#include "engine/tile_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTileInfo info;
  const uint32_t before = info.RecordCount();
  if (info.LoadFromMemory(data, size) == 0) {
    if (info.RecordCount() != before || HasBuildingSizes()) std::abort();
    return 0;
  }
  if (info.RecordCount() < 256) std::abort();
  for (int id = 0; id < 256; ++id) {
    const int16_t s = GetBuildingSize(id);
    if (s < 1 || s > 4) std::abort();
    if (!info.Record(id)) std::abort();
  }
  return 0;
}
