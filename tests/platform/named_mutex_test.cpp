/*
 * Checks a mutex that processes share by name: how long the name exists, who may release it, how
 * holds nest, when waits time out and what a waiter learns when the holder dies. Handles in the
 * test process are set against handles opened in forked children, which report through their exit
 * code: 0 for success, another number for the step that failed. Where the order between two
 * processes matters, one byte through a pipe marks the point reached. The last test covers the
 * files that named objects keep in the runtime directory.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/named_object.h"
#include "platform/named_semaphore.h"
#include "platform/runtime_dir.h"
#include "tests/platform/support/child.h"
#include "tests/support/blocked.h"

using plat::kWaitInfinite;
using plat::NamedMutex;
using plat::WaitResult;
using testsupport::RunChild;
using testsupport::UniqueName;

namespace {
// Measures the calling thread alone, so it has to be read on the thread that does the waiting,
// before and after the wait.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}
}  // namespace

TEST(NamedMutex, ExistsWhileAnyHandleIsOpenInAnyProcess) {
  const std::string name = UniqueName("Quillan City Data Mutex");
  EXPECT_FALSE(NamedMutex::Exists(name));
  EXPECT_EQ(NamedMutex::Open(name), nullptr);

  // Starts as the opposite of the expected answer, so a Create that left the flag untouched would
  // fail the check.
  bool existed = true;
  auto first = NamedMutex::Create(name, false, &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(NamedMutex::Exists(name));

  // Another process sees it, and its Create reports that it existed.
  EXPECT_EQ(RunChild([&] {
              bool e = false;
              auto m = NamedMutex::Create(name, true, &e);
              if (!m || !e || !NamedMutex::Exists(name) || !NamedMutex::Open(name)) return 1;
              return 0;
            }),
            0);

  auto second = NamedMutex::Create(name, false, &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  // The creator's handle has no special role: the name lasts until the second handle goes too.
  first.reset();
  EXPECT_TRUE(NamedMutex::Exists(name));
  second.reset();
  EXPECT_FALSE(NamedMutex::Exists(name));
  EXPECT_EQ(RunChild([&] { return NamedMutex::Exists(name) ? 1 : 0; }), 0);
}

TEST(NamedMutex, NamesStayDistinctAfterSanitising) {
  const std::string pid = std::to_string(getpid());
  // The short names differ only in punctuation or a path prefix, and the two long ones first
  // differ at their 300th character. Cleaning or shortening a name without keeping it distinct
  // would make some of them meet.
  const std::string names[] = {"a b" + pid, "a_b" + pid, "a+b" + pid, "a/b" + pid, "../a b" + pid,
                               std::string(300, 'x') + pid, std::string(299, 'x') + "y" + pid};
  // Every mutex stays open through the loop, so each new name is tested against all the earlier
  // ones.
  std::vector<std::unique_ptr<NamedMutex>> held;
  for (const auto& n : names) {
    EXPECT_FALSE(NamedMutex::Exists(n)) << n;
    bool existed = true;
    held.push_back(NamedMutex::Create(n, false, &existed));
    ASSERT_NE(held.back(), nullptr) << n;
    EXPECT_FALSE(existed) << n;
  }
  EXPECT_EQ(NamedMutex::Create("", false), nullptr);
}

TEST(NamedMutex, InitiallyOwnedOnlyWhenNew) {
  const std::string name = UniqueName("Server Process Mutex");
  auto owner = NamedMutex::Create(name, true);
  ASSERT_NE(owner, nullptr);
  // Held by this thread: another process cannot take it, nor can its own
  // initially-owned Create of the same name.
  EXPECT_EQ(RunChild([&] {
              // The child asks for initial ownership, but the object exists, so it gets a handle
              // and no hold: Release is refused and the wait runs out.
              bool existed = false;
              auto m = NamedMutex::Create(name, true, &existed);
              if (!m || !existed) return 1;
              if (m->Release()) return 2;  // not the owner
              return m->Wait(30) == WaitResult::TimedOut ? 0 : 3;
            }),
            0);
  EXPECT_TRUE(owner->Release());
  // Create took a single hold and the line above gave it back, so a second release has nothing to
  // undo.
  EXPECT_FALSE(owner->Release());
  EXPECT_EQ(RunChild([&] {
              auto m = NamedMutex::Open(name);
              // The whole chain of && is evaluated before the ?:, so 0 means that opening, taking
              // and releasing all succeeded.
              return m && m->Wait(0) == WaitResult::Signalled && m->Release() ? 0 : 1;
            }),
            0);
}

TEST(NamedMutex, RecursiveForOwnerAndRefusedToOthers) {
  auto m = NamedMutex::Create(UniqueName("recursive"), false);
  ASSERT_NE(m, nullptr);
  auto other = NamedMutex::Open(m->Name());  // a second handle, same object
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(m->Release());  // nobody owns it

  ASSERT_EQ(m->Wait(0), WaitResult::Signalled);
  // Holds belong to the thread and are counted on the object, not per handle. Three are now taken
  // through two handles, so the two releases further down leave one and another thread still times
  // out; the third frees the mutex.
  ASSERT_EQ(other->Wait(kWaitInfinite), WaitResult::Signalled);  // same thread: recursion
  ASSERT_EQ(m->Wait(10), WaitResult::Signalled);

  std::thread([&] {
    EXPECT_FALSE(m->Release());
    EXPECT_FALSE(other->Release());
    EXPECT_EQ(other->Wait(0), WaitResult::TimedOut);
    EXPECT_EQ(m->Wait(20), WaitResult::TimedOut);
  }).join();

  EXPECT_TRUE(m->Release());
  EXPECT_TRUE(other->Release());
  std::thread([&] { EXPECT_EQ(other->Wait(0), WaitResult::TimedOut); }).join();
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release());
  std::thread([&] {
    EXPECT_EQ(other->Wait(0), WaitResult::Signalled);
    EXPECT_TRUE(other->Release());
  }).join();
}

TEST(NamedMutex, InfiniteWaitWakesWhenAnotherThreadReleases) {
  auto m = NamedMutex::Create(UniqueName("handover"), true);
  ASSERT_NE(m, nullptr);
  std::atomic<bool> got{false};
  std::atomic<pid_t> tid{0};
  std::thread waiter([&] {
    // Published before the wait so that the test thread knows which thread to watch until it
    // blocks.
    tid = ::gettid();
    EXPECT_EQ(m->Wait(kWaitInfinite), WaitResult::Signalled);
    got = true;
    // The waiter has to release on its own thread, since a release from a thread that is not the
    // owner is refused.
    EXPECT_TRUE(m->Release());
  });
  while (tid == 0) std::this_thread::yield();
  // It blocks in the wait and stays there while the mutex is held.
  EXPECT_TRUE(testsupport::WaitUntilBlocked(tid));
  EXPECT_FALSE(got);
  EXPECT_TRUE(m->Release());
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(NamedMutex, AbandonedWhenHolderIsKilled) {
  const std::string name = UniqueName("abandoned");
  auto m = NamedMutex::Create(name, false);
  ASSERT_NE(m, nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = testsupport::Fork([&] {
    auto mine = NamedMutex::Open(name);
    if (!mine || mine->Wait(kWaitInfinite) != WaitResult::Signalled) return 1;
    char c = 1;
    // Written only once the mutex is held, so when the parent's read returns, its zero wait is
    // certain to meet a held mutex.
    if (write(ready[1], &c, 1) != 1) return 2;
    for (;;) pause();
  });
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(m->Wait(0), WaitResult::TimedOut);

  kill(child, SIGKILL);
  EXPECT_EQ(testsupport::WaitChild(child), -1);
  // An abandoned wait still hands over ownership, which is why the release that follows succeeds.
  // The child has been reaped by then, so it is certainly dead.
  EXPECT_EQ(m->Wait(kWaitInfinite), WaitResult::Abandoned);
  EXPECT_TRUE(m->Release());
  // A clean release clears the mark.
  EXPECT_EQ(m->Wait(0), WaitResult::Signalled);
  EXPECT_TRUE(m->Release());
}

TEST(NamedMutex, CrossProcessReleaseWakesInfiniteWaiter) {
  const std::string name = UniqueName("cross");
  auto m = NamedMutex::Create(name, false);
  ASSERT_NE(m, nullptr);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = testsupport::Fork([&] {
    auto mine = NamedMutex::Open(name);
    if (!mine || mine->Wait(kWaitInfinite) != WaitResult::Signalled) return 1;
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 2;
    return mine->Release() ? 0 : 3;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The child may release before or after the parent starts to wait, and the wait ends as
  // signalled either way.
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(m->Wait(kWaitInfinite), WaitResult::Signalled);
  EXPECT_EQ(testsupport::WaitChild(child), 0);
  EXPECT_TRUE(m->Release());
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST(NamedMutex, BoundedWaitDoesNotSpin) {
  const std::string name = UniqueName("nospin");
  auto m = NamedMutex::Create(name, true);
  ASSERT_NE(m, nullptr);
  // The wait is made in a child because this thread owns the mutex and would simply nest its hold.
  EXPECT_EQ(RunChild([&] {
              auto mine = NamedMutex::Open(name);
              double before = ThreadCpuMs();
              if (!mine || mine->Wait(300) != WaitResult::TimedOut) return 1;
              // A wait that spun would use close to 300 ms of processor time, far above the limit
              // of 100.
              return ThreadCpuMs() - before < 100 ? 0 : 2;
            }),
            0);
}

TEST(NamedObjects, SweepRemovesWhatKilledHoldersLeftAndKeepsLiveObjects) {
  const std::string dead = UniqueName("swept"), live = UniqueName("kept");
  auto filesOf = [](const std::string& name) {
    std::vector<std::string> found;
    const std::string safe = plat::SafeObjectName(name);
    for (const auto& e : std::filesystem::directory_iterator(plat::RuntimeDir())) {
      const std::string f = e.path().filename().string();
      // The dash before and the dot after keep a longer name that merely contains this one from
      // matching.
      if (f.find("-" + safe + ".") != std::string::npos) found.push_back(f);
    }
    return found;
  };
  auto keptMutex = NamedMutex::Create(live, true);
  auto keptSem = plat::NamedSemaphore::Create(live, 2, 5);
  ASSERT_TRUE(keptMutex && keptSem);
  EXPECT_EQ(RunChild([&] {
              // Ends without closing anything, like a killed process.
              auto m = NamedMutex::Create(dead, true).release();
              auto s = plat::NamedSemaphore::Create(dead, 1, 1).release();
              return m && s && !filesOf(dead).empty() ? 0 : 1;
            }),
            0);
  // Any other test process starting now may sweep the dead files first; either
  // way they must be gone after a sweep.
  const auto liveFiles = filesOf(live);

  plat::detail::SweepStaleObjects();
  EXPECT_TRUE(filesOf(dead).empty());
  EXPECT_EQ(filesOf(live), liveFiles);
  EXPECT_EQ(keptSem->Count(), 2);
  EXPECT_EQ(RunChild([&] {
              auto m = NamedMutex::Open(live);
              auto s = plat::NamedSemaphore::Open(live);
              return m && s && m->Wait(0) == WaitResult::TimedOut && s->Count() == 2 ? 0 : 1;
            }),
            0);
  // With the leftovers swept, the dead name must count as new and take the counts given here, not
  // the old 1 of 1.
  bool existed = true;
  auto fresh = plat::NamedSemaphore::Create(dead, 0, 3, &existed);
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(fresh->Count(), 0);
}
