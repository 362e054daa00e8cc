// Encoding and decoding one image with the game's packer, per iteration;
// the byte rate is that of the unpacked image.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/lzari.h"
#include "engine/stream.h"

namespace benchsupport {

// The source stream is filled once, outside the timed loop; each iteration reads it again into a
// new, empty destination.
inline void EncodeRun(benchmark::State& state, const std::vector<uint8_t>& image) {
  MemoryStream src;
  src.Write(image.data(), uint32_t(image.size()));
  for (auto _ : state) {
    MemoryStream dst;
    // Needed on each pass, since the write above and then each encode move the position of this
    // same stream.
    src.Rewind();
    uint32_t length = 0;
    if (LzariEncode(&src, &dst, &length) != LZARI_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// Packs the image once before the loop, so the timed part holds no encoding.
inline void DecodeRun(benchmark::State& state, const std::vector<uint8_t>& image) {
  MemoryStream src, code;
  src.Write(image.data(), uint32_t(image.size()));
  src.Rewind();
  uint32_t length = 0;
  LzariEncode(&src, &code, &length);
  for (auto _ : state) {
    MemoryStream dst;
    code.Rewind();
    if (LzariDecode(&code, &dst, 1u << 24) != LZARI_OK) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(dst.Length());
  }
  // A 1,000,000-byte image decoded 50 times counts as 50,000,000 bytes, whatever its packed size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

}  // namespace benchsupport
