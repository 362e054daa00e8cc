// One game month (25 simulation cycles) on a grown city and on fresh terrain.
#include <benchmark/benchmark.h>

#include "tests/support/grown_city.h"

namespace {

void BM_MonthOnGrownCity(benchmark::State& state) {
  simtest::Game g;
  simtest::GrowCity(g, 36);
  uint32_t seed = 5000;
  for (auto _ : state) {
    g.RunMonth(seed++);
    benchmark::DoNotOptimize(g.m_city.GetPopulation());
  }
}
BENCHMARK(BM_MonthOnGrownCity)->Unit(benchmark::kMillisecond);

void BM_MonthOnFreshTerrain(benchmark::State& state) {
  simtest::Game g;
  SetRandSeed(99);
  g.m_city.GenerateTerrain(1, 1, 20, 15, 17);
  uint32_t seed = 7000;
  for (auto _ : state) {
    g.RunMonth(seed++);
    benchmark::DoNotOptimize(g.m_city.GetPopulation());
  }
}
BENCHMARK(BM_MonthOnFreshTerrain)->Unit(benchmark::kMillisecond);

void BM_GenerateTerrain(benchmark::State& state) {
  simtest::Game g(0);
  uint32_t seed = 1;
  for (auto _ : state) {
    SetRandSeed(seed++);
    g.m_city.GenerateTerrain(1, 1, 20, 15, 17);
  }
}
BENCHMARK(BM_GenerateTerrain)->Unit(benchmark::kMillisecond);

}  // namespace
