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
#include "engine/lzari.h"
#include "engine/stream.h"
#include "tests/support/grown_city.h"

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
    std::vector<uint8_t> bytes;
    {
      simtest::Game g(1);
      g.Player(1)->SetName("Ann");
      simtest::GrowCity(g, 24);
      MemoryStream image;
      const uint32_t n = 1;
      image.Write(&n, 4);
      g.Player(1)->Serialize(0, &image);
      g.m_city.Serialize(0, &image);
      g.m_sim.Serialize(0, &image);
      image.Rewind();
      MemoryStream packed;
      uint32_t length = 0;
      LzariEncode(&image, &packed, &length);
      bytes.resize(packed.Length());
      packed.Rewind();
      packed.Read(bytes.data(), uint32_t(bytes.size()));
    }
    uint8_t header[44] = {'Q', 'V', 'X', ' '};
    std::memcpy(header + 4, "Grown", 5);
    const uint32_t version = 10042;
    std::memcpy(header + 36, &version, 4);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
