/*
 * Draws the isometric city into a surface from back to front, so that nearer cells paint over
 * farther ones. Render clips the dirty rectangle, fills a Frame with the measures of the zoom and
 * hands it to one of three passes: underground, overlay or normal. The passes walk the diagonals
 * of the view and turn view cells into map cells before they read the city's layers. The normal
 * pass also queues thing sprites in m_deferred and draws them two diagonals later. DrawTile and
 * DrawTileNow work outside the passes and paint a single cell.
 */
#include "client/view/city_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "engine/city.h"
#include "engine/tile_properties.h"

namespace {

// Sprite numbers at zoom level 0.
constexpr int32_t kLandSkirt = 269;
constexpr int32_t kWaterSkirt = 284;
// A zone number above 0 is added to this, so zone 3 on flat land shows sprite 293.
constexpr int32_t kZonedGround = 290;
constexpr int32_t kZonePlate = 300;
constexpr int32_t kNoZonePlate = 303;
constexpr int32_t kUnderPiece = 318;
constexpr int32_t kUnderTunnel = 320;
constexpr int32_t kUnderPipeEnd = 351;
constexpr int32_t kUnderShaft = 352;
constexpr int32_t kUnpoweredMarker = 386;
constexpr int32_t kDragMarker = 390;
constexpr int32_t kDragMarkerSide = 391;
constexpr int32_t kMarker255 = 396;
constexpr int32_t kTrafficBase = 399;
constexpr int32_t kUnderWateredEnd = 467;
constexpr int32_t kOverlayBase = 468;
constexpr int32_t kMarker252 = 492;
constexpr int32_t kMarker251 = 496;

// Text indices 1 to 50 name a label record; the others are markers or none.
constexpr int32_t kSignLabels = 50;

// Indexed by rotation: the face bit that marks the one cell which draws a whole building or 2 x 2
// piece. Turning the view moves that job to another corner, so the entries must stay in rotation
// order.
constexpr int32_t kCornerMasks[4] = {0x80, 0x10, 0x20, 0x40};

bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// Terrain 33 to 46 and 49 to 62 share the pictures 271 to 284, so 35 and 51 both give 273. Numbers
// in the gaps, such as 15, 47 and 63, give 0.
int32_t GroundSprite(int32_t g) {
  if (In(g, 0, 13)) return 256 + g;
  if (g == 14) return 269;
  if (In(g, 16, 32) || g == 48) return 270;
  if (In(g, 33, 46)) return 271 + (g - 33);
  if (In(g, 49, 62)) return 271 + (g - 49);
  if (In(g, 64, 69)) return 285 + (g - 64);
  return 0;
}

// Up to 47 the shapes repeat every 16 numbers: 3, 19 and 35 all give 308. Terrain from 48 to 69
// shows the flat picture, and a remainder of 15 has none.
int32_t UndergroundSprite(int32_t g) {
  if (In(g, 0, 47)) {
    const int32_t m = g % 16;
    return m < 14 ? 305 + m : (m == 14 ? 318 : 0);
  }
  if (In(g, 48, 69)) return 305;
  return 0;
}

// The result is added to kTrafficBase, and 0 means the tile has no traffic picture: tile 33 gives
// 5, hence sprite 404. Callers pass the tile already rotated, so the cars follow the road as
// drawn.
int32_t TrafficOffset(int32_t t) {
  switch (t) {
    case 29: case 40: case 42: case 64: case 67: case 69: return 1;
    case 30: case 39: case 41: case 43: case 63: case 68: case 70: return 2;
    case 73: case 75: case 77: case 79: return 11;
    case 74: case 76: case 78: case 80: return 12;
    case 110: return 28;
    case 111: return 29;
    default: break;
  }
  if (In(t, 31, 38)) return 3 + (t - 31);
  if (In(t, 81, 88)) return 13;
  if (In(t, 93, 105)) return 15 + (t - 93);
  return 0;
}

// Takes the light offset from TrafficOffset and gives the dense one: 5 becomes 32 and 19 becomes
// 42, while 15 to 18 serve for both densities.
int32_t HeavyTrafficOffset(int32_t k) {
  if (In(k, 1, 14)) return 28 + (k - 1);
  if (In(k, 15, 18)) return k;
  if (In(k, 19, 27)) return 42 + (k - 19);
  return 0;
}

// Turning swaps the tiles around 83: 81 with 85, 82 with 84. A half turn always swaps; a quarter
// turn swaps at rotation 1 without the flag and at rotation 3 with it. Tiles outside 81 to 85 come
// back unchanged.
int32_t RotateTunnelTile(int32_t id, int rotation, bool flag) {
  rotation = RotationMod4(rotation);
  if (!In(id, 81, 85) || rotation == 0) return id;
  if ((rotation == 3 && !flag) || (rotation == 1 && flag)) return id;
  return 166 - id;
}

// The four tiles form a ring that the rotation steps through, forwards or backwards depending on
// the flag and the tile. Tile 93 at rotation 1 becomes 94 with the flag and 96 without it; adding
// 4 before the last remainder keeps the backward step from going negative.
int32_t RotateHighwayTile(int32_t id, int rotation, bool flag) {
  if (!In(id, 93, 96)) return id;
  const bool up = id == 93 || id == 95;
  const int32_t d = (flag == up) ? 1 : -1;
  const int32_t n = ((id - 93 + RotationMod4(rotation) * d) % 4 + 4) % 4;
  return 93 + n;
}

// The measures of one pass, fixed before its first cell. Neighbours on a diagonal are w pixels
// apart, the next diagonal lies B lower, and one level of height lifts a cell by A / 2, which is 3
// pixels at zoom 0. Adding off to a zoom 0 sprite number gives the picture for the current zoom.
struct CCityRenderer::Frame {
  CSurface* surface = nullptr;
  CSpriteDrawer* draw = nullptr;
  int zoom = 0;
  int rotation = 0;
  int32_t w = 8, A = 6, B = 2, off = 0;
  ViewRect clip{};

