// The end-of-turn exchange: the month's end, the client step's request, the
// band check and the repair of the bands that differ.
#include <algorithm>
#include <cstring>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "engine/simulator.h"
#include "net/message_types.h"

namespace {

// Closes each turn and keeps the client city in step with the mirror. The end of a month settles
// logins and funds, copies the mirror into the client city on the pipe link or publishes the
// newspaper otherwise, and then sends a changed budget. Between months, band checksums are
// compared and the differing bands reported, and repaired bands are carried over to the client
// city. Disaster notices leave flags and a map cell that the month's end picks up on the pipe
// link. Each refresh from the mirror is followed by reapplying the commands still pending.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The newspaper story of the citizens' most pressing want.
const char* DemandStory(int32_t index) {
  // Indexes 0 and 1 have no story. The keys are padded with '#' to eight characters, like those of
  // the inventions.
  static const char* const kKeys[13] = {nullptr,    nullptr,    "noschool", "nowater#", "nofireco",
                                        "nocops##", "notrans#", "lowpower", "nohosp##", "marina##",
                                        "stadium#", "zoo#####", "park####"};
  return index >= 0 && index < 13 ? kKeys[index] : nullptr;
}

}  // namespace

// Both ways out clear m_bEndOfMonth and release the city data mutex, including the early one taken
// when there is no own player yet.
void CGameController::OnEndOfMonth(uint32_t mask) {
  CClientGame& game = m_core.Game();
  CMirrorCity& mirror = m_core.Mirror();
  if (game.OwnPlayer() == nullptr) {
    m_bEndOfMonth = false;
    ReleaseCityDataMutex();
    return;
  }
  m_bLoggedIn = true;
  ++m_nEndsOfMonth;
  std::vector<std::string> left;
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    for (uint8_t n = 1; n <= 4; ++n) {
      if (!game.HasPlayer(n)) continue;
      CPlayer* p = game.GetPlayerByNumber(n);
      // Each player has one byte of the mask, the lowest for player 1, and any nonzero value means
      // present. 0x00010001 keeps players 1 and 3 logged in.
      if (((mask >> (8 * (n - 1))) & 0xFF) != 0) {
        p->Login();
        NoteSeenInGame(p);
      } else if (p->IsLoggedIn()) {
        left.push_back(std::string(p->GetName()) + " has left the game.");
        p->Logout();
      }
    }
  }
  for (const std::string& text : left) Notice(client::kNoticeNetworkMessage, text);

  // Called with an empty batch. The amount it returns comes off the confirmed funds before they
  // are shown.
  m_nConfirmedFunds -= m_core.VerifyCommandBatch(nullptr, 0);
  RefreshFunds(m_nConfirmedFunds);
  // Records the server skipped are never confirmed: a turn later they go.
  m_core.Pending().EndOfTurn();

  client::MainWindowPort* w = m_core.Window();
  if (m_bOnPipeLink) {
    {
      // The idle update reads it (the status line's demand) under this lock.
      std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
      if (CPlayer* own = game.OwnPlayer()) own->SetValue28(1);
    }
    if (TakeDisasterNotice()) {
      if ((FireRequested.load() || FloodRequested.load()) && m_bAutoGoto && w) {
        w->PostEffect(client::ViewEffect::kAutoGoto, int32_t(mirror.m_nDisasterX), int32_t(mirror.m_nDisasterY));
      }
      if (w && (mirror.m_nDisastersStarted & 1)) w->PostEffect(client::ViewEffect::kEarthquake);
      if (w && (mirror.m_nDisastersStarted & 8)) w->PostEffect(client::ViewEffect::kHurricane);
      mirror.m_nDisastersStarted &= ~0x0Fu;
      // The client step never runs on this link: the requests end here.
      FireRequested.store(false);
      FloodRequested.store(false);
    }
    {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
      m_core.City().SyncSharedCity();
      mirror.SyncSharedCity();
      // The order matters. The shared cities are synced first, the client city is then rebuilt
      // from the mirror, and the pending commands are laid on top last; reapplied any earlier, the
      // rebuild would wipe them out.
      m_core.RefreshCityFromMirror();
      ReleaseCityDataMutex();
      m_core.ReapplyPending();
    }
    if (w) w->PostEffect(client::ViewEffect::kRedrawAll);
    {
      std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
      for (CPlayer* p : game.GetPlayers()) p->PublishSharedBlock();
    }
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    mirror.UpdateMonthly();
    // The month's new vehicles, next to the places the month just counted.
    m_core.Things().SpawnThings(mirror);
  } else {
    CPlayer* own = game.OwnPlayer();
    if (own->GetValue28() != 0) {
      if (const char* key = DemandStory(own->GetCitizenDemand(&mirror))) QueueStory(key, own->GetName());
    }
    m_core.Simulator().PublishNewspaper();
  }
  ReleaseCityDataMutex();
  m_bEndOfMonth = false;

  if (game.OwnPlayer()->IsBudgetChanged()) {
    SendBudget();
    game.OwnPlayer()->SetBudgetChanged(false);
  }
  CSimulator& sim = m_core.Simulator();
  if (sim.IsNewsSignalled()) {
    sim.GetNewspaper().PrimeNewsSemaphore();
    if (w) w->PostCommand(client::kCommandNewspaper);
  }
  const int32_t yearEnd = m_bOnPipeLink ? 11 : 0;
  if (!m_bAutoBudget && (mirror.m_nDisastersStarted & 0x0F) == 0 && mirror.GetMonth() == yearEnd && w) {
    w->PostCommand(client::kCommandBudget);
  }
  if (w) w->PostEffect(client::ViewEffect::kRedrawAll);
}

