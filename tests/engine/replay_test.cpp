// Two engines given the same seeds and the same edits end with the same city:
// the clients replay the server's months this way.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/grown_city.h"

namespace {

struct Outcome {
  std::vector<uint8_t> layers;
  std::vector<uint8_t> checksums;
  uint32_t population = 0;
  int32_t funds2 = 0;
  uint16_t years = 0;
};

Outcome Play(uint32_t seed) {
  // One game at a time: the passes keep process-wide values.
  simtest::Game g;
  simtest::PlayScriptedGame(g, 120, seed);
  Outcome o;
  for (int map = 0; map < kBandMaps; ++map) {
    const uint8_t* p = g.m_city.BandLayer(map);
    const size_t n = map < 4 ? 4096 : map < 6 ? 1024 : map == 11 ? 32768 : 16384;
    o.layers.insert(o.layers.end(), p, p + n);
  }
  o.checksums.assign(g.m_city.GetChecksumTable(), g.m_city.GetChecksumTable() + kBandTableSize);
  o.population = g.m_city.GetPopulation();
  o.funds2 = g.Player(2)->GetFunds();
  o.years = g.m_city.GetYearsElapsed();
  return o;
}

TEST(Replay, SameSeedsAndEditsGiveTheSameCityAfterTenYears) {
  const Outcome a = Play(424242);
  const Outcome b = Play(424242);
  EXPECT_GT(a.population, 0u);
  EXPECT_GE(a.years, 5);
  EXPECT_LT(a.years, 10) << "the disasters held the calendar for some turns";
  EXPECT_EQ(a.population, b.population);
  EXPECT_EQ(a.funds2, b.funds2);
  EXPECT_EQ(a.checksums, b.checksums);
  ASSERT_EQ(a.layers.size(), b.layers.size());
  EXPECT_TRUE(a.layers == b.layers);

  const Outcome other = Play(17);
  EXPECT_FALSE(a.layers == other.layers) << "the seeds decide the city";
}

}  // namespace
