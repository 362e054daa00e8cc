// The simulator: one SimCycle call is one cycle of a fixed 25-phase schedule,
// 25 cycles make a game month. It owns the newspaper of the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/newspaper.h"

class CCity;
class CPlayer;
class DataStream;

// Population thresholds of the growth levels, with a terminating 0.
extern const uint32_t GrowthThresholds[11];
// The zone scan's trip length.
constexpr int32_t TRIPDIST = 100;

enum SimulatorStateValue : int32_t {
  kSimulatorIdle = 0,
  kSimulatorStepRequested = 1,
  kSimulatorStepRunning = 2,
};

class CSimulator {
 public:
  // The game's newspaper folder and kernel-object names unless told otherwise.
  explicit CSimulator(NewspaperConfig news = NewspaperConfig::Game());
  CSimulator(const CSimulator&) = delete;
  CSimulator& operator=(const CSimulator&) = delete;

  // ---- The virtual interface, in slot order ----
  virtual ~CSimulator();
  virtual int32_t GetCycle();
  virtual void SetCycle(int32_t value);
  virtual void AddCycle(int32_t value);
  virtual int16_t GetShortSetting();
  virtual void SetShortSetting(int16_t value);
  virtual int32_t GetYearEndFlag();
  virtual void SetYearEndFlag(int32_t value);
  virtual int32_t IsYearEnd();
  virtual int32_t GetPlayerBudgetMonthA(int32_t row, int32_t month, int32_t player);
  virtual void SetPlayerBudgetMonthA(int32_t row, int32_t month, int32_t value, int32_t player);
  virtual void AddPlayerBudgetMonthA(int32_t row, int32_t month, int32_t value, int32_t player);
  virtual int32_t GetPlayerBudgetMonthB(int32_t row, int32_t month, int32_t player);
  virtual void SetPlayerBudgetMonthB(int32_t row, int32_t month, int32_t value, int32_t player);
  virtual void AddPlayerBudgetMonthB(int32_t row, int32_t month, int32_t value, int32_t player);
  virtual int32_t GetPlayerBudgetFieldA(int32_t row, int32_t player);
  virtual void SetPlayerBudgetFieldA(int32_t row, int32_t value, int32_t player);
  virtual void AddPlayerBudgetFieldA(int32_t row, int32_t value, int32_t player);
  virtual int32_t GetPlayerBudgetFieldB(int32_t row, int32_t player);
  virtual void SetPlayerBudgetFieldB(int32_t row, int32_t value, int32_t player);
  virtual void AddPlayerBudgetFieldB(int32_t row, int32_t value, int32_t player);
  virtual int32_t GetPlayerBudgetFieldC(int32_t row, int32_t player);
  virtual void SetPlayerBudgetFieldC(int32_t row, int32_t value, int32_t player);
  virtual void AddPlayerBudgetFieldC(int32_t row, int32_t value, int32_t player);
  virtual int32_t GetPlayerBudgetFieldD(int32_t row, int32_t player);
  virtual void SetPlayerBudgetFieldD(int32_t row, int32_t value, int32_t player);
  virtual void AddPlayerBudgetFieldD(int32_t row, int32_t value, int32_t player);
  // -1 here; the server's simulator answers the game's difficulty (1..3).
  virtual int32_t GetDifficulty();
  virtual void SimCycle();
  // reading != 0 reads, else writes the 8-byte record; always 1.
  virtual int32_t Serialize(int32_t reading, DataStream* stream);
  virtual void UpdateHistory();
  virtual void ValidateContracts();
  virtual void ExecuteContracts();
  virtual void UpdatePopulationShares();
  virtual void MapScan(int16_t a, int16_t b);
  virtual void PollCitizens();
  virtual void MakeConditionStories();
  virtual void UpdateEconomy();
  virtual void EndMonth();
  virtual void TallyPlayerCategories(CPlayer* player);
  virtual void TallyCityTotals();

  // ---- The newspaper ----
  // Queues a story; empty player texts become player names.
  void AddStory(std::string_view key, std::string_view player1, std::string_view other1, std::string_view player2,
                std::string_view other2);
  void AddStory(std::string_view key) { AddStory(key, {}, {}, {}, {}); }
  void SignalNews();
  int32_t IsNewsSignalled() const;
  PublishResult PublishNewspaper(std::string* error = nullptr);
  Newspaper& GetNewspaper() { return *m_pNewspaper; }
  NewsContext MakeNewsContext() const;

  CCity* m_ptheCity = nullptr;  // not owned
  int32_t m_bYearEnd = 0;
  int32_t m_nReserved = 0;
  int32_t m_nCycle = 0;
  int16_t m_nShortSetting = -1;  // 65535
  // 0 idle, 1 a client step is requested, 2 the step runs; not saved.
  int32_t SimulatorState = kSimulatorIdle;

 private:
  std::unique_ptr<Newspaper> m_pNewspaper;
};
