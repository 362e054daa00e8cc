// Named mutexes shared between processes of one user: lock files in the runtime
// folder held with flock, so a holder that dies releases them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "platform/wait.h"

namespace plat {

class NamedMutex {
 public:
  // Creates the mutex, or opens it when another handle has it open already
  // (*alreadyExisted tells which). initiallyOwned makes the calling thread the
  // owner of a new mutex; an existing one is opened as it is. Null on failure
  // (empty name, runtime folder refused).
  static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initiallyOwned,
                                            bool* alreadyExisted = nullptr);
  // Opens a mutex that some handle has open; null when there is none.
  static std::unique_ptr<NamedMutex> Open(std::string_view name);
  // Does any handle (in any process) have this mutex open?
  static bool Exists(std::string_view name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Recursive for the owning thread. timeoutMs: 0 polls, kWaitInfinite waits for ever.
  // Abandoned: now owned, but the previous owner's process died holding it (or
  // closed its last handle while owning it).
  WaitResult Wait(uint32_t timeoutMs);
  // False when this thread does not own it.
  bool Release();
  const std::string& Name() const { return m_name; }

  // Handles do not survive fork: a forked child opens its own.
  struct Impl;

 private:
  explicit NamedMutex(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> m_impl;
  std::string m_name;
};

}  // namespace plat
