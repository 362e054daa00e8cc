/*
 * Holds one player's state and answers questions about it: money, bonds, budget rows, building
 * counts, statistics and login flags. Init, called by both constructors, sets the number, budget,
 * name and statistics; callers then work on them through small get, set and add methods, and
 * Serialize moves the lasting part to or from a stream. Bad indexes read 0 and write nothing,
 * except for bonds, which clamp. Player numbers live in a table shared by the whole process, which
 * CPlayer itself neither claims from nor releases to.
 */
#include "engine/player.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/byte_order.h"
#include "engine/tile_info.h"
#include "platform/crt_rand.h"

namespace {

// Slot i stands for player number i + 1.
bool g_numberTaken[4] = {};

bool InRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

// Budget cells are stored unsigned and read back signed. Unsigned addition wraps instead of
// overflowing, so adding -5 to a cell holding 3 reads back as -2.
uint32_t AsStored(int32_t v) { return static_cast<uint32_t>(v); }
int32_t AsValue(uint32_t v) { return static_cast<int32_t>(v); }

// The expense total a building-table entry counts in: 1, 2, 3 for A, B, C; 0
// for none.
uint8_t ExpenseTotalOfEntry(int entry) {
  // The bounds are half-open: 0..23 is A, 24..51 is B, 52..69 and 96..105 are C. Entries 70..95
  // and those from 106 on count in no total.
  if (entry < 0) return 0;
  if (entry < 24) return 1;
  if (entry < 52) return 2;
  if (entry < 70 || (entry >= 96 && entry < 106)) return 3;
  return 0;
}

// The same by tile id, made once: the month's scan asks at every tile.
const std::array<uint8_t, kTileIds> kExpenseTotalById = [] {
  std::array<uint8_t, kTileIds> totals{};
  // This runs during static initialization, so FindBuildingTableEntry must not depend on globals
  // that are set up later.
  for (int id = 0; id < kTileIds; ++id) totals[size_t(id)] = ExpenseTotalOfEntry(FindBuildingTableEntry(id));
  return totals;
}();

}  // namespace

uint8_t GetNextPlayerNumber() {
  // The lowest free number is handed out first, so a released 2 is reused before 3 or 4 is tried.
  for (int i = 0; i < 4; ++i) {
    if (!g_numberTaken[i]) {
      g_numberTaken[i] = true;
      return static_cast<uint8_t>(i + 1);
    }
  }
  return kNoPlayerNumber;
}

void ReleasePlayerNumber(uint8_t number) {
  // Other numbers would index outside the four slots and are ignored. Release a number once: a
  // second release after it was handed out again would free it under its new owner.
  if (number >= 1 && number <= 4) g_numberTaken[number - 1] = false;
}

void ResetPlayerNumbers() { std::fill(std::begin(g_numberTaken), std::end(g_numberTaken), false); }

CPlayer::CPlayer() { Init(0); }

CPlayer::CPlayer(uint8_t number) { Init(number); }

// The CPlayer:: qualifiers bind the calls to this class's own versions. Funds, population and the
// login flags are not touched, so calling Init again is not a full reset.
void CPlayer::Init(uint8_t number) {
  m_nNumber = number;
  CPlayer::ResetBudget();
  CPlayer::SetName(kReturningPlayerName);
  CPlayer::CreateStatisticTables();
}

CPlayer::~CPlayer() = default;

void CPlayer::SetAuxValue(uint32_t value) { m_nAuxValue = value; }
uint32_t CPlayer::GetAuxValue() { return m_nAuxValue; }

void CPlayer::IncCounter(int32_t type) {
  if (InRange(type, kPlayerMessageTypes)) ++m_anCounts[type];
}
int32_t CPlayer::GetCounter(int32_t type) { return InRange(type, kPlayerMessageTypes) ? m_anCounts[type] : 0; }

