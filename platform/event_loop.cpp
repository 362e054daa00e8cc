/*
 * Runs posted tasks, descriptor handlers, timers and an idle task on one thread, sleeping in poll
 * between them. PumpOnce is a single pass in that order; Run and RunUntil repeat it and may be
 * nested inside a handler or task. Post and Quit can come from other threads, because the queue
 * has a mutex, the quit state is atomic and an eventfd ends the sleep. Timers, watches and the
 * idle task have no lock and belong to the loop's thread. Callbacks may change these tables or
 * pump again, so passes work on snapshots and recheck each entry before using it.
 */
#include "platform/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

namespace plat {

namespace {
using Clock = std::chrono::steady_clock;
thread_local EventLoop* t_current = nullptr;

short ToPoll(uint32_t events) {
  short e = 0;
  if (events & EventLoop::kReadable) e |= POLLIN;
  if (events & EventLoop::kWritable) e |= POLLOUT;
  return e;
}

uint32_t FromPoll(short revents) {
  uint32_t e = 0;
  if (revents & POLLIN) e |= EventLoop::kReadable;
  if (revents & POLLOUT) e |= EventLoop::kWritable;
  if (revents & (POLLERR | POLLNVAL)) e |= EventLoop::kError;
  if (revents & POLLHUP) e |= EventLoop::kHangup;
  return e;
}

// Milliseconds from now until t, rounded up so that a wake-up is never early.
int64_t MsUntil(Clock::time_point t, Clock::time_point now) {
  if (t <= now) return 0;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - now).count();
  // 1001 microseconds become 2 ms, and 1000 stay 1 ms.
  return (us + 999) / 1000;
}
}  // namespace

struct EventLoop::Impl {
  struct Timer {
    uint32_t interval;
    bool periodic;
    Clock::time_point due;
    // Shared so that the function outlives its map entry when the task cancels its own timer.
    std::shared_ptr<Task> task;
    // Set while a periodic task is on the stack, so a nested pass neither runs it again nor counts
    // it when choosing how long to sleep.
    bool running = false;
  };
  struct Watch {
    int fd;
    uint32_t events;
    FdHandler handler;
    // Cleared on removal; a pass that still holds the watch checks it before calling the handler.
    bool active = true;
    int dispatching = 0;    // handler frames on the stack
    uint64_t polledSeq = 0;  // the latest pass that polled it
  };

  int wakeFd = -1;
  std::mutex postMutex;
  std::deque<Task> posted;
  std::atomic<bool> quit{false};
  std::atomic<int> quitCode{0};
  int loopDepth = 0;

  std::map<TimerId, Timer> timers;
  TimerId nextTimer = 1;
  std::map<int, std::shared_ptr<Watch>> watches;
  uint64_t pollSeq = 0;

  std::shared_ptr<Task> idleTask;
  uint32_t idleInterval = 0;
  Clock::time_point lastIdle{};
  bool idlePending = true;
  bool idleRunning = false;

  bool HavePosted() {
    std::lock_guard<std::mutex> lock(postMutex);
    return !posted.empty();
  }

  Clock::time_point IdleDue() const { return lastIdle + std::chrono::milliseconds(idleInterval); }
  bool IdleWanted() const { return idleTask && idlePending && !idleRunning; }

  // How long a pass may sleep: -1 for ever.
  int64_t WaitBound(Clock::time_point now, int64_t limit) {
    auto bound = [&](int64_t ms) {
      // A negative limit means no bound yet, so the first candidate replaces it. With a limit of
      // 100, a timer due in 30 ms and idle due in 50, the result is 30.
      if (limit < 0 || ms < limit) limit = ms;
    };
    if (HavePosted()) bound(0);
    for (const auto& [id, t] : timers)
      if (!t.running) bound(MsUntil(t.due, now));
    if (IdleWanted()) bound(MsUntil(IdleDue(), now));
    return limit;
  }

  void Wake() {
    uint64_t one = 1;
    ssize_t r;
    do {
      r = ::write(wakeFd, &one, sizeof one);
    } while (r < 0 && errno == EINTR);
    // EAGAIN: the counter is full, so the loop is awake anyway.
  }

  void DrainWake() {
    uint64_t value;
    while (::read(wakeFd, &value, sizeof value) < 0 && errno == EINTR) {
    }
  }

  bool RunPosted() {
    size_t budget;  // only what was queued when the pass began: a task that posts does not starve the rest
    {
      std::lock_guard<std::mutex> lock(postMutex);
      budget = posted.size();
    }
    bool ran = false;
    while (budget-- > 0) {
      Task task;
      {
        std::lock_guard<std::mutex> lock(postMutex);
        if (posted.empty()) break;  // a nested pass took them
        task = std::move(posted.front());
        posted.pop_front();
      }
      // Called with the mutex released, so the task can itself call Post or pump the loop.
      if (task) task();
      ran = true;
    }
    return ran;
  }

