// 8-bit palette-indexed pictures in plain memory. Every picture of the client
// (view, back buffer, widget and media pictures, the overlay map) is one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes shared with the display windows.
constexpr uint32_t kSurfaceOk = 0;
constexpr uint32_t kSurfaceNoWindow = 0x80000000u;
constexpr uint32_t kSurfaceNoBitmap = 0x80000008u;

// One palette entry as the palette file stores it.
struct PaletteQuad {
  uint8_t blue, green, red, unused;
};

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
