// One event loop per thread that owns windows: posted messages, timers,
// descriptor readiness and an idle hook. It blocks in poll when idle.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "platform/wait.h"

namespace plat {

class EventLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  enum FdEvents : uint32_t { kReadable = 1, kWritable = 2, kError = 4, kHangup = 8 };
  using FdHandler = std::function<void(int fd, uint32_t events)>;

  EventLoop();   // becomes this thread's loop (Current) unless the thread has one
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The loop of the calling thread, or null.
  static EventLoop* Current();

  // Thread-safe: queue a task for the loop's thread and wake it.
  void Post(Task task);

  // Loop thread only. A one-shot timer is gone after it fires; a periodic one
  // (interval at least 1 ms) does not catch up on missed ticks. Ids are never 0.
  TimerId AddTimer(uint32_t intervalMs, bool periodic, Task task);
  void CancelTimer(TimerId id);

  // Loop thread only. events: kReadable | kWritable; the handler receives what
  // is ready (kError and kHangup are always reported; level-triggered, so a
  // handler must consume the data or unwatch). False when fd is already watched.
  // A descriptor closed while watched is reported once as kError and dropped.
  // Handlers may unwatch or modify any descriptor, their own included.
  bool WatchFd(int fd, uint32_t events, FdHandler handler);
  bool ModifyFd(int fd, uint32_t events);
  void UnwatchFd(int fd);

  // Called when a pass found nothing to do after something had run, at most once
  // every minIntervalMs (the loop waits for it to become due). Null task: none.
  void SetIdle(uint32_t minIntervalMs, Task task);

  // One pass: waits at most timeoutMs (kWaitInfinite: until something happens)
  // and runs what is ready. Re-entrant: a handler may pump again (modal loops);
  // a nested pass does not run a handler, timer or idle hook that is already
  // running further up, and an event a nested pass has seen is not delivered
  // again by the outer one. Returns true when something ran.
  bool PumpOnce(uint32_t timeoutMs);
  // Pumps until Quit is called, then returns the code.
  int Run();
  // Pumps until done() (true), or the time-out or a Quit (false).
  bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs);
  // Thread-safe. Ends every Run and RunUntil, nested ones included; the
  // outermost of them clears the request when it returns.
  void Quit(int code = 0);
  bool QuitRequested() const;
  // For a toolkit that runs its own main loop until QuitRequested: the code
  // given to Quit, and the request cleared when that loop returns.
  int QuitCode() const;
  void ClearQuit();

  // For a toolkit that drives this loop from its own: watch PollSet() (the
  // wake-up descriptor and the watched ones, readable/writable as asked) and
  // call PumpOnce(0) when one is ready or NextTimeoutMs() has passed.
  struct PollEntry {
    int fd;
    uint32_t events;  // kReadable | kWritable
  };
  int WakeFd() const;
  std::vector<PollEntry> PollSet() const;
  // Milliseconds until a timer or the idle hook is due (0: work is waiting),
  // kWaitInfinite when nothing is scheduled.
  uint32_t NextTimeoutMs() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat
