// 8-bit palette-indexed pictures in plain memory. Every picture of the client
// (view, back buffer, widget and media pictures, the overlay map) is one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/view/font.h"

// Result codes shared with the display windows.
constexpr uint32_t kSurfaceOk = 0;
constexpr uint32_t kSurfaceNoWindow = 0x80000000u;
constexpr uint32_t kSurfaceNoBitmap = 0x80000008u;

// Flags of CSurface::DrawText.
constexpr int kTextCentreX = 1;
constexpr int kTextCentreY = 2;
constexpr int kTextWhiteBox = 4;

// Background modes of text output.
constexpr int kBackTransparent = 1;
constexpr int kBackOpaque = 2;

// One palette entry as the palette file stores it.
struct PaletteQuad {
  uint8_t blue, green, red, unused;
};

// A bit of PaletteQuad::unused: the entry's colour is animated (palette
// cycling), so no drawn colour is matched to it.
constexpr uint8_t kQuadAnimated = 1;

// One entry of a logical palette.
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

class CDisplayWindow;
class CPalette;

class CSurface {
 public:
  virtual ~CSurface() = default;

  virtual int Lock() { return ++m_lockCount; }
  virtual int Unlock() { return --m_lockCount; }
  virtual void Reserved2(int, int) {}
  // Base form: (a, b, c, d) is a clipping rectangle in the destination; this
  // whole surface is placed at (dx, dy).
  virtual uint32_t CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d);
  // Nearest-neighbour enlargement of (sx, sy, sw, sh) onto (dx, dy, dw, dh).
  virtual uint32_t StretchTo(CSurface& dest, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
  // The whole surface to the window at (x, y).
  virtual uint32_t BlitToWindow(CDisplayWindow& window, int x, int y);
  // The rectangle (left, top)-(right, bottom) to the window at (x, y):
  // kSurfaceNoBitmap without pixels, kSurfaceNoWindow without a window.
  virtual uint32_t BitBltToWindow(CDisplayWindow& window, int left, int top, int right, int bottom, int x, int y);
  virtual uint32_t StretchBltToWindow(CDisplayWindow& window, int sl, int st, int sr, int sb, int dl, int dt, int dr,
                                      int db);
  // The text in a box of its extent plus a margin of 2 at (x, y) (flag 1
  // centres it on x, 2 on y), moved back inside the surface where it would
  // cross an edge; flag 4 fills the box white first. The box comes back
  // through the four pointers when all four are given.
  virtual uint32_t DrawText(std::string_view text, int flags, int x, int y, int* left = nullptr,
                            int* top = nullptr, int* right = nullptr, int* bottom = nullptr);

  // Text state, as a fresh memory context has it: the default font, black
  // text on an opaque white background. Colours are 0x00RRGGBB (blue in the
  // low byte) and are drawn as the nearest entry of the colour table.
  // SelectFont (null) selects the default font; each setter returns the
  // previous value. A selected font must outlive its selection.
  const Font* SelectFont(const Font* font);
  uint32_t SetTextColour(uint32_t colour);
  uint32_t SetBackColour(uint32_t colour);
  int SetBackMode(int mode);
  // Extent of the text in the selected font (cy is the cell height).
  TextSize TextExtent(std::string_view text) const;
  // The text with its cell's top left at (x, y); in opaque mode the cell is
  // filled with the background colour first. Clipped to the surface.
  void TextOut(int x, int y, std::string_view text);
  // The colour-table entry closest to a 0x00RRGGBB colour (lowest index on a
  // tie), among the entries that are not animated when there are any.
  uint8_t NearestIndex(uint32_t colour) const;

  // Fills [left, right) x [top, bottom), clamped to the surface.
  void FillRect(uint8_t index, int left, int top, int right, int bottom);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Stride() const { return m_stride; }
  int LockCount() const { return m_lockCount; }
  bool HasBitmap() const { return !m_pixels.empty(); }
  uint8_t* RowPointer() { return m_row0; }
  const uint8_t* RowPointer() const { return m_row0; }
  uint8_t* Pixel(int x, int y) { return m_row0 + static_cast<ptrdiff_t>(y) * m_stride + x; }
  const uint8_t* Pixel(int x, int y) const { return m_row0 + static_cast<ptrdiff_t>(y) * m_stride + x; }
  uint8_t At(int x, int y) const { return *Pixel(x, y); }

  const PaletteQuad* Colours() const { return m_colours; }
  // Replaces count colour-table entries from first (palette cycling).
  void SetColours(int first, int count, const PaletteQuad* colours);

 protected:
  CSurface() = default;
  // Allocates width x height pixels with rows padded to four bytes; when
  // bottomUp, row 0 is the last row in memory and the stride is negative.
  void Allocate(int width, int height, bool bottomUp);

  int m_lockCount = 0;
  int m_width = 0;
  int m_height = 0;
  uint8_t* m_row0 = nullptr;
  int m_stride = 0;
  std::vector<uint8_t> m_pixels;
  PaletteQuad m_colours[256] = {};

 private:
  const Font* CurrentFont() const { return m_font ? m_font : DefaultFont(); }

  const Font* m_font = nullptr;
  uint32_t m_textColour = 0x000000;
  uint32_t m_backColour = 0xFFFFFF;
  int m_backMode = kBackOpaque;
};

// Positive stride: row 0 is the first row in memory.
class CDIBSurface : public CSurface {
 public:
  CDIBSurface(int width, int height, const PaletteQuad* colours);
  // (a, b, c, d) is a source rectangle copied to (dx, dy); clipped to both surfaces.
  uint32_t CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d) override;
};

// Negative stride: row 0 is the top row as shown.
class CBitmapSurface : public CSurface {
 public:
  CBitmapSurface(int width, int height, const PaletteQuad* colours);
  // For a display window: a width or height below 1 takes the window's
  // client width or height; the colours come from the palette entries.
  CBitmapSurface(CDisplayWindow& window, int width, int height, const PaletteEntry* entries, const CPalette& palette);
  // The colours read from the palette.
  CBitmapSurface(int width, int height, const CPalette& palette);
  // From the bytes of an uncompressed 8-bit picture file with 256 colours;
  // anything else gives an empty surface.
  CBitmapSurface(const uint8_t* file, size_t size);

  // (a, b) is the source start; copies to the right and bottom edges, staying
  // left of destination column c and above row d.
  uint32_t CopyTo(CSurface& dest, int dx, int dy, int a, int b, int c, int d) override;
  // As CopyTo, but source pixels of index 0 are not copied.
  virtual uint32_t TransparentCopyTo(CSurface& dest, int dx, int dy, int sx, int sy, int right, int bottom);

 private:
  uint32_t Copy(CSurface& dest, int dx, int dy, int sx, int sy, int right, int bottom, bool transparent);
};
