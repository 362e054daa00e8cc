/*
 * Caches fonts by request, and lays out and draws text on surfaces of colour indices. DrawTextBox
 * splits the text with WrapWords, aligns each row and passes it to DrawClipped, which draws on a
 * scratch surface and copies just the text's own pixels into the target. The font cache is shared
 * by the whole process and guarded by a mutex.
 */
#include "client/windows/window_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "client/view/surface.h"

namespace {

using Key = std::tuple<std::string, int, int, int, bool, bool>;

Key KeyOf(const FontRequest& r) { return {r.face, r.height, r.width, r.weight, r.italic, r.underline}; }

}  // namespace

const Font* WindowFont(const FontRequest& request) {
  static std::mutex mutex;
  static std::map<Key, std::unique_ptr<Font>> fonts;
  std::lock_guard<std::mutex> lock(mutex);
  // A new entry starts as null and stays so if loading fails, so a failed request is not tried
  // again. Entries are not removed, which keeps returned pointers valid. The lock is held while
  // loading, so two threads cannot load the same font twice.
  auto [it, fresh] = fonts.try_emplace(KeyOf(request));
  if (fresh) {
    std::string error;
    it->second = Font::Create(request, &error);
  }
  return it->second.get();
}

std::vector<std::string> WrapWords(const Font& font, std::string_view text, int width) {
  std::vector<std::string> rows;
  size_t start = 0;
  // The test includes the end of the text, so empty text gives one empty row and "a\n" gives "a"
  // and an empty row.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    std::string row;
    size_t i = 0;
    while (i < line.size()) {
      // A word and the blanks after it.
      size_t j = line.find(' ', i);
      // Blanks at the start of a line form a word of their own, so an indent is kept.
      j = j == std::string_view::npos ? line.size() : j;
      while (j < line.size() && line[j] == ' ') ++j;
      const std::string_view word = line.substr(i, j - i);
      std::string candidate = row + std::string(word);
      // The blanks at a row's end take no room.
      std::string_view trimmed(candidate);
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
      // An empty row takes its word whatever the width, which is how an overlong word gets a row
      // unsplit.
      if (!row.empty() && font.Extent(trimmed).cx > width) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(std::move(row));
        row = std::string(word);
      } else {
        row = std::move(candidate);
      }
      i = j;
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(std::move(row));
    if (end >= text.size()) break;
    start = end + 1;
  }
  return rows;
}

void DrawClipped(CSurface& surface, const Font& font, const plat::ui::Rect& box, int x, int y, std::string_view text,
                 uint8_t index) {
  if (text.empty() || box.Width() <= 0 || box.Height() <= 0) return;
  const TextSize size = font.Extent(text);
  // A little room for glyphs that reach past their advance.
  const int pad = std::max(2, font.Height() / 4);
  const int w = size.cx + 2 * pad, h = size.cy + 2 * pad;
  if (w <= 0 || h <= 0) return;
  CDIBSurface scratch(w, h, surface.Colours());
  // The background must differ from the text's index, because the copy below recognises text by
  // that index alone.
  const uint8_t blank = index == 0 ? 1 : 0;
  scratch.FillRect(blank, 0, 0, w, h);
  font.Draw(scratch, pad, pad, text, index);
  // The area copied is the overlap of box, surface and scratch, so neither surface is accessed
  // outside its bounds.
  const int left = std::max({box.left, 0, x - pad}), right = std::min({box.right, surface.Width(), x - pad + w});
  const int top = std::max({box.top, 0, y - pad}), bottom = std::min({box.bottom, surface.Height(), y - pad + h});
  for (int py = top; py < bottom; ++py) {
    for (int px = left; px < right; ++px) {
      // Maps back to the scratch: with x = 10 and pad = 3, column 7 reads scratch column 0.
      if (scratch.At(px - x + pad, py - y + pad) == index) *surface.Pixel(px, py) = index;
    }
  }
}

void DrawTextBox(CSurface& surface, const Font& font, const plat::ui::Rect& box, std::string_view text,
                 TextAlign align, uint8_t index) {
  int y = box.top;
  for (const std::string& row : WrapWords(font, text, box.Width())) {
    // A row that starts inside the box is still drawn, cut at the bottom edge.
    if (y >= box.bottom) break;
    const int w = font.Extent(row).cx;
    int x = box.left;
    // A row wider than the box gets a negative offset and loses both ends: width 120 in a box of
    // 100 starts 10 to the left.
    if (align == TextAlign::kCentre) x = box.left + (box.Width() - w) / 2;
    if (align == TextAlign::kRight) x = box.right - w;
    DrawClipped(surface, font, box, x, y, row, index);
    y += font.Height();
  }
}
