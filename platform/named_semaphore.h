// Named counting semaphores shared between processes of one user.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include "platform/named_mutex.h"

namespace plat {

class NamedSemaphore {
 public:
  // Creates the semaphore, or opens the existing one as it is (the counts given
  // then do not apply). Null when 0 <= initialCount <= maximumCount, 0 < maximumCount
  // does not hold, or on failure. It exists while any handle in any process is open.
  static std::unique_ptr<NamedSemaphore> Create(std::string_view name, int32_t initialCount,
                                                int32_t maximumCount,
                                                bool* alreadyExisted = nullptr);
  static std::unique_ptr<NamedSemaphore> Open(std::string_view name);

  ~NamedSemaphore();
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Adds count (> 0); refused (false, nothing changed) when it would pass the maximum.
  bool Release(int32_t count = 1, int32_t* previousCount = nullptr);
  // Takes one: Signalled or TimedOut.
  WaitResult Wait(uint32_t timeoutMs);
  // The current count, without changing it.
  int32_t Count() const;

  struct Impl;

 private:
  explicit NamedSemaphore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat
