#include <benchmark/benchmark.h>

#include <vector>

#include "engine/lzari.h"
#include "tests/support/city_image.h"

namespace {

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = testsupport::MakeCityImage();
  return image;
}

void Fill(MemoryStream& s, const std::vector<uint8_t>& bytes) {
  s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Rewind();
}

void BM_LzariEncodeCity(benchmark::State& state) {
  MemoryStream src;
  Fill(src, Image());
  for (auto _ : state) {
    MemoryStream dst;
    src.Rewind();
    uint32_t codeLength = 0;
    if (LzariEncode(&src, &dst, &codeLength) != LZARI_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(codeLength);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Image().size()));
}
BENCHMARK(BM_LzariEncodeCity)->Unit(benchmark::kMillisecond);

void BM_LzariDecodeCity(benchmark::State& state) {
  MemoryStream src, code;
  Fill(src, Image());
  uint32_t codeLength = 0;
  LzariEncode(&src, &code, &codeLength);
  for (auto _ : state) {
    MemoryStream dst;
    code.Rewind();
    if (LzariDecode(&code, &dst, 1u << 24) != LZARI_OK) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(dst.Length());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Image().size()));
}
BENCHMARK(BM_LzariDecodeCity)->Unit(benchmark::kMillisecond);

}  // namespace
