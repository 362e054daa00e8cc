/*
 * Keeps the program's current toolkit and the backend-free helpers of the windowing layer: drawing
 * an indexed picture through FillRect alone, splitting a file filter and completing a file name.
 */
#include "platform/ui/toolkit.h"

namespace plat::ui {

namespace {
Toolkit* g_toolkit = nullptr;
}

Toolkit* CurrentToolkit() { return g_toolkit; }

void Painter::Picture(int x, int y, const IndexedFrame& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return;
  for (int row = 0; row < picture.height; ++row) {
    const uint8_t* line = picture.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(picture.width);
    // One pass draws one run: indices 5 5 5 9 give rectangles spanning columns 0 to 3 and 3 to 4,
    // right edge excluded.
    for (int col = 0; col < picture.width;) {
      int end = col + 1;
      while (end < picture.width && line[end] == line[col]) ++end;
      FillRect({x + col, y + row, x + end, y + row + 1}, picture.colours[line[col]]);
      col = end;
    }
  }
}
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
  // Stepping by two pairs label and patterns; a last part without a partner is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the closing "||"
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

std::filesystem::path WithDefaultExtension(const std::filesystem::path& path, const std::string& ext) {
  // The dot is added here, so "save" with "dat" becomes "save.dat".
  if (ext.empty() || path.has_extension()) return path;
  std::filesystem::path p = path;
  p += "." + ext;
  return p;
}

}  // namespace plat::ui
