/*
 * Runs the game's two worker threads and the timer step that moves the map's objects. The update
 * thread makes a core pass, then sleeps until its wake descriptor, the link or a timeout rouses
 * it; the render thread sleeps on a condition variable and draws under the city lock when the view
 * is dirty. FrameReady links timer and renderer: a step that changed something sets it to 0, and
 * the finished frame sets it back to 1. Stop clears RunFlag, wakes both threads and joins them
 * only once both have reported their end.
 */
#include "client/app/game_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/client_step.h"
#include "client/core/game_controller.h"
#include "client/view/city_view.h"
#include "client/view/map_things.h"
#include "engine/simulator.h"
#include "platform/clock.h"
#include "platform/trace.h"

GameSession::GameSession(ClientCore& core, CCityView& view, Timing timing)
    : m_core(core), m_view(view), m_timing(std::move(timing)) {
  if (!m_timing.clock) m_timing.clock = plat::MilliClock;
  // If this fails the descriptor is negative, which poll ignores; the update thread then wakes
  // only for the link or its timeout.
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

GameSession::~GameSession() {
  // Keeps trying until both threads have ended, because destroying a std::thread that is still
  // joinable terminates the program.
  if (Started()) {
    while (!Stop(60000)) plat::Trace("GameSession: a worker thread does not stop\n");
  }
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void GameSession::Start() {
  if (Started()) return;
  // The flags go up before the threads start: a thread that found RunFlag at 0 would leave at
  // once.
  m_core.RunFlag.store(1);
  RenderAlive.store(1);
  UpdateAlive.store(1);
  {
    std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
    m_view.State().SetDirtyListener([this] { WakeRender(); });
  }
  m_render = std::thread([this] { RenderMain(); });
  m_update = std::thread([this] { UpdateMain(); });
}

void GameSession::Signal() {
  if (m_wakeFd >= 0) {
    // The eventfd keeps its count, so a signal sent before the update thread reaches poll still
    // wakes it.
    const uint64_t one = 1;
    (void)::write(m_wakeFd, &one, sizeof one);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderWake = true;
  }
  m_renderCv.notify_all();
  m_doneCv.notify_all();
}

// On false nothing has been joined and the stop request stands, so the call can be repeated; stuck
// then names the threads still running.
bool GameSession::Stop(uint32_t limitMs, std::vector<std::string>* stuck) {
  if (!Started()) return true;
  m_core.RunFlag.store(0);
  Signal();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneCv.wait_for(lock, std::chrono::milliseconds(limitMs),
                      [this] { return RenderAlive.load() == 0 && UpdateAlive.load() == 0; });
  }
  if (RenderAlive.load() != 0 || UpdateAlive.load() != 0) {
    if (stuck) {
      stuck->clear();
      if (RenderAlive.load() != 0) stuck->push_back("render");
      if (UpdateAlive.load() != 0) stuck->push_back("update");
    }
    return false;
  }
  if (m_render.joinable()) m_render.join();
  if (m_update.joinable()) m_update.join();
  // Taken only after the joins: holding it while joining a render thread that waits for the same
  // lock would never end.
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  m_view.State().SetDirtyListener(nullptr);
  return true;
}

void GameSession::WakeRender() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderWake = true;
  }
  m_renderCv.notify_one();
}

// --- the render thread ------------------------------------------------------------

void GameSession::RenderMain() {
  while (m_core.RunFlag.load() != 0) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // A timeout also leads to DrawFrame, so a dirty view is drawn even if no wake came.
      m_renderCv.wait_for(lock, std::chrono::milliseconds(m_timing.renderWaitMs),
                          [this] { return m_renderWake || m_core.RunFlag.load() == 0; });
      // Cleared before drawing, so a change made during the frame sets it again and brings another
      // pass.
      m_renderWake = false;
    }
    if (m_core.RunFlag.load() == 0) break;
    bool drawn = false;
    {
      std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
      drawn = DrawFrame();
    }
    if (drawn) m_doneCv.notify_all();
  }
  {
    // Changed under the mutex so that a waiter between its test and its sleep cannot miss the
    // notification.
    std::lock_guard<std::mutex> lock(m_mutex);
    RenderAlive.store(0);
  }
  m_doneCv.notify_all();
}

