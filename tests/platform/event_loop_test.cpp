/*
 * Drives one thread's event loop with real pipes, threads and clocks and checks how it delivers
 * timers, posted tasks, descriptor events and an idle hook. The tests build a loop on the test
 * thread and pump it there with PumpOnce, RunUntil or Run, so handlers run on that thread and
 * record into plain locals captured by reference. Other threads only post or quit, and they are
 * joined before those locals go out of scope.
 */
#include "platform/event_loop.h"
#include "tests/support/blocked.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using plat::EventLoop;
using plat::kWaitInfinite;

namespace {
using Clock = std::chrono::steady_clock;

// Time asleep does not count on this clock, so a pump that blocks adds almost nothing while one
// that spins adds its whole wait. A reading of 1 s and 500000000 ns gives 1500.0.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Both ends are non-blocking, so reading an empty pipe fails at once instead of hanging the pump.
// If pipe2 fails, both ends stay -1 and the destructor closes nothing.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
  // The assertion returns from Put alone, so the calling test carries on with the failure
  // recorded.
  void Put(char c = 'x') const { ASSERT_EQ(write(w, &c, 1), 1); }
  int Take() const {
    char c;
    return read(r, &c, 1) == 1 ? c : -1;
  }
};
}  // namespace

TEST(EventLoop, CurrentIsTheThreadsLoop) {
  EXPECT_EQ(EventLoop::Current(), nullptr);
  {
    EventLoop loop;
    EXPECT_EQ(EventLoop::Current(), &loop);
    std::thread([] { EXPECT_EQ(EventLoop::Current(), nullptr); }).join();
  }
  EXPECT_EQ(EventLoop::Current(), nullptr);
}

TEST(EventLoop, OneShotAndPeriodicTimers) {
  EventLoop loop;
  int once = 0, ticks = 0, cancelledRuns = 0;
  loop.AddTimer(3, false, [&] { ++once; });
  auto periodic = loop.AddTimer(1, true, [&] { ++ticks; });
  auto cancelled = loop.AddTimer(2, false, [&] { ++cancelledRuns; });
  EXPECT_NE(periodic, 0u);
  loop.CancelTimer(cancelled);
  // The predicate ends the run and 10000 ms is only a ceiling. Ten ticks of the 1 ms timer take
  // longer than 3 ms, so by then the one-shot is due and the cancelled 2 ms timer would have been
  // too.
  ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 10; }, 10000));
  EXPECT_EQ(once, 1);
  EXPECT_EQ(cancelledRuns, 0);

  // A periodic timer may cancel itself from its own task.
  int selfCancelling = 0;
  // Declared before AddTimer because the task reads it by reference when it runs, after the
  // assignment. A copy taken at capture would still be 0.
  EventLoop::TimerId self = 0;
  self = loop.AddTimer(1, true, [&] {
    if (++selfCancelling == 3) loop.CancelTimer(self);
  });
  loop.CancelTimer(periodic);
  const int ticksAtCancel = ticks;
  // The predicate is never true, so this pumps for the full 30 ms. That leaves a 1 ms timer ample
  // time to tick again if either cancellation had not held.
  loop.RunUntil([] { return false; }, 30);
  EXPECT_EQ(ticks, ticksAtCancel);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(selfCancelling, 3);
}

TEST(EventLoop, PostedTasksFromOtherThreadsRunInOrderOnTheLoopThread) {
  EventLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> seen;
  bool wrongThread = false;
  constexpr int kCount = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i)
      loop.Post([&, i] {
        // No lock is needed: seen and wrongThread are touched by tasks on the loop's thread, and
        // the producer only posts. The index is captured by value because the task may run after
        // the producer's counter has moved on.
        seen.push_back(i);
        wrongThread |= std::this_thread::get_id() != loopThread;
      });
  });
  EXPECT_TRUE(loop.RunUntil([&] { return seen.size() == kCount; }, 20000));
  producer.join();
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

TEST(EventLoop, PostWakesAPumpBlockedForEver) {
  EventLoop loop;
  bool ran = false;
  const pid_t pumping = ::gettid();
  std::thread poster([&] {
    // Without this wait the task might already be queued when the pump starts, and the test would
    // pass without proving that Post wakes a sleeping pump.
    EXPECT_TRUE(testsupport::WaitUntilBlocked(pumping));  // the pump sleeps first
    loop.Post([&] { ran = true; });
  });
  EXPECT_TRUE(loop.PumpOnce(kWaitInfinite));
  EXPECT_TRUE(ran);
  poster.join();
}

