// The month's economy: population and demand from the zone counts, trees,
// condition and invention stories; then the national economy, the neighbour
// cities, the industries and the age model of the city's people.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/simulator.h"

namespace {

// Rows are five eras and columns the eleven industries. UpdateEconomy blends two neighbouring
// rows, so the demand drifts over 50 years instead of jumping at an era's end.
constexpr int32_t kIndustryBaseDemand[5][11] = {
    {20, 20, 10, 10, 15, 5, 0, 15, 8, 0, 10},  {30, 20, 40, 10, 20, 40, 20, 20, 16, 10, 20},
    {35, 20, 30, 10, 25, 40, 30, 25, 24, 80, 30}, {20, 50, 20, 10, 20, 30, 40, 30, 40, 80, 40},
    {10, 20, 10, 10, 20, 20, 50, 30, 20, 80, 50},
};
// Indexed by the tax rate after the ordinance shifts, 0 to 22. Rate 7 is neutral; lower rates add
// to the month's demand change and higher ones take from it.
constexpr int32_t kTaxDemandEffect[23] = {200,  160,  120,  100,  75,   50,   25,   0,    -25,  -50,  -100, -150,
                                          -200, -250, -300, -350, -400, -450, -500, -550, -600, -650, -700};
// Percent a year, indexed by m_nEconomy[1]; the users divide by 1200 to get one month's fraction.
constexpr int32_t kClimateGnpRate[4] = {6, 3, 0, -3};
// Entry 0 is a filler that lets the difficulty index the table directly.
constexpr double kDifficultyDemandFactor[4] = {1.2, 1.2, 1.1, 0.95};  // by difficulty 1..3

constexpr uint32_t Ord(int b) { return 1u << b; }

// The result 0 to 3 doubles as an index into kClimateGnpRate, so a new class would need a new
// entry there.
int32_t ClassOf(int64_t v) { return v < 45 ? 0 : v < 60 ? 1 : v < 75 ? 2 : 3; }

// q / n, plus 1 when Rand(n) falls below q mod n.
uint64_t RandomRound(uint64_t q, int32_t n) {
  // Keeps the average at q / n where plain division would lose the fraction: q = 250 and n = 100
  // give 2, or 3 when Rand(100) is below 50. Rand is drawn even when nothing remains, so the
  // number of draws does not depend on q. n must be above 0.
  const uint64_t whole = q / static_cast<uint64_t>(n);
  return whole + (static_cast<uint64_t>(Rand(n)) < q % static_cast<uint64_t>(n) ? 1 : 0);
}

// Goes through int64_t because converting a double outside the uint32_t range directly is
// undefined.
uint32_t Trunc(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }

}  // namespace

