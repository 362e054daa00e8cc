// The City Info window as a player uses it, on the headless toolkit: tabs,
// category buttons and choices, the scope lists, the mouse on the picture,
// closing, and the month refresh.
#include "client/windows/info_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/view/city_view_source.h"
#include "client/view/city_view_state.h"
#include "client/windows/info_pages.h"
#include "engine/city.h"
#include "engine/player.h"
#include "platform/ui/headless.h"
#include "tests/client/windows/support/info_fixture.h"

namespace {

using namespace infowin;
using plat::ui::HeadlessDialog;
using plat::ui::Notify;

// Tests drive the window through dlg as a player would, then read the result from window, view and
// the counters that the callbacks fill. Game and city are shared by the suite; view, window and
// dialog are new for each test.
class InfoDialogTest : public ::testing::Test {
 protected:
  // Built once for the suite, so what a test changes in the city or its players is still there for
  // the next one: it has to be put back, or reset in SetUp.
  static void SetUpTestSuite() { grown = new infotest::GrownGame(24); }
  static void TearDownTestSuite() {
    delete grown;
    grown = nullptr;
  }

  void SetUp() override {
    grown->game.Activate();
    std::string error;
    ASSERT_TRUE(res.LoadFile(infotest::DataDir() / "ui" / "client.ui", &error)) << error;
    ASSERT_NE(res.Dialog(kTemplate), nullptr);
    view.SetCity(&source);
    view.SetWindowSurfaceSize(648, 540);
    view.OnSize(640, 480);
    view.SetZoom(1);
    Links links;
    links.city = &grown->city();
    links.view = &view;
    links.viewChanged = [this] { ++viewChanges; };
    links.game = &grown->game.m_list;
    // Reads own at the time of the call, not here: it is still null at this point and is set
    // further down, before Open.
    links.ownPlayer = [this] { return own; };
    links.budgetChanged = [this](CPlayer& p) { budgetChanges.push_back(p.GetNumber()); };
    links.colours = colours.data();
    links.dataDir = infotest::DataDir();
    window = std::make_unique<CInfoDialog>(std::move(links));
    window->onClosed = [this] { ++closed; };
    own = grown->game.Player(1);
    for (int16_t& r : own->GetBudgetTableAddress()->m_rates) r = 7;
    // The last month seen is static and outlives the window, so without this a refresh could find
    // the month unchanged because of an earlier test.
    CInfoDialog::ResetLastMonthSeen();
    Open();
  }

  // Gives the existing window a new dialog, as reopening does. The window object keeps its members
  // across this call, so the initial state has to be restored by closing or by OnInit.
  void Open() {
    dlg = std::make_unique<HeadlessDialog>(*res.Dialog(kTemplate), *window, res);
    window->OnInit(*dlg);
  }
  void Tab(int tab) { dlg->Select(kTabs, tab); }
  // The entry of the drop-down list with this text.
  int ScopeEntry(const std::string& text) {
    for (int i = 0; i < dlg->ItemCount(kScopeList); ++i)
      if (dlg->ItemText(kScopeList, i) == text) return i;
    return -1;
  }
  // Lists the visible radios in the order of kChoiceRadios and stars the checked one, so one
  // comparison covers labels, visibility and choice.
  std::vector<std::string> ShownChoices() {
    std::vector<std::string> out;
    for (int id : kChoiceRadios)
      if (dlg->IsShown(id)) out.push_back(dlg->GetText(id) + (dlg->GetCheck(id) ? "*" : ""));
    return out;
  }