TEST(EventLoop, IdlePumpBlocksInsteadOfSpinning) {
  EventLoop loop;
  double before = ThreadCpuMs();
  auto start = Clock::now();
  EXPECT_FALSE(loop.PumpOnce(200));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  // A pump that spun through the 200 ms would use about 200 ms of processor time, so the limit of
  // 50 tells the two apart with room for noise.
  EXPECT_LT(ThreadCpuMs() - before, 50);
  EXPECT_EQ(loop.NextTimeoutMs(), kWaitInfinite);
}

TEST(EventLoop, PipeReadinessHangupAndSelfUnwatch) {
  EventLoop loop;
  Pipe p;
  std::vector<uint32_t> events;
  std::string data;
  ASSERT_TRUE(loop.WatchFd(p.r, EventLoop::kReadable, [&](int fd, uint32_t ev) {
    events.push_back(ev);
    char buf[16];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, n);
    if (ev & EventLoop::kHangup) loop.UnwatchFd(fd);
  }));
  // A second watch on a descriptor is refused and the first handler stays in place, as the events
  // recorded below show.
  EXPECT_FALSE(loop.WatchFd(p.r, EventLoop::kReadable, [](int, uint32_t) {}));
  EXPECT_FALSE(loop.PumpOnce(0));
  p.Put('a');
  p.Put('b');
  EXPECT_TRUE(loop.PumpOnce(1000));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], EventLoop::kReadable);
  EXPECT_EQ(data, "ab");

  close(p.w);
  // Keeps the destructor from closing the number a second time, when it might belong to another
  // descriptor.
  p.w = -1;
  EXPECT_TRUE(loop.PumpOnce(1000));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1] & EventLoop::kHangup);
  EXPECT_FALSE(loop.PumpOnce(20));  // unwatched: nothing more
  EXPECT_EQ(events.size(), 2u);
}

TEST(EventLoop, WritableOnlyWhenAskedAndModifiable) {
  EventLoop loop;
  Pipe p;
  int calls = 0;
  uint32_t last = 0;
  // An empty pipe can be written at once, so the silence of the first pump comes from the zero
  // mask and not from the pipe's state.
  ASSERT_TRUE(loop.WatchFd(p.w, 0, [&](int, uint32_t ev) {
    ++calls;
    last = ev;
  }));
  EXPECT_FALSE(loop.PumpOnce(0));
  ASSERT_TRUE(loop.ModifyFd(p.w, EventLoop::kWritable));
  EXPECT_TRUE(loop.PumpOnce(0));
  EXPECT_EQ(last, EventLoop::kWritable);
  EXPECT_FALSE(loop.ModifyFd(p.r, EventLoop::kReadable));  // not watched
  EXPECT_EQ(calls, 1);
}

TEST(EventLoop, HandlerUnwatchingAnotherReadyDescriptorStopsItsDelivery) {
  EventLoop loop;
  Pipe a, b;
  a.Put();
  b.Put();
  int aCalls = 0, bCalls = 0;
  // The two handlers mirror each other, so the result does not depend on which runs first. If a
  // runs first, it empties its pipe and unwatches b, whose byte stays unread with nobody watching,
  // and the last pump finds nothing.
  loop.WatchFd(a.r, EventLoop::kReadable, [&](int, uint32_t) {
    ++aCalls;
    a.Take();
    loop.UnwatchFd(b.r);
  });
  loop.WatchFd(b.r, EventLoop::kReadable, [&](int, uint32_t) {
    ++bCalls;
    b.Take();
    loop.UnwatchFd(a.r);
  });
  EXPECT_TRUE(loop.PumpOnce(1000));
  // Both were ready in the same pass; whichever ran first removed the other.
  EXPECT_EQ(aCalls + bCalls, 1);
  EXPECT_FALSE(loop.PumpOnce(0));
}

TEST(EventLoop, ClosedDescriptorIsReportedOnceAndDropped) {
  EventLoop loop;
  int fds[2];
  // Uses bare descriptors because the Pipe destructor would close them again after the test has
  // closed them behind the loop's back.
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  int calls = 0;
  uint32_t seen = 0;
  loop.WatchFd(fds[0], EventLoop::kReadable, [&](int, uint32_t ev) {
    ++calls;
    seen = ev;
  });
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(loop.PumpOnce(1000));
  EXPECT_TRUE(seen & EventLoop::kError);
  EXPECT_FALSE(loop.PumpOnce(0));
  EXPECT_EQ(calls, 1);
}

