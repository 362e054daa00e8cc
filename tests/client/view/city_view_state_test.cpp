#include "client/view/city_view_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/crt_rand.h"
#include "support/fake_view_city.h"

namespace {

constexpr int32_t kW = 640, kH = 480;

CityViewState MakeView(const IViewCity* city, int zoom = 0, int rotation = 0) {
  CityViewState s;
  s.SetCity(city);
  s.SetWindowSurfaceSize(kW + 8, kH + 60);
  s.OnSize(kW, kH);
  s.SetZoom(zoom);
  s.SetRotation(rotation);
  return s;
}

ViewPoint MapCellAtCentre(const CityViewState& s) {
  const ViewPoint v = s.ScreenToMap(kW / 2, kH / 2);
  return ViewToMap(s.Rotation(), v.x, v.y);
}

TEST(CityViewState, StartsAsANewView) {
  const CityViewState s;
  EXPECT_EQ(s.Rotation(), 0);
  EXPECT_EQ(s.Zoom(), 0);
  EXPECT_EQ(s.CornerMask(), 0x80);
  EXPECT_EQ(s.ZoomRecordOffset(), 1000);
  EXPECT_TRUE(s.signLayer && s.zoneLayer && s.infrastructureLayer && s.landOwnershipLayer);
  EXPECT_FALSE(s.undergroundLayer || s.shown || s.DirtyFlag() || s.CostLabelVisible());
  EXPECT_EQ(s.OverlayMode(), 0);
  EXPECT_EQ(s.HighlightedPlayer(), 0);
}

TEST(CityViewState, ViewSizeIsTheClientSizeLessTheMargins) {
  CityViewState s;
  s.SetMargins(40, 24);
  s.OnSize(800, 600);
  EXPECT_EQ(s.ViewWidth(), 760);
  EXPECT_EQ(s.ViewHeight(), 576);
}

TEST(CityViewState, ZoomStopsAtItsLimits) {
  FakeViewCity city;
  CityViewState s = MakeView(&city, 0);
  s.SetOrigin(123, -45);
  s.ZoomOut();
  EXPECT_EQ(s.Zoom(), 0);
  EXPECT_EQ(s.OriginX(), 123);
  EXPECT_EQ(s.OriginY(), -45);
  s.SetZoom(2);
  s.ZoomIn();
  EXPECT_EQ(s.Zoom(), 2);
  EXPECT_EQ(s.OriginX(), 123);
  EXPECT_EQ(s.DirtyRect(), CityViewState::kNoDirtyRect);  // nothing happened, nothing to draw
}

// Zooming scales the picture about the centre of the view: every cell's
// distance from the centre doubles or halves.
TEST(CityViewState, ZoomKeepsTheCentre) {
  FakeViewCity city;
  for (int r = 0; r < 4; ++r) {
    CityViewState s = MakeView(&city, 0, r);
    s.SetOrigin(kW / 2 + 3, -130);
    const ViewPoint centreCell = MapCellAtCentre(s);
    ASSERT_TRUE(IsMapCell(centreCell.x, centreCell.y));
    const std::vector<ViewPoint> cells = {centreCell, {0, 0}, {127, 127}, {40, 90}};
    std::vector<ViewPoint> before;
    for (const ViewPoint& c : cells) before.push_back(s.MapToScreen(c.x, c.y));

    s.ZoomIn();
    EXPECT_EQ(s.Zoom(), 1);
    EXPECT_FALSE(s.DirtyFlag());  // the controller marks the view dirty itself
    EXPECT_EQ(s.DirtyRect(), (ViewRect{0, 0, kW + 4, kH + 56}));
    for (size_t n = 0; n < cells.size(); ++n) {
      const ViewPoint p = s.MapToScreen(cells[n].x, cells[n].y);
      EXPECT_EQ(p.x - kW / 2, 2 * (before[n].x - kW / 2));
      EXPECT_EQ(p.y - kH / 2, 2 * (before[n].y - kH / 2));
    }
    const ViewPoint zoomedCentre = MapCellAtCentre(s);
    EXPECT_LE(std::abs(zoomedCentre.x - centreCell.x) + std::abs(zoomedCentre.y - centreCell.y), 2);

    s.ZoomOut();  // and back to the same origin
    EXPECT_EQ(s.Zoom(), 0);
    EXPECT_EQ(s.OriginX(), kW / 2 + 3);
    EXPECT_EQ(s.OriginY(), -130);
    EXPECT_EQ(MapCellAtCentre(s), centreCell);
  }
  // Out, then in again: the origin comes back up to the halving.
  CityViewState s = MakeView(&city, 1);
  s.SetOrigin(301, -77);
  s.ZoomOut();
  s.ZoomIn();
  EXPECT_LE(std::abs(s.OriginX() - 301), 1);
  EXPECT_LE(std::abs(s.OriginY() + 77), 1);
}

TEST(CityViewState, RotationWrapsAndCarriesTheCornerMask) {
  FakeViewCity city;
  const int32_t masks[4] = {0x80, 0x10, 0x20, 0x40};
  CityViewState s = MakeView(&city);
  s.SetOrigin(300, -200);
  for (int n = 1; n <= 4; ++n) {
    s.RotateLeft();
    EXPECT_EQ(s.Rotation(), n % 4);
    EXPECT_EQ(s.CornerMask(), masks[n % 4]);
    EXPECT_TRUE(s.DirtyFlag());
  }
  for (int n = 1; n <= 4; ++n) {
    s.RotateRight();
    EXPECT_EQ(s.Rotation(), (4 - n) % 4);
    EXPECT_EQ(s.CornerMask(), masks[(4 - n) % 4]);
  }
  s.SetRotation(-3);
  EXPECT_EQ(s.Rotation(), 1);
  EXPECT_EQ(s.CornerMask(), 0x10);
  s.SetRotation(6);
  EXPECT_EQ(s.Rotation(), 2);
}

// A quarter turn turns the map about the cell at the centre: that cell keeps
// its place on the screen. The inverse search may then see the neighbour at
// the very centre (its diamonds are not centred on the drawn ones), never more.
TEST(CityViewState, RotationTurnsAboutTheCentreCell) {
  FakeViewCity flat, hill;
  for (int32_t y = 0; y < kMapCells; ++y)
    for (int32_t x = 0; x < kMapCells; ++x)
      hill.SetLand(x, y, std::max(0, 12 - (std::abs(x - 64) + std::abs(y - 64)) / 3));
  auto near = [](ViewPoint a, ViewPoint b, int32_t cells) {
    return std::abs(a.x - b.x) <= cells && std::abs(a.y - b.y) <= cells;
  };
  for (const FakeViewCity* city : {&flat, &hill}) {
    for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
      for (int r = 0; r < 4; ++r) {
        for (int step : {+1, -1}) {
          CityViewState s = MakeView(city, z, r);
          s.SetOrigin(kW / 2 - 150 * z + 11, -90 - 200 * z);
          const ViewPoint centreCell = MapCellAtCentre(s);
          ASSERT_TRUE(IsMapCell(centreCell.x, centreCell.y));
          const ViewPoint before = s.MapToScreen(centreCell.x, centreCell.y);
          step > 0 ? s.RotateLeft() : s.RotateRight();
          EXPECT_EQ(s.Rotation(), RotationMod4(r + step));
          EXPECT_TRUE(s.DirtyFlag());
          EXPECT_EQ(s.MapToScreen(centreCell.x, centreCell.y), before) << z << " " << r;
          const ViewPoint turned = MapCellAtCentre(s);
          EXPECT_TRUE(near(turned, centreCell, 1)) << z << " " << r;
          step > 0 ? s.RotateRight() : s.RotateLeft();
          EXPECT_EQ(s.Rotation(), r);
          EXPECT_TRUE(near(MapCellAtCentre(s), turned, 1)) << z << " " << r;
        }
      }
    }
  }
}

