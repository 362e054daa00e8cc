// The month's bookkeeping: budget rows of the players and of the city, the
// year's settlement, the graphs, the population shares, and the citizens' poll.
#include <algorithm>

#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/simulator.h"
#include "engine/tile_classes.h"

namespace {

// Rows 0 to 3 are income and the negative rows are costs. The settlement multiplies by 12 because
// field C has summed twelve monthly products.
constexpr int16_t kYearEndDivisor[kBudgetRows] = {75, 75, 75, 75, -100, -1, -1, -2, -4, -1, -1000, -500, -400, -250, -250, -250};

// Sums go through unsigned because signed overflow is undefined while unsigned wraps.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// Shifts the monthly points, then the half-year and five-year points when due.
template <typename Get, typename Set>
void ShiftSeries(Get get, Set set, int month, int years, bool monthly) {
  // Points 0 to 11 are months, 12 to 31 half-years, 32 to 51 five-year steps. UpdateHistory calls
  // this twice: with monthly set before it writes point 0, and without it afterwards, so that the
  // longer ranges copy the new value.
  for (int s = 0; s < kGraphSeries; ++s) {
    if (monthly) {
      // Runs from the old end down; the other direction would copy point 0 over the whole range.
      for (int i = 10; i >= 0; --i) set(s, i + 1, get(s, i));
      continue;
    }
    if (month == 0 || month == 6) {
      for (int i = 30; i >= 12; --i) set(s, i + 1, get(s, i));
      set(s, 12, get(s, 0));
    }
    if (month == 0 && years % 5 == 0) {
      for (int i = 50; i >= 32; --i) set(s, i + 1, get(s, i));
      set(s, 32, get(s, 0));
    }
  }
}

// Maxima: 0-3 share one, 4-7 another, 8-15 each their own; 13 follows 14.
template <typename GetMax, typename SetMax>
void RaiseMaxima(const int32_t* v, GetMax getMax, SetMax setMax) {
  // Series 1 to 3 take part through the shared maximum alone; their own values are not compared.
  const int32_t m0 = std::max(getMax(0), v[0]);
  for (int s = 0; s < 4; ++s) setMax(s, m0);
  int32_t m4 = 0;
  for (int s = 4; s < 8; ++s) m4 = std::max({m4, getMax(s), v[s]});
  for (int s = 4; s < 8; ++s) setMax(s, m4);
  for (int s = 8; s < 16; ++s)
    if (v[s] > getMax(s)) setMax(s, v[s]);
  // Keeps the scale of 13 at least as high as that of 14; a higher maximum of 13 stands.
  if (getMax(14) > getMax(13)) setMax(13, getMax(14));
}

int32_t ArcologyBonus(uint32_t arcologyTiles) {
  // Sixteen tiles make one arcology and the first 140 earn nothing: 2256 tiles are 141 arcologies
  // and give 20000.
  const uint32_t n = arcologyTiles / 16;
  return n > 140 ? S(20000u * (n - 140)) : 0;
}

}  // namespace

