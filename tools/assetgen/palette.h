// The game palette "tsal.pal" and the palette roles the art is drawn with.
// Ramps run dark to light unless marked otherwise.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace assetgen {

struct Rgb {
  uint8_t r, g, b;
};

std::array<Rgb, 256> GamePalette();
// 1024 bytes: blue, green, red, 0 per entry.
std::vector<uint8_t> PaletteFileBytes();

// A run of palette entries used as one shading ramp.
struct Ramp {
  uint8_t first;
  uint8_t count;
  bool lightFirst = false;  // index first is the lightest
  uint8_t At(double shade) const;
};

namespace pal {
constexpr uint8_t kBlack = 0, kNearBlack = 1, kOwnTint = 2, kWhite = 255;
constexpr uint8_t kHighlightTint = 196, kOtherTint = 248;
constexpr uint8_t kAsphalt = 161;
constexpr uint8_t kWater = 95, kWaterShadow = 100, kMapWater = 98;
constexpr uint8_t kShadowGround = 126;
constexpr uint8_t kRubbleMap = 53, kTreeMap = 67, kResidential = 59, kCommercial = 92, kIndustrial = 50;
constexpr uint8_t kWarn = 29;
constexpr uint8_t kGlow = 199;
constexpr uint8_t kDarkGlass = 223, kWarmLight = 220, kCoolLight = 221, kPaleLight = 222;
constexpr uint8_t kWaterShimmerA = 171, kWaterShimmerB = 179, kFire = 187, kPulse = 195;
constexpr uint8_t kSurf = 200, kSmoke = 208, kToxic = 212;
constexpr uint8_t kBlinkRed = 224, kBlinkGreen = 226, kBlinkWhite = 228, kBlinkWindow = 230, kBlinkBlue = 232,
                  kBlinkOrange = 234, kBlinkAmber = 236;
constexpr uint8_t kLevelFirst = 156;  // level k (1-15) is 155 + k

constexpr Ramp kGrey{3, 13};
constexpr Ramp kRed{16, 16};
constexpr Ramp kBrown{32, 16};
constexpr Ramp kYellow{48, 4, true};
constexpr Ramp kRubble{52, 4};
constexpr Ramp kLawn{56, 8};
constexpr Ramp kFoliage{64, 16};
constexpr Ramp kBlue{80, 14};
constexpr Ramp kWaterRamp{95, 11, true};
constexpr Ramp kSand{106, 10};
constexpr Ramp kGround{116, 7, true};  // the owner-recolourable range
constexpr Ramp kLand{116, 13, true};
constexpr Ramp kStone{129, 12};
constexpr Ramp kRoof{141, 15};
constexpr Ramp kViolet{240, 8};
constexpr Ramp kSteel{249, 6};
}  // namespace pal

}  // namespace assetgen
