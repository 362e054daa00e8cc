/*
 * Runs video devices on a clock moved by hand, so that frames and end notices can be checked to
 * the millisecond. A test makes a small clip in a temporary folder, opens and plays it against a
 * recording window, moves the clock, then pumps the event loop. Frames reach the window straight
 * from Play or from the clock, while notices wait in the loop until it is pumped, so the order of
 * Advance and Deliver matters throughout. The last test takes the same path on the loop's own
 * clock.
 */
#include "platform/video/video_device.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "tests/support/video_fixtures.h"

namespace {

namespace video = plat::video;
using testvideo::ManualClock;
using testvideo::RecordingWindow;
using testvideo::TempDir;

// Members are built in this order and destroyed in reverse: devices is handed loop and clock, so
// both must stand before it and outlive it.
struct VideoDeviceTest : ::testing::Test {
  TempDir dir;
  plat::EventLoop loop;
  ManualClock clock;
  video::VideoDevices devices{loop, clock};
  RecordingWindow window;

  // Uses EXPECT rather than ASSERT because gtest's fatal checks need a void function. The first
  // frame is already in window.frames when this returns.
  uint32_t OpenAndPlay(const std::filesystem::path& file) {
    uint32_t id = 0;
    // gtest evaluates the streamed text only on failure, so a passing check opens the clip once.
    EXPECT_EQ(devices.Open(file, &window, &id), video::kVideoOk) << devices.ErrorText(devices.Open(file, &window, &id));
    EXPECT_NE(id, 0u);
    EXPECT_EQ(devices.Play(id, &window), video::kVideoOk);
    return id;
  }
  // Pumps until PumpOnce reports false, so one call lets through whatever is queued, not just one
  // notice.
  void Deliver() {
    while (loop.PumpOnce(0)) {
    }
  }
};

// 4 frames at 10 a second: shown at 0, 100, 200 and 300 ms; the play ends at 400.
TEST_F(VideoDeviceTest, FramesFollowTheClockAndTheEndIsPostedAfterTheLastOne) {
  const uint32_t id = OpenAndPlay(testvideo::MakeClip(dir / "c.avi", 4, 10));
  EXPECT_EQ(window.frames, (std::vector<int>{0}));  // the first at once
  EXPECT_TRUE(devices.IsPlaying(id));
  clock.Advance(99);
  EXPECT_EQ(window.frames.size(), 1u);
  clock.Advance(1);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1}));
  // 100 + 250 = 350, which passes the due times 200 and 300: a single Advance still shows both
  // frames one by one.
  clock.Advance(250);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 2, 3}));
  // 350 + 49 = 399, one short of the end. Delivering here proves that the notice was not posted
  // early.
  clock.Advance(49);
  Deliver();
  EXPECT_TRUE(window.notices.empty());
  clock.Advance(1);
  EXPECT_FALSE(devices.IsPlaying(id));
  // Posted through the loop, not called from inside the device.
  EXPECT_TRUE(window.notices.empty());
  Deliver();
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0], std::make_pair(uint32_t{video::kNotifySuccessful}, id));
  // The end leaves no timer behind, yet the device stays open until it is closed.
  EXPECT_EQ(clock.Pending(), 0u);
  EXPECT_TRUE(devices.IsOpen(id));
}

TEST_F(VideoDeviceTest, FramesThatFellDueTogetherShowOnlyTheLast) {
  OpenAndPlay(testvideo::MakeClip(dir / "c.avi", 6, 10));
  clock.Stall(350);  // the thread was busy: no timer ran
  clock.Advance(0);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 3}));
  // 350 + 1000 = 1350 is past both frame 5, due at 500, and the end at 600. The last frame is
  // still shown before the play ends.
  clock.Stall(1000);
  clock.Advance(0);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 3, 5}));
  Deliver();
  EXPECT_EQ(window.notices.size(), 1u);
}

TEST_F(VideoDeviceTest, ClosingDropsQueuedNoticesAndStopsTheFrames) {
  const uint32_t id = OpenAndPlay(testvideo::MakeClip(dir / "c.avi", 2, 10));
  clock.Advance(200);  // ended: the notice waits in the loop
  EXPECT_EQ(devices.Close(id), video::kVideoOk);
  Deliver();
  EXPECT_TRUE(window.notices.empty());

  const uint32_t id2 = OpenAndPlay(testvideo::MakeClip(dir / "d.avi", 5, 10));
  // The number of a closed device is not handed straight to the next one, so an old id cannot
  // reach the new clip.
  EXPECT_NE(id2, id);
  EXPECT_EQ(devices.Close(id2), video::kVideoOk);
  const size_t shown = window.frames.size();
  clock.Advance(1000);
  Deliver();
  EXPECT_EQ(window.frames.size(), shown);
  EXPECT_TRUE(window.notices.empty());
  EXPECT_EQ(devices.Close(id2), video::kVideoNoDevice);
  EXPECT_EQ(devices.Play(id2, &window), video::kVideoNoDevice);
}