// Only leaves a request in SimulatorState, so no simulation runs in this call.
void CGameController::OnSimulateStep() {
  if (m_bOnPipeLink) return;
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    if (CPlayer* own = m_core.Game().OwnPlayer()) own->SetValue28(0);
  }
  m_core.Simulator().SimulatorState = kSimulatorStepRequested;
}

// Sends the list of differing bands and keeps count of how often the mirror disagrees. The body is
// a four-byte count, two bytes per pair and two zero bytes, so three pairs take 12 bytes. On the
// pipe link six zero bytes stand for an empty list.
void CGameController::CheckCityValidation() {
  std::vector<uint8_t> body;
  if (m_bOnPipeLink) {
    body.assign(6, 0);
  } else {
    CMirrorCity& mirror = m_core.Mirror();
    uint32_t n = 0;
    {
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
      const BandList* list = mirror.VerifyBandChecksums(m_validation.data());
      n = list ? std::min<uint32_t>(list->count, kMaxBandPairs) : 0;
      body.assign(4 + 2 * n + 2, 0);
      std::memcpy(body.data(), &n, 4);
      if (n > 0) std::memcpy(body.data() + 4, list->pairs, 2 * n);
    }
    // One clean check forgets all earlier differences and arms the warning again.
    if (n == 0) {
      m_nUnreliable = 0;
      m_bArmed = true;
      ++m_nCleanChecks;
    } else {
      m_nUnreliable += int32_t(n);
    }
    // The count adds up over successive checks with differences. Disarming lets the warning appear
    // once, until a clean check arms it again.
    if (m_bArmed && m_nUnreliable > kUnreliableBands) {
      m_bArmed = false;
      Notice(client::kNoticeNetworkMessage, "Connection to Server Has Become Unreliable");
      if (ClientMgr* mgr = m_core.ConnMgr()) mgr->MarkClosed();
    }
  }
  SendMessage(MSG_VALIDATION_DATA, -1, uint32_t(body.size()), body.data());
}

bool CGameController::OnMapBlocks(const uint8_t* body, uint32_t length) {
  CMirrorCity& mirror = m_core.Mirror();
  // The bands of a shared city are the server's own (some of them mapped
  // read-only here): a band message never writes them.
  if (length != kMapBandsBytes || mirror.SharesServerCity()) return false;
  std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
  return mirror.ApplyMapBand(body, length);
}

// Does nothing unless a repair is pending, so it may be called freely. The flag is cleared before
// the copying starts.
void CGameController::RefreshAfterRepair() {
  if (!m_bRepairsPending) return;
  m_bRepairsPending = false;
  // The repaired bands reach the client city now, not a month later.
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    m_core.RefreshCityFromMirror();
    m_core.ReapplyPending();
  }
  if (client::MainWindowPort* w = m_core.Window()) w->PostEffect(client::ViewEffect::kRedrawAll);
}

// Kinds 2 and 4 set the fire and flood requests; kinds 1 and 8 are kept as bits in
// m_nDisastersStarted, where OnEndOfMonth tests the same values.
void CGameController::OnDisasterNotice(const uint8_t* body, uint32_t length) {
  if (length < 12) return;
  const uint32_t kind = LoadU32(body);
  CMirrorCity& mirror = m_core.Mirror();
  std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
  m_bDisasterNotice.store(true);
  if (kind == 2) FireRequested.store(true);
  if (kind == 4) FloodRequested.store(true);
  if (kind == 1 || kind == 8) mirror.m_nDisastersStarted |= kind;
  // Kept on the map: the step and the view use it as a cell.
  mirror.m_nDisasterX = std::min<uint32_t>(LoadU32(body + 4), kMapSize - 1);
  mirror.m_nDisasterY = std::min<uint32_t>(LoadU32(body + 8), kMapSize - 1);
}
