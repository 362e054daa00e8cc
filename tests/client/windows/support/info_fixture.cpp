/*
 * Builds what picture tests compare and look at: the palette as a colour table, a hash over a
 * surface's pixels, an enlarged PNG of it, and a grown city. GrownGame fills in the neighbours'
 * and players' names before it grows the city, so the growth already runs with them.
 */
#include "tests/client/windows/support/info_fixture.h"

#include <gtest/gtest.h>

#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"

namespace infotest {

std::vector<PaletteQuad> GameColours() {
  const auto palette = assetgen::GamePalette();
  std::vector<PaletteQuad> quads(256);
  for (int i = 0; i < 256; ++i) quads[i] = {palette[i].b, palette[i].g, palette[i].r, 0};
  return quads;
}

// Goes row by row, so the order of the pixels counts. The width and height stay out of it, and a
// surface without pixels gives the start value.
uint32_t Fnv1a(const CSurface& s) {
  uint32_t h = 2166136261u;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) h = (h ^ s.At(x, y)) * 16777619u;
  return h;
}

void WritePicture(const CSurface& s, const std::string& name) {
  const auto folder = std::filesystem::path(TESSALT_BINARY_DIR) / "info_window";
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> pixels;
  // Halving the target position doubles each pixel: columns 6 and 7 both read column 3.
  for (int y = 0; y < 2 * s.Height(); ++y)
    for (int x = 0; x < 2 * s.Width(); ++x) pixels.push_back(s.At(x / 2, y / 2));
  EXPECT_TRUE(assetgen::WriteIndexedPng(folder / (name + ".png"), 2 * s.Width(), 2 * s.Height(), pixels,
                                        assetgen::GamePalette()));
}

std::filesystem::path DataDir() { return TESSALT_DATA_DIR; }

GrownGame::GrownGame(int months) {
  std::string error;
  EXPECT_TRUE(LoadNeighbourCityNames((DataDir() / "strings" / "neighbours.str").string(), &error)) << error;
  // The new city's neighbours were drawn before the names were there.
  CCity& c = game.m_city;
  for (int i = 0; i < kNeighbours; ++i)
    GetNeighbourCityName(c.m_neighbours.m_names[i], kNeighbourNameTable, c.m_neighbours.m_nameIndex[i]);
  game.Player(1)->SetName("Alice");
  game.Player(2)->SetName("Bob");
  simtest::GrowCity(game, months);
}

}  // namespace infotest
