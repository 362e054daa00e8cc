// A contract record as it travels and is saved: a 32-bit cost (0), then two
// terms of a player (a byte, a pad byte), a 16-bit kind and a 32-bit amount,
// little-endian. Header-only and engine-level, so the engine's, the client's
// and the server's tests and the benchmarks all build records with it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/contract.h"

namespace testsupport {

using ContractBytes = std::array<uint8_t, kContractRecordSize>;

inline ContractBytes ContractRecord(uint8_t a, int16_t kindA, int32_t amountA, uint8_t b, int16_t kindB,
                                    int32_t amountB) {
  ContractBytes r{};
  auto put = [&r](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) r[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  r[4] = a;
  put(6, uint16_t(kindA), 2);
  put(8, uint32_t(amountA), 4);
  r[12] = b;
  put(14, uint16_t(kindB), 2);
  put(16, uint32_t(amountB), 4);
  return r;
}

}  // namespace testsupport
