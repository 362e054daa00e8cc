/*
 * Replaces a file by writing the new content to a temporary file in the same folder and renaming
 * it over the target. The steps run in a fixed order: create, set the mode, write, sync, close,
 * rename, sync the folder. A failure before the rename removes the temporary file and reports
 * through Fail, which always returns false so callers can return its result directly.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {
bool Fail(std::string* error, const char* what, const std::string& file, int code) {
  if (error) *error = std::string(what) + " " + file + ": " + std::strerror(code);
  return false;
}
// The process's umask without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mode_t(mask);
  }
  // Used when the status file cannot be opened or has no Umask line; mode 0644 then stays 0644.
  return 022;
}
}  // namespace

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error, mode_t mode) {
  const std::filesystem::path dir = path.parent_path();
  // Sharing the target's folder keeps both names on one filesystem, which rename needs.
  std::string temp = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot create a temporary file for", path.string(), errno);
  // The error code arrives by value, so close and unlink cannot overwrite the errno being
  // reported.
  auto abandon = [&](const char* what, int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error, what, temp, code);
  };
  // mkostemp makes the file 0600; give it the mode a new file would get.
  if (::fchmod(fd, mode & ~CurrentUmask()) != 0) return abandon("cannot set the mode of", errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO stands in for it.
    if (n <= 0) return abandon("cannot write", n < 0 ? errno : EIO);
    p += n;
    left -= size_t(n);
  }
  if (::fsync(fd) != 0) return abandon("cannot flush", errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return Fail(error, "cannot close", temp, code);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return Fail(error, "cannot replace", path.string(), code);
  }
  // The rename itself survives a crash only once the folder is synced.
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace plat
