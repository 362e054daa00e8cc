// The game's worker threads and its frame timer on a headless window: the
// render thread draws what is dirty as soon as it is, and leaves nothing to
// draw behind; the frame timer steps the moving objects only after a frame
// was presented, more than 50 ms after the last request and never while the
// button is held; stopping ends both threads and names one that does not end.
#include "client/app/game_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/view/city_view.h"
#include "client/view/map_things.h"
#include "client/view/tile_shapes.h"
#include "engine/simulator.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "platform/ui/resources.h"
#include "tests/client/core/support/session_links.h"

namespace {

namespace fs = std::filesystem;
const fs::path kData = TESSALT_DATA_DIR;

// A link whose poll can be held: the update thread stays inside it.
class HeldLink : public coretest::NullLink {
 public:
  void Poll() override {
    std::unique_lock<std::mutex> lock(m);
    ++polls;
    cv.notify_all();
    cv.wait(lock, [this] { return !hold; });
  }

  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(m);
    hold = on;
    cv.notify_all();
  }
  bool WaitForPolls(int n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return polls >= n; });
  }

  std::mutex m;
  std::condition_variable cv;
  bool hold = false;
  int polls = 0;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : tk(loop, Resources()) {
    tk.quiet = true;
    plat::ui::FrameSpec spec;
    spec.title = "session";
    spec.rect = {0, 0, 640, 480};
    frame = tk.CreateFrame(spec, handler);
    head = static_cast<plat::ui::HeadlessFrame*>(frame.get());
    ClientCoreConfig config;
    config.hostilesPath = kData / "hostiles.db";
    config.costs = CostTable::Shipped();
    core = std::make_unique<ClientCore>(nullptr, config);
    EXPECT_TRUE(core->Ready()) << core->Error();
    EXPECT_NE(tiles.LoadShapes((kData / "tiles.db").string()), 0);
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    view = std::make_unique<CCityView>(&tk, frame.get(), colours, kData);
    view->SetCity(&core->City(), &tiles);
    int cw = 0, ch = 0;
    frame->ClientSize(&cw, &ch);
    surface = std::make_unique<CBitmapSurface>(cw + 8, ch + 8, colours);
    view->AttachWindowSurface(surface.get());
    view->OnSize(cw, ch);
    view->State().shown = true;
    sprites = std::make_unique<MovingObjectSprites>(core->Things());
    view->SetMovingObjects(sprites.get());
    core->Things().SetKinds(&kinds);
  }
  ~SessionTest() override {
    session.reset();
    core->EndSession();
  }
  static const plat::ui::Resources& Resources() {
    static plat::ui::Resources r;
    return r;
  }
  GameSession& Make(uint32_t renderWaitMs = 250) {
    GameSession::Timing t;
    t.clock = [this] { return now; };
    t.renderWaitMs = renderWaitMs;
    session = std::make_unique<GameSession>(*core, *view, t);
    return *session;
  }
  void Dirty() {
    std::lock_guard<std::recursive_mutex> city(core->CityLock());
    view->InvalidateAll();
  }

  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::ui::FrameHandler handler;
  std::unique_ptr<plat::ui::Frame> frame;
  plat::ui::HeadlessFrame* head = nullptr;
  std::unique_ptr<ClientCore> core;
  CTileShapes tiles;
  PaletteQuad colours[256];
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> surface;
  MapThingKinds kinds;
  std::unique_ptr<MovingObjectSprites> sprites;
  std::unique_ptr<GameSession> session;
  uint32_t now = 1000;
};