int32_t CPlayer::GetFunds() { return m_nFunds; }
void CPlayer::SetFunds(int32_t value) { m_nFunds = ClampToFunds(value); }
// The sum is made in 64 bits so that ClampToFunds sees the true value: 2,000,000,000 plus
// 2,000,000,000 would already overflow 32 bits.
void CPlayer::AddFunds(int32_t amount) { m_nFunds = ClampToFunds(int64_t(m_nFunds) + amount); }

int32_t CPlayer::GetBondCount() { return m_nBondCount; }
void CPlayer::SetBondCount(int32_t value) { m_nBondCount = value; }
void CPlayer::AddBondCount(int32_t amount) { m_nBondCount += amount; }

// A negative index lands on the first bond and one past the end on the last, so even a bad index
// reads or changes a real entry.
static int32_t BondIndex(int32_t index) { return std::clamp(index, 0, kPlayerBonds - 1); }
int32_t CPlayer::GetBond(int32_t index) { return m_anBonds[BondIndex(index)]; }
void CPlayer::SetBond(int32_t index, int32_t value) { m_anBonds[BondIndex(index)] = value; }
void CPlayer::AddBond(int32_t index, int32_t amount) { m_anBonds[BondIndex(index)] += amount; }

int32_t CPlayer::GetBondAux() { return m_nBondAux; }
void CPlayer::SetBondAux(int32_t value) { m_nBondAux = value; }
void CPlayer::AddBondAux(int32_t amount) { m_nBondAux += amount; }

int32_t CPlayer::GetRow14Extra() { return m_nRow14Extra; }
void CPlayer::SetRow14Extra(int32_t value) { m_nRow14Extra = value; }
void CPlayer::AddRow14Extra(int32_t amount) { m_nRow14Extra += amount; }

int32_t CPlayer::GetLand() { return m_nLand; }
void CPlayer::SetLand(int32_t value) { m_nLand = value; }

int32_t CPlayer::GetBuildingCount(int32_t id) { return InRange(id, kPlayerTileIds) ? m_anBuildingCount[id] : 0; }
void CPlayer::SetBuildingCount(int32_t id, int32_t value) {
  if (InRange(id, kPlayerTileIds)) m_anBuildingCount[id] = value;
}
int32_t CPlayer::GetBuildingCountB(int32_t id) { return InRange(id, kPlayerTileIds) ? m_anBuildingCountB[id] : 0; }
void CPlayer::SetBuildingCountB(int32_t id, int32_t value) {
  if (InRange(id, kPlayerTileIds)) m_anBuildingCountB[id] = value;
}
void CPlayer::AddBuildingCountB(int32_t id, int32_t amount) {
  if (InRange(id, kPlayerTileIds)) m_anBuildingCountB[id] += amount;
}
// Both lookups return 0 for an id out of range, so no check is needed here.
int32_t CPlayer::GetBuildingTotal(int32_t id) { return GetBuildingCount(id) + GetBuildingCountB(id); }

void CPlayer::SetNumber(uint8_t number) { m_nNumber = number; }
const char* CPlayer::GetName() { return m_szName; }

int32_t CPlayer::IsLoggedIn() { return m_bLoggedIn ? 1 : 0; }
int32_t CPlayer::Login() {
  m_bLoggedIn = 1;
  return 1;
}
int32_t CPlayer::Logout() {
  m_bLoggedIn = 0;
  return 1;
}

// Saturates, so that 256 acknowledgements are not taken for none.
void CPlayer::CountMessage200() {
  if (m_nAckCount < 255) ++m_nAckCount;
}
void CPlayer::SetFlag1C() { m_bValidated = 1; }
void CPlayer::SetFlag20() { m_bValidationIn = 1; }
int32_t CPlayer::GetFlag20() { return m_bValidationIn ? 1 : 0; }
void CPlayer::ClearFlag20() { m_bValidationIn = 0; }
void CPlayer::SetFlag24() { m_bLoggingIn = 1; }
int32_t CPlayer::GetFlag24() { return m_bLoggingIn ? 1 : 0; }
void CPlayer::ClearFlag24() { m_bLoggingIn = 0; }
void CPlayer::SetFlag18() { m_bChecksumSent = 1; }

