// A running game's two worker threads and its frame timing. The render
// thread draws the dirty part of the city view into the view surface and
// presents it (the presenter hands the picture to the user-interface
// thread); the update thread polls the link, dispatches what the server
// sent, runs the client simulation step when the server asks for it and
// refreshes the predicted city. The frame timer (the user-interface
// thread's 55 ms timer) steps the moving map objects once the previous
// frame has been presented.
//
// Both threads block while there is nothing to do: the render thread on a
// condition variable that every change of the view's dirty flag signals,
// the update thread on the link's descriptor and a wake-up descriptor. Every
// wait has a time limit, so a missed signal costs at most one period.
//
// Locks (the client core's order): the render thread takes the city lock for
// each frame; the frame timer takes it around the objects' step; the session's
// own mutex is taken last and never held while another lock is taken.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ClientCore;
class CCityView;

class GameSession {
 public:
  struct Timing {
    std::function<uint32_t()> clock;  // milliseconds (the multimedia clock)
    uint32_t frameGapMs = 50;         // a new frame only more than this after the last request
    uint32_t renderWaitMs = 250;      // the render thread looks at the dirty flag at least this often
    uint32_t updateWaitMs = 50;       // the update thread polls the link at least this often
  };

  GameSession(ClientCore& core, CCityView& view, Timing timing);
  // Stops the threads (without a limit) if they still run.
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Drawn before and after each frame's picture (the tool highlight), on the
  // render thread under the city lock. Set before Start.
  std::function<void()> drawToolHighlight;

  // Creates both threads. The view wakes the render thread from now on.
  void Start();
  // Clears the run flag and waits at most limitMs for both threads to leave
  // their loops. True when both have ended (and were joined); otherwise the
  // names of those still running ("render", "update") are in *stuck and a
  // later Stop may finish the job.
  bool Stop(uint32_t limitMs, std::vector<std::string>* stuck = nullptr);
  bool Started() const { return m_render.joinable() || m_update.joinable(); }

  // Any thread: the view has something to draw.
  void WakeRender();

  // The frame timer's step (user-interface thread): when the last frame was
  // presented and more than the frame gap has passed since the last request,
  // the moving objects advance (not while a mouse button is held over the
  // view) and what they changed becomes the view's dirty area. True when the
  // objects were stepped.
  bool OnFrameTimer(bool buttonHeld);

  // Waits at most timeoutMs until more than `seen` frames were presented
  // (take FramesPresented() before making the view dirty); true when so.
  bool WaitForFrameAfter(uint64_t seen, uint32_t timeoutMs);

  // The flags of the two thread procedures, polled by others.
  std::atomic<int32_t> FrameReady{0};
  std::atomic<int32_t> RenderAlive{0};
  std::atomic<int32_t> UpdateAlive{0};

  uint64_t FramesPresented() const { return m_frames.load(); }
  uint64_t ThingSteps() const { return m_thingSteps; }
  uint32_t LastFrameRequest() const { return m_lastRequest; }

 private:
  void RenderMain();
  void UpdateMain();
  // Under the city lock: one frame when the view is dirty.
  bool DrawFrame();
  void WaitForWork();
  void Signal();

  ClientCore& m_core;
  CCityView& m_view;
  Timing m_timing;
  std::thread m_render;
  std::thread m_update;
  int m_wakeFd = -1;  // written by Stop: ends the update thread's wait

  std::mutex m_mutex;  // the flags below and the two condition variables
  std::condition_variable m_renderCv;
  std::condition_variable m_doneCv;  // a frame presented, a thread ended
  bool m_renderWake = false;

  std::atomic<uint64_t> m_frames{0};
  uint64_t m_thingSteps = 0;
  uint32_t m_lastRequest = 0;
  bool m_requested = false;
};
