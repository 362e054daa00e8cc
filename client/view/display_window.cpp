/*
 * Draws 8-bit surfaces onto a frame window through a screen picture kept in memory, and manages
 * the palette and cursors that go with it. Copies, stretches, fills and boxed text lock
 * m_screenMutex, fetch the picture from ScreenLocked, change it and send it whole with
 * FlushLocked. CGDIDisplayWindow draws its lines and text on the window surface instead, so they
 * do not show until a present copies that surface to the screen picture and flushes it. Palette
 * animation changes colour tables alone and leaves the pixel indices as they are.
 */
#include "client/view/display_window.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

// Static, so one present at a time runs across all windows of the class, not one per window.
std::atomic<bool> CGDIDisplayWindow::s_presentBusy{false};
std::atomic<uint32_t> CGDIDisplayWindow::s_textColour{0};

namespace {

// Gives an empty vector for a file that cannot be opened as well as for an empty one; callers
// cannot tell the two apart.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the loaded cursors: colour, mask, size, hot spot.
struct CursorFiles {
  const char* colour;
  const char* mask;
  int size, hx, hy;
};
// The index here is the slot number, so the order must match the kCursor constants: entry 17 is
// the spray can, with its hot spot at (6, 7).
const CursorFiles kLoadedFiles[kLoadedCursors] = {
    {"Selector.bmp", "Tonemask.bmp", 32, 0, 0}, {"Tone01.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone02.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone03.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone04.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone05.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone06.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone07.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone08.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone09.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone10.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone11.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone12.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone13.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Tone14.bmp", "Tonemask.bmp", 32, 0, 0},   {"Tone15.bmp", "Tonemask.bmp", 32, 0, 0},
    {"Gradient.bmp", "Tonemask.bmp", 32, 0, 0}, {"Spraycan.bmp", "Sprymask.bmp", 32, 6, 7},
    {"Eraser0.bmp", "ers0mask.bmp", 32, 0, 0},  {"Eraser1.bmp", "ers1mask.bmp", 32, 0, 0},
    {"Eraser2.bmp", "ers2mask.bmp", 64, 0, 0},  {"Magnify.bmp", "Mgnfmask.bmp", 32, 11, 11},
    {"Tweezer0.bmp", "Twz0mask.bmp", 32, 3, 3}, {"Tweezer1.bmp", "Twz1mask.bmp", 32, 4, 4},
};

uint8_t NearestIn(const CSurface& s, uint32_t colour) { return s.NearestIndex(colour); }

}  // namespace

// Reorders red, green, blue into the blue, green, red of a colour table. The flags are dropped, so
// no entry comes out marked as animated.
std::array<PaletteQuad, 256> CPalette::Quads() const {
  std::array<PaletteQuad, 256> q{};
  for (int i = 0; i < 256; ++i) q[i] = PaletteQuad{m_entries[i].blue, m_entries[i].green, m_entries[i].red, 0};
  return q;
}

// ----------------------------------------------------------------------------

std::optional<plat::ui::RgbaPicture> CursorLibrary::Combine(const std::filesystem::path& colour,
                                                            const std::filesystem::path& mask, int w, int h) {
  const auto cb = ReadFile(colour), mb = ReadFile(mask);
  CBitmapSurface c(cb.data(), cb.size()), m(mb.data(), mb.size());
  // Both pictures must have exactly the requested size, because the loop below reads them with the
  // same x and y and no further range check.
  if (!c.HasBitmap() || !m.HasBitmap() || c.Width() != w || c.Height() != h || m.Width() != w || m.Height() != h)
    return std::nullopt;
  plat::ui::RgbaPicture p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const PaletteQuad& mq = m.Colours()[m.At(x, y)];
      // The mask pixel counts as white when its channels average above 127: grey 128 sums to 384
      // and shows the screen, grey 127 sums to 381 and keeps the colour pixel.
      const bool screen = mq.red + mq.green + mq.blue > 3 * 127;
      const PaletteQuad& q = c.Colours()[c.At(x, y)];
      // A pixel is alpha, red, green, blue from the top byte down: fully opaque, or 0 where the
      // screen shows through.
      p.pixels[static_cast<size_t>(y) * w + x] =
          screen ? 0u : 0xFF000000u | static_cast<uint32_t>(q.red) << 16 | static_cast<uint32_t>(q.green) << 8 | q.blue;
    }
  }
  return p;
}

