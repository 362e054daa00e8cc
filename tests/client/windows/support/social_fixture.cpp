/*
 * Gives dialog tests their resources, colours and pictures. PaintControl draws a control into a
 * PictureCatcher and returns the frame it kept; At and PixelsNot then look at that frame's colour
 * indices, and WritePicture saves it with the frame's own colours.
 */
#include "tests/client/windows/support/social_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"
#include "tests/client/windows/support/client_resources.h"

namespace socialtest {

const plat::ui::Resources& ClientResources() { return testui::ClientResources(); }

const PaletteQuad* GameColours() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid
  // for its callers.
  static const std::array<PaletteQuad, 256> quads = [] {
    const auto palette = assetgen::GamePalette();
    std::array<PaletteQuad, 256> q{};
    for (int i = 0; i < 256; ++i) q[size_t(i)] = {palette[i].b, palette[i].g, palette[i].r, 0};
    return q;
  }();
  return quads.data();
}

std::unique_ptr<CBitmapSurface> DataPicture(const std::string& name) {
  std::ifstream in(std::filesystem::path(TESSALT_DATA_DIR) / "bitmaps" / name, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened leaves bytes empty, so the surface is then made from a size of 0.
  return std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
}

plat::ui::IndexedFrame PaintControl(plat::ui::HeadlessDialog& d, int id) {
  PictureCatcher p;
  const plat::ui::Rect r = d.ControlRect(id);
  d.Paint(id, p, r.Width(), r.Height());
  // A second Picture call would overwrite the first, so exactly one is expected.
  EXPECT_EQ(p.pictures, 1) << "control " << id;
  return p.last;
}

uint8_t At(const plat::ui::IndexedFrame& f, int x, int y) { return f.pixels[size_t(y) * size_t(f.width) + size_t(x)]; }

int PixelsNot(const plat::ui::IndexedFrame& f, const plat::ui::Rect& r, uint8_t index) {
  int n = 0;
  // The rectangle is clipped to the frame, since At does no range check; right and bottom are
  // exclusive.
  for (int y = std::max(0, r.top); y < std::min(f.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(f.width, r.right); ++x) n += At(f, x, y) != index;
  return n;
}

void WritePicture(const plat::ui::IndexedFrame& f, const std::string& name) {
  const auto folder = std::filesystem::path(TESSALT_BINARY_DIR) / "social";
  std::filesystem::create_directories(folder);
  std::array<assetgen::Rgb, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = {f.colours[size_t(i)].r, f.colours[size_t(i)].g, f.colours[size_t(i)].b};
  EXPECT_TRUE(assetgen::WriteIndexedPng(folder / (name + ".png"), f.width, f.height, f.pixels, colours));
}

}  // namespace socialtest
