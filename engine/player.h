// The record of one player: number, name, login state, funds, bonds, the
// player's budget, counts of owned tiles, per-player tallies of the simulation,
// history graphs and the flags of the login exchange. Number 0 is the built-in
// player that stands for the city itself.
#pragma once
#include <cstdint>
#include <ctime>

#include "engine/budget.h"

class CCity;
class DataStream;

constexpr int kPlayerNameBlock = 255;              // name text, terminating zero included
constexpr int kPlayerNameMax = kPlayerNameBlock - 1;
constexpr int kPlayerSpareValues = 26;
constexpr int kPlayerBonds = 50;
constexpr int kPlayerMonthlyCounts = 8;
constexpr int kPlayerZonePopulations = 3;
constexpr int kPlayerTileIds = 256;
constexpr int kPlayerMessageTypes = 200;
constexpr int kPlayerOrdinances = 20;
constexpr uint8_t kNoPlayerNumber = 255;
// Funds never leave -kFundsLimit..kFundsLimit: every change saturates there
// (and a loaded value is clamped), so nothing from the wire or a file can
// overflow them. The server refuses a charge that would pass it.
constexpr int64_t kFundsLimit = 2'000'000'000;
constexpr int32_t ClampToFunds(int64_t v) {
  return int32_t(v < -kFundsLimit ? -kFundsLimit : v > kFundsLimit ? kFundsLimit : v);
}
constexpr const char* kReturningPlayerName = "old player returning";

// Bytes of the saved form written by CPlayer::Serialize.
constexpr uint32_t kPlayerStreamSize =
    kBudgetTableStreamSize + 1 + kPlayerNameBlock + 4 + 4 + 4 * kPlayerSpareValues + 4 * kPlayerBonds + 4 + 4 +
    4 + 4 + 4 * kGraphSeries + 4 * kGraphSeries * kGraphPoints;

// Player numbers 1 to 4 of a game. GetNextPlayerNumber returns the lowest free
// number and marks it taken, or 255 when all four are taken.
uint8_t GetNextPlayerNumber();
void ReleasePlayerNumber(uint8_t number);
void ResetPlayerNumbers();

