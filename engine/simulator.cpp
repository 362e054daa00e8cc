// The simulation cycle: the 25-phase schedule of a month, the calendar, the
// growth level, the budget forwarders, the saved record and the contracts.
#include "engine/simulator.h"

#include <algorithm>

#include "engine/byte_order.h"
#include "engine/city.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/simulation_state.h"
#include "engine/stream.h"
#include "platform/trace.h"

// Indexed by the current level: a city at level 0 rises above 2000 people, one at level 9 above
// 10000000.
const uint32_t GrowthThresholds[11] = {2000, 10000, 30000, 60000, 90000, 120000, 500000, 1000000, 5000000, 10000000, 0};

uint32_t g_nDevelopedTiles = 0;
uint32_t g_nUnemployment = 0;
int32_t g_nDisasterTicks = 0;
uint32_t g_nLastResidents = 0;
uint32_t g_nWorkforceEducation = 0;
uint32_t g_nWorkforceHealth = 0;
uint32_t g_nWorkforceShare = 0;
int32_t g_nFireAge = 64;
int32_t g_nFloodTime = 0;
int32_t g_nStormSteps = 0;

// These values repeat the initialisers above; a new variable needs an entry in both places, or a
// second simulator in the same process would start with the old value.
void ResetSimulationState() {
  g_nDevelopedTiles = 0;
  g_nUnemployment = 0;
  g_nDisasterTicks = 0;
  g_nLastResidents = 0;
  g_nWorkforceEducation = 0;
  g_nWorkforceHealth = 0;
  g_nWorkforceShare = 0;
  g_nFireAge = 64;
  g_nFloodTime = 0;
  g_nStormSteps = 0;
}

CPlayer* SimPlayer(uint8_t number) { return g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(number) : nullptr; }

// Each player's rate is weighted by their percentage of the summed GetExpenseTotalC. Both
// divisions cut to whole numbers: three equal players get 33 percent each, and a rate of 9 then
// adds 2 per player, 6 in all. A bad index, no list or a zero sum gives 0.
int16_t TotalOverPlayers(int16_t k) {
  if (!g_pPlayerList || k < 0 || k >= kBudgetRates) return 0;
  int32_t total = 0;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) total += p->GetExpenseTotalC();
  if (total == 0) return 0;
  int16_t sum = 0;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) {
    const int32_t share = p->GetExpenseTotalC() * 100 / total;
    sum = static_cast<int16_t>(sum + share * p->GetBudgetTableAddress()->m_rates[k] / 100);
  }
  return sum;
}

namespace {
// Only the low eight bits of the number count, so 256 reaches player 0.
CPlayer* Forward(int32_t player) { return SimPlayer(static_cast<uint8_t>(player)); }
}  // namespace

CSimulator::CSimulator(NewspaperConfig news) : m_pNewspaper(std::make_unique<Newspaper>(std::move(news))) {
  // One simulator per process: its passes share these values.
  ResetSimulationState();
}

CSimulator::~CSimulator() = default;

int32_t CSimulator::GetCycle() { return m_nCycle; }
void CSimulator::SetCycle(int32_t value) { m_nCycle = value; }
void CSimulator::AddCycle(int32_t value) { m_nCycle += value; }
int16_t CSimulator::GetShortSetting() { return m_nShortSetting; }
void CSimulator::SetShortSetting(int16_t value) { m_nShortSetting = value; }
int32_t CSimulator::GetYearEndFlag() { return m_bYearEnd; }
void CSimulator::SetYearEndFlag(int32_t value) { m_bYearEnd = value; }
int32_t CSimulator::IsYearEnd() { return m_bYearEnd; }

// The macros form the whole body of a forwarder and use its parameter by the name player, so each
// wrapper must keep that name. If no player is found, a getter answers 0 and a setter or adder
// does nothing.
#define SIM_FORWARD_GET(Name, ...) \
  if (CPlayer* p = Forward(player)) return p->Name(__VA_ARGS__); \
  return 0;
#define SIM_FORWARD_SET(Name, ...) \
  if (CPlayer* p = Forward(player)) p->Name(__VA_ARGS__);

