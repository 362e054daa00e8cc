/*
 * Runs all asset generators twice into two fresh folders and demands the same files with the same
 * bytes. A helper runs them and reads the results into a map from file name to content, which the
 * test then compares.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tools/assetgen/generator.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<char>> RunAll(const fs::path& dir) {
  // A failing generator is reported by name and the others still run; the ASSERT forms cannot be
  // used in a function that returns a value.
  for (const auto& g : assetgen::Generators()) EXPECT_TRUE(g.run(dir)) << g.name;
  std::map<std::string, std::vector<char>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // Names are kept relative to the run's folder, or no name from a would be found in b.
    files[fs::relative(e.path(), dir).string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

TEST(Assetgen, TwoRunsGiveIdenticalFiles) {
  ::unsetenv("ASSETGEN_CONTACT_DIR");
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path base = fs::temp_directory_path() / ("assetgen_repro_" + std::to_string(::getpid()));
  fs::remove_all(base);
  const auto a = RunAll(base / "a");
  const auto b = RunAll(base / "b");
  // Removed before the checks, because a failed ASSERT leaves the test at once.
  fs::remove_all(base);
  EXPECT_GT(a.size(), 30u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b.at(name)) << name;
  }
  for (const char* must : {"tsal.pal", "tiles.db", "COST.DB", "hostiles.db", "sounds/500.wav", "sounds/530.wav"})
    EXPECT_TRUE(a.count(must)) << must;
  EXPECT_EQ(a.at("tsal.pal").size(), 1024u);
  EXPECT_EQ(a.at("COST.DB").size(), 252u);
}

}  // namespace
