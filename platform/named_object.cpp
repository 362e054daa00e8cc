/*
 * Gives named objects their lifetime across processes through flock on small files, so a process
 * that dies drops its claims when the kernel closes its descriptors. A caller sets the paths with
 * Init, takes the guard, tests, adds or drops a presence lock, and lets the guard go with
 * UnlockGuard or RemoveFiles. The sweep applies the same steps to files found in the folder and
 * removes those of objects no handle holds.
 */
#include "platform/named_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>
#include <utility>

#include "platform/runtime_dir.h"

namespace plat::detail {

int FlockRetry(int fd, int op) {
  int r;
  do {
    r = ::flock(fd, op);
  } while (r != 0 && errno == EINTR);
  return r;
}

int OpenObjectFile(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool ObjectFiles::Init(std::string_view kind, std::string_view name, std::string* error) {
  if (name.empty()) {
    if (error) *error = "empty object name";
    return false;
  }
  m_dir = RuntimeDir(error);
  if (m_dir.empty()) return false;
  m_safe = SafeObjectName(name);
  m_prefix = std::string(kind) + "-" + m_safe;
  return true;
}

bool ObjectFiles::InitSafe(std::string_view kind, std::string_view safeName) {
  if (safeName.empty()) return false;
  m_dir = RuntimeDir();
  if (m_dir.empty()) return false;
  m_safe = std::string(safeName);
  m_prefix = std::string(kind) + "-" + m_safe;
  return true;
}

std::filesystem::path ObjectFiles::File(std::string_view suffix) const {
  return m_dir / (m_prefix + std::string(suffix));
}

bool ObjectFiles::LockGuard(bool create) {
  const auto path = File(".guard");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = create ? OpenObjectFile(path) : ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    if (FlockRetry(fd, LOCK_EX) != 0) {
      ::close(fd);
      return false;
    }
    // The previous last handle may have removed the guard while we waited.
    struct stat held {}, named {};
    // The lock belongs to the inode, not to the path. If A unlinks the guard while B waits on it,
    // B ends up locking a nameless file while C can create and lock a new one; comparing inode and
    // device makes B close its descriptor and open the path again.
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      m_guardFd = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void ObjectFiles::UnlockGuard() {
  if (m_guardFd >= 0) {
    ::close(m_guardFd);  // closing drops the lock
    m_guardFd = -1;
  }
}

bool ObjectFiles::AnyHandle() const {
  int fd = ::open(File(".open").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // flock conflicts between separate opens even within one process, so this also detects handles
  // of the calling process. A lock obtained here goes again with the close.
  bool held = FlockRetry(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

int ObjectFiles::AddHandle(bool* othersHadIt) {
  int fd = OpenObjectFile(File(".open"));
  if (fd < 0) return -1;
  bool others = FlockRetry(fd, LOCK_EX | LOCK_NB) != 0;
  // Safe to convert non-atomically: the guard keeps other openers out.
  if (FlockRetry(fd, LOCK_SH) != 0) {
    ::close(fd);
    return -1;
  }
  if (othersHadIt) *othersHadIt = others;
  return fd;
}

bool ObjectFiles::DropHandle(int presenceFd) {
  if (presenceFd < 0) return false;
  // Turning the shared lock into an exclusive one succeeds only when no other descriptor shares
  // the file, which is the test for the last handle.
  bool last = FlockRetry(presenceFd, LOCK_EX | LOCK_NB) == 0;
  ::close(presenceFd);
  return last;
}

void ObjectFiles::RemoveFiles(std::initializer_list<std::string_view> suffixes) {
  for (auto s : suffixes) ::unlink(File(s).c_str());
  ::unlink(File(".open").c_str());
  ::unlink(File(".guard").c_str());
  UnlockGuard();
}

namespace {
// Names in a folder; readdir, not std::filesystem, so that no exception can escape.
std::vector<std::string> FolderNames(const char* dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir)) {
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

bool KnownKind(std::string_view kind) { return kind == "mutex" || kind == "sem"; }
}  // namespace

void SweepStaleObjects() {
  const auto dir = RuntimeDir();
  if (dir.empty()) return;
  std::set<std::pair<std::string, std::string>> objects;  // (kind, safe name)
  for (const auto& n : FolderNames(dir.c_str())) {
    // The first dash ends the kind and the last dot starts the suffix, so the name may contain
    // both: mutex-my-app.lock has its dash at 5 and its dot at 12, giving kind mutex and name
    // my-app.
    size_t dash = n.find('-'), dot = n.rfind('.');
    if (dash == std::string::npos || dot == std::string::npos || dot <= dash + 1) continue;
    std::string kind = n.substr(0, dash), suffix = n.substr(dot);
    if (KnownKind(kind) && (suffix == ".open" || suffix == ".guard" || suffix == ".lock" || suffix == ".block"))
      objects.emplace(kind, n.substr(dash + 1, dot - dash - 1));
  }

  for (const auto& [kind, safe] : objects) {
    ObjectFiles files;
    if (!files.InitSafe(kind, safe) || !files.LockGuard(false)) continue;
    if (files.AnyHandle()) {
      files.UnlockGuard();
      continue;
    }
    files.RemoveFiles({".lock", ".block"});
  }
}

// Call it before taking a guard: the sweep locks guard files itself and would block on one this
// process already holds.
void SweepStaleObjectsOnce() {
  static std::once_flag once;
  std::call_once(once, SweepStaleObjects);
}

}  // namespace plat::detail
