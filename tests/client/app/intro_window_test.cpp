// The intro step on the headless toolkit: its own borderless window over the
// main window, the clip's frames on its view, and the ways it ends.
#include "client/app/intro_window.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/support/video_fixtures.h"

namespace {

namespace ui = plat::ui;
using testvideo::TempDir;

// The toolkit is built from loop and res, and the main frame from the toolkit, so the members
// stand in that order and are destroyed in reverse.
struct IntroWindowTest : ::testing::Test {
  TempDir dir;
  plat::EventLoop loop;
  ui::Resources res;
  ui::HeadlessToolkit tk{loop, res};
  struct NoHandler : ui::FrameHandler {
  } mainHandler;
  std::unique_ptr<ui::Frame> main;

  IntroWindowTest() {
    ui::FrameSpec spec;
    spec.title = "Tessalt Network Edition";
    spec.rect = {0, 0, 800, 600};
    main = tk.CreateFrame(spec, mainHandler);
  }
  // Runs task at the first pump inside the intro's own loop.
  void WhenShown(std::function<void(ui::HeadlessFrame&)> task) {
    // Posted before RunIntroWindow is called, because that call returns only when the intro has
    // ended. The task is captured by copy since WhenShown has returned by the time it runs. A
    // failed assertion here leaves only this lambda.
    loop.Post([this, task] {
      ui::HeadlessFrame* f = tk.FindFrame("Tessalt intro");
      ASSERT_NE(f, nullptr);
      task(*f);
    });
  }
};

TEST_F(IntroWindowTest, PlaysTheClipInABorderlessCentredWindowOverTheMainWindow) {
  const auto clip = testvideo::MakeClip(dir / "intro.avi", 3, 50);
  // Set at the end of the task, so a task that never ran cannot pass for one whose checks all
  // held.
  bool checked = false;
  WhenShown([&](ui::HeadlessFrame& f) {
    EXPECT_TRUE(f.IsShown());
    EXPECT_EQ(f.Parent(), main.get());
    int w = 0, h = 0;
    f.ClientSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    const ui::Rect r = f.WindowRect();
    EXPECT_EQ(r.left, (tk.screenWidth - 640) / 2);
    EXPECT_EQ(r.top, (tk.screenHeight - 400) / 2);
    const ui::IndexedFrame shown = f.View().Last();
    // The view is handed the clip's own 64 by 48 picture, although the window around it is 640 by
    // 400.
    EXPECT_EQ(shown.width, 64);
    EXPECT_EQ(shown.pixels, testvideo::TestPicture(64, 48, 0));
    EXPECT_EQ(shown.colours[7], (ui::Rgb{7, 248, 49}));
    checked = true;
  });
  const IntroOutcome out = RunIntroWindow(tk, main.get(), clip);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(out.shown);
  EXPECT_EQ(out.frames, 3);
  EXPECT_EQ(out.failure, "");
  EXPECT_EQ(tk.FindFrame("Tessalt intro"), nullptr);  // gone
}

TEST_F(IntroWindowTest, AClickOrEscapeEndsItAtOnce) {
  const auto clip = testvideo::MakeClip(dir / "intro.avi", 200, 10);  // 20 seconds
  for (bool click : {true, false}) {
    WhenShown([&](ui::HeadlessFrame& f) {
      if (click)
        f.Mouse(ui::MouseEvent{ui::MouseKind::kLeftDown, 100, 100, 0, true});
      else
        f.Key(ui::kKeyEscape);
    });
    const IntroOutcome out = RunIntroWindow(tk, main.get(), clip);
    EXPECT_TRUE(out.shown);
    // At ten frames a second, 20 frames would be two seconds, which leaves room for a slow machine
    // but is far from the clip's 200.
    EXPECT_LT(out.frames, 20);
    EXPECT_EQ(out.failure, "");
  }
}

TEST_F(IntroWindowTest, WithoutAPlayableClipNoWindowShows) {
  // Only the four letters of the tag, so this file exists but holds no clip, while none.avi does
  // not exist at all.
  testvideo::WriteBytes(dir / "bad.avi", {'R', 'I', 'F', 'F'});
  for (const auto& file : {dir / "none.avi", dir / "bad.avi"}) {
    const size_t before = tk.frames.size();
    const IntroOutcome out = RunIntroWindow(tk, main.get(), file);
    EXPECT_FALSE(out.shown);
    EXPECT_EQ(out.frames, 0);
    EXPECT_NE(out.failure.find(file.filename().string()), std::string::npos) << out.failure;
    EXPECT_EQ(tk.frames.size(), before);
  }
}

// A foreign clip in RGB still shows, in 3-3-2 colours.
TEST(IntroViewFrame, RgbFramesBecomeThreeThreeTwoColours) {
  plat::video::Frame f;
  f.width = 2;
  f.height = 1;
  f.kind = plat::video::PixelKind::kRgb24;
  f.pixels = {255, 255, 255, 200, 40, 130};
  const ui::IndexedFrame v = ToViewFrame(f);
  // Six bytes of RGB become two palette indices, one for each pixel.
  ASSERT_EQ(v.pixels.size(), 2u);
  EXPECT_EQ(v.pixels[0], 255);
  EXPECT_EQ(v.colours[255], (ui::Rgb{255, 255, 255}));
  const ui::Rgb c = v.colours[v.pixels[1]];
  // Three bits give red and green eight levels about 36 apart, two bits give blue four levels 85
  // apart. The tolerances stay within one such step, and the colour is looked up through the
  // palette so that no index is prescribed.
  EXPECT_NEAR(c.r, 200, 36);
  EXPECT_NEAR(c.g, 40, 36);
  EXPECT_NEAR(c.b, 130, 64);
}

}  // namespace
