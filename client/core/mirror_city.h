// The city as the server has confirmed it. The server's executed commands
// and map data are applied here; at each refresh its map is copied into the
// client city, on which the player's unconfirmed commands are then applied
// again. On a remote client it owns its map layers; on the server's machine
// it maps the server's named sections instead. It shares with its client
// city (its local city) the 64 by 64 and 32 by 32 layers, the 16-bit work
// layer, the contract list, the two economy blocks and the budget table.
#pragma once
#include <mutex>

#include "client/core/client_city.h"

class CMirrorCity : public CClientCity {
 public:
  static const uint16_t kInventionYears[kInventions];

  explicit CMirrorCity(CClientCity* local);
  CMirrorCity(CClientCity* local, const CostTable& costs);
  ~CMirrorCity() override;

  // ---- Overrides ----
  BudgetRecord* GetBudgetTable() override;
  int32_t CreateMicroRecord(int16_t x, int16_t y, uint8_t tile) override;
  // Own 128 by 128 layers, labels and micro records; the shared layers are
  // the local city's, which must have its layers already.
  int32_t CreateLayers() override;
  void FreeLayers() override;
  BudgetTable* GetClientExtra() override { return nullptr; }
  // The server's sections on this machine: "SharedMemoryCity", the local
  // city's sections, and the ten map sections read and write. False when a
  // section is missing or too small; the mirror then keeps its own layers.
  bool MapSharedSections() override;

  // ---- Added ----
  virtual void ClearCell(int16_t x, int16_t y, int32_t);
  virtual uint32_t GetLocalBudgetMonthA(int32_t row, int32_t month);
  virtual void SetLocalBudgetMonthA(int32_t row, int32_t month, uint32_t value);
  virtual void AddLocalBudgetMonthA(int32_t row, int32_t month, uint32_t amount);
  virtual uint32_t GetLocalBudgetMonthB(int32_t row, int32_t month);
  virtual void SetLocalBudgetMonthB(int32_t row, int32_t month, uint32_t value);
  virtual void AddLocalBudgetMonthB(int32_t row, int32_t month, uint32_t amount);
  virtual uint32_t GetLocalBudgetFieldA(int32_t row);
  virtual void SetLocalBudgetFieldA(int32_t row, uint32_t value);
  virtual void AddLocalBudgetFieldA(int32_t row, uint32_t amount);
  virtual uint32_t GetLocalBudgetFieldB(int32_t row);
  virtual void SetLocalBudgetFieldB(int32_t row, uint32_t value);
  virtual void AddLocalBudgetFieldB(int32_t row, uint32_t amount);
  virtual uint32_t GetLocalBudgetFieldC(int32_t row);
  virtual void SetLocalBudgetFieldC(int32_t row, uint32_t value);
  virtual void AddLocalBudgetFieldC(int32_t row, uint32_t amount);
  virtual uint32_t GetLocalBudgetFieldD(int32_t row);
  virtual void SetLocalBudgetFieldD(int32_t row, uint32_t value);
  virtual void AddLocalBudgetFieldD(int32_t row, uint32_t amount);

  // The mirror's lock: held while a command is numbered, while land tools
  // read the mirror, and for every change of the mirror and of the engine's
  // process-wide values (see client/core/client_core.h).
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }
  std::recursive_mutex& Mutex() { return m_lock; }

  // The mirror's eight map layers, the micro records, the first 50 labels and
  // the flag word into the local city; CopyFromLocal the other way.
  void CopyToLocal();
  void CopyFromLocal();

  CClientCity* LocalCity() { return m_pLocal; }

 private:
  void ShareWithLocal();

  CClientCity* m_pLocal;
  std::recursive_mutex m_lock;
};