// Cursors are made on first request and kept in m_byId, which owns them; the returned pointer
// stays good as long as the library does. Failures are not remembered, so asking again for a
// number with unreadable pictures tries the files again.
const plat::ui::Cursor* CursorLibrary::ById(plat::ui::Toolkit& tk, int id) {
  if (auto it = m_byId.find(id); it != m_byId.end()) return it->second.get();
  if (!m_listRead) {
    // Set before the file is opened, so a missing list is not looked for again and every number
    // then has no cursor.
    m_listRead = true;
    std::ifstream in(m_data / "cursors" / "cursors.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      int n = 0, hx = 0, hy = 0;
      std::string c, m;
      // The two names are read only to reach the hot spot; the pictures are found by number below.
      // Hot spots are held inside the 32 x 32 picture, so 40 becomes 31. A line that does not
      // parse is skipped, and a repeated number takes the later line.
      if (f >> n >> c >> m >> hx >> hy) m_hotSpots[n] = {std::clamp(hx, 0, 31), std::clamp(hy, 0, 31)};
    }
  }
  auto hot = m_hotSpots.find(id);
  if (hot == m_hotSpots.end()) return nullptr;
  const std::string base = "cur" + std::to_string(id);
  auto pic = Combine(m_data / "cursors" / (base + ".bmp"), m_data / "cursors" / (base + "m.bmp"), 32, 32);
  if (!pic) return nullptr;
  auto cursor = tk.CreateCursor(*pic, hot->second.first, hot->second.second);
  if (!cursor) return nullptr;
  const plat::ui::Cursor* out = cursor.get();
  m_byId[id] = std::move(cursor);
  return out;
}

// ----------------------------------------------------------------------------

CDisplayWindow::CDisplayWindow(plat::ui::Toolkit* tk, plat::ui::Frame* window, std::filesystem::path dataDir)
    : m_tk(tk), m_window(window), m_cursors(std::move(dataDir)) {}

CDisplayWindow::~CDisplayWindow() { FreeCursors(); }

// Both pointers are written on every path and must not be null.
uint32_t CDisplayWindow::GetClientSize(int32_t* width, int32_t* height) {
  if (!m_window) {
    *width = *height = 0;
    return kDisplayNotSupported;
  }
  int w = 0, h = 0;
  m_window->ClientSize(&w, &h);
  *width = w;
  *height = h;
  return 0;
}

uint32_t CDisplayWindow::Present() { return PresentSurface(); }

uint32_t CDisplayWindow::PresentSurface() {
  // Unlock is paired with a successful Lock only. With no surface, or one that cannot be locked,
  // nothing is shown and the result is still 0.
  if (m_windowSurface && m_windowSurface->Lock()) {
    m_windowSurface->BlitToWindow(*this, 0, 0);
    m_windowSurface->Unlock();
  }
  return 0;
}

uint32_t CDisplayWindow::SetCursor(uint32_t id) {
  if (id & kLoadedCursor) {
    // Without the top bit the id is the slot: 0x80000011 gives slot 17. An empty or out-of-range
    // slot leaves the current cursor in place.
    const uint32_t n = id & ~kLoadedCursor;
    if (n >= kLoadedCursors || !m_loaded[n]) return kDisplayNoCursor;
    ApplyCursor(m_loaded[n].get());
    return 0;
  }
  if (id == 0) {
    ApplyCursor(nullptr);
    return 0;
  }
  const plat::ui::Cursor* c = m_tk ? m_cursors.ById(*m_tk, static_cast<int>(id)) : nullptr;
  if (!c) return kDisplayNoCursor;
  ApplyCursor(c);
  return 0;
}

