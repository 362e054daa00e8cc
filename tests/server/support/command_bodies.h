// Builders of raw command bodies for the server tests and the scripted peer.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/contract_record.h"

namespace hosttest {

// Appends fields in little-endian order with no padding. Each builder returns the body itself, so
// calls chain in wire order, and the conversion below hands the bytes to whatever takes a vector.
class Body {
 public:
  Body& U32(uint32_t v) {
    // Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Body& I32(int32_t v) { return U32(uint32_t(v)); }
  Body& I16(int16_t v) {
    bytes.push_back(uint8_t(uint16_t(v)));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
    return *this;
  }
  Body& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Always adds exactly room bytes: "Ann" in 5 gives A n n 0 0, while a longer text is cut and
  // gets no ending zero.
  Body& Text(const std::string& s, size_t room) {
    for (size_t i = 0; i < room; ++i) bytes.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  Body& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  operator std::vector<uint8_t>() const { return bytes; }
  std::vector<uint8_t> bytes;
};

// cost, x1, y1, x2, y2, extra: the 14-byte rectangle commands.
inline std::vector<uint8_t> RectBody(int32_t cost, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                     int16_t extra = 0) {
  return Body().I32(cost).I16(x1).I16(y1).I16(x2).I16(y2).I16(extra);
}

// cost, n, a 16-bit value, then the points.
inline std::vector<uint8_t> PointsBody(int32_t cost, int32_t n, int16_t value,
                                       std::initializer_list<std::pair<int16_t, int16_t>> points) {
  Body b;
  // n goes out as given and is not checked against the points, so the caller keeps them equal;
  // three points make 10 + 3 * 4 = 22 bytes.
  b.I32(cost).I32(n).I16(value);
  for (auto [x, y] : points) b.I16(x).I16(y);
  return b;
}

// A contract record as a command body.
inline std::vector<uint8_t> ContractBody(uint8_t a, int16_t kindA, int32_t amountA, uint8_t b, int16_t kindB,
                                         int32_t amountB) {
  const testsupport::ContractBytes r = testsupport::ContractRecord(a, kindA, amountA, b, kindB, amountB);
  return {r.begin(), r.end()};
}

// 260 bytes: the name padded to 256, then the flags.
inline std::vector<uint8_t> LoginBody(const std::string& name, uint32_t flags = 0) {
  return Body().Text(name, 256).U32(flags);
}

struct Record {
  uint32_t type;
  uint32_t id;
  std::vector<uint8_t> body;
};

// A record count, then for each record a 12-byte header (type, id, body length) and its body. One
// record with a 4-byte body takes 4 + 12 + 4 = 20 bytes.
inline std::vector<uint8_t> BundleBody(const std::vector<Record>& records) {
  Body b;
  b.U32(uint32_t(records.size()));
  for (const Record& r : records) {
    b.U32(r.type).U32(r.id).U32(uint32_t(r.body.size()));
    b.bytes.insert(b.bytes.end(), r.body.begin(), r.body.end());
  }
  return b;
}

// A 332-byte budget body with the given bond count.
inline std::vector<uint8_t> BudgetBody(uint32_t bonds, uint32_t rate = 7) {
  std::vector<uint8_t> b(332, 0);
  for (int row = 0; row < 16; ++row) {
    // The rate opens each of 16 rows that lie 16 bytes apart from offset 4, so the last is at 244.
    for (int i = 0; i < 4; ++i) b[size_t(4 + 16 * row + i)] = uint8_t(rate >> (8 * i));
  }
  // Offset 278 is not a multiple of four, so the value is stored byte by byte.
  for (int i = 0; i < 4; ++i) b[size_t(278 + i)] = uint8_t(bonds >> (8 * i));
  return b;
}

}  // namespace hosttest
