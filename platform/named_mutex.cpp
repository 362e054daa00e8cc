// Layout: besides the guard and presence files (named_object.h) each mutex has
// "mutex-<name>.lock". A process whose thread owns the mutex holds an exclusive
// flock on it and has written its pid into it; a clean Release empties the file
// before unlocking. Finding the file non-empty on acquiring therefore means the
// previous owner died holding it (Abandoned).
//
// All handles of one name in a process share one state, so ownership belongs to
// a thread (recursive, like the system's mutexes) and threads of one process
// queue on a condition variable before one of them takes the file lock.
//
// Waiting across processes: an infinite wait blocks in flock; a bounded wait
// polls LOCK_NB with back-off from 50 us doubling to a cap of 5 ms, which needs
// no helper thread or signal and costs a few hundred wake-ups a second at most.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/named_object.h"

namespace plat {

namespace {

using detail::FlockRetry;
using Clock = std::chrono::steady_clock;

struct SharedState {
  detail::ObjectFiles files;
  std::string key;
  pid_t pid = 0;
  int presenceFd = -1;
  int lockFd = -1;
  int handles = 0;

  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  uint32_t count = 0;
  bool acquiring = false;  // a thread of this process is taking the file lock
};

// Process-wide registry of open mutexes. A forked child starts with an empty
// one: handles do not survive fork (the child opens its own).
std::mutex g_registryMutex;
std::map<std::string, SharedState*>* g_registry = nullptr;

void AtForkPrepare() { g_registryMutex.lock(); }
void AtForkParent() { g_registryMutex.unlock(); }
void AtForkChild() {
  g_registryMutex.unlock();
  g_registry = nullptr;  // the parent's states are left alone (leaked)
}

std::map<std::string, SharedState*>& Registry() {
  static bool hooked = [] {
    pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild);
    return true;
  }();
  (void)hooked;
  if (!g_registry) g_registry = new std::map<std::string, SharedState*>();
  return *g_registry;
}

// Takes the file lock; the deadline is absent for an infinite wait.
WaitResult LockFile(int fd, std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    if (FlockRetry(fd, LOCK_EX) != 0) return WaitResult::Failed;
  } else {
    auto backoff = std::chrono::microseconds(50);
    constexpr auto kCap = std::chrono::microseconds(5000);
    for (;;) {
      if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK) return WaitResult::Failed;
      auto now = Clock::now();
      if (now >= *deadline) return WaitResult::TimedOut;
      auto nap = std::min<Clock::duration>(backoff, *deadline - now);
      std::this_thread::sleep_for(nap);
      backoff = std::min(backoff * 2, kCap);
    }
  }
  struct stat st {};
  bool abandoned = ::fstat(fd, &st) == 0 && st.st_size > 0;
  std::string record = std::to_string(getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
    FlockRetry(fd, LOCK_UN);
    return WaitResult::Failed;
  }
  return abandoned ? WaitResult::Abandoned : WaitResult::Signalled;
}

void UnlockFile(int fd) {
  // Empty the record first: an empty file is what a clean release leaves.
  if (::ftruncate(fd, 0) != 0) {
    // Keep going: the next owner then sees Abandoned, which is the safe side.
  }
  FlockRetry(fd, LOCK_UN);
}

// Opens the named state for a new handle; registry mutex held.
SharedState* OpenState(std::string_view name, bool create, bool initiallyOwned, bool* existed) {
  auto& reg = Registry();
  std::string key(name);
  if (auto it = reg.find(key); it != reg.end()) {
    ++it->second->handles;
    if (existed) *existed = true;
    return it->second;
  }
  detail::SweepStaleObjectsOnce();
  auto* s = new SharedState();
  s->key = key;
  s->pid = getpid();
  if (!s->files.Init("mutex", name) || !s->files.LockGuard()) {
    delete s;
    return nullptr;
  }
  if (!create && !s->files.AnyHandle()) {
    s->files.RemoveFiles({".lock"});  // the guard we just made
    delete s;
    return nullptr;
  }
  bool others = false;
  s->presenceFd = s->files.AddHandle(&others);
  s->lockFd = s->presenceFd >= 0 ? detail::OpenObjectFile(s->files.File(".lock")) : -1;
  if (s->lockFd < 0) {
    if (s->presenceFd >= 0 && s->files.DropHandle(s->presenceFd))
      s->files.RemoveFiles({".lock"});
    s->files.UnlockGuard();
    delete s;
    return nullptr;
  }
  if (!others) {
    // A new mutex: nobody can hold the lock, and a record left by a process
    // that died with the last handle belongs to the old object.
    if (::ftruncate(s->lockFd, 0) != 0) {
    }
    if (initiallyOwned) {
      if (LockFile(s->lockFd, Clock::now()) == WaitResult::Signalled) {
        s->owner = std::this_thread::get_id();
        s->count = 1;
      }
    }
  }
  s->files.UnlockGuard();
  s->handles = 1;
  reg[key] = s;
  if (existed) *existed = others;
  return s;
}

