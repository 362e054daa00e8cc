#include "client/view/tile_shapes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/view/mif_writer.h"
#include "client/view/surface.h"
#include "client/view/tiles_db_writer.h"

namespace {

std::vector<uint8_t> SolidShape(int w, int h, uint8_t index) {
  rle::Canvas c(w, h);
  for (auto& p : c.px) p = index;
  return rle::Encode(c);
}

// 1500 records: record k is k % 4 + 1 cells wide (8 pixels each), 3 rows
// high, filled with index k % 200 + 1; zoom-2 record ids are their index.
std::vector<TilesDbRecord> Records() {
  std::vector<TilesDbRecord> v(1500);
  for (int k = 0; k < 1500; ++k) {
    const int w = 8 * (k % 4 + 1);
    v[k].id = static_cast<uint16_t>(k >= 1000 ? k : 0);
    v[k].width = static_cast<uint16_t>(w);
    v[k].rows = 3;
    v[k].shape = SolidShape(w, 3, static_cast<uint8_t>(k % 200 + 1));
  }
  for (int k : {117, 151}) {
    v[k].shape = SolidShape(v[k].width, 5, 9);
  }
  for (int k : {617, 651}) {
    v[k].shape = SolidShape(v[k].width, 7, 9);
  }
  return v;
}

uint32_t Load(CTileShapes& t, const std::vector<TilesDbRecord>& recs) {
  const auto bytes = WriteTilesDb(recs);
  return t.LoadShapesFromMemory(bytes.data(), bytes.size());
}

TEST(TileShapes, MapsZoomLevelsAndLengthensFourRecords) {
  auto recs = Records();
  recs[1300].id = 1269;
  CTileShapes t;
  EXPECT_GT(Load(t, recs), 0u);
  EXPECT_EQ(t.RecordOf(269), 300);
  EXPECT_EQ(t.RecordOf(769), 800);
  EXPECT_EQ(t.RecordOf(1269), 1300);
  EXPECT_EQ(t.RecordOf(1001), 1001);  // an id equal to its index changes nothing
  EXPECT_EQ(t.GetRecord(117).height, 5);
  EXPECT_EQ(t.GetRecord(151).height, 5);
  EXPECT_EQ(t.GetRecord(617).height, 7);
  EXPECT_EQ(t.GetRecord(651).height, 7);
  EXPECT_NE(t.Shape(617), nullptr);
  for (int id : {0, 1, 2, 3, 255}) EXPECT_EQ(t.GetBuildingSize(id), id % 4 + 1);
}

TEST(TileShapes, RefusesMalformedFiles) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<TilesDbRecord>&, std::vector<uint8_t>&);
  };
  const std::vector<Case> cases = {
      {"count below 1000", [](auto& r, auto& b) { r.resize(999); b = WriteTilesDb(r); }},
      {"count above 1510", [](auto& r, auto& b) { r.resize(1511, r[5]); b = WriteTilesDb(r); }},
      {"zoom-2 id below 1000", [](auto& r, auto& b) { r[1200].id = 200; b = WriteTilesDb(r); }},
      {"zoom-2 id past its range", [](auto& r, auto& b) { r[1200].id = 1500; b = WriteTilesDb(r); }},
      {"truncated", [](auto&, auto& b) { b.resize(b.size() - 1); }},
      {"too short for the table", [](auto&, auto& b) { b.resize(100); }},
  };
  for (const auto& c : cases) {
    auto recs = Records();
    auto bytes = WriteTilesDb(recs);
    c.spoil(recs, bytes);
    CTileShapes t;
    EXPECT_EQ(t.LoadShapesFromMemory(bytes.data(), bytes.size()), 0u) << c.what;
    EXPECT_EQ(t.RecordCount(), 0u) << c.what;
    EXPECT_FALSE(t.HasFootprints()) << c.what;
  }
}

TEST(TileShapes, MalformedShapeBecomesEmptyRecord) {
  auto recs = Records();
  recs[40].shape = {4, 1, 2, 3, 9, 4};     // run past the data, no end
  recs[41].rows = 2;                       // three rows stored
  recs[42].width = 4;                      // runs of eight pixels
  recs[43].shape.pop_back();               // no end code
  CTileShapes t;
  ASSERT_GT(Load(t, recs), 0u);
  for (int k : {40, 41, 42, 43}) {
    EXPECT_EQ(t.Shape(k), nullptr) << k;
    EXPECT_EQ(t.GetRecord(k).height, 0) << k;
  }
  EXPECT_NE(t.Shape(44), nullptr);
  CBitmapSurface s(64, 64, nullptr);
  CSpriteDrawer d(t, s);
  EXPECT_EQ(d.DrawSprite(40, 10, 10, false, false, 0), 0);
  EXPECT_EQ(d.DrawSprite(44, 10, 10, false, false, 0), 1);
  EXPECT_EQ(s.At(10, 11), 44 % 200 + 1);
}

TEST(TileShapes, DriversRejectOutsideAndNeverWriteOutside) {
  CTileShapes t;
  ASSERT_GT(Load(t, Records()), 0u);
  CBitmapSurface s(20, 10, nullptr);
  CSpriteDrawer d(t, s);
  d.SetClip(-50, -50, 500, 500);  // clamped to the surface
  const int n = 3;                // 32 x 3
  struct Case {
    int x, y, drawn;
  };
  for (const Case& c : std::vector<Case>{{-32, 0, 0}, {20, 0, 0}, {0, 10, 0}, {0, -4, 0}, {0, -3, 1}, {-10, -2, 1}, {5, 8, 1}}) {
    EXPECT_EQ(d.DrawSprite(n, c.x, c.y, false, false, 0), c.drawn) << c.x << "," << c.y;
    EXPECT_EQ(d.DrawSprite(n, c.x, c.y, true, false, 0), c.drawn);
    EXPECT_EQ(d.DrawSprite(n, c.x, c.y, false, false, 0xF8), c.drawn);
  }
  EXPECT_EQ(s.At(0, 0), 4);   // the (-10, -2) sprite's last row
  EXPECT_EQ(s.At(19, 9), 4);  // the (5, 8) sprite's first row, cut at the right edge
  // A sprite whose last row is the top row shows there and nowhere else.
  s.FillRect(0, 0, 0, 20, 10);
  EXPECT_EQ(d.DrawSprite(n, 0, -3, false, false, 0), 1);
  EXPECT_EQ(s.At(5, 0), 4);
  EXPECT_EQ(s.At(5, 1), 0);
}

TEST(TileShapes, TilesetReplacesShapesAndNames) {
  CTileShapes t;
  ASSERT_GT(Load(t, Records()), 0u);
  t.SetBuildingIds({1001, 1112, 1210});
  t.SetNameFallback([](int e) { return "entry " + std::to_string(e); });
  EXPECT_EQ(t.BuildingTableIndex(1112), 1);
  EXPECT_EQ(t.BuildingTableIndex(112), 1);
  EXPECT_EQ(t.BuildingTableIndex(113), -1);

  CMifWriter w;
  w.AddInfo("test set");
  w.AddShape(769, 16, 4, SolidShape(16, 4, 77));   // zoom 1 of sprite 269
  w.AddShape(270, 8, 2, SolidShape(8, 2, 78));     // height 2: skipped
  w.AddShape(1510, 8, 4, SolidShape(8, 4, 79));    // no such sprite
  w.AddRawEntry("XTRA", {1, 2, 3});
  w.AddName(210, "Watch");
  w.AddName(999, "nobody");
  w.AddName(1, std::string(150, 'a'));
  auto bytes = w.Bytes();
  ASSERT_EQ(t.LoadTileSetFromMemory(bytes.data(), bytes.size()), 1);
  const int r = t.RecordOf(769);
  EXPECT_EQ(t.GetRecord(r).height, 4);
  EXPECT_EQ(t.GetRecord(r).width, 16);
  EXPECT_EQ(t.Shape(r)[4], 77);
  EXPECT_EQ(t.GetRecord(t.RecordOf(270)).height, 3);
  EXPECT_EQ(t.GetTileName(2), "Watch");
  EXPECT_EQ(t.GetTileName(0), std::string(99, 'a'));
  EXPECT_EQ(t.GetTileName(1), "entry 1");

  // A second tileset clears the names of the first; a wrong header is refused.
  CMifWriter empty;
  auto e = empty.Bytes();
  ASSERT_EQ(t.LoadTileSetFromMemory(e.data(), e.size()), 1);
  EXPECT_EQ(t.GetTileName(2), "entry 2");
  e[8] = 'X';
  EXPECT_EQ(t.LoadTileSetFromMemory(e.data(), e.size()), 0);
}

TEST(TileShapes, TilesetEndingEarlyKeepsWhatCameBefore) {
  CTileShapes t;
  ASSERT_GT(Load(t, Records()), 0u);
  CMifWriter w;
  w.AddShape(20, 8, 5, SolidShape(8, 5, 55));
  w.AddShape(21, 8, 5, SolidShape(8, 5, 56));
  auto bytes = w.Bytes();
  bytes.resize(bytes.size() - 10);  // cuts into the second entry
  EXPECT_EQ(t.LoadTileSetFromMemory(bytes.data(), bytes.size()), 1);
  EXPECT_EQ(t.GetRecord(20).height, 5);
  EXPECT_EQ(t.GetRecord(21).height, 3);
  // A malformed replacement shape empties the record.
  CMifWriter bad;
  bad.AddShape(22, 8, 5, {4, 1, 8, 4, 0, 2});
  auto b = bad.Bytes();
  EXPECT_EQ(t.LoadTileSetFromMemory(b.data(), b.size()), 1);
  EXPECT_EQ(t.Shape(22), nullptr);
}

TEST(TileShapes, DrawShapeIntoSurface) {
  CTileShapes t;
  CBitmapSurface s(8, 8, nullptr);
  t.DrawShape(s, 0, 0, 5);  // nothing loaded: nothing drawn
  EXPECT_EQ(s.At(0, 1), 0);
  ASSERT_GT(Load(t, Records()), 0u);
  t.DrawShape(s, 2, 6, 4);  // 8 wide, 3 rows from row 7: cut at both edges
  EXPECT_EQ(s.At(2, 7), 5);
  EXPECT_EQ(s.At(7, 7), 5);
  EXPECT_EQ(s.At(2, 6), 0);
  EXPECT_EQ(s.LockCount(), 0);
}

// Rows are 8 bytes with nothing between them: a write past a row's end would
// land at the start of the next row.
TEST(TileShapes, DrawShapeNeverWritesOutside) {
  CTileShapes t;
  ASSERT_GT(Load(t, Records()), 0u);
  struct Case {
    int x, y, left, right;  // columns [left, right) may change
  };
  for (const Case& c : std::vector<Case>{{6, 2, 6, 8}, {-29, -1, 0, 3}, {-2, 6, 0, 8}, {3, 20, 0, 0}, {-40, 0, 0, 0}}) {
    CBitmapSurface s(8, 8, nullptr);
    t.DrawShape(s, c.x, c.y, 7);  // 32 wide, 3 rows
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (x < c.left || x >= c.right) {
          EXPECT_EQ(s.At(x, y), 0) << c.x << "," << c.y << " at " << x << "," << y;
        }
  }
}

}  // namespace
