// The game object: the client's roster of players (the engine's player list)
// with its own player, and the client's player record, which on the server's
// machine reads the block the server publishes for each player. The game
// object's media tables (pictures, sounds, songs) live in a class of their
// own beside it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/player.h"
#include "engine/player_list.h"

namespace plat {
class SharedMemory;
}
namespace client {
class MainWindowPort;
}

// The layout of the per-player block the server publishes (little-endian
// 32-bit values at these offsets, 7060 bytes in all).
namespace playerblock {
constexpr uint32_t kSize = 7060;
constexpr uint32_t kPopulationGain = 0x0000;
constexpr uint32_t kPopulationLoss = 0x0004;
constexpr uint32_t kPopulation = 0x0008;
constexpr uint32_t kTaxBase = 0x000C;
constexpr uint32_t kFunds = 0x0010;
constexpr uint32_t kLand = 0x0014;
constexpr uint32_t kBuildingCounts = 0x0018;   // 256 values
constexpr uint32_t kBuildingCountsB = 0x0418;  // 256 values
constexpr uint32_t kSpareTotal = 0x0824;       // the city worth, then power load, capacity, water load
constexpr uint32_t kPowerLoad = 0x0828;
constexpr uint32_t kPowerCapacity = 0x082C;
constexpr uint32_t kWaterLoad = 0x0830;
constexpr uint32_t kPollutionTotal = 0x0840;   // then traffic, land value, crime
constexpr uint32_t kPopulationShare = 0x0850;
constexpr uint32_t kHistory = 0x0854;          // 16 series of 52
constexpr uint32_t kStatistics = 0x1554;       // 16 values
constexpr uint32_t kBudgetMonthA = 0x1594;     // 16 rows of 12
constexpr uint32_t kBudgetMonthB = 0x1894;     // 16 rows of 12
}  // namespace playerblock

// A received chat line as this client shows it: the prefix is built from the
// sender's name in the roster (the server has checked the sender), and only
// what follows the prefix the sender wrote is taken from the text; control
// characters show as blanks.
std::string ChatDisplayLine(const std::string& senderName, bool toEveryone, const std::string& text);

class CClientPlayer : public CPlayer {
 public:
  CClientPlayer();
  ~CClientPlayer() override;

  // The tag of the named blocks of the server this client shares (empty in the programs).
  void SetSharedBlockTag(std::string tag) { m_sharedTag = std::move(tag); }
  // Opens the block the server publishes for this player's number, read-only;
  // 1 when it is mapped.
  int32_t MapSharedBlock() override;
  // Copies the block's values into the record (nothing without a block).
  void PublishSharedBlock() override;

  // This client has seen the player in the game: when it logs in again it is
  // coming back, not logging in for the first time.
  bool SeenInGame() const { return m_bSeenInGame; }
  void SetSeenInGame() { m_bSeenInGame = true; }

 private:
  bool m_bSeenInGame = false;
  std::string m_sharedTag;
  std::unique_ptr<plat::SharedMemory> m_block;
};

// The same for any roster player (one of another kind counts as never seen).
inline bool SeenInGame(CPlayer* p) {
  auto* c = dynamic_cast<CClientPlayer*>(p);
  return c != nullptr && c->SeenInGame();
}
inline void NoteSeenInGame(CPlayer* p) {
  if (auto* c = dynamic_cast<CClientPlayer*>(p)) c->SetSeenInGame();
}

class CClientGame : public PlayerList {
 public:
  CClientGame() = default;
  ~CClientGame() override;

  // The own player: never deleted by the handlers. It is also a member of the
  // roster, at the place the server's list has it, so that the client's
  // simulation walks the players as the server's does.
  CPlayer* OwnPlayer() const { return m_pOwnPlayer; }
  void SetOwnPlayer(CPlayer* player);
  // Empties the roster and deletes its players; the own player is kept (out
  // of the list) when asked. The built-in player stays.
  void ClearRoster(bool keepOwnPlayer);

  void SetWindow(client::MainWindowPort* window) { m_pWindow = window; }
  // A received chat line: lines to everybody (-1) or to this player reach the
  // chat window, with the sender's name from the roster (ChatDisplayLine).
  void OnChatLine(int32_t sender, int32_t addressee, const std::string& text);

 private:
  CPlayer* m_pOwnPlayer = nullptr;
  client::MainWindowPort* m_pWindow = nullptr;
};
