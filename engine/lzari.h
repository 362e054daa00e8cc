// LZARI: LZSS over a 4096-byte ring with adaptive arithmetic coding.
// Stream format: u32 little-endian uncompressed length, then the code bits.
#pragma once
#include <cstdint>
#include "engine/stream.h"

enum LzariResult : int16_t {
  LZARI_OK = 0,
  LZARI_SHORT_HEADER = 1,  // fewer than 4 header bytes
  LZARI_WRITE_FAILED = 2,  // a stream refused a write
  LZARI_NO_MEMORY = 3,
  LZARI_TOO_LARGE = 4,     // the header's length is above the caller's maximum
  LZARI_TRUNCATED = 5,     // the code ended well before the header's length was produced
};

int16_t LzariEncode(DataStream* source, DataStream* destination, uint32_t* codeLength);
int16_t LzariDecode(DataStream* source, DataStream* destination, uint32_t maxOutput);
