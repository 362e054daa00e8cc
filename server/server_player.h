// The server's record of one human player: the player record, its link, its
// queue of commands, the state of its exchanges and the shared block in which
// its state is published for a client on the same machine.
#pragma once
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "net/containers/game_cmd.h"

class CGameShell;
namespace plat {
class SharedMemory;
}

constexpr uint32_t kPlayerSharedBlockSize = 7060;
constexpr uint32_t kPlayerValidationSize = 916;

// Starting money of a new player and whether it starts with a bond; set by the
// game start from the difficulty.
extern int32_t g_nStartingFunds;
extern bool g_bStartWithBond;

// The name of player number n's shared block (tag: the test's own prefix).
std::string PlayerSharedBlockName(const std::string& tag, uint8_t number);

// Marks exactly the given numbers as in use.
void RebuildPlayerNumbers(const std::vector<uint8_t>& numbers);

class CServerPlayer : public CPlayer {
 public:
  using CommandQueue = std::list<std::unique_ptr<GameCmd>>;

  // A peer that has just connected: the lowest free number, "player N",
  // starting funds plus the shell's bonus.
  // seated: takes the lowest free player number now; else the record has
  // number 0 until TakeSeat (a login holds no seat before it is accepted).
  CServerPlayer(CGameShell* shell, int32_t connection, int32_t bonusFunds, bool seated = true);
  // Takes the lowest free number and the default name that goes with it;
  // false when the game is full.
  bool TakeSeat();
  // A player that a saved game fills in.
  explicit CServerPlayer(CGameShell* shell);
  ~CServerPlayer() override;

  int32_t Logout() override;
  int32_t MapSharedBlock() override;
  void PublishSharedBlock() override;
  void ResetBudget() override;

  void StoreValidation(const uint8_t* data, uint32_t length);
  const std::vector<uint8_t>& Validation() const { return m_pValidation; }
  uint32_t ValidationLength() const { return m_nValidationLength; }

  // eligible: the command may run in the current turn.
  int32_t QueueCommand(std::unique_ptr<GameCmd> cmd);
  GameCmd* PeekCommand();
  std::unique_ptr<GameCmd> PopCommand();
  void PurgeCommands();
  CommandQueue& Commands() { return m_pCommands; }

  int32_t Serialize(int32_t reading, DataStream* stream) override;
  int32_t UnmapSharedBlock();
  std::string GetLastLoginText() const;
  // The block's tag (tests give each process its own).
  void SetSharedBlockTag(std::string tag) { m_sharedTag = std::move(tag); }
  const uint8_t* SharedBlock() const;

  int32_t m_idConnection = 0;
  uint32_t m_nAddress = 0;  // the peer's IPv4 address (host order); 0 on the pipe or unknown
  CGameShell* m_pShell = nullptr;
  uint32_t m_bAwaitingAck = 0;
  uint32_t m_bResync = 0;
  uint32_t m_bLeaving = 0;
  uint32_t m_bLinkDead = 0;
  uint32_t m_nLeaveReason = 0;
  time_t m_tLogin = 0;
  time_t m_tLastHeard = 0;
  uint32_t m_bAckTimedOut = 0;
  // The link the player came in on was the pipe link at its last login.
  bool m_bLastOnPipe = false;
  // A login that never finished: the record goes at the next player check, unannounced.
  bool m_bDiscard = false;

 private:
  void ResetServerFields();
  void NameAfterNumber();

  CommandQueue m_pCommands;
  std::vector<uint8_t> m_pValidation;
  uint32_t m_nValidationLength = 0;
  std::unique_ptr<plat::SharedMemory> m_block;
  std::string m_sharedTag;
};
