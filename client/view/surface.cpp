/*
 * Holds 8-bit pixel surfaces and copies, stretches, fills and writes text on them. Allocate sets
 * the first-row pointer and a signed stride, which lets the same drawing code serve top-down and
 * bottom-up memory. CopyTo reads its last four arguments differently in each class: a clip
 * rectangle in the destination for CSurface, a source rectangle for CDIBSurface, and for
 * CBitmapSurface a source origin followed by right and bottom limits in the destination. Output to
 * a window is handed to the window itself once the surface is known to have a bitmap.
 */
#include "client/view/surface.h"
#include "platform/byte_io.h"

#include "client/view/display_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Rows are padded to a multiple of four bytes, so a width of 250 takes 252. Bottom-up memory
// starts with the lowest row: row 0 is then the last one stored and the stride is negative. A side
// outside 1 to 16384 leaves the surface as it was.
void CSurface::Allocate(int width, int height, bool bottomUp) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return;
  const int padded = (width + 3) & ~3;
  m_pixels.assign(static_cast<size_t>(padded) * height, 0);
  m_width = width;
  m_height = height;
  if (bottomUp) {
    m_row0 = m_pixels.data() + static_cast<size_t>(padded) * (height - 1);
    m_stride = -padded;
  } else {
    m_row0 = m_pixels.data();
    m_stride = padded;
  }
}

void CSurface::SetColours(int first, int count, const PaletteQuad* colours) {
  for (int i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < 256) m_colours[first + i] = colours[i];
}

void CSurface::FillRect(uint8_t index, int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_width);
  bottom = std::min(bottom, m_height);
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) std::memset(Pixel(left, y), index, static_cast<size_t>(right - left));
}

uint32_t CSurface::CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d) {
  if (!HasBitmap() || !dest.HasBitmap()) return kSurfaceOk;
  // Destination area: the clip rectangle within the destination surface.
  const int left = std::max({a, dx, 0});
  // c and d are each lowered by one before use as exclusive limits: a clip from 0 to 10 writes
  // columns or rows 0 to 8.
  const int top = std::max({b, dy, 0});
  const int right = std::min({c - 1, dx + m_width, dest.Width()});
  const int bottom = std::min({d - 1, dy + m_height, dest.Height()});
  if (left >= right || top >= bottom) return kSurfaceOk;
  for (int y = top; y < bottom; ++y)
    std::memcpy(dest.Pixel(left, y), Pixel(left - dx, y - dy), static_cast<size_t>(right - left));
  return kSurfaceOk;
}

uint32_t CSurface::StretchTo(CSurface& dest, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (sh < 1 || sw < 1 || dw < 1 || dh < 1 || !HasBitmap() || !dest.HasBitmap()) return kSurfaceOk;
  int srcY = sy;
  // Stepping by error term instead of division: the source moves on when the accumulated source
  // size reaches the destination size. Two source columns over four destination columns give 0, 0,
  // 1, 1.
  int errY = -dh;
  for (int row = 0; row < dh && srcY < sy + sh; ++row) {
    const int ty = dy + row;
    if (ty >= 0 && ty < dest.Height() && srcY >= 0 && srcY < m_height) {
      int srcX = sx;
      int errX = -dw;
      for (int col = 0; col < dw && srcX < sx + sw; ++col) {
        const int tx = dx + col;
        if (tx >= 0 && tx < dest.Width() && srcX >= 0 && srcX < m_width) *dest.Pixel(tx, ty) = At(srcX, srcY);
        // Advanced for pixels outside either surface too; otherwise a partly visible picture would
        // shift.
        errX += sw;
        if (errX >= 0) {
          ++srcX;
          errX -= dw;
        }
      }
    }
    errY += sh;
    if (errY >= 0) {
      ++srcY;
      errY -= dh;
    }
  }
  return kSurfaceOk;
}

const Font* CSurface::SelectFont(const Font* font) {
  const Font* previous = m_font;
  m_font = font;
  return previous;
}

uint32_t CSurface::SetTextColour(uint32_t colour) { return std::exchange(m_textColour, colour & 0xFFFFFFu); }

uint32_t CSurface::SetBackColour(uint32_t colour) { return std::exchange(m_backColour, colour & 0xFFFFFFu); }

// An unknown mode changes nothing but still returns the current one.
int CSurface::SetBackMode(int mode) {
  const int previous = m_backMode;
  if (mode == kBackTransparent || mode == kBackOpaque) m_backMode = mode;
  return previous;
}

