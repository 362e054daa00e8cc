/*
 * Keeps a history of chat lines, draws it word-wrapped into a picture, and sends typed lines to
 * one player or to all. The history outlives the window: lines arriving while it is closed are
 * still appended and measured. Render needs m_rowsPerLine to match the present history and layout,
 * so OnChatLine and OnSize both measure before they repaint. Typed text goes from OnCommand to
 * OnCommandLine, which tries the phrases first, then checks the connection and the addressee,
 * echoes the line and sends it. Timers and posted calls check m_alive before they touch the
 * object.
 */
#include "client/windows/chat_window.h"

#include <algorithm>

#include "client/view/display_window.h"
#include "client/view/surface.h"
#include "client/windows/window_text.h"

using plat::ui::Dialog;
using plat::ui::Notify;
using plat::ui::Rect;

namespace chat {

const char* const kFirstPhraseReply = "The ledgers open before you";
const char* const kSecondPhraseReply = "Aye, and the world did tremble.";

// With nobody else logged in the list is just Nobody; one other player stands alone; with two or
// more, Everyone goes on top, so with three players logged in each sees Everyone and two names.
std::vector<Recipient> Recipients(const std::vector<Peer>& roster, int32_t ownNumber) {
  std::vector<Recipient> out;
  for (const Peer& p : roster) {
    // The own player by number: the one the server knows this client as.
    if (p.loggedIn && p.number != ownNumber) out.push_back({p.name, p.number});
  }
  if (out.empty()) {
    out.insert(out.begin(), {"Nobody", kNobody});
  } else if (out.size() >= 2) {
    out.insert(out.begin(), {"Everyone", kEveryone});
  }
  return out;
}

void History::Append(std::string line) {
  // Tested before the line is added, since that moves RangeHigh. A view at the end follows new
  // lines, while one scrolled back stays where it is.
  const bool atEnd = m_pos == RangeHigh();
  m_lines.push_back(std::move(line));
  // Dropping the first line shifts every index by one: a view at 40 moves to 39 to keep the same
  // line at its foot.
  if (int(m_lines.size()) > kMaxLines) {
    m_lines.pop_front();
    // The view keeps its lines; the one that went is out of it anyway.
    if (!atEnd && m_pos > 0) --m_pos;
  }
  if (atEnd) m_pos = RangeHigh();
}

void History::SetPos(int pos) { m_pos = std::clamp(pos, 0, std::max(0, RangeHigh())); }

int Fonts::Height() const { return normal ? normal->Height() : 15; }

Fonts WindowFonts() {
  return {WindowFont({"MS Sans Serif", 15, 0, 400, false, false}), WindowFont({"MS Sans Serif", 15, 0, 800, false, false})};
}

namespace {

// Walks the words of a line over rows from left to right; visit(word, bold,
// x, row) for each. Returns the number of rows.
template <typename Visit>
int WalkLine(const std::string& line, const Fonts& f, int left, int right, Visit visit) {
  // The part up to the word with the first colon is bold; a line without one is all normal. In ">
  // You say: hello" the first three words are bold and hello is not.
  const size_t colon = line.find(':');
  int x = left, row = 0;
  size_t i = 0;
  bool bold = colon != std::string::npos;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    j = j == std::string::npos ? line.size() : j + 1;
    const std::string word = line.substr(i, j - i);
    const Font* font = bold ? f.bold : f.normal;
    const int w = font ? font->Extent(word).cx : 0;
    // The test on x leaves a word wider than the row at its start instead of adding an empty row.
    // With a right edge of 100 and words of 60, 50 and 120, each starts a row and the result is 3.
    if (x > left && x + w > right) {
      x = left;
      ++row;
    }
    visit(word, bold, x, row);
    x += w;
    // The word that holds the first colon is the last bold one.
    if (bold && colon < j) bold = false;
    i = j;
  }
  return row + 1;
}

}  // namespace

std::vector<int> MeasureLines(const History& h, const Fonts& fonts, int width) {
  std::vector<int> rows;
  rows.reserve(size_t(h.Count()));
  for (int i = 0; i < h.Count(); ++i) {
    // The same walk as in Render, with a visitor that draws nothing, so both break lines alike as
    // long as the width is equal to the text area's.
    rows.push_back(WalkLine(h.Line(i), fonts, 0, width, [](const std::string&, bool, int, int) {}));
  }
  return rows;
}

