/*
 * Builds two cities, a simulator, a game object and a controller, wires them together with plain
 * pointers and takes them down in a fixed order. StartSession and EndSession bracket a connection;
 * UpdatePass either runs a requested simulation step or lets the controller poll. The client city
 * is brought up to date as the mirror's map plus the unconfirmed commands: RefreshCityFromMirror
 * first, then ReapplyPending, since the copy knows nothing of pending edits.
 */
#include "client/core/client_core.h"

#include <poll.h>

#include "client/core/client_mgr.h"
#include "client/core/client_step.h"
#include "client/core/game_controller.h"
#include "engine/simulator.h"
#include "platform/process.h"

ClientCore::ClientCore(client::MainWindowPort* window, ClientCoreConfig config)
    : m_pWindow(window), m_config(std::move(config)) {
  // A failed load only records the error: the other objects are still built, so the accessors and
  // the destructor find them, and Ready() gives false.
  const std::filesystem::path hostiles =
      m_config.hostilesPath.empty() ? plat::DataDir() / "hostiles.db" : m_config.hostilesPath;
  // The footprints of the buildings: the same table as the server's.
  if (m_tiles.Load(hostiles) == 0) m_error = "Could not read the file 'hostiles.db': " + m_tiles.LastErrorText();
  if (m_config.costs) {
    m_pCity = std::make_unique<CClientCity>(*m_config.costs);
    m_pMirror = std::make_unique<CMirrorCity>(m_pCity.get(), *m_config.costs);
  } else {
    m_pCity = std::make_unique<CClientCity>();
    // The mirror takes the table the client city has just loaded, so the city must be made first.
    m_pMirror = std::make_unique<CMirrorCity>(m_pCity.get(), m_pCity->Costs());
  }
  m_pCity->SetSharedBlockTag(m_config.sharedTag);
  m_things.SetCity(m_pCity.get());
  m_pMirror->SetSharedBlockTag(m_config.sharedTag);
  m_pSimulator = std::make_unique<CSimulator>(m_config.news);
  m_pSimulator->m_ptheCity = m_pMirror.get();
  m_pMirror->m_pSimulator = m_pSimulator.get();
  m_pGame = std::make_unique<CClientGame>();
  m_pGame->SetWindow(window);
  m_pGame->SetCity(m_pMirror.get());
  // The engine's one player list is this client's roster.
  g_pPlayerList = m_pGame.get();
  m_pController = std::make_unique<CGameController>(*this);
  m_pending.SetLog([this](const std::string& line, int32_t category) {
    if (DebugLog) DebugLog(line, category);
  });
  const bool layers = m_pCity->InitNewCity() == 1 && m_pMirror->InitNewCity() == 1;
  if (!layers && m_error.empty()) m_error = "The cities' layers could not be made";
  m_bReady = m_error.empty();
}

ClientCore::~ClientCore() {
  RunFlag.store(0);
  // Uses the controller and the simulator, so it must run before either is reset.
  EndSession();
  m_pController.reset();
  // Cleared only while it still points at this object's game; another roster set since then stays.
  if (g_pPlayerList == m_pGame.get()) g_pPlayerList = nullptr;
  // The client city first, then the mirror that shares its layers.
  m_pCity->FreeLayers();
  m_pMirror->FreeLayers();
  m_pMirror->m_pSimulator = nullptr;
  m_pSimulator.reset();
  m_pGame.reset();
  m_pMirror.reset();
  m_pCity.reset();
}

void ClientCore::StartSession(std::unique_ptr<ClientMgr> manager) {
  if (m_pConnMgr) EndSession();
  m_pController->ResetSession();
  std::lock_guard<std::recursive_mutex> lock(m_pController->Lock());
  m_pConnMgr = std::move(manager);
  RunFlag.store(1);
  m_pController->SetConnected(m_pConnMgr != nullptr);
}

void ClientCore::EndSession() {
  m_pController->SetConnected(false);
  std::unique_ptr<ClientMgr> mgr;
  {
    // Not while the update thread polls or another thread sends.
    std::lock_guard<std::recursive_mutex> lock(m_pController->Lock());
    // Only the move happens under the lock; Shutdown runs after its release, so it does not hold
    // up threads that need the lock.
    mgr = std::move(m_pConnMgr);
  }
  if (mgr) mgr->Shutdown();
  mgr.reset();
  m_pController->ResetSession();
  m_pending.Clear();
  // Drops a step still requested, which the next UpdatePass would otherwise run without a session.
  m_pSimulator->SimulatorState = kSimulatorIdle;
}

void ClientCore::UpdatePass() {
  if (m_pSimulator->SimulatorState == kSimulatorStepRequested) {
    RunClientSimulationStep(*this);
  } else {
    m_pController->OnIdle();
  }
}

bool ClientCore::WaitForInput(uint32_t timeoutMs) {
  // Work already queued here does not make the descriptor readable, so poll could sleep through
  // it.
  if (m_pController->ReceivedCount() > 0 || m_pSimulator->SimulatorState == kSimulatorStepRequested) return true;
  const int fd = m_pConnMgr ? m_pConnMgr->WaitFd() : -1;
  // With no descriptor the call returns at once, without waiting out timeoutMs.
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  // A hang-up or error on the descriptor also counts as input; an interrupted poll gives false.
  return ::poll(&p, 1, int(timeoutMs)) > 0;
}

void ClientCore::RefreshCityFromMirror() {
  std::lock_guard<std::recursive_mutex> city(m_csCity);
  std::lock_guard<std::recursive_mutex> mirror(m_pMirror->Mutex());
  m_pMirror->CopyToLocal();
}

void ClientCore::ReapplyPending() {
  const uint8_t me = PlayerNumber();
  CClientCity* city = m_pCity.get();
  m_pending.Reapply([this, me, city](uint16_t opcode, const uint8_t* data, uint32_t size) {
    m_pController->ApplyCommand(opcode, data, size, me, city);
  });
}

int32_t ClientCore::VerifyCommandBatch(const int32_t* ids, uint32_t count) {
  std::lock_guard<std::recursive_mutex> lock(m_pMirror->Mutex());
  return m_pending.VerifyBatch(ids, count, [this](uint16_t opcode, const uint8_t* data, uint32_t size) {
    m_pController->ApplyConfirmed(opcode, data, size);
  });
}

NetResult ClientCore::SendToServer(RLEConnBuf* msg) {
  // The message is used up on this path too, so the caller must not touch it after NET_GONE.
  if (!m_pConnMgr) {
    if (msg) msg->Release();
    return NET_GONE;
  }
  return m_pConnMgr->SendMsg(msg);
}
