// The program's one 16-byte identifier type (service providers, programs):
// a 32-bit, two 16-bit and eight 8-bit parts, in the usual 8-4-4-4-12 text.
#pragma once
#include <cstdint>

namespace plat {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
  bool IsNull() const { return *this == Guid{}; }
};

}  // namespace plat