// The order matters: the finished year is settled, this month is posted with the field A values
// now in place, and then rows 3 to 15 are recounted. The new counts are therefore charged at the
// next call.
void CSimulator::TallyPlayerCategories(CPlayer* p) {
  if (!p || !m_ptheCity) return;
  CCity& c = *m_ptheCity;
  const int m = c.GetMonth() % 12;
  if (m_bYearEnd && m == 0) {
    for (int i = 0; i < kBudgetRows; ++i) {
      // For row 0, twelve months of 1000 at rate 7 sum to 84000, and 84000 / (12 * 75) gives 93 in
      // funds. Field C is then cleared for the new year.
      p->AddFunds(p->GetBudgetFieldC(i) / (12 * kYearEndDivisor[i]));
      c.AddCityValueA(U(p->GetFunds()));
      p->SetBudgetFieldC(i, 0);
    }
  }
  for (int i = 0; i < kBudgetRows; ++i) {
    const int32_t a = p->GetBudgetFieldA(i), b = p->GetBudgetFieldB(i);
    p->SetBudgetMonthA(i, m, a);
    p->SetBudgetMonthB(i, m, b);
    // Accumulates amount times rate without dividing, so rounding happens once at the year's end.
    p->SetBudgetFieldC(i, S(U(p->GetBudgetFieldC(i)) + U(a) * U(b)));
  }
  auto t = [p](int id) { return p->GetBuildingCount(id); };
  p->SetBudgetFieldA(4, p->GetBondCount());
  // Building counts are in tiles; 9 or 16 of them make one building.
  p->SetBudgetFieldA(5, t(210) / 9);
  p->SetBudgetFieldA(6, t(211) / 9);
  p->SetBudgetFieldA(7, t(209) / 9);
  p->SetBudgetFieldA(8, t(214) / 9);
  p->SetBudgetFieldA(9, t(217) / 16);
  int32_t rows[16] = {};
  for (int id = 29; id <= 111; ++id) {
    const int32_t n = t(id);
    // The class tests are independent, so an id that belongs to two classes would count in both
    // rows.
    if (IsRoadClass(id)) rows[10] += n;
    if (IsRailClass(id)) rows[13] += n;
    if (IsBridgeClass(id)) rows[12] += n;
    if (IsHighwayClass(id)) rows[11] += n;
    if (IsTunnelClass(id)) rows[15] += n;
  }
  rows[14] = p->GetRow14Extra() + t(233);
  rows[13] += t(237);
  // Four tiles of 236 weigh as much as 250 road tiles, so 8 tiles add 500.
  rows[10] += 250 * (t(236) / 4);
  for (int i = 10; i <= 15; ++i) p->SetBudgetFieldA(i, rows[i]);
  int32_t ordinances = 0;
  for (int b = 0; b < 20; ++b)
    if (c.TestCityFlags(1u << b)) ordinances += p->GetOrdinanceValue(b);
  p->SetBudgetFieldA(3, ordinances);
}

// Field A becomes the sum over the players and field B their average. With no players it returns
// before clearing anything, which also avoids a division by 0.
void CSimulator::TallyCityTotals() {
  if (!m_ptheCity || !g_pPlayerList) return;
  CCity& c = *m_ptheCity;
  const uint32_t n = g_pPlayerList->GetPlayerCount();
  if (n == 0) return;
  for (int i = 0; i < kBudgetRows; ++i) {
    c.SetBudgetFieldA(i, 0);
    c.SetBudgetFieldB(i, 0);
  }
  std::fill(std::begin(g_nEconomyB), std::end(g_nEconomyB), 0u);
  for (CPlayer* p : g_pPlayerList->GetPlayers())
    for (int i = 0; i < kBudgetRows; ++i) {
      c.AddBudgetFieldA(i, U(p->GetBudgetFieldA(i)));
      c.AddBudgetFieldB(i, U(p->GetBudgetFieldB(i)));
    }
  // Integer average: rates 7, 7 and 10 give 8. The signed casts keep a negative sum from being
  // divided as a huge unsigned number.
  for (int i = 0; i < kBudgetRows; ++i) c.SetBudgetFieldB(i, U(S(c.GetBudgetFieldB(i)) / static_cast<int32_t>(n)));
  // Replaces the shares UpdateEconomy worked out with what the players really hold.
  for (int16_t k = 0; k < kEconomyModuleValues; ++k) g_nEconomyB[k] = U(TotalOverPlayers(k));
}

// Whole percents, rounded down, so the shares need not add up to 100. UpdateHistory scales the
// players' poll figures by them.
void CSimulator::UpdatePopulationShares() {
  if (!m_ptheCity || !g_pPlayerList) return;
  const uint32_t population = m_ptheCity->GetPopulation();
  for (CPlayer* p : g_pPlayerList->GetPlayers())
    p->SetPopulationShare(population ? S(U(p->GetPopulation()) * 100u / population) : 0);
}

