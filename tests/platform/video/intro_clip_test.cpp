// The intro clip in the data folder decodes to the very frames the generator drew.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/video/video_clip.h"
#include "tools/assetgen/intro_clip.h"
#include "tools/assetgen/palette.h"
#include "tools/assetgen/png_writer.h"

namespace {

namespace fs = std::filesystem;
using plat::video::Clip;
using plat::video::Frame;

// Compares the stored file with frames drawn afresh, so a change to the generator fails here until
// the clip is made again.
TEST(IntroClip, DecodesToTheGeneratorsFrames) {
  const auto made = assetgen::IntroFrames();
  const auto palette = assetgen::GamePalette();
  // The loop below indexes made by frame number, so its size is settled first.
  ASSERT_EQ(made.size(), static_cast<size_t>(assetgen::kIntroFrames));

  plat::video::ClipError error{};
  std::string text;
  auto clip = Clip::Open(fs::path(TESSALT_DATA_DIR) / "intro.avi", &error, &text);
  ASSERT_TRUE(clip) << text;
  EXPECT_EQ(clip->Width(), 640);
  EXPECT_EQ(clip->Height(), 400);
  EXPECT_TRUE(clip->Indexed());
  EXPECT_EQ(clip->DeclaredFrames(), assetgen::kIntroFrames);
  EXPECT_EQ(clip->FrameIntervalMs(), 83u);  // 1000 / 12, rounded

  const fs::path review = fs::path(TESSALT_BINARY_DIR) / "video";
  fs::create_directories(review);
  Frame f;
  int n = 0;
  for (; clip->Next(f) == Clip::Step::kFrame; ++n) {
    // Stops a clip with too many frames before made[n] would run past its end.
    ASSERT_LT(n, assetgen::kIntroFrames);
    ASSERT_EQ(f.kind, plat::video::PixelKind::kIndexed8);
    ASSERT_EQ(f.number, n);
    // Frame 1 is due at 83.33 ms, so a start in whole milliseconds needs some tolerance.
    EXPECT_NEAR(f.startMs, n * 1000.0 / assetgen::kIntroFps, 1.0);
    const auto& want = made[n];
    // Counting gives one message per bad frame instead of up to 256000.
    int differ = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) differ += f.Row(y)[x] != want.At(x, y);
    EXPECT_EQ(differ, 0) << "frame " << n;
    // Palette entries are packed with red highest: 1, 2, 3 becomes 0x010203.
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(f.palette[i], uint32_t(palette[i].r) << 16 | uint32_t(palette[i].g) << 8 | palette[i].b) << i;
    // Writes every twelfth frame and the last one as pictures to look at.
    if (n % 12 == 0 || n == assetgen::kIntroFrames - 1) {
      char name[32];
      std::snprintf(name, sizeof name, "intro_%02d.png", n);
      assetgen::WriteIndexedPng(review / name, 640, 400, f.pixels, palette);
    }
  }
  EXPECT_EQ(n, assetgen::kIntroFrames);
  // Next also stops the loop when it fails, so the end has to be told from an error.
  EXPECT_EQ(clip->Error(), plat::video::ClipError::kNone) << clip->ErrorText();
}

// Asked for RGB, the same clip gives each frame's colours through the palette.
TEST(IntroClip, RgbFramesAreThePaletteColours) {
  const auto made = assetgen::IntroFrames();
  const auto palette = assetgen::GamePalette();
  auto clip = Clip::Open(fs::path(TESSALT_DATA_DIR) / "intro.avi", Clip::Options{.rgb = true}, nullptr, nullptr);
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clip->Indexed());
  Frame f;
  // Next takes no frame number; n matches because frames come in order from the first.
  for (int n : {0, 1, 2}) {
    ASSERT_EQ(clip->Next(f), Clip::Step::kFrame);
    ASSERT_EQ(f.kind, plat::video::PixelKind::kRgb24);
    int differ = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        const auto c = palette[made[n].At(x, y)];
        // Three bytes per pixel, red first.
        const uint8_t* p = f.Row(y) + 3 * x;
        differ += p[0] != c.r || p[1] != c.g || p[2] != c.b;
      }
    EXPECT_EQ(differ, 0) << "frame " << n;
  }
}

}  // namespace
