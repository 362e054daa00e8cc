/*
 * Keeps the view's origin, zoom and rotation, converts between map cells, view cells (map cells
 * after rotation) and screen pixels with them, and tracks the rectangle that needs redrawing.
 * Zooming, turning and centring move the origin so that a chosen point holds its place, then mark
 * the whole surface dirty, while city changes only widen the rectangle. Screen arithmetic is
 * wrapped to 16 bits at each step. Zoom must stay within 0 to 2, because it indexes the picking
 * constants.
 */
#include "client/view/city_view_state.h"

#include <algorithm>
#include <cstdlib>

#include "client/core/picture_number.h"
#include "platform/crt_rand.h"

namespace {

constexpr int32_t kCornerMasks[4] = {0x80, 0x10, 0x20, 0x40};

// Constants of the inverse search by zoom level: half the tile width, the
// lift of one unit of height, and the offsets of the two diagonal axes.
struct PickConstants {
  int32_t d, a, du, dv;
};
constexpr PickConstants kPick[3] = {{4, 3, 8, 6}, {8, 6, 12, 12}, {16, 12, 16, 24}};

// For positive b: -5 / 16 gives -1 here instead of 0, while an exact -16 / 16 stays -1.
int32_t FloorDiv(int32_t a, int32_t b) { return a / b - (a % b != 0 && a < 0); }

int ClampZoom(int z) { return std::clamp(z, 0, CityViewState::kMaxZoom); }

}  // namespace

CostLabelStyle MakeCostLabelStyle(int32_t value, int64_t funds) {
  constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;
  constexpr uint32_t kLightBlue = 0x00C0FF, kRed = 0xFF0000;
  CostLabelStyle s;
  // Converted to double before abs, because the lowest 32-bit value has no positive counterpart. A
  // cost equal to the funds still counts as affordable and stays black.
  s.text = FormatMoney(std::abs(static_cast<double>(value)));
  s.outline = value < 0 ? kBlack : kWhite;
  s.colour = value < 0 ? kLightBlue : (value > funds ? kRed : kBlack);
  return s;
}

void CityViewState::SetRotation(int r) {
  // Rotate passes -1 or 4 at the ends of the range, so the value must be reduced to 0 to 3 before
  // it indexes the mask table.
  m_rotation = RotationMod4(r);
  m_cornerMask = kCornerMasks[m_rotation];
}

void CityViewState::SetZoom(int z) { m_zoom = ClampZoom(z); }

int16_t CityViewState::MapCellHeight(int32_t mx, int32_t my) const {
  if (!m_city || !IsMapCell(mx, my)) return 0;
  // The height depends on undergroundLayer, so projection and picking both change with the layer
  // being shown.
  return DrawnHeight(m_city->GetAltitudeWord(mx, my), undergroundLayer);
}

// Takes view coordinates, unlike MapCellHeight, and turns them back to the map first.
int16_t CityViewState::GetCellHeight(int32_t x, int32_t y) const {
  if (!IsMapCell(x, y)) return 0;
  const ViewPoint m = ViewToMap(m_rotation, x, y);
  return MapCellHeight(m.x, m.y);
}

// With a tile width of 32 and the origin at (0, 0), flat view cell (3, 1) lands on x = 2 * 16 = 32
// and y = 4 * 8 = 32. Cells off the map are projected as flat ground.
ViewPoint CityViewState::MapToScreen(int32_t mx, int32_t my) const {
  const int32_t w = TileWidth(m_zoom);
  const ViewPoint v = MapToView(m_rotation, mx, my);
  const int32_t sx = Wrap16(Wrap16(m_originX) + Wrap16(Wrap16(v.x - v.y) * (w / 2)));
  const int32_t sy = Wrap16(Wrap16(m_originY) + Wrap16(Wrap16(v.x + v.y) * (w / 4)));
  const int32_t h = IsMapCell(v.x, v.y) ? MapCellHeight(mx, my) : 0;
  return {sx, Wrap16(sy - Wrap16(h * w) / 2)};
}

