/*
 * Checks two random generators, Rand and ShiftRand with its fixed-width variants, against exact
 * results and states. A test seeds a generator, draws, then compares both the returned number and
 * the state left behind. The states belong to the calling thread, and a RandomStateGuard puts both
 * back when its scope ends.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Rand, KnownSequenceFromZero) {
  SetRandSeed(0);
  EXPECT_EQ(Rand(100), 0);
  EXPECT_EQ(GetRandSeed(), 12345u);
  // The draw can be traced from the new state: 3554416254 >> 16 is 54236, its low 15 bits are
  // 21468, and 21468 % 100 is 68.
  EXPECT_EQ(Rand(100), 68);
  EXPECT_EQ(GetRandSeed(), 3554416254u);
}

TEST(Rand, OutOfContractArgumentsReturnZeroAndStillStep) {
  for (int32_t n : {0, -1, -100}) {
    SetRandSeed(7);
    EXPECT_EQ(Rand(n), 0);
    EXPECT_EQ(GetRandSeed(), 7u * 1103515245u + 12345u);
  }
  SetShiftSeed(0x8000);
  EXPECT_EQ(ShiftRand(0), 0u);
  EXPECT_EQ(GetShiftSeed(), 0x11BF5u);
}

TEST(ShiftRand, FeedbackStepFrom0x8000) {
  struct Case {
    uint32_t (*draw)();
    uint32_t expected;
  } cases[] = {{ShiftRandBit, 1}, {ShiftRand4, 5}, {ShiftRand6, 53}, {SRand128, 117}};
  for (const auto& c : cases) {
    SetShiftSeed(0x8000);
    EXPECT_EQ(c.draw(), c.expected);
    EXPECT_EQ(GetShiftSeed(), 0x11BF5u);
  }
  SetShiftSeed(0x8000);
  // The whole 17-bit state is reduced here: 0x11BF5 is 72693, and 72693 % 1000 is 693.
  EXPECT_EQ(ShiftRand(1000), 693u);
  // The next step masks bit 16 off again.
  ShiftRandBit();
  EXPECT_EQ(GetShiftSeed(), (0x1BF5u << 1) ^ 0u);
}

TEST(ShiftRand, NoFeedbackAndStuckZero) {
  SetShiftSeed(0x1234);
  EXPECT_EQ(ShiftRandBit(), 0u);
  EXPECT_EQ(GetShiftSeed(), 0x2468u);
  SetShiftSeed(0x10000);  // low 16 bits zero: stays zero
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ShiftRand(7), 0u);
}

TEST(RandomStateGuard, RestoresBothStates) {
  SetRandSeed(11);
  SetShiftSeed(22);
  {
    RandomStateGuard guard;
    Rand(5);
    ShiftRand4();
  }
  EXPECT_EQ(GetRandSeed(), 11u);
  EXPECT_EQ(GetShiftSeed(), 22u);
}

TEST(Rand, EachThreadDrawsFromItsOwnState) {
  // A client's user-interface thread draws while its update thread replays a
  // month from the server's seed: the replay must not notice.
  SetRandSeed(4242);
  SetShiftSeed(4242);
  const int32_t first = Rand(1000);
  std::thread other([] {
    SetRandSeed(1);
    for (int i = 0; i < 100; ++i) Rand(1000);
    ShiftRand(7);
  });
  // Joining first ensures the other thread's reseeding is finished before the second draw.
  other.join();
  const int32_t second = Rand(1000);
  const uint32_t shift = ShiftRand(100);
  SetRandSeed(4242);
  SetShiftSeed(4242);
  EXPECT_EQ(Rand(1000), first);
  EXPECT_EQ(Rand(1000), second);
  EXPECT_EQ(ShiftRand(100), shift);
}
