// The New City dialog and the map editor, headless: the defaults and what
// DONE hands back, the names the server's command line could not take, the
// sliders' values, the sea level's ends, and where Cancel leads.
#include "client/windows/new_city_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "client/view/city_view.h"
#include "engine/city.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "platform/ui/resources.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

// Runs the New City dialog and the map editor headless and checks what they hand back or change.
// The first is modal: a callback types and presses while it is open, and the choices are read from
// the dialog object once it has ended. The second is a window of its own beside a city view, so
// the tests send it commands directly and watch the terrain, the view's state and a count of
// redraws. Its way out goes through hooks, which the fixture replaces with counters and a launch
// result that can be set.
const fs::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

// Gives each test a toolkit and a profile of its own, so that names saved on the machine cannot
// change the defaults being checked.
class NewCityTest : public ::testing::Test {
 protected:
  NewCityTest()
      : file(fs::temp_directory_path() / ("new-city-" + std::to_string(::getpid()) + ".ini")),
        tk(loop, ClientResources()),
        profile(file) {
    tk.quiet = true;
  }
  // The file is removed after each test, and a player name saved by one does not become the next
  // one's default.
  ~NewCityTest() override { fs::remove(file); }
  fs::path file;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::Profile profile;
};

TEST_F(NewCityTest, OpensWithItsDefaultsAndDoneNeedsBothNames) {
  CNewCityDlg dlg(profile);
  tk.onModal = [](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CNewCityDlg::kCtlCityName), "New City");
    EXPECT_EQ(d.GetText(CNewCityDlg::kCtlPlayerName), "Your Name");
    EXPECT_TRUE(d.GetCheck(CNewCityDlg::kCtlEasy));
    EXPECT_TRUE(d.GetCheck(CNewCityDlg::kCtl1900));
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    // Each name is emptied in turn while the other is filled, which shows that DONE needs both.
    d.Type(CNewCityDlg::kCtlPlayerName, "");
    EXPECT_FALSE(d.IsEnabled(kIdOk));
    d.Type(CNewCityDlg::kCtlPlayerName, "Ann");
    d.Type(CNewCityDlg::kCtlCityName, "");
    EXPECT_FALSE(d.IsEnabled(kIdOk));
    // Thirty characters at most, as typed.
    d.Type(CNewCityDlg::kCtlCityName, std::string(40, 'x'));
    EXPECT_EQ(d.GetText(CNewCityDlg::kCtlCityName).size(), 30u);
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    d.Command(kIdCancel);
  };
  EXPECT_EQ(tk.RunModal(kDlgNewCity, dlg), kIdCancel);
  // A player name in the profile takes the place of "Your Name". A new dialog is built after the
  // write, since the first has already shown its defaults.
  profile.WriteString("Registration", "Player Name", "Bo Lee");
  CNewCityDlg again(profile);
  tk.onModal = [](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CNewCityDlg::kCtlPlayerName), "Bo Lee");
    d.Command(kIdCancel);
  };
  tk.RunModal(kDlgNewCity, again);
}

TEST_F(NewCityTest, DoneHandsBackTheChoices) {
  struct Case {
    int difficulty, year;  // buttons
    int32_t wantDifficulty, wantYear;
  };
  const Case cases[] = {
      {CNewCityDlg::kCtlHard, CNewCityDlg::kCtl2050, 2, 2050},
      {CNewCityDlg::kCtlMedium, CNewCityDlg::kCtl1950, 1, 1950},
      {CNewCityDlg::kCtlEasy, CNewCityDlg::kCtl2000, 0, 2000},
  };
  for (const Case& c : cases) {
    CNewCityDlg dlg(profile);
    tk.onModal = [&](HeadlessDialog& d) {
      d.Type(CNewCityDlg::kCtlCityName, "Port Lee");
      d.Type(CNewCityDlg::kCtlPlayerName, "Ann");
      // Another button of the group is pressed first, so a group that kept both choices would be
      // noticed in the cases that follow with Medium or Easy.
      d.Command(CNewCityDlg::kCtlHard);  // the groups keep one choice each
      d.Command(c.difficulty);
      d.Command(CNewCityDlg::kCtl2050);
      d.Command(c.year);
      int checked = 0;
      // The four year buttons are numbered in a row, and each checked one adds 1, so the sum has
      // to be 1.
      for (int id = CNewCityDlg::kCtl1900; id <= CNewCityDlg::kCtl2050; ++id) checked += d.GetCheck(id);
      EXPECT_EQ(checked, 1);
      d.Command(kIdOk);
    };
    ASSERT_EQ(tk.RunModal(kDlgNewCity, dlg), kIdOk);
    // Difficulty is handed back as 0, 1 or 2 from Easy to Hard, the year as the number itself.
    EXPECT_EQ(dlg.difficulty, c.wantDifficulty);
    EXPECT_EQ(dlg.startYear, c.wantYear);
    EXPECT_EQ(dlg.cityName, "Port Lee");
    EXPECT_EQ(dlg.playerName, "Ann");
  }
}

