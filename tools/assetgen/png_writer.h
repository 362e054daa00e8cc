// Writes an 8-bit palette-indexed picture as a PNG file.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

bool WriteIndexedPng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& pixels,
                     const std::array<Rgb, 256>& palette);

}  // namespace assetgen
