// The part of CommandTarget that the player list can answer by itself; the
// game host derives from it and adds the commands, the logins and the logout.
#pragma once
#include "net/connection_event_sink.h"

class CPlayer;
class PlayerList;

class PlayerListTarget : public CommandTarget {
 public:
  explicit PlayerListTarget(PlayerList* players) : m_pPlayers(players) {}

  bool FindPlayerByConnection(uint32_t connId, SinkPlayer* player) override;
  // Players without a connection entry cannot be sent to and are left out.
  std::vector<SinkPlayer> PlayersInListOrder() override;
  void CountAck(uint32_t connId) override;

 protected:
  CPlayer* PlayerOn(uint32_t connId);
  static SinkPlayer Describe(CPlayer* player, uint32_t connId);

  PlayerList* m_pPlayers;
};
