// The engine's two generators, one state of each per thread. Their draw order
// is behaviour: clients replay a turn from the seeds the server sends.
#pragma once
#include <cstdint>

namespace randomstate {
// The states; only the functions below touch them. Inline: the month draws
// at nearly every tile, mostly with a constant range.
extern thread_local constinit uint32_t t_rand;
extern thread_local constinit uint32_t t_shift;

inline uint32_t ShiftStep() {
  const uint32_t x = t_shift & 0xFFFFu;
  // The feedback value keeps bit 16 in the stored state until the next step.
  t_shift = (x & 0x8000u) ? ((x << 1) ^ 0x1BF5u) : (x << 1);
  return t_shift;
}
}  // namespace randomstate

inline void SetRandSeed(uint32_t seed) { randomstate::t_rand = seed; }
inline uint32_t GetRandSeed() { return randomstate::t_rand; }
// 0..n-1 for n >= 1; 0 (still one step) for n < 1.
inline int32_t Rand(int32_t n) {
  randomstate::t_rand = randomstate::t_rand * 1103515245u + 12345u;
  const int32_t r = static_cast<int32_t>((randomstate::t_rand >> 16) & 0x7FFFu);
  if (n < 1) return 0;
  return r % n;
}

inline void SetShiftSeed(uint32_t seed) { randomstate::t_shift = seed; }
inline uint32_t GetShiftSeed() { return randomstate::t_shift; }
// 0..n-1 for n >= 1; 0 (still one step) for n == 0.
inline uint32_t ShiftRand(uint32_t n) {
  const uint32_t v = randomstate::ShiftStep();
  if (n == 0) return 0;
  return v % n;
}
inline uint32_t ShiftRandBit() { return randomstate::ShiftStep() & 1u; }
inline uint32_t ShiftRand4() { return randomstate::ShiftStep() & 0xFu; }
inline uint32_t ShiftRand6() { return randomstate::ShiftStep() & 0x3Fu; }
inline uint32_t SRand128() { return randomstate::ShiftStep() & 0x7Fu; }

// Saves both generator states and puts them back when it goes out of scope.
class RandomStateGuard {
 public:
  RandomStateGuard() : m_rand(GetRandSeed()), m_shift(GetShiftSeed()) {}
  ~RandomStateGuard() {
    SetRandSeed(m_rand);
    SetShiftSeed(m_shift);
  }
  RandomStateGuard(const RandomStateGuard&) = delete;
  RandomStateGuard& operator=(const RandomStateGuard&) = delete;

 private:
  uint32_t m_rand;
  uint32_t m_shift;
};