// A leading dash would be read as an option, and control characters and bytes beyond ASCII are
// turned down as well. The rule is tested both directly and through DONE, which must report the
// refusal and stay open.
TEST_F(NewCityTest, ANameTheServersCommandLineCannotTakeIsRefused) {
  for (const std::string& bad : std::vector<std::string>{"-s /etc/passwd", "-N", "Tab\there", "Bell\x07",
                                                         "K\xC3\xB6ln"}) {
    EXPECT_FALSE(IsAcceptableCityName(bad)) << bad;
    std::vector<std::string> refusals;
    // The refusal arrives through this callback instead of a message box, so the test can count
    // it: exactly one for each bad name.
    CNewCityDlg dlg(profile, [&](const std::string& why) { refusals.push_back(why); });
    tk.onModal = [&](HeadlessDialog& d) {
      d.Type(CNewCityDlg::kCtlCityName, bad);
      d.Command(kIdOk);
      EXPECT_FALSE(d.Ended()) << bad;  // the player can mend the name
      d.Command(kIdCancel);
    };
    EXPECT_EQ(tk.RunModal(kDlgNewCity, dlg), kIdCancel);
    EXPECT_EQ(refusals.size(), 1u) << bad;
  }
  // A dash is fine anywhere but in front. The rule allows 32 characters, two more than the
  // dialog's field takes, so its limit can be reached only by calling it directly.
  for (const std::string& good : std::vector<std::string>{"A", "Port Lee", "New-Town 2", std::string(32, 'z'), "x-"})
    EXPECT_TRUE(IsAcceptableCityName(good)) << good;
  EXPECT_FALSE(IsAcceptableCityName(std::string(33, 'z')));
  EXPECT_FALSE(IsAcceptableCityName(""));
}

// Adds a main frame, an empty city and a view that draws it into a surface, as much as the map
// editor needs to make a map and show it.
class GenerateCityTest : public NewCityTest {
 protected:
  GenerateCityTest() {
    plat::ui::FrameSpec spec;
    spec.title = "main";
    spec.rect = {0, 0, 640, 480};
    frame = tk.CreateFrame(spec, handler);
    city.InitNewCity();
    // A plain grey ramp is enough, because the tests count redraws and look at no colours.
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    view = std::make_unique<CCityView>(&tk, frame.get(), colours, kData);
    // The view gets its city and its surface before it is sized and marked as shown, so it is
    // complete when the editor draws its first map.
    view->SetCity(&city, nullptr);
    surface = std::make_unique<CBitmapSurface>(648, 488, colours);
    view->AttachWindowSurface(surface.get());
    view->OnSize(640, 480);
    view->State().shown = true;
  }
  // The layers are freed by hand while the city member still exists; the members themselves go
  // afterwards.
  ~GenerateCityTest() override { city.FreeLayers(); }
  CGenerateCityDlg::Hooks Hooks() {
    CGenerateCityDlg::Hooks h;
    // Runs the work at once, as a lock that is free would, and counts the calls.
    h.underCityLock = [this](const std::function<void()>& f) {
      ++locked;
      f();
    };
    // Read at the time of the call, so a test can choose the outcome of DONE after the hooks were
    // handed out.
    h.launch = [this] { return launchResult; };
    h.backToStart = [this] { ++backToStart; };
    return h;
  }
  // The map as it is now.
  std::vector<uint8_t> Terrain() {
    // 128 by 128 cells give 16384 bytes, column by column. Two such copies can be compared as a
    // whole.
    std::vector<uint8_t> t;
    for (int16_t x = 0; x < 128; ++x)
      for (int16_t y = 0; y < 128; ++y) t.push_back(city.GetTerrain(x, y));
    return t;
  }

  plat::ui::FrameHandler handler;
  // The view is built on the frame, the city and the colours, so all three are declared before it
  // and outlive it.
  std::unique_ptr<plat::ui::Frame> frame;
  CCity city;
  PaletteQuad colours[256];
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> surface;
  int locked = 0, backToStart = 0;
  bool launchResult = false;
};

