/*
 * Runs the city information window: a tab picks the page, radios, buttons and check boxes pick
 * what it shows, and the picture is drawn when its control is painted. Handlers only change the
 * stored choices and invalidate controls; OnPaint then has RenderPicture draw the page into an
 * off-screen surface and copies it out. The map is the exception, being drawn into m_map when its
 * choice or the month changes. The surfaces live from OnInit to Close, and m_dlg is null outside
 * that time, which is how late calls are recognised. City data is read for drawing under
 * MonthLocks.
 */
#include "client/windows/info_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "client/view/city_view_state.h"
#include "client/windows/info_pages.h"
#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"

namespace infowin {

using plat::ui::Notify;

// The position in this array is the category number used by m_category, kCategoryChoices and
// kCategoryViewOverlay, so all of them must keep the same order.
const int kCategoryButtons[kCategories] = {kCityForm, kRoad, kPower, kPollution, kValue,
                                           kCrime, kPopulationButton, kWater, kZones};
const int kSpanButtons[3] = {k1Year, k10Years, k100Years};
const int kChoiceRadios[4] = {kRadio1, kRadio2, kRadio3, kRadio4};

namespace {

// Base names of the button pictures: the nine categories in kCategoryButtons order, then the three
// spans. Index 9 is the first span button and loads 1YearU.bmp and 1YearD.bmp for its raised and
// pushed looks.
const char* const kButtonNames[] = {"CityForm", "Road",  "Power", "Pollution", "Value",   "Crime",
                                    "Population", "Water", "Zones", "1Year",     "10Years", "100Years"};

struct Choice {
  const char* label;
  int mode;
};
// The choices of each category, on the radios in order, with their overlay map modes.
const std::vector<Choice> kCategoryChoices[kCategories] = {
    {{"Fire Power", kOverlayFirePower}, {"Fire Dept.", kOverlayFireDept}, {"Schools", kOverlaySchools},
     {"Colleges", kOverlayColleges}},
    {{"Roads", kOverlayRoads}, {"Rails", kOverlayRails}, {"Traffic", kOverlayTraffic}},
    {{"Power", kOverlayPower}},
    {{"Pollution", kOverlayPollution}},
    {{"Land Value", kOverlayLandValue}},
    {{"Crime Rate", kOverlayCrime}, {"Police Power", kOverlayPolicePower}, {"Police Dept.", kOverlayPoliceDept}},
    {{"Density", kOverlayDensity}, {"Rate of Growth", kOverlayGrowth}},
    {{"WaterSupply", kOverlayWaterSupply}},
    {{"Structures", kOverlayStructures}, {"Zones", kOverlayZones}},
};

// The city view's overlay by category: CityForm fire coverage, Road traffic,
// Pollution, Value land value, Crime, Population density; the rest none.
constexpr int kCategoryViewOverlay[kCategories] = {6, 5, 0, 2, 4, 1, 3, 0, 0};

int RadioIndex(int radio) {
  for (int i = 0; i < 4; ++i)
    if (kChoiceRadios[i] == radio) return i;
  return -1;
}

// Shared by all instances of the dialog and kept after it closes; -1 matches no month, so it
// forces a refresh.
int last_month_seen = -1;

// A file that cannot be read still yields a surface, just one without a bitmap. Callers therefore
// test HasBitmap and not the pointer, and a missing picture costs a message on stderr, not the
// window.
std::unique_ptr<CBitmapSurface> LoadPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto surface = std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
  if (!surface->HasBitmap()) std::fprintf(stderr, "City Info: picture %s is missing or unreadable\n", file.c_str());
  return surface;
}

}  // namespace

// Turns a category and a radio's control id into an overlay map mode. Category 1 with the third
// radio has index 2 and gives kOverlayTraffic. The result is -1 for an unknown radio or one beyond
// the category's list, such as the second radio of Power, which has one choice.
int MapModeOf(int category, int radio) {
  const int i = RadioIndex(radio);
  if (category < 0 || category >= kCategories || i < 0) return -1;
  const auto& choices = kCategoryChoices[category];
  return i < static_cast<int>(choices.size()) ? choices[static_cast<size_t>(i)].mode : -1;
}

