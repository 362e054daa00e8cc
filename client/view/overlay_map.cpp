/*
 * Draws each map mode by handing Paint a rule that turns a cell's coordinates into a palette
 * index. A rule first looks at the city data of its mode and, in most modes, falls back to
 * Background, so terrain and buildings show wherever the mode has nothing to say. Some city layers
 * hold one value for a block of 2 by 2 or 4 by 4 cells, and their rules divide the coordinates
 * before the lookup. Nothing is remembered between draws; each one reads the city afresh.
 */
#include "client/view/overlay_map.h"

#include <algorithm>

#include "engine/city.h"
#include "engine/tile_properties.h"

namespace {

constexpr uint8_t kWhite = 255;
constexpr uint8_t kWater = 98;
constexpr uint8_t kRubble = 53;
constexpr uint8_t kTrees = 67;
constexpr uint8_t kActive = 50;   // powered, watered
constexpr uint8_t kPassive = 29;  // conducting, carrying water
constexpr uint8_t kResidential = 59, kCommercial = 92, kIndustrial = 50;
constexpr uint8_t kFlatLand = 128;
// Level and DrawTraffic add 1 to 15 to this, so the shades in use are 156 to 170.
constexpr uint8_t kLevelBase = 155;

constexpr uint8_t kPoliceStation = 210, kFireStation = 211, kSchool = 214, kCollege = 217;

// Both ends belong to the range.
bool In(uint8_t t, int lo, int hi) { return t >= lo && t <= hi; }

bool IsRoad(uint8_t t) { return HasTileClass(t, kTileClassRoadMap); }
bool IsRail(uint8_t t) { return HasTileClass(t, kTileClassRail); }
bool CarriesTraffic(uint8_t t) { return HasTileClass(t, kTileClassTraffic); }
bool CarriesPower(uint8_t t) { return HasTileClass(t, kTileClassPowerLine); }

}  // namespace

COverlayMap::COverlayMap(CCity* city, int width, int height, const PaletteQuad* colours)
    : CDIBSurface(width, height, colours), m_city(city) {}

// Cells are visited row by row from the bottom row up; pixels outside a
// smaller picture are not written.
template <typename Rule>
void COverlayMap::Paint(Rule rule) {
  // A null first row pointer is taken to mean that the city has no layers yet; the rules read the
  // city without testing again.
  if (!m_city || !m_city->GetTileRows()[0] || !HasBitmap()) return;
  const int w = std::min(Width(), kMapSize);
  // y must be signed: the loop ends when it drops to -1.
  for (int16_t y = kMapSize - 1; y >= 0; --y) {
    if (y >= Height()) continue;
    for (int16_t x = 0; x < w; ++x) *Pixel(x, y) = rule(x, y);
  }
}

// Callers deal with tile 0 themselves before coming here, since it means bare ground or water and
// would otherwise come out as rubble.
uint8_t COverlayMap::TileColour(uint8_t tile, bool growthMode) const {
  if (tile < 6) return kRubble;
  // The growth map uses the tree colour for growing blocks, so real trees take the rubble colour
  // there to avoid being mistaken for growth.
  if (tile <= 12) return growthMode ? kRubble : kTrees;
  return 0;
}

uint8_t COverlayMap::Background(int16_t x, int16_t y, bool growthMode) const {
  const uint8_t tile = m_city->GetTile(x, y);
  if (tile != 0) return TileColour(tile, growthMode);
  if (m_city->IsWater(x, y)) return kWater;
  // The land height is capped at 16, which keeps the shade between 128 and 116. Height 5 gives 3 *
  // 5 / 4 = 3 and so colour 125; multiplying before dividing keeps the steps fine.
  const int land = std::min(m_city->GetAltitudeRows()[x][y] & kAltLandMask, 16);
  return static_cast<uint8_t>(kFlatLand - 3 * land / 4);
}

// Sixteen values share one shade, and anything below 16 counts as nothing to show. A value of 200
// gives 200 / 16 = 12 and colour 167; the highest, 255, gives 170.
uint8_t COverlayMap::Level(uint8_t value, int16_t x, int16_t y) const {
  const int k = value / 16;
  return k != 0 ? static_cast<uint8_t>(kLevelBase + k) : Background(x, y);
}

// The four building modes share one method and differ just in the tile id they look for.
void COverlayMap::Draw(int mode) {
  switch (mode) {
    case kOverlayStructures: DrawStructures(); break;
    case kOverlayZones: DrawZones(); break;
    case kOverlayRoads: DrawRoads(); break;
    case kOverlayRails: DrawRails(); break;
    case kOverlayTraffic: DrawTraffic(); break;
    case kOverlayPower: DrawPower(); break;
    case kOverlayWaterSupply: DrawWater(); break;
    case kOverlayDensity: DrawPopDensity(); break;
    case kOverlayGrowth: DrawGrowth(); break;
    case kOverlayCrime: DrawCrime(); break;
    case kOverlayPolicePower: DrawPolice(); break;
    case kOverlayPoliceDept: DrawBuilding(kPoliceStation); break;
    case kOverlayPollution: DrawPollution(); break;
    case kOverlayLandValue: DrawLandValue(); break;
    case kOverlayFirePower: DrawFire(); break;
    case kOverlayFireDept: DrawBuilding(kFireStation); break;
    case kOverlaySchools: DrawBuilding(kSchool); break;
    case kOverlayColleges: DrawBuilding(kCollege); break;
    default: break;
  }
}

