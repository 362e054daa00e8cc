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
  LZARI_TOO_LARGE = 4,     // decoding: the header's length is above the caller's maximum;
                           // encoding: the input does not fit the 32-bit header
  LZARI_TRUNCATED = 5,     // the code ended well before the header's length was produced
};

// Compresses source (from its cursor to its end) into destination at its
// cursor. Uses the destination's mark for the header and leaves the cursor
// right behind the header. codeLength counts every byte written, header included.
int16_t LzariEncode(DataStream* source, DataStream* destination, uint32_t* codeLength);
// Expands source (from its cursor) into destination (at its cursor); refuses a
// header length above maxOutput before anything else is done. The source is
// read in blocks, so its cursor may end past the compressed bytes.
int16_t LzariDecode(DataStream* source, DataStream* destination, uint32_t maxOutput);
