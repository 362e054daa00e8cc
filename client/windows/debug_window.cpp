/*
 * Runs a small console: a typed line is split into words and carried out as a command, and debug
 * strings are filtered, kept in a bounded list and painted above the input field. The tracking
 * mask and the active flag decide which strings are kept; both are read from the profile at
 * construction and written back when commands change them. The scroll position counts the strings
 * down to the bottom of the view, so painting, scrolling and the arrival of strings all work from
 * it and the list's length.
 */
#include "client/windows/debug_window.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "client/view/display_window.h"
#include "client/view/surface.h"
#include "client/windows/window_text.h"
#include "platform/event_loop.h"
#include "platform/profile.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace debugwin {

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string rest = line;
  // "track midi" gives two words, but "track  midi" with two blanks gives only "track", and a line
  // that starts with a blank gives none. A single blank at the end does no harm, as the rest is
  // then empty and the loop stops.
  while (!rest.empty() && int(words.size()) < kMaxWords) {
    const size_t blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  return words;
}

namespace {

// Ties a word of the track and untrack commands to its bit in the mask.
struct Tracked {
  const char* word;
  uint32_t bit;
  const char* help;
};
constexpr Tracked kTracked[] = {
    {"opcodes", kOpcodes, "'opcodes' for opcodes recieved,"},
    {"sends", kSends, "'sends' for opcodes sent,"},
    {"queue", kQueue, "'queue' to monitor command queue"},
    {"checks", kChecks, "'checks' for bad checksums"},
    {"midi", kMidi, "'midi' for midi messages and song playing"},
};

}  // namespace

// The match is exact and case-sensitive; OnCommandLine lowers the line before its words get here.
uint32_t CategoryOf(const std::string& word) {
  for (const Tracked& t : kTracked) {
    if (word == t.word) return t.bit;
  }
  return 0;
}

}  // namespace debugwin

namespace {
constexpr const char* kSection = "Debug";
constexpr const char* kTrackKey = "Track Settings";
constexpr const char* kActiveKey = "Track DebugStrings";

// atoi: the leading digits (with a sign), 0 when there are none.
int32_t LeadingNumber(const std::string& word) {
  int32_t v = 0;
  const char* b = word.data();
  // from_chars takes a minus but no plus, so a plus is stepped over. With no digits, or a number
  // too large for 32 bits, v stays 0; "12abc" gives 12.
  if (!word.empty() && word[0] == '+') ++b;
  std::from_chars(b, word.data() + word.size(), v);
  return v;
}
}  // namespace

CDebugWindow::CDebugWindow(plat::Profile* profile, Services services)
    : m_profile(profile), m_services(std::move(services)) {
  // Without a profile nothing is tracked and the strings start inactive.
  if (m_profile) {
    m_mask = uint32_t(m_profile->GetInt(kSection, kTrackKey, 0));
    m_active = m_profile->GetInt(kSection, kActiveKey, 0);
  }
}

// Tells closures still waiting in the loop that the window is gone; see PostDebugString.
CDebugWindow::~CDebugWindow() { *m_alive = false; }

bool CDebugWindow::Create(plat::ui::Toolkit& tk, plat::ui::Frame* parent) {
  m_tk = &tk;
  m_window = tk.CreateModeless(kTemplate, *this, parent);
  if (!m_window) return false;
  m_window->Controls().SetWindowRect(kPlace);
  m_window->SetVisible(false);
  return true;
}

void CDebugWindow::Show(bool on) {
  if (m_window) m_window->SetVisible(on);
}

bool CDebugWindow::IsShown() const { return m_window && m_window->IsVisible(); }

void CDebugWindow::Print(const std::string& text, uint32_t) {
  if (m_services.printSink) m_services.printSink(text);
}

void CDebugWindow::PostDebugString(uint32_t category, std::string text) {
  // Until Create has stored the toolkit there is no loop to post to, and the text is dropped.
  if (!m_tk) return;
  std::weak_ptr<bool> alive = m_alive;
  // The closure may run after the window is destroyed, so it holds only a weak reference to the
  // flag and touches the window only when the flag still exists and is true.
  m_tk->Loop().Post([this, alive, category, text = std::move(text)]() mutable {
    auto a = alive.lock();
    if (a && *a) OnDebugString(category, std::move(text));
  });
}

