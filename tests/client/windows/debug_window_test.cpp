// The "Debug Probe" on the headless toolkit: its commands and the profile,
// the strings it keeps, its scrolling, and a window that only hides.
#include "client/windows/debug_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/event_loop.h"
#include "platform/profile.h"
#include "tests/client/windows/support/social_fixture.h"

namespace {

using plat::ui::ScrollAction;

// Runs CDebugWindow in two ways: bare, where Type() hands a line straight to OnCommandLine, and
// created on the headless toolkit, where the list, scroll bar and edit line exist as controls.
// Make() wires the window to recorders, so a command's effect is read from songs, printed, the
// tracking mask or the profile. Windows made in one test share that test's profile, which is how
// settings pass from one to the next. Scrolling and painting need Create() after Make().
class DebugWindowTest : public ::testing::Test {
 protected:
  DebugWindowTest()
      : file(std::filesystem::temp_directory_path() / ("debug-probe-" + std::to_string(::getpid()) + ".ini")),
        tk(loop, socialtest::ClientResources()) {
    std::filesystem::remove(file);
    profile = std::make_unique<plat::Profile>(file);
    tk.quiet = true;
  }
  ~DebugWindowTest() override { std::filesystem::remove(file); }
  std::unique_ptr<CDebugWindow> Make() {
    CDebugWindow::Services s;
    s.playSong = [this](int32_t n) { songs.push_back(n); };
    s.cheatPhrase = "open the ledgers";
    s.printSink = [this](const std::string& t) { printed.push_back(t); };
    return std::make_unique<CDebugWindow>(profile.get(), s);
  }
  void Type(CDebugWindow& w, const std::string& line) { w.OnCommandLine(CDebugWindow::kCommandLineParam, line); }

  std::filesystem::path file;
  std::unique_ptr<plat::Profile> profile;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  std::vector<int32_t> songs;
  std::vector<std::string> printed;
};

// One blank parts two words, and an empty word ends the split: "play  3" yields only "play", and a
// leading blank yields nothing. At most 20 words are kept, so of the 22 letters a to v the last
// two are dropped.
TEST(DebugWords, SplitAtSingleBlanks) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"track sends", {"track", "sends"}},
      {"play  3", {"play"}},
      {"help ", {"help"}},
      {"", {}},
      {" help", {}},
      {"a b c d e f g h i j k l m n o p q r s t u v", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                                       "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(debugwin::SplitWords(c.line), c.words) << c.line;
}

TEST_F(DebugWindowTest, CommandsSwitchTrackingAndKeepItInTheProfile) {
  // Written before Make(), because the new window already has this mask when it is first asked.
  ASSERT_TRUE(profile->WriteInt("Debug", "Track Settings", 8));
  auto w = Make();
  EXPECT_EQ(w->TrackingMask(), 8u);
  EXPECT_FALSE(w->StringsActive());
  // The steps build on each other in one window: 8 gains 2 and 16 to make 26, then untrack removes
  // 8 and leaves 18. The remaining lines must leave 18 alone.
  struct Step {
    const char* line;
    uint32_t mask;
  } steps[] = {
      {"TRACK SENDS", 8 | 2},   // lower-cased before comparing
      {"track midi", 8 | 2 | 16},
      {"untrack checks", 2 | 16},
      {"track bogus", 2 | 16},  // no such category
      {"track", 2 | 16},
      {"frobnicate queue", 2 | 16},
      {"track  queue", 2 | 16},  // two blanks end the words
  };
  for (const Step& s : steps) {
    Type(*w, s.line);
    EXPECT_EQ(w->TrackingMask(), s.mask) << s.line;
    EXPECT_EQ(profile->GetInt("Debug", "Track Settings", -1), int(s.mask)) << "saved after every line: " << s.line;
  }
  Type(*w, "play 3");
  Type(*w, "play");
  Type(*w, "play x");
  // Three lines give two entries, so one of the two lines without a valid number plays nothing and
  // the other asks for song 0.
  EXPECT_EQ(songs, (std::vector<int32_t>{3, 0}));
  Type(*w, "activate");
  EXPECT_TRUE(w->StringsActive());
  EXPECT_EQ(profile->GetInt("Debug", "Track DebugStrings", -1), 1);
  // A new window reads both back.
  auto again = Make();
  EXPECT_EQ(again->TrackingMask(), 2u | 16u);
  EXPECT_TRUE(again->StringsActive());
  Type(*again, "deactivate");
  EXPECT_EQ(profile->GetInt("Debug", "Track DebugStrings", -1), 0);
  // What it would print (nothing shows it).
  printed.clear();
  Type(*w, "help track");
  EXPECT_EQ(printed.size(), 8u);
  EXPECT_EQ(printed[0], "> help track");
  EXPECT_EQ(printed[1], "usage: track type");
  EXPECT_EQ(printed[7], "'midi' for midi messages and song playing");
  printed.clear();
  Type(*w, "cheat");
  // The phrase comes from Services::cheatPhrase as Make() sets it; this test never writes it to
  // the profile file.
  EXPECT_EQ(printed.back(), "open the ledgers") << "the phrase of the profile";
}

