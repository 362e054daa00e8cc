// The engine's two generators, one state of each per thread. Their draw order
// is behaviour: clients replay a turn from the seeds the server sends.
#pragma once
#include <cstdint>

void SetRandSeed(uint32_t seed);
uint32_t GetRandSeed();
// 0..n-1 for n >= 1; 0 (still one step) for n < 1.
int32_t Rand(int32_t n);

void SetShiftSeed(uint32_t seed);
uint32_t GetShiftSeed();
// 0..n-1 for n >= 1; 0 (still one step) for n == 0.
uint32_t ShiftRand(uint32_t n);
uint32_t ShiftRandBit();
uint32_t ShiftRand4();
uint32_t ShiftRand6();
uint32_t SRand128();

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
