// Run-length-encoded 8-bit sprites: the format, its validator, its encoder and
// the blitters that decode a sprite straight into a surface's pixels.
//
// A shape is a stream of two-byte commands (count c, code):
//   1  start of the next row; c = bytes of this row's commands that follow
//   3  skip c pixels
//   4  c pixel bytes follow, plus one pad byte when c is odd
//   0  no operation; anything else (2 in the data) ends the shape.
// Every row starts with its row command, so a shape anchored at (x, y)
// covers rows y + 1 .. y + rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rle {

constexpr uint8_t kRow = 1;
constexpr uint8_t kEnd = 2;
constexpr uint8_t kSkip = 3;
constexpr uint8_t kRun = 4;
constexpr int kMaxRowBytes = 253;

// Palette roles the blitters know.
constexpr uint8_t kTintFirst = 116, kTintLast = 122;
constexpr uint8_t kMarkerIndex = 161;
constexpr uint8_t kShadowFrom = 95, kShadowTo = 100;
constexpr uint8_t kShadowRangeFirst = 116, kShadowRangeLast = 126;

// True when the shape can be decoded safely: it has an end code within size,
// no run leaves the width, no more rows than height, pixels only after a row
// command, and every row command counts exactly the bytes of its row (the
// clipped blitter skips rows by that count).
bool ValidateShape(const uint8_t* shape, size_t size, int width, int height);
// The bytes of a valid shape up to and including its end code; 0 when invalid.
size_t ValidShapeLength(const uint8_t* shape, size_t size, int width, int height);

// Pixels of a picture to encode: -1 is transparent, 0-255 a palette index.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<int16_t> px;
  Canvas() = default;
  Canvas(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, -1) {}
  int16_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  int16_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Encodes every row of the canvas. A row whose commands would exceed the
// row-command limit has its narrowest gaps filled from the left neighbour.
std::vector<uint8_t> Encode(const Canvas& canvas);

enum class Kind { Copy, Highlight, Tint, Marker, Shadow };

// The surface the blitters write: row 0 pointer, signed stride, and the
// clipping rectangle (right and bottom exclusive).
struct Target {
  uint8_t* row0 = nullptr;
  int stride = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Decodes without any test per pixel; only for shapes that lie strictly inside.
void BlitUnclipped(const uint8_t* shape, const Target& t, int x, int y, int width, Kind kind, bool mirror, uint8_t tint);
// Decodes honouring the clipping rectangle; rows above it are skipped by length.
void BlitClipped(const uint8_t* shape, const Target& t, int x, int y, int width, Kind kind, bool mirror, uint8_t tint);

// Decodes a validated shape as a plain copy anchored at (x, y) (first row at
// y + 1) into a surface of the given size, clipped to the surface.
void DrawShape(const uint8_t* shape, uint8_t* row0, int stride, int surfaceWidth, int surfaceHeight, int x, int y,
               int width);

}  // namespace rle
