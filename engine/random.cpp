#include "engine/random.h"

namespace {
// One state per thread: a client's user-interface thread may draw while its
// update thread replays a month from the server's seed, and neither may
// disturb the other. A program with one thread sees one pair, as before.
thread_local uint32_t g_randState = 0;
thread_local uint32_t g_shiftState = 0;

uint32_t ShiftStep() {
  uint32_t x = g_shiftState & 0xFFFFu;
  // The feedback value keeps bit 16 in the stored state until the next step.
  g_shiftState = (x & 0x8000u) ? ((x << 1) ^ 0x1BF5u) : (x << 1);
  return g_shiftState;
}
}  // namespace

void SetRandSeed(uint32_t seed) { g_randState = seed; }
uint32_t GetRandSeed() { return g_randState; }

int32_t Rand(int32_t n) {
  g_randState = g_randState * 1103515245u + 12345u;
  int32_t r = static_cast<int32_t>((g_randState >> 16) & 0x7FFFu);
  if (n < 1) return 0;
  return r % n;
}

void SetShiftSeed(uint32_t seed) { g_shiftState = seed; }
uint32_t GetShiftSeed() { return g_shiftState; }

uint32_t ShiftRand(uint32_t n) {
  uint32_t v = ShiftStep();
  if (n == 0) return 0;
  return v % n;
}
uint32_t ShiftRandBit() { return ShiftStep() & 1u; }
uint32_t ShiftRand4() { return ShiftStep() & 0xFu; }
uint32_t ShiftRand6() { return ShiftStep() & 0x3Fu; }
uint32_t SRand128() { return ShiftStep() & 0x7Fu; }