// The overlay for the city view has its own numbering, separate from the map modes. Most
// categories have one overlay whatever the radio: Crime gives 1 for its first and third radios and
// 7 for the second. Anything out of range gives 0, which is no overlay.
int ViewOverlay(int category, int radio) {
  if (category < 0 || category >= kCategories) return 0;
  if (category == 5 && radio == kRadio2) return 7;  // Crime: Police Power
  if (category == 6 && radio == kRadio2) return 8;  // Population: Rate of Growth
  return kCategoryViewOverlay[category];
}

// Copies the top left part of the picture, never more than it has: asking for 300 by 100 of a 256
// by 256 picture gives 256 by 100. A negative size is raised to 0, and a picture without a bitmap
// gives an empty frame.
plat::ui::IndexedFrame FrameOf(const CSurface& picture, int width, int height) {
  plat::ui::IndexedFrame f;
  if (!picture.HasBitmap()) return f;
  f.width = std::clamp(width, 0, picture.Width());
  f.height = std::clamp(height, 0, picture.Height());
  f.pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.pixels[static_cast<size_t>(y) * f.width + x] = picture.At(x, y);
  for (int i = 0; i < 256; ++i) f.colours[static_cast<size_t>(i)] = {picture.Colours()[i].red, picture.Colours()[i].green, picture.Colours()[i].blue};
  return f;
}

// width and height are the right and lower limits in the control, not the picture's size, so x and
// y are subtracted to find the room left.
void PaintPicture(plat::ui::Painter& painter, const CSurface& picture, int x, int y, int width, int height) {
  const plat::ui::IndexedFrame f = FrameOf(picture, width - x, height - y);
  if (f.width > 0 && f.height > 0) painter.Picture(x, y, f);
}

// m_map is built from m_links because the parameter has already been moved from; m_links must
// therefore stay declared before m_map in the class. The pictures are loaded once here and survive
// closing and reopening the window.
CInfoDialog::CInfoDialog(Links links)
    : m_links(std::move(links)), m_map(m_links.city, kMapCells, kMapCells, m_links.colours) {
  const auto bitmaps = m_links.dataDir / "bitmaps";
  m_neighbourPicture = LoadPicture(bitmaps / "neighbrb.bmp");
  for (int k = 0; k < 5; ++k)
    m_townPictures[static_cast<size_t>(k)] = LoadPicture(bitmaps / ("neighbr" + std::to_string(k) + ".bmp"));
  for (int i = 0; i < 12; ++i) {
    const int id = i < kCategories ? kCategoryButtons[i] : kSpanButtons[i - kCategories];
    const std::string name = kButtonNames[i];
    m_buttons[id] = {LoadPicture(bitmaps / (name + "U.bmp")), LoadPicture(bitmaps / (name + "D.bmp"))};
  }
}

CInfoDialog::~CInfoDialog() = default;

int CInfoDialog::LastMonthSeen() { return last_month_seen; }
void CInfoDialog::ResetLastMonthSeen() { last_month_seen = -1; }

CPlayer* CInfoDialog::OwnPlayer() const { return m_links.ownPlayer ? m_links.ownPlayer() : nullptr; }

CPlayer* CInfoDialog::Scope() const {
  // A null result means citywide, but it also stands for a missing game, so callers must accept
  // null in either case.
  if (m_scope < 0 || !m_links.game) return nullptr;
  return m_links.game->FindPlayerByNumber(static_cast<uint8_t>(m_scope));
}

void CInfoDialog::ViewChanged() {
  if (m_links.viewChanged) m_links.viewChanged();
}

void CInfoDialog::Invalidate() {
  if (!m_dlg) return;
  m_dlg->Invalidate(kPicture);
  m_dlg->Invalidate(kAxisStrip);
  for (int id : kCategoryButtons) m_dlg->Invalidate(id);
  for (int id : kSpanButtons) m_dlg->Invalidate(id);
}

