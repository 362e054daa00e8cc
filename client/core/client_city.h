// The city the player sees and edits: the client's own copy, on which the
// player's commands are applied at once, before the server has confirmed
// them. It adds the player's funds, the cost table, cost-checked versions of
// every edit (refused with an error code, charged from the funds), the tool
// estimates, the advisors, the worth of the city or a player, and the mapping
// of the server's shared sections on the server's machine.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/city.h"
#include "engine/edit_price.h"

class CPlayer;
namespace plat {
class SharedMemory;
}

class CClientCity : public CCity {
 public:
  static constexpr int32_t kStartingFunds = 25000;

  // The cost table comes from the data folder's "COST.DB" (a missing file:
  // every key at 0, so every edit is free).
  CClientCity();
  explicit CClientCity(const CostTable& costs);
  ~CClientCity() override;

  // ---- Overrides of the city's slots ----
  int32_t GetCityWorth(int32_t player) override;
  void UpdateCityWorth() override;
  // The client never opens micro records (the mirror does).
  int32_t CreateMicroRecord(int16_t x, int16_t y, uint8_t tile) override;
  void FreeLayers() override;
  // Subway pieces are chosen as the server chooses them, so that the copies
  // of the city show the pieces the server laid.
  void FixSubway(int16_t x, int16_t y) override;

  // ---- Added slots, in order ----
  virtual BudgetTable* GetClientExtra();
  virtual int32_t BuyLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply);
  virtual int32_t SellLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply);
  using CCity::ZoneArea;
  virtual int32_t ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t owner,
                           int32_t apply);
  virtual int32_t BuildNetworkLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t owner,
                                   int32_t apply);
  virtual int32_t BuildHighway(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply);
  using CCity::PlaceBuilding;
  virtual int32_t PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner, int32_t apply);
  virtual int32_t AddOnRamp(int16_t x, int16_t y, uint8_t owner, int32_t apply);
  using CCity::RaiseLand;
  virtual int32_t RaiseLand(int16_t x, int16_t y, uint8_t owner, int32_t apply);
  using CCity::LowerLand;
  virtual int32_t LowerLand(int16_t x, int16_t y, uint8_t owner, int32_t apply);
  using CCity::BuildTunnel;
  virtual int32_t BuildTunnel(int16_t x, int16_t y, uint8_t owner, int32_t apply);
  // On the server's machine: the city-wide blocks and the 64 by 64 and 32 by
  // 32 layers become the server's mappings. False (nothing switched) when a
  // block is missing or smaller than it must be.
  virtual bool MapSharedSections();

  // ---- Called directly ----
  using CCity::Demolish;
  int32_t Demolish(int16_t x, int16_t y, uint8_t owner, int32_t underground, int32_t apply);
  using CCity::AddTrees;
  int32_t AddTrees(int16_t x, int16_t y, uint8_t owner, int32_t apply);
  using CCity::AddWater;
  int32_t AddWater(int16_t x, int16_t y, uint8_t owner, int32_t apply);

  // The cost a tool would charge over a line or rectangle (tool feedback);
  // nothing changes.
  int32_t EstimateCost(uint32_t key, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner);
  // The tunnel's cost, or 0 with the error code set.
  int32_t CheckTunnelRoute(int16_t x, int16_t y, uint8_t owner);
  // Cells with both coordinates in 1..127 whose building tile is tile.
  int32_t CountTiles(uint8_t tile);

  // The advisors: the string id of their advice for the own player and a
  // copy of its 16 budget rows. AdviceText gives the text of an id.
  int32_t GetTaxAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetOrdinanceAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetBondAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetPoliceAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetFireAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetHospitalAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetEducationAdvice(CPlayer* player, const BudgetRecord* rows);
  int32_t GetTransportAdvice(CPlayer* player, const BudgetRecord* rows);
  static const char* AdviceText(int32_t id);

  int32_t GetCost(uint32_t key) const { return m_costs.Get(key); }
  CostTable& Costs() { return m_costs; }
  const CostTable& Costs() const { return m_costs; }
  void SetDemands(int16_t residential, int16_t commercial, int16_t industrial);

  int32_t GetFunds() const { return m_nFunds; }
  void SetFunds(int32_t funds) { m_nFunds = funds; }
  int32_t GetLastCost() const { return m_nLastCost; }
  int32_t GetCityWorthValue() const { return m_nCityWorth; }
  bool SharesServerCity() const { return m_bSharedSections; }

 protected:
  // Opens one of the server's blocks; null (reason traced) when it is missing or too small.
  uint8_t* MapSection(const char* name, size_t bytes, bool writable);
  // Worth over counts n(id) with the first value.
  int32_t Worth(uint32_t first, const std::function<int32_t(int)>& count);
  void SetChangedRect(int x1, int y1, int x2, int y2);

  CostTable m_costs;
  int32_t m_nFunds = kStartingFunds;
  int32_t m_nLastCost = 0;
  int32_t m_nCityWorth = 0;
  bool m_bSharedSections = false;
  std::vector<std::unique_ptr<plat::SharedMemory>> m_sections;
};