// Places everything from the window's edges, and the max calls keep the text area and the field
// widths above zero in a tiny window. With w 400, h 300, sayW 30 and fieldH 25, the input field
// runs from x 50 to 390 and from y 235 to 260, which leaves 10 pixels at the right.
Layout LayoutFor(int w, int h, const Metrics& m) {
  Layout l;
  l.input = {m.sayW + 20, h - m.fieldH - 40, 0, 0};
  l.input.right = l.input.left + std::max(1, w - m.sayW - 30);
  l.input.bottom = l.input.top + m.fieldH;
  l.recipients = {m.toW + 20, 10, 0, 10 + m.fieldH};
  l.recipients.right = l.recipients.left + std::max(1, w - m.toW - 30);
  l.text = {11, m.fieldH + 21, std::max(12, w - m.scrollW - 11), std::max(m.fieldH + 22, h - m.fieldH - 51)};
  l.scroll = {l.text.right, l.text.top, l.text.right + m.scrollW, l.text.bottom};
  l.close = {w - 80, h - 30, w - 10, h - 30 + m.buttonH};
  return l;
}

CDIBSurface Render(int w, int h, const Layout& layout, const History& history, const std::vector<int>& rowsPerLine,
                   const Fonts& fonts) {
  static const std::array<PaletteQuad, 256> kColours = [] {
    std::array<PaletteQuad, 256> q{};
    for (int i = 0; i < 256; ++i) q[size_t(i)] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return q;
  }();
  CDIBSurface s(std::max(w, 1), std::max(h, 1), kColours.data());
  const uint8_t grey = 192, dark = 128, ink = 0;
  s.FillRect(grey, 0, 0, s.Width(), s.Height());
  auto frame = [&](Rect r) {
    s.FillRect(dark, r.left, r.top, r.right, r.top + 1);
    s.FillRect(dark, r.left, r.bottom - 1, r.right, r.bottom);
    s.FillRect(dark, r.left, r.top, r.left + 1, r.bottom);
    s.FillRect(dark, r.right - 1, r.top, r.right, r.bottom);
  };
  const Rect& t = layout.text;
  frame({t.left - 1, t.top - 1, layout.scroll.right + 1, t.bottom + 1});
  frame({layout.input.left - 1, layout.input.top - 1, layout.input.right + 1, layout.input.bottom + 1});
  const int tm = fonts.Height();
  const Rect all{0, 0, s.Width(), s.Height()};
  if (fonts.normal) {
    DrawClipped(s, *fonts.normal, all, 10, 10 + layout.recipients.Height() / 2 - tm / 2, "To: ", ink);
    DrawClipped(s, *fonts.normal, all, 10, layout.input.top + (layout.input.Height() - tm) / 2, "Say: ", ink);
  }
  if (history.Count() == 0 || tm <= 0) return s;
  const int pos = std::clamp(history.Pos(), 0, history.Count() - 1);
  const int visibleRows = t.Height() / tm;
  int n = 0, rows = 0;
  for (int i = pos; i >= 0 && n < visibleRows; --i, ++n) rows += i < int(rowsPerLine.size()) ? rowsPerLine[size_t(i)] : 1;
  const int first = pos - n + 1;
  int top = t.top;
  if (rows > visibleRows) top -= (rows - visibleRows) * tm;
  // Runs past pos when there is room left, so near the start of the history later lines fill the
  // area.
  for (int i = std::max(first, 0); i < history.Count() && top < t.bottom; ++i) {
    const int used = WalkLine(history.Line(i), fonts, t.left, t.right, [&](const std::string& word, bool bold, int x, int row) {
      const int y = top + row * tm;
      const Font* f = bold ? fonts.bold : fonts.normal;
      if (f && y < t.bottom) DrawClipped(s, *f, t, x, y, word, ink);
    });
    top += used * tm;
  }
  return s;
}

}  // namespace chat

// ---- The window ----------------------------------------------------------------

CChatWindow::CChatWindow(plat::ui::Toolkit& tk, plat::ui::Frame* parent, chat::Services services)
    : m_tk(tk), m_parent(parent), m_services(std::move(services)) {}

CChatWindow::~CChatWindow() {
  *m_alive = false;
  if (m_rosterTimer) m_tk.Loop().CancelTimer(m_rosterTimer);
}

void CChatWindow::Toggle() {
  if (HasWindow()) {
    Close();
  } else {
    Open();
  }
}

