/*
 * Lays the compass, demand gauge, player panel and tool palette over the city view, and passes
 * mouse input on to the game controller and the tools' drawing requests back to the view. SetView
 * has to run before CreateOverlays, which anchors the widgets to the stored view. A press goes to
 * the widgets first and to the current tool only if none of them takes it; moves and releases also
 * feed a running drag. The city lock is recursive because these methods call one another while
 * holding it. Tool cells are drawn by inversion, so drawing the same cells again removes them.
 */
#include "client/windows/game_view_controller.h"

#include <algorithm>
#include <mutex>

#include "client/core/client_core.h"
#include "client/core/tool_names.h"
#include "client/view/city_view.h"
#include "client/view/media_tables.h"
#include "client/view/panel_widgets.h"
#include "client/view/picture_buttons.h"
#include "engine/city_edit.h"

namespace {

// Position of one palette group; BuildToolButton makes the button 24 by 24 pixels from here. The
// command handed to the button is stored apart from the id because the two can differ: group 14
// passes 0.
struct GroupEntry {
  int32_t id;
  int32_t x, y;       // y 0 for the bottom row, which is then anchored to the bottom
  bool bottom;
  int32_t command;
};

constexpr GroupEntry kGroups[] = {
    {1, 0, 192, false, 1},   {2, 0, 120, false, 2},  {3, 0, 168, false, 3},   {4, 0, 264, false, 4},
    {7, 0, 240, false, 7},   {11, 148, 0, true, 11}, {12, 172, 0, true, 12},  {13, 196, 0, true, 13},
    {14, 220, 0, true, 0},   {15, 0, 144, false, 15}, {16, 124, 0, true, 16}, {17, 0, 216, false, 17},
    {18, 0, 240, false, 18}, {68, 220, 0, false, 68},
};

struct ButtonEntry {
  int32_t id;
  int32_t x;
  bool toggle;
};

constexpr ButtonEntry kButtons[] = {
    {100, 196, false}, {101, 172, false}, {102, 148, false}, {103, 124, false},
    {200, 244, true},  {201, 268, true},  {202, 292, true},  {203, 316, true},
    {204, 340, true},  {205, 364, false}, {206, 314, false}, {207, 338, false},
};

struct Item {
  const char* label;
  int32_t tool;
};

// The items a group starts with; ApplyRewards adds inventions and gifts later. Group 14 falls
// through to the empty default, so its menu holds just what has been granted. The labels are
// string literals, so the returned items stay valid after the call.
std::vector<Item> ItemsOf(int32_t group) {
  switch (group) {
    case 1: return {{"Road", 1}, {"Wires", 6}, {"Rail", 5}, {"Pipe", 22}};
    case 2:
      return {{"Demolish/Clear", 7}, {"Level Terrain", 8}, {"Raise Terrain", 9}, {"LowerTerrain ", 10},
              {"De-Zone", 25}};
    case 3: return {{"Water Tower", 39}, {"Water Pump", 40}};
    case 4: return {{"Buy", 13}, {"Sell", 14}, {"Sign", 67}, {"Query", 66}};
    case 7:
      return {{"Light Residential", 15}, {"Dense Residential", 16}, {"Light Commercial", 17},
              {"Dense Commercial", 18},  {"Light Industrial", 19},  {"Dense Industrial", 20},
              {"Seaport", 24}};
    case 11: return {{"Police", 28}, {"Fire", 29}, {"Hospital", 51}, {"Prison", 41}};
    case 12: return {{"School", 30}, {"College", 31}, {"Library", 32}, {"Museum", 33}};
    case 13: return {{"Small Park", 34}, {"Large Park", 35}, {"Zoo", 36}, {"Stadium", 37}, {"Marina", 38}};
    case 15: return {{"Water", 11}, {"Trees", 12}};
    case 16: return {{"Coal Plant", 52}, {"Hydro Plant", 53}, {"Oil Plant", 54}};
    case 17: return {{"Tunnel", 3}, {"Rail Depot", 49}};
    case 18: return {{"Rail Depot", 49}};
    default: return {};
  }
}

// What an invention adds to the palette: group, tool and label, and the
// tools that come with it (all in the Road group).
struct Invention {
  int32_t group;
  int32_t tool;
  const char* label;
  Item also[2];
};

// The index is the invention's number in the game controller's Announced flags, so the order must
// not change. Entry 7, for example, puts Highway (tool 2) into group 1 and its Onramp (tool 4)
// into kRoadGroup, which is group 17. An empty second item has a null label and is skipped.
constexpr Invention kInventionItems[16] = {
    {16, 55, "Gas Power", {}},
    {16, 56, "Nuclear Power", {}},
    {16, 58, "Solar Power", {}},
    {16, 57, "Wind Power", {}},
    {16, 59, "Microwave Power", {}},
    {16, 60, "Fusion Power", {}},
    {7, 23, "Airport", {}},
    {1, 2, "Highway", {{"Onramp", 4}, {}}},
    {17, 48, "Bus Station", {}},
    {1, 21, "Subways", {{"Subway Station", 50}, {"Sub <-> Rail", 26}}},
    {3, 46, "Water Treatment", {}},
    {3, 47, "Desalinization Plant", {}},
    {14, 45, "Dozidore Arcology", {}},
    {14, 61, "Forest Arcology", {}},
    {14, 62, "Varad", {}},
    {14, 63, "Launch Arco", {}},
};

struct Gift {
  int32_t tool;
  const char* label;
};
// Indexed like the Offered flags. Slot 3 has a null label and only keeps the slot after it at
// index 4; ApplyRewards passes over it.
constexpr Gift kGifts[5] = {{42, "Commissioner's House"}, {44, "City Hall"}, {43, "Statue"}, {0, nullptr},
                            {65, "Tovar Llama Dome"}};
constexpr int32_t kGiftGroup = 14;
constexpr int32_t kRoadGroup = 17;

// Smallest rectangle that holds both, including any gap between them: {10,20,60,80} and
// {50,20,74,44} give {10,20,74,80}. An empty rectangle at the origin would stretch the result to
// 0,0, so callers begin with a real rectangle.
ViewRect Union(const ViewRect& a, const ViewRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

CGameViewController::CGameViewController(ClientCore& core, GameViewServices services)
    : m_core(core), m_services(std::move(services)) {}

CGameViewController::~CGameViewController() {
  // The port is withdrawn only while it still points here, so another object that has since taken
  // it over keeps it.
  if (m_core.Controller().ToolPortOf() == this) m_core.Controller().SetToolPort(nullptr);
  // The view has to let go of the widget list before the widgets on it are deleted.
  if (m_pView) m_pView->SetWidgets(nullptr);
  for (size_t i = m_widgets.size(); i-- > 0;) delete m_widgets[i];
}

CGameController& CGameViewController::Game() const { return m_core.Controller(); }

CCityView* CGameViewController::SetView(CCityView* view) {
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView = view;
  // The view receives the address of m_drawList, which may still be empty now; CreateOverlays
  // fills that same vector later.
  if (view) view->SetWidgets(&m_drawList);
  Game().SetToolPort(this);
  return view;
}

// ---- Overlays ----

void CGameViewController::CreateOverlays() {
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  auto place = [this](CHotSpot* w) {
    w->SetAnchorRight(m_pView, 0);
    w->SetAnchorBottom(m_pView, 0);
  };
  m_compass = new CCompassRose(0, 2, 120, 122);
  place(m_compass);
  m_gauge = new CDemandGauge(0, 306, 40, 366);
  // Starting values for the gauge; OnIdle replaces them with the client city's demands.
  m_gauge->SetDemands(2000, 300, -2000);
  place(m_gauge);
  m_panel = new CPlayerInfoPanel(0, 48);
  place(m_panel);
  // The order of m_widgets decides who gets a press, since OnMouseDown stops at the first widget
  // that answers. The palette goes in last and is therefore asked last.
  for (int32_t id : {103, 102, 101, 100, 200, 201, 202, 203, 204})
    if (CHotSpot* w = BuildToolButton(id)) m_widgets.push_back(w);
  m_widgets.push_back(m_compass);
  m_widgets.push_back(m_gauge);
  m_widgets.push_back(m_panel);
  m_palette = new CHotSpotGroup();
  for (int32_t id : {68, 2, 7, 1, 11, 15, 12, 13, 14, 16, 17, 3, 4})
    if (auto* w = static_cast<CToggleHotSpot*>(BuildToolButton(id))) m_palette->AddChild(w);
  m_widgets.push_back(m_palette);
  // The draw list is a copy of the pointers, so a widget added to m_widgets after this point would
  // get the mouse but would not be drawn.
  m_drawList.assign(m_widgets.begin(), m_widgets.end());
  if (!m_core.Controller().PlayerName().empty()) m_panel->SetLine1(m_core.Controller().PlayerName());
}

// Looks the id up among the groups first and the plain buttons second, and returns null for an id
// in neither table. Group buttons and the underground button are also entered in m_paletteMap;
// emplace keeps an existing entry, so building the same id twice leaves the map on the first
// widget.
CHotSpot* CGameViewController::BuildToolButton(int32_t id) {
  for (const GroupEntry& g : kGroups) {
    if (g.id != id) continue;
    auto* button = new CPopupMenuButton(g.x, g.y, g.x + 24, g.y + 24, g.command, m_services.media);
    button->SetAnchorRight(m_pView, 0);
    button->SetAnchorBottom(m_pView, g.bottom ? 1 : 0);
    if (id == TOOL_CENTER) {
      if (m_services.media) button->SetPicture(m_services.media->GetUiBitmap(ToolPictureKey(TOOL_CENTER)));
      button->SetState(kHotSpotDown);
    }
    for (const Item& item : ItemsOf(id)) {
      const CSurface* picture = m_services.media ? m_services.media->GetUiBitmap(ToolPictureKey(item.tool)) : nullptr;
      button->AddItem(m_pView, picture, item.label, item.tool);
    }
    m_paletteMap.emplace(id, button);
    return button;
  }
  for (const ButtonEntry& b : kButtons) {
    if (b.id != id) continue;
    auto* button = new CPictureButton(b.x, 0, b.x + 24, 24, id, b.toggle ? 1 : 0);
    button->SetAnchorRight(m_pView, 0);
    button->SetAnchorBottom(m_pView, 0);
    if (m_services.media) button->SetPicture(m_services.media->GetUiBitmap(ToolPictureKey(id)));
    if (id == kPaletteUnderground) m_paletteMap.emplace(id, button);
    return button;
  }
  return nullptr;
}

CPopupMenuButton* CGameViewController::PaletteGroup(int32_t id) const {
  // The underground button shares the map but is a CPictureButton, so the cast below would be
  // invalid for it. PaletteEntry returns it as a plain hot spot instead.
  if (id == kPaletteUnderground) return nullptr;
  auto it = m_paletteMap.find(id);
  return it == m_paletteMap.end() ? nullptr : static_cast<CPopupMenuButton*>(it->second);
}

CHotSpot* CGameViewController::PaletteEntry(int32_t id) const {
  auto it = m_paletteMap.find(id);
  return it == m_paletteMap.end() ? nullptr : it->second;
}

// ---- Painting ----

ViewRect CGameViewController::WholeSurface() const {
  CBitmapSurface* s = m_pView ? m_pView->ViewSurface() : nullptr;
  if (!s) return {};
  // The lowest eight pixel rows are left out: a surface 480 rows high gives a bottom of 472.
  // Without a surface the rectangle is empty.
  return {0, 0, s->Width(), s->Height() - 8};
}

void CGameViewController::PaintRect(ViewRect r) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->PaintRect(r);
}

void CGameViewController::PaintWholeView() {
  if (!m_pView) return;
  PaintRect({0, 0, m_pView->State().ViewWidth(), m_pView->State().ViewHeight()});
}

ToolHighlight CGameViewController::DrawToolHighlight() {
  if (!m_pView) return {};
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  CityViewState& state = m_pView->State();
  // The dirty rectangle is widened to the whole surface for the drawing and put back at the end,
  // so a highlight does not change the area the next paint will cover.
  const ViewRect kept = state.DirtyRect();
  state.SetDirtyRect(WholeSurface());
  ToolHighlight h = Game().ComputeToolHighlight();
  for (const ToolCell& c : h.cells) m_pView->DrawTile(c.x, c.y);
  if (h.hasEstimate) {
    const ToolCell at = Game().LastMovePoint();
    m_pView->ShowCostLabel(at.x, at.y, h.estimate);
  }
  if (h.dragging) m_pView->SetSelectionRect(WholeSurface());
  state.SetDirtyRect(kept);
  return h;
}

void CGameViewController::RedrawView() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->Render();
}

