// Single cells drawn by the real renderer with the generated tiles.db, pinned
// by a checksum of their pixels. Every run writes the pictures to golden/ in
// the build folder. To refresh after a deliberate change of the art or the
// renderer: run client_view_tests --gtest_filter='GoldenImage*', look at every
// golden/*.png, and when they are right copy the printed checksums here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/view/city_renderer.h"
#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "engine/city.h"
#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"

namespace {

constexpr int kSide = 64;

uint32_t Fnv1a(const CSurface& s) {
  uint32_t h = 2166136261u;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) h = (h ^ s.At(x, y)) * 16777619u;
  return h;
}

const CTileShapes& Tiles() {
  static const std::unique_ptr<CTileShapes> tiles = [] {
    auto t = std::make_unique<CTileShapes>();
    t->LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db");
    return t;
  }();
  return *tiles;
}

struct Case {
  const char* name;
  int16_t x, y;  // the map cell shown in the middle
  int zoom, rotation;
  std::function<void(CCity&, CityViewState&)> build;
  uint32_t checksum;
};

uint16_t Alt(int land, int water) { return static_cast<uint16_t>(land | (water << 5)); }

// The cell and its neighbours on an otherwise flat, empty map.
const Case kCases[] = {
    {"slope", 64, 64, 1, 0, [](CCity& c, CityViewState&) {
       // A step of one along x: land one high behind column 64, which ramps
       // down to the flat land in front.
       for (int16_t y = 0; y < 128; ++y) {
         for (int16_t x = 0; x < 64; ++x) c.SetAltitudeWord(x, y, Alt(1, 0));
         c.SetTerrain(64, y, 1);
       }
     }, 0x88F78C95},
    {"water_edge", 64, 64, 1, 0, [](CCity& c, CityViewState&) {
       // A pond sunk into land one step high: its surface is level with the land.
       for (int16_t x = 0; x < 128; ++x)
         for (int16_t y = 0; y < 128; ++y) c.SetAltitudeWord(x, y, Alt(1, 0));
       c.SetTerrain(64, 64, 34);
       c.SetAltitudeWord(64, 64, Alt(0, 1));
       c.SetTerrain(63, 64, 16);
       c.SetAltitudeWord(63, 64, Alt(0, 1));
     }, 0x5D521FC4},
    {"road_with_traffic", 64, 64, 1, 0, [](CCity& c, CityViewState&) {
       for (int16_t y = 62; y <= 66; ++y) c.SetTile(64, y, 29);
       c.m_traffic.rows[32][32] = 200;
     }, 0xB30F89F0},
    {"road_turned", 64, 64, 1, 1, [](CCity& c, CityViewState&) {
       for (int16_t y = 62; y <= 66; ++y) c.SetTile(64, y, 29);
     }, 0x4ADB9AA1},
    {"building", 64, 64, 1, 0, [](CCity& c, CityViewState&) {
       c.SetTile(64, 64, 126);
       c.SetFace(64, 64, 0x80);
       c.SetZone(64, 64, 3);
     }, 0x2399E5FD},
    {"owner_tint", 64, 64, 1, 0, [](CCity& c, CityViewState&) {
       c.SetOwner(64, 64, 1);  // our own
       c.SetOwner(65, 64, 3);  // another player's
       c.SetOwner(64, 65, 4);  // the highlighted player's
     }, 0x893EDBE1},
    {"overlay_land_value", 64, 64, 1, 0, [](CCity& c, CityViewState& v) {
       v.SetOverlayMode(4);
       c.SetLandValue(32, 32, 200);
       c.SetLandValue(31, 32, 40);
     }, 0xBB360481},
    {"underground_watered_pipe", 64, 64, 1, 0, [](CCity& c, CityViewState& v) {
       v.undergroundLayer = true;
       c.SetUnderPiece(64, 64, 16);
       c.SetBits(64, 64, 0x30);
       c.SetUnderPiece(65, 64, 16);
     }, 0xFC1F6400},
    {"map_edge_skirt", 127, 64, 1, 0, [](CCity& c, CityViewState&) {
       c.SetAltitudeWord(127, 64, Alt(2, 3));
       c.SetTerrain(127, 64, 16);
       c.SetAltitudeWord(127, 63, Alt(2, 0));
     }, 0xC1F6C4A8},
};

TEST(GoldenImage, CellsMatchTheirReviewedPictures) {
  ASSERT_GT(Tiles().Rows(256), 0) << "tiles.db not loaded";
  const auto folder = std::filesystem::path(TESSALT_BINARY_DIR) / "golden";
  std::filesystem::create_directories(folder);
  const auto palette = assetgen::GamePalette();
  for (const Case& k : kCases) {
    CCity city;
    ASSERT_NE(city.CreateLayers(), 0);
    CityViewState view;
    view.SetWindowSurfaceSize(kSide, kSide);
    view.OnSize(kSide, kSide);
    view.SetZoom(k.zoom);
    view.SetRotation(k.rotation);
    view.SetHighlightedPlayer(4);
    k.build(city, view);
    // Put the view cell of the map cell in the middle of the picture.
    const ViewPoint c = MapToView(k.rotation, k.x, k.y);
    const int32_t w = 8 << k.zoom;
    view.SetOrigin(kSide / 2 - w / 2 - (c.x - c.y) * w / 2, kSide * 5 / 8 - (c.x + c.y) * w / 4);
    view.SetDirtyRect({0, 0, kSide, kSide});
    CBitmapSurface surface(kSide, kSide, nullptr);
    CCityRenderer renderer(view, &city, Tiles());
    renderer.SetOwnPlayer(1);
    renderer.Render(&surface);
    city.FreeLayers();

    // Four times enlarged, for the eye.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4 * kSide; ++y)
      for (int x = 0; x < 4 * kSide; ++x) pixels.push_back(surface.At(x / 4, y / 4));
    EXPECT_TRUE(
        assetgen::WriteIndexedPng(folder / (std::string(k.name) + ".png"), 4 * kSide, 4 * kSide, pixels, palette));
    char got[16];
    std::snprintf(got, sizeof got, "0x%08X", Fnv1a(surface));
    EXPECT_EQ(Fnv1a(surface), k.checksum) << k.name << ": now " << got;
  }
}

}  // namespace
