#include "client/view/city_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "client/view/tiles_db_writer.h"
#include "engine/city.h"

namespace {

// Every sprite is a solid block one cell wide and a quarter cell high, in a
// colour of its own (clear of the tint and marker indices); the underground
// ground lets what lies below show through on its left half.
uint8_t ColourOf(int sprite) {
  const int c = 1 + (sprite % 500) % 240;
  return static_cast<uint8_t>(c >= 116 ? c + 16 : c);
}

std::unique_ptr<CTileShapes> MakeTiles() {
  std::vector<TilesDbRecord> recs(1500);
  for (int k = 0; k < 1500; ++k) {
    const int z = k / 500;
    const int w = 8 << z, h = 2 << z;
    rle::Canvas c(w, h);
    for (auto& p : c.px) p = ColourOf(k);
    if (k % 500 == 305)  // underground ground: open on its left half
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) c.at(x, y) = -1;
    if (k % 500 == 467)  // the water marker leaves the bottom row of what it covers
      for (int x = 0; x < w; ++x) c.at(x, h - 1) = -1;
    recs[k].id = static_cast<uint16_t>(k >= 1000 ? k : 0);
    recs[k].width = static_cast<uint16_t>(w);
    recs[k].rows = static_cast<uint16_t>(h);
    recs[k].shape = rle::Encode(c);
  }
  auto tiles = std::make_unique<CTileShapes>();
  const auto bytes = WriteTilesDb(recs);
  EXPECT_GT(tiles->LoadShapesFromMemory(bytes.data(), bytes.size()), 0u);
  return tiles;
}

struct Scene {
  Scene() : tiles(MakeTiles()), surface(648, 540, nullptr), renderer(view, &city, *tiles) {
    city.CreateLayers();
    view.SetCity(nullptr);
    view.SetWindowSurfaceSize(648, 540);
    view.OnSize(640, 480);
    view.SetOrigin(320, 20);  // the back corner at the top middle
    view.InvalidateAll();
  }
  ~Scene() { city.FreeLayers(); }

  int Count(uint8_t colour) const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += surface.At(x, y) == colour;
    return n;
  }
  // The pixel a sprite of the cell's base line covers first: one row above
  // the base line, in the middle of the cell.
  uint8_t AtCell(int32_t vx, int32_t vy, int32_t lift = 0) const {
    const int32_t w = TileWidth(view.Zoom());
    const int32_t sx = view.OriginX() + (vx - vy) * w / 2;
    const int32_t sy = view.OriginY() + (vx + vy) * w / 4 - lift;
    return surface.At(sx + w / 2, sy);
  }

  CCity city;
  std::unique_ptr<CTileShapes> tiles;
  CBitmapSurface surface;
  CityViewState view;
  CCityRenderer renderer;
};

TEST(CityRenderer, FlatGroundUnderEveryCell) {
  Scene s;
  s.renderer.Render(&s.surface);
  EXPECT_EQ(s.surface.LockCount(), 0);
  for (ViewPoint c : {ViewPoint{0, 0}, ViewPoint{64, 64}, ViewPoint{90, 30}, ViewPoint{120, 120}})
    EXPECT_EQ(s.AtCell(c.x, c.y), ColourOf(256)) << c.x << "," << c.y;
  EXPECT_EQ(s.Count(ColourOf(kMapCells)), 0);
}

TEST(CityRenderer, DirtyRectangleIsClampedAndBounds) {
  Scene s;
  s.surface.FillRect(7, 0, 0, 648, 540);
  s.view.SetDirtyRect({-50, -40, 200, 100000});
  s.renderer.Render(&s.surface);
  EXPECT_EQ(s.view.DirtyRect(), (ViewRect{0, 0, 200, 540}));  // the clamped rectangle stays
  EXPECT_EQ(s.surface.At(199, 300) == 7, false);
  EXPECT_EQ(s.surface.At(200, 300), 7);  // right edge exclusive, nothing beyond
  EXPECT_EQ(s.surface.At(500, 30), 7);

  s.view.SetDirtyRect({5000, 5000, 6000, 6000});  // wholly outside
  s.surface.FillRect(7, 0, 0, 648, 540);
  s.renderer.Render(&s.surface);
  EXPECT_EQ(s.surface.LockCount(), 0);
  EXPECT_EQ(s.Count(7), 648 * 540);
}