TEST(EventLoop, NestedPumpDeliversEachEventOnceAndNeverReentersAHandler) {
  EventLoop loop;
  Pipe a, b;
  a.Put();
  b.Put();
  int depth = 0, maxDepth = 0, aCalls = 0, bCalls = 0, timerRuns = 0, timerDepth = 0;
  auto handler = [&](const Pipe& p, int& calls) {
    return [&](int, uint32_t) {
      ++calls;
      maxDepth = std::max(maxDepth, ++depth);
      // Only the outermost handler pumps, which bounds the nesting. Its own byte is still unread
      // meanwhile, so re-entry would show as a second call: if a starts, b runs at depth 2, and
      // only then does a take its byte.
      if (depth == 1) {
        // A modal loop that runs before this handler consumes its own byte.
        for (int i = 0; i < 5; ++i) loop.PumpOnce(5);
      }
      p.Take();
      --depth;
    };
  };
  loop.WatchFd(a.r, EventLoop::kReadable, handler(a, aCalls));
  loop.WatchFd(b.r, EventLoop::kReadable, handler(b, bCalls));
  loop.AddTimer(0, true, [&] {
    ++timerRuns;
    if (++timerDepth == 1) loop.PumpOnce(0);
    --timerDepth;
  });
  EXPECT_TRUE(loop.PumpOnce(1000));
  EXPECT_EQ(aCalls, 1);
  EXPECT_EQ(bCalls, 1);
  EXPECT_EQ(maxDepth, 2);  // the other descriptor ran nested, neither re-entered
  EXPECT_EQ(a.Take(), -1);
  EXPECT_EQ(b.Take(), -1);
  EXPECT_GE(timerRuns, 1);
  EXPECT_LE(timerDepth, 0);
}

TEST(EventLoop, NestedPumpTakesPostedTasksWithoutRepeatingThem) {
  EventLoop loop;
  std::vector<int> order;
  loop.Post([&] {
    order.push_back(1);
    // Tasks 2 and 3 run inside task 1 here, until a pump finds nothing. The outer pump must not
    // run them again from a batch it had already picked up.
    while (loop.PumpOnce(0)) {
    }
  });
  loop.Post([&] { order.push_back(2); });
  loop.Post([&] { order.push_back(3); });
  EXPECT_TRUE(loop.PumpOnce(0));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoop, QuitEndsNestedLoopsAndRunReturnsTheCode) {
  EventLoop loop;
  bool innerEnded = false;
  loop.Post([&] {
    // With a predicate that is never true and no time limit, only a quit can end this call, and it
    // then returns false.
    bool done = loop.RunUntil([] { return false; }, kWaitInfinite);  // a modal loop
    innerEnded = !done;
  });
  const pid_t running = ::gettid();
  std::thread quitter([&] {
    EXPECT_TRUE(testsupport::WaitUntilBlocked(running));  // inside the modal loop's wait
    loop.Quit(7);
  });
  EXPECT_EQ(loop.Run(), 7);
  quitter.join();
  EXPECT_TRUE(innerEnded);
  EXPECT_FALSE(loop.QuitRequested());  // consumed by the outermost loop

  // Usable again afterwards.
  loop.Post([&] { loop.Quit(3); });
  EXPECT_EQ(loop.Run(), 3);
}

TEST(EventLoop, IdleRunsAfterWorkAtMostOncePerInterval) {
  EventLoop loop;
  int idles = 0, ticks = 0;
  loop.SetIdle(20, [&] { ++idles; });
  auto start = Clock::now();
  loop.AddTimer(1, true, [&] { ++ticks; });
  ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 100; }, 20000));
  auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(idles, 1);
  // The extra one allows for a run at the very start: 100 ms elapsed permits at most 100 / 20 + 1
  // = 6.
  EXPECT_LE(idles, elapsedMs / 20 + 1);

  // With nothing else to do the pump waits for the idle hook rather than for ever.
  EventLoop quiet;
  int quietIdles = 0;
  quiet.SetIdle(10, [&] { ++quietIdles; });
  EXPECT_TRUE(quiet.PumpOnce(kWaitInfinite));
  EXPECT_EQ(quietIdles, 1);
  EXPECT_EQ(quiet.NextTimeoutMs(), kWaitInfinite);  // idle again only after new work
  quiet.Post([] {});
  EXPECT_EQ(quiet.NextTimeoutMs(), 0u);
}

TEST(EventLoop, ExternalDriverHooks) {
  EventLoop loop;
  auto set = loop.PollSet();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].fd, loop.WakeFd());
  Pipe p;
  loop.WatchFd(p.r, EventLoop::kReadable, [&](int, uint32_t) { p.Take(); });
  EXPECT_EQ(loop.PollSet().size(), 2u);

  loop.AddTimer(5000, false, [] {});
  uint32_t next = loop.NextTimeoutMs();
  EXPECT_GT(next, 0u);
  EXPECT_LE(next, 5000u);

  // Joined at once so that the post is complete before the zero-timeout poll looks at the wake
  // descriptor.
  std::thread([&] { loop.Post([] {}); }).join();
  pollfd pfd{loop.WakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 0), 1);
  EXPECT_TRUE(loop.PumpOnce(0));
}
