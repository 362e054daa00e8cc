// "tsal.pal": ramps of hues for shading plus the entries with fixed roles
// (owner tints, recolourable ground, road surface, animated ranges, overlay
// levels).
#include "tools/assetgen/palette.h"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/generator.h"

namespace assetgen {

// Shade 0 is the darkest and 1 the lightest entry for both ramp directions; values outside are
// clamped. kGrey.At(0.6) is 0.6 * 12 = 7.2, rounded to 7, so index 10.
uint8_t Ramp::At(double shade) const {
  shade = std::clamp(shade, 0.0, 1.0);
  int i = static_cast<int>(std::lround(shade * (count - 1)));
  // Mirrors the step for ramps stored light to dark: kYellow.At(0.8) rounds 2.4 to 2, which
  // becomes 1, so index 49.
  if (lightFirst) i = count - 1 - i;
  return static_cast<uint8_t>(first + i);
}

namespace {

// Returns a at t = 0 and b at t = 1. Nothing clamps t, so callers must keep it within 0 to 1 or a
// channel may leave the byte range.
Rgb Mix(Rgb a, Rgb b, double t) {
  auto m = [t](int x, int y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Fills count entries from first: dark through mid to light.
void Ramp3(std::array<Rgb, 256>& p, int first, int count, Rgb dark, Rgb mid, Rgb light) {
  for (int i = 0; i < count; ++i) {
    // A single entry takes the dark colour; without the test it would divide by zero. Odd counts
    // hit mid exactly, as entry 9 does in the 13 greys from 3; even counts step over it.
    const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    p[first + i] = t < 0.5 ? Mix(dark, mid, t * 2) : Mix(mid, light, (t - 0.5) * 2);
  }
}

}  // namespace

std::array<Rgb, 256> GamePalette() {
  // The assignments below fill all 256 entries, each once. Their ranges must stay in step with the
  // ramps and constants in palette.h, since pictures store only indices.
  std::array<Rgb, 256> p{};
  p[0] = {0, 0, 0};
  p[1] = {22, 22, 26};
  p[2] = {178, 214, 104};  // own land
  Ramp3(p, 3, 13, {38, 38, 42}, {128, 128, 132}, {238, 238, 236});
  Ramp3(p, 16, 16, {58, 12, 10}, {170, 46, 34}, {255, 128, 104});
  Ramp3(p, 32, 16, {48, 30, 16}, {138, 94, 54}, {230, 196, 146});
  // Stored light to dark, which is why kYellow is marked lightFirst.
  p[48] = {255, 246, 160};
  p[49] = {250, 226, 84};
  p[50] = {236, 198, 32};
  p[51] = {176, 138, 22};
  p[52] = {72, 62, 52};
  p[53] = {112, 96, 80};
  p[54] = {144, 128, 108};
  p[55] = {176, 160, 138};
  Ramp3(p, 56, 8, {38, 86, 30}, {92, 160, 60}, {160, 222, 110});
  Ramp3(p, 64, 16, {12, 40, 18}, {44, 104, 40}, {132, 196, 86});
  Ramp3(p, 80, 14, {18, 28, 70}, {60, 104, 178}, {176, 206, 246});
  p[94] = {120, 176, 224};
  // The lightest blue is passed as "dark" on purpose, so index 95 is the lightest, as kWaterRamp
  // expects.
  Ramp3(p, 95, 11, {52, 112, 184}, {32, 78, 142}, {10, 26, 62});
  Ramp3(p, 106, 10, {120, 98, 60}, {200, 178, 124}, {246, 232, 184});
  // Also light to dark. kLand spans all 13 entries, while kGround uses only the first seven,
  // 116-122.
  Ramp3(p, 116, 13, {156, 194, 88}, {96, 150, 60}, {38, 72, 30});
  Ramp3(p, 129, 12, {62, 60, 56}, {150, 146, 138}, {228, 224, 214});
  Ramp3(p, 141, 15, {72, 26, 16}, {186, 84, 48}, {248, 166, 112});
  // Levels 1-15 (155 + k), dim to hot; 161 is the road surface.
  const Rgb levels[15] = {{44, 44, 104}, {52, 64, 142}, {58, 96, 170}, {68, 132, 168}, {80, 160, 148},
                          {78, 78, 84},  {120, 190, 80}, {172, 210, 62}, {220, 220, 52}, {242, 190, 42},
                          {246, 150, 32}, {240, 110, 26}, {230, 72, 22},  {210, 36, 22},  {168, 12, 32}};
  // k counts from 0 here, so level 6 is k = 5 and lands on 161, which is kAsphalt too; hence the
  // grey in the middle of the colours.
  for (int k = 0; k < 15; ++k) p[156 + k] = levels[k];
  // Animated: two water shimmers, fire, the highlighted player's pulse.
  for (int i = 0; i < 8; ++i) {
    // One full cosine turn over eight entries: w is 1 at i = 0, 0.5 at i = 2 and 0 at i = 4, then
    // climbs back, so the cycle wraps without a jump. The second range uses 1 - w and is brightest
    // when the first is darkest.
    const double w = 0.5 + 0.5 * std::cos(i * 2 * M_PI / 8);
    p[171 + i] = Mix({52, 112, 184}, {170, 214, 246}, w * 0.8);
    p[179 + i] = Mix({44, 104, 170}, {120, 190, 226}, (1 - w) * 0.8);
  }
  // Cools for five steps and returns through the same colours, so the last entry leads back into
  // the first.
  const Rgb fire[8] = {{255, 244, 130}, {255, 206, 64}, {250, 154, 34}, {232, 96, 22},
                       {204, 54, 12},   {232, 96, 22},  {250, 154, 34}, {255, 206, 64}};
  for (int i = 0; i < 8; ++i) p[187 + i] = fire[i];
  const Rgb pulse[4] = {{214, 120, 206}, {230, 140, 218}, {246, 166, 232}, {230, 140, 218}};
  for (int i = 0; i < 4; ++i) p[195 + i] = pulse[i];
  p[199] = {255, 232, 142};
  for (int i = 0; i < 8; ++i) {
    // Cutting off the negative half leaves a short crest: entry 200 is brightest, 201 and 207 are
    // partly lit, and 202-206 hold the plain water colour.
    const double w = std::max(0.0, std::cos(i * 2 * M_PI / 8));
    p[200 + i] = Mix({60, 122, 190}, {236, 244, 250}, w);
  }
  const Rgb smoke[4] = {{150, 150, 150}, {124, 124, 126}, {104, 104, 108}, {132, 132, 134}};
  for (int i = 0; i < 4; ++i) p[208 + i] = smoke[i];
  for (int i = 0; i < 8; ++i) {
    const double w = 0.5 + 0.5 * std::cos(i * 2 * M_PI / 8);
    p[212 + i] = Mix({90, 150, 20}, {220, 240, 60}, w);
  }
  p[220] = {255, 238, 196};
  p[221] = {196, 220, 255};
  p[222] = {255, 255, 222};
  p[223] = {52, 60, 76};
  // Blinking pairs (on, off) 224-237; 238 steady; 239 follows 224.
  const Rgb on[7] = {{255, 44, 40}, {70, 255, 70}, {255, 255, 255}, {255, 222, 104},
                     {84, 144, 255}, {255, 152, 44}, {255, 204, 0}};
  for (int i = 0; i < 7; ++i) {
    p[224 + 2 * i] = on[i];
    // The off colour is the on colour moved 72% towards near-black: red {255, 44, 40} becomes {86,
    // 27, 28}.
    p[225 + 2 * i] = Mix(on[i], {20, 20, 24}, 0.72);
  }
  p[238] = {255, 255, 255};
  // Copies the dimmed red, so it has to come after the loop that sets 225.
  p[239] = p[225];
  Ramp3(p, 240, 8, {52, 22, 64}, {140, 88, 176}, {224, 176, 242});
  p[248] = {204, 168, 112};  // other players' land
  Ramp3(p, 249, 6, {70, 80, 92}, {132, 144, 156}, {204, 214, 224});
  p[255] = {255, 255, 255};
  return p;
}

std::vector<uint8_t> PaletteFileBytes() {
  const auto p = GamePalette();
  std::vector<uint8_t> out;
  out.reserve(1024);
  for (const Rgb& c : p) {
    // Entry 2, {178, 214, 104}, is stored as 104, 214, 178, 0 at offset 8.
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  return out;
}

namespace {
bool WritePalette(const std::filesystem::path& outDir) {
  const auto bytes = PaletteFileBytes();
  return WriteFileAtomic(outDir / "tsal.pal", bytes.data(), bytes.size());
}
}  // namespace

ASSETGEN_REGISTER("palette", WritePalette);

}  // namespace assetgen
