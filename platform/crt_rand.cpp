/*
 * Steps one process-wide state with compare-and-swap, so concurrent draws take successive steps.
 */
#include "platform/crt_rand.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<uint32_t> g_state{1};
}

int32_t CrtRand() {
  uint32_t old = g_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = old * 214013u + 2531011u;
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  // From state 1 the next state is 2745024, which returns 41.
  return static_cast<int32_t>((next >> 16) & 0x7FFFu);
}

void CrtSrand(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }
uint32_t CrtRandState() { return g_state.load(std::memory_order_relaxed); }
}  // namespace plat