  bool RunTimers() {
    auto now = Clock::now();
    // The due timers are collected first because their tasks may add or cancel timers while this
    // runs. Sorting orders them by due time, then by id.
    std::vector<std::pair<Clock::time_point, TimerId>> due;
    for (const auto& [id, t] : timers)
      if (!t.running && t.due <= now) due.emplace_back(t.due, id);
    std::sort(due.begin(), due.end());
    bool ran = false;
    for (const auto& [when, id] : due) {
      auto it = timers.find(id);
      // An earlier task may have cancelled this timer, or a nested pass may have run it and moved
      // its due time on.
      if (it == timers.end() || it->second.running || it->second.due > now) continue;
      std::shared_ptr<Task> task = it->second.task;
      bool periodic = it->second.periodic;
      if (periodic) {
        auto& t = it->second;
        t.due += std::chrono::milliseconds(t.interval);
        // Keeps the rhythm unless a whole interval was missed. With interval 10 and due 100,
        // running at 103 sets 110, but running at 125 sets 135 instead of firing a burst to catch
        // up.
        if (t.due <= now) t.due = now + std::chrono::milliseconds(t.interval);
        t.running = true;
      } else {
        // Erased before it runs, so a nested pass cannot fire a one-shot timer twice.
        timers.erase(it);
      }
      (*task)();
      ran = true;
      if (periodic) {
        auto again = timers.find(id);  // it may have been cancelled meanwhile
        if (again != timers.end()) again->second.running = false;
      }
    }
    return ran;
  }

  void Remove(int fd) {
    auto it = watches.find(fd);
    if (it == watches.end()) return;
    it->second->active = false;
    watches.erase(it);
  }
};

EventLoop::EventLoop() : m_impl(std::make_unique<Impl>()) {
  // Non-blocking, so neither a full counter in Wake nor an empty one in DrainWake can stall the
  // thread.
  m_impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_impl->wakeFd < 0) {
    std::perror("eventfd");
    std::abort();
  }
  // The first loop made on a thread stays its current one until destroyed; later ones do not
  // displace it.
  if (!t_current) t_current = this;
}

EventLoop::~EventLoop() {
  if (t_current == this) t_current = nullptr;
  ::close(m_impl->wakeFd);
}

EventLoop* EventLoop::Current() { return t_current; }

void EventLoop::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(m_impl->postMutex);
    m_impl->posted.push_back(std::move(task));
  }
  m_impl->Wake();
}

EventLoop::TimerId EventLoop::AddTimer(uint32_t intervalMs, bool periodic, Task task) {
  if (periodic && intervalMs == 0) intervalMs = 1;  // 0 would never let the loop sleep
  TimerId id = m_impl->nextTimer++;
  Impl::Timer t{intervalMs, periodic, Clock::now() + std::chrono::milliseconds(intervalMs),
                std::make_shared<Task>(std::move(task))};
  m_impl->timers.emplace(id, std::move(t));
  return id;
}

void EventLoop::CancelTimer(TimerId id) { m_impl->timers.erase(id); }

bool EventLoop::WatchFd(int fd, uint32_t events, FdHandler handler) {
  // One watch per descriptor: a second call for the same fd is refused and leaves the first in
  // place.
  if (fd < 0 || !handler || m_impl->watches.count(fd)) return false;
  auto w = std::make_shared<Impl::Watch>();
  w->fd = fd;
  // Errors and hangups need no request, since poll reports them regardless.
  w->events = events & (kReadable | kWritable);
  w->handler = std::move(handler);
  m_impl->watches.emplace(fd, std::move(w));
  return true;
}

bool EventLoop::ModifyFd(int fd, uint32_t events) {
  auto it = m_impl->watches.find(fd);
  if (it == m_impl->watches.end()) return false;
  it->second->events = events & (kReadable | kWritable);
  return true;
}

void EventLoop::UnwatchFd(int fd) { m_impl->Remove(fd); }

void EventLoop::SetIdle(uint32_t minIntervalMs, Task task) {
  m_impl->idleInterval = minIntervalMs;
  m_impl->idleTask = task ? std::make_shared<Task>(std::move(task)) : nullptr;
  m_impl->idlePending = true;
}