// Centring puts the cell under the point at the centre of the view, lifted by
// that cell's own height in every rotation.
TEST(CityViewState, CenterOnMovesTheCellToTheCentre) {
  FakeViewCity city;
  for (int32_t y = 0; y < kMapCells; ++y)
    for (int32_t x = 0; x < kMapCells; ++x) city.SetLand(x, y, (x * 7 + y * 3) % 11);
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    for (int r = 0; r < 4; ++r) {
      CityViewState s = MakeView(&city, z, r);
      s.SetOrigin(kW / 2, kH / 2 - 128 * (2 << z));  // view cell (64, 64) at the centre
      const ViewPoint click{kW / 2 + 90, kH / 2 + 130};
      const ViewPoint v = s.ScreenToMap(click.x, click.y);
      ASSERT_TRUE(IsMapCell(v.x, v.y));
      const ViewPoint m = ViewToMap(r, v.x, v.y);
      s.CenterOn(click.x, click.y);
      EXPECT_EQ(s.MapToScreen(m.x, m.y), (ViewPoint{kW / 2, kH / 2})) << z << " " << r;
      EXPECT_TRUE(s.DirtyFlag());
      EXPECT_EQ(s.DirtyRect(), (ViewRect{0, 0, kW + 4, kH + 56}));
    }
  }
}

