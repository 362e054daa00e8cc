#include "engine/player_list.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/player.h"

PlayerList* g_pPlayerList = nullptr;

void DebugPrint(const char*, ...) {}

PlayerList::PlayerList() : m_pServerPlayer(new CPlayer(0)) {}

// A player listed twice, or also held as the built-in player, is deleted once.
PlayerList::~PlayerList() {
  std::set<CPlayer*> deleted;
  for (CPlayer* p : m_pPlayers)
    if (p && deleted.insert(p).second) delete p;
  m_pPlayers.clear();
  m_mapByConnection.clear();
  m_mapByNumber.clear();
  if (!deleted.count(m_pServerPlayer)) delete m_pServerPlayer;
  m_pServerPlayer = nullptr;
  if (g_pPlayerList == this) g_pPlayerList = nullptr;
}

void PlayerList::SetCity(CCity* city) { m_pCity = city; }
void PlayerList::AddPlayer(CPlayer* player) { m_pPlayers.push_back(player); }
void PlayerList::RemovePlayer(CPlayer* player) { m_pPlayers.remove(player); }
int32_t PlayerList::GetDifficulty() { return m_nDifficulty; }
void PlayerList::SetDifficulty(int32_t difficulty) { m_nDifficulty = difficulty; }
CPlayer* PlayerList::GetServerPlayer() { return m_pServerPlayer; }
void PlayerList::SetServerPlayer(CPlayer* player) { m_pServerPlayer = player; }

CPlayer* PlayerList::MapPlayerNumber(uint8_t number, CPlayer* player) {
  m_mapByNumber[number] = player;
  return player;
}

void PlayerList::UnmapPlayerNumber(uint8_t number) { m_mapByNumber.erase(number); }

uint32_t PlayerList::GetPlayerCount() { return static_cast<uint32_t>(m_pPlayers.size()); }
PlayerList::Players& PlayerList::GetPlayers() { return m_pPlayers; }
int32_t PlayerList::IsEmpty() { return m_pPlayers.empty() ? 1 : 0; }
void PlayerList::NoOp13() {}

void PlayerList::SwapShortArray(uint16_t* values, uint32_t count) { byteorder::SwapShortArray(values, count); }
uint16_t PlayerList::SwapShort(uint16_t value) { return byteorder::SwapShort(value); }
void PlayerList::SwapLongArray(uint32_t* values, uint32_t count) { byteorder::SwapLongArray(values, count); }
uint32_t PlayerList::SwapLong(uint32_t value) { return byteorder::SwapLong(value); }

int32_t PlayerList::HasPlayer(uint8_t number) { return m_mapByNumber.count(number) ? 1 : 0; }

CPlayer* PlayerList::GetFirstPlayer() { return m_pPlayers.empty() ? nullptr : m_pPlayers.front(); }

CPlayer* PlayerList::GetLocalPlayer() {
  auto it = std::find_if(m_pPlayers.begin(), m_pPlayers.end(), [](CPlayer* p) { return p && p->TestFlagBit0(); });
  return it == m_pPlayers.end() ? nullptr : *it;
}

CPlayer* PlayerList::GetPlayerByConnection(int32_t connection) {
  auto it = m_mapByConnection.find(connection);
  return it == m_mapByConnection.end() ? nullptr : it->second;
}

// Formats the list as a debugger would see it and sends it nowhere.
void PlayerList::Dump() {
  char buffer[1024];
  int index = 0;
  for (CPlayer* p : m_pPlayers) {
    std::snprintf(buffer, sizeof buffer, "list[%d] = %08lx\n", index++,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    if (p) std::snprintf(buffer, sizeof buffer, "     playerNo=%d, playerName='%s'\n", p->GetNumber(), p->GetName());
  }
}
