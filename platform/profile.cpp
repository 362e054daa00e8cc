/*
 * Keeps an INI file in memory as a list of sections and lines, and refreshes that list when the
 * file's stamp changes. A read takes the mutex, lets LoadLocked stat the file and parse it again
 * if needed, then searches the list. A write takes the mutex and then the folder lock, reads the
 * file afresh, edits or adds one line and saves the whole list. The methods whose names end in
 * Locked expect m_mutex to be held by their caller.
 */
#include "platform/profile.h"
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace plat {

namespace {

// 1 << 20 is 1048576 bytes; a larger file counts as unreadable, so it is neither parsed nor
// overwritten.
constexpr off_t kMaxFileSize = 1 << 20;

// Folds ASCII letters only, whatever the locale; bytes above 127 must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
// would stop before it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos; }

// LoadLocked trims names when it parses, so a name saved with outer blanks would not be found
// again.
bool ValidName(std::string_view s) { return !s.empty() && Trim(s) == s && !HasLineBreakOrNul(s); }

// Creates the folder and its missing parents with mode 0700.
bool MakeFolders(const std::filesystem::path& dir) {
  // A relative path ends its recursion here; an absolute one ends at the first folder that exists,
  // at the latest the root.
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(dir.parent_path())) return false;
  // EEXIST counts as success because another process may have made the folder since the stat
  // above.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Serialises writers of the profile in all processes (flock on its folder).
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir) {
    // The lock is on the folder because a save renames a new file into place: a lock on the old
    // file would not hold back a writer that opens the new one.
    m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0) {
      // A signal can interrupt the wait for another writer, so the call is repeated.
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    // Closing the descriptor also releases the flock.
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace

Profile& Profile::Instance() {
  // The path is worked out on the first call; later changes to the environment do not move the
  // profile.
  static Profile profile(DefaultPath());
  return profile;
}

std::filesystem::path Profile::DefaultPath() {
  if (const char* p = std::getenv("TESSALT_PROFILE"); p && *p) return p;
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    config = x;
  } else {
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && *h) {
      home = h;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
      home = pw->pw_dir;
    }
    config = home / ".config";
  }
  return config / "Orvane" / "Tessalt Net.ini";
}

Profile::Profile(std::filesystem::path file) : m_path(std::move(file)) {}

bool Profile::LoadLocked() {
  FileStamp stamp;
  struct stat st {};
  // The stamp is taken before the contents are read, so a change made in between gives a different
  // stamp at the next call and a new parse.
  if (::stat(m_path.c_str(), &st) == 0) {
    stamp = {true, st.st_dev, st.st_ino, st.st_size,
             static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // The file may exist but could not be examined: forget the cached entries, so that reads give
    // defaults and a write stops before saving.
    m_loaded = false;
    m_readable = false;
    m_sections.clear();
    return false;
  }
  if (m_loaded && stamp == m_stamp) return m_readable;

  m_sections.clear();
  m_stamp = stamp;
  m_loaded = true;
  m_readable = true;
  // A missing file is a valid empty profile; this is what lets the first write create it.
  if (!stamp.exists) return true;

  std::string data;
  int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
  while (ok) {
    char buf[8192];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Checked again on the bytes really read, since the file may have grown after the stat.
    if (n < 0 || data.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) ok = false;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    m_readable = false;
    m_loaded = false;  // try again next time
    return false;
  }

  // The unnamed section takes the lines before the first header, so there is a section for every
  // line that follows.
  m_sections.push_back({});
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + start, end - start);
    start = end + 1;
    // Accepts CRLF files; SaveLocked ends each line with a plain \n.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = Trim(line);
    // "[ Video ]" opens section "Video". "[]" or "[Video" without its bracket falls through and is
    // kept as an ordinary line.
    size_t close = t.find(']');
    if (!t.empty() && t.front() == '[' && close != std::string_view::npos &&
        !Trim(t.substr(1, close - 1)).empty()) {
      m_sections.push_back({std::string(Trim(t.substr(1, close - 1))), {}});
      continue;
    }
    Line l;
    // The key is trimmed but the value is not: " Volume = 7" gives key "Volume" and value " 7",
    // while text keeps the whole line for saving.
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty()) {
      l.key = std::string(Trim(line.substr(0, eq)));
      l.value = std::string(line.substr(eq + 1));
    }
    l.text = std::string(line);
    m_sections.back().lines.push_back(std::move(l));
  }
  return true;
}