uint32_t CPlayer::GetFlags() { return m_nFlags; }
void CPlayer::SetFlags(uint32_t flags) { m_nFlags = flags; }
void CPlayer::SetFlagBit0() { m_nFlags |= 1u; }
void CPlayer::ClearFlagBit0() { m_nFlags &= ~1u; }
int32_t CPlayer::TestFlagBit0() { return (m_nFlags & 1u) ? 1 : 0; }

int32_t CPlayer::GetSpareValue(int32_t index) {
  return InRange(index, kPlayerSpareValues) ? m_anSpareValues[index] : 0;
}
void CPlayer::SetSpareValue(int32_t index, int16_t value) {
  if (InRange(index, kPlayerSpareValues)) m_anSpareValues[index] = value;
}
void CPlayer::AddSpareValue(int32_t index, int16_t amount) {
  if (InRange(index, kPlayerSpareValues)) m_anSpareValues[index] += amount;
}

// Both pointers lead into this object: writes through them skip the range checks, and they are
// valid no longer than the player is.
BudgetTable* CPlayer::GetBudgetTableAddress() { return &m_budget; }
BudgetRecord* CPlayer::GetBudgetTable() { return m_budget.m_rows; }

// Row and month indexes outside the table read 0 and write nothing.
#define BUDGET_MONTH_OPS(Name, member)                                               \
  int32_t CPlayer::GetBudget##Name(int32_t row, int32_t month) {                     \
    if (!InRange(row, kBudgetRows) || !InRange(month, kBudgetMonths)) return 0;      \
    return AsValue(m_budget.m_rows[row].member[month]);                              \
  }                                                                                  \
  void CPlayer::SetBudget##Name(int32_t row, int32_t month, int32_t value) {         \
    if (!InRange(row, kBudgetRows) || !InRange(month, kBudgetMonths)) return;        \
    m_budget.m_rows[row].member[month] = AsStored(value);                            \
  }                                                                                  \
  void CPlayer::AddBudget##Name(int32_t row, int32_t month, int32_t amount) {        \
    if (!InRange(row, kBudgetRows) || !InRange(month, kBudgetMonths)) return;        \
    m_budget.m_rows[row].member[month] += AsStored(amount);                          \
  }
// Each use defines three methods by pasting names, here GetBudgetMonthA, SetBudgetMonthA and
// AddBudgetMonthA, so a search for the full name does not find the definition.
BUDGET_MONTH_OPS(MonthA, monthA)
BUDGET_MONTH_OPS(MonthB, monthB)
#undef BUDGET_MONTH_OPS

#define BUDGET_FIELD_OPS(Name, member)                                                          \
  int32_t CPlayer::GetBudget##Name(int32_t row) {                                               \
    return InRange(row, kBudgetRows) ? AsValue(m_budget.m_rows[row].member) : 0;                \
  }                                                                                             \
  void CPlayer::SetBudget##Name(int32_t row, int32_t value) {                                   \
    if (InRange(row, kBudgetRows)) m_budget.m_rows[row].member = AsStored(value);               \
  }                                                                                             \
  void CPlayer::AddBudget##Name(int32_t row, int32_t amount) {                                  \
    if (InRange(row, kBudgetRows)) m_budget.m_rows[row].member += AsStored(amount);             \
  }
BUDGET_FIELD_OPS(FieldA, fieldA)
BUDGET_FIELD_OPS(FieldB, fieldB)
BUDGET_FIELD_OPS(FieldC, fieldC)
BUDGET_FIELD_OPS(FieldD, fieldD)
#undef BUDGET_FIELD_OPS

