/*
 * Draws a sign on a surface from filled rectangles and the surface's own text. The board is sized
 * from the text extent, so zoom changes its height above the base line but not its size, while the
 * post stretches to fill the distance.
 */
#include "client/view/sign_painter.h"

#include "client/view/surface.h"

namespace {
constexpr uint32_t kGrey = 0xC0C0C0, kBlack = 0x000000, kWhite = 0xFFFFFF;

// One-pixel lines as a pen draws them: the end point is left out.
void HLine(CSurface& s, uint8_t c, int x0, int x1, int y) {
  if (x0 <= x1) s.FillRect(c, x0, y, x1, y + 1);
  else s.FillRect(c, x1 + 1, y, x0 + 1, y + 1);
}
void VLine(CSurface& s, uint8_t c, int x, int y0, int y1) {
  if (y0 <= y1) s.FillRect(c, x, y0, x + 1, y1);
  else s.FillRect(c, x, y1 + 1, x + 1, y0 + 1);
}
}  // namespace

void CSurfaceSignPainter::DrawSign(CSurface& s, int32_t x, int32_t baseY, int zoom, const std::string& text) {
  const int w = 8 << zoom, b = 2 << zoom;
  const TextSize size = s.TextExtent(text);
  const int cx = x + w / 2;
  const int left = cx - size.cx / 2 - 4, right = cx + size.cx / 2 + 4;
  const int top = baseY - (32 << zoom) - 2, bottom = top + size.cy + 4;
  const int foot = baseY + b - w / 2;
  const uint8_t grey = s.NearestIndex(kGrey), black = s.NearestIndex(kBlack), white = s.NearestIndex(kWhite);

  s.FillRect(grey, left, top, right, bottom);
  // Each line omits its end point, so the directions matter: these four meet with every corner
  // drawn once, black at the bottom corners and white at the top ones.
  HLine(s, black, left, right, bottom);
  VLine(s, black, right, bottom, top);
  HLine(s, white, right, left, top);
  VLine(s, white, left, top, bottom);
  s.FillRect(grey, cx - 2, bottom, cx + 2, foot);
  VLine(s, white, cx - 2, bottom, foot);

  // The surface keeps its text state between calls, so both settings are put back afterwards.
  const int mode = s.SetBackMode(kBackTransparent);
  const uint32_t colour = s.SetTextColour(kBlack);
  s.TextOut(cx - size.cx / 2, baseY - (32 << zoom), text);
  s.SetTextColour(colour);
  s.SetBackMode(mode);
}