TEST_F(SessionTest, ADirtyViewIsDrawnAtOnceAndNothingIsLeftToDraw) {
  // The render thread would look by itself only after a minute: the view's
  // own signal is what wakes it.
  GameSession& s = Make(60000);
  s.Start();
  for (int frame = 1; frame <= 3; ++frame) {
    const int before = head->View().Presents();
    const uint64_t seen = s.FramesPresented();
    std::thread writer([this] { Dirty(); });
    writer.join();
    ASSERT_TRUE(s.WaitForFrameAfter(seen, 10000)) << frame;
    std::lock_guard<std::recursive_mutex> city(core->CityLock());
    EXPECT_GT(head->View().Presents(), before);
    EXPECT_FALSE(view->State().DirtyFlag());
    EXPECT_EQ(view->State().DirtyRect(), CityViewState::kNoDirtyRect);
    EXPECT_EQ(s.FrameReady.load(), 1);
  }
  EXPECT_TRUE(s.Stop(5000));
  EXPECT_EQ(s.RenderAlive.load(), 0);
  EXPECT_EQ(s.UpdateAlive.load(), 0);
  EXPECT_FALSE(s.Started());
}

TEST_F(SessionTest, ObjectsStepAfterAPresentedFrameEveryMoreThan50MsAndNotWhileTheButtonIsHeld) {
  GameSession& s = Make();
  // No frame was ever presented (no thread runs): nothing is asked for.
  EXPECT_FALSE(s.OnFrameTimer(false));
  s.FrameReady.store(1);
  // Nothing moves on an empty map: the timer keeps asking, every 51 ms.
  EXPECT_TRUE(s.OnFrameTimer(false));
  now += 50;
  EXPECT_FALSE(s.OnFrameTimer(false));
  now += 1;
  EXPECT_TRUE(s.OnFrameTimer(false));
  EXPECT_EQ(s.ThingSteps(), 2u);
  // A held button skips the step (the request still counts).
  now += 51;
  EXPECT_FALSE(s.OnFrameTimer(true));
  EXPECT_EQ(s.ThingSteps(), 2u);
  EXPECT_EQ(s.LastFrameRequest(), now);

  // A helicopter flies: its step dirties the view and asks for a frame; no
  // further step until that frame has been presented.
  {
    std::lock_guard<std::recursive_mutex> city(core->CityLock());
    core->Things().SpawnThing(30, 30, 40, 30, kThingHelicopter);
    ASSERT_NE(core->Things().GetThing(0), nullptr);
  }
  int asked = 0;
  for (int i = 0; i < 40 && s.FrameReady.load() == 1; ++i) {
    now += 51;
    asked += s.OnFrameTimer(false);
  }
  ASSERT_EQ(s.FrameReady.load(), 0) << "the helicopter never changed a cell";
  {
    std::lock_guard<std::recursive_mutex> city(core->CityLock());
    EXPECT_TRUE(view->State().DirtyFlag());
    EXPECT_NE(view->State().DirtyRect(), CityViewState::kNoDirtyRect);
  }
  const uint64_t steps = s.ThingSteps();
  now += 500;
  EXPECT_FALSE(s.OnFrameTimer(false));
  EXPECT_EQ(s.ThingSteps(), steps);
  // The render thread presents it; the timer steps again.
  s.Start();
  ASSERT_TRUE(s.WaitForFrameAfter(0, 10000));
  ASSERT_EQ(s.FrameReady.load(), 1);
  now += 51;
  EXPECT_TRUE(s.OnFrameTimer(false));
  EXPECT_EQ(s.ThingSteps(), steps + 1);
  EXPECT_TRUE(s.Stop(5000));
}

TEST_F(SessionTest, StoppingNamesAThreadThatDoesNotEndAndFinishesLater) {
  HeldLink* held = coretest::StartSessionOn<HeldLink>(*core);
  GameSession& s = Make();
  held->Hold(true);
  s.Start();
  ASSERT_TRUE(held->WaitForPolls(1));
  std::vector<std::string> stuck;
  EXPECT_FALSE(s.Stop(100, &stuck));
  EXPECT_EQ(stuck, std::vector<std::string>{"update"});
  EXPECT_EQ(s.RenderAlive.load(), 0);
  held->Hold(false);
  EXPECT_TRUE(s.Stop(5000, &stuck));
  EXPECT_EQ(s.UpdateAlive.load(), 0);
  // The update thread polled the link (it did not spin: it waited between).
  EXPECT_LT(held->polls, 1000);
}

}  // namespace
