/*
 * Moves the city picture through two surfaces to the screen. Render paints the dirty rectangle
 * into the off-screen view surface, PaintRect copies part of that onto the window surface and lays
 * the widgets over it, and Present composes and flushes the result. Drawing calls do nothing until
 * their surface exists, and rendering also needs a city and a tile database, so SetCity, OnSize
 * and SetWindowSurface come first. The cost label is drawn on the screen surface after composing,
 * so the window surface stays free of it.
 */
#include "client/view/city_view.h"

#include <algorithm>
#include <mutex>

#include "client/view/city_renderer.h"
#include "client/view/controller.h"
#include "client/view/tile_shapes.h"

namespace {

// The row counts the view asks the tile database for.
class TileRows : public ISpriteRows {
 public:
  explicit TileRows(const CTileShapes* tiles) : m_tiles(tiles) {}
  int32_t GetSpriteRows(int32_t sprite) const override { return m_tiles ? m_tiles->Rows(sprite) : 0; }

 private:
  const CTileShapes* m_tiles;
};

// Returns null when the font can't be created. Growing the vector moves the owning pointers but
// not the fonts, so pointers handed out earlier stay valid. LabelFont and PanelFont keep the
// result in a static, so a failure is not retried.
const Font* MakeFont(const FontRequest& request) {
  std::string error;
  static std::mutex mutex;
  static std::vector<std::unique_ptr<Font>> fonts;  // live until the program ends
  std::lock_guard lock(mutex);
  auto f = Font::Create(request, &error);
  if (!f) return nullptr;
  fonts.push_back(std::move(f));
  return fonts.back().get();
}

}  // namespace

const Font* CCityView::LabelFont() {
  static const Font* font = MakeFont(FontRequest{"Arial", 14, 12, 800});
  return font;
}

const Font* CCityView::PanelFont() {
  static const Font* font = MakeFont(FontRequest{"Arial", 16, 8, 600});
  return font;
}

CCityView::CCityView(plat::ui::Toolkit* tk, plat::ui::Frame* window, const PaletteQuad* colours,
                     std::filesystem::path dataDir)
    : CGDIDisplayWindow(tk, window, colours, std::move(dataDir)) {
  if (colours) std::copy_n(colours, 256, m_colourTable.begin());
  LabelFont();
  PanelFont();
}

CCityView::~CCityView() = default;

uint32_t CCityView::GetClientSize(int32_t* width, int32_t* height) {
  // The margins come off without a lower limit, so a window smaller than them gives a negative
  // size; PaintRect then finds its rectangle empty and copies nothing.
  const uint32_t r = CGDIDisplayWindow::GetClientSize(width, height);
  *width -= m_state.LeftMargin();
  *height -= m_state.TopMargin();
  return r;
}

// The state and the renderer borrow raw pointers to the source, the row counter and the tiles, so
// whatever is replaced here must be handed on at once. A null city or null tiles leaves no
// renderer, and Render and DrawTile then do nothing.
void CCityView::SetCity(CCity* city, const CTileShapes* tiles) {
  m_city = city;
  m_tiles = tiles;
  m_source = city ? std::make_unique<CityViewSource>(city) : nullptr;
  m_state.SetCity(m_source.get());
  m_rows = std::make_unique<TileRows>(tiles);
  m_state.SetSpriteRows(m_rows.get());
  m_renderer.reset();
  if (city && tiles) {
    m_renderer = std::make_unique<CCityRenderer>(m_state, city, *tiles);
    m_renderer->SetSignPainter(&m_signs);
    // The table is remembered in the view, so one set before the city still reaches each new
    // renderer.
    m_renderer->SetMovingObjects(m_things);
  }
}

void CCityView::SetMovingObjects(IMovingObjects* things) {
  m_things = things;
  if (m_renderer) m_renderer->SetMovingObjects(things);
}

void CCityView::OnSize(int32_t width, int32_t height) {
  // The state goes first because the widgets below are given the view size it works out.
  m_state.OnSize(width, height);
  m_viewSurface = std::make_unique<CBitmapSurface>(*this, width + 8, height + 60, nullptr, Palette());
  m_viewSurface->SetColours(0, 256, m_colourTable.data());
  if (m_widgets)
    for (IViewWidget* w : *m_widgets) w->OnParentSize(m_state.ViewWidth(), m_state.ViewHeight());
}

// Null comes back both for an unchanged controller and when there was none before. The old
// controller is detached before the new one is attached, and m_controller is already set when
// Attach runs.
CController* CCityView::SetController(CController* controller) {
  if (controller == m_controller) return nullptr;
  CController* previous = m_controller;
  if (previous) previous->Attach(nullptr);
  m_controller = controller;
  if (controller) controller->Attach(this);
  return previous;
}

CSurface* CCityView::SetWindowSurface(CSurface* surface) {
  CSurface* previous = m_windowSurface;
  m_windowSurface = surface;
  // The state's dirty rectangles are limited by this size; a null surface leaves the last size in
  // force.
  if (surface) m_state.SetWindowSurfaceSize(surface->Width(), surface->Height());
  return previous;
}

void CCityView::Render() {
  if (m_renderer && m_viewSurface) m_renderer->Render(m_viewSurface.get());
}