  int32_t Rows(const CTileShapes& t, int32_t n) const { return t.Rows(n + off); }
  int32_t Width(const CTileShapes& t, int32_t n) const { return t.Width(n + off); }
  void Sprite(int32_t n, int32_t x, int32_t y, bool mirror = false, uint16_t tint = 0) const {
    draw->DrawSprite(n + off, x, y, mirror, false, tint);
  }
};

CCityRenderer::CCityRenderer(CityViewState& view, CCity* city, const CTileShapes& tiles)
    : m_view(view), m_city(city), m_tiles(tiles) {}

int32_t CCityRenderer::Height(int32_t mx, int32_t my) const {
  if (!IsOnMap(mx, my)) return 0;
  return DrawnHeight(m_city->GetAltitudeRows()[mx][my], m_view.undergroundLayer);
}

// The order of the tests matters: the player's own land keeps its tint even when that player is
// highlighted, and the highlight is left out of the overlays.
uint16_t CCityRenderer::OwnerTint(uint8_t owner, bool overlay) const {
  if (owner == 0) return 0;
  if (owner == m_ownPlayer) return 2;
  if (owner == 0xFF) return 0xFF;
  if (!overlay && owner == m_view.HighlightedPlayer()) return 0xC4;
  return 0xF8;
}

// Tests the cell's box with some margin against the clip rectangle. RenderNormal solves the same
// inequalities for whole diagonals, so a change here must be made there too, or cells will go
// missing.
bool CCityRenderer::Culled(const Frame& f, int32_t sx, int32_t baseY, int32_t rows) const {
  return sx > f.clip.right || baseY - rows - f.A > f.clip.bottom || baseY + 2 * f.A < f.clip.top ||
         sx + 4 * f.w < f.clip.left;
}

void CCityRenderer::Render(CSurface* surface) {
  if (!m_city || !surface || !surface->HasBitmap() || !m_city->GetTileRows()[0]) return;
  if (surface->Lock() == 0) return;
  std::lock_guard<std::recursive_mutex> shapes(m_tiles.Lock());

  // The clamped rectangle is written back to the view, so later readers such as DrawTile clip to
  // the part that lies on the surface.
  ViewRect d = m_view.DirtyRect();
  d.right = std::min(d.right, surface->Width());
  d.left = std::max(d.left, 0);
  d.bottom = std::min(d.bottom, surface->Height());
  d.top = std::max(d.top, 0);
  m_view.SetDirtyRect(d);

  if (d.bottom >= 0 && d.top <= surface->Height() && d.right >= 0 && d.left <= surface->Width()) {
    surface->FillRect(0, d.left, d.top, d.right, d.bottom);
    CSpriteDrawer drawer(m_tiles, *surface);
    drawer.SetClip(d.left, d.top, d.right, d.bottom);
    Frame f;
    f.surface = surface;
    f.draw = &drawer;
    f.zoom = m_view.Zoom();
    f.rotation = m_view.Rotation();
    f.w = 8 << f.zoom;
    f.A = 6 << f.zoom;
    f.B = 2 << f.zoom;
    // Must come before the offset is read, so that the sprites match the zoom copied above.
    m_view.RefreshZoomRecordOffset();
    f.off = m_view.ZoomRecordOffset();
    f.clip = d;
    // The underground layer wins over a chosen overlay.
    if (m_view.undergroundLayer)
      RenderUnderground(f);
    else if (m_view.OverlayMode() != 0)
      RenderOverlay(f);
    else
      RenderNormal(f);
  }
  surface->Unlock();
}

// The 255 diagonals of the view, back to front; within one, x rises.
template <typename Cell, typename Start>
static void Traverse(int32_t ox, int32_t oy, int32_t w, Cell cell, Start startDiagonal) {
  // Here d is x + y, and the bounds keep both on the map: diagonal 200 runs from x = 73, y = 127
  // to x = 127, y = 73.
  for (int32_t d = 0; d < 2 * kMapCells - 1; ++d) {
    startDiagonal(d);
    const int32_t x0 = d < kMapCells ? 0 : d - (kMapCells - 1);
    const int32_t x1 = d < kMapCells ? d : kMapCells - 1;
    const int32_t sy = Wrap16(oy + d * (w / 4));
    int32_t sx = Wrap16(ox + (2 * x0 - d) * (w / 2));
    for (int32_t x = x0; x <= x1; ++x, sx = Wrap16(sx + w)) cell(x, d - x, sx, sy);
  }
}

void CCityRenderer::RenderNormal(Frame& f) {
  m_diagonal = 0;
  auto startDiagonal = [&](int32_t d) {
    m_diagonal = d;
    // A thing waits until its own diagonal and the next are done, so the ground just in front
    // cannot cover it while nearer tiles still can. Entries are queued in diagonal order, so
    // looking at the front is enough.
    while (!m_deferred.empty() && m_deferred.front().row <= m_diagonal - 2) {
      DrawDeferred(f, m_deferred.front());
      m_deferred.pop_front();
    }
  };
  const int32_t ox = Wrap16(m_view.OriginX()), oy = Wrap16(m_view.OriginY());
  // The tallest tile a cell can show, as the cull test measures it.
  int32_t tallest = 0;
  for (int32_t t = 0; t < kTileIds; ++t) tallest = std::max(tallest, f.Rows(m_tiles, t));
  const int32_t lift = (31 * f.A) / 2;  // the highest land lifts a cell this far
  // Where no coordinate can wrap its 16 bits, the cells that can touch the
  // dirty rectangle are found per diagonal before any layer is read; else
  // every cell is looked at.
  const int64_t lowY = int64_t(oy) - lift - tallest - f.A, highY = int64_t(oy) + 254 * (f.w / 4) + 2 * f.A;
  const int64_t lowX = int64_t(ox) - 128 * f.w, highX = int64_t(ox) + 128 * f.w + 4 * f.w;
  // With wrapping, a cell far outside could come back into the rectangle, and the column
  // arithmetic below would miss it.
  if (lowY < INT16_MIN || highY > INT16_MAX || lowX < INT16_MIN || highX > INT16_MAX) {
    Traverse(
        ox, oy, f.w, [&](int32_t x, int32_t y, int32_t sx, int32_t sy) { DrawCell(f, x, y, sx, sy); },
        startDiagonal);
  } else {
    // The cells with an object or text, found by one pass over the map in its
    // own order; every other cell is drawn only when its diagonal and column
    // can reach the rectangle.
    CCity& city = *m_city;
    // Clearing keeps the memory of the lists for the next frame.
    for (auto& xs : m_uncullable) xs.clear();
    uint8_t* const* text = city.GetTextIndexRows();
    uint8_t* const* things = city.m_thing.Present() ? city.m_thing.rows : nullptr;
    for (int16_t mx = 0; mx < kMapCells; ++mx) {
      const uint8_t* textRow = text[mx];
      const uint8_t* thingRow = things ? things[mx] : nullptr;
      // Eight cells at a time: nearly all of them have neither.
      for (int16_t my = 0; my < kMapCells; my += 8) {
        // The copy reads eight one-byte cells as one number without needing alignment; it stays
        // inside the row because 128 is a multiple of 8.
        uint64_t any = 0, thing = 0;
        std::memcpy(&any, textRow + my, 8);
        if (thingRow) std::memcpy(&thing, thingRow + my, 8);
        if ((any | thing) == 0) continue;
        for (int16_t cy = my; cy < my + 8; ++cy) {
          if (textRow[cy] == 0 && (!thingRow || thingRow[cy] == 0)) continue;
          // The scan runs in map order, so the cell is filed under its view diagonal, and the
          // lists are sorted later.
          const ViewPoint v = MapToView(f.rotation, mx, cy);
          m_uncullable[size_t(v.x + v.y)].push_back(int16_t(v.x));
        }
      }
    }
    for (int32_t d = 0; d < 2 * kMapCells - 1; ++d) {
      startDiagonal(d);
      const int32_t x0 = d < kMapCells ? 0 : d - (kMapCells - 1);
      const int32_t x1 = d < kMapCells ? d : kMapCells - 1;
      const int32_t sy = oy + d * (f.w / 4);
      const int32_t sx0 = ox + (2 * x0 - d) * (f.w / 2);
      // A cell with no object or text is drawn only when some height and
      // tile could bring it into the rectangle (DrawCell's cull test, taken
      // over all of them); the front edges' skirts are drawn in any case.
      int32_t xa = x1 + 1, xb = x1;
      if (sy + 2 * f.A >= f.clip.top && sy - lift - tallest - f.A <= f.clip.bottom) {
        // The first column rounds up and the last rounds down, by hand because C++ division cuts
        // towards zero. With w = 8, a left of 20 gives 3 and -20 gives -2; a right of 20 gives 2
        // and -20 gives -3.
        const int32_t left = f.clip.left - 4 * f.w - sx0, right = f.clip.right - sx0;
        xa = std::max(x0, x0 + (left <= 0 ? -((-left) / f.w) : (left + f.w - 1) / f.w));
        xb = std::min(x1, x0 + (right < 0 ? -((-right + f.w - 1) / f.w) : right / f.w));
      }
      std::vector<int16_t>& xs = m_uncullable[size_t(d)];
      if (x1 == kMapCells - 1) xs.push_back(int16_t(x1));      // y = d - 127 .. on the x edge
      if (d - x0 == kMapCells - 1) xs.push_back(int16_t(x0));  // the y edge
      // Edge cells may already be listed, and on the last diagonal both edges are the same cell.
      // Without removing duplicates a cell would be drawn twice and its thing queued twice.
      std::sort(xs.begin(), xs.end());
      xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
      auto draw = [&](int32_t x) { DrawCell(f, x, d - x, sx0 + (x - x0) * f.w, sy); };
      size_t i = 0;
      // Listed cells left of the range, the range itself, then listed cells right of it: x keeps
      // rising and no cell is drawn twice.
      for (; i < xs.size() && xs[i] < xa; ++i) draw(xs[i]);
      for (int32_t x = xa; x <= xb; ++x) draw(x);
      for (; i < xs.size(); ++i) {
        if (xs[i] > xb) draw(xs[i]);
      }
    }
  }
  // Things on the last two diagonals have no later diagonal to release them.
  for (const Deferred& d : m_deferred) DrawDeferred(f, d);
  m_deferred.clear();
}

void CCityRenderer::RenderUnderground(Frame& f) {
  Traverse(
      Wrap16(m_view.OriginX()), Wrap16(m_view.OriginY()), f.w,
      [&](int32_t x, int32_t y, int32_t sx, int32_t sy) { DrawUndergroundCell(f, x, y, sx, sy); }, [](int32_t) {});
}

void CCityRenderer::RenderOverlay(Frame& f) {
  Traverse(
      Wrap16(m_view.OriginX()), Wrap16(m_view.OriginY()), f.w,
      [&](int32_t x, int32_t y, int32_t sx, int32_t sy) { DrawOverlayCell(f, x, y, sx, sy); }, [](int32_t) {});
}

void CCityRenderer::DrawCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  const ViewPoint m = ViewToMap(f.rotation, x, y);
  const int16_t mx = static_cast<int16_t>(m.x), my = static_cast<int16_t>(m.y);
  CCity& city = *m_city;
  const uint16_t alt = city.GetAltitudeRows()[mx][my];
  const int32_t land = LandHeight(alt);
  const int32_t h = Height(mx, my);
  const int32_t halfA = f.A / 2;