  static infotest::GrownGame* grown;
  std::vector<PaletteQuad> colours = infotest::GameColours();
  plat::ui::Resources res;
  // Takes the city from grown while the fixture is constructed, so the static game must exist by
  // then; SetUpTestSuite runs before the first fixture is made.
  CityViewSource source{&grown->city()};
  CityViewState view;
  std::unique_ptr<CInfoDialog> window;
  std::unique_ptr<HeadlessDialog> dlg;
  CPlayer* own = nullptr;
  int viewChanges = 0, closed = 0;
  std::vector<int> budgetChanges;
};
infotest::GrownGame* InfoDialogTest::grown = nullptr;

TEST(InfoDialogTables, TheModeTableHoldsTheEighteenChoices) {
  int pairs = 0;
  for (int c = 0; c < kCategories; ++c)
    for (int r : kChoiceRadios) pairs += MapModeOf(c, r) >= 0;
  EXPECT_EQ(pairs, 18);
  EXPECT_EQ(MapModeOf(0, kRadio4), kOverlayColleges);
  EXPECT_EQ(MapModeOf(1, kRadio3), kOverlayTraffic);
  EXPECT_EQ(MapModeOf(8, kRadio1), kOverlayStructures);
  // Category 2 has a single choice, so its second radio gives -1. Category 9 is one past the last
  // and must give -1 too, not read beyond the table.
  EXPECT_EQ(MapModeOf(2, kRadio2), -1);
  EXPECT_EQ(MapModeOf(9, kRadio1), -1);
  // The view's overlay for the first choice of each category. The zeros at 2, 7 and 8 are why
  // Power, Water and Zones switch the overlay off.
  const int views[kCategories] = {6, 5, 0, 2, 4, 1, 3, 0, 0};
  for (int c = 0; c < kCategories; ++c) EXPECT_EQ(ViewOverlay(c, kRadio1), views[c]) << c;
  EXPECT_EQ(ViewOverlay(5, kRadio2), 7);
  EXPECT_EQ(ViewOverlay(5, kRadio3), 1);
  EXPECT_EQ(ViewOverlay(6, kRadio2), 8);
}

TEST_F(InfoDialogTest, EveryOpeningStartsFromTheInitialState) {
  // The first round checks a new window, the second the same window after it was changed and
  // closed, so state left over from the first round would show.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(window->CurrentTab(), kTabMap);
    EXPECT_EQ(dlg->GetSel(kTabs), kTabMap);
    EXPECT_EQ(window->Category(), 0);
    EXPECT_EQ(window->SeriesMask(), 0xFu);
    EXPECT_EQ(window->Scope(), own);
    EXPECT_EQ(dlg->ItemText(kScopeList, dlg->GetSel(kScopeList)), "Alice");
    EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Fire Power*", "Fire Dept.", "Schools", "Colleges"}));
    EXPECT_TRUE(dlg->IsShown(kCityForm));
    EXPECT_TRUE(dlg->IsShown(kShowInCityWindow));
    EXPECT_FALSE(dlg->IsShown(kScopeList));
    EXPECT_FALSE(dlg->IsShown(kFirstSeries));
    // Change everything, then close and open again.
    dlg->Command(kCrime);
    dlg->Command(kRadio2);
    Tab(kTabGraph);
    dlg->Command(k100Years);
    dlg->Command(kFirstSeries + 2);
    dlg->Select(kScopeList, ScopeEntry("Citywide"));
    EXPECT_EQ(window->Scope(), nullptr);
    EXPECT_EQ(window->Span(), 2);
    // The button toggled bit 2: 0xF without 4 is 0xB.
    EXPECT_EQ(window->SeriesMask(), 0xBu);
    dlg->Command(kClose);
    EXPECT_FALSE(window->IsOpen());
    Open();
  }
}

TEST_F(InfoDialogTest, EveryWayOfClosingTakesTheOverlayAndTheHighlightOff) {
  // The lambdas capture by reference, so dlg inside them means the dialog of the current round,
  // even though Open replaces it after each way.
  const std::function<void()> ways[] = {
      [&] { dlg->Command(kClose); },                       // the button and Enter
      [&] { dlg->Close(); },                               // the close box
      [&] { dlg->Command(plat::ui::kIdCancel); },          // Esc
      [&] { window->Close(); },                            // the main window's "City Info"
  };
  int n = 0;
  for (const auto& way : ways) {
    dlg->Command(kShowInCityWindow);
    dlg->Command(kRoad);
    ASSERT_EQ(view.OverlayMode(), 5);
    Tab(kTabPlayers);
    dlg->Select(kPlayerList, 1);
    ASSERT_NE(view.HighlightedPlayer(), 0);
    way();
    EXPECT_EQ(view.OverlayMode(), 0) << n;
    EXPECT_EQ(view.HighlightedPlayer(), 0) << n;
    // The count must grow by exactly one per way, so a path that reported twice or not at all
    // would fail. Incrementing here lets the messages above name the way from 0.
    EXPECT_EQ(closed, ++n);
    Open();
  }
}

