// Signs of the city view drawn with the view surface's own text: a grey board
// with a bevelled edge on a post, the label in black on it.
#pragma once
#include "client/view/city_renderer.h"

class CSurfaceSignPainter : public ISignPainter {
 public:
  // (x, baseY) is the cell's screen point on its base line; the board stands
  // 32 << zoom pixels above it, centred on the cell.
  void DrawSign(CSurface& surface, int32_t x, int32_t baseY, int zoom, const std::string& text) override;
};