TEST(CityRenderer, FrontEdgesShowTheSideOfLandAndWater) {
  Scene s;
  // Two units of land and one of water above it at a front edge cell; the
  // same land inside the map gets no side.
  s.city.SetAltitudeWord(127, 60, 2 | (3 << 5));
  s.city.SetAltitudeWord(60, 60, 2);
  s.renderer.Render(&s.surface);
  // Each side sprite is one cell wide and 2 rows high: two of land, one of water.
  EXPECT_EQ(s.Count(ColourOf(269)), 2 * 8 * 2);
  EXPECT_EQ(s.Count(ColourOf(284)), 1 * 8 * 2);
  // Stacked up from the ground line, A/2 = 3 rows a unit: land, land, water.
  EXPECT_EQ(s.AtCell(127, 60, 0), ColourOf(269));
  EXPECT_EQ(s.AtCell(127, 60, 3), ColourOf(269));
  EXPECT_EQ(s.AtCell(127, 60, 6), ColourOf(284));
  EXPECT_EQ(s.AtCell(127, 60, 9), ColourOf(GroundSprite(0)));  // the cell itself, 3 units up
}

TEST(CityRenderer, PiecesOnTheSteepSlopeStandHigher) {
  Scene s;
  s.city.SetTile(60, 60, 29);
  s.city.SetTerrain(60, 60, 13);
  s.renderer.Render(&s.surface);
  EXPECT_EQ(s.AtCell(60, 60, 0), ColourOf(GroundSprite(13)));
  EXPECT_EQ(s.AtCell(60, 60, 3), ColourOf(29));  // A/2 above the ground's rows
}

TEST(CityRenderer, BytesOutsideTheTablesDrawNothing) {
  for (int r = 0; r < 4; ++r)
    for (int g : {70, 71, 72, 100, 255}) {
      EXPECT_EQ(GroundSprite(RotateTerrain(r, g)), 0) << g;
      EXPECT_EQ(UndergroundSprite(RotateTerrain(r, g)), 0) << g;
    }
}

TEST(CityRenderer, LayerSwitches) {
  struct Case {
    const char* what;
    void (*apply)(CityViewState&);
    uint8_t road, building;  // 0: a zone plate in place of the building
  };
  const Case cases[] = {
      {"all on", [](CityViewState&) {}, ColourOf(29), ColourOf(150)},
      {"land ownership off", [](CityViewState& v) { v.landOwnershipLayer = false; }, ColourOf(256), ColourOf(256)},
      {"infrastructure off", [](CityViewState& v) { v.infrastructureLayer = false; }, ColourOf(256), ColourOf(150)},
      {"zones off", [](CityViewState& v) { v.zoneLayer = false; }, ColourOf(29), 0},
  };
  for (const Case& c : cases) {
    Scene s;
    s.city.SetTile(10, 10, 29);
    s.city.SetTile(30, 10, 150);
    s.city.SetFace(30, 10, 0x80);  // the cell the building is drawn from
    c.apply(s.view);
    s.renderer.Render(&s.surface);
    EXPECT_EQ(s.AtCell(10, 10), c.road) << c.what;
    if (c.building != 0) {
      EXPECT_EQ(s.AtCell(30, 10), c.building) << c.what;
    } else {
      int plates = 0;
      for (int n = 300; n <= 304; ++n) plates += s.AtCell(30, 10) == ColourOf(n);
      EXPECT_EQ(plates, 1) << c.what;
    }
  }
}

class OneThing : public IMovingObjects {
 public:
  bool GetSprite(int index, int, int32_t& sprite, uint32_t& flags, int32_t& h) override {
    if (index != 3) return false;
    sprite = 430;
    flags = 0;
    h = height;
    return true;
  }
  int32_t height = 0;
};

// Records which table entries the renderer asks for.
class AskedThings : public IMovingObjects {
 public:
  bool GetSprite(int index, int, int32_t&, uint32_t&, int32_t&) override {
    asked.push_back(index);
    return false;
  }
  std::vector<int> asked;
};

TEST(CityRenderer, OnlyObjectValuesIndexTheObjectTable) {
  Scene s;
  AskedThings things;
  s.renderer.SetMovingObjects(&things);
  const int16_t values[] = {1, 200, 201, 220, 221, 255};
  for (int16_t i = 0; i < 6; ++i) s.city.SetThing(static_cast<int16_t>(30 + 4 * i), 30, static_cast<uint8_t>(values[i]));
  s.renderer.Render(&s.surface);
  EXPECT_EQ(things.asked, (std::vector<int>{0, 19}));
  EXPECT_EQ(s.renderer.DeferredCount(), 0u);
}

