// The windows' view of the real game: the options record until the game
// takes it, then the game host and its shell.
#pragma once
#include <memory>

#include "server/game_host.h"
#include "server/server_options.h"
#include "server/ui/game_host.h"

namespace srvui {

class ServerDialog;

// Forwards the game's reports to an operator set later (the window's).
class OperatorProxy : public ::ServerOperator {
 public:
  ::ServerOperator* target = nullptr;
  void SetStatusText(const std::string& t) override { if (target) target->SetStatusText(t); }
  void SetTransmittingText(const std::string& t) override { if (target) target->SetTransmittingText(t); }
  void SetProgress(int32_t p, bool shown) override { if (target) target->SetProgress(p, shown); }
  void ShowCityStatus(const CityStatus& s) override { if (target) target->ShowCityStatus(s); }
  void ShowMessage(const std::string& t) override { if (target) target->ShowMessage(t); }
  void UpdateMenus() override { if (target) target->UpdateMenus(); }
  // The operator's Join: without it the window's request never reached the game.
  std::optional<std::string> TakeJoinRequest() override {
    return target ? target->TakeJoinRequest() : std::nullopt;
  }
};

class DesktopHost : public GameHost {
 public:
  // options: alive until the game's shell owns it (the game host keeps it).
  DesktopHost(::GameHost& host, ServerOptions* options) : m_host(host), m_options(options) {}
  void SetDialog(ServerDialog* dlg) { m_dlg = dlg; }

  std::string OptionCityName() const override;
  int32_t OptionStartYear() const override;
  int32_t OptionDifficulty() const override;
  void SetNewGameOptions(const std::string& cityName, int32_t startYear, int32_t difficulty) override;
  void SetLoadFile(const std::string& path) override;
  void SetProvider(const std::optional<std::string>& id) override;
  std::vector<PeerProvider> PeerProviders() override;
  int SaveFileType(const std::string& path) override;
  void StartGame() override;

  bool HasGameShell() const override { return Shell() != nullptr; }
  bool ShellQuittingOrClosing() const override;
  bool Paused() const override;
  void SetPaused(bool paused) override;
  void SetTurnSeconds(double seconds) override;
  std::string SaveFileName() const override;
  void SetSaveFileName(const std::string& path) override;
  bool SaveRequested() const override;
  void SetSaveRequested(bool on) override;
  void SaveGame() override;
  void RequestQuit() override;
  void PumpMessages() override;
  bool HasCity() const override { return m_host.City() != nullptr; }
  std::string CityName() const override;
  bool DisastersEnabled() const override;
  void SetDisastersEnabled(bool on) override;
  std::vector<PlayerView> Players() const override;
  void EjectPlayer(int32_t number, int32_t reason) override;
  void AcquireServerProcessMutex() override {}

  bool Started() const { return m_started; }

 private:
  CGameShell* Shell() const { return m_host.Shell(); }
  ::GameHost& m_host;
  ServerOptions* m_options;  // null once the shell owns it
  ServerDialog* m_dlg = nullptr;
  bool m_started = false;
};

}  // namespace srvui
