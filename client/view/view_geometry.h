// Map cells, view cells and screen points of the isometric city view.
//
// A view cell (x, y) is a map cell turned by the view's rotation r; the map
// cell it shows is R_r(x, y). Screen points are pixels of the view surface.
// View and screen coordinates are 16-bit signed values throughout, as the
// view has always kept them.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kMapCells = 128;

struct ViewPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

// left, top, right, bottom; for pixel rectangles right and bottom are exclusive.
struct ViewRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// The value the view computes with: the low 16 bits, sign-extended.
constexpr int32_t Wrap16(int32_t v) { return static_cast<int16_t>(v); }

constexpr int RotationMod4(int r) { return ((r % 4) + 4) % 4; }

constexpr bool IsMapCell(int32_t x, int32_t y) {
  return x >= 0 && x < kMapCells && y >= 0 && y < kMapCells;
}

// Width in pixels of a cell's diamond at zoom level 0, 1, 2 (8, 16, 32).
constexpr int32_t TileWidth(int zoom) { return 8 << zoom; }

// R_r: the map cell shown by view cell (x, y) at rotation r.
ViewPoint ViewToMap(int rotation, int32_t x, int32_t y);
// The view cell that shows map cell (mx, my) at rotation r: R_q, q = (4 - r) mod 4.
ViewPoint MapToView(int rotation, int32_t mx, int32_t my);

// Heights held in a cell's altitude word.
constexpr int16_t LandHeight(uint16_t altitude) { return altitude & 0x1F; }
constexpr int16_t WaterHeight(uint16_t altitude) { return (altitude >> 5) & 0x1F; }
// The height the view draws a cell at: land alone while the Underground Layer
// is on, else the larger of land and water.
constexpr int16_t DrawnHeight(uint16_t altitude, bool underground) {
  const int16_t land = LandHeight(altitude);
  const int16_t water = WaterHeight(altitude);
  return underground || land >= water ? land : water;
}

// The block of view cells a tool covers around the cursor cell (cx, cy):
// `size` cells square, or the aligned 2 x 2 block of a highway. Inclusive.
ViewRect ToolFootprint(int32_t cx, int32_t cy, int32_t size, bool highway);
// The cells of that block that lie on the map, row by row.
std::vector<ViewPoint> ToolFootprintCells(int32_t cx, int32_t cy, int32_t size, bool highway);
