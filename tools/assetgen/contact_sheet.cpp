// Review pages of every sprite at each zoom, drawn from the written
// "tiles.db" through the client's loader and blitters. Written only when
// ASSETGEN_CONTACT_DIR names a folder (the build's contact/ folder).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "tools/assetgen/generator.h"
#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"

namespace assetgen {
namespace {

// 3 x 5 digits for the labels.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001010010",
                                 "111101111101111", "111101111001111"};

// Draws n in decimal with its top left corner at (x, y), clipped to the surface. Each digit takes
// 4 columns, 3 for the glyph and 1 as a gap, so "271" is 11 pixels wide. n must not be negative,
// as there is no glyph for a minus sign.
void Label(CSurface& s, int x, int y, int n, uint8_t c) {
  const std::string t = std::to_string(n);
  for (size_t i = 0; i < t.size(); ++i)
    for (int r = 0; r < 5; ++r)
      for (int q = 0; q < 3; ++q)
        if (kDigits[t[i] - '0'][r * 3 + q] == '1') {
          const int px = x + static_cast<int>(i) * 4 + q, py = y + r;
          if (px >= 0 && py >= 0 && px < s.Width() && py < s.Height()) *s.Pixel(px, py) = c;
        }
}

// A small town drawn the way the city view places sprites, to check that
// the pieces meet: ground, roads with traffic, buildings from their left
// corner cell, a highway block, water and trees.
void TownPreview(const CTileShapes& t, int z, CSurface& s) {
  constexpr int N = 14;
  // 0 is bare ground, a positive value is the id drawn there, and -1 marks a cell covered by a
  // building that is drawn from another cell.
  int tile[N][N] = {};
  int ground[N][N] = {};
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) {
      ground[x][y] = 256;
      if (y == 4 || y == 10) tile[x][y] = 30;
      // Runs after the row test, so where the roads meet, as at (4, 4), the junction 43 replaces
      // the straight piece 30.
      if (x == 4 || x == 9) tile[x][y] = (y == 4 || y == 10) ? 43 : 29;
    }
  for (int y = 0; y < N; ++y) ground[13][y] = ground[12][y] = 270;
  for (int y = 0; y < N; ++y) ground[11][y] = 271;  // beach toward x-1
  // Marks the whole footprint as covered, then puts the id in the cell with the lowest x and
  // highest y, which is leftmost on screen. Id 180 is 3 tiles wide, so at (5, 11) it covers x 5 to
  // 7 and y 11 to 13 and its id lands in (5, 13). The footprint must fit inside the grid. The id
  // carries no zoom offset, so the width is the zoom-0 one, 8 pixels per tile.
  auto building = [&](int id, int x0, int y0) {
    const int f = t.Width(id) / 8;
    for (int i = 0; i < f; ++i)
      for (int j = 0; j < f; ++j) tile[x0 + i][y0 + j] = -1;
    tile[x0][y0 + f - 1] = id;
  };
  building(112, 0, 0);
  building(114, 1, 0);
  building(117, 2, 0);
  building(120, 0, 2);
  building(126, 2, 2);
  building(141, 5, 0);
  building(150, 7, 0);
  building(180, 5, 11);
  building(158, 0, 5);
  building(213, 0, 11);
  building(208, 5, 5);
  // y % 7 keeps the ids within the trees, 6 to 12: here 11, 12, 6, 7, 8.
  for (int y = 5; y < 10; ++y) tile[10][y] = 6 + y % 7;
  tile[3][8] = 13;
  for (int x = 0; x < 4; ++x) tile[x][8] = x == 3 ? 13 : 1 + x;
  const int w = 8 << z, B = 2 << z;
  // Centres cell (0, 0) and leaves 44 zoom-0 pixels above its base line for tall sprites. The grid
  // then spans x 4 to 116 of the 120-pixel zoom-0 sheet, and its last base line is at 96 of 112.
  const int ox = s.Width() / 2 - w / 2, oy = 44 << z;
  CSpriteDrawer d(t, s);
  // Each zoom has its own block of 500 sprite numbers, so id 112 at zoom 2 is sprite 1112.
  const int zo = 500 * z;
  // Walks the diagonals of equal x + y from back to front, so nearer sprites overlap those behind
  // them.
  for (int dg = 0; dg < 2 * N - 1; ++dg)
    for (int x = std::max(0, dg - N + 1); x <= std::min(dg, N - 1); ++x) {
      const int y = dg - x;
      const int sx = ox + (x - y) * w / 2, baseY = oy + (x + y) * w / 4;
      const int id = tile[x][y];
      if (id < 0) continue;
      // Ids below 112 are drawn on top of a ground sprite; buildings from 112 up are drawn without
      // one.
      if (id < 112) {
        const int g = ground[x][y] + zo;
        // baseY is the bottom edge of the cell, so subtracting the row count lets sprites of
        // different heights stand on the same line.
        d.DrawSprite(g, sx, baseY - t.Rows(g), false, false, (x + y) % 5 == 0 ? 2 : 0);
        if (id > 0) {
          const int n = id + zo;
          d.DrawSprite(n, sx, baseY - t.Rows(n), false, false, 0);
          const int k = id == 29 ? 1 : id == 30 ? 2 : 0;
          // Only straight roads get traffic. Id 29 uses sprite 400, or 427 where x is a multiple
          // of 3; id 30 uses 401 or 428. The road's row count sets the position, so the overlay
          // starts at the road sprite's top row.
          if (k) d.DrawSpriteRows(399 + k + (x % 3 == 0 ? 27 : 0) + zo, sx, baseY - t.Rows(n), false);
        }
      } else {
        const int n = id + zo;
        // A larger building reaches below its left corner cell, by B for each tile beyond the
        // first. At zoom 0 a 3-tile building is 24 wide, giving -2 + 6 = 4 pixels down; a 1-tile
        // building gives 0.
        d.DrawSprite(n, sx, baseY - t.Rows(n) - B + t.Width(n) / 4, false, false, 0);
      }
    }
}

