// The operator's window of the server: city status, players, the status line
// with its progress bar, the speed box, and the menu commands that start,
// load, save and end a game.
#pragma once
#include <cstdint>
#include <string>

#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"
#include "server/ui/demand_indicator.h"
#include "server/ui/game_host.h"

namespace srvui {

enum Command : int {
  kCmdStartNewGame = 57600,
  kCmdLoadSavedGame = 32775,
  kCmdJoinExistingGame = 32790,
  kCmdSave = 57603,
  kCmdSaveAs = 32774,
  kCmdShutDownAndExit = 32776,
  kCmdDisableDisasters = 32781,
  kCmdAbout = 32777,
  kCmdAppExit = 57665,  // posted by the game when it has ended
};

enum : int {
  kCtlDate = 1002,
  kCtlPopulation = 1003,
  kCtlSizeTitle = 1004,
  kCtlTransmitting = 1005,
  kCtlServerId = 1006,
  kCtlDemand = 1008,
  kCtlStatusLine = 1010,
  kCtlPlayers = 1011,
  kCtlProgress = 1015,
  kCtlSpeed = 1017,
  kCtlCityName = 1033,
};

class ServerDialog : public plat::ui::DialogHandler {
 public:
  static constexpr uint32_t kStartDelayMs = 5000;
  static constexpr int32_t kDemandMax = 2000;

  // noLocalClient: false when a client program started the server.
  ServerDialog(plat::ui::Toolkit& tk, GameHost& host, bool noLocalClient);
  ~ServerDialog() override;

  // Runs the window until it closes; the result given to End.
  int Run();
  plat::ui::Dialog* Window() { return m_dlg; }

  // Used by the game.
  void SetStatusText(const std::string& text);
  void SetTransmittingText(const std::string& text);
  void ShowCityStatus(const CityStatus& status);
  void ShowProgress();
  void SetProgress(int n);
  void HideProgress();
  void SetGameRunning(bool running);
  bool GameRunning() const { return m_gameRunning; }
  void UpdateMenus();
  bool NoLocalClient() const { return m_noLocalClient; }
  void SetNoLocalClient(bool on) { m_noLocalClient = on; }
  bool JoinRequested() const { return m_joinRequested; }
  void ClearJoinRequest() { m_joinRequested = false; }
  // Stops the start timer of a server started by a client (the game start does).
  void StopStartTimer();
  bool StartTimerRunning() const { return m_startTimer != 0; }
  // Posts the exit command to the window: it closes once no game is running.
  void PostExit();
  const DemandIndicator& Demand() const { return m_demand; }
  // The start timer's delay (kStartDelayMs); set before Run.
  void SetStartDelay(uint32_t ms) { m_startDelayMs = ms; }

  // The save name proposed for a city: the name without / . ? ' < > \ : * |.
  static std::string MakeFileName(const std::string& cityName);
  // "January 01, 1900".
  static std::string DateText(int32_t month, int32_t year);

  // plat::ui::DialogHandler
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;
  void OnMenuOpen(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

 private:
  void Refresh();
  void OnCancel();
  void OnSpeed();
  void OnPlayersDoubleClick();
  void OnStartNewGame();
  void OnLoadSavedGame();
  void OnJoinExistingGame();
  void OnFileSave(bool alwaysAsk);
  // The shut-down questions; false when the operator said No.
  bool ShutDown(bool fromClose);
  void OnDisableDisasters();
  void OnAbout();
  // The Connection Method dialog; false when cancelled.
  bool ChooseConnection();
  int Ask(const std::string& text);
  void Tell(const std::string& text);
  void BusyCursor();

  plat::ui::Toolkit& m_tk;
  GameHost& m_host;
  plat::ui::Dialog* m_dlg = nullptr;
  DemandIndicator m_demand;

  bool m_gameRunning = false;
  bool m_noLocalClient;
  bool m_joinRequested = false;
  plat::EventLoop::TimerId m_startTimer = 0;
  uint32_t m_startDelayMs = kStartDelayMs;
  bool m_savedBefore = false;
  bool m_busyPosted = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  // What the controls show.
  std::string m_status, m_transmitting, m_cityName, m_date, m_sizeTitle, m_address;
  uint32_t m_population = 0;
};

}  // namespace srvui