bool GameSession::DrawFrame() {
  CityViewState& state = m_view.State();
  if (!state.DirtyFlag()) return false;
  if (drawToolHighlight) drawToolHighlight();
  m_view.Render();
  if (drawToolHighlight) drawToolHighlight();
  // The dirty rectangle onto the window surface, the widgets over it, and
  // the picture to the window's thread.
  ViewRect dirty = state.DirtyRect();
  m_view.PaintRect(dirty);
  // The caller holds the city lock throughout, so a change made under that lock cannot slip in
  // between painting and clearing.
  state.SetDirtyFlag(false);
  state.ClearDirtyRect();
  FrameReady.store(1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_frames;
  }
  return true;
}

// With seen at 7 it returns true once the count is 8; it gives up early if the render thread ends.
bool GameSession::WaitForFrameAfter(uint64_t seen, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return m_frames.load() > seen || RenderAlive.load() == 0; });
  return m_frames.load() > seen;
}

// --- the update thread ------------------------------------------------------------

void GameSession::UpdateMain() {
  // Starts at 1 so that the first timer tick does not wait for a frame nobody asked for.
  FrameReady.store(1);
  CGameController& controller = m_core.Controller();
  {
    CMirrorCity& mirror = m_core.Mirror();
    std::lock_guard<std::recursive_mutex> lock(mirror.Mutex());
    // Marks these layers as changed, under the mirror's own lock, before the first pass runs.
    mirror.SetBitsChanged();
    mirror.SetTileChanged();
    mirror.SetZoneByteChanged();
    mirror.SetTerrainChanged();
    mirror.SetAltitudeChanged();
    mirror.SetOwnerChanged();
    mirror.SetUnderChanged();
  }
  controller.FireRequested.store(false);
  controller.FloodRequested.store(false);
  while (m_core.RunFlag.load() != 0) {
    m_core.UpdatePass();
    if (m_core.RunFlag.load() == 0) break;
    WaitForWork();
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    UpdateAlive.store(0);
  }
  m_doneCv.notify_all();
}

void GameSession::WaitForWork() {
  // Work that is already there: messages taken off the link, a step asked for.
  if (m_core.Controller().ReceivedCount() > 0 || m_core.Simulator().SimulatorState == kSimulatorStepRequested) return;
  ClientMgr* mgr = m_core.ConnMgr();
  const int linkFd = (mgr && !mgr->IsClosed()) ? mgr->WaitFd() : -1;
  pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {linkFd, POLLIN, 0}};
  const nfds_t n = linkFd >= 0 ? 2 : 1;
  const int r = ::poll(fds, n, int(m_timing.updateWaitMs));
  if (r > 0 && (fds[0].revents & POLLIN)) {
    // Reading resets the count to zero; otherwise poll would return at once on each later pass.
    uint64_t count = 0;
    (void)::read(m_wakeFd, &count, sizeof count);
  }
  // A link that reports an error or hang-up over and over is not waited on
  // in a spin: the next pass finds it closed, or waits its period here.
  if (r > 0 && n == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[1].revents & POLLIN))
    ::poll(nullptr, 0, int(m_timing.updateWaitMs));
}

// --- the frame timer --------------------------------------------------------------

bool GameSession::OnFrameTimer(bool buttonHeld) {
  const uint32_t now = m_timing.clock();
  if (FrameReady.load() == 0) return false;
  // Unsigned subtraction survives the clock's wrap: 5 minus 4294967291 gives 10. A gap of exactly
  // frameGapMs is still too short.
  if (m_requested && now - m_lastRequest <= m_timing.frameGapMs) return false;
  m_requested = true;
  // Recorded before the button test, so a tick with the button held uses up its turn without
  // moving anything.
  m_lastRequest = now;
  if (buttonHeld) return false;
  std::lock_guard<std::recursive_mutex> city(m_core.CityLock());
  const ThingStep step = m_core.Things().StepThings();
  ++m_thingSteps;
  // A frame is asked for only when something is to be drawn: otherwise
  // nothing would ever present it and the objects would stand still.
  if (step.changed) {
    // Holds back further steps until DrawFrame has shown this one.
    FrameReady.store(0);
    InvalidateThingChanges(m_view.State(), step);
  }
  return true;
}
