// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TempFolder {
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "tessalt-test-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes a file below the folder, making its folders.
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const auto p = path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  std::filesystem::path path;
};