uint32_t CPlayer::TestOrdinances(uint32_t mask) { return m_budget.m_nOrdinances & mask; }
// Replaces the whole set. To switch one ordinance on, pass the current bits along, as in
// TestOrdinances(~0u) | bit.
void CPlayer::SetOrdinances(uint32_t mask) { m_budget.m_nOrdinances = mask; }
void CPlayer::Nop(int32_t) {}

// SCALAR_OPS adds an Add method to this pair. The four totals declared with SCALAR_GET_SET alone
// can be replaced but not accumulated through a method. None of these setters clamps its value.
#define SCALAR_GET_SET(Name, member)                         \
  int32_t CPlayer::Get##Name() { return member; }            \
  void CPlayer::Set##Name(int32_t value) { member = value; }
#define SCALAR_OPS(Name, member) \
  SCALAR_GET_SET(Name, member)   \
  void CPlayer::Add##Name(int32_t amount) { member += amount; }
SCALAR_OPS(Population, m_nPopulation)
SCALAR_OPS(TaxBase, m_nTaxBase)
SCALAR_OPS(PopulationGain, m_nPopulationGain)
SCALAR_OPS(PopulationLoss, m_nPopulationLoss)
SCALAR_OPS(SpareTotal, m_nSpareTotal)
SCALAR_OPS(PowerLoad, m_nPowerLoad)
SCALAR_OPS(PowerCapacity, m_nPowerCapacity)
SCALAR_OPS(WaterLoad, m_nWaterLoad)
SCALAR_GET_SET(PollutionTotal, m_nPollutionTotal)
SCALAR_GET_SET(TrafficTotal, m_nTrafficTotal)
SCALAR_GET_SET(LandValueTotal, m_nLandValueTotal)
SCALAR_GET_SET(CrimeTotal, m_nCrimeTotal)
SCALAR_OPS(PopulationShare, m_nPopulationShare)
#undef SCALAR_OPS
#undef SCALAR_GET_SET

int32_t CPlayer::GetMonthlyCount(int16_t index) {
  return InRange(index, kPlayerMonthlyCounts) ? m_anMonthlyCounts[index] : 0;
}
void CPlayer::SetMonthlyCount(int16_t index, int16_t value) {
  if (InRange(index, kPlayerMonthlyCounts)) m_anMonthlyCounts[index] = value;
}

int32_t CPlayer::GetZonePopulation(int16_t index) {
  return InRange(index, kPlayerZonePopulations) ? m_anZonePopulation[index] : 0;
}
void CPlayer::SetZonePopulation(int16_t index, int16_t value) {
  if (InRange(index, kPlayerZonePopulations)) m_anZonePopulation[index] = value;
}
void CPlayer::AddZonePopulation(int16_t index, int16_t amount) {
  if (InRange(index, kPlayerZonePopulations)) m_anZonePopulation[index] += amount;
}

int32_t CPlayer::GetHistory(int32_t series, int32_t index) {
  if (!InRange(series, kGraphSeries) || !InRange(index, kGraphPoints)) return 0;
  return m_apHistory[series][index];
}
int32_t** CPlayer::GetHistoryTable() { return m_apHistory; }
int32_t CPlayer::GetStatistic(int32_t series) { return InRange(series, kGraphSeries) ? m_statistics[series] : 0; }
int32_t* CPlayer::GetStatisticTable() { return m_statistics; }
void CPlayer::SetHistory(int32_t series, int32_t index, int32_t value) {
  if (InRange(series, kGraphSeries) && InRange(index, kGraphPoints)) m_apHistory[series][index] = value;
}
void CPlayer::AddHistory(int32_t series, int32_t index, int32_t amount) {
  if (InRange(series, kGraphSeries) && InRange(index, kGraphPoints)) m_apHistory[series][index] += amount;
}
void CPlayer::SetStatistic(int32_t series, int32_t value) {
  if (InRange(series, kGraphSeries)) m_statistics[series] = value;
}
void CPlayer::AddStatistic(int32_t series, int32_t amount) {
  if (InRange(series, kGraphSeries)) m_statistics[series] += amount;
}

