/*
 * Paints two areas of a dialog as palette pictures made afresh for each paint, and moves the
 * credits with a repeating timer. OnInit has to run first: it picks the font, measures the credits
 * area and works out the length of one round before it starts the timer. From then on each tick
 * only asks for a repaint and raises m_offset, and OnPaint turns that offset into the picture. The
 * timer ends with OK, Cancel or the destructor, whichever comes first.
 */
#include "client/windows/about_box.h"

#include <algorithm>
#include <array>

#include "client/view/display_window.h"
#include "client/view/surface.h"
#include "client/windows/window_text.h"

using plat::ui::Dialog;
using plat::ui::Notify;

// Built on the first call and kept for the whole run, so the reference stays valid. Empty strings
// count as full lines in the scroll length and make the gaps.
const std::vector<std::string>& CreditLines() {
  static const std::vector<std::string> lines = {
      "Tessalt Network Edition",
      "Client 1.0",
      "",
      "A city for up to four mayors,",
      "built together, month by month.",
      "",
      "",
      "MADE BY",
      "the Tessalt developers",
      "",
      "City engine",
      "zones, budgets, disasters",
      "and the citizens who complain",
      "",
      "Network transport",
      "pipes, sockets and sessions",
      "",
      "Game host",
      "turns, logins, polls and saves",
      "",
      "Client core",
      "commands, predictions",
      "and the mirror city",
      "",
      "City view and graphics",
      "every tile, sprite and palette",
      "",
      "Sound and music",
      "every chime and every song",
      "",
      "Client windows",
      "budgets, contracts, ordinances,",
      "chat and the newspaper",
      "",
      "Intro",
      "the skyline at dusk",
      "",
      "",
      "BUILT WITH",
      "",
      "wxWidgets and GTK",
      "FreeType and fontconfig",
      "the Liberation and DejaVu fonts",
      "SDL2 and SDL2_mixer",
      "FluidSynth",
      "FFmpeg",
      "libpng and zlib",
      "GoogleTest and Google Benchmark",
      "CMake and Ninja",
      "",
      "and the many people",
      "who make Debian",
      "",
      "",
      "TESTED BY",
      "",
      "a virtual display",
      "that never sleeps,",
      "and four mayors",
      "who never agree",
      "",
      "",
      "SPECIAL THANKS",
      "",
      "to every player who ever",
      "zoned a swamp,",
      "signed a power contract",
      "they could not keep,",
      "or voted for the carnival",
      "and against the sales tax.",
      "",
      "",
      "No citizens were harmed",
      "in the making of this city.",
      "Most of them moved away.",
      "",
      "",
      "Thank you for playing.",
  };
  return lines;
}

CClientAboutDlg::CClientAboutDlg(plat::EventLoop* loop, const PaletteQuad* colours, CSurface* picture)
    : m_loop(loop), m_colours(colours), m_picture(picture) {}

CClientAboutDlg::~CClientAboutDlg() { StopTimer(); }

// Zeroing the id lets a second call do nothing: OnCommand stops the timer and the destructor comes
// here again. The timer's callback holds this, so it must be cancelled before the object goes.
void CClientAboutDlg::StopTimer() {
  if (m_timer && m_loop) m_loop->CancelTimer(m_timer);
  m_timer = 0;
}

int CClientAboutDlg::LineHeight() const { return m_font ? m_font->Height() : 15; }

void CClientAboutDlg::OnInit(Dialog& d) {
  m_dialog = &d;
  m_offset = 0;
  m_font = WindowFont({"Times New Roman Bold", 15, 0, 400, false, false});
  const plat::ui::Rect area = d.ControlRect(kCtlCredits);
  m_w = area.Width();
  m_h = area.Height();
  // One round lasts until the last line has left at the top, plus two blank lines. With 80 lines
  // of 15 pixels and an area 200 high that is 82 * 15 + 200 = 1430 ticks.
  m_total = std::max(1, (int(CreditLines().size()) + 2) * LineHeight() + m_h);
  if (m_loop) m_timer = m_loop->AddTimer(kTimerMs, true, [this] { ScrollCredits(); });
}

void CClientAboutDlg::ScrollCredits() {
  if (m_dialog) m_dialog->Invalidate(kCtlCredits);
  if (++m_offset >= m_total) m_offset = 0;
}

namespace {
// Index i is grey level i. The table is static because the surfaces get a pointer to it.
const PaletteQuad* GreyColours() {
  static const std::array<PaletteQuad, 256> q = [] {
    std::array<PaletteQuad, 256> g{};
    for (int i = 0; i < 256; ++i) g[size_t(i)] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return g;
  }();
  return q.data();
}
}  // namespace

CDIBSurface CClientAboutDlg::CreditsPicture(int w, int h) const {
  CDIBSurface s(std::max(w, 1), std::max(h, 1), m_colours ? m_colours : GreyColours());
  const uint8_t bg = kBackgroundIndex, ink = s.NearestIndex(0x000000);
  s.FillRect(ink, 0, 0, s.Width(), s.Height());  // the area's frame
  s.FillRect(bg, 1, 1, s.Width() - 1, s.Height() - 1);
  if (!m_font) return s;
  // The text runs from (0, h - offset) down; the picture shows it inside the frame.
  const int lh = LineHeight();
  const plat::ui::Rect inside{1, 1, s.Width() - 1, s.Height() - 1};
  const auto& lines = CreditLines();
  const int top = h - m_offset;
  const int firstLine = std::max(0, (0 - top) / lh - 1);
  for (int i = firstLine; i < int(lines.size()); ++i) {
    const int y = top + i * lh + 1;
    if (y >= s.Height()) break;
    const int x = (w - m_font->Extent(lines[size_t(i)]).cx) / 2 + 1;
    DrawClipped(s, *m_font, inside, x, y, lines[size_t(i)], ink);
  }
  return s;
}

CDIBSurface CClientAboutDlg::BackgroundPicture(int w, int h) const {
  CDIBSurface s(std::max(w, 1), std::max(h, 1), m_colours ? m_colours : GreyColours());
  s.FillRect(kBackgroundIndex, 0, 0, s.Width(), s.Height());
  // Without a bitmap the plain background colour stays.
  if (m_picture && m_picture->HasBitmap()) m_picture->CopyTo(s, 0, 0, 0, 0, s.Width(), s.Height());
  return s;
}

void CClientAboutDlg::OnPaint(Dialog&, int id, plat::ui::Painter& p, int width, int height) {
  if (id == kCtlCredits) {
    p.Picture(0, 0, FrameOf(CreditsPicture(width, height)));
  } else if (id == kCtlPicture) {
    p.Picture(0, 0, FrameOf(BackgroundPicture(width, height)));
  }
}

void CClientAboutDlg::OnCommand(Dialog& d, int id, Notify how) {
  if ((id == plat::ui::kIdOk || id == plat::ui::kIdCancel) && how == Notify::kClicked) {
    // The timer goes first so that no tick reaches m_dialog once the dialog has ended.
    StopTimer();
    d.End(id);
  }
}
