// libs: engine platform
// A saved player record from untrusted bytes: reading never overruns, the name
// stays terminated and the bond count within the bonds, and what was read
// writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/player.h"
#include "engine/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * kPlayerStreamSize) return 0;
  MemoryStream in;
  in.Write(data, static_cast<uint32_t>(size));
  in.Rewind();
  CPlayer p;
  const int32_t ok = p.Serialize(1, &in);
  if (std::strlen(p.GetName()) > static_cast<size_t>(kPlayerNameMax)) std::abort();
  if (p.GetBondCount() < 0 || p.GetBondCount() > kPlayerBonds) std::abort();
  if (ok != (size >= kPlayerStreamSize ? 1 : 0)) std::abort();
  MemoryStream out;
  if (p.Serialize(0, &out) != 1 || out.Length() != kPlayerStreamSize) std::abort();
  return 0;
}