void CGameViewController::RenderNow() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  CityViewState& state = m_pView->State();
  m_pView->InvalidateCityChanges();
  // The first call takes the old highlight off the surface, so Render works on plain tiles, and
  // the second puts it back. The two must stay paired around Render, or the inverted cells would
  // be left behind or missing.
  DrawToolHighlight();
  m_pView->Render();
  DrawToolHighlight();
  // Read after rendering so that it includes what Render has marked; it is cleared only once that
  // area has been painted.
  ViewRect dirty = state.DirtyRect();
  m_pView->PaintRect(dirty);
  state.ClearDirtyRect();
  state.SetDirtyFlag(false);
}

bool CGameViewController::IsFrameDrawn() const {
  if (!m_pView) return false;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  return m_pView->State().DirtyFlag();
}

void CGameViewController::InvalidateChanges() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->InvalidateCityChanges();
  m_pView->State().SetDirtyFlag(true);
}

void CGameViewController::InvalidateAll() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->InvalidateAll();
}

// ---- Mouse ----

int32_t CGameViewController::OnMouseDown(int32_t x, int32_t y, int32_t) {
  if (!m_pView) return 0;
  ViewPoint cell;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    cell = m_pView->ScreenToMap(x, y);
  }
  Game().SetButtonDown(true);
  Game().SetLastDownPoint({x, y});
  // The first widget with a nonzero answer takes the press, and its answer is the view command to
  // run. The lock is held just for the widget calls, while the sound and the command run outside
  // this scope. A press that no widget takes goes to the centre tool or to the current tool at the
  // map cell found above.
  for (CHotSpot* w : m_widgets) {
    int32_t r = 0;
    ViewRect rect{};
    {
      std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
      r = w->OnMouseDown(x, y);
      rect = w->GetRect();
    }
    if (r == 0) continue;
    PlaySound(205);
    {
      std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
      m_pView->SetSelectionRect(rect);
    }
    OnViewCommand(r);
    PaintRect(rect);
    return 0;
  }
  if (Game().Action() == TOOL_CENTER) {
    PlaySound(Game().ToolSound());
    CenterAt(x, y);
    return 0;
  }
  Game().OnToolClick(cell.x, cell.y);
  return 0;
}

