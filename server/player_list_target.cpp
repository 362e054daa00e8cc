/*
 * Answers questions about players from the player list alone, handing out SinkPlayer copies
 * instead of the players themselves. Lookups by connection go through PlayerOn, and a connection
 * without a player is an ordinary case: the lookup returns false and leaves the caller's record
 * untouched, and an acknowledgement is dropped.
 */
#include "server/player_list_target.h"

#include "engine/player.h"
#include "engine/player_list.h"

CPlayer* PlayerListTarget::PlayerOn(uint32_t connId) {
  return m_pPlayers->GetPlayerByConnection(int32_t(connId));
}

SinkPlayer PlayerListTarget::Describe(CPlayer* player, uint32_t connId) {
  SinkPlayer p;
  p.number = player->GetNumber();
  p.connId = connId;
  p.loggedIn = player->IsLoggedIn() != 0;
  p.loggingIn = player->GetFlag24() != 0;
  p.local = player->TestFlagBit0() != 0;
  return p;
}

bool PlayerListTarget::FindPlayerByConnection(uint32_t connId, SinkPlayer* player) {
  CPlayer* p = PlayerOn(connId);
  if (p == nullptr) return false;
  *player = Describe(p, connId);
  return true;
}

std::vector<SinkPlayer> PlayerListTarget::PlayersInListOrder() {
  std::vector<SinkPlayer> out;
  for (CPlayer* player : m_pPlayers->GetPlayers()) {
    // The map is keyed by connection, so a player's id has to be searched for. The break keeps a
    // player from being listed twice.
    for (const auto& [connId, p] : m_pPlayers->GetConnectionMap()) {
      if (p == player) {
        out.push_back(Describe(player, uint32_t(connId)));
        break;
      }
    }
  }
  return out;
}

void PlayerListTarget::CountAck(uint32_t connId) {
  if (CPlayer* p = PlayerOn(connId)) p->CountMessage200();
}