uint8_t CSurface::NearestIndex(uint32_t colour) const {
  const int red = static_cast<int>(colour >> 16 & 0xFF), green = static_cast<int>(colour >> 8 & 0xFF),
            blue = static_cast<int>(colour & 0xFF);
  int best = 0;
  long bestDistance = -1;
  // Text and lines drawn in an animated entry would change colour with it.
  bool anyFixed = false;
  // If every entry is animated, none is excluded below, so the search still has candidates.
  for (const PaletteQuad& q : m_colours) anyFixed = anyFixed || (q.unused & kQuadAnimated) == 0;
  for (int i = 0; i < 256; ++i) {
    if (anyFixed && (m_colours[i].unused & kQuadAnimated)) continue;
    const long dr = m_colours[i].red - red, dg = m_colours[i].green - green, db = m_colours[i].blue - blue;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison makes the lowest index win among equally near colours; -1 marks that
    // none has been taken yet.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

TextSize CSurface::TextExtent(std::string_view text) const {
  const Font* font = CurrentFont();
  return font ? font->Extent(text) : TextSize{};
}

void CSurface::TextOut(int x, int y, std::string_view text) {
  const Font* font = CurrentFont();
  if (!font || !HasBitmap()) return;
  if (m_backMode == kBackOpaque) {
    const TextSize size = font->Extent(text);
    // The sums are made in 64 bits and capped at the surface size before narrowing, so a large x
    // or y cannot overflow.
    FillRect(NearestIndex(m_backColour), x, y, static_cast<int>(std::min<long long>(1LL * x + size.cx, m_width)),
             static_cast<int>(std::min<long long>(1LL * y + size.cy, m_height)));
  }
  font->Draw(*this, x, y, text, NearestIndex(m_textColour));
}

uint32_t CSurface::DrawText(std::string_view text, int flags, int x, int y, int* left, int* top, int* right,
                            int* bottom) {
  const TextSize size = TextExtent(text);
  // Wide arithmetic: a far-off (x, y) must not overflow on its way back inside.
  const long long cx = size.cx, cy = size.cy;
  // The box begins two pixels left of and above the text. On a surface 100 wide, text 20 wide at x
  // = 90 would reach 110, so the box moves to 75 to 99 and the text starts at 77.
  long long l = ((flags & kTextCentreX) ? x - cx / 2 : x) - 2LL;
  long long t = ((flags & kTextCentreY) ? y - cy / 2 : y) - 2LL;
  long long r = l + cx + 2;
  long long b = t + cy + 2;
  if (r >= m_width) {
    r = m_width - 1;
    l = m_width - 1 - cx - 4;
  }
  // Tested after the right edge, so text too wide for the surface starts at the left and loses its
  // end.
  if (l < 0) {
    l = 0;
    r = cx + 4;
  }
  if (t < 0) {
    t = 0;
    b = cy + 4;
  }
  if (b >= m_height) {
    b = m_height - 1;
    t = m_height - 1 - cy - 4;
  }
  // Every value is now within the surface's size and the text's extent.
  const int bl = static_cast<int>(l), bt = static_cast<int>(t), br = static_cast<int>(r), bb = static_cast<int>(b);
  if (flags & kTextWhiteBox) FillRect(NearestIndex(0xFFFFFF), bl, bt, br, bb);
  TextOut(bl + 2, bt + 2, text);
  // The box is reported only when all four pointers are given.
  if (left && top && right && bottom) {
    *left = bl;
    *top = bt;
    *right = br;
    *bottom = bb;
  }
  return kSurfaceOk;
}

CDIBSurface::CDIBSurface(int width, int height, const PaletteQuad* colours) {
  Allocate(width, height, false);
  if (colours) SetColours(0, 256, colours);
}

uint32_t CDIBSurface::CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d) {
  if (!HasBitmap()) return kSurfaceNoBitmap;
  if (!dest.HasBitmap()) return kSurfaceNoWindow;
  // Source rectangle (a, b, c, d), clipped to this surface and to the destination.
  int sl = std::max(a, 0), st = std::max(b, 0);
  int sr = std::min(c, m_width), sb = std::min(d, m_height);
  // What is cut from the source's left or top moves the destination by the same amount: a = -3
  // starts at source column 0 and three columns further right.
  dx += sl - a;
  dy += st - b;
  // A negative destination cuts the source instead: dx = -5 skips five source columns and starts
  // at 0.
  if (dx < 0) { sl -= dx; dx = 0; }
  if (dy < 0) { st -= dy; dy = 0; }
  sr = std::min(sr, sl + dest.Width() - dx);
  sb = std::min(sb, st + dest.Height() - dy);
  if (sl >= sr || st >= sb) return kSurfaceOk;
  for (int y = st; y < sb; ++y)
    std::memmove(dest.Pixel(dx, dy + y - st), Pixel(sl, y), static_cast<size_t>(sr - sl));
  return kSurfaceOk;
}

CBitmapSurface::CBitmapSurface(int width, int height, const PaletteQuad* colours) {
  Allocate(width, height, true);
  if (colours) SetColours(0, 256, colours);
}

CBitmapSurface::CBitmapSurface(const uint8_t* file, size_t size) {
  // File header (14), info header (40), 256 colours, then bottom-up rows.
  if (!file || size < 14 + 40 || file[0] != 'B' || file[1] != 'M') return;
  // Nothing is allocated until all header checks pass, so a refused file yields no pixels. Only
  // uncompressed 8-bit pictures with a positive height, the bottom-up form, are accepted.
  const uint32_t offBits = bytes::LoadLE32(file + 10);
  const uint8_t* info = file + 14;
  const uint32_t infoSize = bytes::LoadLE32(info);
  const int32_t width = static_cast<int32_t>(bytes::LoadLE32(info + 4));
  const int32_t height = static_cast<int32_t>(bytes::LoadLE32(info + 8));
  if (infoSize < 40 || bytes::LoadLE16(info + 12) != 1 || bytes::LoadLE16(info + 14) != 8 || bytes::LoadLE32(info + 16) != 0) return;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return;
  // In this format a colour count of 0 stands for the full table.
  uint32_t used = bytes::LoadLE32(info + 32);
  if (used == 0 || used > 256) used = 256;
  const size_t coloursAt = 14 + static_cast<size_t>(infoSize);
  const size_t padded = (static_cast<size_t>(width) + 3) & ~size_t{3};
  // offBits is compared with size first, so that size - offBits cannot wrap.
  if (coloursAt + used * 4 > size || offBits > size || size - offBits < padded * height) return;
  Allocate(width, height, true);
  // Copied as raw bytes, which relies on PaletteQuad having the file's order of blue, green, red
  // and a fourth byte.
  std::memcpy(m_colours, file + coloursAt, used * 4);
  // Memory order of a bottom-up picture is the file's order.
  std::memcpy(m_pixels.data(), file + offBits, padded * height);
}

uint32_t CBitmapSurface::Copy(CSurface& dest, int dx, int dy, int sx, int sy, int right, int bottom, bool transparent) {
  if (!HasBitmap() || !dest.HasBitmap()) return kSurfaceOk;
  if (sx < 0) { dx -= sx; sx = 0; }
  if (sy < 0) { dy -= sy; sy = 0; }
  if (dx < 0) { sx -= dx; dx = 0; }
  if (dy < 0) { sy -= dy; dy = 0; }
  // right and bottom are destination coordinates, so the limits stay correct after dx and dy have
  // been clipped: dx = 10 with right = 34 allows at most 24 columns.
  const int cols = std::min({m_width - sx, right - dx, dest.Width() - dx});
  const int rows = std::min({m_height - sy, bottom - dy, dest.Height() - dy});
  if (cols <= 0 || rows <= 0) return kSurfaceOk;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = Pixel(sx, sy + y);
    uint8_t* dst = dest.Pixel(dx, dy + y);
    if (!transparent) {
      std::memmove(dst, src, static_cast<size_t>(cols));
    } else {
      // Index 0 is the transparent one and leaves the destination pixel as it is.
      for (int x = 0; x < cols; ++x)
        if (src[x]) dst[x] = src[x];
    }
  }
  return kSurfaceOk;
}

