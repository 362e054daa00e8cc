// What the client benchmarks share: a folder of their own (its runtime
// objects included), a saved game of a city grown for two years with one
// player, "Ann", and the client core's settings.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/client_core.h"
#include "engine/edit_price.h"
#include "tests/support/grown_save.h"

namespace benchsupport {

namespace fs = std::filesystem;

// A folder of the benchmark's own, its runtime objects included.
inline const fs::path& Folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("tessalt-client-bench-" + std::to_string(::getpid()));
    fs::create_directories(d / "run");
    fs::permissions(d / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (d / "run").c_str(), 1);
    return d;
  }();
  return dir;
}

// A saved game: one player, "Ann", and a city grown for two years.
inline const fs::path& GrownSave() {
  static const fs::path path = [] {
    const fs::path p = Folder() / "grown.qvx";
    testsupport::WriteGrownSave(p, 24);
    return p;
  }();
  return path;
}

inline ClientCoreConfig Config() {
  ClientCoreConfig c;
  c.costs = CostTable::Shipped();
  c.hostilesPath = fs::path(TESSALT_DATA_DIR) / "hostiles.db";
  c.news.folder = Folder() / "news";
  fs::create_directories(c.news.folder);
  return c;
}

}  // namespace benchsupport