// The steps build on each other: the populations counted first feed the demand targets, and those
// feed the demand. The stories read graph point 0 and the workforce values as earlier calls left
// them.
void CSimulator::MakeConditionStories() {
  if (!m_ptheCity || !m_ptheCity->m_pEconomyA || !m_ptheCity->m_pEconomyB) return;
  CCity& c = *m_ptheCity;
  uint32_t* ea = c.m_pEconomyA;
  uint32_t* eb = c.m_pEconomyB;
  PlayerList::Players none;
  PlayerList::Players& players = g_pPlayerList ? g_pPlayerList->GetPlayers() : none;

  // 1. Population.
  ea[0] = 0;
  // Cleared here because the loop below adds the players one by one.
  c.SetPopulation(0);
  int32_t net = 0;
  for (CPlayer* p : players) {
    // Count 0 is rebuilt as the sum of counts 1 to 6; people are ten times that count.
    p->SetMonthlyCount(0, 0);
    for (int16_t i = 1; i <= 6; ++i) {
      p->AddMonthlyCount(0, static_cast<int16_t>(p->GetMonthlyCount(i)));
      ea[0] += static_cast<uint32_t>(p->GetMonthlyCount(i));
    }
    p->SetPopulationGain(0);
    p->SetPopulationLoss(0);
    // The old population has to be read before SetPopulation replaces it. With 500 people before
    // and counts summing to 60, fresh is 600 and the gain is 100.
    const int32_t old = p->GetPopulation();
    const int32_t fresh = 10 * p->GetMonthlyCount(0);
    if (old > fresh) {
      p->SetPopulationLoss(old - fresh);
      net -= old - fresh;
    } else {
      p->SetPopulationGain(fresh - old);
      net += fresh - old;
    }
    p->SetPopulation(fresh);
    c.AddPopulation(static_cast<uint32_t>(fresh));
  }
  // 2. Arrivals and departures.
  if (net > 0) {
    // Entry 4 holds people to bring in and entry 5 people to send away. UpdateEconomy adds deaths
    // to the first and births to the second, then migrates the difference so that the age groups
    // follow the counted population.
    c.m_nEconomy[4] = static_cast<uint32_t>(net);
    c.m_nEconomy[5] = 0;
  } else {
    // Widened before the negation, since the lowest int32_t has no positive counterpart.
    c.m_nEconomy[5] = static_cast<uint32_t>(-static_cast<int64_t>(net));
    c.m_nEconomy[4] = 0;
  }
  c.m_nValueM += c.GetPopulation();

  // 3. Zone populations.
  eb[0] = eb[1] = eb[2] = 0;
  double X = 0.0;
  for (int k = 0; k < 3; ++k) {
    for (CPlayer* p : players) {
      // Counts pair up by zone: 1 and 2 for k = 0, 3 and 4 for k = 1, 5 and 6 for k = 2. X gathers
      // just the last two zones.
      const int32_t both = p->GetMonthlyCount(static_cast<int16_t>(2 * k + 1)) + p->GetMonthlyCount(static_cast<int16_t>(2 * k + 2));
      p->SetZonePopulation(static_cast<int16_t>(k), static_cast<int16_t>(both));
      eb[k] += static_cast<uint32_t>(p->GetZonePopulation(static_cast<int16_t>(k)));
      if (k >= 1) X += both;
    }
  }

  // 4. Demand targets.
  const uint32_t* t = c.m_nTileCount;
  // Last call's residents over this month's X, so it must be computed before the next line stores
  // the new residents. The 1.0 keeps the division defined in a city where X is 0.
  const double r = g_nLastResidents / (1.0 + X);
  g_nLastResidents = eb[0];
  // Grows with the city: 100000 people give exactly 1.0, an empty city one third.
  const double pScale = (c.GetPopulation() + 50000.0) / 150000.0;
  const int32_t difficulty = std::clamp(GetDifficulty(), 1, 3);
  // m_nSavedValue[1] is set by UpdateEconomy from the largest industry's share; a value of 5
  // raises the factor by 0.05.
  const double f = kDifficultyDemandFactor[difficulty] + c.m_nSavedValue[1] / 100.0;
  const double I = eb[2];
  double D[3];
  D[0] = static_cast<double>(eb[0] / 50) + X;
  // Tile counts cap the target, so growth stalls until more is built. With none of these tiles the
  // cap is still 1500.
  D[0] = std::min(D[0], 150.0 * (t[213] / 3 + t[215] + t[218] + t[248] + 10));
  D[0] = std::min(D[0], 4.0 * eb[1] + 500.0);
  D[1] = std::min(pScale * r * I, 1500.0 * ((t[221] + c.m_nEdgeLinkCount[1] + t[222]) / 5 + 1));
  // The floor of 15 lets the third zone start from nothing; the cap that follows is at least 1500
  // and cannot undercut it.
  D[2] = std::max(f * r * I, 15.0);
  D[2] = std::min(D[2], 1500.0 * (t[224] + c.m_nEdgeLinkCount[0] + 1.0));

  // 5. Demand.
  for (int k = 0; k < 3; ++k) {
    // The relative gap between target and present: D = 150 with eb = 99 gives 0.5, which adds 300
    // to the demand before the tax effect.
    const double R = D[k] / (eb[k] + 1.0) - 1.0;
    c.SetBudgetFieldA(k, 10u * eb[k]);
    for (CPlayer* p : players) p->SetBudgetFieldA(k, 10 * p->GetZonePopulation(static_cast<int16_t>(k)));
    // The flags shift a local copy by a point or so for the table lookup; the stored rate stays as
    // it is.
    int32_t b = static_cast<int32_t>(c.GetBudgetFieldB(k));
    if (k == 0) {
      if (c.TestCityFlags(Ord(1))) b += 1;
      if (c.TestCityFlags(Ord(14))) b -= 1;
    } else if (k == 1) {
      if (c.TestCityFlags(Ord(0))) b += 1;
      if (c.TestCityFlags(Ord(12))) b -= 1;
      if (c.TestCityFlags(Ord(15))) b -= 1;
      if (c.TestCityFlags(Ord(18))) b -= 1;
    } else {
      if (c.TestCityFlags(Ord(13))) b -= 1;
      if (c.TestCityFlags(Ord(19))) b += 1;
    }
    b = std::clamp(b, 0, 22);  // rates from a file or a peer stay inside the table
    const int64_t delta = static_cast<int64_t>(R * 600.0 + kTaxDemandEffect[b]);
    // Demand carries over from month to month, so the limits stop a long run of one sign from
    // piling up.
    const int64_t demand = std::clamp<int64_t>(c.GetDemand(k) + delta, -2000, 2000);
    c.SetDemand(k, static_cast<int16_t>(demand));
  }

  // 6. Trees.
  int16_t x = static_cast<int16_t>(Rand(128)), y = static_cast<int16_t>(Rand(128));
  // The type is read once, so the tests below still see the old value after the next line has
  // cleared a 5 to 0.
  const uint8_t tile = c.GetTileId(x, y);
  if (tile == 5 && Rand(16) == 0) c.SetTileAt(x, y, 0);
  // Types 6 to 13 spread whenever picked, other dry tiles one time in 16. The short circuit makes
  // the number of draws depend on the tile, so reordering the tests changes the random sequence.
  if (!c.IsWater(x, y) && ((tile >= 6 && tile <= 13) || Rand(16) == 0)) {
    // Types 6 to 11 grow one step; 12 and 13 spread without growing.
    if (tile >= 6 && tile <= 11) c.SetTileAt(x, y, static_cast<uint16_t>(tile + 1));
    switch (Rand(4)) {
      case 0: if (x != 127) ++x; break;
      case 1: if (x != 0) --x; break;
      case 2: if (y != 127) ++y; break;
      default: if (y != 0) --y; break;
    }
    const uint8_t t2 = c.GetTileId(x, y);
    // At the map edge the step may be skipped, and then this is the same tile again. Types 6 to 11
    // grow one step, 0 to 4 become 6, and 5 and types from 12 up are left alone.
    if (!c.IsWater(x, y) && t2 < 12 && t2 != 5) c.SetTileAt(x, y, static_cast<uint16_t>(t2 >= 6 ? t2 + 1 : 6));
  }

  // 7. Condition stories, from last month's graphs.
  auto series = [&c](int s) { return c.m_pGraph[s] ? static_cast<int32_t>(c.m_pGraph[s][0]) : 0; };
  // Two separate draws: a value of 32 with a high range of 128 brings the high story one time in
  // four, and a value of 16 or more rules out a low story with range 16.
  auto pair = [this](int32_t value, int32_t highRange, const char* high, int32_t lowRange, const char* low) {
    if (Rand(highRange) < value) AddStory(high);
    if (Rand(lowRange) > value) AddStory(low);
  };
  pair(series(4), 128, "traffic#", 16, "lowtraf#");
  pair(series(5), 128, "polluted", 16, "lowpollu");
  pair(series(7), 128, "crime###", 16, "lowcrime");
  pair(static_cast<int32_t>(g_nUnemployment), 64, "unemploy", 4, "employ##");
  const int32_t education = static_cast<int32_t>(g_nWorkforceEducation);
  // The chance grows with the distance from 80: at 60 the draw must be 61 to 79, which is 19 in
  // 80. At exactly 80 neither story can come.
  if (education < 80) {
    if (Rand(80) > education) AddStory("poored##");
  } else if (Rand(80) < education - 80) {
    AddStory("gooded##");
  }
  const int32_t health = static_cast<int32_t>(g_nWorkforceHealth);
  // Same scheme as for education, with 60 as the midpoint.
  if (health < 60) {
    if (Rand(60) > health) AddStory("poorhlth");
  } else if (Rand(60) < health - 60) {
    AddStory("goodhlth");
  }

  // 8. Inventions.
  const int32_t year = c.GetStartYear() + c.GetYearsElapsed();
  for (int i = 0; i < kInventions; ++i) {
    // Year 0 marks an invention as already told or absent. Clearing the year below is what keeps
    // the story from repeating next month.
    const uint16_t when = c.GetInventionYear(i);
    if (when == 0 || year < when) continue;
    c.SetInventionYear(i, 0);
    char key[9];
    // Keys are eight characters long, so one-digit numbers are padded: "invent9#", then
    // "invent10".
    std::snprintf(key, sizeof key, i < 9 ? "invent%d#" : "invent%d", i + 1);
    AddStory(key);
    SignalNews();
  }
}