  // The front edges of the map show the side of the land and of the water
  // above it, stacked up from the ground.
  if (x == kMapCells - 1 || y == kMapCells - 1) {
    // Each piece stands A / 2 above the one before. With land 3 and drawn height 5, three land
    // pieces are topped by two of water.
    int32_t y0 = sy - f.Rows(m_tiles, kLandSkirt);
    for (int32_t n = 0; n < land; ++n, y0 -= halfA) f.Sprite(kLandSkirt, sx, y0);
    for (int32_t n = h; n > land; --n, y0 -= halfA) f.Sprite(kWaterSkirt, sx, y0);
  }

  // With this layer off the cell is treated as bare ground, so no tile is drawn.
  int32_t t = m_view.landOwnershipLayer ? city.GetTileId(mx, my) : 0;
  const int32_t baseY = Wrap16(sy - h * f.A / 2);
  const uint8_t thing = city.GetThing(mx, my);
  const uint8_t text = city.GetTextIndex(mx, my);
  // Measured at the frame's zoom: a tall sprite must not be culled by its
  // smallest picture.
  if (thing == 0 && text == 0 && Culled(f, sx, baseY, f.Rows(m_tiles, t))) return;

  // A quarter turn swaps the two sides a ramp can face, so the stored bit is inverted at odd
  // rotations.
  const bool odd = f.rotation % 2 != 0;
  const bool facing = city.TestBits(mx, my, kBitRampSide) != 0;
  bool mirror = false;
  if (In(t, 81, 92)) {
    mirror = odd ? !facing : facing;
    t = RotateTunnelTile(t, f.rotation, mirror);
  } else if (In(t, 93, 96)) {
    mirror = odd ? !facing : facing;
    t = RotateHighwayTile(t, f.rotation, mirror);
  } else {
    t = RotateTile(f.rotation, t);
  }
  const int32_t g = city.GetTerrain(mx, my);
  const int32_t rg = RotateTerrain(f.rotation, g);
  const bool corner = (city.GetFace(mx, my) & kCornerMasks[f.rotation]) != 0;