// Builds 16 values for the city, then the same 16 for each player. Both go through the same order:
// shift the months, write point 0, raise the maxima, then shift the longer ranges.
void CSimulator::UpdateHistory() {
  if (!m_ptheCity || !m_ptheCity->m_pGraphMax || !m_ptheCity->m_pGraph[0]) return;
  CCity& c = *m_ptheCity;
  const int month = c.GetMonth() % 12;
  const int years = c.GetYearsElapsed();
  const uint32_t* ea = c.m_pEconomyA;
  const uint32_t* eb = c.m_pEconomyB;
  // The 1 keeps the divisor above 0 while nothing is developed.
  const uint32_t q = g_nDevelopedTiles / 4 + 1;
  const uint32_t* n = c.m_nTileCount;

  auto cityGet = [&c](int s, int i) { return c.m_pGraph[s][i]; };
  auto citySet = [&c](int s, int i, uint32_t v) { c.m_pGraph[s][i] = v; };
  ShiftSeries(cityGet, citySet, month, years, true);
  // Must be read before the player loop below, which resets the tax bases to 0.
  const int32_t sum = S(c.SumPlayerTaxBase());
  // The threshold applies to the city's combined tiles here but to each player's own tiles below,
  // so the players' bonuses need not add up to this one.
  const int32_t bonus = ArcologyBonus(n[251] + n[252] + n[253] + n[254]);
  const uint32_t r = c.GetBudgetFieldA(10) + c.GetBudgetFieldA(11) + c.GetBudgetFieldA(12);
  int32_t v[16];
  v[0] = S(U(sum) + 10u * ea[0] + U(bonus));
  const int64_t base = static_cast<int64_t>(sum) + bonus;
  v[1] = S(U(static_cast<int32_t>(base / 2)) + 10u * eb[0]);
  v[2] = S(U(static_cast<int32_t>(base / 4)) + 10u * eb[1]);
  v[3] = S(U(static_cast<int32_t>(base / 4)) + 10u * eb[2]);
  v[4] = S(c.m_nSimValue[1] / (r + 1));
  v[5] = S(c.m_nSimValue[0] / q);
  v[6] = S(c.m_nSimValue[2] / q);
  v[7] = S(c.m_nSimValue[3] / q);
  // A load above 100 gives a negative value, which is why v is signed.
  v[8] = S(100u - c.m_nPowerLoad);
  v[9] = S(100u - c.m_nWaterLoad);
  v[10] = S(c.m_nPollValue[2]);
  v[11] = S(c.m_nPollValue[3]);
  // With ea[7] = 10 and ea[0] = 89 this is 1000 / 100 = 10 percent. It is kept in g_nUnemployment
  // for the stories and the poll.
  v[12] = S(100u * ea[7] / (ea[0] + ea[7] + 1));
  v[13] = S(c.m_nEconomy[3]);
  v[14] = S(c.m_nEconomy[2]);
  v[15] = S(c.m_nEconomy[0]);
  g_nUnemployment = U(v[12]);
  for (int s = 0; s < 16; ++s) c.m_pGraph[s][0] = U(v[s]);
  RaiseMaxima(
      v, [&c](int s) { return S(c.m_pGraphMax[s]); }, [&c](int s, int32_t m) { c.m_pGraphMax[s] = U(m); });
  ShiftSeries(cityGet, citySet, month, years, false);

  if (!g_pPlayerList) return;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) {
    auto get = [p](int s, int i) { return p->GetHistory(s, i); };
    auto set = [p](int s, int i, int32_t value) { p->SetHistory(s, i, value); };
    ShiftSeries(get, set, month, years, true);
    const uint32_t tax = U(p->GetTaxBase());
    uint32_t arcologies = 0;
    for (int id = 251; id <= 254; ++id) arcologies += U(p->GetBuildingCount(id));
    const uint32_t bp = U(ArcologyBonus(arcologies));
    const uint32_t rp = U(p->GetBudgetFieldA(10) + p->GetBudgetFieldA(11) + p->GetBudgetFieldA(12));
    const uint32_t share = U(p->GetPopulationShare());
    const uint32_t mc0 = U(p->GetMonthlyCount(0)), mc7 = U(p->GetMonthlyCount(7));
    int32_t pv[16];
    pv[0] = S(tax + 10u * mc0 + bp);
    pv[1] = S(((tax + bp) >> 1) + 10u * U(p->GetZonePopulation(0)));
    pv[2] = S(((tax + bp) >> 2) + 10u * U(p->GetZonePopulation(1)));
    pv[3] = S(((tax + bp) >> 2) + 10u * U(p->GetZonePopulation(2)));
    pv[4] = S(U(p->GetTrafficTotal()) / (rp + 1));
    pv[5] = S(U(p->GetPollutionTotal()) / q);
    pv[6] = S(U(p->GetLandValueTotal()) / q);
    pv[7] = S(U(p->GetCrimeTotal()) / q);
    pv[8] = S(100u - U(p->GetPowerLoad()));
    pv[9] = S(100u - U(p->GetWaterLoad()));
    // The city's figure scaled by the player's part of the population: a share of 50 halves it.
    pv[10] = S(share * c.m_nPollValue[2] / 100);
    pv[11] = S(share * c.m_nPollValue[3] / 100);
    pv[12] = S(100u * mc7 / (mc0 + mc7 + 1));
    // National values, the same for the city and its players.
    pv[13] = v[13];
    pv[14] = v[14];
    pv[15] = v[15];
    for (int s = 0; s < 16; ++s) p->SetHistory(s, 0, pv[s]);
    // Cleared once its value is in the history, so the base gathers afresh for the next month.
    p->SetTaxBase(0);
    RaiseMaxima(
        pv, [p](int s) { return p->GetStatistic(s); }, [p](int s, int32_t m) { p->SetStatistic(s, m); });
    ShiftSeries(get, set, month, years, false);
  }
}