TEST_F(DebugWindowTest, StringsAreKeptByCategoryWhileActive) {
  ASSERT_TRUE(profile->WriteInt("Debug", "Track Settings", debugwin::kSends));
  auto w = Make();
  ASSERT_TRUE(w->Create(tk, nullptr));
  w->OnDebugString(0, "inactive");
  EXPECT_TRUE(w->Strings().empty());
  Type(*w, "activate");
  // Category 0 passes whatever the mask is. Other strings need at least one bit in common with it,
  // so kOpcodes alone is dropped while kSends is the tracked bit.
  w->OnDebugString(0, "any category");
  w->OnDebugString(debugwin::kOpcodes, "not tracked");
  w->OnDebugString(debugwin::kOpcodes | debugwin::kSends, "one of them tracked");
  EXPECT_EQ(w->Strings(), (std::deque<std::string>{"any category", "one of them tracked"}));
  // Two strings are held already, so these make 202 against a limit of 201, and "any category"
  // falls out.
  for (int i = 0; i < 200; ++i) w->OnDebugString(0, std::to_string(i));
  EXPECT_EQ(w->Strings().size(), 201u) << "the 202nd pushed out the oldest";
  EXPECT_EQ(w->Strings().front(), "one of them tracked");
  plat::ui::HeadlessDialog& d = static_cast<plat::ui::HeadlessModeless*>(w->Window())->Headless();
  EXPECT_EQ(d.GetPos(CDebugWindow::kCtlScroll), 201);
  // Page keys do nothing here; the arrows and the thumb move it.
  d.Scroll(CDebugWindow::kCtlScroll, ScrollAction::kPageUp);
  EXPECT_EQ(w->Pos(), 201);
  d.Scroll(CDebugWindow::kCtlScroll, ScrollAction::kLineUp);
  d.Scroll(CDebugWindow::kCtlScroll, ScrollAction::kLineUp);
  EXPECT_EQ(w->Pos(), 199);
  // New strings pull the view along only when it stands at the end; at 199 it holds still.
  w->OnDebugString(0, "more");
  EXPECT_EQ(w->Pos(), 199) << "scrolled back: it stays";
  // The thumb value is clamped to 201, which puts the view back at the end.
  d.Scroll(CDebugWindow::kCtlScroll, ScrollAction::kThumb, 1000);
  EXPECT_EQ(w->Pos(), 201);
  w->OnDebugString(0, "last");
  EXPECT_EQ(w->Pos(), 201);
  EXPECT_EQ(w->Strings().back(), "last");
  // Posted strings arrive through the loop.
  w->PostDebugString(0, "posted");
  while (loop.PumpOnce(0)) {
  }
  EXPECT_EQ(w->Strings().back(), "posted");
  const plat::ui::IndexedFrame f = socialtest::PaintControl(d, CDebugWindow::kCtlBackground);
  EXPECT_GT(socialtest::PixelsNot(f, {0, 0, f.width, f.height}, 255), 100);
}

TEST_F(DebugWindowTest, TheWindowIsMadeHiddenAndClosingOnlyHidesIt) {
  auto w = Make();
  ASSERT_TRUE(w->Create(tk, nullptr));
  plat::ui::HeadlessDialog& d = static_cast<plat::ui::HeadlessModeless*>(w->Window())->Headless();
  EXPECT_FALSE(w->IsShown());
  EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Debug Probe");
  EXPECT_EQ(d.WindowRect(), CDebugWindow::kPlace);
  w->Show(true);
  EXPECT_TRUE(w->IsShown());
  // This line goes through the edit control: Enter runs it and empties the field. With a fresh
  // profile the mask starts at 0, so only kQueue is set.
  d.Type(CDebugWindow::kCtlEdit, "track queue");
  d.PressEnter(CDebugWindow::kCtlEdit);
  EXPECT_EQ(d.GetText(CDebugWindow::kCtlEdit), "");
  EXPECT_EQ(w->TrackingMask(), uint32_t(debugwin::kQueue));
  d.Close();
  EXPECT_FALSE(w->IsShown());
  EXPECT_NE(w->Window(), nullptr) << "the window lives on";
  w->Show(true);
  EXPECT_TRUE(w->IsShown());
  // The input line sits under the list, as wide as the window.
  d.Resize(300, 400);
  const plat::ui::Rect edit = d.ControlRect(CDebugWindow::kCtlEdit);
  EXPECT_EQ(edit.left, 0);
  EXPECT_EQ(edit.right, 300);
  // Four pixels stay free under the edit line, and the scroll bar ends where it begins.
  EXPECT_EQ(edit.bottom, 396);
  EXPECT_EQ(d.ControlRect(CDebugWindow::kCtlScroll).bottom, edit.top);
}

}  // namespace