void COverlayMap::DrawStructures() {
  Paint([&](int16_t x, int16_t y) { return Background(x, y); });
}

void COverlayMap::DrawZones() {
  // The return type is spelled out because the plain 0 at the end is an int, and the compiler
  // could not deduce one type from the mixed returns.
  Paint([&](int16_t x, int16_t y) -> uint8_t {
    const uint8_t z = m_city->GetZone(x, y);
    if (z == 0) return Background(x, y);
    // Zone numbers go in pairs: 1 and 2 are residential, 3 and 4 commercial, 5 and 6 industrial.
    // Higher numbers get colour 0.
    if (z <= 2) return kResidential;
    if (z <= 4) return kCommercial;
    if (z <= 6) return kIndustrial;
    return 0;
  });
}

void COverlayMap::DrawRoads() {
  Paint([&](int16_t x, int16_t y) { return IsRoad(m_city->GetTile(x, y)) ? kWhite : Background(x, y); });
}

void COverlayMap::DrawRails() {
  Paint([&](int16_t x, int16_t y) { return IsRail(m_city->GetTile(x, y)) ? kWhite : Background(x, y); });
}

void COverlayMap::DrawTraffic() {
  Paint([&](int16_t x, int16_t y) -> uint8_t {
    const int k = m_city->GetTraffic(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2)) / 16;
    // Traffic is tested before the tile, so a busy 2 by 2 block is shaded on all four cells, with
    // or without a road. Roads turn white just where the level is 0.
    if (k != 0) return static_cast<uint8_t>(kLevelBase + k);
    if (CarriesTraffic(m_city->GetTileId(x, y))) return kWhite;
    return Background(x, y);
  });
}

void COverlayMap::DrawPower() {
  Paint([&](int16_t x, int16_t y) -> uint8_t {
    const uint8_t tile = m_city->GetTile(x, y);
    if (tile == 0) return Background(x, y);
    // Power lines come first and stay white whether or not they are powered.
    if (CarriesPower(tile)) return kWhite;
    if (m_city->TestBits(x, y, kBitPowered)) return kActive;
    if (m_city->TestBits(x, y, kBitConducts)) return kPassive;
    // A built tile without either bit gets its plain tile colour.
    return TileColour(tile, false);
  });
}

void COverlayMap::DrawWater() {
  Paint([&](int16_t x, int16_t y) -> uint8_t {
    // The underground range 16 to 35 wins over both water bits, so such cells are white even when
    // watered.
    if (In(m_city->GetUnder(x, y), 16, 35)) return kWhite;
    if (m_city->TestBits(x, y, kBitWatered)) return kActive;
    if (m_city->TestBits(x, y, kBitCarriesWater)) return kPassive;
    return Background(x, y);
  });
}

void COverlayMap::DrawGrowth() {
  Paint([&](int16_t x, int16_t y) -> uint8_t {
    const uint8_t g = m_city->GetGrowth(static_cast<int16_t>(x / 4), static_cast<int16_t>(y / 4));
    // Values 125 to 130 are the neutral band that shows the background; lower ones are marked as
    // shrinking and higher ones as growing.
    if (g <= 124) return kPassive;
    if (g >= 131) return kTrees;
    return Background(x, y, true);
  });
}

void COverlayMap::DrawPopDensity() {
  Paint([&](int16_t x, int16_t y) {
    // One density value covers 4 by 4 cells: cells 0 to 3 read index 0, and cell 127 would read
    // index 31.
    return Level(m_city->GetPopDensity(static_cast<int16_t>(x / 4), static_cast<int16_t>(y / 4)), x, y);
  });
}

void COverlayMap::DrawCrime() {
  Paint([&](int16_t x, int16_t y) {
    return Level(m_city->GetCrime(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2)), x, y);
  });
}

void COverlayMap::DrawPolice() {
  Paint([&](int16_t x, int16_t y) {
    return Level(m_city->GetPolice(static_cast<int16_t>(x / 4), static_cast<int16_t>(y / 4)), x, y);
  });
}

void COverlayMap::DrawPollution() {
  Paint([&](int16_t x, int16_t y) {
    return Level(m_city->GetPollution(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2)), x, y);
  });
}

void COverlayMap::DrawLandValue() {
  Paint([&](int16_t x, int16_t y) {
    return Level(m_city->GetLandValue(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2)), x, y);
  });
}

void COverlayMap::DrawFire() {
  Paint([&](int16_t x, int16_t y) {
    return Level(m_city->GetFire(static_cast<int16_t>(x / 4), static_cast<int16_t>(y / 4)), x, y);
  });
}

void COverlayMap::DrawBuilding(uint8_t tileId) {
  Paint([&](int16_t x, int16_t y) { return m_city->GetTile(x, y) == tileId ? kWhite : Background(x, y); });
}
