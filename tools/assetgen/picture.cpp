/*
 * Draws flat shapes, dithered gradients, tiny text and scaled canvases into a buffer of one
 * palette index per pixel, then serialises it as an uncompressed 8-bit BMP. Lines, frames and
 * letters are built from Fill, which clips to the picture, while the other shapes work pixel by
 * pixel through Set, which drops coordinates outside. Later drawing overwrites earlier drawing, so
 * callers paint from back to front. Pixels stay palette indices throughout; real colours appear
 * only in the table that Bmp writes.
 */
#include "tools/assetgen/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "tools/assetgen/generator.h"

namespace assetgen {

void Picture::Fill(int x0, int y0, int x1, int y1, uint8_t c) {
  for (int y = std::max(0, y0); y < std::min(m_h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(m_w, x1); ++x) m_px[static_cast<size_t>(y) * m_w + x] = c;
}

// The dark edges come last, so the two corners they share with the light ones, bottom left and top
// right, end up dark.
void Picture::Frame(int x0, int y0, int x1, int y1, uint8_t light, uint8_t dark) {
  Fill(x0, y0, x1, y0 + 1, light);
  Fill(x0, y0, x0 + 1, y1, light);
  Fill(x0, y1 - 1, x1, y1, dark);
  Fill(x1 - 1, y0, x1, y1, dark);
}

// Steps once per pixel along the longer axis, so the line has no gaps. When both ends coincide n
// is 0, and the conditionals avoid dividing by it. Each step stamps a square: thick 3 covers x - 1
// to x + 1, thick 2 covers x - 1 and x.
void Picture::Line(int x0, int y0, int x1, int y1, uint8_t c, int thick) {
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= n; ++i) {
    const int x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
    Fill(x - thick / 2, y - thick / 2, x - thick / 2 + thick, y - thick / 2 + thick, c);
  }
}

// Ring excludes distances equal to r0, so the inner radius is -1 to keep a pixel centred exactly
// on (cx, cy).
void Picture::Disc(double cx, double cy, double r, uint8_t c) { Ring(cx, cy, -1, r, c); }

// Distances run from pixel centres. The outer edge is inclusive and the inner one exclusive, so
// rings sharing a radius meet without overlapping.
void Picture::Ring(double cx, double cy, double r0, double r1, uint8_t c) {
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d <= r1 && d > r0) Set(x, y, c);
    }
}

void Picture::Poly(const std::vector<std::pair<double, double>>& pts, uint8_t c) {
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      bool in = false;
      // Even-odd test: a ray to the right flips in at each edge it crosses. j trails i and starts
      // at the last point, which closes the outline. The first half of the condition also ensures
      // that yi and yj differ before the division.
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto [xi, yi] = pts[i];
        const auto [xj, yj] = pts[j];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
      }
      if (in) Set(x, y, c);
    }
}

void Picture::Gradient(int x0, int y0, int x1, int y1, Ramp r, double top, double bottom) {
  // Ordered dithering between neighbouring ramp entries hides the bands.
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = std::max(0, y0); y < std::min(m_h, y1); ++y) {
    // Measured from the unclipped y0, so a box partly off the picture keeps its shading. Row y1 -
    // 1 reaches bottom; a single row gets top.
    const double shade = top + (bottom - top) * (y - y0) / std::max(1, y1 - y0 - 1);
    const double pos = std::clamp(shade, 0.0, 1.0) * (r.count - 1);
    const int lo = static_cast<int>(std::floor(pos));
    const double frac = pos - lo;
    for (int x = std::max(0, x0); x < std::min(m_w, x1); ++x) {
      // With frac 0.5 the left side is 8, which beats thresholds 0 to 7, so half of each 4 x 4
      // tile takes the next entry.
      const int step = frac * 16 > bayer[y & 3][x & 3] + 0.5 ? lo + 1 : lo;
      Set(x, y, r.At(static_cast<double>(std::min(step, r.count - 1)) / std::max(1, r.count - 1)));
    }
  }
}

