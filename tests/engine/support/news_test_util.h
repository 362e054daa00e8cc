// A private newspaper folder and kernel-object names for one test.
#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/news_library.h"
#include "engine/newspaper.h"

namespace newstest {

// The process id separates programs running at once, and the atomic counter separates calls within
// one program, threads included. In process 812 the first call gives "812-0" and the next "812-1".
inline std::string UniqueSuffix() {
  static std::atomic<int> counter{0};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

class TempFolder {
 public:
  // The folder exists as soon as the object does, so Write can be called straight away.
  TempFolder()
      : m_path(std::filesystem::temp_directory_path() / ("tessalt-news-" + UniqueSuffix())) {
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }

  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(m_path / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(m_path / name); }

 private:
  std::filesystem::path m_path;
};

inline NewspaperConfig ConfigFor(const TempFolder& folder) {
  NewspaperConfig config;
  config.folder = folder.Path();
  // One suffix serves both names. It differs from the folder's own, because each call to
  // UniqueSuffix advances the counter.
  const std::string suffix = UniqueSuffix();
  config.lockName = "news-test-lock-" + suffix;
  config.semaphoreName = "news-test-sem-" + suffix;
  return config;
}

// Reads the stream from its start and leaves it rewound. The string is cut to the count that Read
// returns.
inline std::string StreamText(MemoryStream& stream) {
  stream.Rewind();
  std::string bytes(stream.Length(), '\0');
  if (!bytes.empty()) bytes.resize(stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  stream.Rewind();
  return bytes;
}

// The closing rewind lets the code under test read from the first byte.
inline void Fill(MemoryStream& stream, std::string_view text) {
  if (!text.empty()) stream.Write(text.data(), static_cast<uint32_t>(text.size()));
  stream.Rewind();
}

}  // namespace newstest
