// The dialog of the City Info window ("Info Window", template 5000): six
// pages on tabs — Map, Graph, Neighbor, Population, Industry, Players — that
// draw into one 256 by 256 picture, with the page's controls beside it. It
// reads the mirror city and the game's players and writes only three things
// outside itself: the city view's overlay mode and highlighted player, and on
// the Industry page the own player's eleven industry tax rates.
//
// The object lives as long as the main window; its dialog exists only while
// the window is open, and every opening (OnInit) starts from the initial state.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/view/font.h"
#include "client/view/overlay_map.h"
#include "client/view/surface.h"
#include "client/windows/ordered_locks.h"
#include "platform/ui/toolkit.h"

class CCity;
class CPlayer;
class CityViewState;
class PlayerList;

namespace infowin {

constexpr int kTemplate = 5000;

enum ControlId : int {
  kClose = 1,
  kPicture = 6044,
  kChoiceFrame = 6043,
  kCityForm = 6006, kRoad = 6007, kPower = 6008, kPollution = 6009, kValue = 6010, kCrime = 6011,
  kPopulationButton = 6053, kWater = 6054, kZones = 6055,
  k1Year = 6012, k10Years = 6013, k100Years = 6014,
  kAxisStrip = 1264,
  kFirstSeries = 6025,  // to 6040
  kRadio1 = 6045, kRadio2 = 6046, kRadio3 = 6047, kRadio4 = 6050,
  kShowInCityWindow = 1228,
  kScopeList = 1230,
  kFirstNeighbourName = 1234,        // to 1237
  kFirstNeighbourPopulation = 1238,  // to 1241
  kFirstPopulationLabel = 1242,      // to 1245
  kPopulationLabel = 1261,
  kCityNameLabel = 1262,
  kOwnPopulation = 1263,
  kPlayerList = 1269,
  kTabs = 6041,
};

enum Tab : int { kTabMap = 0, kTabGraph, kTabNeighbor, kTabPopulation, kTabIndustry, kTabPlayers, kTabCount };

constexpr int kCategories = 9;
extern const int kCategoryButtons[kCategories];
extern const int kSpanButtons[3];
extern const int kChoiceRadios[4];

// The overlay map's mode for a category (0 to 8) and its choice radio; -1
// for a pair the table does not hold.
int MapModeOf(int category, int radio);
// The city view's overlay (0 none to 8 rate of growth) for a category and its choice.
int ViewOverlay(int category, int radio);

// What the window is connected to. The pointers are not owned.
struct Links {
  CCity* city = nullptr;            // the mirror city
  CityViewState* view = nullptr;    // the city view's state
  std::function<void()> viewChanged;  // the view must be drawn afresh
  PlayerList* game = nullptr;       // the game object's players
  std::function<CPlayer*()> ownPlayer;
  // The own player's industry rates changed: its budget goes to the server
  // at the end of the month.
  std::function<void(CPlayer&)> budgetChanged;
  const PaletteQuad* colours = nullptr;  // the game's 256 colours
  std::filesystem::path dataDir;         // holds bitmaps/
  // The update thread runs the month on the mirror and its players under
  // these (and sets the own budget for it): the pages read and the dragged
  // rates are written under them too.
  std::recursive_mutex* mirrorLock = nullptr;
  std::recursive_mutex* auxLock = nullptr;
};

class CInfoDialog : public plat::ui::DialogHandler {
 public:
  explicit CInfoDialog(Links links);
  ~CInfoDialog() override;
  CInfoDialog(const CInfoDialog&) = delete;
  CInfoDialog& operator=(const CInfoDialog&) = delete;

  // ---- the dialog ----
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& painter, int width, int height) override;
  // The picture and the picture buttons take the mouse.
  void OnMouse(plat::ui::Dialog& d, int id, const plat::ui::MouseEvent& e) override;
  // Asked by the window's owner once its dialog is gone.
  std::function<void()> onClosed;
  bool IsOpen() const { return m_dlg != nullptr; }
  // Close as the "Close" button does (the main window's "City Info" command).
  void Close();

