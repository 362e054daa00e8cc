/*
 * Checks a counting semaphore that processes share by name: which counts it accepts, how Release
 * and Wait move the count, how long the object lives and whom a release wakes. Count is read
 * between steps to show that a refused call changed nothing. The later tests make sure a waiter is
 * truly blocked before releasing, so that they prove a wake-up and not merely a unit already
 * there.
 */
#include "platform/named_semaphore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/platform/support/child.h"
#include "tests/support/blocked.h"

using plat::kWaitInfinite;
using plat::NamedSemaphore;
using plat::WaitResult;
using testsupport::RunChild;
using testsupport::UniqueName;

TEST(NamedSemaphore, CreateRefusesInconsistentCounts) {
  struct Case {
    int32_t initial, maximum;
    // The initial count may equal the maximum, as in 1/1, but not exceed it or be negative, and
    // the maximum must be above zero.
    bool ok;
  } cases[] = {{0, 1, true}, {1, 1, true}, {0, 200, true}, {2, 1, false},
               {-1, 5, false}, {0, 0, false}, {0, -3, false}};
  for (const auto& c : cases) {
    auto s = NamedSemaphore::Create(UniqueName("counts"), c.initial, c.maximum);
    EXPECT_EQ(s != nullptr, c.ok) << c.initial << "/" << c.maximum;
    if (s) {
      EXPECT_EQ(s->Count(), c.initial);
    }
  }
}

TEST(NamedSemaphore, ReleaseStopsAtMaximumAndReportsPreviousCount) {
  auto s = NamedSemaphore::Create(UniqueName("Server Input Semaphore"), 0, 3);
  ASSERT_NE(s, nullptr);
  int32_t prev = -1;
  EXPECT_TRUE(s->Release(1, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_TRUE(s->Release(2, &prev));
  EXPECT_EQ(prev, 1);
  EXPECT_EQ(s->Count(), 3);
  EXPECT_EQ(s->Count(), 3);  // reading takes nothing
  // Reset so that the check after the refused release can show that the previous count is not
  // written on failure.
  prev = -1;
  EXPECT_FALSE(s->Release(1, &prev));
  EXPECT_EQ(prev, -1);
  EXPECT_EQ(s->Count(), 3);
  EXPECT_FALSE(s->Release(0));
  EXPECT_FALSE(s->Release(-1));

  // Takes the count from 3 to 2. The two waits after the refused release bring it to 1 and then 0,
  // and the next ones time out.
  ASSERT_EQ(s->Wait(0), WaitResult::Signalled);
  EXPECT_FALSE(s->Release(2));  // 2 + 2 > 3: refused whole, not clipped
  EXPECT_EQ(s->Count(), 2);
  EXPECT_EQ(s->Wait(kWaitInfinite), WaitResult::Signalled);
  EXPECT_EQ(s->Wait(5), WaitResult::Signalled);
  EXPECT_EQ(s->Wait(0), WaitResult::TimedOut);
  EXPECT_EQ(s->Wait(20), WaitResult::TimedOut);
  EXPECT_EQ(s->Count(), 0);
}

TEST(NamedSemaphore, OpenAndCreateShareTheObjectWhileAHandleLives) {
  const std::string name = UniqueName("RI RUZUZE VA DOROV SEMAPHORE");
  EXPECT_EQ(NamedSemaphore::Open(name), nullptr);
  bool existed = true;
  auto a = NamedSemaphore::Create(name, 0, 1, &existed);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(existed);
  // The existing object keeps its own counts.
  auto b = NamedSemaphore::Create(name, 5, 9, &existed);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(existed);
  // The object is still 0 of 1 despite the 5 and 9 just passed, so one release fills it and the
  // next is refused.
  EXPECT_TRUE(b->Release());
  EXPECT_FALSE(b->Release());
  EXPECT_EQ(a->Count(), 1);
  a.reset();
  b.reset();
  // The last handle gone, the name starts afresh.
  EXPECT_EQ(NamedSemaphore::Open(name), nullptr);
  auto c = NamedSemaphore::Create(name, 2, 4, &existed);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(c->Count(), 2);
}

TEST(NamedSemaphore, WorksAcrossProcesses) {
  const std::string toChild = UniqueName("Server Output Semaphore");
  const std::string toParent = UniqueName("Server Input Semaphore");
  auto out = NamedSemaphore::Create(toChild, 0, 200);
  auto in = NamedSemaphore::Create(toParent, 0, 200);
  ASSERT_TRUE(out && in);
  pid_t child = testsupport::Fork([&] {
    auto o = NamedSemaphore::Open(toChild);
    auto i = NamedSemaphore::Open(toParent);
    if (!o || !i) return 1;
    // Blocks until the parent releases, then answers with three units.
    if (o->Wait(kWaitInfinite) != WaitResult::Signalled) return 2;
    if (!i->Release(3)) return 3;
    return o->Count() == 0 ? 0 : 4;
  });
  // The count starts at 0, so the child can only be asleep in its wait here, and the release below
  // has to wake it from another process.
  EXPECT_TRUE(testsupport::WaitUntilBlocked(child));
  EXPECT_TRUE(out->Release());
  // One release of three units satisfies three separate waits, and the fourth finds none left.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(in->Wait(10000), WaitResult::Signalled);
  EXPECT_EQ(in->Wait(0), WaitResult::TimedOut);
  EXPECT_EQ(testsupport::WaitChild(child), 0);
  EXPECT_EQ(RunChild([&] {
              auto i = NamedSemaphore::Open(toParent);
              return i && i->Count() == 0 && i->Wait(10) == WaitResult::TimedOut ? 0 : 1;
            }),
            0);
}

TEST(NamedSemaphore, ReleaseWakesThreadsBlockedInWait) {
  auto s = NamedSemaphore::Create(UniqueName("wake"), 0, 10);
  ASSERT_NE(s, nullptr);
  std::vector<std::thread> waiters;
  std::atomic<int> got{0};
  std::atomic<pid_t> tids[4] = {};
  for (int k = 0; k < 4; ++k)
    waiters.emplace_back([&, k] {
      tids[k] = ::gettid();
      if (s->Wait(kWaitInfinite) == WaitResult::Signalled) ++got;
    });
  for (auto& tid : tids) {
    while (tid == 0) std::this_thread::yield();
    // All four threads must be asleep before the single release of 4, or some could take a unit
    // without ever being woken.
    EXPECT_TRUE(testsupport::WaitUntilBlocked(tid));
  }
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(s->Release(4));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(got, 4);
  EXPECT_EQ(s->Count(), 0);
}
