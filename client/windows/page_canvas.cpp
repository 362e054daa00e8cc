/*
 * Steps lines pixel by pixel, and turns rectangles, frames and text into calls on the surface. A
 * line runs from the current point that MoveTo or the previous LineTo left, and its points go
 * through Plot, which applies the dash pattern and the surface bounds. Pen index, dash position
 * and current point persist between calls, so SetPen comes before the lines it should colour.
 * Frame is built from Fill, which takes its own colour and ignores the pen.
 */
#include "client/windows/page_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDashOn = 18;
constexpr int kDashPeriod = 24;
// Points farther out than this are clipped before the line is stepped, so a
// far-off point (a graph value far above its maximum) costs no time.
constexpr int64_t kFar = 1 << 15;

}  // namespace

void PageCanvas::SetPen(uint32_t colour, bool dashed) {
  m_pen = m_s.NearestIndex(colour);
  m_dashed = dashed;
  // The dash count restarts only here, not in MoveTo, so a chain of LineTo calls carries its
  // dashes on round the corners.
  m_dashStep = 0;
}

void PageCanvas::MoveTo(int64_t x, int64_t y) {
  m_x = x;
  m_y = y;
}

void PageCanvas::Plot(int64_t x, int64_t y, uint8_t index) {
  const bool on = !m_dashed || m_dashStep % kDashPeriod < kDashOn;
  // The count advances for gaps and for points off the surface too, so a line entering from
  // outside keeps its rhythm.
  ++m_dashStep;
  if (on && x >= 0 && y >= 0 && x < m_s.Width() && y < m_s.Height() && m_s.HasBitmap())
    *m_s.Pixel(static_cast<int>(x), static_cast<int>(y)) = index;
}

void PageCanvas::LineTo(int64_t x1, int64_t y1) {
  int64_t x0 = m_x, y0 = m_y;
  m_x = x1;
  m_y = y1;
  bool lastIncluded = false;
  if (std::llabs(x0) > kFar || std::llabs(y0) > kFar || std::llabs(x1) > kFar || std::llabs(y1) > kFar) {
    // Liang-Barsky against a box a little larger than the surface.
    const double bx0 = -2, by0 = -2, bx1 = m_s.Width() + 2.0, by1 = m_s.Height() + 2.0;
    const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
    double t0 = 0, t1 = 1;
    auto clip = [&](double p, double q) {
      // A line parallel to this edge never crosses it, so it stays only if it already lies inside;
      // dividing by zero is avoided as well.
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    // Each edge narrows the kept part t0 to t1. On a surface 100 wide, a level line from x 0 to
    // 100000 gets t1 = 102 / 100000 and ends at x 102.
    if (!clip(-dx, static_cast<double>(x0) - bx0) || !clip(dx, bx1 - static_cast<double>(x0)) ||
        !clip(-dy, static_cast<double>(y0) - by0) || !clip(dy, by1 - static_cast<double>(y0)))
      return;
    const int64_t nx0 = std::llround(static_cast<double>(x0) + t0 * dx);
    const int64_t ny0 = std::llround(static_cast<double>(y0) + t0 * dy);
    const int64_t nx1 = std::llround(static_cast<double>(x0) + t1 * dx);
    const int64_t ny1 = std::llround(static_cast<double>(y0) + t1 * dy);
    lastIncluded = t1 < 1;  // the clipped end lies off the surface anyway
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
  }
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = (dx > dy ? dx : -dy) / 2;
  for (;;) {
    if (x0 == x1 && y0 == y1) {
      if (lastIncluded) Plot(x0, y0, m_pen);
      break;
    }
    Plot(x0, y0, m_pen);
    // Both tests need the value from before the x step. From (0,0) to (4,2), err starts at 2 and
    // the points are (0,0), (1,0), (2,1) and (3,1).
    const int64_t e = err;
    if (e > -dx) {
      err -= dy;
      x0 += sx;
    }
    if (e < dy) {
      err += dx;
      y0 += sy;
    }
  }
}

void PageCanvas::Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Clamping before the cast keeps large 64-bit values from wrapping; a rectangle wholly outside
  // collapses to zero width or height.
  auto clampX = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, m_s.Width())); };
  auto clampY = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, m_s.Height())); };
  m_s.FillRect(m_s.NearestIndex(colour), clampX(left), clampY(top), clampX(right), clampY(bottom));
}

void PageCanvas::Frame(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Without this, an empty rectangle would still get its one-pixel edges painted.
  if (left == right || top == bottom) return;
  Fill(left, top, right, top + 1, colour);
  Fill(left, bottom - 1, right, bottom, colour);
  Fill(left, top, left + 1, bottom, colour);
  Fill(right - 1, top, right, bottom, colour);
}

void PageCanvas::Text(int x, int y, std::string_view text, TextAlign align) {
  if (align != TextAlign::kLeft) {
    const int w = TextWidth(text);
    x -= align == TextAlign::kCentre ? w / 2 : w;
  }
  m_s.TextOut(x, y, text);
}
