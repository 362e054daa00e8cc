/*
 * Draws the parts shared by the money windows: pictures read from disk, buttons made of two such
 * pictures, and ledger tables. LoadFramePicture answers a failure with an empty frame, and
 * PictureButton checks the width before it fits or paints one. For a table,
 * LedgerGeometry::Measure takes row height and tab stops from the dialog's controls, and
 * PaintLedger then hands each line to DrawTabbed.
 */
#include "client/windows/money_windows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "client/view/surface.h"

plat::ui::IndexedFrame LoadFramePicture(const std::filesystem::path& dataDir, const std::string& name) {
  const std::filesystem::path file = dataDir / "bitmaps" / (name + ".bmp");
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves bytes empty, so the one test below covers missing and
  // unreadable pictures alike.
  CBitmapSurface picture(bytes.data(), bytes.size());
  plat::ui::IndexedFrame f;
  if (!picture.HasBitmap()) {
    std::fprintf(stderr, "picture %s is missing or unreadable\n", file.c_str());
    return f;
  }
  f.width = picture.Width();
  f.height = picture.Height();
  f.pixels.resize(size_t(f.width) * size_t(f.height));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.pixels[size_t(y) * size_t(f.width) + size_t(x)] = picture.At(x, y);
  for (int i = 0; i < 256; ++i) {
    const PaletteQuad& q = picture.Colours()[i];
    f.colours[size_t(i)] = {q.red, q.green, q.blue};
  }
  return f;
}

plat::ui::IndexedFrame ScaledPicture(const plat::ui::IndexedFrame& picture, int width, int height) {
  plat::ui::IndexedFrame f;
  if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return f;
  f.width = width;
  f.height = height;
  f.colours = picture.colours;
  f.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const int sy = int(int64_t(y) * picture.height / height);
    for (int x = 0; x < width; ++x) {
      // Takes one source pixel, since palette indexes cannot be blended: from 4 columns to 8, x =
      // 5 reads column 5 x 4 / 8 = 2. Rounding down keeps sx below the source width.
      const int sx = int(int64_t(x) * picture.width / width);
      f.pixels[size_t(y) * size_t(width) + size_t(x)] = picture.pixels[size_t(sy) * size_t(picture.width) + size_t(sx)];
    }
  }
  return f;
}

// ---- Picture buttons ----

PictureButton::PictureButton(int id, const std::filesystem::path& dataDir, const std::string& name)
    : m_id(id), m_up(LoadFramePicture(dataDir, name + "U")), m_down(LoadFramePicture(dataDir, name + "D")) {}

void PictureButton::Fit(plat::ui::Dialog& d) const {
  if (m_up.width <= 0) return;
  const plat::ui::Rect r = d.ControlRect(m_id);
  d.SetControlRect(m_id, {r.left, r.top, r.left + m_up.width, r.top + m_up.height});
}

void PictureButton::Paint(plat::ui::Painter& p) const {
  // Without a "D" picture the button goes on showing its "U" picture while pressed.
  const plat::ui::IndexedFrame& f = m_pressed && m_down.width > 0 ? m_down : m_up;
  if (f.width > 0) p.Picture(0, 0, f);
}

bool PictureButton::Mouse(plat::ui::Dialog& d, const plat::ui::MouseEvent& e) {
  const plat::ui::Rect r = d.ControlRect(m_id);
  const bool inside = e.x >= 0 && e.y >= 0 && e.x < r.Width() && e.y < r.Height();
  switch (e.kind) {
    case plat::ui::MouseKind::kLeftDown:
      m_pressed = true;
      d.Invalidate(m_id);
      return false;
    case plat::ui::MouseKind::kLeftUp: {
      // The pressed state must be read before it is cleared. A release outside the control, or
      // without an earlier press, is no click.
      const bool click = m_pressed && inside;
      m_pressed = false;
      d.Invalidate(m_id);
      return click;
    }
    default: return false;
  }
}

// ---- Ledgers ----

LedgerGeometry LedgerGeometry::Measure(const plat::ui::Dialog& d, int frame, const std::vector<int>& headings) {
  LedgerGeometry g;
  const plat::ui::Rect f = d.ControlRect(frame);
  // Twelve rows, one for each month, share the frame; the minimum of 1 keeps lines apart in a very
  // low frame.
  g.rowHeight = std::max(1, f.Height() / 12);
  for (int id : headings) g.tabStops.push_back(d.ControlRect(id).left - f.left);
  return g;
}

void DrawTabbed(plat::ui::Painter& p, int x, int y, const std::string& line, const std::vector<int>& stops) {
  const int tabWidth = 8 * std::max(1, p.TextWidth("0"));
  int at = x;
  size_t field = 0, from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    const std::string text = line.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
    if (!text.empty()) p.Text(at, y, text);
    if (tab == std::string::npos) break;
    const int end = at + p.TextWidth(text);
    if (field < stops.size()) {
      // Text that already reaches past the stop is not overprinted: the next field starts at its
      // end.
      at = x + std::max(stops[field], end - x);
    } else {
      // Beyond the given stops, tabs fall on multiples of tabWidth: with 64, text ending at 70
      // leads to 128. The + 1 moves on even from an exact multiple.
      at = x + ((end - x) / tabWidth + 1) * tabWidth;
    }
    ++field;
    from = tab + 1;
  }
}

void PaintLedger(plat::ui::Painter& p, const money::Ledger& ledger, const LedgerGeometry& g) {
  p.SetTextColour(kLedgerBlue);
  for (size_t i = 0; i < ledger.lines.size(); ++i) {
    DrawTabbed(p, 0, int(i) * g.rowHeight + 2, ledger.lines[i], g.tabStops);
    // The colour changes after line lastBlue is drawn, so that line is still blue; with 11, no red
    // line follows.
    if (int(i) == ledger.lastBlue) p.SetTextColour(kLedgerRed);
  }
  p.SetTextColour({0, 0, 0});
}