// Remembers the cursor without owning it, so that FreeCursors can tell whether the one it is about
// to destroy is in use.
void CDisplayWindow::ApplyCursor(const plat::ui::Cursor* cursor) {
  m_currentCursor = cursor;
  if (m_window) m_window->SetCursor(cursor);
}

// The base has no pens or text colour of its own; CGDIDisplayWindow overrides these three.
uint32_t CDisplayWindow::SetPenColour(uint32_t, int32_t) { return kDisplayNotSupported; }
uint32_t CDisplayWindow::DrawLine(int32_t, int32_t, int32_t, int32_t) { return kDisplayNotSupported; }
uint32_t CDisplayWindow::SetTextColour(uint32_t) { return kDisplayNotSupported; }

// Fills only the empty slots, so a repeated call retries just those that failed. One failure does
// not stop the rest, but it makes the result kDisplayNoCursor.
uint32_t CDisplayWindow::LoadCursors() {
  uint32_t result = 0;
  for (int i = 0; i < kLoadedCursors; ++i) {
    if (m_loaded[i]) continue;
    const CursorFiles& f = kLoadedFiles[i];
    auto pic = CursorLibrary::Combine(m_cursors.DataDir() / f.colour, m_cursors.DataDir() / f.mask, f.size, f.size);
    if (pic && m_tk) m_loaded[i] = m_tk->CreateCursor(*pic, f.hx, f.hy);
    if (!m_loaded[i]) result = kDisplayNoCursor;
  }
  return result;
}

void CDisplayWindow::FreeCursors() {
  for (auto& c : m_loaded) {
    // The window must let go of the cursor before it is destroyed, or it would keep a dangling
    // pointer. As the destructor comes through here too, the frame window has to be alive at that
    // point.
    if (c && m_currentCursor == c.get()) ApplyCursor(nullptr);
    c.reset();
  }
}

const plat::ui::Cursor* CDisplayWindow::LoadedCursor(int slot) const {
  return slot >= 0 && slot < kLoadedCursors ? m_loaded[slot].get() : nullptr;
}

CBitmapSurface& CDisplayWindow::ScreenLocked() {
  int w = 0, h = 0;
  if (m_window) m_window->ClientSize(&w, &h);
  // A window with no area still gets a picture of 1 x 1, so callers need no case for an empty one.
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (!m_screen || m_screen->Width() != w || m_screen->Height() != h) {
    auto fresh = std::make_unique<CBitmapSurface>(w, h, nullptr);
    if (m_screen) {
      // After a size change the old colours and pixels are carried over, so drawing that is not
      // repeated stays visible.
      fresh->SetColours(0, 256, m_screen->Colours());
      m_screen->CopyTo(*fresh, 0, 0, 0, 0, w, h);
    }
    m_screen = std::move(fresh);
  }
  return *m_screen;
}

void CDisplayWindow::FlushLocked() {
  if (!m_window || !m_screen) return;
  // The whole picture is sent, not just the changed part. Without a presenter the drawing stays in
  // m_screen and goes out with a later flush.
  if (auto p = m_window->Presenter()) p->Present(FrameOf(*m_screen));
}

uint32_t CDisplayWindow::BlitToScreen(const CSurface& surface, int left, int top, int right, int bottom, int x,
                                      int y) {
  if (!surface.HasBitmap()) return kSurfaceNoBitmap;
  if (!m_window) return kSurfaceNoWindow;
  std::lock_guard lock(m_screenMutex);
  CBitmapSurface& screen = ScreenLocked();
  // The screen has a single colour table, so pixels left from earlier drawing are now shown in
  // this surface's colours as well.
  screen.SetColours(0, 256, surface.Colours());
  // The source rectangle is cut to the surface before the loop, because At is then called without
  // a check; the destination is checked pixel by pixel.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, surface.Width());
  bottom = std::min(bottom, surface.Height());
  for (int sy = top; sy < bottom; ++sy) {
    const int dy = y + sy - top;
    if (dy < 0 || dy >= screen.Height()) continue;
    for (int sx = left; sx < right; ++sx) {
      const int dx = x + sx - left;
      if (dx >= 0 && dx < screen.Width()) *screen.Pixel(dx, dy) = surface.At(sx, sy);
    }
  }
  FlushLocked();
  return 0;
}

