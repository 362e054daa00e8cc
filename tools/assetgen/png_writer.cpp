/*
 * Encodes palette-indexed pixels with libpng into a memory buffer and hands the finished bytes to
 * WriteFileAtomic, so an encoding error returns before any file is written.
 */
#include "tools/assetgen/png_writer.h"

#include <png.h>

#include "tools/assetgen/generator.h"

#include <cstdio>
#include <system_error>

namespace assetgen {

namespace {
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Passing null instead would make libpng install its default flush, which treats the io pointer as
// a FILE.
void NoFlush(png_structp) {}
}  // namespace

// pixels must hold width * height bytes, row after row without padding.
bool WriteIndexedPng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& pixels,
                     const std::array<Rgb, 256>& palette) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here, which then frees both structs. bytes is declared
  // earlier, so its destructor still runs on this return.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace assetgen