  if (t < HOUSEBASE) {
    const uint16_t tint = OwnerTint(city.GetOwner(mx, my), false);
    const uint8_t zone = city.GetZone(mx, my);
    // Only flat land shows its zone; a zoned slope keeps its terrain picture.
    const int32_t ground = (zone != 0 && g == 0) ? kZonedGround + zone : GroundSprite(rg);
    const int32_t groundY = baseY - f.Rows(m_tiles, ground);
    // On terrain 13 the tile stands one height level above the base line.
    const int32_t tileY = baseY - f.Rows(m_tiles, t) - (g == 13 ? halfA : 0);
    if (!m_view.infrastructureLayer || t == 0) {
      f.Sprite(ground, sx, groundY, false, tint);
    } else if (t <= 28) {
      f.Sprite(ground, sx, groundY, false, tint);
      f.Sprite(t, sx, tileY);
      // Bit 0x80 without bit 0x40 brings up the marker.
      if (city.TestBits(mx, my, 0xC0) == 0x80)
        f.Sprite(kUnpoweredMarker, sx - f.w / 2 + f.Width(m_tiles, t) / 2, tileY);
    } else if (In(t, 97, 107)) {
      // The other three cells of the piece draw nothing themselves, so this one must lay the
      // ground for all four before the piece goes on top.
      if (corner) {
        f.Sprite(ground, sx, groundY, false, tint);
        // The three partners of the 2 x 2 piece, on this cell's base line.
        const struct {
          int32_t dx, dy, px, py;
        } partners[3] = {{0, -1, f.w / 2, -f.B}, {1, -1, f.w, 0}, {1, 0, f.w / 2, f.B}};
        // One step up in x moves w / 2 right and B down, one step back in y moves w / 2 right and
        // B up; both together give w right on the same line.
        for (const auto& p : partners) {
          const ViewPoint pm = ViewToMap(f.rotation, x + p.dx, y + p.dy);
          const int32_t pg = IsOnMap(pm.x, pm.y) ? city.GetTerrain(static_cast<int16_t>(pm.x), static_cast<int16_t>(pm.y)) : 0;
          const int32_t pground = GroundSprite(RotateTerrain(f.rotation, pg));
          f.Sprite(pground, sx + p.px, baseY - f.Rows(m_tiles, pground) + p.py, false, tint);
        }
        // The piece reaches down to the partner nearest the viewer, whose base line is B lower.
        f.Sprite(t, sx, baseY - f.Rows(m_tiles, t) + f.B);
        const int32_t k = TrafficOffset(t);
        if (k != 0) f.Sprite(kTrafficBase + k, sx, baseY - f.Rows(m_tiles, kTrafficBase + k) + f.B);
      }
    } else {
      f.Sprite(ground, sx, groundY, false, tint);
      f.Sprite(t, sx, tileY, mirror);
      const bool noTraffic = HasTileClass(t, kTileClassRail);
      int32_t k = TrafficOffset(t);
      if (!noTraffic && k != 0) {
        const bool rail = In(t, 73, 80);
        const int32_t low = rail ? 28 : 85, high = rail ? 56 : 170;
        // Traffic is stored per 2 x 2 cells: cell (37, 90) reads entry (18, 45). A value of 100 is
        // light traffic on a road but heavy on tiles 73 to 80, whose limits are 28 and 56.
        const int32_t v = city.GetTraffic(static_cast<int16_t>(mx / 2), static_cast<int16_t>(my / 2));
        if (v >= low) {
          bool carMirror = mirror;
          // Offsets 11 and 12 alternate with the position so that neighbours differ. Starting from
          // 11, an even x keeps it; an odd x gives mirrored 12 at even y and mirrored 11 at odd y.
          // This must precede the heavy step, which turns them into 38 and 39.
          if (k == 11 && (x & 1)) k = 12;
          if (k == 12) {
            carMirror = true;
            if (y & 1) k = 11;
          }
          if (v >= high) k = HeavyTrafficOffset(k);
          if (k != 0) f.draw->DrawSpriteRows(kTrafficBase + k + f.off, sx, tileY + (rail ? f.zoom : 0), carMirror);
        }
      }
    }
  } else if (m_view.zoneLayer) {
    if (corner) {
      const bool flip = odd ? !facing : facing;
      // For a picture n * w wide the shift comes to (n - 1) * B: none for one cell and B for two,
      // as with the 2 x 2 piece above.
      f.Sprite(t, sx, baseY - f.Rows(m_tiles, t) - f.B + f.Width(m_tiles, t) / 4, flip);
      if (city.TestBits(mx, my, 0xC0) == 0x80)
        f.Sprite(kUnpoweredMarker, sx - f.w / 2 + f.Width(m_tiles, t) / 2,
                 baseY - GetBuildingSize(t) * (f.A / 4) - halfA);
    }
  } else {
    const uint16_t tint = OwnerTint(city.GetOwner(mx, my), false);
    int32_t v = GetBuildingTableValue(t);
    // Bit 0x100 in the table value means the building has no fixed zone, so the cell's own is
    // used. Each plate serves two zones: 1 and 2 give 300, 3 and 4 give 301, 5 and 6 give 302.
    if (v & 0x100) v = city.GetZone(mx, my);
    const int32_t plate = v == 0 ? kNoZonePlate : kZonePlate + (v - 1) / 2;
    f.Sprite(plate, sx, baseY - f.Rows(m_tiles, plate), false, tint);
  }

