// The city view's window: the isometric view inside the main window. It owns
// the view state (client/view/city_view_state.h), the off-screen view surface
// the renderer draws into, and the link to the active input controller; it
// copies what was drawn onto the window surface, draws the widgets over it,
// presents the result and shows the cost label of a tool drag.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/view/city_view_source.h"
#include "client/view/city_view_state.h"
#include "client/view/display_window.h"
#include "client/view/font.h"
#include "client/view/sign_painter.h"

class CCity;
class CCityRenderer;
class CController;
class CTileShapes;
class CCityView;
class IMovingObjects;

// A custom-drawn panel over the view (the game controller's widgets).
class IViewWidget {
 public:
  virtual ~IViewWidget() = default;
  virtual ViewRect GetRect() const = 0;
  virtual uint32_t Draw(CCityView& view, const ViewRect& clip) = 0;
  virtual void OnParentSize(int32_t viewWidth, int32_t viewHeight) = 0;
};

class CCityView : public CGDIDisplayWindow {
 public:
  CCityView(plat::ui::Toolkit* tk, plat::ui::Frame* window, const PaletteQuad* colours, std::filesystem::path dataDir);
  ~CCityView() override;

  // The window's client size less the margins.
  uint32_t GetClientSize(int32_t* width, int32_t* height) override;
  // Nothing (0) until the view is shown; then the window surface, and the
  // cost label over it while it is visible.
  uint32_t Present() override;
  virtual int32_t RedrawAll();
  virtual int32_t Shake();
  virtual uint32_t PaintOffset(int32_t dx);

  // The client city that is drawn and the tile database it is drawn with.
  void SetCity(CCity* city, const CTileShapes* tiles);
  CCity* City() const { return m_city; }
  // The table of moving objects the renderer draws (not owned; null: none).
  void SetMovingObjects(IMovingObjects* things);
  // Funds the cost label compares with (the client city's).
  void SetFundsSource(std::function<int64_t()> funds) { m_funds = std::move(funds); }

  void SetMargins(int32_t left, int32_t top) { m_state.SetMargins(left, top); }
  // A new client size: a new view surface of (width + 8) x (height + 60).
  void OnSize(int32_t width, int32_t height);
  // The previous controller, or null when this one is active already.
  CController* SetController(CController* controller);
  CController* ActiveController() const { return m_controller; }
  // The previous window surface; the caller deletes it.
  CSurface* SetWindowSurface(CSurface* surface);
  void AttachWindowSurface(CSurface* surface) { SetWindowSurface(surface); }
  // Not owned.
  void SetWidgets(std::vector<IViewWidget*>* widgets) { m_widgets = widgets; }
  std::vector<IViewWidget*>* Widgets() const { return m_widgets; }

  void ZoomIn() { m_state.ZoomIn(); }
  void ZoomOut() { m_state.ZoomOut(); }
  void RotateLeft() { m_state.RotateLeft(); }
  void RotateRight() { m_state.RotateRight(); }
  void CenterOn(int32_t x, int32_t y) { m_state.CenterOn(x, y); }
  void InvalidateAll() { m_state.InvalidateAll(); }
  void InvalidateCityChanges() { m_state.InvalidateCityChanges(); }
  int32_t SetSelectionRect(const ViewRect& r) { return m_state.SetSelectionRect(r); }
  ViewPoint MapToScreen(int32_t mx, int32_t my) const { return m_state.MapToScreen(mx, my); }
  ViewPoint ScreenToMap(int32_t px, int32_t py) const { return m_state.ScreenToMap(px, py); }

  // Renders the dirty rectangle into the view surface.
  void Render();
  // Inverts the ground of a view cell in the view surface (tool footprints),
  // within the dirty rectangle.
  void DrawTile(int32_t x, int32_t y);
  // The drag marker of a view cell on the window surface, presented at once.
  void DrawTileNow(int32_t x, int32_t y);
  // The view surface's rectangle onto the window surface, the widgets over
  // it, then a present. The rectangle is clamped in place.
  uint32_t PaintRect(ViewRect& rect);

  void ShowCostLabel(int32_t x, int32_t y, int32_t value) { m_state.ShowCostLabel(x, y, value); }
  void HideCostLabel() { m_state.HideCostLabel(); }
  // Draws the label on the window at once.
  void DrawCostLabel(int32_t x, int32_t y, int32_t value);

  CityViewState& State() { return m_state; }
  const CityViewState& State() const { return m_state; }
  CBitmapSurface* ViewSurface() const { return m_viewSurface.get(); }
  const PaletteQuad* ColourTable() const { return m_colourTable.data(); }
  static const Font* LabelFont();
  static const Font* PanelFont();

 private:
  void DrawCostLabelOn(CSurface& screen, int32_t x, int32_t y, int32_t value);
  void DrawWidgets(const ViewRect& clip, bool intersect);

  CityViewState m_state;
  std::array<PaletteQuad, 256> m_colourTable{};
  std::unique_ptr<CBitmapSurface> m_viewSurface;
  CController* m_controller = nullptr;
  std::vector<IViewWidget*>* m_widgets = nullptr;
  CCity* m_city = nullptr;
  const CTileShapes* m_tiles = nullptr;
  IMovingObjects* m_things = nullptr;
  std::unique_ptr<CityViewSource> m_source;
  std::unique_ptr<ISpriteRows> m_rows;
  std::unique_ptr<CCityRenderer> m_renderer;
  CSurfaceSignPainter m_signs;
  std::function<int64_t()> m_funds;
};
