// render_city FOLDER [MONTHS]: grows the test city for MONTHS turns (default
// 24) and writes the whole map as city-r<rotation>-z<zoom>.png into FOLDER,
// with signs, for review by eye.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/view/city_renderer.h"
#include "client/view/sign_painter.h"
#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "tests/support/grown_city.h"
#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"

// Returns 2 for wrong arguments, 1 when the folder, the tiles or a picture fails, and 0 when all
// pictures are written.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: render_city FOLDER [MONTHS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  int months = 24;
  if (argc == 3) {
    char* end = nullptr;
    const long m = std::strtol(argv[2], &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and numbers out of range;
    // strtol clamps an overflow to the limits of long, which the range test also catches.
    if (end == argv[2] || *end != '\0' || m < 0 || m > 600) {
      std::fprintf(stderr, "render_city: MONTHS must be 0 to 600\n");
      return 2;
    }
    months = static_cast<int>(m);
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "render_city: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  CTileShapes tiles;
  const std::string db = std::string(TESSALT_DATA_DIR) + "/tiles.db";
  if (tiles.LoadShapes(db) == 0) {
    std::fprintf(stderr, "render_city: cannot load %s\n", db.c_str());
    return 1;
  }

  simtest::Game game;
  simtest::GrowCity(game, months);
  CCity& city = game.m_city;
  // A couple of labels, so that the signs show up for review.
  std::strcpy(city.GetLabelArray(), "Old Harbour");
  // This text has 24 characters, so strcpy writes 25 bytes with the terminator; an entry must be
  // at least that long.
  std::strcpy(city.GetLabelArray() + kLabelEntrySize, "A label of twenty-four b");
  city.SetTextIndex(30, 30, 1);
  city.SetTextIndex(80, 40, 2);

  const std::vector<uint8_t> palFile = assetgen::PaletteFileBytes();
  PaletteQuad colours[256];
  // Copies 256 entries from the front of the palette bytes, which must hold at least that many.
  std::memcpy(colours, palFile.data(), sizeof colours);
  const auto palette = assetgen::GamePalette();
  CSurfaceSignPainter signs;
  int failed = 0;
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    const int32_t w = 8 << z;
    const int32_t margin = w, top = 200 << z;
    // At zoom 0 a tile is 8 wide, so the picture is 1040 x 728: 128 tiles and two margins across,
    // and 200 rows of headroom above the map for tall sprites.
    const int32_t width = 128 * w + 2 * margin, height = top + 64 * w + w + margin;
    for (int r = 0; r < 4; ++r) {
      // View, surface and renderer are new for each picture, so no rotation or zoom carries over.
      CityViewState view;
      view.SetWindowSurfaceSize(width, height);
      view.OnSize(width, height);
      view.SetZoom(z);
      view.SetRotation(r);
      // At zoom 0 the origin is x = 516, so a tile 8 wide starting there is centred in the 1040
      // columns.
      view.SetOrigin(margin + 127 * w / 2, top);
      view.SetDirtyRect({0, 0, width, height});
      CBitmapSurface surface(width, height, colours);
      CCityRenderer renderer(view, &city, tiles);
      renderer.SetOwnPlayer(1);
      renderer.SetSignPainter(&signs);
      renderer.Render(&surface);
      std::vector<uint8_t> pixels;
      pixels.reserve(static_cast<size_t>(width) * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(surface.At(x, y));
      const auto path = folder / ("city-r" + std::to_string(r) + "-z" + std::to_string(z) + ".png");
      if (!assetgen::WriteIndexedPng(path, width, height, pixels, palette)) {
        std::fprintf(stderr, "render_city: cannot write %s\n", path.c_str());
        // A failed picture is only counted, so the remaining ones are still tried.
        ++failed;
      }
    }
  }
  return failed ? 1 : 0;
}
