/*
 * Plays short generated clips through CIntroDlg and checks when the intro ends, which frames it
 * showed and what Failure() says. The dialog gets a recording window and devices built on an event
 * loop and a manual clock, so clip time moves when a test advances the clock. Due work then runs
 * as the loop is pumped, and frames and results land in the window's vectors.
 */
#include "client/windows/intro_dialog.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "tests/support/video_fixtures.h"

namespace {

namespace video = plat::video;
using testvideo::ManualClock;
using testvideo::TempDir;

struct FakeIntroWindow : IntroWindow {
  int placedWidth = 0, placedHeight = 0;
  std::vector<int> frames;
  std::vector<int> ends;
  void PlaceCentred(int w, int h) override {
    placedWidth = w;
    placedHeight = h;
  }
  void ShowFrame(const video::Frame& f) override { frames.push_back(f.number); }
  // Results are appended, so a second end would show as a second entry.
  void End(int result) override { ends.push_back(result); }
};

struct IntroTest : ::testing::Test {
  TempDir dir;
  plat::EventLoop loop;
  ManualClock clock;
  // Members are built in this order, so the loop and the clock exist before the devices that take
  // them, and are destroyed after them.
  video::VideoDevices devices{loop, clock};
  FakeIntroWindow window;

  void Run(uint32_t ms) {
    // Time goes in 50 ms steps and the loop is drained after each, so a 100 ms frame is not jumped
    // over; Run(350) takes seven steps.
    for (uint32_t t = 0; t < ms; t += 50) {
      clock.Advance(50);
      while (loop.PumpOnce(0)) {
      }
    }
  }
};

TEST_F(IntroTest, PlaysOnceToItsEndAndEndsWithOne) {
  CIntroDlg dlg(window, devices, testvideo::MakeClip(dir / "intro.avi", 4, 10));
  EXPECT_EQ(dlg.OnInitDialog(), 1);
  EXPECT_EQ(window.placedWidth, 640);
  EXPECT_EQ(window.placedHeight, 400);
  EXPECT_TRUE(dlg.HasPlayer());
  EXPECT_EQ(window.frames, (std::vector<int>{0}));
  Run(350);
  EXPECT_TRUE(window.ends.empty());
  // Four frames at 10 a second last 400 ms: 350 is still inside the clip, 550 is past its end.
  Run(200);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(window.ends, (std::vector<int>{1}));
  EXPECT_FALSE(dlg.HasPlayer());
  EXPECT_EQ(dlg.Failure(), "");
}

// A clip that cannot be played ends the intro at once, before a frame shows;
// one that breaks while playing ends it when it breaks.
TEST_F(IntroTest, ClipsThatCannotPlayEndTheIntro) {
  const auto good = testvideo::MakeClip(dir / "good.avi", 8, 10);
  testvideo::WriteBytes(dir / "text.avi", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
  struct Case {
    const char* name;
    std::filesystem::path file;
    bool atOnce;
  };
  const Case cases[] = {
      {"missing", dir / "none.avi", true},
      {"folder", dir.path, true},
      {"wrong format", dir / "text.avi", true},
      {"cut in half", testvideo::Truncated(good, dir / "half.avi", std::filesystem::file_size(good) / 2), true},
      {"cut in its last frame", testvideo::CutInLastFrame(good, dir / "last.avi"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIntroWindow w;
    CIntroDlg dlg(w, devices, c.file);
    EXPECT_EQ(dlg.OnInitDialog(), 1);
    if (c.atOnce) {
      EXPECT_TRUE(w.frames.empty());
      EXPECT_EQ(w.ends, (std::vector<int>{1}));
    } else {
      EXPECT_TRUE(w.ends.empty());
      for (int i = 0; i < 40 && w.ends.empty(); ++i) {
        clock.Advance(50);
        while (loop.PumpOnce(0)) {
        }
      }
      EXPECT_EQ(w.ends, (std::vector<int>{1}));
      // The clip has eight frames and the damaged last one is not shown, which leaves frames 0 to
      // 6.
      EXPECT_EQ(w.frames.size(), 7u);
    }
    EXPECT_FALSE(dlg.HasPlayer());
    EXPECT_NE(dlg.Failure().find(c.file.filename().string()), std::string::npos) << dlg.Failure();
  }
}

TEST_F(IntroTest, AClickOrEscapeEndsItAtOnceAndLaterEventsDoNothing) {
  for (bool click : {true, false}) {
    SCOPED_TRACE(click ? "click" : "escape");
    FakeIntroWindow w;
    CIntroDlg dlg(w, devices, testvideo::MakeClip(dir / "intro.avi", 20, 10));
    dlg.OnInitDialog();
    clock.Advance(10);
    if (click)
      dlg.OnLButtonDown();
    else
      dlg.OnCancel();
    EXPECT_EQ(w.ends, (std::vector<int>{1}));
    EXPECT_FALSE(dlg.HasPlayer());
    EXPECT_EQ(dlg.Failure(), "");
    dlg.OnLButtonDown();
    dlg.OnCancel();
    dlg.OnMciNotify(video::kNotifySuccessful, 1);
    // 3000 ms outlasts the 20 frames (2000 ms at 10 a second), so a clip left running would show
    // more than frame 0.
    Run(3000);
    EXPECT_EQ(w.ends.size(), 1u);
    EXPECT_EQ(w.frames, (std::vector<int>{0}));
  }
}

// Notices other than the four kinds leave the intro playing; every kind that
// closes the clip ends the intro too.
TEST_F(IntroTest, NoticesThatCloseTheClipEndTheIntro) {
  // 3, 5, 6 and 7 are sums of the closing codes (3 = 1 + 2), so a handler that tested single bits
  // instead of the whole code would fail here.
  for (uint32_t code : {3u, 5u, 6u, 7u, 2u, 4u, 8u, 1u}) {
    SCOPED_TRACE(code);
    FakeIntroWindow w;
    CIntroDlg dlg(w, devices, testvideo::MakeClip(dir / "intro.avi", 20, 10));
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.OnMciNotify(code, 1), 0);
    const bool ends = code == 1 || code == 2 || code == 4 || code == 8;
    EXPECT_EQ(w.ends.size(), ends ? 1u : 0u);
    EXPECT_EQ(dlg.HasPlayer(), !ends);
  }
}

}  // namespace