TEST(CityViewState, CenterOnClampsToTheMapEdge) {
  FakeViewCity city;
  CityViewState s = MakeView(&city);
  s.SetOrigin(kW / 2, 0);
  s.CenterOn(kW / 2, -3000);  // far above the back corner
  const ViewPoint corner = ViewToMap(0, 0, 0);
  const ViewPoint p = s.MapToScreen(corner.x, corner.y);
  EXPECT_EQ(p, (ViewPoint{kW / 2, kH / 2}));
}

TEST(CityViewState, SelectionRectIsNormalised) {
  CityViewState s;
  EXPECT_EQ(s.SetSelectionRect({10, 20, 5, 8}), 0);
  EXPECT_EQ(s.SelectionRect(), (ViewRect{5, 8, 10, 20}));
  s.SetSelectionRect({1, 2, 3, 4});
  EXPECT_EQ(s.SelectionRect(), (ViewRect{1, 2, 3, 4}));
}

TEST(CityViewState, InvalidateAllCoversTheWindowSurface) {
  CityViewState s;
  s.SetWindowSurfaceSize(1032, 828);
  s.InvalidateAll();
  EXPECT_EQ(s.DirtyRect(), (ViewRect{0, 0, 1028, 824}));
  EXPECT_TRUE(s.DirtyFlag());
}

// The dirty area of changed cells covers every changed cell's picture: its
// diamond and what stands on it, up to the height of the back corner.
TEST(CityViewState, CityChangesCoverTheChangedCells) {
  FakeViewCity city;
  FakeSpriteRows rows;
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z)
    for (int t = 0; t < 256; ++t) rows.rows[t + 500 * z] = (4 << z) + (t % 5) * (3 << z);
  for (int32_t y = 0; y < kMapCells; ++y)
    for (int32_t x = 0; x < kMapCells; ++x) city.tiles[y * 128 + x] = static_cast<uint8_t>((x + 3 * y) % 200);
  city.changed = {20, 30, 24, 33};
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    for (int r = 0; r < 4; ++r) {
      CityViewState s = MakeView(&city, z, r);
      s.SetSpriteRows(&rows);
      s.SetWindowSurfaceSize(30000, 30000);  // no clamping here
      s.SetOrigin(3000, 200);
      s.SetDirtyRect({29000, 29000, 0, 0});  // nothing yet
      s.InvalidateCityChanges();
      EXPECT_EQ(s.ZoomRecordOffset(), 500 * z);
      EXPECT_FALSE(s.DirtyFlag());
      const ViewRect d = s.DirtyRect();
      const int32_t w = TileWidth(z);
      for (int32_t my = 30; my <= 33; ++my)
        for (int32_t mx = 20; mx <= 24; ++mx) {
          const ViewPoint p = s.MapToScreen(mx, my);
          const int32_t top = p.y - rows.GetSpriteRows(city.GetTileId(mx, my) + 500 * z);
          EXPECT_LE(d.left, p.x) << z << r;
          EXPECT_GE(d.right, p.x + w) << z << r;
          EXPECT_LE(d.top, top) << z << r;
          EXPECT_GE(d.bottom, p.y) << z << r;
        }
    }
  }
}

TEST(CityViewState, CityChangesReachUpByTheBackCorner) {
  // The back corner of the changed rectangle by rotation: (min x, min y),
  // (max x, min y), (max x, max y), (min x, max y).
  const ViewPoint backCorner[4] = {{10, 20}, {15, 20}, {15, 25}, {10, 25}};
  for (int r = 0; r < 4; ++r) {
    FakeViewCity city;
    FakeSpriteRows rows;
    city.changed = {10, 20, 15, 25};
    city.SetLand(backCorner[r].x, backCorner[r].y, 5);
    city.tiles[backCorner[r].y * 128 + backCorner[r].x] = 150;
    rows.rows[150] = 90;
    CityViewState s = MakeView(&city, 0, r);
    s.SetSpriteRows(&rows);
    s.SetOrigin(kW / 2, 100);
    s.SetDirtyRect({kW, 10000, 0, 0});
    s.InvalidateCityChanges();
    const ViewRect tall = s.DirtyRect();

    city.SetLand(backCorner[r].x, backCorner[r].y, 0);
    city.tiles[backCorner[r].y * 128 + backCorner[r].x] = 0;
    s.SetDirtyRect({kW, 10000, 0, 0});
    s.InvalidateCityChanges();
    const ViewRect low = s.DirtyRect();
    // Five units of height at 6 pixels, and the 90 rows of the tile.
    EXPECT_EQ(low.top - tall.top, 5 * 6 + 90) << r;
    EXPECT_EQ(low.bottom, tall.bottom);
  }
}