  if (thing >= THINGS_BASE && thing <= THINGS_BASE + 19 && m_things) {
    // The sprite is only queued here, with the diagonal that decides when it is drawn.
    int32_t sprite = 0, height = 0;
    uint32_t flags = 0;
    if (m_things->GetSprite(thing - THINGS_BASE, f.rotation, sprite, flags, height) && sprite != 0)
      m_deferred.push_back({thing, sx, baseY, sprite, flags, m_diagonal, height});
  }
  DrawText(f, mx, my, sx, baseY);
}

void CCityRenderer::DrawText(Frame& f, int32_t mx, int32_t my, int32_t sx, int32_t baseY) {
  const uint8_t s = m_city->GetTextIndex(static_cast<int16_t>(mx), static_cast<int16_t>(my));
  // Markers appear even when the sign layer is off.
  const int32_t marker = s == 255 ? kMarker255 : s == 252 ? kMarker252 : s == 251 ? kMarker251 : 0;
  if (marker) {
    f.Sprite(marker, sx, baseY - f.Rows(m_tiles, marker));
    return;
  }
  if (!m_view.signLayer || !m_signs || !(In(s, 1, kSignLabels) || s == EDGE_LINK_MARK)) return;
  std::string text;
  if (s != EDGE_LINK_MARK) {
    const char* labels = m_city->GetLabelArray();
    if (!labels) return;
    // Label numbers start at 1, so label 3 begins two records in.
    const char* rec = labels + static_cast<size_t>(s - 1) * kLabelEntrySize;
    // The last byte of a record is its terminator, whatever it holds.
    text.assign(rec, strnlen(rec, kLabelEntrySize - 1));
  } else {
    // The side comes from map coordinates, so it does not change with the view. In a corner the x
    // edge wins: (0, 0) counts as side 0. The number runs from 5 to 9 along the edge, so position
    // 37 gives 7.
    int n = 0, c = 0;
    if (mx == 0) { n = 0; c = my; }
    else if (mx == kMapCells - 1) { n = 3; c = my; }
    else if (my == 0) { n = 1; c = mx; }
    else { n = 2; c = mx; }
    const char* name = m_city->GetNeighbourName(n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %d", name ? name : "", 5 + c % 5);
    text = buf;
  }
  m_signs->DrawSign(*f.surface, sx, baseY, f.zoom, text);
}

void CCityRenderer::DrawDeferred(Frame& f, const Deferred& d) {
  const int32_t n = d.sprite;
  // The lift grows with the zoom: height 5 at zoom 1 raises the sprite 10 pixels. The masked copy
  // is drawn first at ground level, so the raised sprite lies over it.
  const int32_t y = d.y - (f.Rows(m_tiles, n) + (d.height << f.zoom));
  const bool mirror = d.flags != 0;
  if (d.height > 0) f.draw->DrawSpriteMasked(n + f.off, d.x, y + (d.height << f.zoom), mirror);
  f.draw->DrawSprite(n + f.off, d.x, y, mirror, false, 0);
}

void CCityRenderer::DrawUndergroundCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  const ViewPoint m = ViewToMap(f.rotation, x, y);
  const int16_t mx = static_cast<int16_t>(m.x), my = static_cast<int16_t>(m.y);
  CCity& city = *m_city;
  const uint16_t alt = city.GetAltitudeRows()[mx][my];
  const int32_t halfA = f.A / 2;
  // Height is taken from the land, so water above it does not raise the cell.
  int32_t baseY = Wrap16(sy - LandHeight(alt) * f.A / 2);
  const int32_t g = city.GetTerrain(mx, my);
  const int32_t rg = RotateTerrain(f.rotation, g);
  const int32_t u = UndergroundSprite(rg);
  if (Culled(f, sx, baseY, m_tiles.Rows(u))) return;

  const int32_t p = city.GetUnderPiece(mx, my);
  const uint16_t tint = OwnerTint(city.GetOwner(mx, my), false);
  const int32_t e = (alt & kAltExtraMask) >> 10;
  const uint8_t tile = city.GetTileId(mx, my);
  const bool both = city.TestBits(mx, my, 0x30) == 0x30;
  // At most one case applies: depth bits in the altitude come first, then certain surface tiles,
  // then an underground piece, and the plain end pictures for bit 0x20 come last.
  if (e != 0) {
    f.Sprite(kUnderShaft, sx, baseY + (e - 1) * halfA - f.Rows(m_tiles, kUnderTunnel), false, tint);
  } else if (tile == 233 || In(tile, 108, 111)) {
    f.Sprite(kUnderShaft, sx, baseY - f.A, false, tint);
  } else if (In(p, 1, 35) && p != 33) {
    // A piece that also carries water keeps its own picture with the water
    // marker over it: the numbers a second set of pieces would take belong to
    // the traffic and the overlay sprites.
    const int32_t n = kUnderPiece + RotateUnder(f.rotation, p);
    // Pieces 16 to 30 stand on the base line by their own height; the others share the top edge of
    // the ground picture.
    const int32_t y = In(p, 16, 30) ? baseY - f.Rows(m_tiles, n) : baseY - f.Rows(m_tiles, u);
    f.Sprite(n, sx, y, false, tint);
    if (both) f.Sprite(kUnderWateredEnd, sx, baseY - f.Rows(m_tiles, kUnderWateredEnd), false, tint);
  } else if (city.TestBits(mx, my, 0x20)) {
    const int32_t n = city.TestBits(mx, my, 0x10) ? kUnderWateredEnd : kUnderPipeEnd;
    f.Sprite(n, sx, baseY - f.Rows(m_tiles, n), false, tint);
  }
  // The ground picture goes on after the piece, and the surface tile below after both, so this
  // order decides what covers what.
  f.Sprite(u, sx, baseY - f.Rows(m_tiles, u), false, tint);

  // Surface tiles show through only with both layers on, and only from ROADBASE to 111, which
  // leaves out the buildings.
  int32_t t = (m_view.landOwnershipLayer && m_view.infrastructureLayer) ? tile : 0;
  if (t < ROADBASE || t > 111) return;
  bool mirror = false;
  const bool odd = f.rotation % 2 != 0;
  const bool facing = city.TestBits(mx, my, kBitRampSide) != 0;
  if (In(t, 97, 107) && !(city.GetFace(mx, my) & kCornerMasks[f.rotation])) return;
  if (In(t, 81, 92)) {
    // These tiles follow the surface height instead of the land height used for the rest of the
    // cell.
    baseY = Wrap16(sy - city.GetSurfaceHeight(mx, my) * f.A / 2);
    mirror = odd ? !facing : facing;
    t = RotateTunnelTile(t, f.rotation, mirror);
  } else if (In(t, 93, 96)) {
    mirror = odd ? !facing : facing;
    t = RotateHighwayTile(t, f.rotation, mirror);
  } else {
    t = RotateTile(f.rotation, t);
  }
  f.Sprite(t, sx, baseY - f.Rows(m_tiles, t) - (g == 13 ? halfA : 0), mirror);
}

