// The "Debug Probe": a developer's console the application makes hidden at
// start-up and keeps for the whole run; command 32773 shows or hides it and
// closing it only hides it. It keeps a list of debug strings (by category,
// while strings are active) and a command line that switches the tracked
// categories, saves them in the profile, plays a song and prints help. Its
// printing goes nowhere, and nothing in the program posts strings to it.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/toolkit.h"

namespace plat {
class Profile;
}

namespace debugwin {

constexpr int kMaxWords = 20;
// The line's words at single blanks, at most kMaxWords; two blanks in a row
// end the splitting (with the empty word).
std::vector<std::string> SplitWords(const std::string& line);

enum Category : uint32_t {
  kOpcodes = 1,
  kSends = 2,
  kQueue = 4,
  kChecks = 8,
  kMidi = 16,
};
// The bit a word names, 0 for none.
uint32_t CategoryOf(const std::string& word);

}  // namespace debugwin

class CDebugWindow : public plat::ui::DialogHandler {
 public:
  static constexpr const char* kTitle = "Debug Probe";
  enum : int {
    kTemplate = 9002,
    kCtlEdit = 100,
    kCtlScroll = 101,
    kCtlBackground = 102,
    kCommandLineParam = 100,
    kMaxStrings = 200,
  };
  static constexpr plat::ui::Rect kPlace{0, 0, 320, 480};

  struct Services {
    std::function<void(int32_t song)> playSong;  // the game object's song
    std::string cheatPhrase;                     // the chat window's first phrase
    // Where Print would write; nothing is connected in the program.
    std::function<void(const std::string&)> printSink;
  };
  // Reads the tracking mask and the strings-active flag from the profile.
  CDebugWindow(plat::Profile* profile, Services services);
  ~CDebugWindow() override;
  CDebugWindow(const CDebugWindow&) = delete;
  CDebugWindow& operator=(const CDebugWindow&) = delete;

  // The hidden window over the parent; false when it cannot be made.
  bool Create(plat::ui::Toolkit& tk, plat::ui::Frame* parent);
  plat::ui::ModelessDialog* Window() const { return m_window.get(); }
  void Show(bool on);
  bool IsShown() const;
  void SetServices(Services services) { m_services = std::move(services); }

  // The console's output; does nothing but hand the text to the sink.
  void Print(const std::string& text, uint32_t category = 0);
  // A debug string for the list, from any thread (posted to the window's loop).
  void PostDebugString(uint32_t category, std::string text);
  void OnDebugString(uint32_t category, std::string text);
  void OnCommandLine(int wParam, const std::string& line);

  uint32_t TrackingMask() const { return m_mask; }
  bool StringsActive() const { return m_active != 0; }
  const std::deque<std::string>& Strings() const { return m_strings; }
  int Pos() const { return m_pos; }

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  void OnSize(plat::ui::Dialog& d, int width, int height) override;
  void OnScroll(plat::ui::Dialog& d, int id, plat::ui::ScrollAction action, int thumb) override;

 private:
  void SetTracking(const std::string& word, bool on);
  void PrintHelp(const std::string& topic);
  void SaveMask();
  void SyncScroll();

  plat::Profile* m_profile;
  Services m_services;
  plat::ui::Toolkit* m_tk = nullptr;
  std::unique_ptr<plat::ui::ModelessDialog> m_window;
  plat::ui::Dialog* m_dialog = nullptr;
  uint32_t m_mask = 0;
  int32_t m_active = 0;
  std::deque<std::string> m_strings;
  int m_pos = 0;
  int m_high = 0;
  int m_fieldH = 20, m_scrollW = 16;
  int m_width = 0, m_height = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