class CPlayer {
 public:
  CPlayer();
  explicit CPlayer(uint8_t number);
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  // The virtual operations, in their fixed slot order.
  virtual ~CPlayer();
  virtual void SetAuxValue(uint32_t value);
  virtual uint32_t GetAuxValue();
  virtual void IncCounter(int32_t type);  // types outside 0..199 are ignored
  virtual int32_t GetCounter(int32_t type);
  virtual int32_t GetFunds();
  virtual void SetFunds(int32_t value);
  virtual void AddFunds(int32_t amount);
  virtual int32_t GetBondCount();
  virtual void SetBondCount(int32_t value);
  virtual void AddBondCount(int32_t amount);
  virtual int32_t GetBond(int32_t index);  // the index is clamped to 0..49
  virtual void SetBond(int32_t index, int32_t value);
  virtual void AddBond(int32_t index, int32_t amount);
  virtual int32_t GetBondAux();
  virtual void SetBondAux(int32_t value);
  virtual void AddBondAux(int32_t amount);
  virtual int32_t GetRow14Extra();
  virtual void SetRow14Extra(int32_t value);
  virtual void AddRow14Extra(int32_t amount);
  virtual int32_t GetLand();
  virtual void SetLand(int32_t value);
  virtual void AddLand(int32_t amount) final;
  virtual int32_t GetBuildingCount(int32_t id);
  virtual void SetBuildingCount(int32_t id, int32_t value);
  virtual void AddBuildingCount(int32_t id, int32_t amount) final;
  virtual int32_t GetBuildingCountB(int32_t id);
  virtual void SetBuildingCountB(int32_t id, int32_t value);
  virtual void AddBuildingCountB(int32_t id, int32_t amount);
  virtual int32_t GetBuildingTotal(int32_t id);
  virtual uint8_t GetNumber() final;
  virtual void SetNumber(uint8_t number);
  virtual const char* GetName();  // never null
  virtual int32_t IsLoggedIn();
  virtual int32_t Login();
  virtual int32_t Logout();
  virtual void CountMessage200();
  virtual void SetFlag1C();
  virtual void SetFlag20();
  virtual int32_t GetFlag20();
  virtual void ClearFlag20();
  virtual void SetFlag24();
  virtual int32_t GetFlag24();
  virtual void ClearFlag24();
  virtual void SetFlag18();
  virtual uint32_t GetFlags();
  virtual void SetFlags(uint32_t flags);
  virtual void SetFlagBit0();
  virtual void ClearFlagBit0();
  virtual int32_t TestFlagBit0();
  virtual int32_t GetSpareValue(int32_t index);
  virtual void SetSpareValue(int32_t index, int16_t value);
  virtual void AddSpareValue(int32_t index, int16_t amount);
  virtual BudgetTable* GetBudgetTableAddress();
  virtual BudgetRecord* GetBudgetTable();
  virtual int32_t GetBudgetMonthA(int32_t row, int32_t month);
  virtual void SetBudgetMonthA(int32_t row, int32_t month, int32_t value);
  virtual void AddBudgetMonthA(int32_t row, int32_t month, int32_t amount);
  virtual int32_t GetBudgetMonthB(int32_t row, int32_t month);
  virtual void SetBudgetMonthB(int32_t row, int32_t month, int32_t value);
  virtual void AddBudgetMonthB(int32_t row, int32_t month, int32_t amount);
  virtual int32_t GetBudgetFieldA(int32_t row);
  virtual void SetBudgetFieldA(int32_t row, int32_t value);
  virtual void AddBudgetFieldA(int32_t row, int32_t amount);
  virtual int32_t GetBudgetFieldB(int32_t row);
  virtual void SetBudgetFieldB(int32_t row, int32_t value);
  virtual void AddBudgetFieldB(int32_t row, int32_t amount);
  virtual int32_t GetBudgetFieldC(int32_t row);
  virtual void SetBudgetFieldC(int32_t row, int32_t value);
  virtual void AddBudgetFieldC(int32_t row, int32_t amount);
  virtual int32_t GetBudgetFieldD(int32_t row);
  virtual void SetBudgetFieldD(int32_t row, int32_t value);
  virtual void AddBudgetFieldD(int32_t row, int32_t amount);
  virtual uint32_t TestOrdinances(uint32_t mask);
  virtual void SetOrdinances(uint32_t mask);
  virtual void Nop(int32_t unused);
  virtual int32_t GetPopulation();
  virtual void SetPopulation(int32_t value);
  virtual void AddPopulation(int32_t amount);
  virtual int32_t GetTaxBase();
  virtual void SetTaxBase(int32_t value);
  virtual void AddTaxBase(int32_t amount);
  virtual int32_t GetMonthlyCount(int16_t index);
  virtual void SetMonthlyCount(int16_t index, int16_t value);
  virtual void AddMonthlyCount(int16_t index, int16_t amount) final;
  virtual int32_t GetZonePopulation(int16_t index);
  virtual void SetZonePopulation(int16_t index, int16_t value);
  virtual void AddZonePopulation(int16_t index, int16_t amount);
  virtual int32_t GetPopulationGain();
  virtual void SetPopulationGain(int32_t value);
  virtual void AddPopulationGain(int32_t amount);
  virtual int32_t GetPopulationLoss();
  virtual void SetPopulationLoss(int32_t value);
  virtual void AddPopulationLoss(int32_t amount);
  virtual int32_t GetSpareTotal();
  virtual void SetSpareTotal(int32_t value);
  virtual void AddSpareTotal(int32_t amount);
  virtual int32_t GetPowerLoad();
  virtual void SetPowerLoad(int32_t value);
  virtual void AddPowerLoad(int32_t amount);
  virtual int32_t GetPowerCapacity();
  virtual void SetPowerCapacity(int32_t value);
  virtual void AddPowerCapacity(int32_t amount);
  virtual int32_t GetWaterLoad();
  virtual void SetWaterLoad(int32_t value);
  virtual void AddWaterLoad(int32_t amount);
  virtual int32_t GetHistory(int32_t series, int32_t index);
  virtual int32_t** GetHistoryTable();
  virtual int32_t GetStatistic(int32_t series);
  virtual int32_t* GetStatisticTable();
  virtual void SetHistory(int32_t series, int32_t index, int32_t value);
  virtual void AddHistory(int32_t series, int32_t index, int32_t amount);
  virtual void SetStatistic(int32_t series, int32_t value);
  virtual void AddStatistic(int32_t series, int32_t amount);
  virtual int32_t GetPollutionTotal();
  virtual void SetPollutionTotal(int32_t value);
  virtual void AddPollutionTotal(int32_t amount) final;
  virtual int32_t GetTrafficTotal();
  virtual void SetTrafficTotal(int32_t value);
  virtual void AddTrafficTotal(int32_t amount) final;
  virtual int32_t GetLandValueTotal();
  virtual void SetLandValueTotal(int32_t value);
  virtual void AddLandValueTotal(int32_t amount) final;
  virtual int32_t GetCrimeTotal();
  virtual void SetCrimeTotal(int32_t value);
  virtual void AddCrimeTotal(int32_t amount) final;
  virtual int32_t GetPopulationShare();
  virtual void SetPopulationShare(int32_t value);
  virtual void AddPopulationShare(int32_t amount);
  virtual int32_t MapSharedBlock();
  virtual void PublishSharedBlock();
  virtual void AddExpenseByTool(int32_t id, int32_t amount);
  virtual int32_t GetExpenseTotalA();
  virtual int32_t GetExpenseTotalB();
  virtual int32_t GetExpenseTotalC();
  virtual void SetNameN(int32_t length, const char* text);
  virtual void SetName(const char* text);
  virtual void StartTimer(time_t start, double seconds);
  virtual void ClearTimer();
  virtual int32_t TimerExpired();
  virtual int32_t GetCitizenDemand(CCity* city);
  virtual int32_t Serialize(int32_t reading, DataStream* stream);
  virtual int32_t TakeMessage200Count();
  // How many acknowledgements came since the last take (at most 255).
  int32_t TakeAckCount() {
    const int32_t n = m_nAckCount;
    m_nAckCount = 0;
    return n;
  }
  virtual int32_t IsReady();
  virtual void ClearFlag1C();
  virtual int32_t CallLogout();
  virtual void CreateStatisticTables();
  virtual void ResetBudget();
  virtual int32_t GetOrdinanceValue(int32_t ordinance);

