/*
 * Checks how fonts are chosen and measured, how colours are matched to palette entries, and that
 * text drawing stays inside its surface. The fixture loads the game palette and makes fonts on
 * request. Drawing tests use a surface filled with one known index and surrounded by guard bytes
 * of another, so that both painted pixels and stray writes can be counted afterwards. Positions
 * far outside, empty text and a surface without pixels cover the extremes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/view/font.h"
#include "client/view/surface.h"

namespace {

// Guard and ground must differ from each other and from the black and white that the tests draw,
// or a write could go unnoticed.
constexpr uint8_t kGuard = 77;
constexpr uint8_t kGround = 100;
constexpr int kBorder = 64;

std::vector<PaletteQuad> GamePalette() {
  std::ifstream in(std::string(TESSALT_DATA_DIR) + "/tsal.pal", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<PaletteQuad> quads(256);
  // A missing file or one of another size leaves 256 zeroed entries; SetUp then stops the test,
  // because entry 255 has no red.
  if (bytes.size() == 1024) std::memcpy(quads.data(), bytes.data(), 1024);
  return quads;
}

// A surface whose pixels sit inside a wide border of guard bytes, so that a
// stray write on any side, even one ASan would not see, shows. Bottom-up
// rows (negative stride) as the bitmap surfaces have them, or top-down.
class GuardedSurface : public CSurface {
 public:
  // The first pixel row lies past the border, and with bottom-up rows it is the last row in
  // memory. For 37 x 19 a row has 165 bytes, so the first pixel is at 64 * 165 + 64 = 10624
  // top-down and at 82 * 165 + 64 = 13594 bottom-up. The row pointer aims into the pixel vector,
  // which must not be resized afterwards.
  GuardedSurface(int width, int height, const PaletteQuad* colours, bool bottomUp = false) {
    const int rowBytes = width + 2 * kBorder;
    m_pixels.assign(static_cast<size_t>(rowBytes) * (height + 2 * kBorder), kGuard);
    m_width = width;
    m_height = height;
    m_stride = bottomUp ? -rowBytes : rowBytes;
    m_row0 = m_pixels.data() + static_cast<size_t>(bottomUp ? kBorder + height - 1 : kBorder) * rowBytes + kBorder;
    SetColours(0, 256, colours);
    FillRect(kGround, 0, 0, width, height);
  }
  // Coordinates run from -64 to 63 past the far edges, so At has to reach the border bytes here. A
  // write that lands beyond the border is not seen.
  bool GuardIntact() const {
    for (int y = -kBorder; y < m_height + kBorder; ++y)
      for (int x = -kBorder; x < m_width + kBorder; ++x)
        if ((x < 0 || y < 0 || x >= m_width || y >= m_height) && At(x, y) != kGuard) return false;
    return true;
  }
  int Count(uint8_t index) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) n += At(x, y) == index;
    return n;
  }
};

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(DefaultFont(), nullptr) << DefaultFontError();
    ASSERT_EQ(palette_[255].red, 255);
  }
  std::unique_ptr<Font> Make(const char* face, int height, int width = 0, int weight = 400, bool underline = false) {
    FontRequest request;
    request.face = face;
    request.height = height;
    request.width = width;
    request.weight = weight;
    request.underline = underline;
    std::string error;
    auto font = Font::Create(request, &error);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and
    // null is returned; a caller that needs to stop must check for it.
    EXPECT_NE(font, nullptr) << error;
    return font;
  }
  std::vector<PaletteQuad> palette_ = GamePalette();
};

// Bold comes from the weight (600 and 800) or from the face name, as with the Times request of
// weight 500. An empty face still gives a font.
TEST_F(Text, RequestsMapToFreeFaces) {
  struct Case {
    const char* face;
    int height, width, weight;
    const char* file;
  } cases[] = {
      {"Arial", 14, 12, 800, "LiberationSans-Bold.ttf"},
      {"Arial", 16, 8, 600, "LiberationSans-Bold.ttf"},
      {"Arial", 12, 0, 400, "LiberationSans-Regular.ttf"},
      {"MS Sans Serif", PointsToHeight(8), 0, 400, "LiberationSans-Regular.ttf"},
      {"Times New Roman Bold", 15, 0, 500, "LiberationSerif-Bold.ttf"},
      {"", 0, 0, 400, "LiberationSans-Regular.ttf"},
  };
  for (const Case& c : cases) {
    auto font = Make(c.face, c.height, c.width, c.weight);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->File().find(c.file), std::string::npos) << c.face << " gave " << font->File();
    // Skips the default height 0 and the negative height from PointsToHeight, which Height() is
    // not compared with.
    if (c.height > 0) {
      EXPECT_EQ(font->Height(), c.height) << c.face;
    }
  }
  EXPECT_EQ(PointsToHeight(8), -11);
  EXPECT_NE(DefaultFont()->File().find("LiberationSans-Bold.ttf"), std::string::npos);
}

TEST_F(Text, MissingFontFilesGiveAClearError) {
  // The process id keeps test runs at the same time from sharing the file.
  const std::string junk = "/tmp/text_test_" + std::to_string(getpid()) + ".ttf";
  { std::ofstream(junk) << "not a font"; }
  std::string error;
  auto font = Font::Open(FontRequest{}, {"/nonexistent/none.ttf", junk}, &error);
  std::remove(junk.c_str());
  EXPECT_EQ(font, nullptr);
  // The error has to name each path that was tried as well as the package to install.
  EXPECT_NE(error.find("/nonexistent/none.ttf"), std::string::npos) << error;
  EXPECT_NE(error.find(junk), std::string::npos) << error;
  EXPECT_NE(error.find("fonts-liberation"), std::string::npos) << error;
}

TEST_F(Text, ExtentGrowsWithLengthAndSize) {
  auto small = Make("Arial", 12);
  auto large = Make("Arial", 24);
  auto narrow = Make("Arial", 16, 6);
  auto wide = Make("Arial", 16, 12);
  for (const Font* f : {small.get(), large.get(), narrow.get(), wide.get()}) {
    EXPECT_EQ(f->Extent("").cx, 0);
    // Empty text has no width but keeps the full line height.
    EXPECT_EQ(f->Extent("").cy, f->Height());
    EXPECT_LT(f->Extent("Tax").cx, f->Extent("Tax rates").cx);
    EXPECT_EQ(f->Extent("Tax").cy, f->Extent("Tax rates").cy);
  }
  EXPECT_LT(small->Extent("Budget").cx, large->Extent("Budget").cx);
  EXPECT_LT(small->Extent("Budget").cy, large->Extent("Budget").cy);
  EXPECT_LT(narrow->Extent("Budget").cx, wide->Extent("Budget").cx);

  CBitmapSurface s(10, 10, palette_.data());
  EXPECT_EQ(s.TextExtent("Budget").cx, DefaultFont()->Extent("Budget").cx);
  // The surface is given a bare pointer, so the font must stay alive while it is used there. Until
  // this call the default font measures the text.
  s.SelectFont(large.get());
  EXPECT_EQ(s.TextExtent("Budget").cx, large->Extent("Budget").cx);
}

TEST_F(Text, ColoursPickTheNearestEntry) {
  CBitmapSurface s(4, 4, palette_.data());
  PaletteQuad mine[1] = {{30, 200, 10, 0}};  // blue, green, red
  s.SetColours(37, 1, mine);
  // The entry is stored blue first: 30, 200, 10 are 0x1E, 0xC8, 0x0A, which read as red, green,
  // blue give 0x0AC81E.
  EXPECT_EQ(s.NearestIndex(0x0AC81E), 37);  // 0x00RRGGBB
  EXPECT_EQ(s.NearestIndex(0x000000), 0);
  const PaletteQuad& white = s.Colours()[s.NearestIndex(0xFFFFFF)];
  EXPECT_EQ(white.red + white.green + white.blue, 3 * 255);
}

TEST_F(Text, AnimatedEntriesAreNotMatched) {
  std::vector<PaletteQuad> greys(256);
  for (int i = 0; i < 256; ++i) greys[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  CBitmapSurface s(4, 4, greys.data());
  // An animated white and red below the fixed ones: cycling would change them.
  PaletteQuad animated[2] = {{255, 255, 255, kQuadAnimated}, {0, 0, 255, kQuadAnimated}};
  PaletteQuad fixed[2] = {{255, 255, 255, 0}, {10, 10, 240, 0}};
  s.SetColours(3, 2, animated);
  s.SetColours(250, 2, fixed);
  // White now stands at 3, 250 and 255. Entry 3 is animated and passed over, and of the two fixed
  // ones the lower index is expected.
  EXPECT_EQ(s.NearestIndex(0xFFFFFF), 250);
  EXPECT_EQ(s.NearestIndex(0xFF0000), 251);  // the nearest fixed red, not the exact animated one
  // With every entry animated the nearest is taken anyway.
  std::vector<PaletteQuad> all(palette_.begin(), palette_.end());
  // Matching must still give an entry when the animated flag would rule out the whole palette.
  for (PaletteQuad& q : all) q.unused = kQuadAnimated;
  CBitmapSurface a(4, 4, all.data());
  EXPECT_EQ(a.Colours()[a.NearestIndex(0x000000)].red, 0);
}

TEST_F(Text, BoxStaysInsideAndWhiteBoxBacksTheText) {
  constexpr int W = 120, H = 40;
  const uint8_t black = 0;
  struct Case {
    int flags, x, y;
  } cases[] = {
      {kTextCentreX, W - 1, 10},
      {kTextCentreX | kTextWhiteBox, W - 1, 10},
      {kTextCentreX | kTextCentreY | kTextWhiteBox, W - 1, H - 1},
      {kTextWhiteBox, 0, 0},
      {kTextCentreX | kTextCentreY | kTextWhiteBox, 0, 0},
      {kTextWhiteBox, W / 2, H - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " at " << c.x << "," << c.y);
    GuardedSurface s(W, H, palette_.data());
    // With a transparent background, white pixels can come only from the white box, which the
    // check on whiteInside relies on.
    s.SetBackMode(kBackTransparent);
    const uint8_t white = s.NearestIndex(0xFFFFFF);
    int l = -1, t = -1, r = -1, b = -1;
    EXPECT_EQ(s.DrawText("Sales 42", c.flags, c.x, c.y, &l, &t, &r, &b), kSurfaceOk);
    EXPECT_GE(l, 0);
    EXPECT_GE(t, 0);
    EXPECT_LE(r, W);
    EXPECT_LE(b, H);
    // The box is wider than the text itself, as it has a margin.
    EXPECT_GT(r - l, s.TextExtent("Sales 42").cx);
    int inkInside = 0, whiteInside = 0, changedOutside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The returned box is half-open: r and b are the first column and row outside it, so they
        // may equal W and H.
        const bool inside = x >= l && x < r && y >= t && y < b;
        const uint8_t p = s.At(x, y);
        // With a white box, each pixel inside must be black or white, so ground showing through
        // fails. Without one, other values inside are allowed.
        if (!inside) changedOutside += p != kGround;
        else if (p == black) ++inkInside;
        else if (p == white) ++whiteInside;
        else EXPECT_FALSE(c.flags & kTextWhiteBox) << "pixel " << x << "," << y << " is " << int(p);
      }
    EXPECT_GT(inkInside, 10);
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(whiteInside > 0, (c.flags & kTextWhiteBox) != 0);
    EXPECT_TRUE(s.GuardIntact());
  }
}

TEST_F(Text, NothingIsWrittenOutsideTheSurface) {
  constexpr int W = 37, H = 19;  // a width that is no multiple of four
  // At height 30 the underlined text is taller than the 19 rows, so it is cut even where it is
  // visible. The INT_MAX and INT_MIN positions test that adding the text size to them does not
  // wrap into the surface.
  auto big = Make("Arial", 30, 0, 800, true);
  struct Case {
    int x, y;
    bool visible;
  } cases[] = {
      {-20, 2, true},       {W - 8, 2, true},     {2, -15, true},      {2, H - 9, true},
      {-20, -15, true},     {W - 8, H - 9, true}, {-5000, 3, false},   {3, 90000, false},
      {INT_MAX, 0, false},  {0, INT_MAX, false},  {INT_MIN, 0, false}, {0, INT_MIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
    for (int mode : {kBackTransparent, kBackOpaque}) {
      // The opaque pass also uses bottom-up rows, so both row orders are covered.
      GuardedSurface s(W, H, palette_.data(), mode == kBackOpaque);
      s.SelectFont(big.get());
      s.SetBackMode(mode);
      s.SetBackColour(0xFFFFFF);
      s.TextOut(c.x, c.y, "Wygl");
      EXPECT_TRUE(s.GuardIntact());
      // Some ground must be painted over exactly when the text is expected to show.
      EXPECT_EQ(s.Count(kGround) < W * H, c.visible);
    }
  }
  // Boxes larger than the surface, pushed to every corner: the box is moved to
  // end above the last row, which it leaves alone.
  for (int flags : {kTextWhiteBox, kTextWhiteBox | kTextCentreX | kTextCentreY}) {
    for (auto [x, y] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{INT_MIN, INT_MAX}}) {
      GuardedSurface s(W, H, palette_.data(), true);
      s.SelectFont(big.get());
      s.DrawText("A much longer label", flags, x, y);
      EXPECT_TRUE(s.GuardIntact());
      // Exactly W ground pixels make up one row, and the next check places it at the bottom.
      EXPECT_EQ(s.Count(kGround), W);
      EXPECT_EQ(s.At(0, H - 1), kGround);
    }
  }
}

TEST_F(Text, EmptyText) {
  GuardedSurface s(40, 30, palette_.data());
  s.SetBackMode(kBackTransparent);
  int l, t, r, b;
  EXPECT_EQ(s.DrawText("", kTextWhiteBox, 10, 10, &l, &t, &r, &b), kSurfaceOk);
  // The margin is one pixel on each side, so a text of width 0 still gives a box 2 wide.
  EXPECT_EQ(r - l, 2);
  EXPECT_EQ(b - t, s.TextExtent("").cy + 2);
  EXPECT_EQ(s.Count(0), 0);
  // The whole box is white, with no ink in it.
  EXPECT_EQ(s.Count(s.NearestIndex(0xFFFFFF)), (r - l) * (b - t));
  EXPECT_TRUE(s.GuardIntact());

  // A surface without pixels draws nothing and still answers.
  CBitmapSurface none(nullptr, 0);
  EXPECT_EQ(none.DrawText("text", kTextWhiteBox | kTextCentreX, 5, 5), kSurfaceOk);
}

}  // namespace
