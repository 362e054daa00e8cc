// A city of altitude words and tile ids built in code, for the view's tests.
#pragma once
#include <array>
#include <cstdint>
#include <map>

#include "client/view/city_view_state.h"

// The arrays are public, so a test can set cells directly or through SetLand and SetWater.
// Coordinates are not checked and must lie in 0 to 127.
class FakeViewCity : public IViewCity {
 public:
  FakeViewCity() { altitude.fill(0); tiles.fill(0); }

  uint16_t GetAltitudeWord(int32_t mx, int32_t my) const override { return altitude[Index(mx, my)]; }
  uint8_t GetTileId(int32_t mx, int32_t my) const override { return tiles[Index(mx, my)]; }
  ViewRect GetChangedCellsRect() const override { return changed; }

  void SetLand(int32_t mx, int32_t my, int h) {
    uint16_t& a = altitude[Index(mx, my)];
    // Land height fills bits 0 to 4 and water height bits 5 to 9; each setter keeps the other
    // bits. Heights wrap at 32: 33 is stored as 1.
    a = static_cast<uint16_t>((a & ~0x1F) | (h & 0x1F));
  }
  void SetWater(int32_t mx, int32_t my, int h) {
    uint16_t& a = altitude[Index(mx, my)];
    a = static_cast<uint16_t>((a & ~0x3E0) | ((h & 0x1F) << 5));
  }

  std::array<uint16_t, 128 * 128> altitude;
  std::array<uint8_t, 128 * 128> tiles;
  ViewRect changed{};

 private:
  // Row by row: cell (3, 2) is at 2 * 128 + 3 = 259.
  static size_t Index(int32_t mx, int32_t my) { return static_cast<size_t>(my) * 128 + static_cast<size_t>(mx); }
};

class FakeSpriteRows : public ISpriteRows {
 public:
  int32_t GetSpriteRows(int32_t sprite) const override {
    const auto it = rows.find(sprite);
    // A sprite that was not entered has 0 rows.
    return it == rows.end() ? 0 : it->second;
  }
  std::map<int32_t, int32_t> rows;
};
