/*
 * Turns cells between view and map by quarter turns and works out the block of cells a tool
 * covers, which may reach past the map until ToolFootprintCells filters it.
 */
#include "client/view/view_geometry.h"

ViewPoint ViewToMap(int rotation, int32_t x, int32_t y) {
  switch (RotationMod4(rotation)) {
    case 1: return {kMapCells - 1 - y, x};
    case 2: return {kMapCells - 1 - x, kMapCells - 1 - y};
    case 3: return {y, kMapCells - 1 - x};
    default: return {x, y};
  }
}

ViewPoint MapToView(int rotation, int32_t mx, int32_t my) {
  // The remaining turns undo the rotation: at rotation 1, view (3, 5) shows map (122, 3), and
  // three more turns give (3, 5) back.
  return ViewToMap(4 - RotationMod4(rotation), mx, my);
}

ViewRect ToolFootprint(int32_t cx, int32_t cy, int32_t size, bool highway) {
  if (highway) {
    // The remainder keeps the coordinate's sign, as the tools always did.
    const int32_t x0 = cx - cx % 2;
    const int32_t y0 = cy - cy % 2;
    return {x0, y0, x0 + 1, y0 + 1};
  }
  if (size < 1) size = 1;
  // Even sizes reach further left and up: size 4 at 10 covers 8 to 11.
  const int32_t x0 = cx - size / 2;
  const int32_t y0 = cy - size / 2;
  return {x0, y0, x0 + size - 1, y0 + size - 1};
}

std::vector<ViewPoint> ToolFootprintCells(int32_t cx, int32_t cy, int32_t size, bool highway) {
  const ViewRect b = ToolFootprint(cx, cy, size, highway);
  std::vector<ViewPoint> cells;
  for (int32_t y = b.top; y <= b.bottom; ++y)
    for (int32_t x = b.left; x <= b.right; ++x)
      if (IsMapCell(x, y)) cells.push_back({x, y});
  return cells;
}