uint32_t CDisplayWindow::StretchToScreen(const CSurface& surface, int sl, int st, int sr, int sb, int dl, int dt,
                                         int dr, int db) {
  if (!surface.HasBitmap()) return kSurfaceNoBitmap;
  if (!m_window) return kSurfaceNoWindow;
  std::lock_guard lock(m_screenMutex);
  CBitmapSurface& screen = ScreenLocked();
  screen.SetColours(0, 256, surface.Colours());
  const int sw = sr - sl, sh = sb - st, dw = dr - dl, dh = db - dt;
  if (sw > 0 && sh > 0 && dw > 0 && dh > 0) {
    for (int y = 0; y < dh; ++y) {
      // Picks the source row by proportion, rounding down: 2 rows onto 4 give 0, 0, 1, 1. The
      // 64-bit product keeps large sizes from overflowing.
      const int ty = dt + y, fy = st + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
      if (ty < 0 || ty >= screen.Height() || fy < 0 || fy >= surface.Height()) continue;
      for (int x = 0; x < dw; ++x) {
        const int tx = dl + x, fx = sl + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
        if (tx >= 0 && tx < screen.Width() && fx >= 0 && fx < surface.Width()) *screen.Pixel(tx, ty) = surface.At(fx, fy);
      }
    }
  }
  FlushLocked();
  return 0;
}

uint32_t CDisplayWindow::FillScreen(uint32_t colour, int left, int top, int right, int bottom) {
  if (!m_window) return kSurfaceNoWindow;
  std::lock_guard lock(m_screenMutex);
  CBitmapSurface& screen = ScreenLocked();
  // Unlike the copies, a fill keeps the screen's colour table and takes the index nearest to the
  // colour in it.
  screen.FillRect(NearestIn(screen, colour), left, top, right, bottom);
  FlushLocked();
  return 0;
}

uint32_t CDisplayWindow::DrawText(std::string_view text, int flags, int32_t x, int32_t y, int32_t* left, int32_t* top,
                                  int32_t* right, int32_t* bottom) {
  if (!m_window) return kSurfaceNoWindow;
  std::lock_guard lock(m_screenMutex);
  CBitmapSurface& screen = ScreenLocked();
  // The surface's own box rules, with the client area as its bounds.
  int l = 0, t = 0, r = 0, b = 0;
  screen.SetBackMode(kBackTransparent);
  screen.DrawText(text, flags, x, y, &l, &t, &r, &b);
  FlushLocked();
  // The box is handed back only if all four pointers are given; with fewer, none is written.
  if (left && top && right && bottom) {
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
  }
  return 0;
}

void CDisplayWindow::AnimatePalette(int first, int count, const PaletteQuad* colours) {
  if (!m_havePalette || count <= 0) return;
  std::vector<plat::ui::Rgb> rgb;
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    if (n < 0 || n > 255) continue;
    // Only the animated entries change, as with a system palette.
    if (m_palette[n].flags & kPaletteReserved)
      m_palette[n] = PaletteEntry{colours[i].red, colours[i].green, colours[i].blue, kPaletteReserved};
  }
  // The palette has been updated by now even if there is no window or picture to show it.
  std::lock_guard lock(m_screenMutex);
  if (!m_window || !m_screen) return;
  std::vector<PaletteQuad> quads;
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    // Sends what the palette holds now, not the incoming colours, so a fixed entry inside the
    // range goes out unchanged.
    const PaletteEntry& e = m_palette[n];
    quads.push_back(PaletteQuad{e.blue, e.green, e.red, uint8_t((e.flags & kPaletteReserved) ? kQuadAnimated : 0)});
    rgb.push_back(plat::ui::Rgb{e.red, e.green, e.blue});
  }
  m_screen->SetColours(first, count, quads.data());
  if (auto p = m_window->Presenter()) p->SetColours(first, count, rgb.data());
}

