// The monthly census, the sums over the players, and buying and selling land.
#include <algorithm>
#include <vector>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/server_city.h"
#include "engine/simulator.h"

namespace {

// Takes stock of the map for the players and moves land between them and the city. UpdateMonthly
// rebuilds the tile and land counts from nothing, then lets valid contracts lend building counts
// between their two parties; other code, such as the yearly record pass, relies on those counts.
// The server city's purchase and sale adjust a player's land count at once, without waiting for
// the next census. Owner number 0 stands for unowned land throughout.
struct SharedBuilding {
  uint8_t id;
  int32_t factor;
};

// Buildings whose counts a contract of a kind lends to the other party.
const std::vector<SharedBuilding>& SharedBuildingsOf(int32_t kind) {
  // Static, so the references returned below stay valid after the call.
  static const std::vector<SharedBuilding> kNone;
  static const std::vector<SharedBuilding> kEducation = {{214, 9}, {217, 16}, {245, 4}, {212, 9}};
  static const std::vector<SharedBuilding> kFire = {{211, 9}};
  static const std::vector<SharedBuilding> kPolice = {{210, 9}};
  static const std::vector<SharedBuilding> kMedical = {{209, 9}};
  switch (kind) {
    case kContractEducation: return kEducation;
    case kContractFire: return kFire;
    case kContractPolice: return kPolice;
    case kContractMedical: return kMedical;
    default: return kNone;
  }
}

// Reads the lender's own count and adds to the borrower's second count. Lending in both directions
// therefore can't pass on what was just borrowed.
void LendBuildings(int32_t kind, CPlayer* from, CPlayer* to) {
  if (!from || !to) return;
  for (const SharedBuilding& b : SharedBuildingsOf(kind)) {
    to->AddBuildingCountB(b.id, from->GetBuildingCount(b.id) * b.factor);
  }
}

// Must run before the census, which only adds: without it each month would pile on top of the
// last.
void ResetCounts(CPlayer* p) {
  if (!p) return;
  p->SetLand(0);
  for (int t = 0; t < kTileIds; ++t) {
    p->SetBuildingCount(t, 0);
    p->SetBuildingCountB(t, 0);
  }
}

// A rectangle's walk limited to the map: [a, b] ascending, empty when a > b.
struct Span {
  int a, b;
};
// Expects from <= to. A descending pair such as 5 and 3 stays descending and so visits nothing, as
// does a range wholly off the map, such as -5 to -2, which becomes 0 to -2.
Span ClampAscending(int from, int to) { return {std::max(from, 0), std::min(to, kMapSize - 1)}; }

}  // namespace

uint32_t CCity::SumPlayerTaxBase() {
  if (!g_pPlayerList) return 0;
  uint32_t sum = 0;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) {
    if (p) sum += static_cast<uint32_t>(p->GetTaxBase());
  }
  return sum;
}

// Averages one budget rate over the players, weighted by their share of the expenses. Totals of
// 300 and 100 with rates 8 and 4 give shares 75 and 25, so 6 + 1 = 7. Shares are whole percents,
// rounded down, so three equal players weigh 33 each.
int16_t TotalOverPlayers(int32_t rate) {
  if (!g_pPlayerList || rate < 0 || rate >= kBudgetRates) return 0;
  int32_t total = 0;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) {
    if (p) total += p->GetExpenseTotalC();
  }
  // With no expenses there are no shares to weigh, and the division below would be by 0.
  if (total == 0) return 0;
  int16_t sum = 0;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) {
    if (!p) continue;
    const int32_t share = p->GetExpenseTotalC() * 100 / total;
    sum = static_cast<int16_t>(sum + share * p->GetBudgetTableAddress()->m_rates[rate] / 100);
  }
  return sum;
}