void CCityRenderer::DrawOverlayCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  const ViewPoint m = ViewToMap(f.rotation, x, y);
  const int16_t mx = static_cast<int16_t>(m.x), my = static_cast<int16_t>(m.y);
  CCity& city = *m_city;
  const int32_t g = city.GetTerrain(mx, my);
  int32_t sprite = GroundSprite(RotateTerrain(f.rotation, g));
  const int32_t baseY = Wrap16(sy - Height(mx, my) * f.A / 2);
  if (Culled(f, sx, baseY, f.Rows(m_tiles, sprite))) return;
  const uint16_t tint = OwnerTint(city.GetOwner(mx, my), true);
  // Slopes and water keep their terrain picture; only flat land is coloured by the data.
  if (g == 0) {
    // The maps hold one value per 2 x 2 or per 4 x 4 cells, so cell (37, 90) reads (18, 45) or (9,
    // 22).
    const int16_t hx = static_cast<int16_t>(mx / 2), hy = static_cast<int16_t>(my / 2);
    const int16_t qx = static_cast<int16_t>(mx / 4), qy = static_cast<int16_t>(my / 4);
    int32_t v = 0;
    switch (m_view.OverlayMode()) {
      case 1: v = city.GetCrime(hx, hy); break;
      case 2: v = city.GetPollution(hx, hy); break;
      case 3: v = city.GetPopDensity(qx, qy); break;
      case 4: v = city.GetLandValue(hx, hy); break;
      case 5: v = city.GetTraffic(hx, hy); break;
      case 6: v = city.GetFire(qx, qy); break;
      case 7: v = city.GetPolice(qx, qy); break;
      case 8: {
        const uint8_t growth = city.GetGrowth(qx, qy);
        // The values are picked to select pictures: 256 gives 476 for growth from 131 up, 288
        // gives 477 below 125, and 0 leaves plain ground in between.
        v = growth >= 131 ? 256 : growth >= 125 ? 0 : 288;
        break;
      }
      default: break;
    }
    // Below 16 the land stays plain; above that each picture covers 32 values, so 100 gives 471.
    // Values up to 255 end at 475, clear of the two growth pictures.
    sprite = v < 16 ? 256 : kOverlayBase + (v >> 5);
  }
  f.Sprite(sprite, sx, baseY - f.Rows(m_tiles, sprite), false, tint);
}