int32_t CGameViewController::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!m_pView) return 0;
  HideCostLabel();
  int32_t value = 0;
  ViewRect painted{};
  bool any = false;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    // Unlike a press, a release goes to every widget, so one that was pressed can pop up again
    // wherever the mouse is let go. If several answer, their rectangles are joined into one
    // repaint and the last nonzero answer is the tool selected.
    for (CHotSpot* w : m_widgets) {
      const int32_t r = w->OnMouseUp(x, y);
      if (r == 0) continue;
      const ViewRect rect = w->GetRect();
      m_pView->SetSelectionRect(rect);
      painted = any ? Union(painted, rect) : rect;
      any = true;
      value = r;
    }
  }
  if (value != 0) {
    PaintRect(painted);
    SelectTool(value);
  }
  Game().SetButtonDown(false);
  ViewPoint cell;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    cell = m_pView->ScreenToMap(x, y);
  }
  // The cell under the release point is stored before OnDragEnd, so the drag ends with the current
  // position and not that of the last move.
  Game().SetCurrentCell({cell.x, cell.y});
  Game().OnDragEnd(flags);
  return 0;
}

int32_t CGameViewController::OnMouseMove(int32_t x, int32_t y, int32_t) {
  if (!m_pView) return 0;
  CGameController& game = Game();
  if (game.ButtonDown()) {
    bool took = false;
    ViewRect painted{};
    {
      std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
      for (CHotSpot* w : m_widgets) {
        if (w->OnMouseMove(x, y) == 0) continue;
        const ViewRect rect = w->GetRect();
        m_pView->SetSelectionRect(rect);
        painted = took ? Union(painted, rect) : rect;
        took = true;
      }
    }
    if (took) PaintRect(painted);
  }
  ViewPoint cell;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    cell = m_pView->ScreenToMap(x, y);
  }
  const ToolCell previous = game.CurrentCell();
  // Trees continue the drag on every mouse move, even inside one cell. The other tools continue
  // only when the cell changes, in the block below.
  if (game.DragRunning() && game.Action() == TOOL_TREES) {
    if (game.ContinueDrag(cell.x, cell.y) & CGameController::kDragPresent) RenderNow();
  }
  if (cell.x != previous.x || cell.y != previous.y) {
    int32_t acted = 0;
    if (game.DragRunning() && game.Action() != TOOL_TREES) {
      acted = game.ContinueDrag(cell.x, cell.y);
      if (acted & CGameController::kDragPresent) RenderNow();
    }
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    const int32_t s = 8 * game.ToolSize();
    const ToolCell last = game.LastMovePoint();
    // Covers the highlight at the old and new mouse positions, with a margin that grows with the
    // tool. For size 3, s is 24, so the margins are 64 left, 66 right and 128 above and below;
    // moving from x 100 to x 130 repaints from 36 to 196.
    ViewRect repaint{std::min(last.x, x) - 16 - 2 * s, std::min(last.y, y) - 32 - 4 * s,
                     std::max(last.x, x) + 18 + 2 * s, std::max(last.y, y) + 32 + 4 * s};
    m_pView->SetSelectionRect(repaint);
    // This first drawing inverts the cells at the old position back to normal, so it has to come
    // before SetCurrentCell; the second inverts those at the new one.
    const ToolHighlight erased = DrawToolHighlight();
    game.SetCurrentCell({cell.x, cell.y});
    const ToolHighlight drawn = DrawToolHighlight();
    // While dragging, the highlighted cells can reach far beyond the two mouse positions, so the
    // whole surface is painted.
    if (erased.dragging || drawn.dragging) repaint = WholeSurface();
    m_pView->PaintRect(repaint);
    if (acted & CGameController::kDragMarker) m_pView->DrawTileNow(cell.x, cell.y);
  }
  // Stored last because the repaint area and the cost label above still need the previous
  // position.
  game.SetLastMovePoint({x, y});
  return 0;
}

