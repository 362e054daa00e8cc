// A scripted operator for checking the server's window on a display: opens
// Start New Game, answers the dialogs, waits for the city status, pictures
// the window, then shuts the game down through the menu and its questions.
#pragma once
#include <filesystem>
#include <string>

#include "platform/ui/toolkit.h"
#include "server/ui/server_dialog.h"

namespace srvui {

class SmokeScript {
 public:
  // cityName: what it types into the New Game dialog.
  SmokeScript(plat::ui::Toolkit& tk, ServerDialog& dlg, std::filesystem::path picture, std::string cityName);
  ~SmokeScript();
  // Starts ticking on the toolkit's loop; reports each step on stdout.
  void Start();
  bool Finished() const { return m_step == kDone; }

 private:
  enum Step { kOpen, kConnection, kNewGame, kRunning, kConfirmShutDown, kNoSave, kDone };
  void Tick();
  void Answer(int id);
  void Fail(const char* why);
  void Picture(plat::ui::Dialog& d, const std::string& suffix);

  plat::ui::Toolkit& m_tk;
  ServerDialog& m_dlg;
  std::filesystem::path m_picture;
  std::string m_cityName;
  int m_step = kOpen;
  int m_settle = 0;
  int m_ticks = 0;
  plat::EventLoop::TimerId m_timer = 0;
};

}  // namespace srvui
