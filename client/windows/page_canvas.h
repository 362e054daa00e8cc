// Pen, brush and text drawing onto an 8-bit surface, the way a memory device
// context draws: lines leave out their last point, rectangles fill from the
// left/top edge up to (not including) the right/bottom edge, frames are one
// pixel wide inside the rectangle. Colours are 0x00RRGGBB and are drawn as the
// nearest entry of the surface's colour table.
#pragma once
#include <cstdint>
#include <string_view>

#include "client/view/surface.h"

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kLightGrey = Rgb(192, 192, 192);  // the stock light grey brush

enum class TextAlign { kLeft, kCentre, kRight };

class PageCanvas {
 public:
  explicit PageCanvas(CSurface& surface) : m_s(surface) {}

  CSurface& Surface() { return m_s; }
  int Width() const { return m_s.Width(); }
  int Height() const { return m_s.Height(); }

  // The pen: solid or dashed (18 on, 6 off), one pixel wide.
  void SetPen(uint32_t colour, bool dashed = false);
  void MoveTo(int64_t x, int64_t y);
  // From the current point up to, not including, (x, y), which becomes current.
  void LineTo(int64_t x, int64_t y);
  void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    MoveTo(x0, y0);
    LineTo(x1, y1);
  }

  // A rectangle given by any two opposite corners, normalised first.
  void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour);
  void Frame(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour);

  // Text with its top at y; the alignment places x at its left end, its
  // centre or its right end.
  void Text(int x, int y, std::string_view text, TextAlign align = TextAlign::kLeft);
  int TextWidth(std::string_view text) const { return m_s.TextExtent(text).cx; }
  // The cell height of the selected font.
  int TextHeight() const { return m_s.TextExtent("").cy; }

 private:
  void Plot(int64_t x, int64_t y, uint8_t index);

  CSurface& m_s;
  uint8_t m_pen = 0;
  bool m_dashed = false;
  int m_dashStep = 0;
  int64_t m_x = 0, m_y = 0;
};