// ---- opening and closing ----------------------------------------------------

void CInfoDialog::OnInit(Dialog& d) {
  m_dlg = &d;
  m_tab = kTabMap;
  m_dragging = false;
  m_scope = -1;
  m_page = std::make_unique<CDIBSurface>(infopage::kPictureSize, infopage::kPictureSize, m_links.colours);
  m_axis = std::make_unique<CDIBSurface>(infopage::kPictureSize, infopage::kPictureSize, m_links.colours);
  m_neighbourBackground =
      std::make_unique<CDIBSurface>(infopage::kPictureSize, infopage::kPictureSize, m_links.colours);
  std::string error;
  m_pageFont = Font::Create({"Times New Roman Bold", 15, 0, 500}, &error);
  if (!m_pageFont) std::fprintf(stderr, "City Info: %s\n", error.c_str());

  PlaceControls();
  FillScopeLists();
  // The lists are filled first because SelectScope looks for the player among their items. Without
  // an own player the scope becomes -1, the citywide entry.
  CPlayer* own = OwnPlayer();
  SelectScope(own ? own->GetNumber() : -1);
  d.SetSel(kTabs, kTabMap);
  HideAllPages();
  InitMapPage();
  // The mask is read after InitMapPage has set the check boxes, or it would hold their earlier
  // state.
  ReadSeriesChecks();
  d.Show(kShowInCityWindow, true);
  d.Show(kScopeList, false);
}

void CInfoDialog::PlaceControls() {
  // The picture becomes 256 by 256 pixels about its old centre; the time
  // axis below it takes its left edge and width and moves down with it.
  const plat::ui::Rect pic = m_dlg->ControlRect(kPicture);
  // Half the growth goes to each side. A control 200 pixels wide and high gives dx and dy of 28:
  // its left and top edges move out by 28, and its bottom edge ends 28 lower, which is why the
  // axis strip is moved down by dy.
  const int dx = (infopage::kPictureSize - pic.Width()) / 2, dy = (infopage::kPictureSize - pic.Height()) / 2;
  const int left = pic.left - dx, top = pic.top - dy;
  m_dlg->SetControlRect(kPicture, {left, top, left + infopage::kPictureSize, top + infopage::kPictureSize});
  const plat::ui::Rect axis = m_dlg->ControlRect(kAxisStrip);
  m_dlg->SetControlRect(kAxisStrip, {left, axis.top + dy, left + infopage::kPictureSize, axis.bottom + dy});
  // Each picture button takes the size of its picture.
  for (const auto& [id, pictures] : m_buttons) {
    const CBitmapSurface* up = pictures.first.get();
    if (!up || !up->HasBitmap()) continue;
    const plat::ui::Rect r = m_dlg->ControlRect(id);
    m_dlg->SetControlRect(id, {r.left, r.top, r.left + up->Width(), r.top + up->Height()});
  }
}

void CInfoDialog::OnClose(Dialog&) { Close(); }

void CInfoDialog::Close() {
  // Makes a second call harmless, as both the Close button and the dialog's own closing lead here.
  if (!m_dlg) return;
  if (m_links.view) {
    m_links.view->SetOverlayMode(0);
    m_links.view->InvalidateAll();
    m_links.view->SetHighlightedPlayer(0);
    m_links.view->InvalidateAll();
  }
  ViewChanged();
  m_dragging = false;
  m_dlg = nullptr;
  m_page.reset();
  m_axis.reset();
  m_neighbourBackground.reset();
  m_pageFont.reset();
  // Comes last, when the dialog's state is already reset, and no member is used after it.
  if (onClosed) onClosed();
}

// ---- pages ------------------------------------------------------------------

void CInfoDialog::HideChoices() {
  for (int id : kChoiceRadios) {
    m_dlg->Show(id, false);
    // The checks are cleared along with hiding, since the same four radios serve several pages;
    // UpdateChoices later restores the one remembered for the page.
    m_dlg->SetCheck(id, false);
  }
}