  // The names the client's code knows these fields by.
  int32_t GetValue28() { return int32_t(GetAuxValue()); }  // 1 after each client simulation step
  void SetValue28(int32_t value) { SetAuxValue(uint32_t(value)); }
  int32_t GetValue170() { return GetBondAux(); }  // the rates of the outstanding bonds, summed
  void AddValue170(int32_t amount) { AddBondAux(amount); }
  int32_t GetValue174() { return GetRow14Extra(); }
  int32_t GetValueCC4() { return GetSpareTotal(); }  // the worth the client city last computed
  void SetValueCC4(int32_t value) { SetSpareTotal(value); }
  int32_t GetValueCC8() { return GetPowerLoad(); }

  // Set when the own player's budget changed on the client (the industry
  // rates); the game controller sends the budget at the end of the month and
  // clears it. Not saved.
  bool IsBudgetChanged() const { return m_bBudgetChanged != 0; }
  void SetBudgetChanged(bool changed) { m_bBudgetChanged = changed ? 1 : 0; }

  // The citizens' most pressing want from the city-wide values it depends on
  // (GetCitizenDemand gathers them from the city): an index into the
  // newspaper's want stories, or -1.
  int32_t CitizenDemandFrom(uint32_t totalTaxBase, uint32_t edgeLinks0, uint32_t edgeLinks1);

