/*
 * Checks the run-length coded sprite format: drawing plain and clipped, encoding, and validating.
 * A shape is a byte stream of count and code pairs, where code 1 opens a row and gives its byte
 * length, 3 skips pixels, 4 is followed by that many pixels, and 2 ends the shape. Hand-written
 * streams fix the decoding and pixel rules, while shapes from Encode are drawn onto surfaces and
 * compared with their canvas. The first sprite row lands one line below the anchor, which the
 * expected positions allow for.
 */
#include "client/view/rle.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/view/surface.h"

namespace {

// A 16 x 12 picture with a clip rectangle over all of it.
struct Pic {
  CBitmapSurface s{16, 12, nullptr};
  // The target points into s, so the Pic must outlive it. The last four values are left, top,
  // right and bottom of the clip rectangle, with right and bottom exclusive.
  rle::Target t() { return {s.RowPointer(), s.Stride(), 0, 0, s.Width(), s.Height()}; }
};

// In the stream, 6, 1 opens a row of six bytes; 3, 3 skips three pixels; 2, 4 writes the two that
// follow; 0, 2 ends the shape. Both blitters must agree when nothing is cut off.
TEST(Rle, DecodesSkipAndRunPlainAndMirrored) {
  // Row 1 skips three pixels and writes 10, 11.
  const std::vector<uint8_t> shape = {6, 1, 3, 3, 2, 4, 10, 11, 0, 2};
  for (bool clipped : {false, true}) {
    Pic p;
    auto t = p.t();
    (clipped ? rle::BlitClipped : rle::BlitUnclipped)(shape.data(), t, 0, 0, 8, rle::Kind::Copy, false, 0);
    EXPECT_EQ(p.s.At(3, 1), 10);
    EXPECT_EQ(p.s.At(4, 1), 11);
    EXPECT_EQ(p.s.At(2, 1), 0);
    Pic m;
    auto tm = m.t();
    (clipped ? rle::BlitClipped : rle::BlitUnclipped)(shape.data(), tm, 0, 0, 8, rle::Kind::Copy, true, 0);
    // Mirroring maps column c to width - 1 - c: with width 8, the 10 from column 3 lands on 4 and
    // the 11 from column 4 lands on 3.
    EXPECT_EQ(m.s.At(4, 1), 10);
    EXPECT_EQ(m.s.At(3, 1), 11);
  }
}

// A run of three pixels is followed by one pad byte, which the row length of 6 includes (two code
// bytes, three pixels, one pad). If the decoder did not step over it, the next row code would be
// read one byte off; the 5 in row 2 shows that it was found.
TEST(Rle, OddRunConsumesPadByte) {
  const std::vector<uint8_t> shape = {6, 1, 3, 4, 7, 8, 9, 0, 4, 1, 1, 4, 5, 0, 0, 2};
  ASSERT_TRUE(rle::ValidateShape(shape.data(), shape.size(), 3, 2));
  Pic p;
  rle::BlitUnclipped(shape.data(), p.t(), 0, 0, 3, rle::Kind::Copy, false, 0);
  EXPECT_EQ(p.s.At(2, 1), 9);
  EXPECT_EQ(p.s.At(0, 2), 5);
}

// Fills an opaque canvas with a diagonal pattern of five values, so a picture shifted by one row
// or column no longer matches. With base 20 the first row is 20, 21, 22, 23, 24, 20. Pixels are
// signed because -1 stands for transparent.
rle::Canvas Block(int w, int h, int16_t base) {
  rle::Canvas c(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.at(x, y) = static_cast<int16_t>(base + (x + y) % 5);
  return c;
}

TEST(Rle, ClippedSkipsRowsAboveAndStopsAtEdges) {
  const auto c = Block(6, 8, 20);
  const auto shape = rle::Encode(c);
  CBitmapSurface s(16, 12, nullptr);
  // Anchor 5 rows above the rectangle's top; rectangle (2, 3)-(5, 6).
  rle::Target t{s.RowPointer(), s.Stride(), 2, 3, 5, 6};
  rle::BlitClipped(shape.data(), t, 0, 3 - 5, 6, rle::Kind::Copy, false, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
      // Sprite row r (0-based) lands on y = anchor + 1 + r.
      const int expect = inside ? c.at(x, y - (3 - 5) - 1) : 0;
      ASSERT_EQ(s.At(x, y), expect) << x << "," << y;
    }
}

TEST(Rle, KindsFollowTheirPixelRules) {
  // One row of four pixels: 116 (tintable), 50, 161, 122.
  const std::vector<uint8_t> shape = {6, 1, 4, 4, 116, 50, 161, 122, 0, 2};
  struct Case {
    rle::Kind kind;
    std::vector<uint8_t> before, after;
  };
  // Tint replaces the tintable 116 and 122 with the colour passed in and copies the rest. Marker
  // writes only where the surface held 161. Shadow depends on what was there: 95 becomes 100, 116
  // becomes 126, and 126 and 7 stay. Highlight inverts the surface, so 1 becomes 254.
  const std::vector<Case> cases = {
      {rle::Kind::Tint, {0, 0, 0, 0}, {0xF8, 50, 161, 0xF8}},
      {rle::Kind::Marker, {161, 3, 161, 9}, {116, 3, 161, 9}},
      {rle::Kind::Shadow, {95, 116, 126, 7}, {100, 126, 126, 7}},
      {rle::Kind::Highlight, {1, 2, 3, 4}, {254, 253, 252, 251}},
  };
  for (const auto& cs : cases) {
    for (bool clipped : {false, true}) {
      CBitmapSurface s(8, 4, nullptr);
      for (int i = 0; i < 4; ++i) *s.Pixel(1 + i, 1) = cs.before[i];
      rle::Target t{s.RowPointer(), s.Stride(), 0, 0, 8, 4};
      if (clipped && cs.kind == rle::Kind::Highlight) continue;  // own rule below
      (clipped ? rle::BlitClipped : rle::BlitUnclipped)(shape.data(), t, 1, 0, 4, cs.kind, false, 0xF8);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At(1 + i, 1), cs.after[i]) << static_cast<int>(cs.kind) << " " << i;
    }
  }
}

TEST(Rle, ClippedHighlightTwiceRestores) {
  const auto c = Block(8, 4, 116);
  const auto shape = rle::Encode(c);
  CBitmapSurface s(12, 8, nullptr);
  rle::Target t{s.RowPointer(), s.Stride(), 0, 0, 12, 8};
  // Drawing the shape first makes the surface under the highlight equal to the shape's own pixels.
  rle::BlitUnclipped(shape.data(), t, 2, 1, 8, rle::Kind::Copy, false, 0);
  std::vector<uint8_t> before;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) before.push_back(s.At(x, y));
  rle::BlitClipped(shape.data(), t, 2, 1, 8, rle::Kind::Highlight, false, 0);
  // The inversion is done in int, so the cast is needed to get back to a byte: 116 becomes -117
  // and then 139.
  EXPECT_EQ(s.At(2, 2), static_cast<uint8_t>(~c.at(0, 0)));
  rle::BlitClipped(shape.data(), t, 2, 1, 8, rle::Kind::Highlight, false, 0);
  size_t i = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(s.At(x, y), before[i++]);
}