// Chosen zoom-2 sprites at twice their size, for a closer look.
bool WriteCloseups(const CTileShapes& t, const char* dir, const std::array<Rgb, 256>& palette) {
  // Numbers within one zoom's block of 500; adding 1000 below selects the zoom-2 sprites.
  const int picks[] = {16, 29, 35, 43, 47, 63, 69, 73, 77, 81, 83, 90, 93, 97, 101, 105, 112, 118, 126, 133,
                       136, 140, 150, 158, 170, 205, 213, 215, 233, 247, 271, 277, 291, 294, 300, 305, 319,
                       334, 351, 360, 365, 370, 374, 377, 380, 386, 388, 390, 393, 396, 468, 476, 492, 496};
  const int W = 600, H = 800;
  CBitmapSurface s(W, H, nullptr);
  s.FillRect(pal::kGrey.At(0.55), 0, 0, W, H);
  CSpriteDrawer d(t, s);
  int x = 4, y = 4, rowH = 0;
  for (int n : picks) {
    const int k = n + 1000, w = t.Width(k), h = t.Rows(k);
    if (x + w + 4 > W) x = 4, y += rowH + 10, rowH = 0;
    // Leaves room for the label, which starts 2 pixels under the sprite and is 5 high. Once a pick
    // does not fit, it and those after it are left out.
    if (y + h + 8 > H) break;
    d.DrawSprite(k, x, y, false, false, 0);
    Label(s, x, y + h + 2, n, pal::kWhite);
    // At least 16 columns are reserved, so a three-digit label under a narrow sprite does not run
    // into its neighbour.
    x += std::max(w, 16) + 6;
    rowH = std::max(rowH, h);
  }
  // Four times the sheet's pixels, because each one becomes a 2 x 2 block: output (5, 3) reads
  // sheet pixel (2, 1).
  std::vector<uint8_t> px(static_cast<size_t>(W) * H * 4);
  for (int yy = 0; yy < 2 * H; ++yy)
    for (int xx = 0; xx < 2 * W; ++xx) px[static_cast<size_t>(yy) * 2 * W + xx] = s.At(xx / 2, yy / 2);
  return WriteIndexedPng(std::filesystem::path(dir) / "closeups.png", 2 * W, 2 * H, px, palette);
}

