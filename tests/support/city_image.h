// A deterministic stand-in for a serialised city: byte layers of tile ids,
// owners and zones, 16-bit altitudes, coarse mostly-zero maps. Header-only so
// tests and benchmarks share it.
#pragma once
#include <cstdint>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> MakeCityImage(uint32_t seed = 1) {
  constexpr int kSide = 128;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<uint8_t> out;
  out.reserve(205000);
  auto put16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };

  // Altitude words: smooth hills.
  std::vector<uint16_t> alt(kSide * kSide);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      int h = 40 + (i * 7 + j * 3) % 23 + ((i / 16 + j / 16) % 3) * 5;
      alt[i * kSide + j] = static_cast<uint16_t>(h + (next() % 8 == 0 ? 1 : 0));
    }
  }
  // Tile layer: grass with rectangular districts of buildings and road grids.
  std::vector<uint8_t> tile(kSide * kSide, 0);
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      uint8_t t = 0;
      if (i % 12 == 0 || j % 12 == 0) {
        t = 29 + static_cast<uint8_t>(next() % 11);  // roads
      } else if (i > 20 && i < 100 && j > 30 && j < 110) {
        t = 112 + static_cast<uint8_t>(next() % 40);  // houses
      } else if (next() % 17 == 0) {
        t = static_cast<uint8_t>(1 + next() % 20);  // trees, rubble
      }
      tile[i * kSide + j] = t;
    }
  }
  // Byte layers: bits, tile, owner, zone, terrain, underground, text index.
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(tile[i] ? 0x01 | (tile[i] & 0x30) : 0);
  out.insert(out.end(), tile.begin(), tile.end());
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(static_cast<uint8_t>(1 + (i % kSide) / 32));
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(tile[i] >= 112 ? 1 + tile[i] % 3 : 0);
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(static_cast<uint8_t>(alt[i] & 0x0F));
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(i % 97 == 0 ? 3 : 0);
  for (int i = 0; i < kSide * kSide; ++i) out.push_back(next() % 300 == 0 ? 51 + next() % 150 : 0);
  for (uint16_t a : alt) put16(a);
  // Second word layer: mostly zero.
  for (int i = 0; i < kSide * kSide; ++i) put16(tile[i] >= 112 ? static_cast<uint16_t>(next() % 500) : 0);
  // 64x64 layers: traffic, pollution, land value, crime.
  for (int layer = 0; layer < 4; ++layer) {
    for (int i = 0; i < 64 * 64; ++i) {
      bool town = (i / 64) > 10 && (i / 64) < 50;
      out.push_back(town ? static_cast<uint8_t>(next() % (layer + 2) * 16) : 0);
    }
  }
  // 32x32 layers: police, fire, density, growth.
  for (int layer = 0; layer < 4; ++layer) {
    for (int i = 0; i < 32 * 32; ++i) out.push_back(static_cast<uint8_t>((i * (layer + 1)) % 9 == 0 ? next() : 0));
  }
  // City and player records: small counters and zeros.
  for (int i = 0; i < 8192; ++i) out.push_back(i % 112 < 48 ? static_cast<uint8_t>(next() % 4) : 0);
  return out;
}

}  // namespace testsupport