int32_t CPlayer::MapSharedBlock() { return 1; }
void CPlayer::PublishSharedBlock() {}

// Building-table entries by tally: residential, commercial and industrial
// buildings first, then the power plants, which count as industry.
void CPlayer::AddExpenseByTool(int32_t id, int32_t amount) {
  // The cached table is indexed by id, so an id outside it goes to the search directly and follows
  // the same rules. Total 0 matches no branch below and the amount is dropped.
  const uint8_t total = id >= 0 && id < kTileIds ? kExpenseTotalById[size_t(id)]
                                                  : ExpenseTotalOfEntry(FindBuildingTableEntry(id));
  if (total == 1)
    m_nExpenseTotalA += amount;
  else if (total == 2)
    m_nExpenseTotalB += amount;
  else if (total == 3)
    m_nExpenseTotalC += amount;
}
int32_t CPlayer::GetExpenseTotalA() { return m_nExpenseTotalA; }
int32_t CPlayer::GetExpenseTotalB() { return m_nExpenseTotalB; }
int32_t CPlayer::GetExpenseTotalC() { return m_nExpenseTotalC; }

// The block is cleared whole, so that a saved name is followed by zeros only.
void CPlayer::SetNameN(int32_t length, const char* text) {
  // Clearing first means that a null text or a length of 0 or less leaves an empty name. It also
  // means that text must not point into m_szName, which is already wiped when the copy starts.
  std::memset(m_szName, 0, sizeof m_szName);
  if (!text || length <= 0) return;
  // Stops at the terminator or at the limit, whichever comes first, so text needs no terminator
  // within length bytes. Longer names are cut at kPlayerNameMax bytes, which leaves a zero behind
  // them.
  const size_t n = strnlen(text, static_cast<size_t>(std::min(length, kPlayerNameMax)));
  std::memcpy(m_szName, text, n);
}

void CPlayer::SetName(const char* text) { SetNameN(kPlayerNameMax, text); }

void CPlayer::StartTimer(time_t start, double seconds) {
  m_tTimerStart = start;
  m_dTimerSeconds = seconds;
}
void CPlayer::ClearTimer() {
  m_tTimerStart = 0;
  m_dTimerSeconds = 0;
}
int32_t CPlayer::TimerExpired() {
  // Both fields at zero mean that no timer is running; ClearTimer leaves them so.
  if (m_tTimerStart == 0 && m_dTimerSeconds == 0) return 0;
  // The comparison is strict: with whole-second times, a 30-second timer started at second 100 is
  // still running at 130 and expires at 131.
  if (std::difftime(std::time(nullptr), m_tTimerStart) > m_dTimerSeconds) {
    // Clearing makes an expiry reported once; later calls return 0 until StartTimer runs again.
    ClearTimer();
    return 1;
  }
  return 0;
}

