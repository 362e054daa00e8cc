// The chat window: one-line messages to all other players or to one of
// them, and the lines that arrive. The main window makes the object when the
// world is created and keeps it; the "Chat" command opens and closes its
// window, and a line from another player opens it. The history lives in the
// object, so it survives a closing. The window also watches typed lines for
// the two phrases (settings of the profile) that add the Cheat menu.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/windows/cheat_phrases.h"
#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"

class CGameController;
class CSurface;
class CDIBSurface;
class Font;
struct PaletteQuad;

namespace chat {

constexpr int kMaxLines = 200;
constexpr int kMaxTyped = 80;
// Item data of the recipient list: a player number, or one of these.
constexpr int32_t kEveryone = -1;
constexpr int32_t kNobody = 0;  // no player has number 0

struct Peer {
  std::string name;
  int32_t number = 0;
  bool loggedIn = false;
};
struct Recipient {
  std::string text;
  int32_t data = 0;
  bool operator==(const Recipient&) const = default;
};
// The logged-in players other than this one, in roster order; "Nobody" alone
// when there is none, "Everyone" first when there are two or more.
std::vector<Recipient> Recipients(const std::vector<Peer>& roster, int32_t ownNumber);

// The lines shown, oldest first, at most kMaxLines, with the scroll position:
// the index of the line that ends the view.
class History {
 public:
  // Appends; the oldest goes past kMaxLines. A view at the end follows.
  void Append(std::string line);
  int Count() const { return int(m_lines.size()); }
  const std::string& Line(int i) const { return m_lines[size_t(i)]; }
  int Pos() const { return m_pos; }
  // Held within 0 .. Count () - 1.
  void SetPos(int pos);
  int RangeHigh() const { return Count() - 1; }

 private:
  std::deque<std::string> m_lines;
  int m_pos = -1;
};

// The fonts of the text: the window's face, normal and bold.
struct Fonts {
  const Font* normal = nullptr;
  const Font* bold = nullptr;
  int Height() const;
};
Fonts WindowFonts();

// The rows each line takes at the width, by the same word walk as painting:
// a word runs to and with its next blank; the words up to the one holding the
// line's first colon are bold; a word that would pass the right edge moves to
// the next row (unless it starts a row: then it is drawn clipped).
std::vector<int> MeasureLines(const History& h, const Fonts& fonts, int width);

// Where the window's parts lie in a client area of w x h.
struct Metrics {
  int tm = 15;       // the font's height
  int sayW = 30;     // "Say: " in the font
  int toW = 24;      // "To: "
  int fieldH = 15;   // a one-line field (the input line, the closed recipient list)
  int scrollW = 16;
  int buttonH = 20;
};
struct Layout {
  plat::ui::Rect input, recipients, text, scroll, close;
};
Layout LayoutFor(int w, int h, const Metrics& m);
// The smallest client area the window can be dragged to.
constexpr int kMinWidth = 50, kMinHeight = 160;

// The client area's picture: light grey, the text area and the input line
// framed in dark grey, "To: " and "Say: ", and the lines from the view's
// first one on, clipped to the text area.
CDIBSurface Render(int w, int h, const Layout& layout, const History& history, const std::vector<int>& rowsPerLine,
                   const Fonts& fonts);

// What the window uses of the game.
struct Services {
  std::function<bool()> connected;          // the game controller is connected to a server
  std::function<std::vector<Peer>()> roster;
  std::function<int32_t()> ownNumber;
  std::function<std::string()> ownName;     // the name the player logged in with
  std::function<void(int32_t addressee, const std::string& text)> send;
  std::function<void()> addCheatMenu;
  std::function<void()> cheatSound;
  CheatPhrases phrases;
};

// Acknowledgements of the two phrases.
extern const char* const kFirstPhraseReply;   // 27 characters
extern const char* const kSecondPhraseReply;  // "Aye, and the world did tremble."

}  // namespace chat

class CChatWindow : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 9001,
    kCtlEdit = 100,
    kCtlScroll = 101,
    kCtlClose = 1111,
    kCtlRecipients = 10299,
    kCtlBackground = 10300,
    kCommandLineParam = 100,  // the input line's wParam
  };
  // The recipient list is brought up to date this often while the window is
  // open (the desktop's drop-down list reports no opening).
  static constexpr uint32_t kRosterMs = 1000;
  // The window's place on the screen.
  static constexpr plat::ui::Rect kPlace{100, 100, 420, 420};

  CChatWindow(plat::ui::Toolkit& tk, plat::ui::Frame* parent, chat::Services services);
  ~CChatWindow() override;
  CChatWindow(const CChatWindow&) = delete;
  CChatWindow& operator=(const CChatWindow&) = delete;

  void SetServices(chat::Services services) { m_services = std::move(services); }
  chat::Services& Services() { return m_services; }

  bool HasWindow() const { return m_window != nullptr; }
  // The "Chat" command: opens the window when closed, else closes it.
  void Toggle();
  void Open();
  void Close();
  plat::ui::ModelessDialog* Window() const { return m_window.get(); }

  // A line for the history, from any thread: posted to the window's loop
  // (sender 0 for the window's own lines).
  void AddLine(const std::string& text, int32_t sender);
  // The typed line (wParam kCommandLineParam from the input line).
  void OnCommandLine(int wParam, const std::string& line);
  const chat::History& History() const { return m_history; }
  const std::vector<chat::Recipient>& ShownRecipients() const { return m_recipients; }

  // The window's handlers.
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  void OnSize(plat::ui::Dialog& d, int width, int height) override;
  void OnScroll(plat::ui::Dialog& d, int id, plat::ui::ScrollAction action, int thumb) override;

 private:
  void OnChatLine(std::string text);
  void FillRecipients(plat::ui::Dialog& d);
  void MeasureLines();
  void SyncScroll(plat::ui::Dialog& d);
  void Echo(const std::string& line);

  plat::ui::Toolkit& m_tk;
  plat::ui::Frame* m_parent;
  chat::Services m_services;
  chat::History m_history;
  std::vector<int> m_rowsPerLine;
  std::vector<chat::Recipient> m_recipients;
  chat::Metrics m_metrics;
  chat::Layout m_layout;
  int m_width = 0, m_height = 0;
  std::unique_ptr<plat::ui::ModelessDialog> m_window;
  std::vector<std::unique_ptr<plat::ui::ModelessDialog>> m_closing;
  plat::ui::Dialog* m_dialog = nullptr;
  plat::EventLoop::TimerId m_rosterTimer = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
