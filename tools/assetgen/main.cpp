// assetgen OUTDIR [NAME...]: runs every generator (or the named ones) into OUTDIR.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "tools/assetgen/generator.h"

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

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: assetgen OUTDIR [GENERATOR...]\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  auto& gens = assetgen::Generators();
  std::sort(gens.begin(), gens.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  int failed = 0;
  for (const auto& g : gens) {
    if (argc > 2 && std::find_if(argv + 2, argv + argc, [&](const char* n) { return g.name == n; }) == argv + argc)
      continue;
    if (!g.run(out)) {
      std::fprintf(stderr, "assetgen: generator %s failed\n", g.name.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