bool EventLoop::PumpOnce(uint32_t timeoutMs) {
  Impl& d = *m_impl;
  auto now = Clock::now();
  int64_t wait = d.WaitBound(now, timeoutMs == kWaitInfinite ? -1 : timeoutMs);
  // Taken before the sleep: idle work runs in this pass only if it was wanted both now and after
  // the other work.
  const bool idleWanted = d.IdleWanted();

  std::vector<pollfd> pfds;
  std::vector<std::shared_ptr<Impl::Watch>> polled;
  pfds.reserve(d.watches.size() + 1);
  polled.reserve(d.watches.size());
  pfds.push_back({d.wakeFd, POLLIN, 0});
  const uint64_t seq = ++d.pollSeq;
  for (auto& [fd, w] : d.watches) {
    if (w->dispatching > 0) continue;  // its handler is running further up the stack
    pfds.push_back({fd, ToPoll(w->events), 0});
    w->polledSeq = seq;
    polled.push_back(w);
  }
  int n = ::poll(pfds.data(), pfds.size(), wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, INT_MAX)));
  if (n < 0) return false;  // EINTR: the caller pumps again

  bool ran = false;
  if (pfds[0].revents & POLLIN) d.DrainWake();
  ran |= d.RunPosted();

  for (size_t i = 0; i < polled.size(); ++i) {
    short revents = pfds[i + 1].revents;
    if (!revents) continue;
    const auto& w = polled[i];
    // Unwatched meanwhile, or a nested pass polled it later and knows better.
    if (!w->active || w->polledSeq != seq) continue;
    // Uses the watch's present events, not those polled: if an earlier handler dropped kWritable
    // through ModifyFd, a writable result is discarded here.
    uint32_t events = FromPoll(revents) & (w->events | kError | kHangup);
    if (!events) continue;
    ++w->dispatching;
    w->handler(w->fd, events);
    --w->dispatching;
    ran = true;
    // An invalid descriptor would make every later poll return at once, so the watch is dropped
    // after its handler has been told.
    if ((revents & POLLNVAL) && w->active) d.Remove(w->fd);
  }

  ran |= d.RunTimers();

  if (ran) {
    // Any work re-arms the idle task, which otherwise runs once and then waits for new activity.
    d.idlePending = true;
  } else if (idleWanted && d.IdleWanted() && Clock::now() >= d.IdleDue()) {
    std::shared_ptr<Task> idle = d.idleTask;
    d.idleRunning = true;
    d.lastIdle = Clock::now();
    (*idle)();
    d.idleRunning = false;
    d.idlePending = false;
    ran = true;
  }
  return ran;
}

int EventLoop::Run() {
  Impl& d = *m_impl;
  ++d.loopDepth;
  while (!d.quit.load()) PumpOnce(kWaitInfinite);
  int code = d.quitCode.load();
  // A quit ends every nested loop: inner ones leave the flag set for their callers, and the
  // outermost clears it so that a later Run can start.
  if (--d.loopDepth == 0) d.quit = false;
  return code;
}

// The condition is tested before the quit flag, so it wins when both hold. A timeout of 0 tests
// the condition without pumping.
bool EventLoop::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  Impl& d = *m_impl;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  ++d.loopDepth;
  bool result = false;
  bool quitting = false;
  for (;;) {
    if (done()) {
      result = true;
      break;
    }
    if (d.quit.load()) {
      quitting = true;
      break;
    }
    uint32_t slice = kWaitInfinite;
    if (timeoutMs != kWaitInfinite) {
      int64_t left = MsUntil(deadline, Clock::now());
      if (left == 0) {
        result = done();
        break;
      }
      // The cap keeps a long finite wait from being taken for kWaitInfinite.
      slice = static_cast<uint32_t>(std::min<int64_t>(left, kWaitInfinite - 1));
    }
    PumpOnce(slice);
  }
  // A quit that did not end this call stays pending for whichever loop runs next.
  if (--d.loopDepth == 0 && quitting) d.quit = false;
  return result;
}

void EventLoop::Quit(int code) {
  // The code is stored before the flag, so a loop that sees the flag also sees its code.
  m_impl->quitCode = code;
  m_impl->quit = true;
  m_impl->Wake();
}

bool EventLoop::QuitRequested() const { return m_impl->quit.load(); }
int EventLoop::QuitCode() const { return m_impl->quitCode.load(); }
void EventLoop::ClearQuit() { m_impl->quit = false; }

int EventLoop::WakeFd() const { return m_impl->wakeFd; }

// Gives the descriptors a pass would poll, for a caller that does its own waiting; NextTimeoutMs
// gives the matching time limit. Watches whose handler is running are left out, as in PumpOnce.
std::vector<EventLoop::PollEntry> EventLoop::PollSet() const {
  std::vector<PollEntry> set{{m_impl->wakeFd, kReadable}};
  for (const auto& [fd, w] : m_impl->watches)
    if (w->dispatching == 0) set.push_back({fd, w->events});
  return set;
}

uint32_t EventLoop::NextTimeoutMs() const {
  int64_t ms = m_impl->WaitBound(Clock::now(), -1);
  if (ms < 0) return kWaitInfinite;
  return static_cast<uint32_t>(std::min<int64_t>(ms, kWaitInfinite - 1));
}

}  // namespace plat
