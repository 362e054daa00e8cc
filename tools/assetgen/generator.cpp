#include "tools/assetgen/generator.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace assetgen {

std::vector<Generator>& Generators() {
  static std::vector<Generator> list;
  return list;
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      std::fprintf(stderr, "assetgen: cannot write %s\n", tmp.c_str());
      return false;
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
      std::fprintf(stderr, "assetgen: write error on %s\n", tmp.c_str());
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::fprintf(stderr, "assetgen: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace assetgen