// ---- View commands ----

void CGameViewController::OnViewCommand(int32_t id) {
  if (!m_pView) return;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    switch (id) {
      case kPaletteZoomOut: m_pView->ZoomOut(); break;
      case kPaletteZoomIn: m_pView->ZoomIn(); break;
      case kPaletteRotateRight:
      case kPaletteRotateLeft:
        if (id == kPaletteRotateRight) m_pView->RotateRight();
        else m_pView->RotateLeft();
        // The compass is set from the view's rotation after the turn, so it cannot drift from what
        // is shown.
        if (m_compass) m_compass->SetDirection(m_pView->State().Rotation());
        break;
      default: break;
    }
  }
  if (id == kPaletteUnderground) SetUndergroundView(!Underground());
  InvalidateAll();
}

void CGameViewController::SetUndergroundView(bool on) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->State().undergroundLayer = on;
  // The button follows the state here because tools can also switch the layer through the port,
  // without any click on it.
  if (auto* button = static_cast<CToggleHotSpot*>(PaletteEntry(kPaletteUnderground)))
    button->SetState(on ? kHotSpotDown : kHotSpotUp);
  m_pView->InvalidateAll();
}

int32_t CGameViewController::SelectTool(int32_t id) { return Game().SelectTool(id); }

void CGameViewController::ToggleLayer(int32_t button) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  CityViewState& state = m_pView->State();
  switch (button) {
    case kPaletteZoneLayer: state.zoneLayer = !state.zoneLayer; break;
    case kPaletteSignLayer: state.signLayer = !state.signLayer; break;
    case kPaletteOwnershipLayer: state.landOwnershipLayer = !state.landOwnershipLayer; break;
    case kPaletteInfrastructureLayer: state.infrastructureLayer = !state.infrastructureLayer; break;
    default: return;
  }
  m_pView->InvalidateAll();
}