// Runs from the nation down to the age groups. Industry shares and the age tables persist between
// calls, and the workforce averages computed at the end steer next month's industry demand, births
// and stories.
void CSimulator::UpdateEconomy() {
  if (!m_ptheCity || !m_ptheCity->m_pEconomyA || !m_ptheCity->m_pEconomyB) return;
  CCity& c = *m_ptheCity;
  uint32_t* e = c.m_nEconomy;
  // Values from a saved game index tables and divide: kept in range.
  e[0] = std::max<uint32_t>(e[0], 1);
  e[1] = std::min<uint32_t>(e[1], 3);

  // 1. National economy.
  {
    // e[1] serves as percent a year: 3 with e[2] = 1200000 adds 3000. Above 5000000 the sign
    // turns, which holds the value near that level.
    const int64_t s = static_cast<int64_t>(static_cast<double>(e[1]) * e[2] / 1200.0);
    e[2] = static_cast<uint32_t>(e[2] > 5000000 ? e[2] - s : e[2] + s);
    // The rate may be negative, so the step is kept signed; above 3500000 its direction is
    // reversed.
    const int64_t g = static_cast<int64_t>(kClimateGnpRate[e[1]] * static_cast<double>(e[3]) / 1200.0);
    e[3] = static_cast<uint32_t>(e[3] > 3500000 ? e[3] - g : e[3] + g);
    // In about one month of ten the class and e[0] react to z, which is e[3] as a percentage of
    // e[2].
    if (Rand(10) == 0) {
      const int64_t z = static_cast<int64_t>(static_cast<double>(e[3]) / (e[2] + 1.0) * 100.0);
      if (Rand(5) < 2) {
        // Recomputed for the second draw because the first may have raised e[0]. The cap fits
        // Rand's int32_t argument.
        auto range = [&]() { return static_cast<int32_t>(std::min<int64_t>(25ll * e[0], INT32_MAX)); };
        if (Rand(range()) < z) e[0] += 1;
        if (Rand(range()) > z) e[0] -= 1;
        // e[0] must stay at least 1, or the next range would be 0.
        if (e[0] == 0) e[0] = 1;
      }
      if (Rand(3) == 0) e[1] = static_cast<uint32_t>(ClassOf(z));
    }
  }

  // 2. Neighbour cities, carried in their full width.
  NeighbourTable& nb = c.m_neighbours;
  for (int i = 0; i < kNeighbours; ++i) {
    const uint32_t population = nb.m_population[i];
    if (population == 0) continue;
    const int64_t d = static_cast<int64_t>(population) * (e[1] + Rand(3)) / 1200;
    int64_t popNew = static_cast<int64_t>(population) + (population > 5000000 ? -d : d);
    // Small cities would stand still through integer division: 500 people at 2 percent give 1000 /
    // 1200 = 0. A random 0 or 1 keeps them moving.
    if (d == 0) popNew += Rand(2);
    nb.m_population[i] = static_cast<uint32_t>(popNew);
    const uint32_t value = nb.m_valueA[i];
    // The new population cannot be 0 here: empty cities were skipped, and shrinking applies just
    // above 5000000 and by a small fraction.
    const int64_t cls = ClassOf(static_cast<int64_t>(value) * 100 / nb.m_population[i] );
    // e[0] is cast to signed so that the rate can fall below 0.
    const int64_t rate = kClimateGnpRate[e[1]] + Rand(5) - static_cast<int64_t>(e[0]) - cls;
    const int64_t v = static_cast<int64_t>(value) * rate / 1200;
    nb.m_valueA[i] = static_cast<uint32_t>(static_cast<int64_t>(value) + (value > 3500000 ? -v : v));
  }
  // 3. Neighbour shock.
  if (Rand(64) == 0) {
    // Value falls harder than population: 100000 people and 60000 become 75000 and 30000, so the
    // ratio drops from 60 to 40 and the class from 2 to 0.
    const int j = Rand(4);
    nb.m_population[j] = Trunc(nb.m_population[j] * 0.75);
    nb.m_valueA[j] = Trunc(nb.m_valueA[j] * 0.5);
  }

  // 4. Industry base demand by era.
  const int32_t years = c.GetYearsElapsed();
  // A start in 1950 and 60 years played give 1 + 1 = era 2, with w = 10 years into it.
  const int32_t era = std::clamp((static_cast<int32_t>(c.GetStartYear()) - 1900) / 50 + years / 50, 0, 4);
  const int32_t w = years % 50;
  int32_t L[kEconomyModuleValues];
  uint64_t S = 0;
  for (int k = 0; k < kEconomyModuleValues; ++k) {
    // For k = 2 in era 0 with w = 25 the blend is (40 * 25 + 10 * 25) / 50 = 25. The last era has
    // no next row to blend with.
    L[k] = era < 4 ? (kIndustryBaseDemand[era + 1][k] * w + kIndustryBaseDemand[era][k] * (50 - w)) / 50
                   : kIndustryBaseDemand[4][k];
    S += g_nEconomyB[k];
  }

  // 5. Industry demand.
  int64_t M[kEconomyModuleValues];
  int64_t T = 0;
  const uint32_t education = g_nWorkforceEducation;
  for (int k = 0; k < kEconomyModuleValues; ++k) {
    const uint32_t s = SRand128() + SRand128() + SRand128() + SRand128();
    // A moving average, three parts old to one part new: old 40, s = 256 and L = 20 give (120 +
    // 20) / 4 = 35.
    g_nEconomyA[k] = static_cast<uint32_t>((3ull * g_nEconomyA[k] + static_cast<uint64_t>(s) * L[k] / 256) / 4);
    // The adjustments below work on this copy, so they do not compound in the stored average over
    // the months.
    int64_t m = g_nEconomyA[k];
    if ((k == 0 || k == 1 || k == 2 || k == 5) && c.TestCityFlags(Ord(19))) m = static_cast<int64_t>(m * 0.9);
    if (k == 4 && e[4] > 0) m = static_cast<int64_t>(m * 1.1);
    if (education > 130) {
      if (k == 6 || k == 9) m = static_cast<int64_t>(m * 1.2);
    } else if (education > 100) {
      if (k == 2 || k == 5 || k == 6 || k == 7 || k == 8 || k == 9) m = static_cast<int64_t>(m * 1.1);
    } else if (education < 60) {
      if (k == 6 || k == 9) m = static_cast<int64_t>(m * 0.8);
    }
    // Demand already met by the players is taken off. A surplus counts as 0, so it cannot draw
    // from the other industries' part of T.
    m -= TotalOverPlayers(static_cast<int16_t>(k));
    M[k] = m > 0 ? m : 0;
    T += M[k];
  }

  // 6. Industry shares.
  const uint64_t J = c.m_pEconomyB[2];
  // Moves the sum of the shares toward J. Share 50 with S = 200 and J = 150 gives q = 1250, a loss
  // of 12 or 13. S is above 0 here, so the division is defined.
  if (S > J) {
    for (int k = 0; k < kEconomyModuleValues; ++k) {
      const uint64_t q = static_cast<uint64_t>(g_nEconomyB[k]) * (S - J) * 100 / S;
      g_nEconomyB[k] -= static_cast<uint32_t>(RandomRound(q, 100));
    }
  } else if (T > 0) {
    for (int k = 0; k < kEconomyModuleValues; ++k) {
      if (M[k] == 0) continue;
      const uint64_t q = (J - S) * 100 * static_cast<uint64_t>(M[k]) / static_cast<uint64_t>(T);
      g_nEconomyB[k] += static_cast<uint32_t>(RandomRound(q, 100));
    }
  }

  // 7. Industry classes.
  {
    const uint64_t h = (static_cast<uint64_t>(g_nEconomyB[0]) + g_nEconomyB[1] + g_nEconomyB[2] + g_nEconomyB[5]) * 100 / (J + 1);
    // Below 20 percent is stored as all ones, since h - 20 would wrap. 20 to 49 give 0, 50 to 79
    // give 1.
    c.m_nSavedValue[0] = h < 20 ? static_cast<uint32_t>(-1) : static_cast<uint32_t>((h - 20) / 30);
    uint64_t top = 0;
    for (uint32_t share : g_nEconomyB) top = std::max<uint64_t>(top, static_cast<uint64_t>(share) * 100 / (J + 1));
    c.m_nSavedValue[1] = top < 20 ? 0 : static_cast<uint32_t>((top - 20) / 5);
  }

  // 8. No people, no age model.
  const uint32_t population = c.GetPopulation();
  uint32_t* N = c.m_nEconomyTable[0];
  uint32_t* E = c.m_nEconomyTable[1];
  uint32_t* H = c.m_nEconomyTable[2];
  // Leaves before the workforce step, so the workforce values keep their last figures.
  if (population == 0) {
    for (auto& table : c.m_nEconomyTable) std::fill(std::begin(table), std::end(table), 0u);
    return;
  }

  // 9. Capacities.
  const uint32_t* t = c.m_nTileCount;
  auto fr = [&c](int row) { return static_cast<uint64_t>(c.GetBudgetFieldB(row)); };
  // Tiles become whole buildings first, then places scaled by the funding percentage: 18 tiles at
  // 80 percent give 2 * 15 * 80 / 100 = 24.
  const uint64_t schoolPlaces = (t[214] / 9) * 15 * fr(8) / 100;
  const uint64_t collegePlaces = (t[217] / 16) * 50 * fr(9) / 100;
  uint64_t hospitalPlaces = (t[209] / 9) * 25 * fr(7) / 100;
  if (c.TestCityFlags(Ord(6))) hospitalPlaces += c.GetBudgetFieldA(0) / 400;
  uint32_t life = c.TestCityFlags(Ord(9)) ? 90 : 85;
  if (c.TestCityFlags(Ord(10))) life += 5;
  if (c.TestCityFlags(Ord(5))) life += 5;

  // 10. Deaths.
  for (int g = 1; g < kEconomyTableLength; ++g) {
    if (N[g] == 0) continue;
    // v is the group's average H as a percentage of its age, 5 years per group; at 100 or more
    // nobody dies. In group 10 an average of 45 gives 90, so 240 people lose 10 * 240 / 24 = 100
    // hundredths, one person. Group 0 is left out because its age would divide by 0.
    const uint64_t v = static_cast<uint64_t>(H[g] / N[g]) * 100 / (5 * g);
    if (v >= 100) continue;
    const uint64_t n = std::min<uint64_t>(RandomRound((100 - v) * N[g] / 24, 100), N[g]);
    if (n == 0) continue;
    // E and H are sums over the group, so the dead take their proportional part. Both must be
    // reduced before N, which is the divisor.
    E[g] -= static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(E[g]) * n / N[g], E[g]));
    H[g] -= static_cast<uint32_t>(static_cast<uint64_t>(H[g]) * n / N[g]);
    N[g] -= static_cast<uint32_t>(n);
    e[4] += static_cast<uint32_t>(n);
  }

  // 11. Pollution burden.
  const uint32_t burden = std::min<uint32_t>(c.m_nSimValue[0] / (population + 10 * c.m_pEconomyA[7] + 1), 3);

  // 12. Ageing.
  for (int g = kEconomyTableLength - 1; g >= 1; --g) {
    // Going from the oldest group down keeps anyone from moving twice in one month.
    const uint32_t cnt = N[g - 1];
    if (cnt == 0) continue;
    // A group spans 60 months, so about one in 60 moves up.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(RandomRound(cnt, 60), cnt));
    if (n == 0) continue;
    uint32_t m = static_cast<uint32_t>(static_cast<uint64_t>(E[g - 1]) * n / cnt);
    E[g - 1] -= m;
    // Movers into groups 1 and 2 gain 35 points for each school place available to them.
    if (g == 1 || g == 2) m += static_cast<uint32_t>(35 * std::min<uint64_t>(schoolPlaces, n));
    // College adds half of the movers' average for each place, so it multiplies earlier schooling.
    if (g == 3) m += static_cast<uint32_t>((std::min<uint64_t>(collegePlaces, n) * m / n) / 2);
    if (!c.TestCityFlags(Ord(8))) m -= n;
    E[g] += m;
    const uint32_t h = static_cast<uint32_t>(static_cast<uint64_t>(H[g - 1]) * n / cnt);
    H[g - 1] -= h;
    H[g] += h - burden;
    N[g - 1] -= n;
    N[g] += n;
  }

  // 13. Births.
  {
    const uint64_t adults = static_cast<uint64_t>(N[4]) + N[5] + N[6] + N[7] + N[8];
    const uint32_t b = static_cast<uint32_t>(RandomRound(adults, 300));
    if (b > 0) {
      // A newborn starts with 35, or with the full life value when there is a hospital place: 10
      // births, 4 places and life 85 give 50 * 4 + 350 = 550.
      H[0] += static_cast<uint32_t>((life - 35) * std::min<uint64_t>(hospitalPlaces, b) + 35ull * b);
      E[0] += static_cast<uint32_t>(static_cast<uint64_t>(g_nWorkforceEducation) * b / 5);
      N[0] += b;
      e[5] += b;
    }
  }

  // 14. Migration.
  if (e[4] > e[5]) {
    e[4] -= e[5];
    // The 16 slots of one chunk cover the whole number in a single pass. Groups 4 to 7 are listed
    // twice and so receive up to double.
    const uint32_t chunk = e[4] / 16 + 1;
    static constexpr int kOrder[16] = {4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    while (e[4] > 0) {
      for (int g : kOrder) {
        if (e[4] == 0) break;
        const uint32_t n = std::min(chunk, e[4]);
        H[g] += static_cast<uint32_t>(65 - g) * n;
        E[g] += n * static_cast<uint32_t>(g == 0 ? 17 : g == 1 ? 52 : g == 2 ? 87 : 90 - g);
        N[g] += n;
        e[4] -= n;
      }
    }
  } else if (e[5] > e[4]) {
    e[5] -= e[4];
    // Passes end once one removes nobody: more departures than people
    // would never bring the count to 0.
    bool removed = true;
    while (e[5] > 0 && removed) {
      removed = false;
      const uint32_t F = e[5];
      for (int g = 0; g < kEconomyTableLength && e[5] > 0; ++g) {
        if (N[g] == 0) continue;
        // F stays fixed for the pass while e[5] shrinks, so each group is measured against the
        // same number of leavers.
        uint64_t n = static_cast<uint64_t>(static_cast<double>(N[g]) * F / (static_cast<double>(population) + e[5]));
        // Groups too small for a whole leaver still lose one person now and then.
        if (n == 0 && Rand(4) == 0) n = 1;
        n = std::min<uint64_t>({n, N[g], e[5]});
        if (n == 0) continue;
        H[g] -= Trunc(static_cast<double>(H[g]) / N[g] * static_cast<double>(n));
        E[g] -= Trunc(static_cast<double>(E[g]) / N[g] * static_cast<double>(n));
        N[g] -= static_cast<uint32_t>(n);
        e[5] -= static_cast<uint32_t>(n);
        removed = true;
      }
    }
  }

  // 15. Workforce.
  uint64_t W = 0, sumE = 0, sumH = 0;
  // Groups 4 to 10 are the working ages, 20 to 54 at five years a group.
  for (int g = 4; g <= 10; ++g) {
    W += N[g];
    sumE += E[g];
    sumH += H[g];
  }
  if (W > 0) {
    g_nWorkforceEducation = static_cast<uint32_t>(sumE / W);
    g_nWorkforceHealth = static_cast<uint32_t>(sumH / W);
    g_nWorkforceShare = static_cast<uint32_t>(W * 100 / (population + 1ull));
  } else {
    g_nWorkforceEducation = static_cast<uint32_t>(sumE);
    g_nWorkforceHealth = static_cast<uint32_t>(sumH);
    g_nWorkforceShare = 0;
  }
  // Copied into the city because the graphs and the poll read these three from there.
  c.m_nPollValue[1] = g_nWorkforceShare;
  c.m_nPollValue[2] = g_nWorkforceHealth;
  c.m_nPollValue[3] = g_nWorkforceEducation;
}