TEST(CityRenderer, MovingObjectsAndTheirShadows) {
  for (int32_t height : {0, 6}) {
    Scene s;
    OneThing things;
    things.height = height;
    s.renderer.SetMovingObjects(&things);
    s.city.SetThing(40, 40, THINGS_BASE + 3);
    s.city.SetThing(41, 40, THINGS_BASE + 4);  // an empty entry draws nothing
    s.renderer.Render(&s.surface);
    EXPECT_EQ(s.renderer.DeferredCount(), 0u);
    EXPECT_EQ(s.Count(ColourOf(430)), 8 * 2) << height;
    EXPECT_EQ(s.AtCell(40, 40, height), ColourOf(430)) << height;  // lifted by its height
  }
}

TEST(CityRenderer, OverlayColoursFlatGround) {
  Scene s;
  s.view.SetOverlayMode(5);  // traffic
  s.city.m_traffic.rows[5][5] = 200;
  s.city.SetTerrain(11, 11, 1);  // a slope keeps its ground
  s.city.m_traffic.rows[5][6] = 200;
  s.renderer.Render(&s.surface);
  EXPECT_EQ(s.AtCell(10, 10), ColourOf(468 + (200 >> 5)));
  EXPECT_EQ(s.AtCell(11, 11), ColourOf(257));
  EXPECT_EQ(s.AtCell(10, 12), ColourOf(468 + (200 >> 5)));
  EXPECT_EQ(s.AtCell(20, 20), ColourOf(256));
}

TEST(CityRenderer, ToolHighlightInvertsTheGround) {
  Scene s;
  s.renderer.Render(&s.surface);
  const uint8_t before = s.AtCell(10, 10);
  s.renderer.DrawTile(&s.surface, 10, 10);
  EXPECT_NE(s.AtCell(10, 10), before);
  EXPECT_EQ(s.AtCell(11, 10), before);
  s.renderer.DrawTile(&s.surface, -1, 4);  // off the map: nothing
  EXPECT_EQ(s.surface.LockCount(), 0);
}

TEST(CityRenderer, PieceTurning) {
  // Tunnel ends swap in turned views, except where the facing keeps them.
  EXPECT_EQ(RotateTunnelTile(81, 0, false), 81);
  EXPECT_EQ(RotateTunnelTile(81, 2, false), 85);
  EXPECT_EQ(RotateTunnelTile(83, 2, true), 83);
  EXPECT_EQ(RotateTunnelTile(82, 1, true), 82);
  EXPECT_EQ(RotateTunnelTile(82, 1, false), 84);
  EXPECT_EQ(RotateTunnelTile(84, 3, false), 84);
  EXPECT_EQ(RotateTunnelTile(90, 2, false), 90);
  // Highway pieces step round their four forms.
  EXPECT_EQ(RotateHighwayTile(93, 1, true), 94);
  EXPECT_EQ(RotateHighwayTile(93, 1, false), 96);
  EXPECT_EQ(RotateHighwayTile(94, 2, true), 96);  // 94 steps back twice
  EXPECT_EQ(RotateHighwayTile(96, 3, false), 95);
}

TEST(CityRenderer, SpriteTables) {
  EXPECT_EQ(GroundSprite(0), 256);
  EXPECT_EQ(GroundSprite(14), 269);
  EXPECT_EQ(GroundSprite(15), 0);
  EXPECT_EQ(GroundSprite(20), 270);
  EXPECT_EQ(GroundSprite(46), 284);
  EXPECT_EQ(GroundSprite(62), 284);
  EXPECT_EQ(GroundSprite(69), 290);
  EXPECT_EQ(GroundSprite(71), 0);
  EXPECT_EQ(UndergroundSprite(17), 306);
  EXPECT_EQ(UndergroundSprite(30), 318);
  EXPECT_EQ(UndergroundSprite(31), 0);
  EXPECT_EQ(UndergroundSprite(60), 305);
  EXPECT_EQ(TrafficOffset(29), 1);
  EXPECT_EQ(TrafficOffset(38), 10);
  EXPECT_EQ(TrafficOffset(85), 13);
  EXPECT_EQ(TrafficOffset(105), 27);
  EXPECT_EQ(TrafficOffset(44), 0);
  EXPECT_EQ(HeavyTrafficOffset(14), 41);
  EXPECT_EQ(HeavyTrafficOffset(16), 16);
  EXPECT_EQ(HeavyTrafficOffset(27), 50);
  EXPECT_EQ(HeavyTrafficOffset(29), 0);
}

}  // namespace