void CGameViewController::CenterAt(int32_t x, int32_t y) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  // The cell must be read before CenterOn moves the view, after which the same pixel lies over a
  // different cell.
  const ViewPoint cell = m_pView->ScreenToMap(x, y);
  m_pView->CenterOn(x, y);
  Game().SetCurrentCell({cell.x, cell.y});
  m_pView->InvalidateAll();
}

void CGameViewController::AutoGoto() {
  if (!m_pView || !Game().AutoGoto()) return;
  if (m_services.releaseCapture) m_services.releaseCapture();
  // A drag in progress is ended before the view jumps, so that it does not continue from a place
  // the user never pointed at.
  OnMouseUp(0, 0, 4);
  CMirrorCity& mirror = m_core.Mirror();
  // The disaster position is limited to the map, so a coordinate of -1 becomes 0 and one past the
  // edge becomes kMapSize - 1.
  const int32_t mx = std::clamp<int32_t>(int32_t(mirror.m_nDisasterX), 0, kMapSize - 1);
  const int32_t my = std::clamp<int32_t>(int32_t(mirror.m_nDisasterY), 0, kMapSize - 1);
  ViewPoint p;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    p = m_pView->MapToScreen(mx, my);
  }
  CenterAt(p.x, p.y);
}

void CGameViewController::OnEarthquakeEffect() {
  PlaySound(204);
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->Shake();
}

