#include "tools/assetgen/intro_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/assetgen/avi_writer.h"
#include "tools/assetgen/generator.h"
#include "tools/assetgen/tiles_db.h"

namespace assetgen {
namespace {

constexpr int kHorizon = 250;  // sky above, fields below
constexpr int kFoot = 280;     // where the buildings stand
const int kSkyline[] = {182, 178, 185, 175, 181, 208, 187, 183, 176, 180, 184};

double Ease(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A filled circle, cheaply: the clip draws one in every frame.
void SunDisc(Picture& p, int cx, int cy, int r, uint8_t c) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (dx * dx + dy * dy <= r * r) p.Set(cx + dx, cy + dy, c);
}

}  // namespace

std::vector<Picture> IntroFrames() {
  Picture back(kIntroWidth, kIntroHeight);
  back.Gradient(0, 0, kIntroWidth, kHorizon, pal::kViolet, 0.45, 0.9);
  back.Gradient(0, kHorizon, kIntroWidth, kIntroHeight, pal::kFoliage, 0.5, 0.1);

  std::vector<rle::Canvas> buildings;
  int span = 18;
  for (int id : kSkyline) {
    buildings.push_back(SpriteCanvas(id, 1));
    span += buildings.back().width - 18;
  }

  std::vector<Picture> frames;
  frames.reserve(kIntroFrames);
  for (int f = 0; f < kIntroFrames; ++f) {
    Picture p = back;
    // The sun sinks behind the skyline.
    const double sun = f / double(kIntroFrames - 1);
    SunDisc(p, static_cast<int>(440 - 40 * sun), static_cast<int>(50 + 170 * sun), 26, pal::kYellow.At(0.85));
    // One building after another rises out of the ground.
    int x = (kIntroWidth - span) / 2;
    for (size_t b = 0; b < buildings.size(); ++b) {
      const rle::Canvas& c = buildings[b];
      const double rise = Ease((f - 2.0 * b) / 8.0);
      if (rise > 0) {
        const int top = kFoot - c.height + static_cast<int>(std::lround((1 - rise) * c.height));
        p.Paste(c, x, top, c.width, c.height);
      }
      x += c.width - 18;
    }
    // The ground in front hides what has not risen yet.
    for (int y = kFoot; y < kIntroHeight; ++y)
      for (int xx = 0; xx < kIntroWidth; ++xx) p.Set(xx, y, back.At(xx, y));
    // The title, a letter at a time, then the edition line.
    const std::string title = "TESSALT";
    const int letters = std::clamp((f - 28) / 2 + 1, 0, static_cast<int>(title.size()));
    if (letters > 0) {
      const int tx = kIntroWidth / 2 - Picture::TextWidth(title, 10) / 2;
      p.Text(tx, 300, title.substr(0, letters), pal::kWhite, 10);
    }
    if (f >= 40) {
      const std::string line = "NETWORK EDITION";
      p.Text(kIntroWidth / 2 - Picture::TextWidth(line, 3) / 2, 362, line, pal::kYellow.At(0.8), 3);
    }
    frames.push_back(std::move(p));
  }
  return frames;
}

namespace {

bool WriteIntro(const std::filesystem::path& out) {
  std::vector<std::vector<uint8_t>> frames;
  for (const Picture& p : IntroFrames()) {
    std::vector<uint8_t> px(static_cast<size_t>(p.Width()) * p.Height());
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) px[static_cast<size_t>(y) * p.Width() + x] = p.At(x, y);
    frames.push_back(std::move(px));
  }
  AviSpec spec;
  spec.width = kIntroWidth;
  spec.height = kIntroHeight;
  spec.fps = kIntroFps;
  spec.codec = "zmbv";
  spec.compressionLevel = 1;  // zlib's fastest: the frames differ little
  spec.motionRange = 1;  // things rise by several pixels a frame: a wide search finds little and costs the most
  std::string error;
  if (!WriteIndexedAvi(out / "intro.avi", spec, GamePalette(), frames, &error)) {
    std::fprintf(stderr, "assetgen: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

ASSETGEN_REGISTER("intro", WriteIntro);

}  // namespace assetgen