namespace {
// 3 x 5 glyphs, rows top to bottom.
const char* Glyph(char ch) {
  // The cast is needed because toupper is undefined for negative char values. A space or an
  // unlisted character gets the blank default.
  switch (std::toupper(static_cast<unsigned char>(ch))) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001001010010";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case 'A': return "010101111101101";
    case 'B': return "110101110101110";
    case 'C': return "011100100100011";
    case 'D': return "110101101101110";
    case 'E': return "111100110100111";
    case 'F': return "111100110100100";
    case 'G': return "011100101101011";
    case 'H': return "101101111101101";
    case 'I': return "111010010010111";
    case 'J': return "001001001101010";
    case 'K': return "101101110101101";
    case 'L': return "100100100100111";
    case 'M': return "101111111101101";
    case 'N': return "110101101101101";
    case 'O': return "010101101101010";
    case 'P': return "110101110100100";
    case 'Q': return "010101101110011";
    case 'R': return "110101110101101";
    case 'S': return "011100010001110";
    case 'T': return "111010010010010";
    case 'U': return "101101101101111";
    case 'V': return "101101101101010";
    case 'W': return "101101111111101";
    case 'X': return "101101010101101";
    case 'Y': return "101101010010010";
    case 'Z': return "111001010100111";
    case '$': return "011110010011110";
    case '?': return "110001010000010";
    case '+': return "000010111010000";
    case '-': return "000000111000000";
    case '.': return "000000000000010";
    case ',': return "000000000010100";
    case ':': return "000010000010000";
    case '!': return "010010010000010";
    case '\'': return "010010000000000";
    case '/': return "001001010100100";
    case '&': return "010101010101011";
    default: return "000000000000000";
  }
}
}  // namespace

// Each character advances 4 columns times scale, 3 for the glyph and 1 for the gap. Only set cells
// are painted, so the background shows through.
void Picture::Text(int x, int y, const std::string& s, uint8_t c, int scale) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char* g = Glyph(s[i]);
    for (int r = 0; r < 5; ++r)
      for (int q = 0; q < 3; ++q)
        if (g[r * 3 + q] == '1')
          Fill(x + (static_cast<int>(i) * 4 + q) * scale, y + r * scale, x + (static_cast<int>(i) * 4 + q + 1) * scale,
               y + (r + 1) * scale, c);
  }
}

void Picture::Paste(const rle::Canvas& c, int x0, int y0, int w, int h) {
  if (c.width == 0 || c.height == 0) return;
  // The cap of 1.0 means a canvas is shrunk but never enlarged. A 64 x 32 canvas in a 32 x 32 box
  // gives k = 0.5, a 32 x 16 result and 8 free rows above and below.
  const double k = std::min(1.0, std::min(static_cast<double>(w) / c.width, static_cast<double>(h) / c.height));
  const int dw = std::max(1, static_cast<int>(c.width * k)), dh = std::max(1, static_cast<int>(c.height * k));
  const int ox = x0 + (w - dw) / 2, oy = y0 + (h - dh) / 2;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      const int v = c.at(std::min(c.width - 1, static_cast<int>(x / k)), std::min(c.height - 1, static_cast<int>(y / k)));
      if (v >= 0) Set(ox + x, oy + y, static_cast<uint8_t>(v));
    }
}

std::vector<uint8_t> Picture::Bmp(const Rgb* overrideColour, int overrideIndex) const {
  const auto pal = GamePalette();
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 becomes 8.
  const int padded = (m_w + 3) & ~3;
  const uint32_t pixels = static_cast<uint32_t>(padded * m_h);
  const uint32_t off = 14 + 40 + 1024;
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  out.push_back('B');
  out.push_back('M');
  put32(off + pixels);
  put32(0);
  put32(off);
  put32(40);
  put32(static_cast<uint32_t>(m_w));
  put32(static_cast<uint32_t>(m_h));
  put16(1);
  put16(8);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(256);
  put32(0);
  for (int i = 0; i < 256; ++i) {
    // Palette entries are stored blue first with a zero fourth byte. The default overrideIndex of
    // -1 matches no entry.
    const Rgb c = i == overrideIndex && overrideColour ? *overrideColour : pal[i];
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // A positive height in the header means the rows are stored bottom up.
  for (int y = m_h - 1; y >= 0; --y) {
    for (int x = 0; x < m_w; ++x) out.push_back(At(x, y));
    for (int x = m_w; x < padded; ++x) out.push_back(0);
  }
  return out;
}

bool WritePicture(const std::filesystem::path& path, const Picture& p) {
  const auto b = p.Bmp();
  return WriteFileAtomic(path, b.data(), b.size());
}

}  // namespace assetgen