TEST_F(InfoDialogTest, ShowInCityWindowFollowsTheCategoryAndItsChoice) {
  dlg->Command(kCrime);
  dlg->Command(kRadio2);
  EXPECT_EQ(view.OverlayMode(), 0);  // not checked yet
  dlg->Command(kShowInCityWindow);
  EXPECT_EQ(view.OverlayMode(), 7);  // Police Power
  dlg->Command(kRadio3);
  EXPECT_EQ(view.OverlayMode(), 1);  // Police Dept.
  for (int button : {kPower, kWater, kZones}) {
    // Value puts overlay 4 back before each button, so the 0 that follows comes from that button
    // and is not left over from the one before.
    dlg->Command(kValue);
    ASSERT_EQ(view.OverlayMode(), 4);
    dlg->Command(button);
    EXPECT_EQ(view.OverlayMode(), 0) << button;
  }
  dlg->Command(kPopulationButton);
  EXPECT_EQ(view.OverlayMode(), 3);
  dlg->Command(kShowInCityWindow);  // unchecked
  EXPECT_EQ(view.OverlayMode(), 0);
  EXPECT_GT(viewChanges, 0);
  // Leaving the Map page keeps the overlay; coming back re-applies it.
  dlg->Command(kShowInCityWindow);
  dlg->Command(kRoad);
  Tab(kTabGraph);
  EXPECT_EQ(view.OverlayMode(), 5);
  // The box is cleared while the Graph page is up, so the return to the Map page has to read it
  // again and end at overlay 0, not 5.
  dlg->SetCheck(kShowInCityWindow, false);
  Tab(kTabMap);
  EXPECT_EQ(view.OverlayMode(), 0);
}

TEST_F(InfoDialogTest, CategoriesShowTheirChoicesAndRememberThem) {
  dlg->Command(kPower);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Power*"}));
  dlg->Command(kRoad);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Roads*", "Rails", "Traffic"}));
  dlg->Command(kRadio3);
  EXPECT_EQ(window->CategoryChoice(1), kRadio3);
  dlg->Command(kZones);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Structures*", "Zones"}));
  dlg->Command(kRoad);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Roads", "Rails", "Traffic*"}));
  // The overlay map shows the chosen mode.
  COverlayMap expected(&grown->city(), 128, 128, colours.data());
  expected.Draw(kOverlayTraffic);
  int differ = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) differ += expected.At(x, y) != window->OverlayMap().At(x, y);
  EXPECT_EQ(differ, 0);
  // A radio the category does not show changes nothing.
  dlg->Command(kPower);
  window->OnCommand(*dlg, kRadio4, Notify::kClicked);
  EXPECT_EQ(window->CategoryChoice(2), kRadio1);
}

