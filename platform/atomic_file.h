// Replacing a file all at once: a reader sees the old file or the new one,
// never a part, and a failure leaves the old file as it was.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

// Writes bytes to a new temporary file beside path (a name of its own, so
// writers never meet), checks every write, syncs it, closes it, renames it
// over path and syncs the folder. On any failure the temporary file is
// removed, path is untouched and *error says what failed ("cannot write
// <file>: <reason>"). The new file gets mode (less the umask).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                     mode_t mode = 0644);
inline bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size,
                            std::string* error = nullptr, mode_t mode = 0644) {
  return WriteFileAtomic(path, std::string_view(static_cast<const char*>(data), size), error, mode);
}

}  // namespace plat
