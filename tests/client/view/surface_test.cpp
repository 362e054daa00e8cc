#include "client/view/surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Surface, StrideSignByClass) {
  CBitmapSurface b(10, 3, nullptr);
  CDIBSurface d(10, 3, nullptr);
  EXPECT_EQ(b.Stride(), -12);
  EXPECT_EQ(d.Stride(), 12);
  *b.Pixel(0, 0) = 5;
  *b.Pixel(9, 2) = 6;
  EXPECT_EQ(b.At(0, 0), 5);
  EXPECT_EQ(b.At(9, 2), 6);
}

TEST(Surface, FillRectClamps) {
  CBitmapSurface s(4, 4, nullptr);
  s.FillRect(5, -3, -3, 2, 2);
  int filled = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) filled += s.At(x, y) == 5 ? (x < 2 && y < 2 ? 1 : 100) : 0;
  EXPECT_EQ(filled, 4);
  s.FillRect(9, 3, 3, 99, 99);
  EXPECT_EQ(s.At(3, 3), 9);
}

TEST(Surface, CopiesStayInsideTheDestination) {
  CBitmapSurface src(6, 6, nullptr);
  src.FillRect(7, 0, 0, 6, 6);
  *src.Pixel(2, 2) = 0;
  CBitmapSurface dst(5, 5, nullptr);
  // Placed so that the copy would run past the right and bottom edges.
  src.CopyTo(dst, 3, 3, 0, 0, 100, 100);
  EXPECT_EQ(dst.At(4, 4), 7);
  EXPECT_EQ(dst.At(2, 2), 0);
  CBitmapSurface zero(3, 3, nullptr);
  CBitmapSurface keep(3, 3, nullptr);
  keep.FillRect(4, 0, 0, 3, 3);
  zero.TransparentCopyTo(keep, 0, 0, 0, 0, 3, 3);
  EXPECT_EQ(keep.At(1, 1), 4);
  src.TransparentCopyTo(keep, -2, -2, 0, 0, 3, 3);
  EXPECT_EQ(keep.At(0, 0), 4);  // source (2, 2) is index 0: not copied
  EXPECT_EQ(keep.At(1, 1), 7);
}

TEST(Surface, StretchDoubles) {
  CBitmapSurface src(128, 128, nullptr);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) *src.Pixel(x, y) = static_cast<uint8_t>(x ^ y);
  CBitmapSurface dst(256, 256, nullptr);
  src.StretchTo(dst, 0, 0, 128, 128, 0, 0, 256, 256);
  for (int y = 0; y < 256; y += 7)
    for (int x = 0; x < 256; x += 5) ASSERT_EQ(dst.At(x, y), src.At(x / 2, y / 2));
}

// Enlargements that run past every edge of the destination, whose rows lie
// back to back: only the covered part of the destination changes.
TEST(Surface, StretchStaysInsideTheDestination) {
  CBitmapSurface src(4, 4, nullptr);
  src.FillRect(7, 0, 0, 4, 4);
  struct Case {
    int sx, sy, dx, dy, dw, dh, left, top;  // [left, 8) x [top, 8) may change
  };
  for (const Case& c : std::vector<Case>{{0, 0, 6, 5, 40, 40, 6, 5}, {0, 0, -30, -30, 40, 40, 0, 0},
                                         {-2, -2, 2, 2, 12, 12, 2, 2}, {2, 2, 3, 3, 30, 30, 3, 3}}) {
    CBitmapSurface dst(8, 8, nullptr);
    src.StretchTo(dst, c.sx, c.sy, 4, 4, c.dx, c.dy, c.dw, c.dh);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (x < c.left || y < c.top) {
          EXPECT_EQ(dst.At(x, y), 0) << c.dx << "," << c.dy << " at " << x << "," << y;
        }
  }
}

TEST(Surface, ReadsOnlyUncompressedEightBitPictures) {
  // A 3 x 2 picture: headers, 256 colours, two padded rows (bottom row first).
  std::vector<uint8_t> f(14 + 40 + 1024 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 14 + 40 + 1024);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  f[26] = 1;
  f[28] = 8;
  f[14 + 40 + 4 * 9 + 2] = 200;  // colour 9 red
  f[14 + 40 + 1024 + 0] = 1;     // bottom row, x 0
  f[14 + 40 + 1024 + 4] = 9;     // top row, x 0
  CBitmapSurface s(f.data(), f.size());
  ASSERT_TRUE(s.HasBitmap());
  EXPECT_EQ(s.At(0, 0), 9);
  EXPECT_EQ(s.At(0, 1), 1);
  EXPECT_EQ(s.Colours()[9].red, 200);
  f[30] = 1;  // compressed: refused
  CBitmapSurface bad(f.data(), f.size());
  EXPECT_FALSE(bad.HasBitmap());
  CBitmapSurface shortFile(f.data(), 100);
  EXPECT_FALSE(shortFile.HasBitmap());
}

}  // namespace