void CGameViewController::OnHurricaneEffect() { PlaySound(202); }

void CGameViewController::SetPlayerName(const std::string& name) {
  Game().SetPlayerName(name);
  if (m_panel) {
    m_panel->SetLine1(name);
    PaintRect(m_panel->GetRect());
  }
}

void CGameViewController::ShowFunds(int32_t funds) {
  if (!m_panel) return;
  m_panel->SetFunds(funds);
  PaintRect(m_panel->GetRect());
}

int32_t CGameViewController::OnIdle() {
  const int32_t r = Game().OnIdle();
  if (m_gauge) {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    CClientCity& c = m_core.City();
    m_gauge->SetDemands(c.GetDemand(0), c.GetDemand(1), c.GetDemand(2));
  }
  return r;
}

// ---- Rewards ----

void CGameViewController::AddReward(int32_t group, int32_t tool, const char* label) {
  CPopupMenuButton* button = PaletteGroup(group);
  // The group is tested before the insert, so a tool counts as added only if its button exists.
  // The set then makes repeated calls harmless: a tool already in the palette is not added twice.
  if (button == nullptr || !m_rewardItems.insert(tool).second) return;
  const CSurface* picture = m_services.media ? m_services.media->GetUiBitmap(ToolPictureKey(tool)) : nullptr;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    button->AddItem(m_pView, picture, label, tool);
  }
  PaintRect(button->ClosedBounds());
}

void CGameViewController::RemoveReward(int32_t group, int32_t tool) {
  CPopupMenuButton* button = PaletteGroup(group);
  if (button == nullptr || m_rewardItems.erase(tool) == 0) return;
  // The menu's rectangle is taken before the item goes, since afterwards it may be smaller and the
  // row it gave up would not be repainted.
  const ViewRect before = button->MenuRect();
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    button->RemoveItem(m_pView, tool);
  }
  PaintRect(Union(before, button->ClosedBounds()));
}

