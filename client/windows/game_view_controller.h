// The game controller's side in the city view: the overlay widgets (compass,
// demand gauge, player information panel, the zoom, rotate and layer
// buttons and the tool palette) over the view, the mouse, the tool
// highlight, and the view's answers to the tools (CGameController's tool
// port). It is the view's active controller while a game runs; the tools
// themselves and everything sent to the server are CGameController's.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/core/game_controller.h"
#include "client/core/tool_port.h"
#include "client/view/controller.h"
#include "client/view/hot_spot.h"

class ClientCore;
class CCityView;
class CCompassRose;
class CDemandGauge;
class CPlayerInfoPanel;
class CPopupMenuButton;
class CHotSpotGroup;
class MediaTables;
struct BridgeRecord;

// Palette button ids beside the tool ids.
enum PaletteButton : int32_t {
  kPaletteZoomOut = 100,
  kPaletteZoomIn = 101,
  kPaletteRotateRight = 102,
  kPaletteRotateLeft = 103,
  kPaletteUnderground = 200,
  kPaletteZoneLayer = 201,
  kPaletteSignLayer = 202,
  kPaletteOwnershipLayer = 203,
  kPaletteInfrastructureLayer = 204,
};

// What the controller needs of the program around it. Every member may be
// empty: a box is then answered as cancelled, a dialog as not confirmed.
struct GameViewServices {
  MediaTables* media = nullptr;  // the palette's pictures
  std::function<void(int32_t id)> playSound;  // the tools' sounds (the game object's)
  std::function<int32_t(const std::string& text, const std::string& caption, uint32_t flags)> messageBox;
  std::function<void(int16_t x, int16_t y)> runQuery;
  std::function<bool(BridgeRecord& record)> runSelectBridge;
  std::function<std::optional<std::string>(const std::string& prompt, size_t maxChars)> enterText;
  // The main window's cursor (empty: the view's).
  std::function<void(uint32_t id)> setCursor;
  // The worker threads while a drag runs (true) and after it.
  std::function<void(bool dragging)> dragPriority;
  // The mouse capture of the main window is given up.
  std::function<void()> releaseCapture;
};

class CGameViewController : public CController, public client::ToolPort {
 public:
  CGameViewController(ClientCore& core, GameViewServices services);
  ~CGameViewController() override;
  CGameViewController(const CGameViewController&) = delete;
  CGameViewController& operator=(const CGameViewController&) = delete;

  // ---- The view's controller ----
  // The update thread's periodic work: the game controller's, then the
  // demand gauge from the client city.
  int32_t OnIdle() override;
  int32_t Reserved2(int32_t, int32_t) override { return 0; }
  int32_t OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  int32_t OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  int32_t OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }

  // Keeps the view, gives it the overlay widgets and becomes the game
  // controller's tool port. Returns the view.
  CCityView* SetView(CCityView* view);
  CCityView* GetView() const { return m_pView; }
  // The compass, the demand gauge, the player information panel, the plain
  // buttons and the tool palette, in the order the mouse reaches them.
  void CreateOverlays();
  // The widget of a palette entry (the caller owns it), or null.
  CHotSpot* BuildToolButton(int32_t id);

  // 100 zoom out, 101 zoom in, 102 rotate right, 103 rotate left, 200 the
  // underground view; every command repaints the whole view.
  void OnViewCommand(int32_t id);
  void SetUndergroundView(bool on);
  int32_t SelectTool(int32_t id);
  // The current tool's cells inverted in the view surface (drawn twice the
  // highlight is gone); the cost label follows a drag.
  ToolHighlight DrawToolHighlight();
  // The render thread's pass: the dirty part of the view.
  void RedrawView();
  // A whole render pass now: highlight, render, highlight, paint.
  void RenderNow();
  bool IsFrameDrawn() const;
  void AutoGoto();
  void OnEarthquakeEffect();
  void OnHurricaneEffect();
  void SetPlayerName(const std::string& name);
  void ShowFunds(int32_t funds);
  // The palette's invention and gift items as the game controller's flags say.
  void ApplyRewards();

  // ---- What the tools ask of the view (client::ToolPort) ----
  int32_t Rotation() const override;
  bool Underground() const override;
  void SetUnderground(bool on) override { SetUndergroundView(on); }
  void ToggleLayer(int32_t button) override;
  void SetCursor(int32_t id) override;
  void PlaySound(int32_t id) override;
  void ShowToolLine(const std::string& text) override;
  void BeginToolChange() override;
  void EndToolChange(bool footprint) override;
  void MarkToolInPalette(int32_t tool) override;
  void ShowCostLabel(int32_t x, int32_t y, int32_t value) override;
  void HideCostLabel() override;
  void InvalidateChanges() override;
  void InvalidateAll() override;
  void PresentNow() override { RenderNow(); }
  void DrawDragMarker(int32_t x, int32_t y) override;
  void SetDragPriority(bool dragging) override;
  void CenterAt(int32_t x, int32_t y) override;
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  void RunQuery(int16_t x, int16_t y) override;
  bool RunSelectBridge(BridgeRecord& record) override;
  std::optional<std::string> EnterText(const std::string& prompt, size_t maxChars) override;

  // ---- Inspection ----
  const std::vector<CHotSpot*>& Widgets() const { return m_widgets; }
  CPopupMenuButton* PaletteGroup(int32_t id) const;
  CHotSpot* PaletteEntry(int32_t id) const;
  CHotSpotGroup* Palette() const { return m_palette; }
  CCompassRose* Compass() const { return m_compass; }
  CDemandGauge* Gauge() const { return m_gauge; }
  CPlayerInfoPanel* InfoPanel() const { return m_panel; }
  CGameController& Game() const;

 private:
  void PaintRect(ViewRect r);
  void PaintWholeView();
  ViewRect WholeSurface() const;
  void AddReward(int32_t group, int32_t tool, const char* label);
  void RemoveReward(int32_t group, int32_t tool);

  ClientCore& m_core;
  GameViewServices m_services;
  CCityView* m_pView = nullptr;
  std::vector<CHotSpot*> m_widgets;        // owned, in mouse order
  std::vector<IViewWidget*> m_drawList;    // the same, as the view draws them
  std::map<int32_t, CHotSpot*> m_paletteMap;  // group buttons and button 200 (not owned)
  CCompassRose* m_compass = nullptr;
  CDemandGauge* m_gauge = nullptr;
  CPlayerInfoPanel* m_panel = nullptr;
  CHotSpotGroup* m_palette = nullptr;
  std::set<int32_t> m_rewardItems;  // invention and gift tools in the palette
  ViewRect m_savedDirty{};
};
