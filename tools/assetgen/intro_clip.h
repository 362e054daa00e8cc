// The intro clip "intro.avi": four seconds of our skyline rising at dusk and
// the title, 640 x 400 in game palette indices, 12 frames a second.
#pragma once
#include <vector>

#include "tools/assetgen/picture.h"

namespace assetgen {

constexpr int kIntroWidth = 640;
constexpr int kIntroHeight = 400;
constexpr int kIntroFps = 12;
constexpr int kIntroFrames = 48;

// The clip's pictures, as the generator encodes them.
std::vector<Picture> IntroFrames();

}  // namespace assetgen
