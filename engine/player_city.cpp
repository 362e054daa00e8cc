// The operations of the player record and list that read the city.
#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"

int32_t CPlayer::GetCitizenDemand(CCity* city) {
  if (!city) return CitizenDemandFrom(0, 0, 0);
  return CitizenDemandFrom(city->SumPlayerTaxBase(), city->m_nEdgeLinkCount[0], city->m_nEdgeLinkCount[1]);
}

// Cells off the map and owners without a player both give the built-in player.
CPlayer* PlayerList::GetTileOwner(int32_t x, int32_t y) {
  if (!m_pCity || x < 0 || x > 127 || y < 0 || y > 127) return m_pServerPlayer;
  CPlayer* owner = GetPlayerByNumber(m_pCity->GetOwner(static_cast<int16_t>(x), static_cast<int16_t>(y)));
  return owner ? owner : m_pServerPlayer;
}