TEST(CityViewState, CityChangesGrowAndClamp) {
  FakeViewCity city;
  city.changed = {60, 60, 61, 61};
  CityViewState s = MakeView(&city, 2);
  s.SetOrigin(kW / 2, 0);
  // An earlier dirty area is kept and grown.
  s.SetDirtyRect({0, 0, 5, 5});
  s.InvalidateCityChanges();
  ViewRect d = s.DirtyRect();
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.top, 0);
  EXPECT_GT(d.right, 5);
  EXPECT_GT(d.bottom, 5);
  // Cells far outside the window surface are clamped to it.
  city.changed = {0, 120, 127, 127};
  s.SetOrigin(-5000, 4000);
  s.SetDirtyRect({100, 100, 101, 101});
  s.InvalidateCityChanges();
  d = s.DirtyRect();
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.top, 100);
  EXPECT_EQ(d.bottom, kH + 56);
  city.changed = {0, 0, 127, 0};
  s.SetOrigin(kW + 5000, -4000);
  s.SetDirtyRect({100, 100, 101, 101});
  s.InvalidateCityChanges();
  d = s.DirtyRect();
  EXPECT_EQ(d.right, kW + 4);
  EXPECT_EQ(d.top, 0);
}

TEST(CityViewState, ShakeSwaysByUpToHalfATile) {
  FakeViewCity city;
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    CityViewState s = MakeView(&city, z);
    plat::CrtSrand(1234);
    std::vector<int32_t> first;
    s.Shake([&](int32_t dx) { first.push_back(dx); });
    ASSERT_EQ(first.size(), 20u);
    const int32_t half = TileWidth(z) / 2;
    bool varied = false;
    for (int32_t dx : first) {
      EXPECT_GE(dx, -half);
      EXPECT_LE(dx, half);
      varied |= dx != first[0];
    }
    EXPECT_TRUE(varied);
    plat::CrtSrand(1234);
    std::vector<int32_t> again;
    s.Shake([&](int32_t dx) { again.push_back(dx); });
    EXPECT_EQ(again, first);  // the shake draws from the run-time generator
  }
}

TEST(CityViewState, CostLabel) {
  CityViewState s;
  s.ShowCostLabel(30, 40, -500);
  EXPECT_TRUE(s.CostLabelVisible());
  EXPECT_EQ(s.CostValue(), -500);
  EXPECT_EQ(s.CostLabelPos(), (ViewPoint{30, 40}));
  s.HideCostLabel();
  EXPECT_FALSE(s.CostLabelVisible());

  struct Case {
    int32_t value;
    int64_t funds;
    const char* text;
    uint32_t outline, colour;
  };
  const Case cases[] = {
      {-500, 1000, "$500", 0x000000, 0x00C0FF},      // a refund
      {1500, 1000, "$1,500", 0xFFFFFF, 0xFF0000},    // more than the funds
      {1000, 1000, "$1,000", 0xFFFFFF, 0x000000},
      {0, 0, "$0", 0xFFFFFF, 0x000000},
      {-2147483647 - 1, 0, "$2,147,483,648", 0x000000, 0x00C0FF},
  };
  for (const Case& c : cases) {
    const CostLabelStyle style = MakeCostLabelStyle(c.value, c.funds);
    EXPECT_EQ(style.text, c.text);
    EXPECT_EQ(style.outline, c.outline) << c.value;
    EXPECT_EQ(style.colour, c.colour) << c.value;
  }
}

}  // namespace

TEST(CityViewState, AfterAClearTheNextChangeIsDrawnAloneAndDirtinessIsAnnounced) {
  FakeViewCity city;
  city.changed = {60, 60, 61, 61};
  CityViewState s = MakeView(&city, 1);
  s.SetOrigin(kW / 2, 0);
  int announced = 0;
  s.SetDirtyListener([&] { ++announced; });
  s.InvalidateCityChanges();
  const ViewRect alone = s.DirtyRect();
  // A presented frame leaves nothing to draw; the same change afterwards
  // gives the same small area, not one reaching to the view's corner.
  s.InvalidateAll();
  s.ClearDirtyRect();
  s.InvalidateCityChanges();
  EXPECT_EQ(s.DirtyRect(), alone);
  EXPECT_GT(alone.left, 0);
  EXPECT_GT(alone.top, 0);
  EXPECT_LT(alone.right - alone.left, kW / 4);
  // Whoever marks the view dirty wakes its listener; clearing the flag does not.
  EXPECT_EQ(announced, 1);
  s.SetDirtyFlag(true);
  s.SetDirtyFlag(false);
  EXPECT_EQ(announced, 2);
}
