// libs: client_view engine platform
// Loads arbitrary bytes as "tiles.db", then draws every sprite clipped and
// unclipped: a loaded shape must never read or write out of bounds.
#include <cstddef>
#include <cstdint>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTileShapes t;
  if (!t.LoadShapesFromMemory(data, size)) return 0;
  CBitmapSurface s(96, 64, nullptr);
  CSpriteDrawer d(t, s);
  d.SetClip(4, 4, 90, 60);
  for (int n = 0; n < CTileShapes::kMaxRecords; n += 7) {
    d.DrawSprite(n, 10, 10, n & 1, false, 0);
    d.DrawSprite(n, -5, 50, false, n & 2, 0);
    d.DrawSprite(n, 80, -3, false, false, 0xF8);
    d.DrawSpriteRows(n, 40, 20, n & 1);
    d.DrawSpriteMasked(n, 2, 2, n & 1);
    t.DrawShape(s, 50, 30, n);
  }
  return 0;
}
