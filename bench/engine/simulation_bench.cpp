// One game month (25 simulation cycles and the census) on a fixed snapshot:
// each iteration starts from the same saved state, so every one measures the
// same month. A grown city of two districts, a whole-map layout, fresh
// terrain; terrain generation; encoding and decoding of the real game image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/engine/lzari_runs.h"
#include "engine/stream.h"
#include "tests/support/grown_city.h"

namespace {

// The whole state a month reads and writes: the players, the city, the simulator.
class Snapshot {
 public:
  explicit Snapshot(simtest::Game& g) {
    MemoryStream s;
    for (CPlayer* p : g.m_list.GetPlayers()) p->Serialize(0, &s);
    g.m_city.Serialize(0, &s);
    g.m_sim.Serialize(0, &s);
    m_bytes.resize(s.Length());
    s.Rewind();
    s.Read(m_bytes.data(), uint32_t(m_bytes.size()));
  }
  bool Restore(simtest::Game& g) const {
    MemoryStream s;
    s.Write(m_bytes.data(), uint32_t(m_bytes.size()));
    s.Rewind();
    bool ok = true;
    for (CPlayer* p : g.m_list.GetPlayers()) ok = ok && p->Serialize(1, &s) == 1;
    return ok && g.m_city.Serialize(1, &s) == 1 && g.m_sim.Serialize(1, &s) == 1;
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

void Month(benchmark::State& state, simtest::Game& g) {
  g.Activate();
  const Snapshot snapshot(g);
  for (auto _ : state) {
    state.PauseTiming();
    if (!snapshot.Restore(g)) state.SkipWithError("the snapshot does not load");
    state.ResumeTiming();
    g.RunMonth(5000);
    benchmark::DoNotOptimize(g.m_city.GetPopulation());
  }
}

simtest::Game& GrownCity() {
  static simtest::Game* g = [] {
    auto* game = new simtest::Game;
    simtest::GrowCity(*game, 36);
    return game;
  }();
  return *g;
}

simtest::Game& WholeMap() {
  static simtest::Game* g = [] {
    auto* game = new simtest::Game;
    simtest::GrowWholeMap(*game, 24);
    return game;
  }();
  return *g;
}

void BM_MonthOnGrownCity(benchmark::State& state) { Month(state, GrownCity()); }
BENCHMARK(BM_MonthOnGrownCity)->Unit(benchmark::kMillisecond);

void BM_MonthOnWholeMapLayout(benchmark::State& state) { Month(state, WholeMap()); }
BENCHMARK(BM_MonthOnWholeMapLayout)->Unit(benchmark::kMillisecond);

void BM_MonthOnFreshTerrain(benchmark::State& state) {
  static simtest::Game* g = [] {
    auto* game = new simtest::Game;
    SetRandSeed(99);
    game->m_city.GenerateTerrain(1, 1, 20, 15, 17);
    return game;
  }();
  Month(state, *g);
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

// The real game image of the grown city (players, city, simulator), as a
// save or a city transfer packs it.
const std::vector<uint8_t>& GameImage() {
  static const std::vector<uint8_t> image = [] {
    simtest::Game& g = GrownCity();
    g.Activate();
    std::vector<uint8_t> count = {uint8_t(g.m_list.GetPlayerCount()), 0, 0, 0};
    const Snapshot s(g);
    count.insert(count.end(), s.Bytes().begin(), s.Bytes().end());
    return count;
  }();
  return image;
}

void BM_EncodeGameImage(benchmark::State& state) { benchsupport::EncodeRun(state, GameImage()); }
BENCHMARK(BM_EncodeGameImage)->Unit(benchmark::kMillisecond);

void BM_DecodeGameImage(benchmark::State& state) { benchsupport::DecodeRun(state, GameImage()); }
BENCHMARK(BM_DecodeGameImage)->Unit(benchmark::kMillisecond);

}  // namespace