TEST_F(InfoDialogTest, EachTabShowsItsControls) {
  struct Row {
    int tab;
    std::vector<int> shown, hidden;
  } rows[] = {
      {kTabGraph, {k1Year, kAxisStrip, kFirstSeries + 15, kScopeList, kChoiceFrame}, {kCityForm, kShowInCityWindow, kRadio1}},
      {kTabNeighbor, {kFirstNeighbourName, kFirstNeighbourPopulation + 3, kOwnPopulation, kPopulationLabel}, {kScopeList, k1Year}},
      {kTabPopulation, {kRadio1, kRadio3, kChoiceFrame}, {kRadio4, kScopeList}},
      {kTabIndustry, {kRadio1, kRadio3, kScopeList}, {kRadio4, kPlayerList}},
      {kTabPlayers, {kPlayerList}, {kScopeList, kRadio1, kChoiceFrame}},
      {kTabMap, {kCityForm, kZones, kShowInCityWindow, kRadio4}, {kScopeList, kPlayerList, kFirstSeries}},
  };
  // The pages are visited in this order on one dialog, so a change must also take controls away:
  // the scope list is up on Graph and gone on Neighbour. The fourth radio returns at the end
  // because category 0 has four choices.
  for (const Row& r : rows) {
    Tab(r.tab);
    for (int id : r.shown) EXPECT_TRUE(dlg->IsShown(id)) << "tab " << r.tab << " id " << id;
    for (int id : r.hidden) EXPECT_FALSE(dlg->IsShown(id)) << "tab " << r.tab << " id " << id;
  }
  Tab(kTabGraph);
  EXPECT_EQ(dlg->GetText(kFirstSeries + 12), "Unemployment");
  Tab(kTabIndustry);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Ratios*", "Tax Rates", "Demand"}));
  // Industry and Population use the same radios with other labels but keep separate choices:
  // Demand here must not select Education there, and must be back on return.
  dlg->Command(kRadio3);
  Tab(kTabPopulation);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Population*", "Health", "Education"}));
  Tab(kTabIndustry);
  EXPECT_EQ(ShownChoices(), (std::vector<std::string>{"Ratios", "Tax Rates", "Demand*"}));
  Tab(kTabNeighbor);
  CCity& city = grown->city();
  EXPECT_EQ(dlg->GetText(kFirstNeighbourName + 2), city.GetNeighbourName(2));
  EXPECT_EQ(dlg->GetText(kFirstNeighbourPopulation + 1), std::to_string(city.GetNeighbourPopulation(1)));
  EXPECT_EQ(dlg->GetText(kOwnPopulation), std::to_string(city.GetPopulation()));
}

TEST_F(InfoDialogTest, ThePlayersTabPutsTheScopeBackOnTheOwnPlayer) {
  Tab(kTabGraph);
  dlg->Select(kScopeList, ScopeEntry("Citywide"));
  EXPECT_EQ(window->Scope(), nullptr);
  Tab(kTabIndustry);
  EXPECT_EQ(window->Scope(), nullptr);
  Tab(kTabPlayers);
  EXPECT_EQ(window->Scope(), own);
  // The lists name every player; the drop-down list also "Citywide".
  EXPECT_EQ(dlg->ItemCount(kScopeList), 3);
  EXPECT_EQ(dlg->ItemCount(kPlayerList), 2);
  EXPECT_EQ(dlg->ItemText(kPlayerList, 1), "Bob");
  dlg->Select(kPlayerList, 1);
  EXPECT_EQ(window->Scope(), grown->game.Player(2));
  EXPECT_EQ(view.HighlightedPlayer(), 2);
  Tab(kTabGraph);
  EXPECT_EQ(dlg->ItemText(kScopeList, dlg->GetSel(kScopeList)), "Bob");
}

TEST_F(InfoDialogTest, TheMonthRefreshRepaintsOnlyWhenTheMonthChanges) {
  CCity& city = grown->city();
  // SetUp cleared the last month, so this refresh records the city's month. The repaint count is
  // taken afterwards, and the next two refreshes must add nothing.
  window->RefreshIfVisible();
  EXPECT_EQ(CInfoDialog::LastMonthSeen(), city.GetMonth());
  const int before = dlg->Repaints(kPicture);
  window->RefreshIfVisible();
  window->RefreshIfVisible();
  EXPECT_EQ(dlg->Repaints(kPicture), before);
  // A month later the map is drawn afresh from the city.
  const uint16_t month = city.GetMonth();
  const uint8_t tile = city.GetTile(2, 2);
  city.SetTile(2, 2, 4);  // rubble
  // Draws the map while the cell holds tile 4. The tile then changes without the window being
  // told, so the refresh has to bring the new pixel.
  dlg->Command(kZones);
  const int drawn = dlg->Repaints(kPicture);
  city.SetTile(2, 2, 0);
  city.SetMonth(static_cast<uint16_t>((month + 1) % 12));
  window->RefreshIfVisible();
  EXPECT_GT(dlg->Repaints(kPicture), drawn);
  EXPECT_NE(window->OverlayMap().At(2, 2), 53);
  city.SetMonth(month);
  city.SetTile(2, 2, tile);
}

