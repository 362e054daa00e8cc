// libs: platform_video
// Arbitrary bytes as a clip file: opening and reading every frame must fail
// cleanly or give frames of the size the clip declared.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/video/video_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tessalt_video_fuzz_" + std::to_string(::getpid()) + ".avi";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (bool rgb : {false, true}) {
    auto clip = plat::video::Clip::Open(path, plat::video::Clip::Options{.rgb = rgb}, nullptr, nullptr);
    if (!clip) continue;
    plat::video::Frame fr;
    for (int n = 0; n < 64 && clip->Next(fr) == plat::video::Clip::Step::kFrame; ++n) {
      if (fr.width != clip->Width() || fr.height != clip->Height() ||
          fr.pixels.size() != static_cast<size_t>(fr.RowBytes()) * fr.height)
        __builtin_trap();
      (void)fr.ToRgb();
    }
  }
  ::unlink(path.c_str());
  return 0;
}
