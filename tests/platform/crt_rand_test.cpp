#include "platform/crt_rand.h"

#include <gtest/gtest.h>

TEST(CrtRand, SequenceFromInitialSeedOne) {
  plat::CrtSrand(1);
  // state 1 -> 2745024 -> ...; results are bits 16-30 of each new state.
  uint32_t s = 1;
  for (int i = 0; i < 5; ++i) {
    s = s * 214013u + 2531011u;
    EXPECT_EQ(plat::CrtRand(), static_cast<int32_t>((s >> 16) & 0x7FFF));
  }
  plat::CrtSrand(1);
  EXPECT_EQ(plat::CrtRand(), 41);  // the well-known first value for seed 1
}