int32_t CSimulator::GetPlayerBudgetMonthA(int32_t row, int32_t month, int32_t player) { SIM_FORWARD_GET(GetBudgetMonthA, row, month) }
void CSimulator::SetPlayerBudgetMonthA(int32_t row, int32_t month, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetMonthA, row, month, value) }
void CSimulator::AddPlayerBudgetMonthA(int32_t row, int32_t month, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetMonthA, row, month, value) }
int32_t CSimulator::GetPlayerBudgetMonthB(int32_t row, int32_t month, int32_t player) { SIM_FORWARD_GET(GetBudgetMonthB, row, month) }
void CSimulator::SetPlayerBudgetMonthB(int32_t row, int32_t month, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetMonthB, row, month, value) }
void CSimulator::AddPlayerBudgetMonthB(int32_t row, int32_t month, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetMonthB, row, month, value) }
int32_t CSimulator::GetPlayerBudgetFieldA(int32_t row, int32_t player) { SIM_FORWARD_GET(GetBudgetFieldA, row) }
void CSimulator::SetPlayerBudgetFieldA(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetFieldA, row, value) }
void CSimulator::AddPlayerBudgetFieldA(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetFieldA, row, value) }
int32_t CSimulator::GetPlayerBudgetFieldB(int32_t row, int32_t player) { SIM_FORWARD_GET(GetBudgetFieldB, row) }
void CSimulator::SetPlayerBudgetFieldB(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetFieldB, row, value) }
void CSimulator::AddPlayerBudgetFieldB(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetFieldB, row, value) }
int32_t CSimulator::GetPlayerBudgetFieldC(int32_t row, int32_t player) { SIM_FORWARD_GET(GetBudgetFieldC, row) }
void CSimulator::SetPlayerBudgetFieldC(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetFieldC, row, value) }
void CSimulator::AddPlayerBudgetFieldC(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetFieldC, row, value) }
int32_t CSimulator::GetPlayerBudgetFieldD(int32_t row, int32_t player) { SIM_FORWARD_GET(GetBudgetFieldD, row) }
void CSimulator::SetPlayerBudgetFieldD(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(SetBudgetFieldD, row, value) }
void CSimulator::AddPlayerBudgetFieldD(int32_t row, int32_t value, int32_t player) { SIM_FORWARD_SET(AddBudgetFieldD, row, value) }

#undef SIM_FORWARD_GET
#undef SIM_FORWARD_SET

int32_t CSimulator::GetDifficulty() { return -1; }

namespace {

// Twenty-five cycles make a month and 300 a year. Counter 375 gives month 375 / 25 % 12 = 3,
// season (3 + 1) / 3 = 1 and one year elapsed. Month 11 shares season 0 with months 0 and 1.
void SetDateFromCounter(CCity& city, int32_t counter) {
  // A counter read from a file may be anything; the date stays a date.
  const int32_t cycle = std::max(counter, 0);
  const uint16_t month = static_cast<uint16_t>((cycle / 25) % 12);
  city.SetMonth(month);
  city.SetSeason(static_cast<uint16_t>(((month + 1) % 12) / 3));
  city.SetYearsElapsed(static_cast<uint16_t>(cycle / 300));
}

}  // namespace

// Each call outside a disaster raises the counter by one and runs the phase counter % 25. A new
// game therefore begins with phase 1, and phase 0 closes the month that the earlier phases filled.
void CSimulator::SimCycle() {
  CCity* city = m_ptheCity;
  if (!city) return;
  // This returns before the counter moves, so the interrupted phase follows once the disaster is
  // over. Ticks 0, 6, 12 and so on update the disaster.
  if (city->m_nDisastersStarted != 0) {
    // The calendar stands still while a disaster runs; it steps every sixth call.
    if (g_nDisasterTicks % 6 == 0) city->UpdateDisaster();
    ++g_nDisasterTicks;
    return;
  }
  // Back to 0, so the next disaster is updated on its first call.
  g_nDisasterTicks = 0;
  // Tested before the increment, so a game that starts at 0 reports its founding once.
  if (m_nCycle == 0) {
    AddStory("founding");
    SignalNews();
  }
  ++m_nCycle;
  TRACE("SimCycle %d\n", m_nCycle);
  const int32_t phase = m_nCycle % 25;
  switch (phase) {
    case 0: {
      // The month still holds its old value here, so this must come before the date is set: at
      // counter 300 it reads 11, and only then becomes 0.
      if (city->GetMonth() == 11) {
        m_bYearEnd = 1;
        city->RunMicroPass();
        city->SetCityValueA(0);
      }
      SetDateFromCounter(*city, m_nCycle);
      if (g_pPlayerList) {
        for (CPlayer* p : g_pPlayerList->GetPlayers()) {
          // A tax base of 1200 adds 200 to row 0 and 100 each to rows 1 and 2, before the player's
          // categories are tallied.
          const uint32_t t = static_cast<uint32_t>(p->GetTaxBase());
          p->AddBudgetFieldA(0, static_cast<int32_t>(t / 6));
          p->AddBudgetFieldA(1, static_cast<int32_t>(t / 12));
          p->AddBudgetFieldA(2, static_cast<int32_t>(t / 12));
          TallyPlayerCategories(p);
          // MapScan adds to these counts during the month, so they are cleared only after the
          // tally.
          for (int16_t i = 0; i < 8; ++i) p->SetMonthlyCount(i, 0);
        }
      }
      TallyCityTotals();
      // The flag stays up through both tallies and is lowered before the phase ends.
      if (m_bYearEnd) m_bYearEnd = 0;
      if (city->m_pEconomyA)
        for (int i = 0; i < 8; ++i) city->m_pEconomyA[i] = 0;
      break;
    }
    case 1:
      // Validation must come first, because ExecuteContracts runs just the contracts whose flag is
      // set.
      ValidateContracts();
      ExecuteContracts();
      city->UpdatePower();
      break;
    case 2:
      city->UpdateMaps();
      break;
    case 12:
      // Phase 12 scans with the offsets the default case would compute, (12 - 3) / 4 = 2 and 9 % 4
      // = 1, and also derives the date from the counter again, which corrects a date changed since
      // phase 0.
      SetDateFromCounter(*city, m_nCycle);
      MapScan(2, 1);
      break;
    case 19:
      city->DecayTraffic();
      break;
    case 20:
      city->UpdateWater();
      break;
    case 21:
      MakeConditionStories();
      UpdatePopulationShares();
      UpdateEconomy();
      UpdateHistory();
      break;
    case 22: {
      const int16_t level = static_cast<int16_t>(city->GetGrowthLevel());
      // Level 9 uses the last real threshold. The closing 0 must not be reached, since any
      // positive population exceeds it.
      if (level < 0 || level > 9) break;
      // At most one level is gained a month, however far the population has run ahead.
      if (static_cast<int32_t>(city->GetPopulation()) > static_cast<int32_t>(GrowthThresholds[level])) {
        city->AddGrowthLevel(1);
        AddStory("growth##");
        SignalNews();
      }
      break;
    }
    case 23:
      break;
    case 24:
      PollCitizens();
      break;
    default: {
      // Phase 3 gives offsets (0, 0), phase 4 (0, 1) and phase 18 (3, 3). With phase 12 the
      // sixteen scans cover the map once a month.
      const int32_t i = phase - 3;  // phases 3..18, 12 handled above
      MapScan(static_cast<int16_t>(i / 4), static_cast<int16_t>(i % 4));
      break;
    }
  }
}