 protected:
  void Init(uint8_t number);

  void* m_pSharedBlock = nullptr;
  uint8_t m_nNumber = 0;
  char m_szName[kPlayerNameBlock] = {};
  uint32_t m_nTag = 0;
  uint32_t m_bLoggedIn = 0;
  uint8_t m_nAckCount = 0;
  uint32_t m_bChecksumSent = 0;
  uint32_t m_bValidated = 0;
  uint32_t m_bValidationIn = 0;
  uint32_t m_bLoggingIn = 0;
  uint32_t m_nAuxValue = 0;
  uint32_t m_nFlags = 0;
  BudgetTable m_budget;
  int32_t m_anSpareValues[kPlayerSpareValues] = {};
  int32_t m_anBonds[kPlayerBonds] = {};
  int32_t m_nBondCount = 0;
  int32_t m_nBondAux = 0;
  int32_t m_nRow14Extra = 0;
  int32_t m_anMonthlyCounts[kPlayerMonthlyCounts] = {};
  int32_t m_anZonePopulation[kPlayerZonePopulations] = {};
  int32_t m_nPopulationGain = 0;
  int32_t m_nPopulationLoss = 0;
  int32_t m_nPopulation = 0;
  int32_t m_nTaxBase = 0;
  int32_t m_nFunds = 0;
  int32_t m_nLand = 0;
  int32_t m_anBuildingCount[kPlayerTileIds] = {};
  int32_t m_anBuildingCountB[kPlayerTileIds] = {};
  int32_t m_nExpenseTotalA = 0;
  int32_t m_nExpenseTotalB = 0;
  int32_t m_nExpenseTotalC = 0;
  int32_t m_anCounts[kPlayerMessageTypes] = {};
  int32_t m_nSpareTotal = 0;
  int32_t m_nPowerLoad = 0;
  int32_t m_nPowerCapacity = 0;
  int32_t m_nWaterLoad = 0;
  time_t m_tTimerStart = 0;
  double m_dTimerSeconds = 0;
  int32_t m_nPollutionTotal = 0;
  int32_t m_nTrafficTotal = 0;
  int32_t m_nLandValueTotal = 0;
  int32_t m_nCrimeTotal = 0;
  int32_t m_history[kGraphSeries][kGraphPoints] = {};
  int32_t* m_apHistory[kGraphSeries] = {};
  int32_t m_statistics[kGraphSeries] = {};
  int32_t m_nPopulationShare = 0;
  uint32_t m_bBudgetChanged = 0;
};

// The adders the month's passes call at every tile, defined here so that they
// inline: they are final, so a call through a CPlayer binds directly.
inline void CPlayer::AddLand(int32_t amount) { m_nLand += amount; }
inline void CPlayer::AddBuildingCount(int32_t id, int32_t amount) {
  if (id >= 0 && id < kPlayerTileIds) m_anBuildingCount[id] += amount;
}
inline uint8_t CPlayer::GetNumber() { return m_nNumber; }
inline void CPlayer::AddMonthlyCount(int16_t index, int16_t amount) {
  if (index >= 0 && index < kPlayerMonthlyCounts) m_anMonthlyCounts[index] += amount;
}
inline void CPlayer::AddPollutionTotal(int32_t amount) { m_nPollutionTotal += amount; }
inline void CPlayer::AddTrafficTotal(int32_t amount) { m_nTrafficTotal += amount; }
inline void CPlayer::AddLandValueTotal(int32_t amount) { m_nLandValueTotal += amount; }
inline void CPlayer::AddCrimeTotal(int32_t amount) { m_nCrimeTotal += amount; }