void CInfoDialog::ShowChoices(const std::vector<const char*>& labels) {
  for (size_t i = 0; i < labels.size() && i < 4; ++i) {
    m_dlg->SetText(kChoiceRadios[i], labels[i]);
    m_dlg->Show(kChoiceRadios[i], true);
  }
}

void CInfoDialog::HideAllPages() {
  for (int k = 0; k < infopage::kSeriesCount; ++k) m_dlg->Show(kFirstSeries + k, false);
  for (int id : kCategoryButtons) m_dlg->Show(id, false);
  for (int id : kSpanButtons) m_dlg->Show(id, false);
  // Relies on the neighbour controls having consecutive ids from the first name to the fourth
  // population label. ShowNeighborPage shows the same range.
  for (int id = kFirstNeighbourName; id <= kFirstPopulationLabel + 3; ++id) m_dlg->Show(id, false);
  for (int id : {kPopulationLabel, kCityNameLabel, kOwnPopulation}) m_dlg->Show(id, false);
  HideChoices();
  for (int id : {kAxisStrip, kChoiceFrame, kScopeList, kPlayerList, kShowInCityWindow}) m_dlg->Show(id, false);
}

void CInfoDialog::ShowMapControls() {
  for (int id : kCategoryButtons) m_dlg->Show(id, true);
  m_dlg->Show(kChoiceFrame, true);
}

void CInfoDialog::InitMapPage() {
  m_category = 0;
  m_span = 0;
  m_pageChoice.fill(kRadio1);
  m_categoryChoice.fill(kRadio1);
  // Turns on the first four series, so the ReadSeriesChecks call in OnInit gives a mask of 1 + 2 +
  // 4 + 8 = 15.
  for (int k = 0; k < infopage::kSeriesCount; ++k) m_dlg->SetCheck(kFirstSeries + k, k < 4);
  ShowMapControls();
  SelectCategory(0);
}

void CInfoDialog::UpdateChoices() {
  // The map remembers a radio for each category, the other pages one for each tab. The graph and
  // players tabs use no radios and get only the repaint.
  if (m_tab == kTabMap) {
    m_dlg->SetCheck(m_categoryChoice[static_cast<size_t>(m_category)], true);
  } else if (m_tab >= kTabNeighbor && m_tab <= kTabIndustry) {
    m_dlg->SetCheck(m_pageChoice[static_cast<size_t>(m_tab)], true);
  }
  // The pushed state of the picture buttons is drawn by their paint.
  Invalidate();
}

void CInfoDialog::SelectCategory(int category) {
  m_category = std::clamp(category, 0, kCategories - 1);
  // The map can be drawn before the radios are rebuilt because RenderMap reads the remembered
  // choice, not the controls.
  RenderMap();
  OnShowInCityWindow();
  HideChoices();
  const auto& choices = kCategoryChoices[m_category];
  std::vector<const char*> labels;
  for (const Choice& c : choices) labels.push_back(c.label);
  ShowChoices(labels);
  if (choices.size() == 1) m_dlg->SetCheck(kRadio1, true);
  UpdateChoices();
}

void CInfoDialog::RenderMap() {
  const int mode = MapModeOf(m_category, m_categoryChoice[static_cast<size_t>(m_category)]);
  if (mode >= 0) {
    // Held only while the map reads the city; the repaint request that follows needs no lock.
    MonthLocks locks(m_links);
    m_map.Draw(mode);
  }
  Invalidate();
}

void CInfoDialog::OnShowInCityWindow() {
  if (!m_dlg) return;
  // Clearing the check box sends 0, which takes the overlay off. The view keeps its overlay when
  // another tab is opened; it changes here and in Close.
  const int value = m_dlg->GetCheck(kShowInCityWindow)
                        ? ViewOverlay(m_category, m_categoryChoice[static_cast<size_t>(m_category)])
                        : 0;
  if (m_links.view) {
    m_links.view->SetOverlayMode(value);
    m_links.view->InvalidateAll();
  }
  ViewChanged();
}