// The record is m_nReserved followed by the cycle counter, four bytes each. Both directions must
// keep this order and choose the same SwapLong. A null stream changes nothing.
int32_t CSimulator::Serialize(int32_t reading, DataStream* stream) {
  if (!stream) return 1;
  if (reading) {
    // Starting from the current values means a short read leaves that member as it was.
    uint32_t v[2] = {static_cast<uint32_t>(m_nReserved), static_cast<uint32_t>(m_nCycle)};
    for (uint32_t& value : v) {
      uint32_t raw;
      if (stream->Read(&raw, 4) == 4) value = g_pPlayerList ? g_pPlayerList->SwapLong(raw) : byteorder::SwapLong(raw);
    }
    m_nReserved = static_cast<int32_t>(v[0]);
    m_nCycle = static_cast<int32_t>(v[1]);
  } else {
    for (int32_t value : {m_nReserved, m_nCycle}) {
      const uint32_t raw = g_pPlayerList ? g_pPlayerList->SwapLong(static_cast<uint32_t>(value))
                                         : byteorder::SwapLong(static_cast<uint32_t>(value));
      stream->Write(&raw, 4);
    }
  }
  return 1;
}

// All contracts start as valid and are checked again until a full pass changes no flag. One pass
// is not enough if a contract rests on a later one in the list: when the later one fails, the
// earlier is caught in the next pass.
void CSimulator::ValidateContracts() {
  if (!m_ptheCity || !m_ptheCity->m_pContracts) return;
  auto& list = *m_ptheCity->m_pContracts;
  for (CContract* c : list) c->m_bValid = 1;
  bool changed = true;
  while (changed) {
    changed = false;
    for (CContract* c : list) {
      const int32_t before = c->m_bValid;
      if (c->Validate() != before) changed = true;
    }
  }
}

void CSimulator::ExecuteContracts() {
  if (!m_ptheCity || !m_ptheCity->m_pContracts) return;
  for (CContract* c : *m_ptheCity->m_pContracts)
    if (c->m_bValid) c->Execute();
}

void CSimulator::PollCitizens() {
  if (m_ptheCity) m_ptheCity->PollCitizens();
}

void CSimulator::EndMonth() {}

// Built afresh for each story and each publication, so it carries the month and names of that
// moment. The city name is tested because a string cannot be made from a null pointer, and player
// names keep the list's order.
NewsContext CSimulator::MakeNewsContext() const {
  NewsContext context;
  if (m_ptheCity) {
    if (const char* name = m_ptheCity->GetCityName()) context.cityName = name;
    context.month = m_ptheCity->GetMonth();
  }
  if (g_pPlayerList)
    for (CPlayer* p : g_pPlayerList->GetPlayers()) context.playerNames.emplace_back(p->GetName());
  return context;
}

void CSimulator::AddStory(std::string_view key, std::string_view player1, std::string_view other1,
                          std::string_view player2, std::string_view other2) {
  m_pNewspaper->AddStory(MakeNewsContext(), key, player1, other1, player2, other2);
}

void CSimulator::SignalNews() { m_pNewspaper->SignalNews(); }
int32_t CSimulator::IsNewsSignalled() const { return m_pNewspaper->IsNewsSignalled() ? 1 : 0; }
PublishResult CSimulator::PublishNewspaper(std::string* error) {
  return m_pNewspaper->PublishNewspaper(MakeNewsContext(), error);
}
