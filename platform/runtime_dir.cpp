#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}
}  // namespace

std::filesystem::path RuntimeDirPath() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "tessalt";
  return "/tmp/tessalt-" + std::to_string(geteuid());
}

std::filesystem::path RuntimeDir(std::string* error) {
  const std::filesystem::path dir = RuntimeDirPath();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + dir.string() + ": " + std::strerror(errno));
    return {};
  }
  // lstat: a symbolic link planted in a shared folder must not redirect us.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    SetError(error, "cannot examine " + dir.string() + ": " + std::strerror(errno));
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, dir.string() + " is not a folder");
    return {};
  }
  if (st.st_uid != geteuid()) {
    SetError(error, dir.string() + " belongs to another user");
    return {};
  }
  if ((st.st_mode & 077) != 0) {
    SetError(error, dir.string() + " is open to other users (mode must be 0700)");
    return {};
  }
  return dir;
}

std::string UserObjectPrefix() {
  // Kernel objects have one namespace for the whole machine; the runtime
  // folder's identity keeps programs under different folders apart, as their
  // lock files are.
  const std::string dir = RuntimeDirPath().lexically_normal().string();
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : dir) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(h));
  return "/tessalt-" + std::to_string(geteuid()) + "-" + tag + "-";
}

std::string SafeObjectName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // Leave room for prefixes and suffixes within NAME_MAX (255).
  constexpr size_t kMax = 180;
  if (out.size() > kMax) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a of the original name
    for (unsigned char c : name) {
      h ^= c;
      h *= 1099511628211ull;
    }
    out.resize(kMax - 17);
    out += '~';
    for (int i = 15; i >= 0; --i) out += kHex[(h >> (i * 4)) & 15];
  }
  return out;
}

}  // namespace plat
