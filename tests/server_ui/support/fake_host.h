// A game host that records what the windows ask of it.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "server/ui/game_host.h"

// Public fields stand behind the overrides: a test sets them before it drives a window and reads
// them afterwards. Where it matters that a call came at all, a counter goes up too.
struct FakeHost : srvui::GameHost {
  // Options record.
  std::string optCityName;
  int32_t optStartYear = 1900;
  int32_t optDifficulty = 0;
  std::string loadFile;
  std::optional<std::string> provider;
  // Tells a choice of the Internet, which stores an empty provider, from no choice made yet.
  int providerCalls = 0;
  std::vector<srvui::PeerProvider> providers;
  std::map<std::string, int> fileTypes;

  // Game state.
  bool shell = false;
  bool quitting = false;
  bool paused = false;
  // Counts each call, even one that leaves paused as it was.
  int pauseCalls = 0;
  double turnSeconds = 5;
  std::string saveName;
  bool saveRequested = false;
  int saves = 0;
  bool quitRequested = false;
  int pumps = 0;
  bool city = false;
  std::string cityName = "Fenwick";
  bool disasters = true;
  std::vector<srvui::PlayerView> players;
  std::vector<std::pair<int32_t, int32_t>> ejected;  // number, reason
  int mutexWaits = 0;
  // Runs inside StartGame, after starts has gone up, so it can act as the whole game before the
  // caller continues.
  std::function<void()> onStart;  // the game
  int starts = 0;

  std::string OptionCityName() const override { return optCityName; }
  int32_t OptionStartYear() const override { return optStartYear; }
  int32_t OptionDifficulty() const override { return optDifficulty; }
  void SetNewGameOptions(const std::string& n, int32_t y, int32_t d) override {
    optCityName = n;
    optStartYear = y;
    optDifficulty = d;
  }
  void SetLoadFile(const std::string& p) override { loadFile = p; }
  void SetProvider(const std::optional<std::string>& id) override {
    provider = id;
    ++providerCalls;
  }
  std::vector<srvui::PeerProvider> PeerProviders() override { return providers; }
  // A path the test did not register has type 0; find keeps the lookup from adding an entry.
  int SaveFileType(const std::string& p) override {
    auto it = fileTypes.find(p);
    return it == fileTypes.end() ? 0 : it->second;
  }
  void StartGame() override {
    ++starts;
    // Calling an empty std::function throws, so a test without a game leaves it unset.
    if (onStart) onStart();
  }
  bool HasGameShell() const override { return shell; }
  bool ShellQuittingOrClosing() const override { return quitting; }
  bool Paused() const override { return paused; }
  void SetPaused(bool p) override {
    paused = p;
    ++pauseCalls;
  }
  void SetTurnSeconds(double s) override { turnSeconds = s; }
  std::string SaveFileName() const override { return saveName; }
  void SetSaveFileName(const std::string& p) override { saveName = p; }
  bool SaveRequested() const override { return saveRequested; }
  void SetSaveRequested(bool on) override { saveRequested = on; }
  // Writes no file; it uses up the pending request, as saveRequested goes back to false.
  void SaveGame() override {
    ++saves;
    saveRequested = false;
  }
  // Leaves quitting alone, so ShellQuittingOrClosing changes only when the test sets that field.
  void RequestQuit() override { quitRequested = true; }
  void PumpMessages() override { ++pumps; }
  bool HasCity() const override { return city; }
  std::string CityName() const override { return cityName; }
  bool DisastersEnabled() const override { return disasters; }
  void SetDisastersEnabled(bool on) override { disasters = on; }
  std::vector<srvui::PlayerView> Players() const override { return players; }
  // Records the call but leaves the player in players.
  void EjectPlayer(int32_t number, int32_t reason) override { ejected.emplace_back(number, reason); }
  // Returns at once and takes no real mutex.
  void AcquireServerProcessMutex() override { ++mutexWaits; }
};

// The server's real resource table from the data folder.
const plat::ui::Resources& ServerResources();
