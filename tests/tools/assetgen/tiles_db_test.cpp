/*
 * Checks the sprite database, both as freshly generated records and as the built file in the data
 * folder. Records are numbered 0 to 1499, with 500 sprites for each of three zooms, so record k is
 * sprite k % 500 at zoom k / 500. The tests load them through the client's tile shapes, draw them
 * on bitmap surfaces and look at single pixels. Footprints are also compared with the server's
 * table and the generator's size table.
 */
#include "tools/assetgen/tiles_db.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "engine/tile_info.h"
#include "tools/assetgen/building_sizes.h"

namespace {

// Every generated record, written and read back through the real loader,
// draws exactly its picture, clipped and unclipped.
TEST(TilesDb, EveryRecordRoundTripsThroughTheLoader) {
  const auto records = assetgen::BuildTileRecords();
  ASSERT_EQ(records.size(), 1500u);
  const auto bytes = WriteTilesDb(records);
  CTileShapes t;
  ASSERT_EQ(t.LoadShapesFromMemory(bytes.data(), bytes.size()), bytes.size());
  for (int k = 0; k < 1500; ++k) {
    // Record 1269, for example, is sprite 269 at zoom 2.
    const int n = k % 500, z = k / 500;
    const auto c = assetgen::SpriteCanvas(n, z);
    ASSERT_EQ(t.GetRecord(k).width, c.width) << k;
    ASSERT_EQ(t.GetRecord(k).height, c.height) << k;
    // A record may store fewer rows than its picture is high; the rows stored and the shortfall
    // must add up to the full height.
    ASSERT_EQ(records[k].rows + assetgen::StoredShortBy(k), c.height) << k;
    // A sprite with no picture has no shape to draw; its zero height has been checked by now.
    if (c.height == 0) continue;
    ASSERT_NE(t.Shape(k), nullptr) << k;
    for (bool clipped : {false, true}) {
      CBitmapSurface s(c.width + 4, c.height + 4, nullptr);
      // The fill makes untouched pixels visible: where the canvas is negative, meaning no colour,
      // the 7 must still be there after drawing.
      s.FillRect(7, 0, 0, s.Width(), s.Height());
      CSpriteDrawer d(t, s);
      // Anchor (1, 1) lies strictly inside; touching the left edge forces clipping.
      const int x = clipped ? 0 : 1;
      ASSERT_EQ(d.DrawSprite(k, x, 1, false, false, 0), 1);
      for (int y = 0; y < c.height; ++y)
        for (int xx = 0; xx < c.width; ++xx) {
          // Zero is a real colour here, and only negative canvas values let the background
          // through.
          const int want = c.at(xx, y) < 0 ? 7 : c.at(xx, y);
          // With the anchor at row 1 the first picture row lands on row 2, while columns start at
          // x itself.
          ASSERT_EQ(s.At(x + xx, 2 + y), want) << "record " << k << " at " << xx << "," << y;
        }
    }
  }
}

TEST(TilesDb, BuiltFileHasEveryDrawnSprite) {
  CTileShapes t;
  ASSERT_GT(t.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  EXPECT_EQ(t.RecordCount(), 1500u);
  std::vector<int> drawn;
  for (int n = 1; n <= 353; ++n) drawn.push_back(n);
  for (int n = 359; n <= 378; ++n) drawn.push_back(n);
  for (int n : {380, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 492, 496}) drawn.push_back(n);
  for (int n = 400; n <= 477; ++n) drawn.push_back(n);
  for (int z = 0; z < 3; ++z)
    for (int n : drawn) {
      EXPECT_GT(t.Rows(n + 500 * z), 0) << "sprite " << n << " zoom " << z;
      // Widths come in steps of 8, 16 and 32 pixels at zooms 0, 1 and 2.
      EXPECT_EQ(t.Width(n + 500 * z) % (8 << z), 0) << n;
    }
  // Zoom-2 records name their sprite by id.
  EXPECT_EQ(t.RecordOf(1269), 1269);
}

TEST(TilesDb, FootprintsAgreeWithTheServerTable) {
  CTileShapes t;
  ASSERT_GT(t.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  CTileInfo server;
  ASSERT_GT(server.Load(std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db"), 0u);
  for (int id = 0; id < 256; ++id) {
    EXPECT_EQ(t.GetBuildingSize(id), GetBuildingSize(id)) << id;
    EXPECT_EQ(t.GetBuildingSize(id), assetgen::BuildingSize(id).footprint) << id;
    // The width doubles with each zoom: 24 pixels at zoom 0 must be 48 and then 96.
    for (int z = 0; z < 3; ++z) EXPECT_EQ(t.Width(id + 500 * z), assetgen::Zoom0SpriteWidth(id) << z) << id;
  }
}

TEST(TilesDb, RoadSurfaceOnlyOnNetworkPieces) {
  CTileShapes t;
  ASSERT_GT(t.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  for (int k = 0; k < 1500; ++k) {
    const int n = k % 500;
    const auto& rec = t.GetRecord(k);
    // Records without a shape have nothing to draw and are passed over.
    if (!t.Shape(k)) continue;
    CBitmapSurface s(rec.width, rec.height + 1, nullptr);
    t.DrawShape(s, 0, 0, k);
    bool has161 = false;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) has161 |= s.At(x, y) == 161;
    // Sprites 29 to 111 may hold colour 161 but need not; only 29 and 30 must have it, and at
    // every zoom.
    const bool piece = n >= 29 && n <= 111;
    if (!piece) {
      EXPECT_FALSE(has161) << "sprite " << n << " zoom " << k / 500;
    }
    if (n == 29 || n == 30) {
      EXPECT_TRUE(has161) << n;
    }
  }
}

TEST(TilesDb, TrafficCarsNeedTheRoadSurface) {
  // A car sprite drawn over plain ground changes nothing; over a road it shows.
  CTileShapes t;
  ASSERT_GT(t.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  for (int z = 0; z < 3; ++z) {
    // At zoom 1 this gives road record 529 and cars record 927.
    const int road = 29 + 500 * z, cars = 400 + 27 + 500 * z;  // heavy traffic on road 29
    CBitmapSurface s(t.Width(road) + 2, t.Rows(road) + 2, nullptr);
    CSpriteDrawer d(t, s);
    s.FillRect(118, 0, 0, s.Width(), s.Height());
    // The cars go on the bare ground first, since the road stays on the surface once drawn.
    d.DrawSpriteRows(cars, 0, 0, false);
    int changed = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) changed += s.At(x, y) != 118;
    EXPECT_EQ(changed, 0);
    d.DrawSprite(road, 0, 0, false, false, 0);
    // The same call at the same place as before, so the road beneath is what makes the difference.
    d.DrawSpriteRows(cars, 0, 0, false);
    int carPixels = 0;
    // Counts pixels that show neither the ground fill nor the road surface colour.
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) carPixels += s.At(x, y) != 118 && s.At(x, y) != 161;
    EXPECT_GT(carPixels, 0) << z;
  }
}

}  // namespace