void CCity::UpdateMonthly() {
  m_microIndex.clear();
  std::fill(std::begin(m_nTileCount), std::end(m_nTileCount), 0u);
  if (g_pPlayerList) {
    for (CPlayer* p : g_pPlayerList->GetPlayers()) ResetCounts(p);
    ResetCounts(g_pPlayerList->GetServerPlayer());
  }
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      const uint8_t t = GetTile(x, y);
      // Counts tiles, not buildings: one 4 by 4 building adds 16, which is why readers of these
      // counts divide by the area.
      ++m_nTileCount[t];
      if (g_pPlayerList) {
        if (CPlayer* owner = g_pPlayerList->GetPlayerByNumber(GetOwner(x, y))) {
          owner->AddBuildingCount(t, 1);
          owner->AddLand(1);
        }
      }
      const uint32_t kind = m_pMicroKind ? m_pMicroKind[t] : 0;
      if (kind != 0) {
        m_microIndex.insert({static_cast<int32_t>(kind), static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
    }
  }
  // Comes before the loop because it reads m_bValid. Lending waits until the census is complete,
  // since it multiplies the finished counts.
  if (m_pSimulator) m_pSimulator->ValidateContracts();
  if (!m_pContracts) return;
  for (CContract* contract : *m_pContracts) {
    if (!contract || !contract->m_bValid || !contract->m_pTermA || !contract->m_pTermB) continue;
    CPlayer* pa = contract->m_pTermA->Player();
    CPlayer* pb = contract->m_pTermB->Player();
    LendBuildings(contract->m_pTermA->m_nKind, pa, pb);
    LendBuildings(contract->m_pTermB->m_nKind, pb, pa);
  }
}

// The base city changes nothing and reports success; the purchase itself is done by the server
// city's override.
int32_t CCity::BuyLandArea(int16_t, int16_t, int16_t, int16_t, int32_t) { return 1; }

// Buys the unowned cells of the rectangle for the acting player. One cell that already has an
// owner, even the buyer, makes the result 0, but the free cells are still bought and charged. The
// corners must come in ascending order, otherwise nothing is bought and the result is 1.
int32_t CServerCity::BuyLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t) {
  if (!m_pActingPlayer) return 0;
  const uint8_t buyer = m_pActingPlayer->GetNumber();
  const int32_t price = static_cast<int32_t>(m_nLastCost);
  int32_t count = 0, total = 0, result = 1;
  const Span xs = ClampAscending(x1, x2), ys = ClampAscending(y1, y2);
  for (int x = xs.a; x <= xs.b; ++x) {
    for (int y = ys.a; y <= ys.b; ++y) {
      if (GetOwner(x, y) != 0) {
        result = 0;
        continue;
      }
      ++count;
      SetOwnerCell(x, y, buyer);
      // Land values are kept per 2 by 2 block of tiles, hence the halved coordinates. A value of
      // 80 with a price of 100 costs 40 + 100 = 140 a tile.
      total += GetLandValue(x / 2, y / 2) / 2 + price;
    }
  }
  m_pActingPlayer->AddFunds(-total);
  m_pActingPlayer->AddLand(count);
  return result;
}

int32_t CCity::SellLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner) {
  // Walk toward the second corner; only the part on the map is visited.
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  auto clamp = [](int v) { return std::clamp(v, 0, kMapSize - 1); };
  // A rectangle wholly off one side has to be refused before clamping: x from -5 to -2 would
  // otherwise clamp to column 0 and sell it.
  const bool xOff = (x1 < 0 && x2 < 0) || (x1 >= kMapSize && x2 >= kMapSize);
  const bool yOff = (y1 < 0 && y2 < 0) || (y1 >= kMapSize && y2 >= kMapSize);
  if (xOff || yOff) return 1;
  for (int x = clamp(x1);; x += sx) {
    for (int y = clamp(y1);; y += sy) {
      if (GetOwner(x, y) == owner) {
        const uint8_t t = GetTile(x, y);
        // Ids 6 to 12 are left standing on the sold land; zone and owner are cleared either way.
        if (t < 6 || t > 12) {
          Demolish(x, y, 0, 0);
          Demolish(x, y, 0, 0);
        }
        m_zone.rows[x][y] = 0;
        m_owner.rows[x][y] = 0;
      }
      // Tested after the cell is handled, so the last row is included and a rectangle of a single
      // cell is still visited once.
      if (y == clamp(y2)) break;
    }
    if (x == clamp(x2)) break;
  }
  return 1;
}

int32_t CServerCity::SellLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner) {
  // A player sells only its own land.
  if (m_pActingPlayer && m_pActingPlayer->GetNumber() != owner) return 0;
  // Number 0 would match the unowned cells, and the base method would demolish what stands on
  // them.
  if (owner == 0) return 0;
  // Count over the rectangle the sale walks, whichever corner comes first.
  int32_t count = 0;
  const Span xs = ClampAscending(std::min(x1, x2), std::max(x1, x2));
  const Span ys = ClampAscending(std::min(y1, y2), std::max(y1, y2));
  for (int x = xs.a; x <= xs.b; ++x) {
    for (int y = ys.a; y <= ys.b; ++y) {
      if (GetOwner(x, y) == owner) ++count;
    }
  }
  // The count is taken before the base method runs, because that clears the owners it is based on.
  if (g_pPlayerList) {
    if (CPlayer* p = g_pPlayerList->FindPlayerByNumber(owner)) p->AddLand(-count);
  }
  return CCity::SellLandArea(x1, y1, x2, y2, owner);
}