// The result is a view cell, not a map cell: callers pass it through ViewToMap. It can also lie
// off the map, so CenterOn clamps it.
ViewPoint CityViewState::ScreenToMap(int32_t px, int32_t py) const {
  const int32_t ox = Wrap16(m_originX), oy = Wrap16(m_originY);
  // Halving x before adding y separates the diagonals: u grows by half a tile width per step in
  // view x and v by the same per step in view y. At zoom 2 with the origin at (0, 0), point (32,
  // 32) gives U = 64 and V = 43, so the search starts at cell (4, 2).
  const int32_t u = Wrap16(Wrap16(Wrap16(px) - ox) / 2 - oy + Wrap16(py));
  const int32_t v = Wrap16(Wrap16(ox - Wrap16(px) + 6) / 2 - oy + Wrap16(py));
  const PickConstants& k = kPick[m_zoom];
  const int32_t U = Wrap16(u + k.du);
  const int32_t V = Wrap16(v + k.dv);

  // Rounded down: truncation would pick the neighbour of a tall cell at the
  // back edges, where the lifted point lies above the map's origin.
  int32_t i = FloorDiv(U, k.d), j = FloorDiv(V, k.d);
  int32_t su = Wrap16(i * k.d), sv = Wrap16(j * k.d);
  ViewPoint best{i, j};
  auto lifted = [&](int32_t s) { return Wrap16(s - Wrap16(k.a * GetCellHeight(i, j))); };

  // Raised cells nearer the viewer can cover the point: step toward the
  // viewer along a staircase and keep the last cell whose diamond reaches it.
  if (V >= U) {
    // Later matches overwrite earlier ones, so the covering cell nearest the viewer wins. At zoom
    // 2 with U = 40 and V = 43 the start is (2, 2); stepping to (2, 3) gives sv = 48, which a
    // height of 1 lowers to 36, below 43, so that cell is taken. On flat ground 48 fails and (2,
    // 2) stays.
    for (int n = 0; n < kMapCells; ++n) {
      ++j;
      sv = Wrap16(sv + k.d);
      if (j >= kMapCells) break;
      if (lifted(sv) < V) best = {i, j};
      ++i;
      su = Wrap16(su + k.d);
      if (i >= kMapCells) break;
      if (U > lifted(su)) best = {i, j};
    }
  } else {
    // The same staircase for points on the other side of the diagonal, so it steps in i first.
    for (int n = 0; n < kMapCells; ++n) {
      ++i;
      su = Wrap16(su + k.d);
      if (i >= kMapCells) break;
      if (lifted(su) < U) best = {i, j};
      ++j;
      sv = Wrap16(sv + k.d);
      if (j >= kMapCells) break;
      if (lifted(sv) < V) best = {i, j};
    }
  }
  return best;
}

void CityViewState::OnSize(int32_t width, int32_t height) {
  m_viewWidth = width - m_leftMargin;
  m_viewHeight = height - m_topMargin;
}

void CityViewState::SetWindowSurfaceSize(int32_t width, int32_t height) {
  m_windowSurfaceWidth = width;
  m_windowSurfaceHeight = height;
}

ViewRect CityViewState::FullDirtyRect() const {
  return {0, 0, m_windowSurfaceWidth - 4, m_windowSurfaceHeight - 4};
}

void CityViewState::ZoomOut() {
  if (m_zoom == 0) return;
  // Halves the origin's distance from the view centre: at a view width of 800, an origin of 100
  // lies 300 left of the centre and becomes 250, which is 150 left. ZoomIn does the reverse, apart
  // from rounding.
  m_originX = m_originX / 2 + m_viewWidth / 4;
  m_originY = m_originY / 2 + m_viewHeight / 4;
  --m_zoom;
  m_dirty = FullDirtyRect();
}

void CityViewState::ZoomIn() {
  if (m_zoom == kMaxZoom) return;
  m_originX = (m_originX - m_viewWidth / 4) * 2;
  m_originY = (m_originY - m_viewHeight / 4) * 2;
  ++m_zoom;
  m_dirty = FullDirtyRect();
}

void CityViewState::RotateLeft() { Rotate(+1); }
void CityViewState::RotateRight() { Rotate(-1); }

void CityViewState::Rotate(int step) {
  // Turn about the map cell under the centre of the view: it keeps its place
  // on the screen, lifted by its own height as before.
  const ViewPoint v = ScreenToMap(m_viewWidth / 2, m_viewHeight / 2);
  // The picked cell belongs to the old rotation, so it must become a map cell, and its old screen
  // place be measured, before SetRotation.
  const ViewPoint centre = ViewToMap(m_rotation, v.x, v.y);
  const ViewPoint before = MapToScreen(centre.x, centre.y);
  SetRotation(m_rotation + step);
  const ViewPoint after = MapToScreen(centre.x, centre.y);
  m_originX += Wrap16(before.x - after.x);
  m_originY += Wrap16(before.y - after.y);
  InvalidateAll();
}