const std::string* Profile::FindLocked(std::string_view section, std::string_view key) const {
  if (section.empty() || key.empty()) return nullptr;
  // Sections that repeat a name are searched in file order and the first matching key wins. The
  // pointer goes into m_sections, so it is good only until the next load and while the mutex is
  // held.
  for (const auto& s : m_sections) {
    if (s.name.empty() || !EqualNoCase(s.name, section)) continue;
    for (const auto& l : s.lines)
      if (!l.key.empty() && EqualNoCase(l.key, key)) return &l.value;
  }
  return nullptr;
}

std::string Profile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!LoadLocked()) return std::string(defaultValue);
  const std::string* v = FindLocked(section, key);
  return v ? *v : std::string(defaultValue);
}

int Profile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  // GetString takes the mutex, which is not recursive, so it must not be held here. A missing key
  // arrives as an empty text and ends in the default.
  std::string text = GetString(section, key, "");
  std::string_view t = Trim(text);
  // std::from_chars does not accept a leading '+', so it is removed first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // "12abc" stops before the end and "99999999999" is out of range for a 32-bit int; both give the
  // default.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return defaultValue;
  return value;
}

bool Profile::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Refuses what would read back differently: a ']' would end the header early, a '=' would move
  // the end of the key, and a key starting with '[' could turn the line into a header. ValidName
  // runs before key.front(), which needs a key that is not empty.
  if (!ValidName(section) || section.find(']') != std::string_view::npos || !ValidName(key) ||
      key.find('=') != std::string_view::npos || key.front() == '[' || HasLineBreakOrNul(value))
    return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The folder must exist before FolderLock can open it.
  if (!MakeFolders(m_path.parent_path())) return false;
  FolderLock folder(m_path.parent_path());
  if (!folder.Held()) return false;
  // Clearing the flag forces a parse even if the stamp is equal, as it can be after two quick
  // changes that leave the size the same.
  m_loaded = false;  // read what other processes wrote, under their lock
  if (!LoadLocked()) return false;

  Section* target = nullptr;
  // Takes the first section of that name, the one FindLocked searches first, so a read finds the
  // new value even when the section is repeated.
  for (auto& s : m_sections)
    if (!s.name.empty() && EqualNoCase(s.name, section)) {
      target = &s;
      break;
    }
  if (!target) {
    m_sections.push_back({std::string(section), {}});
    // Taken after the push_back, which may move the sections.
    target = &m_sections.back();
  }
  Line* entry = nullptr;
  for (auto& l : target->lines)
    if (!l.key.empty() && EqualNoCase(l.key, key)) {
      entry = &l;
      break;
    }
  if (entry) {
    entry->value = std::string(value);
    // The key keeps the file's spelling, but blanks around it go: " Volume = 7" set to 8 becomes
    // "Volume=8".
    entry->text = entry->key + "=" + entry->value;
  } else {
    // After the section's last entry, before any blank lines that follow it.
    size_t at = target->lines.size();
    while (at > 0 && target->lines[at - 1].key.empty() && Trim(target->lines[at - 1].text).empty()) --at;
    target->lines.insert(target->lines.begin() + static_cast<ptrdiff_t>(at),
                         Line{std::string(key), std::string(value),
                              std::string(key) + "=" + std::string(value)});
  }
  bool saved = SaveLocked();
  m_loaded = false;  // on failure the file is as it was; on success re-stamp next time
  return saved;
}

bool Profile::SaveLocked() {
  std::string out;
  for (const auto& s : m_sections) {
    if (!s.name.empty()) out += "[" + s.name + "]\n";
    for (const auto& l : s.lines) out += l.text + "\n";
  }
  // The profile may hold a player's settings: readable by its owner only.
  return WriteFileAtomic(m_path, out, nullptr, 0600);
}

}  // namespace plat
