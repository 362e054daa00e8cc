/*
 * Runs the game's turns as a state machine and carries messages between the players' links and the
 * city. RunTurnLoop calls RunState over and over, and each state does its work and picks the next
 * through SetState. PumpMessages is the one place where links, timers and login steps are served;
 * sends that wait and state changes call it again from inside, so players can log out or a quit
 * can take hold in the middle of almost any step. Wire must supply the city and simulator before
 * the loop starts. Quit, pause and save requests are flags which the pump and the loop pick up
 * later.
 */
#include "server/game_shell.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/player_list.h"
#include "engine/random.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "net/server_mgr.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/named_mutex.h"
#include "server/command_check.h"
#include "server/server_options.h"
#include "server/server_player.h"
#include "server/shell_login.h"
#include "server/shell_simulator.h"

// Counts the thresholds that the population exceeds and uses the count as the index. The
// comparison is strict: 2000 is still a Village, 2001 a Town, and 500001 passes all five and gives
// index 5, the last title.
const char* CitySizeTitle(uint32_t population) {
  static const char* const kTitles[] = {"Village", "Town", "City", "Capital", "Metropolis", "Megalopolis"};
  static const uint32_t kThresholds[] = {2000, 10000, 50000, 100000, 500000};
  int index = 0;
  for (uint32_t t : kThresholds) {
    if (population > t) ++index;
  }
  return kTitles[index];
}

// Null options become a default set. The operator starts as the silent one, so m_pOperator can be
// called before Wire has run. BeginTurn seeds both generators again each turn that has players.
CGameShell::CGameShell(std::unique_ptr<ServerOptions> options) : m_pOptions(std::move(options)) {
  if (!m_pOptions) m_pOptions = std::make_unique<ServerOptions>();
  SetShiftSeed(plat::MilliClock());
  SetRandSeed(plat::MilliClock());
  m_pMsgFactory = std::make_unique<RLEConnBufFactory>();
  m_pOperator = &m_silentOperator;
}

CGameShell::~CGameShell() = default;

// Besides copying the pointers it sets the city's pointer back to this shell. A null operator
// falls back to the silent one, which is why the calls on m_pOperator elsewhere make no null
// check.
void CGameShell::Wire(const ShellWiring& w) {
  m_pCity = w.city;
  m_pSimulator = w.simulator;
  m_pNetMgr = w.network;
  m_bPollNetwork = w.pollNetwork;
  m_startLocalClient = w.startLocalClient;
  m_clientProcessMutexName = w.clientProcessMutexName;
  m_pPipeLink = w.pipeLink;
  m_pLoop = w.loop;
  m_pOperator = w.op != nullptr ? w.op : &m_silentOperator;
  m_pCityDataMutex = w.cityDataMutex;
  m_sharedTag = w.sharedTag;
  if (m_pCity != nullptr) m_pCity->m_pGameShell = this;
}

// ---- Players and links ----

std::vector<CServerPlayer*> CGameShell::Players() {
  // Returns a fresh vector of pointers, so a loop over it does not walk the list's own container
  // while its body pumps messages or logs players out. Without a player list it is empty.
  std::vector<CServerPlayer*> out;
  if (g_pPlayerList == nullptr) return out;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) out.push_back(static_cast<CServerPlayer*>(p));
  return out;
}

// Pending logins are searched before the player list, so a connection still logging in resolves to
// the player its login holds. Null when neither knows the connection.
CServerPlayer* CGameShell::PlayerByConnection(int32_t connection) {
  for (auto& login : m_logins) {
    if (login->connection == connection && login->player != nullptr) return login->player;
  }
  if (g_pPlayerList == nullptr) return nullptr;
  return static_cast<CServerPlayer*>(g_pPlayerList->GetPlayerByConnection(connection));
}

// Flag bit 0 marks the player served over the pipe link; everyone else uses the network manager.
// Either pointer may be null, so callers test the result.
ServerMgr* CGameShell::LinkOf(CServerPlayer* player) { return player->TestFlagBit0() ? m_pPipeLink : m_pNetMgr; }

// Addresses a connection directly, without the logged-in test that SendToPlayer makes, so it also
// works where no player is logged in. The body is the number and then the reason, each four bytes,
// low byte first.
void CGameShell::SendNotice(ServerMgr* link, int32_t connection, uint32_t number, uint32_t reason) {
  if (link == nullptr) return;
  uint8_t body[8];
  bytes::StoreLE32(body, number);
  bytes::StoreLE32(body + 4, reason);
  RLEConnBuf* msg = m_pMsgFactory->NewMessage(sizeof(body));
  if (msg == nullptr) return;
  msg->m_nType = MSG_LOGOUT;
  msg->Append(body, sizeof(body));
  link->SendMsg(uint32_t(connection), msg);
}

