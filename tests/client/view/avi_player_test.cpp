/*
 * Drives a CAviPlayer through video devices that run on a hand-stepped clock, so playback needs no
 * real waiting. Play opens a clip on a device and shows frames in the window; advancing the clock
 * and pumping the event loop brings the later frames and the notices. Those reach PlayerWindow,
 * which records them and hands them to the player, and the player then closes, plays again or
 * keeps an error. The tests check both the player's own state and whether the device is still
 * open.
 */
#include "client/view/avi_player.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "tests/support/video_fixtures.h"

namespace {

namespace video = plat::video;
using testvideo::ManualClock;
using testvideo::TempDir;

// The window the clip plays in: its notice handler passes them to the player.
struct PlayerWindow : testvideo::RecordingWindow {
  CAviPlayer* player = nullptr;
  void OnVideoNotify(uint32_t flags, uint32_t device) override {
    // Recorded before the player reacts, so the log holds the notice whatever the player does with
    // it.
    RecordingWindow::OnVideoNotify(flags, device);
    if (player) player->OnNotify(flags, device);
  }
};

struct AviPlayerTest : ::testing::Test {
  TempDir dir;
  plat::EventLoop loop;
  ManualClock clock;
  video::VideoDevices devices{loop, clock};
  PlayerWindow window;
  // Declared after devices, so it is destroyed first and can still close its clip there.
  CAviPlayer player{devices};
  std::string clip = testvideo::MakeClip(dir / "c.avi", 3, 10).string();

  AviPlayerTest() { window.player = &player; }
  void Run(uint32_t ms) {
    // Moves in 50 ms steps and empties the loop after each, so work that falls due is handled near
    // its time. A length that is no multiple of 50 is rounded up: 120 runs 150 ms.
    for (uint32_t t = 0; t < ms; t += 50) {
      clock.Advance(50);
      while (loop.PumpOnce(0)) {
      }
    }
  }
};

TEST_F(AviPlayerTest, StartsClosedAndPlays) {
  EXPECT_EQ(player.Device(), 0u);
  EXPECT_EQ(player.File(), "");
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Error(), 0);
  EXPECT_EQ(player.Play(&window, clip, 0), 1);
  EXPECT_NE(player.Device(), 0u);
  EXPECT_EQ(player.Playing(), 1);
  EXPECT_EQ(player.File(), clip);
  // The first frame is shown by Play itself, before the loop has been pumped.
  EXPECT_EQ(window.frames, (std::vector<int>{0}));
  // Played to its end without the loop flag: closed.
  Run(400);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(player.Device(), 0u);
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Error(), 0);
}

TEST_F(AviPlayerTest, FailuresSetTheErrorFlagForGood) {
  EXPECT_EQ(player.Play(&window, (dir / "none.avi").string(), 0), 0);
  EXPECT_EQ(player.Error(), 1);
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Device(), 0u);
  EXPECT_NE(player.ErrorText().find("none.avi"), std::string::npos) << player.ErrorText();
  EXPECT_TRUE(window.frames.empty());
  EXPECT_EQ(player.Play(&window, clip, 0), 1);
  // A later success does not clear the flag.
  EXPECT_EQ(player.Error(), 1);
}

TEST_F(AviPlayerTest, ASecondClipClosesTheFirst) {
  ASSERT_EQ(player.Play(&window, clip, 0), 1);
  const uint32_t first = player.Device();
  const auto other = testvideo::MakeClip(dir / "d.avi", 2, 10).string();
  ASSERT_EQ(player.Play(&window, other, 0), 1);
  EXPECT_FALSE(devices.IsOpen(first));
  EXPECT_NE(player.Device(), first);
  EXPECT_EQ(player.File(), other);
}

TEST_F(AviPlayerTest, ClosingAClosedPlayerChangesNothing) {
  player.Close();
  EXPECT_EQ(player.Device(), 0u);
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Error(), 0);
}

TEST_F(AviPlayerTest, NoticesByFlags) {
  struct Case {
    uint32_t flags;
    bool closes;
    bool error;
  };
  for (const Case c : {Case{3, false, false}, Case{5, false, false}, Case{6, false, false}, Case{7, false, false},
                       Case{0, false, false}, Case{16, false, false}, Case{2, true, false}, Case{4, true, false},
                       Case{8, true, true}, Case{1, true, false}}) {
    SCOPED_TRACE(c.flags);
    // The window still forwards to the fixture's player and the loop is not pumped here, so p gets
    // just the notice passed by hand. The single values 1, 2, 4 and 8 close it, while sums such as
    // 3 = 1 + 2 are ignored.
    CAviPlayer p(devices);
    ASSERT_EQ(p.Play(&window, clip, 0), 1);
    const uint32_t id = p.Device();
    p.OnNotify(c.flags, id);
    EXPECT_EQ(p.Playing(), c.closes ? 0 : 1);
    EXPECT_EQ(p.Device(), c.closes ? 0u : id);
    EXPECT_EQ(devices.IsOpen(id), !c.closes);
    EXPECT_EQ(p.Error(), c.error ? 1 : 0);
  }
}

TEST_F(AviPlayerTest, TheLoopFlagPlaysAgainUntilClosed) {
  ASSERT_EQ(player.Play(&window, clip, 1), 1);
  Run(1000);  // three plays of 300 ms, and the start of a fourth
  EXPECT_EQ(player.Playing(), 1);
  EXPECT_GE(window.frames.size(), 9u);
  // Frame i must be i % 3, so each replay starts again at frame 0 and skips nothing.
  for (size_t i = 0; i < window.frames.size(); ++i) EXPECT_EQ(window.frames[i], static_cast<int>(i % 3)) << i;
  player.Close();
  const size_t shown = window.frames.size();
  Run(1000);
  EXPECT_EQ(window.frames.size(), shown);
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Error(), 0);
}

TEST_F(AviPlayerTest, AClipThatFailsWhilePlayingClosesWithTheReason) {
  const auto cut = testvideo::CutInLastFrame(testvideo::MakeClip(dir / "long.avi", 6, 10), dir / "cut.avi").string();
  ASSERT_EQ(player.Play(&window, cut, 1), 1);
  // Six frames at 10 a second last 600 ms, so 2000 ms would leave time for replays.
  Run(2000);
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.Device(), 0u);
  EXPECT_EQ(player.Error(), 1);
  EXPECT_NE(player.ErrorText().find("cut.avi"), std::string::npos) << player.ErrorText();
  ASSERT_EQ(window.notices.size(), 1u);  // not played again
  EXPECT_EQ(window.notices[0].first, video::kNotifyFailure);
}

TEST_F(AviPlayerTest, APlayerLeftOpenClosesItsClipWhenDestroyed) {
  uint32_t id = 0;
  {
    CAviPlayer p(devices);
    ASSERT_EQ(p.Play(&window, clip, 0), 1);
    // Kept outside the block, because the device is checked after p is gone.
    id = p.Device();
  }
  EXPECT_FALSE(devices.IsOpen(id));
}

}  // namespace
