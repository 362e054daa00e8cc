// Writes video clips as AVI files through FFmpeg's encoders: the intro clip,
// and the clips the tests make. Output is bit-exact: the same frames give the
// same bytes.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

struct AviSpec {
  int width = 0;
  int height = 0;
  int fps = 12;
  // An FFmpeg encoder name: "zmbv" (palette-indexed, lossless) for indexed
  // frames; for RGB frames any encoder whose pixel formats swscale reaches.
  std::string codec = "zmbv";
  int keyInterval = 0;  // 0: the encoder's default
  int compressionLevel = -1;  // the encoder's own scale; -1: its default
  int motionRange = 0;  // pixels the encoder searches for moved blocks; 0: its default
};

// Palette-indexed frames (width * height indices each) with one palette.
bool WriteIndexedAvi(const std::filesystem::path& file, const AviSpec& spec, const std::array<Rgb, 256>& palette,
                     const std::vector<std::vector<uint8_t>>& frames, std::string* error);
// RGB frames (3 * width * height bytes each, red first).
bool WriteRgbAvi(const std::filesystem::path& file, const AviSpec& spec, const std::vector<std::vector<uint8_t>>& frames,
                 std::string* error);

}  // namespace assetgen