void CInfoDialog::SelectSpan(int span) {
  m_span = std::clamp(span, 0, 2);
  // The graph page is controlled by check boxes and span buttons, so the radios are put away.
  HideChoices();
  UpdateChoices();
}

void CInfoDialog::ShowGraphPage() {
  for (int id : kSpanButtons) m_dlg->Show(id, true);
  m_dlg->Show(kAxisStrip, true);
  m_dlg->Show(kChoiceFrame, true);
  for (int k = 0; k < infopage::kSeriesCount; ++k) {
    m_dlg->SetText(kFirstSeries + k, infopage::kSeries[k].label);
    m_dlg->Show(kFirstSeries + k, true);
  }
}

void CInfoDialog::ReadSeriesChecks() {
  m_seriesMask = 0;
  for (int k = 0; k < infopage::kSeriesCount; ++k)
    if (m_dlg->GetCheck(kFirstSeries + k)) m_seriesMask |= 1u << k;
}

void CInfoDialog::ShowNeighborPage() {
  CCity* city = m_links.city;
  for (int i = 0; i < 4; ++i) {
    const char* name = city ? city->GetNeighbourName(i) : nullptr;
    // The length is limited to kCityNameMax because the name may fill its buffer without a
    // terminating zero. Without a city the names are empty and the populations 0.
    m_dlg->SetText(kFirstNeighbourName + i, name ? std::string(name, strnlen(name, kCityNameMax)) : std::string());
    const int32_t population = city ? static_cast<int32_t>(city->GetNeighbourPopulation(i)) : 0;
    m_dlg->SetText(kFirstNeighbourPopulation + i, std::to_string(population));
  }
  m_dlg->SetText(kOwnPopulation, std::to_string(city ? static_cast<int32_t>(city->GetPopulation()) : 0));
  for (int id = kFirstNeighbourName; id <= kFirstPopulationLabel + 3; ++id) m_dlg->Show(id, true);
  for (int id : {kPopulationLabel, kOwnPopulation, kChoiceFrame}) m_dlg->Show(id, true);
  // The towns by their populations, pasted on a fresh copy of the background
  // each time: a town that changed its picture leaves nothing of the old one.
  if (city && m_neighbourPicture)
    infopage::ComposeNeighbourBackground(*m_neighbourBackground, *m_neighbourPicture,
                                         {m_townPictures[0].get(), m_townPictures[1].get(), m_townPictures[2].get(),
                                          m_townPictures[3].get(), m_townPictures[4].get()},
                                         *city);
}

void CInfoDialog::ShowPopulationPage() {
  ShowChoices({"Population", "Health", "Education"});
  m_dlg->Show(kChoiceFrame, true);
  UpdateChoices();
}

void CInfoDialog::ShowIndustryPage() {
  ShowChoices({"Ratios", "Tax Rates", "Demand"});
  m_dlg->Show(kChoiceFrame, true);
  UpdateChoices();
}

void CInfoDialog::ShowPlayersPage() {
  // This page describes a single player, so a citywide scope is replaced by the own player if
  // there is one.
  if (!Scope()) {
    CPlayer* own = OwnPlayer();
    SelectScope(own ? own->GetNumber() : -1);
  }
  m_dlg->Show(kPlayerList, true);
  FillScopeLists();
}

void CInfoDialog::OnSelchangeTab() {
  const int tab = m_dlg->GetSel(kTabs);
  // A selection outside the tabs, such as -1 for none, falls back to the map.
  m_tab = tab >= 0 && tab < kTabCount ? tab : kTabMap;
  // Everything is hidden first, so each case below only has to show its own controls and nothing
  // of the previous page remains.
  HideAllPages();
  switch (m_tab) {
    case kTabMap:
      ShowMapControls();
      SelectCategory(m_category);
      OnShowInCityWindow();
      m_dlg->Show(kShowInCityWindow, true);
      break;
    case kTabGraph:
      ShowGraphPage();
      SelectSpan(m_span);
      m_dlg->Show(kScopeList, true);
      break;
    case kTabNeighbor: ShowNeighborPage(); break;
    case kTabPopulation: ShowPopulationPage(); break;
    case kTabIndustry:
      ShowIndustryPage();
      m_dlg->Show(kScopeList, true);
      break;
    case kTabPlayers: ShowPlayersPage(); break;
  }
  Invalidate();
}

