// A semaphore is a small file in the runtime folder ("sem-<name>.block"),
// mapped shared, holding the count and the maximum; waiters sleep on the count
// with a process-shared futex. A futex has no lock that a dying process could
// leave held, so a holder that is killed mid-call cannot wedge the others. The
// guard and presence files of named_object.h give the object the system's
// lifetime: it lives while any handle is open, and the next Create after the
// last handle starts afresh.
#include "platform/named_semaphore.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/named_object.h"

namespace plat {

namespace {

constexpr uint32_t kMagic = 0x53454D31;  // "SEM1"

struct Block {
  std::atomic<uint32_t> magic;
  std::atomic<int32_t> count;
  int32_t maximum;
};
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

long Futex(std::atomic<int32_t>* addr, int op, int32_t val, const timespec* ts, uint32_t mask) {
  return ::syscall(SYS_futex, reinterpret_cast<int32_t*>(addr), op, val, ts, nullptr, mask);
}

Block* MapBlock(int fd) {
  void* p = ::mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<Block*>(p);
}

// Opens the existing block; guard held.
Block* OpenBlock(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  Block* b = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size >= static_cast<off_t>(sizeof(Block)))
    b = MapBlock(fd);
  ::close(fd);
  if (b && (b->magic.load(std::memory_order_acquire) != kMagic || b->maximum <= 0)) {
    ::munmap(b, sizeof(Block));
    b = nullptr;
  }
  return b;
}

// Makes a new block, replacing whatever a dead process left; guard held.
Block* CreateBlock(const std::filesystem::path& path, int32_t initial, int32_t maximum) {
  ::unlink(path.c_str());  // a waiter of the old object must not share the new one
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  Block* b = nullptr;
  if (::ftruncate(fd, sizeof(Block)) == 0) b = MapBlock(fd);
  ::close(fd);
  if (!b) {
    ::unlink(path.c_str());
    return nullptr;
  }
  b->count.store(initial, std::memory_order_relaxed);
  b->maximum = maximum;
  b->magic.store(kMagic, std::memory_order_release);
  return b;
}

}  // namespace

struct NamedSemaphore::Impl {
  detail::ObjectFiles files;
  int presenceFd = -1;
  Block* block = nullptr;

  ~Impl() {
    if (block) ::munmap(block, sizeof(Block));
    if (presenceFd < 0) return;  // never fully opened
    bool guarded = files.LockGuard();
    bool last = files.DropHandle(presenceFd);
    if (!guarded) return;
    if (last) {
      files.RemoveFiles({".block"});
    } else {
      files.UnlockGuard();
    }
  }
};

NamedSemaphore::NamedSemaphore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
NamedSemaphore::~NamedSemaphore() = default;

namespace {
// Shared by Create and Open: create == false opens only an existing semaphore.
std::unique_ptr<NamedSemaphore::Impl> OpenImpl(std::string_view name, bool create, int32_t initial,
                                               int32_t maximum, bool* existed) {
  detail::SweepStaleObjectsOnce();
  auto impl = std::make_unique<NamedSemaphore::Impl>();
  if (!impl->files.Init("sem", name) || !impl->files.LockGuard()) return nullptr;
  bool others = impl->files.AnyHandle();
  if (!others && !create) {
    impl->files.RemoveFiles({".block"});
    return nullptr;
  }
  const auto path = impl->files.File(".block");
  impl->block = others ? OpenBlock(path) : CreateBlock(path, initial, maximum);
  if (impl->block) impl->presenceFd = impl->files.AddHandle(nullptr);
  if (!impl->block || impl->presenceFd < 0) {
    impl->presenceFd = -1;
    if (impl->block) ::munmap(impl->block, sizeof(Block));
    impl->block = nullptr;
    if (!others) {
      impl->files.RemoveFiles({".block"});
    } else {
      impl->files.UnlockGuard();
    }
    return nullptr;
  }
  impl->files.UnlockGuard();
  if (existed) *existed = others;
  return impl;
}
}  // namespace

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(std::string_view name, int32_t initialCount,
                                                       int32_t maximumCount, bool* alreadyExisted) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  auto impl = OpenImpl(name, true, initialCount, maximumCount, alreadyExisted);
  if (!impl) return nullptr;
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(impl)));
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(std::string_view name) {
  auto impl = OpenImpl(name, false, 0, 0, nullptr);
  if (!impl) return nullptr;
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(impl)));
}

bool NamedSemaphore::Release(int32_t count, int32_t* previousCount) {
  if (count <= 0) return false;
  Block* b = m_impl->block;
  int32_t c = b->count.load(std::memory_order_relaxed);
  do {
    if (c < 0 || count > b->maximum - c) return false;
  } while (!b->count.compare_exchange_weak(c, c + count, std::memory_order_release,
                                           std::memory_order_relaxed));
  if (previousCount) *previousCount = c;
  Futex(&b->count, FUTEX_WAKE, count, nullptr, 0);
  return true;
}

WaitResult NamedSemaphore::Wait(uint32_t timeoutMs) {
  Block* b = m_impl->block;
  timespec deadline{};
  if (timeoutMs != kWaitInfinite) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  for (;;) {
    int32_t c = b->count.load(std::memory_order_relaxed);
    while (c > 0) {
      if (b->count.compare_exchange_weak(c, c - 1, std::memory_order_acquire,
                                         std::memory_order_relaxed))
        return WaitResult::Signalled;
    }
    if (timeoutMs == 0) return WaitResult::TimedOut;
    // Sleeps only while the count is still 0; the deadline is absolute monotonic.
    long r = Futex(&b->count, FUTEX_WAIT_BITSET, 0,
                   timeoutMs == kWaitInfinite ? nullptr : &deadline, FUTEX_BITSET_MATCH_ANY);
    if (r != 0 && errno == ETIMEDOUT) {
      c = b->count.load(std::memory_order_relaxed);
      while (c > 0) {
        if (b->count.compare_exchange_weak(c, c - 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
          return WaitResult::Signalled;
      }
      return WaitResult::TimedOut;
    }
    if (r != 0 && errno != EAGAIN && errno != EINTR) return WaitResult::Failed;
  }
}

int32_t NamedSemaphore::Count() const { return m_impl->block->count.load(std::memory_order_acquire); }

}  // namespace plat
