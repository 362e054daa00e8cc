/*
 * Draws a sign on a flat background at two zoom levels and compares the pixels with a layout
 * worked out separately from the text's extent. Single pixels are probed first for the lit and
 * shaded edges, the board and the post. A scan of the whole surface then shows that nothing else
 * was painted and that the board carries black text.
 */
#include "client/view/sign_painter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/view/surface.h"
#include "tools/assetgen/palette.h"

namespace {

TEST(SignPainter, BoardOnAPostWithTheTextInBlack) {
  ASSERT_NE(DefaultFont(), nullptr) << DefaultFontError();
  const auto file = assetgen::PaletteFileBytes();
  PaletteQuad colours[256];
  std::memcpy(colours, file.data(), sizeof colours);
  for (int zoom : {0, 2}) {
    CBitmapSurface s(300, 200, colours);
    // Must differ from the board, text and edge indices, or painted pixels could pass for
    // untouched ones.
    const uint8_t back = 37;
    s.FillRect(back, 0, 0, 300, 200);
    const uint8_t grey = s.NearestIndex(0xC0C0C0), black = s.NearestIndex(0), white = s.NearestIndex(0xFFFFFF);
    const int32_t x = 100, baseY = 150, w = 8 << zoom, b = 2 << zoom;
    const TextSize size = s.TextExtent("Harbour");
    CSurfaceSignPainter painter;
    painter.DrawSign(s, x, baseY, zoom, "Harbour");

    const int cx = x + w / 2;
    const int left = cx - size.cx / 2 - 4, right = cx + size.cx / 2 + 4;
    // At zoom 0 top is 150 - 32 - 2 = 116, at zoom 2 it is 150 - 128 - 2 = 20. All four bounds are
    // inclusive.
    const int top = baseY - (32 << zoom) - 2, bottom = top + size.cy + 4;
    EXPECT_EQ(s.At(left, top + 1), white) << zoom;        // lit left edge
    EXPECT_EQ(s.At(left + 1, top), white) << zoom;        // lit top edge
    EXPECT_EQ(s.At(right, bottom - 1), black) << zoom;    // shaded right edge
    EXPECT_EQ(s.At(left + 1, bottom), black) << zoom;     // shaded bottom edge
    EXPECT_EQ(s.At(left + 1, top + 1), grey) << zoom;     // the board
    EXPECT_EQ(s.At(cx - 2, bottom + 1), white) << zoom;   // the post's lit edge
    EXPECT_EQ(s.At(cx + 1, bottom + 1), grey) << zoom;    // the post
    // The first row below the post: 150 + 2 - 4 = 148 at zoom 0, 150 + 8 - 16 = 142 at zoom 2.
    EXPECT_EQ(s.At(cx + 1, baseY + b - w / 2), back) << zoom;  // the post ends there
    // Black text on the board, and nothing painted outside board and post.
    int text = 0;
    for (int py = 0; py < 200; ++py)
      for (int px = 0; px < 300; ++px) {
        const bool board = px >= left && px <= right && py >= top && py <= bottom;
        const bool post = px >= cx - 2 && px < cx + 2 && py > bottom && py < baseY + b - w / 2;
        if (!board && !post) {
          ASSERT_EQ(s.At(px, py), back) << px << "," << py;
        }
        // Stays two pixels inside the board, so that the black right and bottom edges are not
        // counted as text.
        if (board && px > left + 1 && px < right - 1 && py > top + 1 && py < bottom - 1) text += s.At(px, py) == black;
      }
    EXPECT_GT(text, 10) << zoom;
  }
}

}  // namespace
