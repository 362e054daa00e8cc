// The month's results, pinned: the whole state (players, city, simulator) of
// the benchmarks' cities after their growth and after each of two more months
// hashes to the values the passes gave before they were made faster. A change
// that alters any result of the month, however small, shows here; the replay
// test only shows that two runs of the same code agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>

#include "engine/simulation_state.h"
#include "engine/stream.h"
#include "tests/support/grown_city.h"

namespace {

// FNV-1a over the state a save or a city transfer carries.
uint64_t StateHash(simtest::Game& g) {
  MemoryStream s;
  for (CPlayer* p : g.m_list.GetPlayers()) p->Serialize(0, &s);
  g.m_city.Serialize(0, &s);
  g.m_sim.Serialize(0, &s);
  std::string bytes(s.Length(), '\0');
  s.Rewind();
  s.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

struct Case {
  const char* name;
  std::function<void(simtest::Game&)> grow;
  uint64_t grown, month1, month2;
};

TEST(MonthResults, TheBenchmarkCitiesEndTheirMonthsAsPinned) {
  const Case cases[] = {
      {"grown city", [](simtest::Game& g) { simtest::GrowCity(g, 36); }, 0x14cc8da0ba0faf81, 0x59c4f8cb623307bc,
       0xf903b51a59ad7342},
      {"whole map", [](simtest::Game& g) { simtest::GrowWholeMap(g, 24); }, 0xe93da1c985e6d04c, 0xa8c048d04824bbcd,
       0x60daec83b3239d63},
      {"fresh terrain",
       [](simtest::Game& g) {
         SetRandSeed(99);
         g.m_city.GenerateTerrain(1, 1, 20, 15, 17);
       },
       0xe2e6465b22cda275, 0xb3ea08d005aad407, 0xc78edce8d56b97d6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The passes keep process-wide values: start from a fresh program's.
    ResetSimulationState();
    SetRandSeed(0);
    SetShiftSeed(0);
    std::fill(std::begin(g_nEconomyA), std::end(g_nEconomyA), 0u);
    std::fill(std::begin(g_nEconomyB), std::end(g_nEconomyB), 0u);
    g_bCoast = g_bRiver = 0;
    SetNeighbourNameTable(nullptr);
    simtest::Game g;
    g.Activate();
    c.grow(g);
    EXPECT_EQ(Hex(StateHash(g)), Hex(c.grown));
    g.RunMonth(5000);
    EXPECT_EQ(Hex(StateHash(g)), Hex(c.month1));
    g.RunMonth(5001);
    EXPECT_EQ(Hex(StateHash(g)), Hex(c.month2));
  }
}

}  // namespace