TEST_F(VideoDeviceTest, PlayingAgainSupersedesTheWaitingNoticeAndStartsOver) {
  const uint32_t id = OpenAndPlay(testvideo::MakeClip(dir / "c.avi", 3, 10));
  clock.Advance(150);
  RecordingWindow second;
  EXPECT_EQ(devices.Play(id, &second), video::kVideoOk);
  // The restart shows frame 0 in the window given to Open, although this Play names another; the
  // window given to Play gets the notices.
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 0}));
  Deliver();
  EXPECT_EQ(window.notices, (std::vector<std::pair<uint32_t, uint32_t>>{{video::kNotifySuperseded, id}}));
  // The second play began at 150, so its three frames end at 450: the length counts from the
  // restart.
  clock.Advance(300);
  Deliver();
  EXPECT_EQ(second.notices, (std::vector<std::pair<uint32_t, uint32_t>>{{video::kNotifySuccessful, id}}));
  EXPECT_EQ(window.notices.size(), 1u);
}

// A clip cut short plays its whole frames, then fails with the reason.
TEST_F(VideoDeviceTest, ACutClipEndsWithAFailureNotice) {
  const auto good = testvideo::MakeClip(dir / "c.avi", 12, 10);
  const auto cut = testvideo::CutInLastFrame(good, dir / "cut.avi");
  const uint32_t id = OpenAndPlay(cut);
  clock.Advance(5000);
  Deliver();
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].first, video::kNotifyFailure);
  // Of twelve frames only the last is damaged, so eleven are shown.
  EXPECT_EQ(window.frames.size(), 11u);
  EXPECT_NE(devices.FailureText(id).find("cut.avi"), std::string::npos) << devices.FailureText(id);
}

TEST_F(VideoDeviceTest, OpenErrorsCarryTheirReason) {
  // Starts at a nonzero value, so that the 0 found below must have been written by the failed
  // Open.
  uint32_t id = 77;
  const uint32_t code = devices.Open(dir / "none.avi", &window, &id);
  EXPECT_EQ(code, video::kVideoErrorBase + static_cast<uint32_t>(video::ClipError::kNotFound));
  EXPECT_EQ(id, 0u);
  EXPECT_NE(devices.ErrorText(code).find("none.avi"), std::string::npos);
  EXPECT_TRUE(window.frames.empty());
  // A clip without a single frame opens but does not play.
  const auto empty = testvideo::MakeClip(dir / "e.avi", 0, 10);
  ASSERT_EQ(devices.Open(empty, &window, &id), video::kVideoOk);
  EXPECT_EQ(devices.Play(id, &window), video::kVideoNoFrame);
  EXPECT_FALSE(devices.IsPlaying(id));
}

// A notice handler may close the device or play it again.
TEST_F(VideoDeviceTest, TheHandlerMayPlayAgainFromTheNotice) {
  const uint32_t id = OpenAndPlay(testvideo::MakeClip(dir / "c.avi", 2, 10));
  int plays = 1;
  window.onNotice = [&](uint32_t flags, uint32_t dev) {
    if (flags == video::kNotifySuccessful && plays < 3) {
      ++plays;
      devices.Play(dev, &window);
    }
  };
  // Each play lasts 200 ms, so three end at 600 and the rest of the 1000 would expose a fourth.
  // Delivering after each step lets the handler start the next play on time.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(100);
    Deliver();
  }
  EXPECT_EQ(plays, 3);
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(window.notices.size(), 3u);
  EXPECT_FALSE(devices.IsPlaying(id));
}

// The window may close its device while a frame is being shown.
TEST_F(VideoDeviceTest, TheWindowMayCloseTheDeviceFromAFrame) {
  uint32_t id = 0;
  // Captures id by reference, because Open fills it in only after this handler is set.
  window.onFrame = [&](const video::Frame& f) {
    if (f.number == 2) devices.Close(id);
  };
  ASSERT_EQ(devices.Open(testvideo::MakeClip(dir / "c.avi", 5, 10), &window, &id), video::kVideoOk);
  ASSERT_EQ(devices.Play(id, &window), video::kVideoOk);
  clock.Advance(1000);
  Deliver();
  EXPECT_EQ(window.frames, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(window.notices.empty());
  EXPECT_FALSE(devices.IsOpen(id));
  // And from the first frame, inside Play.
  window.onFrame = [&](const video::Frame&) { devices.Close(id); };
  ASSERT_EQ(devices.Open(testvideo::MakeClip(dir / "d.avi", 5, 10), &window, &id), video::kVideoOk);
  // Play reports success even though the handler closed the device before it returned.
  EXPECT_EQ(devices.Play(id, &window), video::kVideoOk);
  EXPECT_EQ(clock.Pending(), 0u);
}

// On the real clock and the loop's own timers, a short clip plays through.
TEST(VideoDeviceLoop, PlaysToTheEndOnTheLoopClock) {
  TempDir dir;
  plat::EventLoop loop;
  video::LoopClock clock(loop);
  video::VideoDevices devices(loop, clock);
  RecordingWindow window;
  uint32_t id = 0;
  ASSERT_EQ(devices.Open(testvideo::MakeClip(dir / "c.avi", 5, 50), &window, &id), video::kVideoOk);
  ASSERT_EQ(devices.Play(id, &window), video::kVideoOk);
  EXPECT_TRUE(loop.RunUntil([&] { return !window.notices.empty(); }, 10000));
  // Only the last frame is checked, since frames that fall due together on a real clock may be
  // skipped.
  EXPECT_EQ(window.frames.back(), 4);
  EXPECT_EQ(window.notices.at(0).first, video::kNotifySuccessful);
}

}  // namespace