void CGameShell::NoticeToAll(uint32_t number, uint32_t reason) {
  uint8_t body[8];
  bytes::StoreLE32(body, number);
  bytes::StoreLE32(body + 4, reason);
  for (CServerPlayer* p : Players()) {
    if (p->IsLoggedIn()) SendToPlayer(p, MSG_LOGOUT, sizeof(body), body);
  }
}

// ---- Sending and waiting ----

int32_t CGameShell::SendToPlayer(CServerPlayer* player, uint32_t type, int32_t length, const void* body) {
  // Returns 1 only when the link took the message. A player whose link is marked dead is logged
  // out here, so a caller looping over players must expect the login state to change during a
  // send.
  if (player == nullptr) return 0;
  if (player->m_bLinkDead) {
    player->Logout();
    return 0;
  }
  if (!player->IsLoggedIn()) return 0;
  ServerMgr* link = LinkOf(player);
  if (link == nullptr || length < 0) return 0;
  // A message without a body still asks for one byte of room; the append is then skipped.
  RLEConnBuf* msg = m_pMsgFactory->NewMessage(uint32_t(std::max(length, 1)));
  if (msg == nullptr) return 0;
  msg->m_nType = type;
  // Until SendMsg is called the message belongs to this method, so a failed append has to release
  // it. After SendMsg it is not touched again, even on failure.
  if (length > 0 && msg->Append(body, uint32_t(length)) != NET_OK) {
    msg->Release();
    return 0;
  }
  if (link->SendMsg(uint32_t(player->m_idConnection), msg) != NET_OK) return 0;
  player->IncCounter(int32_t(type));
  return 1;
}

// Pumps first and tests the login afterwards, because the pump may have logged the player out. The
// null message hands the link nothing new to send.
int32_t CGameShell::FlushToPlayer(CServerPlayer* player) {
  PumpMessages();
  if (!player->IsLoggedIn()) return 0;
  ServerMgr* link = LinkOf(player);
  if (link == nullptr) return 0;
  return link->SendMsg(uint32_t(player->m_idConnection), nullptr) == NET_OK ? 1 : 0;
}

// Blocks the caller but not the server: the nested pumps keep serving all links, and CountAck,
// reached from them, supplies the count that TakeMessage200Count consumes. False means that the
// player is gone or has been logged out here, so the caller must stop its exchange with that
// player.
bool CGameShell::WaitForAck(CServerPlayer* player) {
  const uint32_t start = plat::MilliClock();
  player->m_bAwaitingAck = 1;
  while (true) {
    // What has arrived is looked at first; the pump sleeps only until the
    // next message (or the limit).
    PumpMessages();
    if (!player->IsLoggedIn() || player->m_bLinkDead) {
      player->m_bAwaitingAck = 0;
      return false;
    }
    if (player->TakeMessage200Count()) {
      player->m_bAwaitingAck = 0;
      return true;
    }
    // The unsigned difference stays right when the millisecond clock wraps. With a limit of 20000
    // and 15000 already waited, the next pump may sleep at most 5000.
    const uint32_t waited = plat::MilliClock() - start;
    if (waited >= m_timings.ackMs) break;
    PumpMessages(m_timings.ackMs - waited);
  }
  // One unanswered acknowledgement ends the exchange with this player.
  player->m_bAwaitingAck = 0;
  player->m_bAckTimedOut = 1;
  BackOff(player);
  player->Logout();
  // Only a network player has a connection in this manager; the pipe player's id must not be used
  // to remove one there.
  if (m_pNetMgr != nullptr && !player->TestFlagBit0()) m_pNetMgr->RemoveConnection(uint32_t(player->m_idConnection));
  NoticeToAll(player->GetNumber(), kLogoutPlain);
  return false;
}

// ---- Back-off of players that time out ----