void CityViewState::CenterOn(int32_t x, int32_t y) {
  const ViewPoint v = ScreenToMap(x, y);
  const int32_t i = std::clamp(v.x, 0, kMapCells - 1);
  const int32_t j = std::clamp(v.y, 0, kMapCells - 1);
  // The screen point of view cell (i, j), lifted by the height of the cell it
  // shows in this rotation.
  const ViewPoint m = ViewToMap(m_rotation, i, j);
  const ViewPoint s = MapToScreen(m.x, m.y);
  // A cell at x = 500 in a view 800 wide is 100 right of the centre, so the origin moves 100 left.
  m_originX -= Wrap16(s.x - m_viewWidth / 2);
  m_originY -= Wrap16(s.y - m_viewHeight / 2);
  InvalidateAll();
}

void CityViewState::InvalidateAll() {
  m_dirty = FullDirtyRect();
  SetDirtyFlag(true);
}

void CityViewState::SetDirtyFlag(bool on) {
  m_dirtyFlag = on;
  // The callback runs on every call that turns the flag on, even if it was on already; turning it
  // off is silent.
  if (on && m_onDirty) m_onDirty();
}

void CityViewState::InvalidateCityChanges() {
  const int z = m_zoom;
  const int32_t halfW = 4 << z, quarterW = 2 << z, A = 6 << z;
  // Must precede the row lookup below, which adds this offset to the tile id.
  RefreshZoomRecordOffset();
  if (!m_city) return;

  const ViewRect changed = m_city->GetChangedCellsRect();
  const ViewPoint a = MapToView(m_rotation, Wrap16(changed.left), Wrap16(changed.top));
  const ViewPoint b = MapToView(m_rotation, Wrap16(changed.right), Wrap16(changed.bottom));
  // Turning the view can swap the corners, so the smallest and largest are sorted out again.
  const int32_t xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
  const int32_t ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);

  // The back corner decides how far up the change can reach: its height and
  // the height of what stands on it.
  const ViewPoint back = ViewToMap(m_rotation, xmin, ymin);
  const int32_t bx = std::clamp(back.x, 0, kMapCells - 1);
  const int32_t by = std::clamp(back.y, 0, kMapCells - 1);
  const int32_t h = DrawnHeight(m_city->GetAltitudeWord(bx, by), false);
  const int32_t tile = m_city->GetTileId(bx, by);
  const int32_t rows = m_rows ? m_rows->GetSpriteRows(tile + m_zoomRecordOffset) : 0;

  const int32_t ox = Wrap16(m_originX), oy = Wrap16(m_originY);
  const int32_t top = Wrap16(oy + (xmin + ymin) * quarterW - h * A - rows - 2 * A);
  // For a single view cell (10, 4) at zoom 0 with the origin at 0, left is 5 * 4 = 20 and right is
  // 9 * 4 = 36, which leaves room on both sides of the cell's own x of 24.
  const int32_t left = Wrap16(ox + (xmin - ymax - 1) * halfW);
  const int32_t right = Wrap16(ox + (xmax - ymin + 3) * halfW);
  const int32_t bottom = Wrap16(oy + (xmax + ymax) * quarterW + 2 * A);

  // Widens the rectangle already pending rather than replacing it, then keeps it within the limits
  // FullDirtyRect uses.
  m_dirty.top = std::max(std::min(m_dirty.top, top), 0);
  m_dirty.left = std::max(std::min(m_dirty.left, left), 0);
  m_dirty.right = std::min(std::max(m_dirty.right, right), m_windowSurfaceWidth - 4);
  m_dirty.bottom = std::min(std::max(m_dirty.bottom, bottom), m_windowSurfaceHeight - 4);
}

void CityViewState::Shake(const std::function<void(int32_t dx)>& paintOffset) const {
  const int32_t w = TileWidth(m_zoom);
  for (int n = 0; n < kShakeSteps; ++n) {
    const int32_t r = plat::CrtRand();
    // Spreads the random number over half a tile either way: at a width of 32, 0 gives +16 and
    // 32767 gives -16.
    paintOffset(w / 2 - static_cast<int32_t>(static_cast<int64_t>(r) * w / 32767));
  }
}

int32_t CityViewState::SetSelectionRect(const ViewRect& r) {
  // The corners may come in any order: (9, 4, 3, 7) is stored as (3, 4, 9, 7).
  m_selection = {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
  return 0;
}

// Only stores the label; it appears with the next Present of the view.
void CityViewState::ShowCostLabel(int32_t x, int32_t y, int32_t value) {
  m_costX = x;
  m_costY = y;
  m_costValue = value;
  m_costVisible = true;
}
