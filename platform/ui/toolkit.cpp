#include "platform/ui/toolkit.h"

namespace plat::ui {

namespace {
Toolkit* g_toolkit = nullptr;
}

Toolkit* CurrentToolkit() { return g_toolkit; }
void SetCurrentToolkit(Toolkit* toolkit) { g_toolkit = toolkit; }

std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the closing "||"
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

std::filesystem::path WithDefaultExtension(const std::filesystem::path& path, const std::string& ext) {
  if (ext.empty() || path.has_extension()) return path;
  std::filesystem::path p = path;
  p += "." + ext;
  return p;
}

}  // namespace plat::ui