void CGameShell::BackOff(CServerPlayer* player) {
  const uint32_t now = plat::MilliClock();
  auto strike = [&](const std::string& key, bool always) {
    Backoff& b = m_backoff[key];
    // The signed difference keeps the test right across a wrap of the clock. A strike that comes
    // within nextMs after the last hold ended continues the series; a later one starts it again.
    const bool fresh = int32_t(now - b.until) >= int32_t(b.nextMs);  // long past the last one
    if (fresh) {
      b.nextMs = m_timings.backoffMs;
      b.strikes = 0;
    }
    ++b.strikes;
    // A name is held back at once; an address only when it keeps timing
    // out under new names (players may share one address).
    if (always || b.strikes >= 3) {
      // For a name with backoffMs at 1000, the first strike holds it for 1000 ms and the following
      // ones for 2000, 4000, 8000 and 16000. The cap of 16 times the base keeps it at 16000 from
      // then on.
      b.until = now + b.nextMs;
      b.nextMs = std::min(b.nextMs * 2, m_timings.backoffMs * 16);
    }
  };
  strike(std::string("n") + player->GetName(), true);
  if (player->m_nAddress != 0) strike("a" + std::to_string(player->m_nAddress), false);
}

// The key must be built as in BackOff: "n" and the name, or "a" and the address in decimal. The
// lookup uses find, so asking about an unknown key adds no entry, and such a key is not held back.
bool CGameShell::BackedOff(const std::string& key) {
  auto it = m_backoff.find(key);
  return it != m_backoff.end() && int32_t(it->second.until - plat::MilliClock()) > 0;
}

// ---- The pump ----

void CGameShell::PumpMessages(uint32_t waitMs) {
  // The depth counts nested pumps, so every way out must lower it again, the early return on a
  // quit included; otherwise StepLogins would never run again.
  ++m_nPumpDepth;
  // The flag makes the operator's message and the logouts happen once, though the manager's lost
  // mark may stay set. The player on the pipe link is left alone.
  if (m_pNetMgr != nullptr && m_pNetMgr->m_bNetworkLost && !m_bNetworkLostReported) {
    m_bNetworkLostReported = true;
    m_pOperator->ShowMessage("The connection to the network has been lost.");
    for (CServerPlayer* p : Players()) {
      if (p->IsLoggedIn() && !p->TestFlagBit0()) p->Logout();
    }
  }
  // This has to come before the pipe link is polled below, since detaching sets the pointer to
  // null.
  if (m_pPipeLink != nullptr && m_pPipeLink->IsClosed()) {
    // The local client's program ended without a logout.
    DetachLocalClient();
  }
  // The state is set directly because SetState would pump again. With m_bPaused set, later
  // SetState calls cannot leave kStatePaused, and RunTurnLoop ends on that state together with
  // m_bClosing.
  if (m_bQuitRequested) {
    m_bClosing = 1;
    m_bQuitRequested = 0;
    for (CServerPlayer* p : Players()) p->Logout();
    m_nState = kStatePaused;
    m_bPaused = 1;
    --m_nPumpDepth;
    return;
  }
  if (m_pPipeLink != nullptr) m_pPipeLink->OnNetEvent(0, 0);
  if (m_bPollNetwork && m_pNetMgr != nullptr) m_pNetMgr->OnNetEvent(0, 0);
  if (m_pLoop != nullptr) {
    // The loop sleeps until a descriptor, timer or posted task wants it, or
    // the caller's wait ends. Links without descriptors of their own (the
    // pipe link's semaphores, a peer session) are polled every 5 ms, and the
    // logins' deadlines are looked at every 50 ms.
    uint32_t wait = waitMs;
    if (m_pPipeLink != nullptr || m_bPollNetwork) wait = std::min<uint32_t>(wait, 5);
    if (!m_logins.empty()) wait = std::min<uint32_t>(wait, 50);
    // A wait of 0 stays 0 and only looks at what is ready. A caller asking for 60000 ms gets 5
    // while a pipe link exists, so callers must loop if they need the full time.
    m_pLoop->PumpOnce(wait);
  }
  // Logins are stepped from the outermost pump only, so that one login's
  // sends never run inside another's.
  if (m_nPumpDepth == 1) StepLogins();
  --m_nPumpDepth;
}

// Once the flag is cleared LinkOf no longer chooses the pipe for the player, and m_bNoLocalClient
// stops the newspaper index being written at the end of a turn.
void CGameShell::DetachLocalClient() {
  for (CServerPlayer* p : Players()) {
    if (p->TestFlagBit0()) {
      p->Logout();
      p->ClearFlagBit0();
    }
  }
  m_pPipeLink = nullptr;
  m_pClientProcessMutex.reset();
  m_bNoLocalClient = true;
  m_pOperator->UpdateMenus();
}

// Only records the wish, so it may be called from inside a pump; the next PumpMessages acts on it.
// The zero turn length keeps the input window from holding things up.
void CGameShell::RequestQuit() {
  m_dTurnSeconds = 0;
  m_bQuitRequested = 1;
}

