// The state of the city view apart from any window: origin, zoom, rotation,
// layer switches, the dirty area, the selection and the cost label, with the
// geometry that maps cells to screen points and back. The view window owns
// one and draws and presents from it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "client/view/view_geometry.h"

// What the view reads of the client city. Coordinates are map cells in 0..127.
class IViewCity {
 public:
  virtual ~IViewCity() = default;
  virtual uint16_t GetAltitudeWord(int32_t mx, int32_t my) const = 0;
  virtual uint8_t GetTileId(int32_t mx, int32_t my) const = 0;
  // The cells changed since the view last took them: min x, min y, max x, max y.
  virtual ViewRect GetChangedCellsRect() const = 0;
};

// Row counts of the tile database's sprite records.
class ISpriteRows {
 public:
  virtual ~ISpriteRows() = default;
  virtual int32_t GetSpriteRows(int32_t sprite) const = 0;
};

// Colours are 0x00RRGGBB.
struct CostLabelStyle {
  std::string text;
  uint32_t outline = 0;
  uint32_t colour = 0;
};
// The cost label's text and colours: a refund (negative) in light blue with a
// black outline, more than the funds in red, else black, both with a white one.
CostLabelStyle MakeCostLabelStyle(int32_t value, int64_t funds);

class CityViewState {
 public:
  static constexpr int kMaxZoom = 2;
  static constexpr int kShakeSteps = 20;
  // The dirty area when nothing is to be drawn: inverted, so that the first
  // change merged into it gives exactly that change's area.
  static constexpr ViewRect kNoDirtyRect{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};

  CityViewState() = default;

  void SetCity(const IViewCity* city) { m_city = city; }
  void SetSpriteRows(const ISpriteRows* rows) { m_rows = rows; }

  // --- geometry -----------------------------------------------------------
  // Screen point of map cell (mx, my): the left end of its base line, lifted
  // by w/2 per unit of height.
  ViewPoint MapToScreen(int32_t mx, int32_t my) const;
  // The view cell drawn at screen point (px, py): the flat-ground estimate,
  // then a walk toward the viewer for raised cells in front. May lie off the map.
  ViewPoint ScreenToMap(int32_t px, int32_t py) const;
  // Height of view cell (x, y), 0 off the map.
  int16_t GetCellHeight(int32_t x, int32_t y) const;

  // --- view changes -------------------------------------------------------
  void SetMargins(int32_t left, int32_t top) { m_leftMargin = left; m_topMargin = top; }
  // New client size of the view window; the view size is that less the margins.
  void OnSize(int32_t width, int32_t height);
  void SetWindowSurfaceSize(int32_t width, int32_t height);

  void ZoomIn();
  void ZoomOut();
  void RotateLeft();   // rotation + 1
  void RotateRight();  // rotation - 1
  void CenterOn(int32_t x, int32_t y);  // a screen point

  void InvalidateAll();
  void InvalidateCityChanges();
  // Nothing left to draw (after a frame was presented).
  void ClearDirtyRect() { m_dirty = kNoDirtyRect; }
  void SetDirtyRect(const ViewRect& r) { m_dirty = r; }
  void SetDirtyFlag(bool on);
  // Called (under the city lock) whenever the view becomes dirty: the render
  // thread is woken by it. Set while no other thread uses the view.
  void SetDirtyListener(std::function<void()> listener) { m_onDirty = std::move(listener); }

  // The sideways offsets of the earthquake shake, one per painted frame.
  void Shake(const std::function<void(int32_t dx)>& paintOffset) const;

  int32_t SetSelectionRect(const ViewRect& r);

  void ShowCostLabel(int32_t x, int32_t y, int32_t value);
  void HideCostLabel() { m_costVisible = false; }

  // --- fields -------------------------------------------------------------
  int32_t OriginX() const { return m_originX; }
  int32_t OriginY() const { return m_originY; }
  void SetOrigin(int32_t x, int32_t y) { m_originX = x; m_originY = y; }
  int Rotation() const { return m_rotation; }
  void SetRotation(int r);
  int Zoom() const { return m_zoom; }
  void SetZoom(int z);
  int32_t CornerMask() const { return m_cornerMask; }
  int32_t ZoomRecordOffset() const { return m_zoomRecordOffset; }
  // Every render pass takes the record offset afresh from the zoom level.
  void RefreshZoomRecordOffset() { m_zoomRecordOffset = 500 * m_zoom; }
  int32_t ViewWidth() const { return m_viewWidth; }
  int32_t ViewHeight() const { return m_viewHeight; }
  int32_t LeftMargin() const { return m_leftMargin; }
  int32_t TopMargin() const { return m_topMargin; }
  const ViewRect& DirtyRect() const { return m_dirty; }
  bool DirtyFlag() const { return m_dirtyFlag; }
  const ViewRect& SelectionRect() const { return m_selection; }

  int32_t OverlayMode() const { return m_overlayMode; }
  void SetOverlayMode(int32_t mode) { m_overlayMode = mode; }
  uint8_t HighlightedPlayer() const { return m_highlightedPlayer; }
  void SetHighlightedPlayer(uint8_t p) { m_highlightedPlayer = p; }

  bool signLayer = true;            // signs are drawn
  bool zoneLayer = true;            // buildings drawn; off: zone plates
  bool infrastructureLayer = true;  // tiles below 112 drawn; off: bare ground
  bool landOwnershipLayer = true;   // tile layer read at all
  bool undergroundLayer = false;    // underground picture, land heights alone
  bool shown = false;               // presenting is allowed

  bool CostLabelVisible() const { return m_costVisible; }
  int32_t CostValue() const { return m_costValue; }
  ViewPoint CostLabelPos() const { return {m_costX, m_costY}; }

 private:
  int16_t MapCellHeight(int32_t mx, int32_t my) const;
  ViewRect FullDirtyRect() const;
  void Rotate(int step);

  const IViewCity* m_city = nullptr;
  const ISpriteRows* m_rows = nullptr;

  ViewRect m_selection{};
  int32_t m_originX = 0;
  int32_t m_originY = 0;
  int32_t m_cornerMask = 0x80;
  int32_t m_viewWidth = 0;
  int32_t m_viewHeight = 0;
  int m_rotation = 0;
  int32_t m_overlayMode = 0;
  int32_t m_leftMargin = 0;
  int32_t m_topMargin = 0;
  int32_t m_zoomRecordOffset = 1000;  // set from the zoom level by every pass
  int m_zoom = 0;
  uint8_t m_highlightedPlayer = 0;
  bool m_dirtyFlag = false;
  ViewRect m_dirty = kNoDirtyRect;
  std::function<void()> m_onDirty;
  int32_t m_windowSurfaceWidth = 0;
  int32_t m_windowSurfaceHeight = 0;

  int32_t m_costValue = 0;
  bool m_costVisible = false;
  int32_t m_costX = 0;
  int32_t m_costY = 0;
};
