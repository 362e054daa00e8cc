#include "client/core/client_step.h"

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "engine/player.h"
#include "engine/random.h"
#include "engine/simulator.h"

namespace {

// The own player's budget rows (field B) and rates swapped for the record's
// while the month runs; a value the month's run left as it found it goes
// back to the player's choice.
class OwnBudgetForTheMonth {
 public:
  OwnBudgetForTheMonth(ClientCore& core, std::optional<CGameController::OwnRecordBudget> record)
      : m_core(core), m_record(record) {
    if (!m_record) return;
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    CPlayer* own = m_core.Game().OwnPlayer();
    if (own == nullptr) {
      m_record.reset();
      return;
    }
    BudgetTable* table = own->GetBudgetTableAddress();
    for (int r = 0; r < kBudgetRows; ++r) {
      m_chosen.rows[size_t(r)] = own->GetBudgetFieldB(r);
      own->SetBudgetFieldB(r, m_record->rows[size_t(r)]);
    }
    for (int i = 0; i < kBudgetRates; ++i) {
      m_chosen.rates[size_t(i)] = table->m_rates[i];
      table->m_rates[i] = m_record->rates[size_t(i)];
    }
  }
  OwnBudgetForTheMonth(const OwnBudgetForTheMonth&) = delete;
  OwnBudgetForTheMonth& operator=(const OwnBudgetForTheMonth&) = delete;
  ~OwnBudgetForTheMonth() { Restore(); }

  void Restore() {
    if (!m_record) return;
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    if (CPlayer* own = m_core.Game().OwnPlayer()) {
      BudgetTable* table = own->GetBudgetTableAddress();
      for (int r = 0; r < kBudgetRows; ++r) {
        if (own->GetBudgetFieldB(r) == m_record->rows[size_t(r)]) own->SetBudgetFieldB(r, m_chosen.rows[size_t(r)]);
      }
      for (int i = 0; i < kBudgetRates; ++i) {
        if (table->m_rates[i] == m_record->rates[size_t(i)]) table->m_rates[i] = m_chosen.rates[size_t(i)];
      }
    }
    m_record.reset();
  }

 private:
  ClientCore& m_core;
  std::optional<CGameController::OwnRecordBudget> m_record;
  CGameController::OwnRecordBudget m_chosen;
};

}  // namespace

bool RunClientSimulationStep(ClientCore& core) {
  CSimulator& sim = core.Simulator();
  CGameController& controller = core.Controller();
  CMirrorCity& mirror = core.Mirror();
  client::MainWindowPort* window = core.Window();
  sim.SimulatorState = kSimulatorStepRunning;
  bool earthquake = false;
  bool hurricane = false;
  {
    // The month runs under the mirror's lock: it owns the engine's values.
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    {
      // The server began the month with the funds of the turn's record; the
      // own player's may differ here (the turn's grants counted again, last
      // turn's refresh when the step comes before this turn's), and a money
      // contract's validity depends on them.
      std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
      const std::optional<int32_t> funds = controller.TakeOwnRecordFunds();
      if (CPlayer* own = core.Game().OwnPlayer(); own && funds) own->SetFunds(*funds);
    }
    // The month runs on the own budget the server ran it on (the record's),
    // not on the rates the player chose here since: a budget sent after the
    // server's input window, the rates the City Info window sends at the
    // month's end, a rate the server clamped. The choices come back after.
    OwnBudgetForTheMonth budget(core, controller.TakeOwnRecordBudget());
    const uint32_t seed = controller.TurnValue();
    SetShiftSeed(seed);
    SetRandSeed(seed);
    mirror.m_nDisasterX = uint32_t(Rand(126) % 126);
    mirror.m_nDisasterY = uint32_t(Rand(126) % 126);
    if (mirror.m_nDisastersStarted & 1) {
      mirror.Earthquake();
      earthquake = true;
    }
    const int32_t x = int32_t(mirror.m_nDisasterX), y = int32_t(mirror.m_nDisasterY);
    if (controller.FireRequested.exchange(false) && mirror.StartFire()) {
      mirror.m_nDisastersStarted |= 2;
      if (window && controller.AutoGoto()) window->PostEffect(client::ViewEffect::kAutoGoto, x, y);
      if (window) window->PostEffect(client::ViewEffect::kFire, x, y);
    }
    if (controller.FloodRequested.exchange(false)) {
      // As the server does: the flood counts as running once it was asked for.
      mirror.StartFlood();
      mirror.m_nDisastersStarted |= 4;
      if (window && controller.AutoGoto()) window->PostEffect(client::ViewEffect::kAutoGoto, x, y);
      if (window) window->PostEffect(client::ViewEffect::kFlood, x, y);
    }
    if (mirror.m_nDisastersStarted & 8) {
      mirror.StartHurricane();
      hurricane = true;
    }
    mirror.UpdateMonthly();
    for (int32_t i = 0; i < controller.CyclesPerTurn(); ++i) sim.SimCycle();
    budget.Restore();
    {
      std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
      if (CPlayer* own = core.Game().OwnPlayer()) own->SetValue28(1);
    }
    mirror.SetBitsChanged();
    mirror.SetTileChanged();
    mirror.SetZoneByteChanged();
    mirror.SetTerrainChanged();
    mirror.SetAltitudeChanged();
    mirror.SetOwnerChanged();
    mirror.SetUnderChanged();
  }
  if (window && earthquake) window->PostEffect(client::ViewEffect::kEarthquake);
  if (window && hurricane) window->PostEffect(client::ViewEffect::kHurricane);
  {
    std::lock_guard<std::recursive_mutex> cityLock(core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    core.RefreshCityFromMirror();
    core.ReapplyPending();
    // The month's new vehicles, next to the places the month just counted.
    core.Things().SpawnThings(mirror);
  }
  if (window) window->PostEffect(client::ViewEffect::kRedrawAll);
  sim.SimulatorState = kSimulatorIdle;

  // The server's band table of this turn, then the check.
  while (!controller.ValidationReceived()) {
    if (core.RunFlag.load() == 0) return false;
    ClientMgr* mgr = core.ConnMgr();
    if (mgr == nullptr || mgr->IsClosed()) return false;
    controller.OnIdle();
    if (!controller.ValidationReceived()) core.WaitForInput(10);
  }
  controller.CheckCityValidation();
  controller.ClearValidationReceived();
  return true;
}