// Pumps before changing anything, so a quit or pause that arrives now wins over the requested
// state. Pausing before kStateGetInput, for example, keeps that state in m_nResumeState and shows
// kStatePaused instead. Once unpaused, the next call ignores its argument and goes to the kept
// state.
void CGameShell::SetState(int32_t requested) {
  PumpMessages();
  if (m_bPaused) {
    if (m_nState != kStatePaused) {
      m_nResumeState = requested;
      m_nState = kStatePaused;
    }
    return;
  }
  if (m_nState == kStatePaused) {
    if (m_nResumeState != kNoResumeState) m_nState = m_nResumeState;
    return;
  }
  m_nState = requested;
}

// ---- The turn loop ----

void CGameShell::RunTurnLoop() {
  // The loop ends only in kStatePaused or kStateEndOfTurn with m_bClosing set, and a requested
  // save is made just before returning.
  m_tTurnStart = std::time(nullptr);
  while (true) {
    // A quit asked for inside the last pump is taken up by the next one.
    if (m_bQuitRequested) PumpMessages();
    if ((m_nState == kStatePaused || m_nState == kStateEndOfTurn) && m_bClosing) {
      if (m_bSaveRequested) SaveGame();
      return;
    }
    RunState();
  }
}

// One call does one state's work. A turn alternates between kStateCheckPlayers and kStateGetInput
// until time is up, then passes through resolve, simulate, update players, flush and end of turn.
// Handlers may find the state changed under them after any pump.
void CGameShell::RunState() {
  PlayerList* list = g_pPlayerList;
  switch (m_nState) {
    case kStateCheckPlayers:
      m_pOperator->SetStatusText("Accepting Player commands...");
      DropLeavingPlayers();
      CheckForNewPlayers();
      SetState(kStateGetInput);
      break;
    case kStateGetInput:
      // The comparison is strict: a window of 30 seconds begun at second 100 closes at 131. The
      // next window is timed from this moment, so the simulation and updates that follow use up
      // part of it.
      if (double(std::time(nullptr) - m_tTurnStart) > m_dTurnSeconds) {
        m_tTurnStart = std::time(nullptr);
        m_bTurnTimeUp = 1;
      } else {
        // Nothing to do before the input window closes but to serve the players.
        // A player whose login has just ended is announced at once.
        PumpMessages(PlayerToAnnounce() ? 0 : MsUntilInputEnds());
      }
      SetState(m_bTurnTimeUp ? kStateResolve : kStateCheckPlayers);
      break;
    case kStateResolve:
      // A link that has just closed is seen before its player's commands run
      // and before anyone's transfer reaches it.
      PumpMessages();
      // The pump may have taken up a quit, and the players' commands must then not be applied.
      if (m_nState != kStateResolve) break;
      SetState(kStateSimulate);
      if (list != nullptr && !list->IsEmpty()) {
        // Bounded: a local client that holds the lock for ever must not stop the game.
        bool locked = false;
        // At most 600 waits of 50 ms, about 30 seconds plus the pumping between them. An abandoned
        // mutex counts as taken, since the wait still gives ownership. The commands are applied in
        // either case, and only a mutex actually held is released.
        if (m_pCityDataMutex != nullptr) {
          // An operator's stop does not wait for it either.
          for (int i = 0; i < 600 && !locked && !m_bClosing; ++i) {
            const plat::WaitResult r = m_pCityDataMutex->Wait(50);
            locked = r == plat::WaitResult::Signalled || r == plat::WaitResult::Abandoned;
            if (!locked) PumpMessages();
          }
        }
        ApplyCommands();
        if (locked) m_pCityDataMutex->Release();
      }
      break;
    case kStateSimulate:
      m_pOperator->SetStatusText("Simulating...");
      if (list != nullptr && !list->IsEmpty()) {
        BeginTurn();
        // Ties the simulator's cycle to the city's calendar: 3 years elapsed and month 4 give 40
        // months' worth of cycles. It comes after BeginTurn, which also seeds the generators
        // before random disasters are considered.
        m_pSimulator->SetCycle(kCyclesPerMonth * (12u * m_pCity->GetYearsElapsed() + m_pCity->GetMonth()));
        if (m_pCity->GetMonth() == 10) OpenPolls();
        if (m_pCity->GetMonth() == 0) ClosePolls();
        if (m_pCity->m_nDisastersRequested == 0) TriggerRandomDisasters();
        BroadcastDisasters();
      }
      // This part runs without players too, so an empty game still moves through its months. The
      // checksums are computed after the last cycle so that they describe the finished month.
      m_pCity->UpdateMonthly();
      RunSimulation(m_nCyclesPerTurn);
      PumpMessages();
      m_pCity->ComputeChecksums();
      GenerateNewspaper();
      m_pOperator->SetStatusText("");
      SetState(kStateUpdatePlayers);
      break;
    case kStateUpdatePlayers:
      if (list != nullptr && !list->IsEmpty()) {
        m_pOperator->SetStatusText("Updating Players...");
        UpdatePlayers();
        m_pOperator->SetStatusText("");
      }
      ResyncPlayerMaps();
      // Cleared only now: while set, it would make the next kStateGetInput go straight on to
      // resolve.
      m_bTurnTimeUp = 0;
      SetState(kStateFlush);
      break;
    case kStateFlush:
      FlushOldCommands();
      SetState(kStateEndOfTurn);
      break;
    case kStatePaused:
      if (m_bQuitRequested || m_bClosing) return;
      PumpMessages(kIdleWaitMs);
      // The argument has no effect here, because SetState either stays paused or returns to the
      // kept resume state.
      SetState(kStateIdle);
      break;
    case kStateEndOfTurn: {
      UpdateCityStatus();
      if (m_bSaveRequested) SaveGame();
      if (m_bQuitRequested || m_bClosing) return;
      if (!m_bNoLocalClient) WriteNewspaperIndex();
      SetState(kStateCheckPlayers);
      const uint8_t zeros[4] = {};
      for (CServerPlayer* p : Players()) {
        if (p->IsLoggedIn()) SendToPlayer(p, MSG_END_OF_COMMANDS, 4, zeros);
      }
      break;
    }
    default:
      PumpMessages(kIdleWaitMs);
      break;
  }
}