// ----------------------------------------------------------------------------

CGDIDisplayWindow::CGDIDisplayWindow(plat::ui::Toolkit* tk, plat::ui::Frame* window, const PaletteQuad* colours,
                                     std::filesystem::path dataDir)
    : CDisplayWindow(tk, window, std::move(dataDir)) {
  const Pen pens[] = {{0x000000, 1}, {0x000000, 2}, {0xFFFFFF, 1}, {0xFFFFFF, 2},
                      {0x00FF00, 1}, {0x0000FF, 1}, {0xFFFF00, 1}};
  // The set of pens is complete here and does not change later, so m_pen can point into the map.
  for (const Pen& p : pens) m_pens[PenKey(p.colour, p.width)] = p;
  s_presentBusy = false;
  s_textColour = 0;
  // Without a window m_havePalette stays false, which turns AnimatePalette into a no-op.
  if (!window) return;
  // Every entry may be animated. Without system colours of its own the
  // screen keeps black at 0 and white at 255.
  for (int i = 0; i < 256; ++i) {
    m_palette[i] = colours ? PaletteEntry{colours[i].red, colours[i].green, colours[i].blue, kPaletteReserved}
                           : PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), kPaletteReserved};
  }
  // These two lack kPaletteReserved, so animation cannot change black at 0 and white at 255.
  m_palette[0] = PaletteEntry{0, 0, 0, 0};
  m_palette[255] = PaletteEntry{255, 255, 255, 0};
  m_havePalette = true;
}

CGDIDisplayWindow::~CGDIDisplayWindow() = default;

// Packs a pen into one key: white with width 2 becomes 0x02FFFFFF. Only the low byte of the width
// counts.
uint32_t CGDIDisplayWindow::PenKey(uint32_t colour, int32_t width) {
  // blue, green, red, width from the low byte
  return (colour & 0xFFFFFFu) | static_cast<uint32_t>(width & 0xFF) << 24;
}

bool CGDIDisplayWindow::BeginPresent() {
  bool expected = false;
  // Test and set are one atomic step, so of two threads only one gets true. The loser does not
  // wait.
  return s_presentBusy.compare_exchange_strong(expected, true);
}

// Call it only after BeginPresent returned true; otherwise it would end a present that another
// caller is running.
void CGDIDisplayWindow::EndPresent() { s_presentBusy = false; }

uint32_t CGDIDisplayWindow::ComposeWindowSurface() {
  uint32_t result = 0;
  if (m_windowSurface && m_windowSurface->Lock()) {
    if (!m_windowSurface->HasBitmap()) {
      result = kSurfaceNoBitmap;
    } else if (!m_window) {
      result = kSurfaceNoWindow;
    } else {
      // The surface lock is taken first and the screen mutex inside it; the mutex is released
      // again before Unlock.
      std::lock_guard lock(m_screenMutex);
      CBitmapSurface& screen = ScreenLocked();
      screen.SetColours(0, 256, m_windowSurface->Colours());
      m_windowSurface->CopyTo(screen, 0, 0, 0, 0, screen.Width() + 1, screen.Height() + 1);
    }
    m_windowSurface->Unlock();
  }
  return result;
}

// Refuses at once while another present runs. If the surface could not be locked, the composing
// step still returns 0 and the previous screen picture is sent again.
uint32_t CGDIDisplayWindow::Present() {
  if (!BeginPresent()) return kDisplayNotSupported;
  const uint32_t result = ComposeWindowSurface();
  if (result == 0 && m_windowSurface) {
    std::lock_guard lock(m_screenMutex);
    FlushLocked();
  }
  EndPresent();
  return result;
}

