// Quarter turns of the map.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// Steps an xorshift generator held in the caller's variable, so a fixed seed builds the same city
// on each run. The seed must not be 0: every shift of 0 is 0, and the sequence would stay there.
uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Terrain codes and underground pieces that a turn maps back onto themselves
// after four steps (the few codes that turn into 0 are left out).
const std::vector<uint8_t> kTerrains = {0, 1, 2, 3, 4, 5, 8, 9, 12, 13, 16, 17, 20, 29, 32, 36, 45, 46, 48, 52, 62, 64, 65, 66, 69};
const std::vector<uint8_t> kUnders = {0, 1, 2, 3, 6, 10, 14, 15, 16, 17, 21, 29, 30, 31, 32, 33, 34, 35};

// Copies the layers out cell by cell, so a snapshot keeps its values while the city turns. Cells
// are pushed in the same x, then y order each time, so comparing two vectors compares the maps
// position by position.
struct Snapshot {
  std::vector<uint8_t> tile, terrain, under, text, zone, bits, owner, traffic, police;
  std::vector<uint16_t> altitude;
  explicit Snapshot(CCity& c) {
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) {
        tile.push_back(c.GetTile(x, y));
        terrain.push_back(c.GetTerrain(x, y));
        under.push_back(c.GetUnder(x, y));
        text.push_back(c.GetTextIndex(x, y));
        zone.push_back(c.GetZoneByte(x, y));
        bits.push_back(c.GetBits(x, y));
        owner.push_back(c.GetOwner(x, y));
        altitude.push_back(c.GetAltitudeRows()[x][y]);
      }
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 64; ++y) traffic.push_back(c.GetTraffic(x, y));
    for (int x = 0; x < 32; ++x)
      for (int y = 0; y < 32; ++y) police.push_back(c.GetPolice(x, y));
  }
  bool operator==(const Snapshot& o) const {
    return tile == o.tile && terrain == o.terrain && under == o.under && text == o.text && zone == o.zone &&
           bits == o.bits && owner == o.owner && altitude == o.altitude && traffic == o.traffic && police == o.police;
  }
};

TEST(RotateMap, FourTurnsGiveBackTheSameCity) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  uint32_t s = 12345;
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      c.SetTile(x, y, static_cast<uint8_t>(Next(s)));
      // The modulo keeps the index inside the table, so only codes that survive a full circle
      // reach the map. Tile ids have no such table and take any byte value.
      c.SetTerrain(x, y, kTerrains[Next(s) % kTerrains.size()]);
      c.SetUnder(x, y, kUnders[Next(s) % kUnders.size()]);
      c.SetTextIndex(x, y, static_cast<uint8_t>(Next(s)));
      c.SetZoneByte(x, y, static_cast<uint8_t>(Next(s)));
      c.SetBits(x, y, static_cast<uint8_t>(Next(s)));
      c.SetOwner(x, y, static_cast<uint8_t>(Next(s) % 4));
      c.SetAltitudeWord(x, y, static_cast<uint16_t>(Next(s)));
    }
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) c.SetTraffic(x, y, static_cast<uint8_t>(Next(s)));
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) c.SetPolice(x, y, static_cast<uint8_t>(Next(s)));
  const Snapshot before(c);
  int32_t count = 4;
  for (int turn = 0; turn < 4; ++turn) {
    c.RotateMap(&count);
    // Without this check a RotateMap that left the map alone would pass the comparison after the
    // fourth turn.
    if (turn < 3) {
      EXPECT_FALSE(Snapshot(c) == before) << turn;
    }
  }
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Snapshot(c) == before);
}

TEST(RotateMap, CountsComeBackInRange) {
  struct Case {
    int32_t in, out;
  };
  // Each row agrees with taking one from the count and keeping the low two bits: 0 gives -1, which
  // becomes 3, and -7 gives -8, which becomes 0. INT32_MIN has nothing below it, so its 3 is the
  // wrapped result.
  const Case cases[] = {{0, 3}, {1, 0}, {3, 2}, {4, 3}, {-7, 0}, {1000001, 0}, {INT32_MIN, 3}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    int32_t count = k.in;
    w.c().RotateMap(&count);
    EXPECT_EQ(count, k.out) << k.in;
  }
}

TEST(RotateMap, TilesMoveAndTurnButOwnershipStays) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.SetTile(0, 0, 29);
  c.SetTerrain(0, 0, 1);
  c.SetOwner(0, 0, 2);
  c.SetTile(5, 7, 9);
  c.SetTerrain(5, 7, 1);
  int32_t count = 1;
  c.RotateMap(&count);
  // A turn sends (x, y) to (127 - y, x), so the corner (0, 0) lands on (127, 0) and (5, 7) on
  // (120, 5).
  EXPECT_EQ(c.GetTile(127, 0), 30);
  EXPECT_EQ(c.GetTerrain(127, 0), 2);
  EXPECT_EQ(c.GetOwner(0, 0), 2);
  EXPECT_EQ(c.GetTile(127 - 7, 5), 9);  // trees keep their id
  EXPECT_EQ(c.GetTerrain(127 - 7, 5), 2);
  EXPECT_EQ(c.m_nTileCount[30], 1u);  // the census ran
}

TEST(RotateMap, BridgesAndOnRampsTakeTheirNewOrientation) {
  struct Case {
    uint8_t id;
    bool bit;
    std::vector<std::pair<uint8_t, bool>> turns;
  };
  // Each row lists the id and the ramp bit after four successive turns. The bit flips on every
  // turn, while the id may change on some turns only (81, 85, 85, 81, 81) or not at all (83).
  const Case cases[] = {
      {93, false, {{96, true}, {95, false}, {94, true}, {93, false}}},
      {94, false, {{95, true}, {96, false}, {93, true}, {94, false}}},
      {81, false, {{85, true}, {85, false}, {81, true}, {81, false}}},
      {83, false, {{83, true}, {83, false}, {83, true}, {83, false}}},
  };
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    int x = 10, y = 20;
    c.SetTile(x, y, k.id);
    if (k.bit) c.SetBitsMask(x, y, kBitRampSide);
    int32_t count = 0;
    for (const auto& [id, bit] : k.turns) {
      c.RotateMap(&count);
      // Follows the tile with the same mapping as the map: (10, 20), (107, 10), (117, 107), (20,
      // 117) and back to (10, 20).
      const int nx = 127 - y, ny = x;
      x = nx;
      y = ny;
      EXPECT_EQ(c.GetTile(x, y), id) << int(k.id);
      EXPECT_EQ(c.TestBits(x, y, kBitRampSide) != 0, bit) << int(k.id);
    }
  }
}

}  // namespace