TEST_F(GenerateCityTest, SlidersStartAtNoneAndTheirTopsGiveTheMost) {
  CGenerateCityDlg dlg(city, *view, Hooks());
  auto window = tk.CreateModeless(kDlgGenerateCity, dlg, frame.get());
  ASSERT_NE(window, nullptr);
  auto& d = static_cast<plat::ui::HeadlessModeless&>(*window).Headless();
  // The first map: all three values 0, neither coast nor river, drawn once.
  EXPECT_EQ(CGenerateCityDlg::SliderValue(d, CGenerateCityDlg::kCtlHills, 50), 0);
  EXPECT_EQ(CGenerateCityDlg::SliderValue(d, CGenerateCityDlg::kCtlWater, 100), 0);
  EXPECT_EQ(CGenerateCityDlg::SliderValue(d, CGenerateCityDlg::kCtlTrees, 100), 0);
  EXPECT_FALSE(d.GetCheck(CGenerateCityDlg::kCtlCoast) || d.GetCheck(CGenerateCityDlg::kCtlRiver));
  // Creating the window already makes and draws a map, so the counts below start from 1.
  EXPECT_EQ(dlg.Redraws(), 1);
  const std::vector<uint8_t> flat = Terrain();
  // Every slider at its top: the largest values.
  d.SetPos(CGenerateCityDlg::kCtlHills, 0);
  d.SetPos(CGenerateCityDlg::kCtlWater, 0);
  d.SetPos(CGenerateCityDlg::kCtlTrees, 0);
  EXPECT_EQ(CGenerateCityDlg::SliderValue(d, CGenerateCityDlg::kCtlHills, 50), 50);
  EXPECT_EQ(CGenerateCityDlg::SliderValue(d, CGenerateCityDlg::kCtlWater, 100), 100);
  // Moving sliders and ticking the coast only set up the next map; the single further redraw comes
  // from the Make button.
  d.Command(CGenerateCityDlg::kCtlCoast);
  d.Command(CGenerateCityDlg::kCtlMake);
  EXPECT_EQ(dlg.Redraws(), 2);
  // The map must differ from the flat one, or the values never reached the generator.
  EXPECT_NE(Terrain(), flat);
  // The view was drawn and shown from the map editor itself.
  EXPECT_GE(static_cast<plat::ui::HeadlessFrame*>(frame.get())->View().Presents(), 2);
  // Zoom and rotation redraw.
  d.Command(CGenerateCityDlg::kCtlZoomIn);
  EXPECT_EQ(view->State().Zoom(), 1);
  d.Command(CGenerateCityDlg::kCtlRotateLeft);
  EXPECT_EQ(view->State().Rotation(), 1);
  // One redraw each for the zoom and the rotation, on top of the two maps.
  EXPECT_EQ(dlg.Redraws(), 4);
}

TEST_F(GenerateCityTest, TheSeaLevelStopsAtItsEndsWithoutARedraw) {
  CGenerateCityDlg dlg(city, *view, Hooks());
  auto window = tk.CreateModeless(kDlgGenerateCity, dlg, frame.get());
  auto& d = static_cast<plat::ui::HeadlessModeless&>(*window).Headless();
  // The sea level is a global that outlives the test, so it is kept here and put back at the end.
  const int32_t saved = g_nSeaLevel;
  g_nSeaLevel = 31;
  int redraws = dlg.Redraws();
  d.Command(CGenerateCityDlg::kCtlSeaUp);
  EXPECT_EQ(g_nSeaLevel, 31);
  // At 31 the button changes nothing, and a redraw would be wasted.
  EXPECT_EQ(dlg.Redraws(), redraws);
  d.Command(CGenerateCityDlg::kCtlSeaDown);
  EXPECT_EQ(g_nSeaLevel, 30);
  // The expected count moves along with the one real change, from 31 to 30.
  EXPECT_EQ(dlg.Redraws(), ++redraws);
  d.Command(CGenerateCityDlg::kCtlSeaUp);
  EXPECT_EQ(g_nSeaLevel, 31);
  g_nSeaLevel = 0;
  // The step from 30 back to 31 has redrawn too, so the count is taken afresh before the lower end
  // is tried.
  redraws = dlg.Redraws();
  d.Command(CGenerateCityDlg::kCtlSeaDown);
  EXPECT_EQ(g_nSeaLevel, 0);
  EXPECT_EQ(dlg.Redraws(), redraws);
  g_nSeaLevel = saved;
}

TEST_F(GenerateCityTest, CancelLeadsBackToTheStartMenuUnlessTheGameWasLaunched) {
  {
    CGenerateCityDlg dlg(city, *view, Hooks());
    auto window = tk.CreateModeless(kDlgGenerateCity, dlg, frame.get());
    auto& d = static_cast<plat::ui::HeadlessModeless&>(*window).Headless();
    window->SetVisible(true);
    // A DONE whose launch was cancelled leaves the editor open and unlaunched.
    d.Command(kIdOk);
    EXPECT_FALSE(dlg.Launched());
    EXPECT_FALSE(dlg.Closed());
    d.Command(kIdCancel);
    EXPECT_TRUE(dlg.Closed());
    EXPECT_EQ(backToStart, 1);
  }
  {
    launchResult = true;
    CGenerateCityDlg dlg(city, *view, Hooks());
    auto window = tk.CreateModeless(kDlgGenerateCity, dlg, frame.get());
    auto& d = static_cast<plat::ui::HeadlessModeless&>(*window).Headless();
    // Set by hand, because the fixture's launch hook only returns a result and does not mark the
    // dialog.
    dlg.SetLaunched();  // as the launch does once the server is on its way
    d.Command(kIdOk);
    EXPECT_TRUE(dlg.Closed());
    d.Close();  // the close box afterwards: no start menu
    // Still the 1 from the first half: closing a launched editor must not bring the start menu up
    // over the game.
    EXPECT_EQ(backToStart, 1);
  }
}

}  // namespace