// Looks for a player with flag 24 set whom no pending login refers to any more. GetInput then
// pumps without waiting, and the following kStateCheckPlayers can deal with the player at once.
bool CGameShell::PlayerToAnnounce() {
  for (CServerPlayer* p : Players()) {
    if (!p->GetFlag24()) continue;
    bool pending = false;
    for (auto& login : m_logins) pending = pending || login->player == p;
    if (!pending) return true;
  }
  return false;
}

// Must agree with the test in kStateGetInput. For a start at 100 and a length of 30 or 30.5 the
// target is 131; at 130.25 this gives 751 ms, the extra one guarding against waking just short of
// the second. The cap is one minute, after which the caller simply asks again.
uint32_t CGameShell::MsUntilInputEnds() const {
  // The window closes in the first whole second past its length, as the
  // seconds clock counts it.
  const double target = double(m_tTurnStart) + std::floor(m_dTurnSeconds) + 1;
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double ms = (target - now) * 1000.0;
  return ms <= 0 ? 0 : uint32_t(std::min(ms + 1, 60000.0));
}

int32_t CGameShell::RunSimulation(int32_t n) {
  for (int32_t i = 0; i < n; ++i) m_pSimulator->SimCycle();
  return 1;
}

// Both generators get the same clock reading, kept in m_nTurnSeed. Players with flag 24 set
// neither receive records nor appear in those sent to others.
int32_t CGameShell::BeginTurn() {
  m_nTurnSeed = plat::MilliClock();
  SetShiftSeed(m_nTurnSeed);
  SetRandSeed(m_nTurnSeed);
  uint8_t city[kCityRecordSize];
  uint8_t record[kPlayerRecordSize];
  for (CServerPlayer* p : Players()) {
    if (!p->IsLoggedIn() || p->GetFlag24()) continue;
    // Built anew for each player because it holds the count of connected players, which a failed
    // send to an earlier one can lower.
    BuildCityRecord(city);
    if (!SendToPlayer(p, MSG_CITY_INFO, kCityRecordSize, city)) continue;
    BuildPlayerRecord(p, record);
    if (!SendToPlayer(p, MSG_PLAYER_INFO, kPlayerRecordSize, record)) continue;
    // Every other player's record too, as the month is about to use it: the
    // turn's commands are applied, and a client replays the others' commands
    // without their prices (a grant, a budget the server clamped), so their
    // funds and budget rows come from here. A money contract's validity in
    // the client's month depends on them.
    for (CServerPlayer* q : Players()) {
      if (q == p || !q->IsLoggedIn() || q->GetFlag24()) continue;
      BuildPlayerRecord(q, record);
      if (!SendToPlayer(p, MSG_PLAYER_INFO, kPlayerRecordSize, record)) break;
    }
  }
  return 1;
}