void CInfoDialog::OnRadio(int radio) {
  // The other radios are cleared by hand, so that one choice stays checked.
  for (int id : kChoiceRadios)
    if (id != radio) m_dlg->SetCheck(id, false);
  if (m_tab == kTabMap) {
    // Only the radios the category shows are there to press.
    if (MapModeOf(m_category, radio) < 0) return;
    m_categoryChoice[static_cast<size_t>(m_category)] = radio;
    RenderMap();
    OnShowInCityWindow();
  } else if (m_tab >= kTabNeighbor && m_tab <= kTabIndustry) {
    m_pageChoice[static_cast<size_t>(m_tab)] = radio;
  }
  Invalidate();
}

// ---- scope ------------------------------------------------------------------

void CInfoDialog::FillScopeLists() {
  m_dlg->ClearItems(kPlayerList);
  m_dlg->ClearItems(kScopeList);
  // The item data holds the player's number, with -1 for the whole city. Selections are read
  // through it and not through the list position, which changes as players come and go.
  m_dlg->AddItem(kScopeList, "Citywide", -1);
  if (m_links.game) {
    for (CPlayer* p : m_links.game->GetPlayers()) {
      if (!p) continue;
      m_dlg->AddItem(kScopeList, p->GetName(), p->GetNumber());
      m_dlg->AddItem(kPlayerList, p->GetName(), p->GetNumber());
    }
  }
  // Filling the lists has dropped the selection, so the current scope is looked up again by
  // number.
  SelectScope(m_scope);
}

void CInfoDialog::SelectScope(int number) {
  m_scope = number < 0 ? -1 : number;
  for (int i = 0; i < m_dlg->ItemCount(kScopeList); ++i) {
    if (m_dlg->ItemData(kScopeList, i) == m_scope) {
      m_dlg->SetSel(kScopeList, i);
      return;
    }
  }
  // The number is not in the list, so nothing is shown as selected, though m_scope keeps it.
  m_dlg->SetSel(kScopeList, -1);
}

void CInfoDialog::OnSelchangeScope() {
  const int sel = m_dlg->GetSel(kScopeList);
  if (sel < 0) return;
  const int64_t number = m_dlg->ItemData(kScopeList, sel);
  // Player numbers are looked up as one byte, so anything outside 0 to 255 means citywide; 300
  // would otherwise be cut down to 44 and name another player.
  m_scope = number >= 0 && number <= 255 ? static_cast<int>(number) : -1;
  Invalidate();
}

void CInfoDialog::OnClickPlayerList() {
  const int sel = m_dlg->GetSel(kPlayerList);
  if (sel < 0) return;
  const int64_t number = m_dlg->ItemData(kPlayerList, sel);
  if (number < 0 || number > 255) return;
  SelectScope(static_cast<int>(number));
  if (m_links.view) {
    m_links.view->SetHighlightedPlayer(static_cast<uint8_t>(number));
    m_links.view->InvalidateAll();
  }
  ViewChanged();
  Invalidate();
}

// ---- commands -------------------------------------------------------------