namespace {

class SignLog : public ISignPainter {
 public:
  void DrawSign(CSurface&, int32_t, int32_t, int, const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

TEST(CityRenderer, SignsAndMarkers) {
  for (bool signs : {true, false}) {
    Scene s;
    SignLog log;
    s.renderer.SetSignPainter(&log);
    s.view.signLayer = signs;
    std::strcpy(s.city.GetNeighbourName(0), "Eastwick");
    s.city.m_textIndex.rows[0][2] = EDGE_LINK_MARK;  // the mx = 0 edge at my = 2
    std::strcpy(s.city.GetLabelArray() + 2 * kLabelEntrySize, "Harbour");
    s.city.m_textIndex.rows[50][50] = 3;
    // The last label: its 25th byte ends it even when it is not zero.
    std::memset(s.city.GetLabelArray() + 49 * kLabelEntrySize, 'x', kLabelEntrySize);
    s.city.m_textIndex.rows[51][50] = 50;
    std::strcpy(s.city.GetLabelArray() + 50 * kLabelEntrySize, "Not a label");
    s.city.m_textIndex.rows[52][50] = 51;
    s.city.m_textIndex.rows[60][60] = 255;
    s.city.m_textIndex.rows[61][60] = 252;
    s.city.m_textIndex.rows[62][60] = 251;
    s.renderer.Render(&s.surface);
    if (signs) {
      EXPECT_EQ(log.texts, (std::vector<std::string>{"Eastwick 7", "Harbour", std::string(24, 'x')}));
    } else {
      EXPECT_TRUE(log.texts.empty());
    }
    // The markers are drawn with the sign layer off as well.
    EXPECT_EQ(s.AtCell(60, 60), ColourOf(396)) << signs;
    EXPECT_EQ(s.AtCell(61, 60), ColourOf(492)) << signs;
    EXPECT_EQ(s.AtCell(62, 60), ColourOf(496)) << signs;
  }
}

TEST(CityRenderer, UndergroundShowsPipesUnderTheGround) {
  Scene s;
  s.view.undergroundLayer = true;
  s.city.SetUnder(20, 20, 16);  // a pipe: its picture stands on the ground line
  s.renderer.Render(&s.surface);
  EXPECT_GT(s.Count(ColourOf(318 + 16)), 0);
  EXPECT_EQ(s.AtCell(30, 30), ColourOf(305));  // underground ground
}

// A piece that also carries water (bits 0x10 and 0x20) keeps its own picture
// with the water marker over it; the numbers 434 + piece are traffic and
// overlay sprites and never show underground.
TEST(CityRenderer, WaterCarryingPiecesKeepTheirOwnPicture) {
  for (int piece : {5, 16, 34}) {
    Scene s;
    s.view.undergroundLayer = true;
    s.city.SetUnderPiece(20, 20, static_cast<uint8_t>(piece));
    s.city.SetBits(20, 20, 0x30);
    s.renderer.Render(&s.surface);
    EXPECT_GT(s.Count(ColourOf(318 + piece)), 0) << piece;
    EXPECT_GT(s.Count(ColourOf(467)), 0) << piece;
    EXPECT_EQ(s.Count(ColourOf(434 + piece)), 0) << piece;
  }
}

TEST(CityRenderer, DragMarkerPointsAlongTheDrag) {
  Scene s;
  CBitmapSurface window(648, 540, nullptr);
  auto marker = [&](int32_t x, int32_t y) {
    window.FillRect(0, 0, 0, 648, 540);
    s.renderer.DrawTileNow(&window, x, y);
    int n390 = 0, n391 = 0;
    for (int py = 0; py < 540; ++py)
      for (int px = 0; px < 648; ++px) {
        n390 += window.At(px, py) == ColourOf(390);
        n391 += window.At(px, py) == ColourOf(391);
      }
    return n390 > 0 ? 390 : n391 > 0 ? 391 : 0;
  };
  EXPECT_EQ(marker(5, 0), 391);   // x grew
  EXPECT_EQ(marker(5, 3), 391);   // y grew (mirrored)
  EXPECT_EQ(marker(5, 3), 390);   // the same cell again (mirrored)
  EXPECT_EQ(marker(5, 1), 390);   // y fell
  EXPECT_EQ(window.LockCount(), 0);
}

}  // namespace

namespace {

// Every tile id, every terrain value, owners, traffic, underground pieces and
// heights, drawn with the generated tiles.db in every rotation, zoom and pass:
// nothing may be written outside the surface.
TEST(CityRenderer, DrawsEveryTileWithTheGeneratedArt) {
  CTileShapes tiles;
  ASSERT_GT(tiles.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  CCity city;
  ASSERT_NE(city.CreateLayers(), 0);
  for (int16_t x = 0; x < 128; ++x)
    for (int16_t y = 0; y < 128; ++y) {
      const int n = x * 128 + y;
      city.SetTile(x, y, static_cast<uint8_t>(n % 256));
      city.SetTerrain(x, y, static_cast<uint8_t>(n % 72));
      city.SetAltitudeWord(x, y, static_cast<uint16_t>((n * 7919) & 0x7FFF));
      city.SetOwner(x, y, static_cast<uint8_t>(n % 6 == 5 ? 255 : n % 6));
      city.SetZoneByte(x, y, static_cast<uint8_t>(n * 37));
      city.SetUnder(x, y, static_cast<uint8_t>(n % 40));
      city.SetBits(x, y, static_cast<uint8_t>(n * 13));
    }
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) city.m_traffic.rows[x][y] = static_cast<uint8_t>(x * 4 + y);
  CBitmapSurface surface(500, 400, nullptr);
  for (int mode : {0, 1, 2}) {
    for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
      for (int r = 0; r < 4; ++r) {
        CityViewState view;
        view.SetWindowSurfaceSize(504, 404);
        view.OnSize(496, 340);
        view.SetZoom(z);
        view.SetRotation(r);
        view.SetOrigin(250 - 300 * z, 30 - 200 * z);
        view.undergroundLayer = mode == 1;
        view.SetOverlayMode(mode == 2 ? 5 : 0);
        view.SetHighlightedPlayer(3);
        CCityRenderer renderer(view, &city, tiles);
        renderer.SetOwnPlayer(1);
        view.InvalidateAll();
        renderer.Render(&surface);
        renderer.DrawTile(&surface, 64, 64);
        EXPECT_EQ(surface.LockCount(), 0);
        bool seen[256] = {};
        int colours = 0;
        for (int y = 0; y < surface.Height(); ++y)
          for (int x = 0; x < surface.Width(); ++x) {
            colours += !seen[surface.At(x, y)];
            seen[surface.At(x, y)] = true;
          }
        EXPECT_GT(colours, 8) << mode << " " << z << " " << r;
      }
    }
  }
  city.FreeLayers();
}

// A redraw of part of the view draws there what a redraw of all of it does:
// whatever cells the renderer leaves out, none could have reached the area.
TEST(CityRenderer, PartialRedrawMatchesTheWholeView) {
  CTileShapes tiles;
  ASSERT_GT(tiles.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db"), 0u);
  CCity city;
  ASSERT_NE(city.CreateLayers(), 0);
  for (int16_t x = 0; x < 128; ++x)
    for (int16_t y = 0; y < 128; ++y) {
      const int n = x * 128 + y;
      city.SetTile(x, y, static_cast<uint8_t>((n * 31) % 256));
      city.SetTerrain(x, y, static_cast<uint8_t>(n % 14));
      city.SetAltitudeWord(x, y, static_cast<uint16_t>((n * 7919) & 0x3FF));
      city.SetOwner(x, y, static_cast<uint8_t>(n % 5));
      if (n % 97 == 0) city.SetTextIndex(x, y, 251 + n % 2);
    }
  const ViewRect areas[] = {{0, 0, 500, 400}, {200, 150, 264, 214}, {0, 0, 40, 40}, {430, 300, 500, 400},
                            {100, 380, 300, 400}, {250, 0, 251, 400}};
  for (int z = 0; z <= CityViewState::kMaxZoom; ++z) {
    for (int r = 0; r < 4; ++r) {
      CityViewState view;
      view.SetWindowSurfaceSize(500, 400);
      view.OnSize(492, 336);
      view.SetZoom(z);
      view.SetRotation(r);
      view.SetOrigin(250 - 200 * z, 20 - 150 * z);
      CCityRenderer renderer(view, &city, tiles);
      CBitmapSurface whole(500, 400, nullptr), part(500, 400, nullptr);
      view.InvalidateAll();
      const ViewRect all = view.DirtyRect();
      renderer.Render(&whole);
      for (ViewRect a : areas) {
        a = {std::max(a.left, all.left), std::max(a.top, all.top), std::min(a.right, all.right),
             std::min(a.bottom, all.bottom)};
        part.FillRect(7, 0, 0, 500, 400);
        view.SetDirtyRect(a);
        renderer.Render(&part);
        int wrong = 0;
        for (int y = a.top; y < a.bottom; ++y)
          for (int x = a.left; x < a.right; ++x) wrong += part.At(x, y) != whole.At(x, y);
        EXPECT_EQ(wrong, 0) << "zoom " << z << " rotation " << r << " area " << a.left << "," << a.top;
      }
    }
  }
  city.FreeLayers();
}

}  // namespace
