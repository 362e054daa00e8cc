// libs: client_view engine platform
// Loads a small valid "tiles.db", then arbitrary bytes as a tileset, then
// draws every sprite: replaced shapes must be safe to decode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "client/view/tiles_db_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = [] {
    std::vector<TilesDbRecord> recs(1500);
    rle::Canvas c(8, 4);
    for (auto& p : c.px) p = 120;
    const auto shape = rle::Encode(c);
    for (int k = 0; k < 1500; ++k) recs[k] = {static_cast<uint16_t>(k >= 1000 ? k : 0), 4, 8, shape};
    return WriteTilesDb(recs);
  }();
  CTileShapes t;
  t.SetBuildingIds({1001, 1112, 1210});
  if (!t.LoadShapesFromMemory(base.data(), base.size())) __builtin_trap();
  t.LoadTileSetFromMemory(data, size);
  for (int e = 0; e < 4; ++e) (void)t.GetTileName(e);
  CBitmapSurface s(64, 48, nullptr);
  CSpriteDrawer d(t, s);
  d.SetClip(2, 2, 60, 40);
  for (int n = 0; n < CTileShapes::kMaxRecords; ++n) {
    d.DrawSprite(n, (n * 7) % 70 - 8, (n * 3) % 50 - 6, n & 1, false, 0);
    t.DrawShape(s, 10, 10, n);
  }
  return 0;
}