void CInfoDialog::OnCommand(Dialog& d, int id, Notify how) {
  // After Close m_dlg is null, so a notification that arrives late is dropped here.
  if (&d != m_dlg) return;
  if (id == kClose || id == plat::ui::kIdCancel) {
    // Enter, the "Close" button and Esc all close the window and take its
    // overlay off the city view.
    if (how == Notify::kClicked) Close();
    return;
  }
  if (id == kTabs) {
    if (how == Notify::kSelChange) OnSelchangeTab();
    return;
  }
  for (int k = 0; k < kCategories; ++k)
    if (id == kCategoryButtons[k]) {
      // The button is recognised on any tab but acts only on the map, so a stray command cannot
      // change the category behind another page.
      if (m_tab == kTabMap) SelectCategory(k);
      return;
    }
  for (int s = 0; s < 3; ++s)
    if (id == kSpanButtons[s]) {
      if (m_tab == kTabGraph) SelectSpan(s);
      return;
    }
  if (RadioIndex(id) >= 0) {
    OnRadio(id);
    return;
  }
  if (id >= kFirstSeries && id < kFirstSeries + infopage::kSeriesCount) {
    ReadSeriesChecks();
    Invalidate();
    return;
  }
  switch (id) {
    case kShowInCityWindow: OnShowInCityWindow(); break;
    case kScopeList:
      if (how == Notify::kSelChange) OnSelchangeScope();
      break;
    case kPlayerList: OnClickPlayerList(); break;
    default: break;
  }
}

// ---- the month and the mouse --------------------------------------------------

void CInfoDialog::RefreshIfVisible() {
  if (!m_dlg || !m_links.city) return;
  int month = 0;
  {
    // The lock ends with the month read, before RenderMap takes its own.
    MonthLocks locks(m_links);
    month = m_links.city->GetMonth();
  }
  // Redraws at most once for each new month, however often it is called. The value is stored
  // before drawing, so a repaint that leads back here finds the month already seen.
  if (month == last_month_seen) return;
  last_month_seen = month;
  if (m_tab == kTabMap) RenderMap();
  Invalidate();
}

void CInfoDialog::PressPicture(int x, int y) {
  if (!m_dlg) return;
  // Only a press on the picture itself acts.
  if (x < 0 || y < 0 || x >= infopage::kPictureSize || y >= infopage::kPictureSize) return;
  Invalidate();
  // Dragging uses the row of the press throughout, so a hand that slips up or down keeps changing
  // the same rate.
  m_dragRow = y;
  if (m_tab == kTabMap) {
    if (m_links.view &&
        infopage::CentreViewOnClick(*m_links.view, x, y, infopage::kPictureSize, infopage::kPictureSize))
      ViewChanged();
    // Set on the map too, but MovePicture acts only on the industry tab, so dragging over the map
    // does not move the view further.
    m_dragging = true;
  } else if (m_tab == kTabIndustry) {
    SetIndustryRateAt(x, y);
    m_dragging = true;
  }
}

void CInfoDialog::MovePicture(int x, int /*y*/) {
  // The rates set while dragging show at the next repaint.
  if (m_dlg && m_dragging && m_tab == kTabIndustry) SetIndustryRateAt(x, m_dragRow);
}

void CInfoDialog::ReleasePicture() { m_dragging = false; }

void CInfoDialog::SetIndustryRateAt(int x, int y) {
  MonthLocks locks(m_links);
  CPlayer* own = OwnPlayer();
  // Rates can be changed only on the second choice, Tax Rates, and only while the own player is
  // the scope. A citywide scope is null and so never equals the own player.
  if (m_pageChoice[kTabIndustry] != kRadio2 || !own || Scope() != own) return;
  if (!infopage::SetIndustryRateAt(*own, x, y)) return;
  // Reported only when infopage::SetIndustryRateAt returns true, so a point it does not accept
  // causes no budget update.
  if (m_links.budgetChanged) m_links.budgetChanged(*own);
}