uint32_t CGDIDisplayWindow::SetPenColour(uint32_t colour, int32_t width) {
  // A pen change during a present is dropped, and so is one for a pen outside the fixed set, such
  // as red; both return 0 and the earlier pen stays.
  if (s_presentBusy.load()) return 0;
  auto it = m_pens.find(PenKey(colour, width));
  if (it != m_pens.end()) m_pen = &it->second;
  return 0;
}

uint32_t CGDIDisplayWindow::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!m_windowSurface || !m_windowSurface->HasBitmap()) return 0;
  // Until a pen is chosen, lines are black and one pixel wide.
  const uint32_t colour = m_pen ? m_pen->colour : 0x000000;
  const int width = m_pen ? m_pen->width : 1;
  DrawSurfaceLine(*m_windowSurface, x1, y1, x2, y2, m_windowSurface->NearestIndex(colour), width);
  return 0;
}

uint32_t CGDIDisplayWindow::SetTextColour(uint32_t colour) {
  s_textColour = colour & 0xFFFFFFu;
  return 0;
}

// The flags and box pointers are ignored, so the caller's box variables keep their values. The
// surface's back mode and text colour are put back afterwards for its other users.
uint32_t CGDIDisplayWindow::DrawText(std::string_view text, int, int32_t x, int32_t y, int32_t*, int32_t*, int32_t*,
                                     int32_t*) {
  if (!m_windowSurface || !m_windowSurface->HasBitmap()) return 0;
  const int mode = m_windowSurface->SetBackMode(kBackTransparent);
  const uint32_t colour = m_windowSurface->SetTextColour(s_textColour.load());
  m_windowSurface->TextOut(x, y, text);
  m_windowSurface->SetTextColour(colour);
  m_windowSurface->SetBackMode(mode);
  return 0;
}

// ----------------------------------------------------------------------------

void DrawSurfaceLine(CSurface& s, int x1, int y1, int x2, int y2, uint8_t index, int width) {
  auto plot = [&](int x, int y) {
    for (int dy = 0; dy < width; ++dy)
      for (int dx = 0; dx < width; ++dx) {
        // The pen is a square around the point: width 1 covers the point itself, width 2 also the
        // column to the left and the row above.
        const int px = x + dx - width / 2, py = y + dy - width / 2;
        if (px >= 0 && py >= 0 && px < s.Width() && py < s.Height()) *s.Pixel(px, py) = index;
      }
  };
  const int ddx = std::abs(x2 - x1), ddy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // The error term decides whether x, y or both advance. From (0, 0) to (4, 2) it starts at 2 and
  // the points are (0, 0), (1, 1), (2, 1) and (3, 2). Equal ends draw nothing.
  int err = ddx + ddy;
  int x = x1, y = y1;
  // Bounded: a line never has more points than its longer side.
  for (int n = 0; n <= ddx - ddy && !(x == x2 && y == y2); ++n) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 >= ddy) {
      err += ddy;
      x += sx;
    }
    if (e2 <= ddx) {
      err += ddx;
      y += sy;
    }
  }
}

plat::ui::IndexedFrame FrameOf(const CSurface& surface) {
  plat::ui::IndexedFrame f;
  f.width = surface.Width();
  f.height = surface.Height();
  // The frame gets its own tightly packed copy, row y starting at y * width. Copying row by row
  // assumes nothing about how the surface spaces its rows.
  f.pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
  for (int y = 0; y < f.height; ++y)
    std::copy_n(surface.Pixel(0, y), f.width, f.pixels.begin() + static_cast<ptrdiff_t>(y) * f.width);
  for (int i = 0; i < 256; ++i) {
    const PaletteQuad& q = surface.Colours()[i];
    f.colours[i] = plat::ui::Rgb{q.red, q.green, q.blue};
  }
  return f;
}
