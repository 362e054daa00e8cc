/*
 * Times packing and unpacking of one test city image, built on first use and shared by both
 * benchmarks, through helpers that run the loop and set the byte rate.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/lzari_runs.h"
#include "tests/support/city_image.h"

namespace {

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = testsupport::MakeCityImage();
  return image;
}

void BM_LzariEncodeCity(benchmark::State& state) { benchsupport::EncodeRun(state, Image()); }
BENCHMARK(BM_LzariEncodeCity)->Unit(benchmark::kMillisecond);

void BM_LzariDecodeCity(benchmark::State& state) { benchsupport::DecodeRun(state, Image()); }
BENCHMARK(BM_LzariDecodeCity)->Unit(benchmark::kMillisecond);

}  // namespace