void CCityRenderer::DrawTile(CSurface* surface, int32_t x, int32_t y) {
  if (!IsMapCell(x, y) || !m_city || !surface || !surface->HasBitmap() || !m_city->GetTileRows()[0]) return;
  const int z = m_view.Zoom();
  const int r = m_view.Rotation();
  // The shifts equal Traverse's steps of w / 2 across and w / 4 down, so the cell lands where a
  // full pass puts it.
  const int32_t sx = Wrap16(Wrap16(m_view.OriginX()) + ((x - y) << 2 << z));
  const int32_t sy = Wrap16(Wrap16(m_view.OriginY()) + ((x + y) << 1 << z));
  const ViewPoint m = ViewToMap(r, x, y);
  int32_t g = m_city->GetTerrain(static_cast<int16_t>(m.x), static_cast<int16_t>(m.y));
  // Folds the terrain onto its basic shape, so 35 is drawn as 3.
  if (m_view.undergroundLayer) g &= 15;
  const int32_t ground = GroundSprite(RotateTerrain(r, g));
  const int32_t off = 500 * z;
  // Three pixels per height level at zoom 0, doubled with each zoom step: height 4 at zoom 1 lifts
  // the cell 24 pixels.
  const int32_t top = sy - ((3 * Height(m.x, m.y)) << z) - m_tiles.Rows(ground + off);
  std::lock_guard<std::recursive_mutex> shapes(m_tiles.Lock());
  surface->Lock();
  CSpriteDrawer drawer(m_tiles, *surface);
  const ViewRect d = m_view.DirtyRect();
  // Nothing shows outside the dirty rectangle, so it must already cover the cell.
  drawer.SetClip(d.left, d.top, d.right, d.bottom);
  drawer.DrawSprite(ground + off, sx, top, false, true, 0);
  surface->Unlock();
}