void CChatWindow::Open() {
  if (HasWindow()) return;
  m_window = m_tk.CreateModeless(kTemplate, *this, m_parent);
  if (!m_window) return;
  m_window->Controls().SetWindowRect(kPlace);
  m_window->SetVisible(true);
  std::weak_ptr<bool> alive = m_alive;
  m_rosterTimer = m_tk.Loop().AddTimer(kRosterMs, true, [this, alive] {
    auto a = alive.lock();
    if (a && *a && m_dialog) FillRecipients(*m_dialog);
  });
}

void CChatWindow::Close() {
  if (!m_window) return;
  if (m_rosterTimer) m_tk.Loop().CancelTimer(m_rosterTimer);
  m_rosterTimer = 0;
  m_window->SetVisible(false);
  // With this null, arriving lines go into the history only.
  m_dialog = nullptr;
  // The window may be closing from its own handler: destroyed from the loop.
  m_closing.push_back(std::move(m_window));
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([this, alive] {
    auto a = alive.lock();
    if (a && *a) m_closing.clear();
  });
}

void CChatWindow::AddLine(const std::string& text, int32_t) {
  std::weak_ptr<bool> alive = m_alive;
  // The text is copied into the call and shown on a later turn of the loop, unlike Echo, which
  // shows it at once.
  m_tk.Loop().Post([this, alive, text] {
    auto a = alive.lock();
    if (a && *a) OnChatLine(text);
  });
}

void CChatWindow::OnChatLine(std::string text) {
  m_history.Append(std::move(text));
  MeasureLines();
  if (m_dialog) {
    SyncScroll(*m_dialog);
    m_dialog->Invalidate(kCtlBackground);
    m_dialog->SetFocus(kCtlEdit);
  }
}

void CChatWindow::MeasureLines() {
  m_rowsPerLine = chat::MeasureLines(m_history, chat::WindowFonts(), m_layout.text.Width());
}

void CChatWindow::SyncScroll(Dialog& d) {
  d.SetRange(kCtlScroll, 0, std::max(0, m_history.RangeHigh()));
  d.SetPos(kCtlScroll, std::max(0, m_history.Pos()));
}

void CChatWindow::FillRecipients(Dialog& d) {
  const auto roster = m_services.roster ? m_services.roster() : std::vector<chat::Peer>{};
  const int32_t own = m_services.ownNumber ? m_services.ownNumber() : -2;
  std::vector<chat::Recipient> fresh = chat::Recipients(roster, own);
  // The timer comes here again and again; an unchanged list is left alone so that the control is
  // not rebuilt each time. The count check catches a control that does not hold the list yet.
  if (fresh == m_recipients && d.ItemCount(kCtlRecipients) == int(fresh.size())) return;
  // Keep the chosen addressee when it is still listed.
  const int sel = d.GetSel(kCtlRecipients);
  const int64_t chosen = sel >= 0 ? d.ItemData(kCtlRecipients, sel) : int64_t(chat::kNobody) - 1;
  m_recipients = std::move(fresh);
  d.ClearItems(kCtlRecipients);
  // The addressee is found by data, not by place: when a second player joins, Everyone pushes a
  // lone name down from entry 0. One who has left gives way to entry 0.
  int select = 0;
  for (size_t i = 0; i < m_recipients.size(); ++i) {
    d.InsertItem(kCtlRecipients, -1, m_recipients[i].text, m_recipients[i].data);
    if (m_recipients[i].data == chosen) select = int(i);
  }
  d.SetSel(kCtlRecipients, select);
}

void CChatWindow::OnInit(Dialog& d) {
  m_dialog = &d;
  d.SetLimit(kCtlEdit, chat::kMaxTyped);
  d.SetMinClientSize(chat::kMinWidth, chat::kMinHeight);
  const chat::Fonts fonts = chat::WindowFonts();
  m_metrics.tm = fonts.Height();
  if (fonts.normal) {
    m_metrics.sayW = fonts.normal->Extent("Say: ").cx;
    m_metrics.toW = fonts.normal->Extent("To: ").cx;
  }
  // The toolkit's own heights of a field, a button and the scroll bar's width.
  if (int fh = d.ControlRect(kCtlEdit).Height(); fh > 0) m_metrics.fieldH = fh;
  if (int bh = d.ControlRect(kCtlClose).Height(); bh > 0) m_metrics.buttonH = bh;
  if (int sw = d.ControlRect(kCtlScroll).Width(); sw > 0) m_metrics.scrollW = sw;
  m_recipients.clear();
  FillRecipients(d);
  // A new window starts at the last line; the layout follows (OnSize).
  m_history.SetPos(m_history.RangeHigh());
  d.SetFocus(kCtlEdit);
}