// Every interface picture on one page, read back from its file.
bool WritePicturePage(const std::filesystem::path& outDir, const char* dir, const std::array<Rgb, 256>& palette) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(outDir / "bitmaps")) files.push_back(e.path());
  for (const auto& e : std::filesystem::directory_iterator(outDir / "cursors"))
    if (e.path().extension() == ".bmp") files.push_back(e.path());
  for (const auto& e : std::filesystem::directory_iterator(outDir))
    if (e.path().extension() == ".bmp") files.push_back(e.path());
  // Directory iteration has no fixed order; sorting keeps the page layout the same from run to
  // run.
  std::sort(files.begin(), files.end());
  const int pageW = 1400, pageH = 2100;
  CBitmapSurface page(pageW, pageH, nullptr);
  page.FillRect(pal::kGrey.At(0.4), 0, 0, pageW, pageH);
  int x = 4, y = 4, rowH = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CBitmapSurface pic(bytes.data(), bytes.size());
    // One unreadable picture fails the whole step, so this page also checks that the written
    // bitmaps load.
    if (!pic.HasBitmap()) {
      std::fprintf(stderr, "assetgen: unreadable picture %s\n", f.c_str());
      return false;
    }
    if (x + pic.Width() + 4 > pageW) {
      x = 4;
      y += rowH + 6;
      rowH = 0;
    }
    // There is one page only: at the first picture that would cross the bottom edge, the rest are
    // dropped without an error.
    if (y + pic.Height() > pageH) break;
    pic.CopyTo(page, x, y, 0, 0, pageW, pageH);
    x += pic.Width() + 6;
    rowH = std::max(rowH, pic.Height());
  }
  std::vector<uint8_t> px(static_cast<size_t>(pageW) * pageH);
  for (int yy = 0; yy < pageH; ++yy)
    for (int xx = 0; xx < pageW; ++xx) px[static_cast<size_t>(yy) * pageW + xx] = page.At(xx, yy);
  return WriteIndexedPng(std::filesystem::path(dir) / "pictures.png", pageW, pageH, px, palette);
}

bool WriteContactSheets(const std::filesystem::path& outDir) {
  const char* dir = std::getenv("ASSETGEN_CONTACT_DIR");
  // An unset or empty variable counts as success, so ordinary runs carry on without these pages.
  if (!dir || !*dir) return true;
  CTileShapes t;
  if (!t.LoadShapes((outDir / "tiles.db").string())) {
    std::fprintf(stderr, "assetgen: contact sheets need tiles.db\n");
    return false;
  }
  const auto palette = GamePalette();
  const int pageW = 1200;
  for (int z = 0; z < 3; ++z) {
    const int w = 120 << z, h = 112 << z;
    CBitmapSurface s(w, h, nullptr);
    s.FillRect(pal::kGrey.At(0.2), 0, 0, w, h);
    TownPreview(t, z, s);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) px[static_cast<size_t>(yy) * w + xx] = s.At(xx, yy);
    char name[64];
    std::snprintf(name, sizeof name, "town_zoom%d.png", z);
    if (!WriteIndexedPng(std::filesystem::path(dir) / name, w, h, px, palette)) return false;
  }
  for (int z = 0; z < 3; ++z) {
    const int pad = 6 << z;
    int page = 0, n = 0;
    // n lives outside the page loop. When a sprite does not fit, the inner loop breaks without
    // advancing n, and the next page starts with that same sprite.
    while (n < 500) {
      const int pageH = 1400;
      CBitmapSurface s(pageW, pageH, nullptr);
      s.FillRect(pal::kGrey.At(0.55), 0, 0, pageW, pageH);
      CSpriteDrawer d(t, s);
      int x = 4, y = 4, rowH = 0;
      for (; n < 500; ++n) {
        const int k = n + 500 * z;
        const int w = t.Width(k), h = t.Rows(k);
        // Numbers without any rows have no picture and take no space or label.
        if (h == 0) continue;
        if (x + w + 4 > pageW) {
          x = 4;
          y += rowH + 10;
          rowH = 0;
        }
        // The label ends 8 pixels below the sprite, so 10 keeps it on the page.
        if (y + h + 10 > pageH) break;
        if (n >= 400 && n <= 449) {
          // Traffic shows only over a road: draw a strip of road under it.
          s.FillRect(pal::kAsphalt, x, y + 1, x + w, y + 1 + h);
          d.DrawSpriteRows(k, x, y, false);
        } else {
          d.DrawSprite(k, x, y, false, false, 0);
        }
        Label(s, x, y + h + 3, n, pal::kWhite);
        x += std::max(w, 16) + pad;
        rowH = std::max(rowH, h);
      }
      std::vector<uint8_t> px(static_cast<size_t>(pageW) * pageH);
      for (int yy = 0; yy < pageH; ++yy)
        for (int xx = 0; xx < pageW; ++xx) px[static_cast<size_t>(yy) * pageW + xx] = s.At(xx, yy);
      char name[64];
      std::snprintf(name, sizeof name, "zoom%d_page%d.png", z, page++);
      if (!WriteIndexedPng(std::filesystem::path(dir) / name, pageW, pageH, px, palette)) return false;
    }
  }
  // The first failure ends the chain: the picture page is tried only after the closeups were
  // written.
  return WriteCloseups(t, dir, palette) && WritePicturePage(outDir, dir, palette);
}

}  // namespace

// Named to run last: it reads what the other generators wrote.
ASSETGEN_REGISTER("z_contact", WriteContactSheets);

}  // namespace assetgen
