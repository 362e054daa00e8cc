// What the simulation, the renderer and the generator know of each tile id
// apart from any city: its network classes, the kind of zone building it is,
// the density and state of a zone building, the weight it gives the
// population-density map and the pollution it makes. One table, made once at
// compile time; every rule about tile id ranges lives here.
#pragma once
#include <array>
#include <cstdint>

enum TileClassBit : uint16_t {
  kTileClassRoad = 1 << 0,
  kTileClassRail = 1 << 1,
  kTileClassBridge = 1 << 2,
  kTileClassTunnel = 1 << 3,
  kTileClassHighway = 1 << 4,
  kTileClassOnRamp = 1 << 5,
  kTileClassPowerLine = 1 << 6,  // carries power: lines and their crossings
  kTileClassTraffic = 1 << 7,    // draws and counts traffic
  kTileClassRoadMap = 1 << 8,    // shown on the road map: roads, highways, bridges, tunnels
};

// The zone buildings 112..197 by what they are drawn as.
enum class ZoneBuildingKind : uint8_t {
  kNone,
  kLightResidential,
  kLightCommercial,
  kLightIndustry,
  kDenseResidential,
  kDenseCommercial,
  kMediumIndustry,
  kHeavyIndustry,
  kConstruction,
  kAbandoned,
};

struct TileProperties {
  uint16_t classes = 0;
  ZoneBuildingKind kind = ZoneBuildingKind::kNone;
  uint8_t variant = 0;     // zone buildings: which one of its run of looks
  uint8_t density = 0;     // zone buildings: 1..4
  uint8_t state = 0;       // zone buildings: 0 occupied, 1 under construction, 2 abandoned
  uint8_t mapDensity = 0;  // weight in the population-density map
  uint8_t pollution = 0;
};

namespace tileprops {

constexpr bool In(int t, int a, int b) { return t >= a && t <= b; }

constexpr TileProperties Make(int t) {
  TileProperties p;
  if (In(t, 29, 43) || In(t, 63, 70) || t == 75 || t == 76 || In(t, 93, 96)) p.classes |= kTileClassRoad;
  if (In(t, 44, 62) || In(t, 69, 72) || t == 77 || t == 78 || t == 90 || t == 91 || In(t, 108, 111))
    p.classes |= kTileClassRail;
  if (In(t, 81, 92) || t == 106 || t == 107) p.classes |= kTileClassBridge;
  if (In(t, 63, 66)) p.classes |= kTileClassTunnel;
  if (In(t, 73, 80) || In(t, 97, 107)) p.classes |= kTileClassHighway;
  if (In(t, 93, 96)) p.classes |= kTileClassOnRamp;
  if (In(t, 14, 28) || t == 67 || t == 68 || t == 71 || t == 72 || t == 92) p.classes |= kTileClassPowerLine;
  if (In(t, 29, 80) || t == 90 || t == 91 || In(t, 93, 111)) p.classes |= kTileClassTraffic;
  if (In(t, 29, 43) || In(t, 63, 70) || In(t, 73, 89) || In(t, 93, 107)) p.classes |= kTileClassRoadMap;

  if (In(t, 112, 197)) {
    using K = ZoneBuildingKind;
    struct Run {
      int last;
      ZoneBuildingKind kind;
      int first;  // where its looks are counted from
    };
    constexpr Run kRuns[] = {{123, K::kLightResidential, 112}, {131, K::kLightCommercial, 124},
                             {135, K::kLightIndustry, 132},    {137, K::kConstruction, 136},
                             {139, K::kAbandoned, 138},        {147, K::kDenseResidential, 140},
                             {157, K::kDenseCommercial, 148},  {161, K::kMediumIndustry, 158},
                             {165, K::kHeavyIndustry, 158},    {169, K::kConstruction, 166},
                             {173, K::kAbandoned, 170},        {177, K::kDenseResidential, 174},
                             {187, K::kDenseCommercial, 178},  {193, K::kHeavyIndustry, 188},
                             {195, K::kConstruction, 194},     {197, K::kAbandoned, 196}};
    for (const Run& r : kRuns) {
      if (t <= r.last) {
        p.kind = r.kind;
        p.variant = uint8_t(t - r.first);
        break;
      }
    }
    p.density = t <= 139   ? 1
                : t >= 174 ? 4
                : (In(t, 140, 143) || In(t, 148, 152) || In(t, 158, 161) || t == 166 || t == 167 || t == 170 ||
                   t == 171)
                    ? 2
                    : 3;
    p.state = (t == 136 || t == 137 || In(t, 166, 169) || t == 194 || t == 195)   ? 1
              : (t == 138 || t == 139 || In(t, 170, 173) || t == 196 || t == 197) ? 2
                                                                                    : 0;
    p.mapDensity = In(t, 112, 137)                  ? 1
                   : (t == 138 || t == 139)         ? 0
                   : In(t, 140, 143)                ? 2
                   : In(t, 144, 147)                ? 3
                   : In(t, 148, 152)                ? 2
                   : In(t, 153, 157)                ? 3
                   : In(t, 158, 161)                ? 2
                   : In(t, 162, 165)                ? 3
                   : (t == 166 || t == 167)         ? 2
                   : (t == 168 || t == 169)         ? 3
                   : In(t, 170, 173)                ? 0
                                                    : 4;
  }

  if (In(t, 132, 135)) p.pollution = 6;
  if (In(t, 158, 161)) p.pollution = 12;
  if (In(t, 162, 165)) p.pollution = 18;
  if (In(t, 188, 193)) p.pollution = 24;
  constexpr struct {
    uint8_t first, last, pollution;
  } kMore[] = {{201, 201, 10}, {202, 202, 25}, {203, 203, 2},  {206, 206, 2},  {207, 207, 50}, {215, 215, 4},
               {216, 216, 10}, {220, 220, 2},  {221, 223, 10}, {224, 224, 5},  {227, 229, 5},  {230, 231, 10},
               {233, 233, 5},  {236, 236, 3},  {237, 237, 4},  {238, 241, 2},  {242, 242, 10}, {244, 244, 10},
               {246, 246, 5},  {251, 251, 25}, {252, 252, 10}, {253, 253, 12}, {254, 254, 15}};
  for (const auto& m : kMore) {
    if (In(t, m.first, m.last)) p.pollution = m.pollution;
  }
  return p;
}

constexpr std::array<TileProperties, 256> MakeTable() {
  std::array<TileProperties, 256> table{};
  for (int t = 0; t < 256; ++t) table[size_t(t)] = Make(t);
  return table;
}

}  // namespace tileprops

inline constexpr std::array<TileProperties, 256> kTileProperties = tileprops::MakeTable();
inline constexpr TileProperties kNoTileProperties{};

// The properties of a tile id; every id outside 0..255 has none.
constexpr const TileProperties& TilePropertiesOf(int t) {
  return t >= 0 && t < 256 ? kTileProperties[size_t(t)] : kNoTileProperties;
}
constexpr bool HasTileClass(int t, uint16_t bits) { return (TilePropertiesOf(t).classes & bits) != 0; }