void CChatWindow::OnSize(Dialog& d, int width, int height) {
  m_width = width;
  m_height = height;
  // The layout comes first, since measuring wraps the text to its width, and the measured rows are
  // needed for the repaint.
  m_layout = chat::LayoutFor(width, height, m_metrics);
  d.SetControlRect(kCtlBackground, {0, 0, width, height});
  d.SetControlRect(kCtlEdit, m_layout.input);
  d.SetControlRect(kCtlRecipients, m_layout.recipients);
  d.SetControlRect(kCtlScroll, m_layout.scroll);
  d.SetControlRect(kCtlClose, m_layout.close);
  MeasureLines();
  SyncScroll(d);
  d.Invalidate(kCtlBackground);
}

void CChatWindow::OnScroll(Dialog& d, int id, plat::ui::ScrollAction action, int thumb) {
  if (id != kCtlScroll) return;
  using plat::ui::ScrollAction;
  // A page moves by one line, like an arrow. Steps past either end are clamped by SetPos, and
  // SyncScroll puts the bar back in line.
  int pos = m_history.Pos();
  switch (action) {
    case ScrollAction::kLineUp:
    case ScrollAction::kPageUp: --pos; break;
    case ScrollAction::kLineDown:
    case ScrollAction::kPageDown: ++pos; break;
    case ScrollAction::kThumb: pos = thumb; break;
  }
  m_history.SetPos(pos);
  SyncScroll(d);
  d.Invalidate(kCtlBackground);
  d.SetFocus(kCtlEdit);
}

void CChatWindow::OnPaint(Dialog&, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlBackground) return;
  p.Picture(0, 0, FrameOf(chat::Render(width, height, m_layout, m_history, m_rowsPerLine, chat::WindowFonts())));
}

void CChatWindow::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlEdit && how == Notify::kEnter) {
    std::string line = d.GetText(kCtlEdit);
    if (line.size() > 259) line.resize(259);
    d.SetText(kCtlEdit, "");
    OnCommandLine(kCommandLineParam, line);
  } else if (id == kCtlClose && how == Notify::kClicked) {
    Close();
  } else if (id == plat::ui::kIdCancel && how == Notify::kClicked) {
    Close();  // Escape
  }
}

void CChatWindow::OnClose(Dialog&) { Close(); }

void CChatWindow::Echo(const std::string& line) { OnChatLine(line); }

void CChatWindow::OnCommandLine(int wParam, const std::string& line) {
  // The phrases are tried before wParam and the connection are looked at, so they work without a
  // game, and a match is not sent to anyone.
  switch (m_services.phrases.Match(line)) {
    case 1:
      if (m_services.addCheatMenu) m_services.addCheatMenu();
      Echo(chat::kFirstPhraseReply);
      if (m_services.cheatSound) m_services.cheatSound();
      return;
    case 2:
      if (m_services.addCheatMenu) m_services.addCheatMenu();
      Echo(chat::kSecondPhraseReply);
      return;
    default: break;
  }
  if (wParam != kCommandLineParam) return;
  if (!m_services.connected || !m_services.connected()) {
    Echo("> You must start or join a game before you can chat.");
    return;
  }
  // The special entries are known by their item data, not by their text.
  int sel = m_dialog ? m_dialog->GetSel(kCtlRecipients) : 0;
  if (sel < 0 || sel >= int(m_recipients.size())) sel = 0;
  if (m_recipients.empty() || m_recipients[0].data == chat::kNobody) {
    Echo("> There is nobody to chat with.");
    return;
  }
  const chat::Recipient& to = m_recipients[size_t(sel)];
  const std::string me = m_services.ownName ? m_services.ownName() : std::string();
  std::string outgoing;
  // Each side gets its own wording: if Ann types hi to everyone, she sees "> You say: hi" and the
  // text sent is "> Ann says: hi". The colon also ends the bold part when the line is drawn.
  if (to.data == chat::kEveryone) {
    Echo("> You say: " + line);
    outgoing = "> " + me + " says: " + line;
  } else {
    Echo("> You say to " + to.text + ": " + line);
    outgoing = "> " + me + " says to you: " + line;
  }
  if (m_services.send) m_services.send(to.data, outgoing);
}