void CInfoDialog::OnMouse(Dialog& d, int id, const plat::ui::MouseEvent& e) {
  if (&d != m_dlg) return;
  using plat::ui::MouseKind;
  if (id == kPicture) {
    if (e.kind == MouseKind::kLeftDown) PressPicture(e.x, e.y);
    else if (e.kind == MouseKind::kMove) MovePicture(e.x, e.y);
    else if (e.kind == MouseKind::kLeftUp) ReleasePicture();
    return;
  }
  // A picture button acts when the button is let go over it.
  if (e.kind != MouseKind::kLeftUp || !m_buttons.count(id)) return;
  // Mouse positions are relative to the control, so they are compared with its size and not with
  // its place in the dialog. Letting go outside cancels the press.
  const plat::ui::Rect r = m_dlg->ControlRect(id);
  if (e.x >= 0 && e.y >= 0 && e.x < r.Width() && e.y < r.Height()) OnCommand(d, id, Notify::kClicked);
}

// ---- painting ---------------------------------------------------------------

void CInfoDialog::RenderPicture() {
  if (!m_page) return;
  // Done before this method takes its own locks, because RefreshIfVisible takes them too. The
  // graph thus notes a new month as it is painted.
  if (m_tab == kTabGraph) RefreshIfVisible();
  MonthLocks locks(m_links);
  PageCanvas page(*m_page);
  switch (m_tab) {
    case kTabMap:
      // Only copies the map that RenderMap drew earlier and puts the view's frame on top, so the
      // frame can move without the map being calculated again.
      infopage::DrawMap(*m_page, m_map);
      if (m_links.view) infopage::DrawViewFrame(page, *m_links.view);
      break;
    case kTabGraph: {
      // The axis is drawn together with the graph, so the axis strip shows what the last painting
      // of the picture left in m_axis.
      PageCanvas axis(*m_axis);
      infopage::DrawGraphPage(page, axis, infopage::GraphScope{m_links.city, Scope()}, m_seriesMask, m_span);
      break;
    }
    case kTabNeighbor:
      if (m_links.city) infopage::DrawNeighbourPage(page, *m_neighbourBackground, *m_links.city, m_pageFont.get());
      break;
    case kTabPopulation:
      if (m_links.city) infopage::DrawPopulationPage(page, *m_links.city, RadioIndex(m_pageChoice[kTabPopulation]));
      break;
    case kTabIndustry:
      infopage::DrawIndustryPage(page, Scope(), RadioIndex(m_pageChoice[kTabIndustry]));
      break;
    case kTabPlayers: infopage::DrawPlayersPage(page, Scope()); break;
  }
}

// The pushed look is derived from the tab and the current category or span and is not stored, so
// it always agrees with them. On other tabs every button counts as raised.
const CBitmapSurface* CInfoDialog::ButtonPicture(int id) const {
  const auto it = m_buttons.find(id);
  if (it == m_buttons.end()) return nullptr;
  bool pushed = false;
  for (int k = 0; k < kCategories; ++k)
    if (kCategoryButtons[k] == id) pushed = m_tab == kTabMap && m_category == k;
  for (int s = 0; s < 3; ++s)
    if (kSpanButtons[s] == id) pushed = m_tab == kTabGraph && m_span == s;
  const CBitmapSurface* p = pushed ? it->second.second.get() : it->second.first.get();
  // If the pushed picture could not be loaded, the raised one stands in for it.
  return p && p->HasBitmap() ? p : it->second.first.get();
}

void CInfoDialog::OnPaint(Dialog& d, int id, plat::ui::Painter& painter, int width, int height) {
  if (&d != m_dlg || !m_page) return;
  if (id == kPicture) {
    RenderPicture();
    PaintPicture(painter, *m_page, 0, 0, width, height);
  } else if (id == kAxisStrip) {
    // The strip shows the axis picture one pixel in, inside a black frame.
    painter.FillRect({0, 0, width, height}, plat::ui::Rgb{0, 0, 0});
    // In a strip 256 wide the limit is 255, and PaintPicture subtracts the offset of 1, leaving
    // 254 columns from 1 to 254. Columns 0 and 255 stay black as the frame.
    PaintPicture(painter, *m_axis, 1, 1, width - 1, height - 1);
  } else if (const CBitmapSurface* picture = ButtonPicture(id)) {
    PaintPicture(painter, *picture, 0, 0, width, height);
  }
}

}  // namespace infowin