void CCityView::DrawTile(int32_t x, int32_t y) {
  if (m_renderer && m_viewSurface) m_renderer->DrawTile(m_viewSurface.get(), x, y);
}

void CCityView::DrawTileNow(int32_t x, int32_t y) {
  if (!m_renderer || !m_windowSurface) return;
  // The marker goes onto the window surface only, so the next PaintRect over that spot replaces it
  // with the view surface's picture.
  m_renderer->DrawTileNow(m_windowSurface, x, y);
  Present();
}

void CCityView::DrawWidgets(const ViewRect& clip, bool intersect) {
  if (!m_widgets || !m_windowSurface) return;
  const Font* previous = m_windowSurface->SelectFont(PanelFont());
  for (IViewWidget* w : *m_widgets) {
    const ViewRect r = w->GetRect();
    // The edges count as overlap: a widget whose right edge is 100 is drawn for a clip that starts
    // at 100.
    if (!intersect || (r.right >= clip.left && r.left <= clip.right && r.top <= clip.bottom && r.bottom >= clip.top))
      w->Draw(*this, clip);
  }
  m_windowSurface->SelectFont(previous);
}

uint32_t CCityView::PaintRect(ViewRect& rect) {
  if (!m_viewSurface) return 0;
  int32_t cw = 0, ch = 0;
  GetClientSize(&cw, &ch);
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  // The far edges stop one short of the client size, so a width of 800 limits right to 799. The
  // present below happens even when nothing is left to copy.
  rect.right = std::min(rect.right, cw - 1);
  rect.bottom = std::min(rect.bottom, ch - 1);
  if (rect.right > rect.left && rect.top < rect.bottom && m_windowSurface) {
    m_viewSurface->CopyTo(*m_windowSurface, rect.left, rect.top, rect.left, rect.top, rect.right, rect.bottom);
    DrawWidgets(rect, true);
  }
  return Present();
}

uint32_t CCityView::Present() {
  if (!m_state.shown) return 0;
  // After a successful BeginPresent every path must reach EndPresent, so a failed composition
  // skips the flush but doesn't return early.
  if (!BeginPresent()) return kDisplayNotSupported;
  const uint32_t result = ComposeWindowSurface();
  if (result == 0 && m_windowSurface) {
    // The lock has to cover both the label and the flush, since both work on the shared screen
    // surface.
    std::lock_guard lock(m_screenMutex);
    if (m_state.CostLabelVisible()) {
      const ViewPoint p = m_state.CostLabelPos();
      DrawCostLabelOn(ScreenLocked(), p.x, p.y, m_state.CostValue());
    }
    FlushLocked();
  }
  EndPresent();
  return result;
}

void CCityView::DrawCostLabelOn(CSurface& screen, int32_t x, int32_t y, int32_t value) {
  // Without a funds source the funds count as 0, so any positive cost shows as unaffordable.
  const CostLabelStyle style = MakeCostLabelStyle(value, m_funds ? m_funds() : 0);
  const Font* previous = screen.SelectFont(LabelFont());
  const int mode = screen.SetBackMode(kBackTransparent);
  const uint32_t colour = screen.SetTextColour(style.outline);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) screen.TextOut(x + dx, y + dy, style.text);
  // The outline is the text drawn nine times, shifted by up to one pixel each way; the real colour
  // must come last to cover its middle.
  screen.SetTextColour(style.colour);
  screen.TextOut(x, y, style.text);
  screen.SetTextColour(colour);
  screen.SetBackMode(mode);
  screen.SelectFont(previous);
}

void CCityView::DrawCostLabel(int32_t x, int32_t y, int32_t value) {
  if (!m_window) return;
  std::lock_guard lock(m_screenMutex);
  DrawCostLabelOn(ScreenLocked(), x, y, value);
  FlushLocked();
}

int32_t CCityView::RedrawAll() {
  InvalidateAll();
  Render();
  // Taken after Render, which clamps the stored rectangle, and copied because PaintRect clamps its
  // argument too.
  ViewRect dirty = m_state.DirtyRect();
  PaintRect(dirty);
  Present();
  return 0;
}

int32_t CCityView::Shake() {
  m_state.Shake([this](int32_t dx) { PaintOffset(dx); });
  return 0;
}

uint32_t CCityView::PaintOffset(int32_t dx) {
  if (!m_viewSurface) return 0;
  int32_t cw = 0, ch = 0;
  GetClientSize(&cw, &ch);
  if (m_windowSurface) {
    // The source rectangle (0, 0, cw, ch) placed dx to the side.
    for (int y = 0; y < ch && y < m_viewSurface->Height() && y < m_windowSurface->Height(); ++y)
      for (int x = 0; x < cw && x < m_viewSurface->Width(); ++x) {
        // Columns shifted off the surface are dropped, and those left uncovered keep their old
        // pixels: with dx = 5, source column 0 lands on 5 and columns 0 to 4 stay as they were.
        const int tx = x + dx;
        if (tx >= 0 && tx < m_windowSurface->Width()) *m_windowSurface->Pixel(tx, y) = m_viewSurface->At(x, y);
      }
  }
  DrawWidgets(ViewRect{0, 0, cw, ch}, false);
  return Present();
}