// Serves the players one after another, each waiting for its acknowledgement before the checksum
// exchange, so a silent player delays the rest by up to ackMs. The result is 0 if a checksum
// update failed; a missing acknowledgement does not change it.
int32_t CGameShell::UpdatePlayers() {
  int32_t result = 1;
  BroadcastCommands();
  for (CServerPlayer* p : Players()) {
    // Tested before the login check, so a player who is not connected can go bankrupt too. Funds
    // exactly at the limit are still allowed.
    if (p->GetFunds() < kBankruptFunds) {
      EjectPlayer(p, kLogoutBankrupt);
      continue;
    }
    if (!p->IsLoggedIn()) continue;
    m_pOperator->SetTransmittingText(p->GetName());
    // The shared data is brought up to date before the message that starts the client's
    // end-of-month update.
    p->PublishSharedBlock();
    m_pCity->SyncSharedCity();
    uint8_t value[4];
    bytes::StoreLE32(value, uint32_t(p->GetHistory(7, 0)));
    SendToPlayer(p, MSG_START_EOM_UPDATE, 4, value);
    if (!WaitForAck(p)) continue;
    if (!ChecksumUpdate(p)) {
      result = 0;
    } else {
      m_pOperator->SetTransmittingText("");
    }
  }
  // The change marks belong to the city, not to one player, so they are cleared once after the
  // loop. Anything that reads them for a player has to run before this point.
  m_pCity->ClearTrafficChanged();
  m_pCity->ClearPollutionChanged();
  m_pCity->ClearLandValueChanged();
  m_pCity->ClearCrimeChanged();
  m_pCity->ClearPoliceChanged();
  m_pCity->ClearFireChanged();
  m_pCity->ClearPopDensityChanged();
  m_pCity->ClearGrowthChanged();
  m_pCity->ClearBitsChanged();
  m_pCity->ClearTileChanged();
  m_pCity->ClearOwnerChanged();
  m_pCity->ClearZoneByteChanged();
  m_pCity->ClearTerrainChanged();
  m_pCity->ClearUnderChanged();
  m_pCity->ClearTextIndexChanged();
  m_pCity->ClearAltitudeChanged();
  return result;
}

void CGameShell::FlushOldCommands() {
  for (CServerPlayer* p : Players()) {
    if (p->IsLoggedIn()) p->PurgeCommands();
  }
  // The turn is over: a player who left keeps its done commands in its
  // queue, and they must not be passed on again next turn.
  m_accepted.clear();
}

int32_t CGameShell::CountConnectedPlayers() {
  int32_t n = 0;
  for (CServerPlayer* p : Players()) n += p->IsLoggedIn() ? 1 : 0;
  return n;
}

void CGameShell::UpdateCityStatus() {
  CityStatus status;
  const char* name = m_pCity->GetCityName();
  status.cityName = (name != nullptr && name[0] != 0) ? name : "New City";
  status.month = m_pCity->GetMonth();
  status.year = int32_t(m_pCity->GetStartYear()) + int32_t(m_pCity->GetYearsElapsed());
  status.population = m_pCity->GetPopulation();
  for (int i = 0; i < 3; ++i) status.demand[i] = m_pCity->GetDemand(i);
  status.address = m_szLocalAddress;
  status.sizeTitle = CitySizeTitle(status.population);
  m_pOperator->ShowCityStatus(status);
}

void CGameShell::SetSaveFileName(const char* name) { m_pszSaveFile = name != nullptr ? name : ""; }

// ---- Records ----

uint32_t CGameShell::ConnectedPlayersMask() {
  uint32_t mask = 0;
  for (uint8_t n = 1; n <= 4; ++n) {
    CPlayer* p = g_pPlayerList != nullptr ? g_pPlayerList->FindPlayerByNumber(n) : nullptr;
    if (p != nullptr && p->IsLoggedIn()) mask |= 0xFFu << (8 * (n - 1));
  }
  return mask;
}

