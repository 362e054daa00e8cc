// The settings profile: an INI file, $XDG_CONFIG_HOME/Orvane/Tessalt Net.ini
// (default ~/.config/...; $TESSALT_PROFILE names another file), with the
// sections and keys the programs name.
//
// Section and key names match without regard to case; values are kept exactly
// as written (the text after the first '=', nothing trimmed). Lines the
// profile does not understand (comments) are kept when it writes. Changes made
// by another process are seen on the next read.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Profile {
 public:
  // The profile of this user.
  static Profile& Instance();
  static std::filesystem::path DefaultPath();

  explicit Profile(std::filesystem::path file);

  // A missing or unreadable file, section or key gives the default; so does a
  // value that is not a whole decimal int.
  int GetInt(std::string_view section, std::string_view key, int defaultValue);
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue);
  // Written at once, atomically (temporary file, fsync, then rename). False on
  // error, and for what a line cannot hold: an empty name, a section with ']',
  // a key with '=' or surrounding blanks, a line break or NUL anywhere. A file
  // that exists but cannot be read is not overwritten.
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  const std::filesystem::path& Path() const { return m_path; }

 private:
  struct Line {
    std::string key;  // empty: not an entry
    std::string value;
    std::string text;  // the line as written out
  };
  struct Section {
    std::string name;  // empty for the lines before the first section
    std::vector<Line> lines;
  };
  struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  // Reads the file again when it changed; false when it exists but cannot be read.
  bool LoadLocked();
  bool SaveLocked();
  const std::string* FindLocked(std::string_view section, std::string_view key) const;

  std::filesystem::path m_path;
  std::mutex m_mutex;
  bool m_loaded = false;
  bool m_readable = true;
  FileStamp m_stamp;
  std::vector<Section> m_sections;
};

}  // namespace plat
