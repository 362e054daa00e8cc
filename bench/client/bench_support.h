// What the client benchmarks share: a folder of their own (its runtime
// objects included), a saved game of a city grown for two years with one
// player, "Ann", and the client core's settings.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/client_core.h"
#include "engine/edit_price.h"
#include "tests/server_e2e/support/server_process.h"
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

// A headless brackhold of the benchmark's own with these arguments, on a port
// it chose: that port, or 0 with the benchmark skipped.
inline uint16_t StartServer(benchmark::State& state, e2etest::ServerProcess& server,
                            const std::vector<std::string>& args) {
  const fs::path program = fs::path(TESSALT_DATA_DIR).parent_path() / "brackhold";
  if (!server.Start(program, Folder(), args, {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1"})) {
    state.SkipWithError("no server");
    return 0;
  }
  const uint16_t port = server.WaitForPort();
  if (port == 0) state.SkipWithError("the server did not serve");
  return port;
}

}  // namespace benchsupport