void CDebugWindow::OnDebugString(uint32_t category, std::string text) {
  if (m_active == 0) return;
  // Category 0 passes whatever the mask is. With mask 5 (opcodes and queue) a string of category 4
  // is kept and one of category 2 dropped.
  if (category != 0 && (category & m_mask) == 0) return;
  // Must be read before the list changes: a view at the end follows the new string, one scrolled
  // back keeps its position.
  const bool atEnd = m_pos == m_high;
  // The test comes before the push, so the list levels off at 201 strings, each new one then
  // pushing out the oldest.
  if (int(m_strings.size()) > kMaxStrings) m_strings.pop_front();
  m_strings.push_back(std::move(text));
  m_high = int(m_strings.size());
  if (atEnd) m_pos = m_high;
  SyncScroll();
  if (m_dialog) m_dialog->Invalidate(kCtlBackground);
}

void CDebugWindow::SyncScroll() {
  // There are no controls before OnInit; the position and the length are kept all the same.
  if (!m_dialog) return;
  m_dialog->SetRange(kCtlScroll, 0, m_high);
  m_dialog->SetPos(kCtlScroll, m_pos);
}

void CDebugWindow::SaveMask() {
  if (m_profile) m_profile->WriteInt(kSection, kTrackKey, int(m_mask));
}

// An unknown word has bit 0, which leaves the mask as it is both ways, though the message is still
// printed. The caller saves the mask.
void CDebugWindow::SetTracking(const std::string& word, bool on) {
  const uint32_t bit = debugwin::CategoryOf(word);
  if (on) {
    m_mask |= bit;
    Print("Tracking " + word);
  } else {
    m_mask &= ~bit;
    Print("Stop tracking " + word);
  }
}

void CDebugWindow::PrintHelp(const std::string& topic) {
  if (topic.empty()) {
    Print("Commands Implemented:");
    for (const char* c : {"play", "track", "untrack", "help", "activate", "deactivate", "cheat"}) Print(c);
  } else if (topic == "cheat") {
    Print("'" + m_services.cheatPhrase + "' is the cheat code of the chat window");
  } else if (topic == "activate") {
    Print("usage: activate");
    Print("activates the debug strings");
  } else if (topic == "deactivate") {
    Print("usage: deactivate");
    Print("deactivates the debug strings");
  } else if (topic == "track" || topic == "untrack") {
    Print("usage: " + topic + " type");
    Print("where type is:");
    // These texts are separate from kTracked, so a new category needs a line here as well.
    for (const auto& t : {"'opcodes' for opcodes recieved,", "'sends' for opcodes sent,",
                          "'queue' to monitor command queue", "'checks' for bad checksums",
                          "'midi' for midi messages and song playing"})
      Print(t);
  } else if (topic == "help") {
    Print("usage: help topic");
  } else if (topic == "play") {
    Print("usage: play [song num]");
  }
}

void CDebugWindow::OnCommandLine(int wParam, const std::string& line) {
  if (wParam != kCommandLineParam) return;
  Print("> " + line);
  std::string lower = line;
  // Commands and arguments are thus case-insensitive, while the echo above shows the line as
  // typed.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> words = debugwin::SplitWords(lower);
  if (!words.empty()) {
    const std::string& cmd = words[0];
    const std::string arg = words.size() > 1 ? words[1] : std::string();
    if (cmd == "cheat") {
      Print(m_services.cheatPhrase);
    } else if (cmd == "track") {
      if (!arg.empty()) SetTracking(arg, true);
    } else if (cmd == "untrack") {
      if (!arg.empty()) SetTracking(arg, false);
    } else if (cmd == "help") {
      PrintHelp(arg);
    } else if (cmd == "play") {
      // "play" alone does nothing, but "play x" asks for song 0.
      if (words.size() > 1 && m_services.playSong) m_services.playSong(LeadingNumber(arg));
    } else if (cmd == "activate" || cmd == "deactivate") {
      m_active = cmd == "activate" ? 1 : 0;
      if (m_profile) m_profile->WriteInt(kSection, kActiveKey, m_active);
    }
  }
  // Runs after every line, even an empty or unknown one, so a track or untrack is stored at once.
  SaveMask();
}