// The offsets are a fixed layout. The buffer is zeroed first, so a name cut to 31 bytes still ends
// in a zero. Sixteen rows of 16 bytes fill 48 to 303; the rates must fit the 22 bytes before 326
// and the bonds the 50 bytes before 380. Each bond is kept in one signed byte.
int32_t CGameShell::BuildPlayerRecord(CServerPlayer* p, uint8_t* b) {
  std::memset(b, 0, kPlayerRecordSize);
  bytes::StoreLE32(b, p->GetNumber());
  bytes::StoreLE32(b + 4, uint32_t(p->m_idConnection));
  const char* name = p->GetName();
  std::memcpy(b + 8, name, std::min<size_t>(std::strlen(name), 31));
  bytes::StoreLE32(b + 40, p->IsLoggedIn() ? 1 : 0);
  bytes::StoreLE32(b + 44, uint32_t(p->GetFunds()));
  for (int r = 0; r < 16; ++r) {
    bytes::StoreLE32(b + 48 + 16 * r, uint32_t(p->GetBudgetFieldA(r)));
    bytes::StoreLE32(b + 52 + 16 * r, uint32_t(p->GetBudgetFieldB(r)));
    bytes::StoreLE32(b + 56 + 16 * r, uint32_t(p->GetBudgetFieldC(r)));
    bytes::StoreLE32(b + 60 + 16 * r, uint32_t(p->GetBudgetFieldD(r)));
  }
  BudgetTable* table = p->GetBudgetTableAddress();
  for (int i = 0; i < kBudgetRates; ++i) bytes::StoreLE16(b + 304 + 2 * i, uint16_t(table->m_rates[i]));
  bytes::StoreLE32(b + 326, uint32_t(p->GetBondCount()));
  for (int i = 0; i < kPlayerBonds; ++i) b[330 + i] = uint8_t(int8_t(p->GetBond(i)));
  bytes::StoreLE32(b + 380, table->m_nOrdinances);
  return 1;
}

int32_t CGameShell::BuildCityRecord(uint8_t* b) {
  std::memset(b, 0, kCityRecordSize);
  CServerCity& c = *m_pCity;
  for (int i = 0; i < 3; ++i) bytes::StoreLE16(b + 2 * i, uint16_t(c.GetDemand(i)));
  bytes::StoreLE16(b + 6, c.GetMonth());
  bytes::StoreLE16(b + 8, c.GetYearsElapsed());
  bytes::StoreLE32(b + 10, c.GetPopulation());
  bytes::StoreLE32(b + 14, c.GetCityValueC());
  bytes::StoreLE32(b + 18, c.m_nValueN);
  bytes::StoreLE32(b + 22, c.m_nEconomy[0]);
  bytes::StoreLE32(b + 26, c.m_nPowerLoad);
  for (int i = 0; i < 3; ++i) bytes::StoreLE32(b + 30 + 4 * i, c.m_nSavedValue[i]);
  bytes::StoreLE32(b + 42, c.m_bWaterTreated);
  for (int i = 0; i < 4; ++i) bytes::StoreLE32(b + 46 + 4 * i, c.GetNeighbourPopulation(i));
  for (int i = 0; i < 20; ++i) bytes::StoreLE32(b + 62 + 4 * i, c.m_nEconomyTable[0][i]);
  bytes::StoreLE32(b + 142, uint32_t(CountConnectedPlayers()));
  // Widened through a signed 16-bit value, so a start year of 0xFFFF is stored as -1, not 65535.
  bytes::StoreLE32(b + 146, uint32_t(int32_t(int16_t(c.GetStartYear()))));
  // Copies 32 bytes whatever the name's length, so the name must lie in a buffer of at least that
  // size.
  if (c.GetCityName() != nullptr) std::memcpy(b + 150, c.GetCityName(), 32);
  bytes::StoreLE16(b + 182, uint16_t(c.m_bDisastersEnabled));
  for (uint8_t n = 1; n <= 4; ++n) {
    CPlayer* p = g_pPlayerList != nullptr ? g_pPlayerList->GetPlayerByNumber(n) : nullptr;
    bytes::StoreLE32(b + 184 + 4 * (n - 1), p != nullptr ? uint32_t(p->GetFunds()) : 0);
  }
  return 1;
}

// ---- The sink's view of the players ----

bool CGameShell::FindPlayerByConnection(uint32_t connId, SinkPlayer* out) {
  // On false the output is left untouched. The greeting mark covers both the greeting and the
  // client process stage of a login.
  CServerPlayer* p = PlayerByConnection(int32_t(connId));
  if (p == nullptr) return false;
  out->number = p->GetNumber();
  out->connId = uint32_t(p->m_idConnection);
  out->loggedIn = p->IsLoggedIn() != 0;
  out->loggingIn = p->GetFlag24() != 0;
  out->local = p->TestFlagBit0() != 0;
  out->greeting = false;
  for (auto& login : m_logins) {
    if (login->player == p && (login->stage == PendingLogin::Stage::kGreeting ||
                               login->stage == PendingLogin::Stage::kClientProcess)) {
      out->greeting = true;
    }
  }
  return true;
}

