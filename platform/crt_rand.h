// The C run-time generator the game's draws depend on (state * 214013 + 2531011,
// result bits 16-30, initial state 1). The C library's generator is never used.
#pragma once
#include <cstdint>

namespace plat {
int32_t CrtRand();              // 0..32767
void CrtSrand(uint32_t seed);   // state = seed
uint32_t CrtRandState();
}  // namespace plat