// Asks 100 imaginary citizens, each drawing one complaint with a chance proportional to its
// weight, and stores the categories ranked by votes.
void CCity::PollCitizens() {
  // The poll's draws must not disturb the sequences the clients replay.
  RandomStateGuard keep;
  auto series = [this](int s) { return m_pGraph[s] ? static_cast<int32_t>(m_pGraph[s][0]) : 0; };
  int64_t w[kPollCategories];
  w[0] = series(4);
  w[1] = series(5);
  w[2] = series(7);
  w[3] = 3 * static_cast<int64_t>(static_cast<int32_t>(GetBudgetFieldB(0)));
  w[4] = static_cast<int32_t>(g_nUnemployment);
  // Education below 100 and health below 70 weigh by their shortfall: education 80 gives 20, and
  // 100 or more gives 0.
  w[5] = m_nPollValue[3] > 100 ? 0 : 100 - static_cast<int64_t>(m_nPollValue[3]);
  w[6] = m_nPollValue[2] > 70 ? 0 : 70 - static_cast<int64_t>(m_nPollValue[2]);
  // The land value graph plus 50 is the weight of having no complaint; it belongs to no category.
  int64_t total = static_cast<int64_t>(series(6)) + 50;
  for (int64_t weight : w) total += weight;
  int32_t votes[kPollCategories] = {};
  // Filled before the early return, so a city too small to poll shows the plain order with no
  // votes.
  for (int i = 0; i < kPollCategories; ++i) {
    SetCityTotalA(i, static_cast<uint32_t>(i));
    SetCityTotalB(i, 0);
  }
  // A total of 0 or less has nothing to draw from.
  if (total <= 0 || total > INT32_MAX || GetPopulation() < 100) return;
  SetCityCounter(0);
  for (int citizen = 0; citizen < 100; ++citizen) {
    int64_t r = Rand(static_cast<int32_t>(total));
    int category = 0;
    // Walks the weights until the draw fits: with weights 30 and 20 a draw of 40 leaves 10 after
    // the first and lands in category 1. A draw past the last weight counts as content.
    while (category < kPollCategories && r >= w[category]) {
      r -= w[category];
      ++category;
    }
    if (category < kPollCategories) ++votes[category];
    else AddCityCounter(1);
  }
  uint32_t rank[kPollCategories];
  for (int i = 0; i < kPollCategories; ++i) rank[i] = static_cast<uint32_t>(i);
  // Bubble sort on the indexes. The strict comparison leaves ties in category order.
  for (int k = kPollCategories - 1; k >= 1; --k)
    for (int i = 0; i < k; ++i)
      if (votes[rank[i + 1]] > votes[rank[i]]) std::swap(rank[i], rank[i + 1]);
  for (int i = 0; i < kPollCategories; ++i) {
    SetCityTotalA(i, rank[i]);
    SetCityTotalB(i, static_cast<uint32_t>(votes[rank[i]]));
  }
}
