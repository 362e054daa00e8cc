#pragma once
#include <cstdint>

namespace plat {
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class WaitResult {
  Signalled,  // now owned / taken
  Abandoned,  // now owned; the previous holder died holding it
  TimedOut,
  Failed,
};
}  // namespace plat
