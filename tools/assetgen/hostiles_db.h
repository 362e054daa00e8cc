// "hostiles.db": the sprite size of every tile id, from which the server takes
// building footprints. Little-endian: u32 record count, then per tile id an i32
// sprite height and an i32 zoom-0 sprite width (8 pixels a tile).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/building_sizes.h"

namespace assetgen {

inline constexpr const char* kHostilesDbName = "hostiles.db";

inline std::vector<uint8_t> HostilesDbBytes() {
  std::vector<uint8_t> out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(256);
  for (int id = 0; id < 256; ++id) {
    put32(static_cast<uint32_t>(BuildingSize(id).height));
    put32(static_cast<uint32_t>(Zoom0SpriteWidth(id)));
  }
  return out;
}

}  // namespace assetgen