  // The main window's idle update: a new game month redraws the window.
  void RefreshIfVisible();
  // The picture and its buttons again.
  void Repaint() { Invalidate(); }

  // The mouse on the picture, in the picture's own pixels.
  void PressPicture(int x, int y);
  void MovePicture(int x, int y);
  void ReleasePicture();

  // ---- what it shows ----
  // Draws the current page into the page picture, as the window's paint does.
  void RenderPicture();
  const CSurface& PagePicture() const { return *m_page; }
  const CSurface& AxisPicture() const { return *m_axis; }
  const COverlayMap& OverlayMap() const { return m_map; }
  int CurrentTab() const { return m_tab; }
  int Category() const { return m_category; }
  int CategoryChoice(int category) const { return m_categoryChoice[static_cast<size_t>(category)]; }
  int PageChoice(int tab) const { return m_pageChoice[static_cast<size_t>(tab)]; }
  int Span() const { return m_span; }
  uint32_t SeriesMask() const { return m_seriesMask; }
  // The player in scope, or null for "Citywide".
  CPlayer* Scope() const;
  bool Dragging() const { return m_dragging; }

  // The process-wide last month seen (-1 until the first refresh).
  static int LastMonthSeen();
  static void ResetLastMonthSeen();

 private:
  using Dialog = plat::ui::Dialog;

  // The month's locks (mirror, then players) while it lives.
  struct MonthLocks : OrderedLocks {
    explicit MonthLocks(const Links& l) : OrderedLocks{l.mirrorLock, l.auxLock} {}
  };

  void Invalidate();
  void HideAllPages();
  void HideChoices();
  void ShowChoices(const std::vector<const char*>& labels);
  void UpdateChoices();
  void InitMapPage();
  void ShowMapControls();
  void SelectCategory(int category);
  void SelectSpan(int span);
  void ShowGraphPage();
  void ShowNeighborPage();
  void ShowPopulationPage();
  void ShowIndustryPage();
  void ShowPlayersPage();
  void OnSelchangeTab();
  void OnRadio(int radio);
  void OnShowInCityWindow();
  void RenderMap();
  void ReadSeriesChecks();
  void FillScopeLists();
  void SelectScope(int number);  // -1: Citywide
  void OnSelchangeScope();
  void OnClickPlayerList();
  void SetIndustryRateAt(int x, int y);
  void ViewChanged();
  void PlaceControls();
  CPlayer* OwnPlayer() const;
  const CBitmapSurface* ButtonPicture(int id) const;

  Links m_links;
  plat::ui::Dialog* m_dlg = nullptr;

  std::array<int, 5> m_pageChoice{};
  std::array<int, kCategories> m_categoryChoice{};
  int m_span = 0;
  int m_category = 0;
  int m_tab = kTabMap;
  // The scope as a player number (-1: Citywide), looked up at every use:
  // a player who leaves the game takes no pointer of ours along.
  int m_scope = -1;
  uint32_t m_seriesMask = 0;
  bool m_dragging = false;
  int m_dragRow = 0;

  COverlayMap m_map;
  std::unique_ptr<CDIBSurface> m_page;
  std::unique_ptr<CDIBSurface> m_axis;
  std::unique_ptr<CDIBSurface> m_neighbourBackground;
  std::unique_ptr<Font> m_pageFont;
  std::unique_ptr<CBitmapSurface> m_neighbourPicture;     // "neighbrb.bmp"
  std::array<std::unique_ptr<CBitmapSurface>, 5> m_townPictures;  // "neighbr0.bmp" to "neighbr4.bmp"
  // The up and down pictures of the twelve picture buttons, by control id.
  std::map<int, std::pair<std::unique_ptr<CBitmapSurface>, std::unique_ptr<CBitmapSurface>>> m_buttons;
};

// Shows an 8-bit picture through a painter at (x, y), clipped to width x height.
void PaintPicture(plat::ui::Painter& painter, const CSurface& picture, int x, int y, int width, int height);
// The picture as the windowing layer shows it: its pixels and colours.
plat::ui::IndexedFrame FrameOf(const CSurface& picture, int width, int height);

}  // namespace infowin
