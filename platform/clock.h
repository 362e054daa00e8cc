// Clocks in place of the system's millisecond tick and time().
#pragma once
#include <cstdint>

namespace plat {
// Milliseconds since an arbitrary start; wraps at 2^32 like the original tick count.
uint32_t MilliClock();
// Seconds since the epoch.
int64_t Seconds();
}  // namespace plat
