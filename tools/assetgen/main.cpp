// assetgen OUTDIR [NAME...]: runs every generator (or the named ones) into OUTDIR.
#include <algorithm>
#include <cstdio>

#include "tools/assetgen/generator.h"


int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: assetgen OUTDIR [GENERATOR...]\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  auto& gens = assetgen::Generators();
  // Registration order depends on how the program is linked; sorting by name makes the run order
  // fixed.
  std::sort(gens.begin(), gens.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  int failed = 0;
  for (const auto& g : gens) {
    if (argc > 2 && std::find_if(argv + 2, argv + argc, [&](const char* n) { return g.name == n; }) == argv + argc)
      continue;
    // One failure does not stop the remaining generators. The exit code is 1 if at least one
    // failed, 2 for a missing OUTDIR.
    if (!g.run(out)) {
      std::fprintf(stderr, "assetgen: generator %s failed\n", g.name.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
