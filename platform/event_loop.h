// One event loop per thread that owns windows: posted messages, timers,
// descriptor readiness and an idle hook. It blocks in poll when idle.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "platform/wait.h"

namespace plat {

class EventLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  enum FdEvents : uint32_t { kReadable = 1, kWritable = 2, kError = 4, kHangup = 8 };
  using FdHandler = std::function<void(int fd, uint32_t events)>;

  EventLoop();   // becomes this thread's loop
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The loop of the calling thread, or null.
  static EventLoop* Current();

  // Thread-safe: queue a task for the loop's thread and wake it.
  void Post(Task task);

  // Loop thread only. A one-shot timer is gone after it fires.
  TimerId AddTimer(uint32_t intervalMs, bool periodic, Task task);
  void CancelTimer(TimerId id);

  // Loop thread only. events: kReadable | kWritable; the handler receives what
  // is ready (kError and kHangup are always reported).
  bool WatchFd(int fd, uint32_t events, FdHandler handler);
  bool ModifyFd(int fd, uint32_t events);
  void UnwatchFd(int fd);

  // Called when a pass found nothing to do, at most once every minIntervalMs.
  void SetIdle(uint32_t minIntervalMs, Task task);

  // One pass: waits at most timeoutMs (kWaitInfinite: until something happens)
  // and runs what is ready. Re-entrant: a handler may pump again (modal loops).
  // Returns true when something ran.
  bool PumpOnce(uint32_t timeoutMs);
  // Pumps until Quit is called (or until done() says so), then returns the code.
  int Run();
  bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs);
  void Quit(int code = 0);
  bool QuitRequested() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat
