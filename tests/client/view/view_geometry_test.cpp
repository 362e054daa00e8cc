/*
 * Checks the arithmetic that links map cells, view cells and screen pixels. A map cell is turned
 * into a view cell by the rotation, scaled by the zoom, shifted by the origin and lifted by its
 * height; picking goes the other way. The picking tests take a pixel for a cell from HotPoint and
 * hand it to ScreenToMap. Both of these and GetCellHeight work in view coordinates, where a larger
 * x + y lies nearer the viewer, while MapToScreen takes map coordinates. The last test covers the
 * cells a tool's footprint takes in.
 */
#include "client/view/view_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "client/view/city_view_state.h"
#include "support/fake_view_city.h"
#include "support/hot_point.h"

namespace {

TEST(ViewGeometry, QuarterTurnsComposeAndInvert) {
  for (int r = -1; r <= 5; ++r) {
    for (int32_t y = 0; y < kMapCells; ++y) {
      for (int32_t x = 0; x < kMapCells; ++x) {
        ViewPoint turned{x, y};
        // Builds the expected cell from single quarter turns: one turn takes view (x, y) to map
        // (127 - y, x), so two take (0, 0) over (127, 0) to (127, 127).
        for (int n = 0; n < RotationMod4(r); ++n) turned = ViewToMap(1, turned.x, turned.y);
        const ViewPoint m = ViewToMap(r, x, y);
        ASSERT_EQ(m, turned) << r << " " << x << "," << y;
        ASSERT_TRUE(IsMapCell(m.x, m.y));
        ASSERT_EQ(MapToView(r, m.x, m.y), (ViewPoint{x, y}));
      }
    }
  }
  EXPECT_EQ(MapToView(1, 0, 0), (ViewPoint{0, 127}));
  EXPECT_EQ(ViewToMap(1, 0, 0), (ViewPoint{127, 0}));
  EXPECT_EQ(ViewToMap(2, 0, 0), (ViewPoint{127, 127}));
  EXPECT_EQ(ViewToMap(3, 0, 0), (ViewPoint{0, 127}));
}

TEST(ViewGeometry, MapToScreenProjectsAndLifts) {
  struct Case {
    int rotation, zoom;
    int32_t ox, oy;
    int land, water;
    bool underground;
    int32_t mx, my;
    ViewPoint want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, false, 1, 0, {4, 2}},
      {0, 0, 0, 0, 0, 0, false, 0, 1, {-4, 2}},
      {0, 0, 0, 0, 2, 0, false, 1, 0, {4, -6}},     // 4 pixels per unit at zoom 0
      {0, 2, 100, 50, 3, 0, false, 1, 0, {116, 10}},  // 16 per unit at zoom 2
      {0, 0, 0, 0, 1, 3, false, 1, 0, {4, -10}},    // water above the land counts
      {0, 0, 0, 0, 1, 3, true, 1, 0, {4, -2}},      // but not underground
      {1, 0, 0, 0, 0, 0, false, 0, 0, {-508, 254}},  // map (0,0) is view (0,127)
      {2, 1, 0, 0, 0, 0, false, 127, 127, {0, 0}},
      {3, 1, 10, 10, 0, 0, false, 0, 0, {1026, 518}},  // view (127,0)
      // The 16-bit coordinates wrap.
      {0, 2, 32760, 0, 0, 0, false, 127, 0, {32760 + 127 * 16 - 65536, 1016}},
  };
  // For view cell (vx, vy) at zoom 0, x = ox + 4 * (vx - vy) and y = oy + 2 * (vx + vy) - 4 *
  // height; each zoom step doubles all but the origin. The zoom 2 row gives 100 + 16 = 116 and 50
  // + 8 - 3 * 16 = 10.
  for (const Case& c : cases) {
    FakeViewCity city;
    city.SetLand(c.mx, c.my, c.land);
    city.SetWater(c.mx, c.my, c.water);
    CityViewState s;
    s.SetCity(&city);
    s.SetRotation(c.rotation);
    s.SetZoom(c.zoom);
    s.SetOrigin(c.ox, c.oy);
    s.undergroundLayer = c.underground;
    EXPECT_EQ(s.MapToScreen(c.mx, c.my), c.want) << c.rotation << " " << c.zoom << " " << c.mx << "," << c.my;
  }
}

TEST(ViewGeometry, CellHeightFollowsRotationAndIsZeroOffTheMap) {
  FakeViewCity city;
  city.SetLand(127, 0, 7);
  CityViewState s;
  s.SetCity(&city);
  s.SetRotation(1);
  EXPECT_EQ(s.GetCellHeight(0, 0), 7);  // view (0,0) shows map (127,0)
  s.SetRotation(0);
  EXPECT_EQ(s.GetCellHeight(127, 0), 7);
  EXPECT_EQ(s.GetCellHeight(0, 0), 0);
  for (ViewPoint off : {ViewPoint{-1, 5}, ViewPoint{128, 0}, ViewPoint{0, -1}, ViewPoint{5, 128}})
    EXPECT_EQ(s.GetCellHeight(off.x, off.y), 0);
  EXPECT_EQ(s.MapToScreen(-1, 5), (ViewPoint{-24, 8}));  // off the map: no lift, no read
}

// Heights given in view coordinates, written to the map cells they show.
using Terrain = std::function<int(int32_t x, int32_t y)>;

// ViewToMap is one to one over the map, so a call overwrites every cell and a reused city keeps
// nothing of its previous terrain. The shape looks the same on screen in every rotation.
void Fill(FakeViewCity& city, int rotation, const Terrain& f) {
  for (int32_t y = 0; y < kMapCells; ++y)
    for (int32_t x = 0; x < kMapCells; ++x) {
      const ViewPoint m = ViewToMap(rotation, x, y);
      city.SetLand(m.x, m.y, f(x, y));
    }
}

// Every cell that nothing nearer the viewer hides is picked back from a point
// inside its raised diamond, in every rotation and zoom.
TEST(ViewGeometry, ScreenToMapRoundTripsEveryVisibleCell) {
  // None of these shapes rises toward larger x or y, so no cell is covered by one in front of it.
  // The gentle slope falls from 31 at (0, 0) to 0 where x + y reaches 248.
  const struct {
    const char* name;
    Terrain f;
  } terrains[] = {
      {"flat", [](int32_t, int32_t) { return 0; }},
      {"gentle slope, tall at the back edges", [](int32_t x, int32_t y) { return std::max(0, 31 - (x + y) / 8); }},
      {"steep slope", [](int32_t x, int32_t y) { return std::max(0, 31 - (x + y)); }},
      {"terraces", [](int32_t x, int32_t y) { return std::max(0, 31 - std::min(x, y)); }},
  };
  FakeViewCity city;
  for (const auto& t : terrains) {
    for (int r = 0; r < 4; ++r) {
      Fill(city, r, t.f);
      for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
        CityViewState s;
        s.SetCity(&city);
        s.SetRotation(r);
        s.SetZoom(z);
        s.SetOrigin(900 - 37 * z, 211);
        int wrong = 0;
        for (int32_t y = 0; y < kMapCells; ++y)
          for (int32_t x = 0; x < kMapCells; ++x) {
            const ViewPoint p = HotPoint(s, x, y);
            if (!(s.ScreenToMap(p.x, p.y) == ViewPoint{x, y})) ++wrong;
          }
        EXPECT_EQ(wrong, 0) << t.name << " rotation " << r << " zoom " << z;
      }
    }
  }
}