void CDebugWindow::OnInit(Dialog& d) {
  m_dialog = &d;
  d.SetText(plat::ui::kIdTitle, kTitle);
  // The template's own sizes are kept for OnSize; a control that reports no size leaves the
  // default of 20 or 16.
  if (int fh = d.ControlRect(kCtlEdit).Height(); fh > 0) m_fieldH = fh;
  if (int sw = d.ControlRect(kCtlScroll).Width(); sw > 0) m_scrollW = sw;
  d.SetRange(kCtlScroll, 0, 0);
  d.SetPos(kCtlScroll, 0);
}

void CDebugWindow::OnSize(Dialog& d, int width, int height) {
  m_width = width;
  m_height = height;
  // At 320 by 480 with a field height of 20 and a bar width of 16, the input line spans 456 to
  // 476, the bar is 16 by 456 and the text area 304 by 456. The lower bound of 1 keeps the areas
  // from turning inside out in a tiny window.
  const int inputTop = height - m_fieldH - 4;
  d.SetControlRect(kCtlEdit, {0, inputTop, width, inputTop + m_fieldH});
  d.SetControlRect(kCtlScroll, {width - m_scrollW, 0, width, std::max(1, inputTop)});
  d.SetControlRect(kCtlBackground, {0, 0, std::max(1, width - m_scrollW), std::max(1, inputTop)});
  d.Invalidate(kCtlBackground);
}

void CDebugWindow::OnScroll(Dialog&, int id, plat::ui::ScrollAction action, int thumb) {
  if (id != kCtlScroll) return;
  using plat::ui::ScrollAction;
  switch (action) {
    case ScrollAction::kLineUp: --m_pos; break;
    case ScrollAction::kLineDown: ++m_pos; break;
    case ScrollAction::kThumb: m_pos = thumb; break;
    case ScrollAction::kPageUp:
    case ScrollAction::kPageDown: break;  // the page keys do not scroll here
  }
  // Positions from 0 up to the number of visible rows all show the first page, since OnPaint
  // starts no earlier than string 0.
  m_pos = std::clamp(m_pos, 0, m_high);
  SyncScroll();
  if (m_dialog) m_dialog->Invalidate(kCtlBackground);
}

void CDebugWindow::OnPaint(Dialog&, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlBackground) return;
  // A grey ramp built once: index 255 is the white background and 0 is black.
  static const std::array<PaletteQuad, 256> kColours = [] {
    std::array<PaletteQuad, 256> q{};
    for (int i = 0; i < 256; ++i) q[size_t(i)] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return q;
  }();
  CDIBSurface s(std::max(width, 1), std::max(height, 1), kColours.data());
  s.FillRect(255, 0, 0, s.Width(), s.Height());
  const Font* font = WindowFont({"MS Sans Serif", 15, 0, 400, false, false});
  if (font && font->Height() > 0) {
    const int tm = font->Height();
    const int rows = height / tm;
    // With 16-pixel rows and a height of 400, 25 rows fit; position 40 then shows strings 15 to
    // 39. A height that is no multiple of the row leaves room for one more, cut off at the bottom.
    const int first = std::max(0, m_pos - rows);
    const plat::ui::Rect area{0, 0, width, height};
    int y = 0;
    for (int i = first; i < int(m_strings.size()) && y < height; ++i, y += tm) {
      DrawClipped(s, *font, area, 0, y, m_strings[size_t(i)], 0);
    }
  }
  p.Picture(0, 0, FrameOf(s));
}

void CDebugWindow::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlEdit && how == Notify::kEnter) {
    std::string line = d.GetText(kCtlEdit);
    if (line.size() > 259) line.resize(259);
    // The field is emptied before the command runs, working from the copy already taken.
    d.SetText(kCtlEdit, "");
    OnCommandLine(kCommandLineParam, line);
  } else if (id == plat::ui::kIdCancel && how == Notify::kClicked) {
    OnClose(d);
  }
}

void CDebugWindow::OnClose(Dialog&) {
  // Only hides the window, so the strings and the position are still there when it is shown again.
  SaveMask();
  Show(false);
}
