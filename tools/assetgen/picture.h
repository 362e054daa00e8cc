// Flat 8-bit pictures for the interface, drawn with simple shapes in game
// palette indices, and their 8-bit BMP files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/view/rle.h"
#include "tools/assetgen/palette.h"

namespace assetgen {

class Picture {
 public:
  Picture() : Picture(1, 1) {}
  Picture(int w, int h, uint8_t fill = 0) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, fill) {}
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  uint8_t At(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y) * m_w + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t c);  // [x0, x1) x [y0, y1)
  void Frame(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark);  // a bevel
  void Line(int x0, int y0, int x1, int y1, uint8_t c, int thick = 1);
  void Disc(double cx, double cy, double r, uint8_t c);
  void Ring(double cx, double cy, double r0, double r1, uint8_t c);
  void Poly(const std::vector<std::pair<double, double>>& pts, uint8_t c);
  // Vertical shading through a ramp, light at the top.
  void Gradient(int x0, int y0, int x1, int y1, Ramp r, double top = 0.9, double bottom = 0.3);
  // Text in a 3 x 5 pixel font (capitals, digits, a few signs), scaled.
  void Text(int x, int y, const std::string& s, uint8_t c, int scale = 1);
  static int TextWidth(const std::string& s, int scale = 1) { return static_cast<int>(s.size()) * 4 * scale - scale; }
  // Pastes a canvas (transparent pixels skipped) scaled to fit the box, centred.
  void Paste(const rle::Canvas& c, int x0, int y0, int w, int h);
  std::vector<uint8_t> Bmp(const Rgb* overrideColour = nullptr, int overrideIndex = -1) const;

 private:
  int m_w, m_h;
  std::vector<uint8_t> m_px;
};

bool WritePicture(const std::filesystem::path& path, const Picture& p);

}  // namespace assetgen