TEST_F(InfoDialogTest, AClickOnTheMapCentresTheViewOnlyInsideThePicture) {
  const ViewPoint s = view.MapToScreen(64, 64);
  view.CenterOn(s.x, s.y);
  const int32_t ox = view.OriginX(), oy = view.OriginY();
  for (auto [x, y] : {std::pair{256, 40}, std::pair{40, 256}, std::pair{300, 300}, std::pair{-3, 10}}) {
    window->PressPicture(x, y);
    window->ReleasePicture();
    EXPECT_EQ(view.OriginX(), ox) << x << "," << y;
    EXPECT_EQ(view.OriginY(), oy) << x << "," << y;
  }
  // The mouse as the windowing layer brings it: a press on the picture.
  dlg->Mouse(kPicture, {plat::ui::MouseKind::kLeftDown, 20, 200, 0, true});
  EXPECT_TRUE(window->Dragging());
  dlg->Mouse(kPicture, {plat::ui::MouseKind::kLeftUp, 20, 200, 0, false});
  EXPECT_FALSE(window->Dragging());
  const ViewPoint centre = view.ScreenToMap(view.ViewWidth() / 2, view.ViewHeight() / 2);
  // The picture has two pixels per cell, so the press at 20, 200 aims at cell 10, 100. The misses
  // in x and y together may reach 4 cells.
  EXPECT_LE(std::abs(centre.x - 10) + std::abs(centre.y - 100), 4);
}

TEST_F(InfoDialogTest, ThePictureIsMade256PixelsAboutItsCentreAndTheButtonsTakeTheirPictures) {
  const plat::ui::Rect before{14, 86, 14 + 301, 86 + 296};  // 172 by 158 dialog units at 8, 46
  const plat::ui::Rect pic = dlg->ControlRect(kPicture);
  EXPECT_EQ(pic.Width(), 256);
  EXPECT_EQ(pic.Height(), 256);
  // The control is 45 pixels too wide and 40 too high: 14 + 22 = 36 and 86 + 20 = 106, the odd
  // pixel lost in the division.
  EXPECT_EQ(pic.left, before.left + (before.Width() - 256) / 2);
  EXPECT_EQ(pic.top, before.top + (before.Height() - 256) / 2);
  const plat::ui::Rect axis = dlg->ControlRect(kAxisStrip);
  EXPECT_EQ(axis.left, pic.left);
  EXPECT_EQ(axis.Width(), 256);
  // The strip starts at 382, the old bottom edge of the picture (86 + 296). That edge rises by 20
  // to 362, and the strip must rise with it to stay attached.
  EXPECT_EQ(axis.top, 382 + (256 - 296) / 2);  // moved with the picture
  const plat::ui::Rect button = dlg->ControlRect(kCrime);
  EXPECT_EQ(button.Width(), 32);
  EXPECT_EQ(button.Height(), 32);
}

TEST_F(InfoDialogTest, PictureButtonsActWhenLetGoOverThem) {
  using plat::ui::MouseKind;
  dlg->Mouse(kCrime, {MouseKind::kLeftDown, 5, 5, 0, true});
  EXPECT_EQ(window->Category(), 0);
  dlg->Mouse(kCrime, {MouseKind::kLeftUp, 5, 5, 0, false});
  EXPECT_EQ(window->Category(), 5);
  dlg->Mouse(kRoad, {MouseKind::kLeftDown, 5, 5, 0, true});
  // Buttons are 32 pixels wide, so x 40 is past the right edge and the release does not act.
  dlg->Mouse(kRoad, {MouseKind::kLeftUp, 40, 5, 0, false});  // moved off before letting go
  EXPECT_EQ(window->Category(), 5);
  Tab(kTabGraph);
  dlg->Mouse(k10Years, {MouseKind::kLeftDown, 5, 5, 0, true});
  dlg->Mouse(k10Years, {MouseKind::kLeftUp, 5, 5, 0, false});
  EXPECT_EQ(window->Span(), 1);
}