std::vector<SinkPlayer> CGameShell::PlayersInListOrder() {
  std::vector<SinkPlayer> out;
  for (CServerPlayer* p : Players()) {
    SinkPlayer s;
    FindPlayerByConnection(uint32_t(p->m_idConnection), &s);
    // The lookup goes by connection and prefers a pending login, so the number is set again from
    // the list entry itself.
    s.number = p->GetNumber();
    out.push_back(s);
  }
  return out;
}

void CGameShell::SetLastHeard(uint32_t connId, int64_t seconds) {
  if (CServerPlayer* p = PlayerByConnection(int32_t(connId))) p->m_tLastHeard = time_t(seconds);
}

void CGameShell::CountAck(uint32_t connId) {
  if (CServerPlayer* p = PlayerByConnection(int32_t(connId))) p->CountMessage200();
}

// Only stores the data and raises flag 20; the map bands go out later, when ResyncPlayerMaps runs
// in the turn's update state.
void CGameShell::StoreValidation(uint32_t connId, const uint8_t* body, uint32_t length) {
  CServerPlayer* p = PlayerByConnection(int32_t(connId));
  if (p == nullptr || !p->IsLoggedIn()) return;
  p->StoreValidation(body, length);
  p->SetFlag20();
}

uint32_t CGameShell::QueuedCommandCount(uint32_t connId) {
  CServerPlayer* p = PlayerByConnection(int32_t(connId));
  return p != nullptr ? uint32_t(p->Commands().size()) : 0;
}

// Takes ownership of the command, which is destroyed on every path that does not queue it. A login
// still in its greeting is only marked malformed here, not removed, because this can run inside a
// pump.
void CGameShell::QueueCommand(uint32_t connId, std::unique_ptr<GameCmd> cmd) {
  CServerPlayer* p = PlayerByConnection(int32_t(connId));
  if (p == nullptr || !cmd) return;
  const CommandCheck check = CheckCommand(uint32_t(cmd->m_nOpCode), cmd->Param(), uint32_t(cmd->m_nParamLen));
  // Before its Login is accepted a connection may send the Login alone (and
  // acknowledgements); anything else, or a Login that is malformed, ends it.
  for (auto& login : m_logins) {
    if (login->connection != int32_t(connId) || login->stage != PendingLogin::Stage::kGreeting) continue;
    if (cmd->m_nOpCode != int32_t(MSG_LOGIN) || !check.Passed()) {
      NetTrace("CGameShell::QueueCommand Warning: connection %u sent type %d before its login\n", connId,
               cmd->m_nOpCode);
      login->malformed = true;
      return;
    }
  }
  if (!check.Passed()) {
    NetTrace("CGameShell::QueueCommand Warning: dropped type %d from %u: %s\n", cmd->m_nOpCode, connId, check.reason);
    return;
  }
  p->QueueCommand(std::move(cmd));
}

// A connection with a pending login is only marked, and its player is not logged out here; the
// login's own stepping runs from the outermost pump. Otherwise the dead mark is set before the
// logout.
void CGameShell::LinkGone(uint32_t connId) {
  for (auto it = m_logins.begin(); it != m_logins.end(); ++it) {
    if ((*it)->connection == int32_t(connId)) {
      (*it)->linkGone = true;
      return;
    }
  }
  if (CServerPlayer* p = PlayerByConnection(int32_t(connId))) {
    p->m_bLinkDead = 1;
    p->Logout();
  }
}

// ---- Band resends ----

bool CGameShell::SendBand(CPlayer* player, const uint8_t* body258) {
  auto* p = static_cast<CServerPlayer*>(player);
  if (!SendToPlayer(p, MSG_MAP_BANDS, int32_t(kMapBandBodySize), body258)) return false;
  FlushToPlayer(p);
  return true;
}

bool CGameShell::WaitForAcknowledgement(CPlayer* player) { return WaitForAck(static_cast<CServerPlayer*>(player)); }

// Works through the players whose validation data StoreValidation has kept, passing the shell
// itself as the object that sends bands and waits for acknowledgements. Clearing flag 20 keeps the
// same data from being handled again next turn.
int32_t CGameShell::ResyncPlayerMaps() {
  for (CServerPlayer* p : Players()) {
    if (!p->IsLoggedIn() || !p->GetFlag20()) continue;
    m_pCity->SendMapBands(p, p->Validation().data(), p->ValidationLength(), this);
    p->ClearFlag20();
  }
  return 1;
}
