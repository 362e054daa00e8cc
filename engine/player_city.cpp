// The operations of the player record and list that read the city.
#include "engine/player.h"
#include "engine/player_list.h"

namespace {

uint32_t TotalTaxBase() {
  uint32_t total = 0;
  if (g_pPlayerList)
    for (CPlayer* p : g_pPlayerList->GetPlayers())
      if (p) total += static_cast<uint32_t>(p->GetTaxBase());
  return total;
}

}  // namespace

int32_t CPlayer::GetCitizenDemand(CCity*) { return CitizenDemandFrom(TotalTaxBase(), 0, 0); }

CPlayer* PlayerList::GetTileOwner(int32_t, int32_t) { return m_pServerPlayer; }