uint32_t CBitmapSurface::CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d) {
  return Copy(dest, dx, dy, a, b, c, d, false);
}

uint32_t CBitmapSurface::TransparentCopyTo(CSurface& dest, int dx, int dy, int sx, int sy, int right, int bottom) {
  return Copy(dest, dx, dy, sx, sy, right, bottom, true);
}

uint32_t CSurface::BlitToWindow(CDisplayWindow& window, int x, int y) {
  return BitBltToWindow(window, 0, 0, m_width, m_height, x, y);
}

uint32_t CSurface::BitBltToWindow(CDisplayWindow& window, int left, int top, int right, int bottom, int x, int y) {
  if (!HasBitmap()) return kSurfaceNoBitmap;
  return window.BlitToScreen(*this, left, top, right, bottom, x, y);
}

uint32_t CSurface::StretchBltToWindow(CDisplayWindow& window, int sl, int st, int sr, int sb, int dl, int dt, int dr,
                                      int db) {
  if (!HasBitmap()) return kSurfaceNoBitmap;
  return window.StretchToScreen(*this, sl, st, sr, sb, dl, dt, dr, db);
}

namespace {
// Reorders red, green, blue entries into quads and keeps only the animated flag, which
// NearestIndex tests. Null entries give 256 black quads.
std::array<PaletteQuad, 256> QuadsOf(const PaletteEntry* entries) {
  std::array<PaletteQuad, 256> q{};
  if (entries)
    for (int i = 0; i < 256; ++i) q[i] = PaletteQuad{entries[i].blue, entries[i].green, entries[i].red,
                                 uint8_t(entries[i].flags & kQuadAnimated)};
  return q;
}
}  // namespace

CBitmapSurface::CBitmapSurface(CDisplayWindow& window, int width, int height, const PaletteEntry* entries,
                               const CPalette&) {
  int cw = 0, ch = 0;
  window.GetClientSize(&cw, &ch);
  // Width and height fall back to the window's client size independently; if that is below 1 as
  // well, Allocate refuses it.
  if (width < 1) width = cw;
  if (height < 1) height = ch;
  Allocate(width, height, true);
  const auto q = QuadsOf(entries);
  SetColours(0, 256, q.data());
}

CBitmapSurface::CBitmapSurface(int width, int height, const CPalette& palette)
    : CBitmapSurface(width, height, palette.Quads().data()) {}
