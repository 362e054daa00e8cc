// libs: engine platform
// Decodes arbitrary bytes under a bounded maximum, then checks that the same
// bytes survive a round trip through the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/lzari.h"

namespace {
constexpr uint32_t kMaxOutput = 1u << 20;

// The length is taken first, then the rewind: without it the read would start where the last write
// ended.
std::vector<uint8_t> Contents(MemoryStream& s) {
  std::vector<uint8_t> out(s.Length());
  s.Rewind();
  if (s.Read(out.data(), static_cast<uint32_t>(out.size())) != out.size()) abort();
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxOutput) return 0;
  {
    MemoryStream src, dst;
    src.Write(data, static_cast<uint32_t>(size));
    src.Rewind();
    // Four results are allowed: success, or one of three refusals. Even a refused decode may have
    // written output, so the length limit is checked for every result.
    int16_t rc = LzariDecode(&src, &dst, kMaxOutput);
    if (rc != LZARI_OK && rc != LZARI_SHORT_HEADER && rc != LZARI_TOO_LARGE && rc != LZARI_TRUNCATED) abort();
    if (dst.Length() > kMaxOutput) abort();
    if (rc == LZARI_OK) {
      // Success implies the four length bytes were there, so this copy stays inside data.
      uint32_t header = 0;
      std::memcpy(&header, data, 4);
      if (dst.Length() != header) abort();
    }
  }
  {
    MemoryStream src, code, back;
    src.Write(data, static_cast<uint32_t>(size));
    src.Rewind();
    uint32_t codeLength = 0;
    if (LzariEncode(&src, &code, &codeLength) != LZARI_OK || codeLength != code.Length()) abort();
    code.Rewind();
    // The input size is the exact output limit, leaving the decoder no slack. An empty input must
    // also pass, and skips memcmp.
    if (LzariDecode(&code, &back, static_cast<uint32_t>(size)) != LZARI_OK) abort();
    std::vector<uint8_t> out = Contents(back);
    if (out.size() != size || (size > 0 && std::memcmp(out.data(), data, size) != 0)) abort();
  }
  return 0;
}