void CloseState(SharedState* s) {
  if (s->pid != getpid()) {
    // Inherited through fork: only our copies of the descriptors go.
    ::close(s->lockFd);
    ::close(s->presenceFd);
    return;
  }
  std::lock_guard<std::mutex> reg(g_registryMutex);
  if (--s->handles > 0) return;
  Registry().erase(s->key);
  // Closing while owned leaves the pid record: the next owner sees Abandoned,
  // as when an owning thread ends without releasing.
  bool guarded = s->files.LockGuard();
  ::close(s->lockFd);
  bool last = s->files.DropHandle(s->presenceFd);
  if (guarded) {
    if (last)
      s->files.RemoveFiles({".lock"});
    else
      s->files.UnlockGuard();
  }
  delete s;
}

}  // namespace

struct NamedMutex::Impl {
  SharedState* state = nullptr;
  ~Impl() {
    if (state) CloseState(state);
  }
};

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl, std::string name)
    : m_impl(std::move(impl)), m_name(std::move(name)) {}

NamedMutex::~NamedMutex() = default;

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initiallyOwned,
                                               bool* alreadyExisted) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  bool existed = false;
  SharedState* s = OpenState(name, true, initiallyOwned, &existed);
  if (!s) return nullptr;
  if (alreadyExisted) *alreadyExisted = existed;
  auto impl = std::make_unique<Impl>();
  impl->state = s;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl), std::string(name)));
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  SharedState* s = OpenState(name, false, false, nullptr);
  if (!s) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->state = s;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl), std::string(name)));
}

bool NamedMutex::Exists(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  if (Registry().count(std::string(name))) return true;
  detail::ObjectFiles files;
  if (!files.Init("mutex", name) || !files.LockGuard()) return false;
  bool any = files.AnyHandle();
  if (any)
    files.UnlockGuard();
  else
    files.RemoveFiles({".lock"});  // the guard we just made
  return any;
}

WaitResult NamedMutex::Wait(uint32_t timeoutMs) {
  SharedState* s = m_impl->state;
  if (s->pid != getpid()) return WaitResult::Failed;
  const auto self = std::this_thread::get_id();
  std::optional<Clock::time_point> deadline;
  if (timeoutMs != kWaitInfinite) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

  std::unique_lock<std::mutex> lk(s->m);
  if (s->owner == self) {
    if (s->count == UINT32_MAX) return WaitResult::Failed;
    ++s->count;
    return WaitResult::Signalled;
  }
  auto free = [s] { return s->owner == std::thread::id() && !s->acquiring; };
  if (!deadline) {
    s->cv.wait(lk, free);
  } else if (!s->cv.wait_until(lk, *deadline, free)) {
    return WaitResult::TimedOut;
  }
  s->acquiring = true;
  lk.unlock();
  WaitResult r = LockFile(s->lockFd, deadline);
  lk.lock();
  s->acquiring = false;
  if (r == WaitResult::Signalled || r == WaitResult::Abandoned) {
    s->owner = self;
    s->count = 1;
  } else {
    s->cv.notify_one();
  }
  return r;
}

bool NamedMutex::Release() {
  SharedState* s = m_impl->state;
  if (s->pid != getpid()) return false;
  std::lock_guard<std::mutex> lk(s->m);
  if (s->owner != std::this_thread::get_id() || s->count == 0) return false;
  if (--s->count > 0) return true;
  UnlockFile(s->lockFd);
  s->owner = std::thread::id();
  s->cv.notify_one();
  return true;
}

}  // namespace plat