// Returns the first want whose test holds, so the order of the tests is their priority, and -1
// when none does. The population checks at 1000, 3000 and 8000 end the search early, so smaller
// cities never reach the later wants. AdviceStoryKey turns results from 2 up into story keys.
int32_t CPlayer::CitizenDemandFrom(uint32_t totalTaxBase, uint32_t edgeLinks0, uint32_t edgeLinks1) {
  const int32_t p = m_nPopulation;
  const uint32_t up = static_cast<uint32_t>(p);
  auto b = [this](int32_t id) { return GetBuildingTotal(id); };
  auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
  // Kept as a signed 64-bit value so that the subtractions further down can go below zero.
  const int64_t monthlyBase = totalTaxBase / 12;

  if (GetPowerLoad() > 98) return 7;
  // This test and the power test stand before the first population check, so they apply to a city
  // of any size. At 950 citizens the limit is 9 and the sum must reach 10 to pass; at 0 citizens
  // it must still reach 1.
  if (u(int64_t{m_budget.m_rows[10].fieldA} + b(237)) <= up / 100) return 6;
  if (p < 1000) return -1;
  // The divisions drop remainders, so a count of 17 for id 210 adds 1. Below 20,000 citizens the
  // right side is 0 and a single unit is enough; at 45,000 it is 2 and three are needed.
  if (u(b(216) / 16 + b(210) / 9) <= up / 20000) return 5;
  if (up / 20000 >= u(b(211) / 9)) return 4;
  // CreateStatisticTables zeroes the history, so this want holds until a value of at least 2 is
  // stored at that point.
  if (GetHistory(9, 0) < 2) return 3;
  if (p < 3000) return -1;
  if (up / 25000 >= u(b(209) / 9)) return 8;
  if (up / 20000 >= u(b(214) / 9)) return 2;
  if (p < 8000) return -1;
  // A tax base above the row's amount gives a negative want that no count
  // falls below (not a wrapped-around huge one).
  const int64_t a0 = AsValue(m_budget.m_rows[0].fieldA);
  const int64_t a1 = AsValue(m_budget.m_rows[1].fieldA);
  const int64_t a2 = AsValue(m_budget.m_rows[2].fieldA);
  // With a2 at 50,000 and a monthly base of 20,000 the limit is 3, so fewer than three gives want
  // 1. With a base of 80,000 the limit is -3 and the test fails.
  if (int64_t{b(224)} + edgeLinks0 < (a2 - monthlyBase) / 10000) return 1;
  if (int64_t{b(221)} + b(222) + edgeLinks1 < (a1 - monthlyBase) / 2000) return 0;
  // Picks one of the wants 9..12 at random. The scaled random number is 0..4, and std::min folds
  // the rare 4, which would give 13, into 12. The random sequence advances in this branch alone.
  if (int64_t{b(213) / 3} + b(215) + b(218) + b(248) < (a0 - 2 * monthlyBase) / 1000)
    return std::min(plat::CrtRand() * 4 / 32767 + 9, 12);
  return -1;
}

// One field list serves both directions, so its order is the stored format: moving, adding or
// resizing a field makes existing data unreadable. Building counts, monthly counts, zone
// populations, expense totals and the timer are not part of it.
int32_t CPlayer::Serialize(int32_t reading, DataStream* stream) {
  using namespace byteorder;
  // The chain stops at the first failure. When reading, the fields before that point are already
  // overwritten, so a result of 0 leaves the player partly loaded.
  bool ok = StreamBudgetTable(m_budget, reading, stream) == 1 && StreamBytes(reading, stream, &m_nNumber, 1) &&
            StreamBytes(reading, stream, m_szName, kPlayerNameBlock) && StreamLong(reading, stream, &m_nTag) &&
            StreamLong(reading, stream, &m_bLoggedIn) &&
            StreamLongArray(reading, stream, m_anSpareValues, 8) &&
            StreamLongArray(reading, stream, m_anSpareValues + 8, 17) &&
            StreamLong(reading, stream, &m_anSpareValues[25]) &&
            StreamLongArray(reading, stream, m_anBonds, kPlayerBonds) && StreamLong(reading, stream, &m_nBondCount) &&
            StreamLong(reading, stream, &m_nBondAux) && StreamLong(reading, stream, &m_nPopulation) &&
            StreamLong(reading, stream, &m_nFunds) && StreamLongArray(reading, stream, m_statistics, kGraphSeries) &&
            StreamLongArray(reading, stream, &m_history[0][0], kGraphSeries * kGraphPoints);
  // Loaded values are brought back within the limits the rest of the class relies on: a terminated
  // name, a bond count that fits the array and funds within their range. This happens even after a
  // failed read.
  if (reading) {
    m_szName[kPlayerNameMax] = 0;
    m_nBondCount = std::clamp(m_nBondCount, 0, kPlayerBonds);
    m_nFunds = ClampToFunds(m_nFunds);
  }
  return ok ? 1 : 0;
}