TEST(Rle, EncodeRoundTripsWithTransparencyAndLongRows) {
  // A wide picture with a transparent pixel every other column forces the
  // row-length limit; every opaque pixel must still come back.
  rle::Canvas c(200, 3);
  // Row 0 has 100 single pixels. Coded plainly, that is 100 runs of 4 bytes with padding and 99
  // skips of 2, or 598 bytes, while a row's length has one byte. Row 1 is left unset to test the
  // empty row, and row 2 begins with a skip of 151 columns.
  for (int x = 0; x < 200; ++x) {
    c.at(x, 0) = (x % 2) ? -1 : static_cast<int16_t>(x % 250);
    c.at(x, 2) = (x > 150) ? static_cast<int16_t>(7) : -1;
  }
  const auto shape = rle::Encode(c);
  ASSERT_TRUE(rle::ValidateShape(shape.data(), shape.size(), 200, 3));
  CBitmapSurface s(200, 4, nullptr);
  // A background of 255 separates untouched pixels from the opaque value 0 at column 0.
  s.FillRect(255, 0, 0, 200, 4);
  rle::Target t{s.RowPointer(), s.Stride(), 0, 0, 200, 4};
  rle::BlitClipped(shape.data(), t, 0, 0, 200, rle::Kind::Copy, false, 0);
  for (int x = 0; x < 200; ++x) {
    if (c.at(x, 0) >= 0) {
      EXPECT_EQ(s.At(x, 1), c.at(x, 0));
    }
    EXPECT_EQ(s.At(x, 2), 255);  // empty row untouched
    EXPECT_EQ(s.At(x, 3), x > 150 ? 7 : 255);
  }
}

TEST(Rle, ValidatorRefusesMalformedShapes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> shape;
    int width, height;
    bool ok;
  };
  // Each refused stream breaks one rule. Skipping 2 and writing 2 reaches column 4 of a 3-wide
  // shape, a run of 8 has only two bytes left after it, and a row length of 9 exceeds the bytes
  // that follow. The empty vector may hand over a null pointer, so its size has to be checked
  // before any byte is read.
  const std::vector<Case> cases = {
      {"good", {6, 1, 2, 3, 1, 4, 9, 0, 0, 2}, 3, 1, true},
      {"run leaves width", {6, 1, 2, 3, 2, 4, 9, 9, 0, 2}, 3, 1, false},
      {"too many rows", {0, 1, 0, 1, 0, 2}, 3, 1, false},
      {"no end code", {6, 1, 2, 3, 1, 4, 9, 0}, 3, 1, false},
      {"run reads past size", {2, 1, 8, 4, 1, 2}, 8, 1, false},
      {"pixels before a row", {1, 4, 9, 0, 0, 2}, 3, 1, false},
      {"row count wrong", {9, 1, 2, 3, 0, 1, 0, 2}, 3, 2, false},
      {"empty", {}, 3, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rle::ValidateShape(c.shape.data(), c.shape.size(), c.width, c.height), c.ok) << c.what;
}

}  // namespace
