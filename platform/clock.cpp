/*
 * Reads the monotonic clock as wrapping 32-bit milliseconds, so elapsed times need unsigned
 * subtraction, and wall time in seconds.
 */
#include "platform/clock.h"

#include <ctime>

namespace plat {
uint32_t MilliClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

int64_t Seconds() { return static_cast<int64_t>(::time(nullptr)); }
}  // namespace plat
