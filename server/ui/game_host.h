// What the server's windows need of the game: the options record, the game
// shell's flags and requests, the players. The game host implements it; the
// windows never reach into the game objects themselves.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/server_operator.h"

namespace srvui {

// The city status record the game shell builds at the end of every turn.
using CityStatus = ::CityStatus;

// One player as the windows show it.
struct PlayerView {
  int32_t number = 0;  // 1..4
  std::string name;
  int32_t funds = 0;
  int32_t population = 0;
  int32_t land = 0;  // acres
  std::string lastLogin;
  bool loggedIn = false;
};

// A peer-session service provider: its name and identifier (8-4-4-4-12 text).
struct PeerProvider {
  std::string name;
  std::string id;
};

// Save file kinds the loader accepts.
enum SaveFileKind : int { kSaveCityFile = 2, kSaveNetworkGame = 3 };

class GameHost {
 public:
  virtual ~GameHost() = default;

  // The options record.
  virtual std::string OptionCityName() const = 0;
  virtual int32_t OptionStartYear() const = 0;
  virtual int32_t OptionDifficulty() const = 0;
  virtual void SetNewGameOptions(const std::string& cityName, int32_t startYear, int32_t difficulty) = 0;
  virtual void SetLoadFile(const std::string& path) = 0;
  // A provider id: stored in the options and the game uses peer sessions;
  // none: the game uses TCP (the stored id stays).
  virtual void SetProvider(const std::optional<std::string>& id) = 0;
  virtual std::vector<PeerProvider> PeerProviders() = 0;
  // The kind of a save file (kSaveCityFile, kSaveNetworkGame; anything else
  // cannot be loaded).
  virtual int SaveFileType(const std::string& path) = 0;

  // Creates the game, runs it and deletes it; returns when it has ended or
  // could not start.
  virtual void StartGame() = 0;

  // The game shell and its requests; all do nothing without a game shell.
  virtual bool HasGameShell() const = 0;
  virtual bool ShellQuittingOrClosing() const = 0;
  virtual bool Paused() const = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void SetTurnSeconds(double seconds) = 0;
  virtual std::string SaveFileName() const = 0;
  virtual void SetSaveFileName(const std::string& path) = 0;
  virtual bool SaveRequested() const = 0;
  virtual void SetSaveRequested(bool on) = 0;
  virtual void SaveGame() = 0;
  // Turn time 0 and the quit request: the turn loop ends the game.
  virtual void RequestQuit() = 0;
  // One pass of the game shell's message pump.
  virtual void PumpMessages() = 0;

  // The city.
  virtual bool HasCity() const = 0;
  virtual std::string CityName() const = 0;
  virtual bool DisastersEnabled() const = 0;
  virtual void SetDisastersEnabled(bool on) = 0;

  // The players, in player-list order.
  virtual std::vector<PlayerView> Players() const = 0;
  // Sends the player the removal notice (message type 2: number, reason)
  // and removes him; reason 2 eject, 0 logout.
  virtual void EjectPlayer(int32_t number, int32_t reason) = 0;

  // Blocks until the server thread owns the server process mutex (a local
  // player may join once the previous one has left).
  virtual void AcquireServerProcessMutex() = 0;
};

std::optional<PlayerView> FindPlayer(const std::vector<PlayerView>& players, int32_t number);

}  // namespace srvui
