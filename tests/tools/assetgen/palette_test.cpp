#include "tools/assetgen/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using assetgen::Rgb;

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
int Brightness(Rgb c) { return c.r * 3 + c.g * 6 + c.b; }

TEST(Palette, FileIsBlueGreenRedUnused) {
  const auto bytes = assetgen::PaletteFileBytes();
  const auto p = assetgen::GamePalette();
  ASSERT_EQ(bytes.size(), 1024u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(bytes[4 * i], p[i].b);
    EXPECT_EQ(bytes[4 * i + 1], p[i].g);
    EXPECT_EQ(bytes[4 * i + 2], p[i].r);
  }
}

TEST(Palette, FixedRoles) {
  const auto p = assetgen::GamePalette();
  EXPECT_EQ(Distance(p[0], {0, 0, 0}), 0);
  EXPECT_EQ(Distance(p[255], {255, 255, 255}), 0);
  // Owner tints stand out from every shade of the recolourable ground and
  // from one another.
  for (int tint : {2, 196, 248, 255}) {
    for (int g = 116; g <= 122; ++g) EXPECT_GT(Distance(p[tint], p[g]), 40) << tint << " vs " << g;
    for (int other : {2, 196, 248, 255}) {
      if (other != tint) {
        EXPECT_GT(Distance(p[tint], p[other]), 40);
      }
    }
  }
  // The ground ramp runs light to dark; a shadow darkens what it falls on.
  for (int g = 116; g < 122; ++g) EXPECT_GT(Brightness(p[g]), Brightness(p[g + 1]));
  for (int g = 116; g < 126; ++g) EXPECT_GT(Brightness(p[g]), Brightness(p[126]));
  EXPECT_GT(Brightness(p[95]), Brightness(p[100]));
  // The road surface is a grey of its own.
  EXPECT_LT(std::abs(p[161].r - p[161].b) + std::abs(p[161].g - p[161].b), 20);
  for (int i = 0; i < 256; ++i) {
    if (i != 161) {
      EXPECT_GT(Distance(p[i], p[161]), 0) << i;
    }
  }
  // Blinking pairs differ; cycled ranges are not flat.
  for (int i = 224; i < 238; i += 2) EXPECT_GT(Distance(p[i], p[i + 1]), 60) << i;
  for (int first : {171, 179, 187, 200, 212}) EXPECT_GT(Distance(p[first], p[first + 4]), 20) << first;
  // Overlay levels 156-170 grow hotter from 162 on.
  for (int k = 162; k < 166; ++k) EXPECT_GT(p[k + 1].r, p[k].r - 1);
}

}  // namespace
