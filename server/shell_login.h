// One login in progress: the player's connection, its record and its stage.
#pragma once
#include <cstdint>
#include <memory>

#include "server/game_shell.h"
#include "server/server_player.h"

struct CGameShell::PendingLogin {
  enum class Stage { kClientProcess, kGreeting, kAck, kDone, kFailed };
  int32_t connection = 0;
  CServerPlayer* player = nullptr;
  std::unique_ptr<CServerPlayer> owned;  // until the record joins the player list
  Stage stage = Stage::kGreeting;
  uint32_t stageStart = 0;
  bool returning = false;
  bool linkGone = false;
  bool joined = false;  // the operator's own player, joining a running game
  bool malformed = false;
  uint32_t address = 0;  // the peer's IPv4 address, host order; 0 unknown  // sent something other than a whole Login first
};