void CCityRenderer::DrawTileNow(CSurface* surface, int32_t x, int32_t y) {
  if (!m_city || !surface || !surface->HasBitmap() || !m_city->GetTileRows()[0]) return;
  const int z = m_view.Zoom();
  const int32_t off = 500 * z;
  const int32_t sx = Wrap16(Wrap16(m_view.OriginX()) + ((x - y) << 2 << z));
  const int32_t sy = Wrap16(Wrap16(m_view.OriginY()) + ((x + y) << 1 << z));
  const ViewPoint m = ViewToMap(m_view.Rotation(), x, y);
  // A drag may leave the map; the marker is then drawn at height 0.
  const int32_t h = IsMapCell(x, y) ? Height(m.x, m.y) : 0;

  // The marker points the way the drag went since the last cell.
  int32_t sprite = kDragMarker;
  bool mirror = false;
  // The first matching test decides, so a diagonal move with falling y counts as a y move. Going
  // from (10, 10) to (11, 10) gives the side marker; a falling x or no move at all gives the
  // mirrored first marker.
  if (m_lastDrag.y > y) {
    sprite = kDragMarker;
  } else if (m_lastDrag.x < x) {
    sprite = kDragMarkerSide;
  } else if (m_lastDrag.y < y) {
    sprite = kDragMarkerSide;
    mirror = true;
  } else {
    mirror = true;
  }
  // Stored only after the comparison, as the starting point for the next call.
  m_lastDrag = {x, y};

  const int32_t top = sy - m_tiles.Rows(sprite + off) - h * (6 << z) / 2;
  std::lock_guard<std::recursive_mutex> shapes(m_tiles.Lock());
  surface->Lock();
  CSpriteDrawer drawer(m_tiles, *surface);
  // The clip is a box around the marker instead of the dirty rectangle, so the marker appears
  // without a repaint being pending.
  drawer.SetClip(sx, top, sx + 64, top + 64);
  drawer.DrawSprite(sprite + off, sx, top, mirror, false, 0);
  surface->Unlock();
}