// Land rising toward the viewer hides cells behind; a point is then given to
// the nearer cell, never to one further back.
TEST(ViewGeometry, ScreenToMapPrefersTheNearerRaisedCell) {
  FakeViewCity city;
  for (int r = 0; r < 4; ++r) {
    // The ground steps up by one every eight diagonals. At zoom 0 a step lifts a cell 4 pixels
    // while the next diagonal lies only 2 pixels lower on screen, so each step covers cells just
    // behind it.
    Fill(city, r, [](int32_t x, int32_t y) { return std::min(31, (x + y) / 8); });
    for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
      CityViewState s;
      s.SetCity(&city);
      s.SetRotation(r);
      s.SetZoom(z);
      s.SetOrigin(700, 50);
      int hidden = 0;
      for (int32_t y = 0; y < kMapCells; ++y)
        for (int32_t x = 0; x < kMapCells; ++x) {
          const ViewPoint p = HotPoint(s, x, y);
          const ViewPoint c = s.ScreenToMap(p.x, p.y);
          if (c == ViewPoint{x, y}) continue;
          ++hidden;
          ASSERT_GT(c.x + c.y, x + y) << "rotation " << r << " zoom " << z << " cell " << x << "," << y;
          ASSERT_GT(s.GetCellHeight(c.x, c.y), s.GetCellHeight(x, y));
        }
      EXPECT_GT(hidden, 0);
    }
  }
}

TEST(ViewGeometry, ScreenToMapFindsTheHillInFront) {
  FakeViewCity flat, hill;
  hill.SetLand(60, 60, 31);
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    CityViewState s;
    s.SetZoom(z);
    s.SetOrigin(640, 100);
    s.SetCity(&hill);
    const ViewPoint p = HotPoint(s, 60, 60);
    EXPECT_EQ(s.ScreenToMap(p.x, p.y), (ViewPoint{60, 60})) << z;
    s.SetCity(&flat);
    const ViewPoint behind = s.ScreenToMap(p.x, p.y);
    // At zoom 0 the hill lifts its cell 31 * 4 = 124 pixels, or 62 diagonals of 2 pixels, so on
    // flat ground the same pixel belongs near diagonal 120 - 62 = 58. Zoom scales both alike.
    EXPECT_LT(behind.x + behind.y, 120 - 30) << z;  // far behind the hill
  }
}

TEST(ViewGeometry, ScreenToMapOffTheMap) {
  FakeViewCity city;
  CityViewState s;
  s.SetCity(&city);
  s.SetOrigin(0, 0);
  const ViewPoint above = s.ScreenToMap(4, -20);  // above the back corner
  EXPECT_TRUE(above.x < 0 || above.y < 0) << above.x << "," << above.y;
  const ViewPoint below = s.ScreenToMap(0, 2000);  // below the front corner
  EXPECT_FALSE(IsMapCell(below.x, below.y));
}

TEST(ViewGeometry, ToolFootprints) {
  struct Case {
    int32_t cx, cy, size;
    bool highway;
    ViewRect block;
  };
  const Case cases[] = {
      {10, 10, 1, false, {10, 10, 10, 10}},
      {10, 10, 2, false, {9, 9, 10, 10}},
      {10, 10, 3, false, {9, 9, 11, 11}},
      {10, 10, 4, false, {8, 8, 11, 11}},
      {11, 10, 1, true, {10, 10, 11, 11}},
      {10, 11, 1, true, {10, 10, 11, 11}},
      {-1, 3, 1, true, {0, 2, 1, 3}},  // the remainder keeps the sign
  };
  // Both corners are inclusive. A block starts at c - size / 2, so size 4 at 10 runs 8..11. A
  // highway takes two cells a side even at size 1, starting at c - c % 2: 11 gives 10..11, and -1
  // gives 0..1 because -1 % 2 is -1.
  for (const Case& c : cases)
    EXPECT_EQ(ToolFootprint(c.cx, c.cy, c.size, c.highway), c.block) << c.cx << "," << c.cy << " " << c.size;

  EXPECT_EQ(ToolFootprintCells(10, 10, 2, false).size(), 4u);
  // The block spans x -1..1 and y 126..128, of which x 0..1 and y 126..127 are on the map.
  const auto corner = ToolFootprintCells(0, 127, 3, false);  // off-map cells skipped
  ASSERT_EQ(corner.size(), 4u);
  for (const ViewPoint& p : corner) EXPECT_TRUE(IsMapCell(p.x, p.y));
  EXPECT_TRUE(ToolFootprintCells(-5, -5, 2, false).empty());
}

}  // namespace