void CGameViewController::ApplyRewards() {
  // Can be called whenever the flags change, because AddReward and RemoveReward ignore what is
  // already done. Inventions are only ever added here, while a gift that is no longer offered is
  // taken out again.
  const auto announced = Game().Announced();
  const auto offered = Game().Offered();
  for (size_t i = 0; i < 16; ++i) {
    if (!announced[i]) continue;
    const Invention& inv = kInventionItems[i];
    AddReward(inv.group, inv.tool, inv.label);
    for (const Item& also : inv.also)
      if (also.label) AddReward(kRoadGroup, also.tool, also.label);
  }
  for (size_t k = 0; k < 5; ++k) {
    if (kGifts[k].label == nullptr) continue;
    if (offered[k]) {
      AddReward(kGiftGroup, kGifts[k].tool, kGifts[k].label);
    } else {
      RemoveReward(kGiftGroup, kGifts[k].tool);
    }
  }
}

// ---- The tools' port ----

int32_t CGameViewController::Rotation() const { return m_pView ? m_pView->State().Rotation() : 0; }

bool CGameViewController::Underground() const { return m_pView && m_pView->State().undergroundLayer; }

void CGameViewController::SetCursor(int32_t id) {
  if (m_services.setCursor) {
    m_services.setCursor(uint32_t(id));
  } else if (m_pView) {
    // The qualified name picks the CDisplayWindow version even if the view's class has its own
    // SetCursor.
    m_pView->CDisplayWindow::SetCursor(uint32_t(id));
  }
}

void CGameViewController::PlaySound(int32_t id) {
  if (m_services.playSound) m_services.playSound(id);
}

void CGameViewController::ShowToolLine(const std::string& text) {
  if (m_panel) m_panel->SetLine2(text);
}

void CGameViewController::BeginToolChange() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  CityViewState& state = m_pView->State();
  // Kept for EndToolChange, which puts it back. Drawing the old tool's footprint here inverts it
  // away while the controller still knows its shape, so this has to run before the tool changes.
  m_savedDirty = state.DirtyRect();
  state.SetDirtyRect(WholeSurface());
  for (const ToolCell& c : Game().ToolFootprint(Game().CurrentCell())) m_pView->DrawTile(c.x, c.y);
}

void CGameViewController::EndToolChange(bool footprint) {
  if (!m_pView || !footprint) return;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    // By now the controller has the new tool, so this draws the new footprint at the same cell.
    for (const ToolCell& c : Game().ToolFootprint(Game().CurrentCell())) m_pView->DrawTile(c.x, c.y);
    m_pView->State().SetDirtyRect(m_savedDirty);
  }
  PaintWholeView();
}

void CGameViewController::MarkToolInPalette(int32_t tool) {
  if (!m_palette) return;
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    m_palette->HandleCommand(tool);
  }
  PaintRect(m_palette->GetRect());
}

void CGameViewController::ShowCostLabel(int32_t x, int32_t y, int32_t value) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->ShowCostLabel(x, y, value);
}

void CGameViewController::HideCostLabel() {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->HideCostLabel();
}

void CGameViewController::DrawDragMarker(int32_t x, int32_t y) {
  if (!m_pView) return;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_pView->DrawTileNow(x, y);
}

void CGameViewController::SetDragPriority(bool dragging) {
  if (m_services.dragPriority) m_services.dragPriority(dragging);
}

int32_t CGameViewController::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  return m_services.messageBox ? m_services.messageBox(text, caption, flags) : client::kAnswerCancel;
}

void CGameViewController::RunQuery(int16_t x, int16_t y) {
  if (m_services.runQuery) m_services.runQuery(x, y);
}

bool CGameViewController::RunSelectBridge(BridgeRecord& record) {
  return m_services.runSelectBridge ? m_services.runSelectBridge(record) : false;
}

std::optional<std::string> CGameViewController::EnterText(const std::string& prompt, size_t maxChars) {
  return m_services.enterText ? m_services.enterText(prompt, maxChars) : std::nullopt;
}
