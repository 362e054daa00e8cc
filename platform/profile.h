// The settings profile: an INI file, $XDG_CONFIG_HOME/Orvane/Tessalt Net.ini
// (default ~/.config/...), with the sections and keys the programs name.
#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace plat {

class Profile {
 public:
  // The profile of this user.
  static Profile& Instance();
  static std::filesystem::path DefaultPath();

  explicit Profile(std::filesystem::path file);

  int GetInt(std::string_view section, std::string_view key, int defaultValue);
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue);
  // Written at once, atomically (temporary file, then rename). False on error.
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  const std::filesystem::path& Path() const { return m_path; }

 private:
  void LoadLocked();
  bool SaveLocked();

  std::filesystem::path m_path;
  std::mutex m_mutex;
  bool m_loaded = false;
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

}  // namespace plat