int32_t CPlayer::TakeMessage200Count() {
  // Tells whether any message was counted since the last call, not how many, and the count
  // restarts at zero.
  const int32_t any = m_nAckCount != 0 ? 1 : 0;
  m_nAckCount = 0;
  return any;
}

// A player counts as ready until SetFlag18 is called; from then on readiness follows the flag that
// SetFlag1C sets and ClearFlag1C clears.
int32_t CPlayer::IsReady() { return m_bChecksumSent == 0 ? 1 : (m_bValidated ? 1 : 0); }
void CPlayer::ClearFlag1C() { m_bValidated = 0; }
int32_t CPlayer::CallLogout() { return Logout(); }

void CPlayer::CreateStatisticTables() {
  std::memset(m_history, 0, sizeof m_history);
  // The history accessors go through these row pointers, so they must be set before the first use.
  // They point into this object's own array, so a memberwise copy would still refer to the
  // source's history. Serialize fills m_history directly and leaves them valid.
  for (int s = 0; s < kGraphSeries; ++s) m_apHistory[s] = m_history[s];
  // Every series starts at 1; the four assignments below then give series 8 to 11 their own
  // starting values, so they must come after the fill.
  std::fill(std::begin(m_statistics), std::end(m_statistics), 1);
  m_statistics[8] = 100;
  m_statistics[9] = 100;
  m_statistics[10] = 90;
  m_statistics[11] = 150;
}

void CPlayer::ResetBudget() {
  // The rows, the ordinances and the rates are reset in separate steps here. Funds and
  // m_anBuildingCountB keep their values.
  m_budget.ResetRowsToDefaults();
  std::fill(std::begin(m_anMonthlyCounts), std::end(m_anMonthlyCounts), 0);
  std::fill(std::begin(m_anZonePopulation), std::end(m_anZonePopulation), 0);
  std::fill(std::begin(m_anBuildingCount), std::end(m_anBuildingCount), 0);
  // Id 0 starts with all 16,384 places of a 128 by 128 grid while the other ids start at zero, so
  // this must follow the fill.
  m_anBuildingCount[0] = 128 * 128;
  m_nRow14Extra = 0;
  m_budget.m_nOrdinances = 0;
  std::fill(std::begin(m_anBonds), std::end(m_anBonds), 0);
  m_nBondAux = 0;
  m_nBondCount = 0;
  std::fill(std::begin(m_budget.m_rates), std::end(m_budget.m_rates), kDefaultBudgetRate);
}

// Ordinances 0 to 3 return the amounts with their sign kept, the other handled ones negate them.
// Division comes before negation and drops the remainder: with a0 at 100, ordinance 4 gives -33
// and ordinance 8 gives -16.
int32_t CPlayer::GetOrdinanceValue(int32_t ordinance) {
  const int32_t a0 = AsValue(m_budget.m_rows[0].fieldA);
  const int32_t a1 = AsValue(m_budget.m_rows[1].fieldA);
  const int32_t a2 = AsValue(m_budget.m_rows[2].fieldA);
  switch (ordinance) {
    case 0: return a1;
    case 1: return a0;
    case 2: return 2 * a1;
    case 3: return a0 / 2;
    case 4: return -(a0 / 3);
    case 5: return -(a1 / 6);
    case 6: return -(a0 / 2);
    case 7: return -(a0 / 4);
    case 8: return -(a0 / 6);
    case 9: return -(a0 / 5);
    case 10: return -(a0 / 6);
    case 11: return -(a0 / 3);
    case 12: return -a1;
    case 13: return -a2;
    case 14: return -(a0 / 4);
    case 15: return -(a1 / 3);
    // Based on the player's tax base and population instead of the budget rows.
    case 16: return -(m_nTaxBase + m_nPopulation);
    case 18: return -(a0 / 2);
    case 19: return -a2;
    // Number 17 has no case, so it is worth 0 like any number outside 0..19.
    default: return 0;
  }
}
