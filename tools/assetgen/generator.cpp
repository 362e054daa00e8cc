/*
 * Holds the one list of generators, filled by static Register objects before main looks at it, and
 * gives the generators a file write that creates folders and reports errors.
 */
#include "tools/assetgen/generator.h"

#include "platform/atomic_file.h"

#include <cstdio>
#include <system_error>

namespace assetgen {

std::vector<Generator>& Generators() {
  // Built on first call, so registrations in other source files work whatever order their static
  // objects are initialised in.
  static std::vector<Generator> list;
  return list;
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string error;
  if (!plat::WriteFileAtomic(path, data, size, &error)) {
    std::fprintf(stderr, "assetgen: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace assetgen