TEST_F(InfoDialogTest, PressesOnTheOtherPagesNeitherDragNorChangeAnything) {
  for (int tab : {kTabGraph, kTabNeighbor, kTabPopulation, kTabPlayers}) {
    Tab(tab);
    const int32_t ox = view.OriginX();
    // This point lies inside the picture, so it is the page that refuses the press, not the
    // position.
    window->PressPicture(200, 30);
    EXPECT_FALSE(window->Dragging()) << tab;
    EXPECT_EQ(view.OriginX(), ox) << tab;
    window->ReleasePicture();
  }
}

TEST_F(InfoDialogTest, DraggingTheOwnTaxRatesSetsThemAndMarksTheBudget) {
  Tab(kTabIndustry);
  auto rates = [&] { return own->GetBudgetTableAddress()->m_rates; };
  // Ratios and Demand: nothing changes.
  for (int choice : {kRadio1, kRadio3}) {
    dlg->Command(choice);
    // On the Tax Rates choice this position would set (250 - 128) * 20 / 128 = 19, so an unchanged
    // 7 shows that the choice decides.
    window->PressPicture(250, 5);
    window->ReleasePicture();
    EXPECT_EQ(rates()[0], 7);
  }
  dlg->Command(kRadio2);
  window->PressPicture(192, 5);  // half the half-width right of the centre, row 0
  EXPECT_TRUE(window->Dragging());
  EXPECT_EQ(rates()[0], 10);
  // The press fixed row 0 for the whole drag: y 200 alone would be row 200 * 11 / 256 = 8, which
  // must keep its 7.
  window->MovePicture(60, 200);  // left of the centre: 0, still on the pressed row
  EXPECT_EQ(rates()[0], 0);
  EXPECT_EQ(rates()[8], 7);
  // (400 - 128) * 20 / 128 is 42, held at the largest rate, 20.
  window->MovePicture(400, 200);  // past the right edge
  EXPECT_EQ(rates()[0], 20);
  window->ReleasePicture();
  EXPECT_EQ(own->GetBudgetFieldB(kIndustrialTaxRow), (20 + 10 * 7) / 11);
  // One notice for the press and one for each of the two moves, all for player 1. Releasing adds
  // none, nor did the presses on Ratios and Demand.
  EXPECT_EQ(budgetChanges, (std::vector<int>{1, 1, 1}));
  // Outside the picture, on "Citywide" or another player: nothing.
  budgetChanges.clear();
  window->PressPicture(300, 5);
  window->ReleasePicture();
  dlg->Select(kScopeList, ScopeEntry("Citywide"));
  window->PressPicture(250, 30);
  dlg->Select(kScopeList, ScopeEntry("Bob"));
  window->PressPicture(250, 30);
  window->ReleasePicture();
  EXPECT_TRUE(budgetChanges.empty());
  // y 30 is row 30 * 11 / 256 = 1, so row 1 is the one a wrongly accepted press would change, for
  // either player.
  EXPECT_EQ(rates()[1], 7);
  EXPECT_EQ(grown->game.Player(2)->GetBudgetTableAddress()->m_rates[1], 7);
}

TEST_F(InfoDialogTest, ThePictureShowsTheCurrentPage) {
  // Each page's picture is what the page drawing makes of the same city.
  Tab(kTabIndustry);
  dlg->Command(kRadio2);
  window->RenderPicture();
  CDIBSurface expected(256, 256, colours.data());
  PageCanvas canvas(expected);
  infopage::DrawIndustryPage(canvas, own, infopage::kIndustryTaxRates);
  EXPECT_EQ(infotest::Fnv1a(window->PagePicture()), infotest::Fnv1a(expected));
  Tab(kTabGraph);
  dlg->Command(k10Years);
  window->RenderPicture();
  CDIBSurface axis(256, 256, colours.data());
  PageCanvas axisCanvas(axis);
  // Scope, mask and span repeat the window's state at this point: the own player, series 0 to 3 as
  // at opening, and the button just pressed.
  infopage::DrawGraphPage(canvas, axisCanvas, {&grown->city(), own}, 0xF, infopage::kSpan10Years);
  EXPECT_EQ(infotest::Fnv1a(window->PagePicture()), infotest::Fnv1a(expected));
  EXPECT_EQ(infotest::Fnv1a(window->AxisPicture()), infotest::Fnv1a(axis));
}

}  // namespace
