// Sending, the received queue and the dispatcher.
#include "client/core/game_controller.h"

#include <algorithm>
#include <cstring>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/main_window_port.h"
#include "client/core/tool_names.h"
#include "engine/edit_price.h"
#include "engine/player.h"
#include "engine/simulator.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/trace.h"

namespace {

// One counter for the whole process: ids keep rising across games.
std::atomic<int32_t> g_nNextCommandId{0};

uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Types outside the server's list of player commands that may still come
// inside the echo section: the bundles that carry them, the next player's
// number and the messages that close the section.
bool ClosesEchoSection(uint32_t type) {
  return type == MSG_END_RESEND || type == MSG_VERIFY_COMMANDS || type == MSG_SIMULATE_STEP ||
         type == MSG_CITY_CHECK || type == MSG_END_EOM_UPDATE;
}

}  // namespace

bool IsPlayerCommandType(uint32_t type) {
  if (type >= 100 && type <= 119) return true;
  switch (type) {
    case 123: case 124: case 127: case 128: case 129: case 138: case 140: return true;
    default: return false;
  }
}

CGameController::CGameController(ClientCore& core)
    : m_core(core), m_pToolNames(std::make_unique<ToolNameTable>()), m_bundle(kMaxBundleBytes, 0) {}

CGameController::~CGameController() {
  ResetSession();
  ReleaseCityDataMutex();
}

void CGameController::ResetSession() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (RLEConnBuf* msg : m_outgoing) msg->Release();
    m_outgoing.clear();
  }
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    for (RLEConnBuf* msg : m_received) msg->Release();
    m_received.clear();
  }
  m_bLoginAccepted = false;
  m_bLoggedIn = false;
  m_bEndOfMonth = false;
  m_bInBundle = false;
  m_bInEchoSection = false;
  m_bOwnSectionSeen = false;
  m_bHoldingBack = false;
  for (RLEConnBuf* msg : m_heldBack) msg->Release();
  m_heldBack.clear();
  m_heldPurchases.clear();
  m_bRepairsPending = false;
  m_nUnreliable = 0;
  m_bArmed = true;
  m_pDownload.reset();
  m_nChunksExpected = m_nChunksReceived = 0;
  m_bDownloadFailed = false;
  ReleaseCityDataMutex();
}

// ---- Sending ----

int32_t CGameController::SendCommand(uint32_t type, uint32_t length, const void* body) {
  if (!IsConnected()) return -1;
  if (length > kMaxQueuedBody || (length > 0 && body == nullptr)) {
    plat::Trace("CGameController::SendCommand Error: a body of %u bytes never fits a bundle\n", length);
    return -1;
  }
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
  std::lock_guard<std::recursive_mutex> mirror(m_core.Mirror().Mutex());
  const int32_t id = g_nNextCommandId.fetch_add(1);
  SendMessage(type, id, length, copy.data());
  return id;
}

void CGameController::SendMessage(uint32_t type, int32_t id, uint32_t length, void* body) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  RLEConnBuf* msg = m_core.NewMessage(std::max<uint32_t>(length, 1));
  if (msg == nullptr) return;
  msg->m_nType = type;
  msg->m_nID = uint32_t(id);
  msg->m_nConnID = 1;
  auto* bytes = static_cast<uint8_t*>(body);
  if (id == -1) {
    if (length > 0) msg->Append(bytes, length);
    m_core.SendToServer(msg);
    m_core.SendToServer(nullptr);
  } else {
    m_core.Pending().Queue(uint16_t(type), id, length, bytes);
    // The server is told the price of one cell; the pending copy keeps the
    // tool's estimate for the rectangle.
    if (type == MSG_BUY_LAND && length >= 4) StoreU32(bytes, uint32_t(m_core.City().GetCost(CostKey(costcat::kBuyLand))));
    if (length > 0) msg->Append(bytes, length);
    m_outgoing.push_back(msg);
  }
  plat::Trace("Sent Opcode %u (uid=%d)\n", type, id);
}

void CGameController::SendQueuedCommands() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  uint32_t position = 4;
  uint32_t count = 0;
  while (!m_outgoing.empty()) {
    RLEConnBuf* front = m_outgoing.front();
    const uint32_t length = front->GetDataSize();
    if (4 + 12 + length > kMaxBundleBytes) {
      // Refused at SendCommand already; never left to block the queue.
      m_outgoing.pop_front();
      front->Release();
      continue;
    }
    if (position + 12 + length > kMaxBundleBytes) break;
    m_outgoing.pop_front();
    StoreU32(&m_bundle[position], front->m_nType);
    StoreU32(&m_bundle[position + 4], front->m_nID);
    StoreU32(&m_bundle[position + 8], length);
    std::memcpy(&m_bundle[position + 12], front->Body(), length);
    position += 12 + length;
    front->Release();
    ++count;
  }
  StoreU32(&m_bundle[0], count);
  if (count != 0) SendMessage(MSG_COMMAND_BUNDLE, -1, position, m_bundle.data());
  if (!m_outgoing.empty()) {
    uint8_t zeros[4] = {};
    SendMessage(MSG_END_OF_COMMANDS, -1, 4, zeros);
  }
}

size_t CGameController::QueuedCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_outgoing.size();
}

void CGameController::SendBudget() {
  // Under the mirror's lock until the budget is pending, so that a player
  // record never finds our bonds agreed and no budget on its way.
  std::lock_guard<std::recursive_mutex> mirror(m_core.Mirror().Mutex());
  uint8_t block[kSetBudgetBytes] = {};
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    CPlayer* own = m_core.Game().OwnPlayer();
    if (own == nullptr) return;
    BuildBudgetBody(*own, block);
    m_agreedBonds = BondsOf(*own);
  }
  // Not under m_csAux: sending takes the controller's lock, which the link's
  // poll holds while it queues what arrived under m_csAux.
  SendCommand(MSG_SET_BUDGET, kSetBudgetBytes, block);
}

void CGameController::BuildBudgetBody(CPlayer& own, uint8_t* block) {
  for (int r = 0; r < kBudgetRows; ++r) {
    StoreU32(block + 16 * r, uint32_t(own.GetBudgetFieldA(r)));
    StoreU32(block + 16 * r + 4, uint32_t(own.GetBudgetFieldB(r)));
    StoreU32(block + 16 * r + 8, uint32_t(own.GetBudgetFieldC(r)));
    StoreU32(block + 16 * r + 12, uint32_t(own.GetBudgetFieldD(r)));
  }
  const BudgetTable* table = own.GetBudgetTableAddress();
  for (int i = 0; i < kBudgetRates; ++i) {
    const uint16_t v = uint16_t(table->m_rates[i]);
    std::memcpy(block + 256 + 2 * i, &v, 2);
  }
  const int32_t bonds = std::clamp(own.GetBondCount(), 0, kPlayerBonds);
  StoreU32(block + 278, uint32_t(bonds));
  for (int i = 0; i < bonds; ++i) block[282 + i] = uint8_t(own.GetBond(i));
}

void CGameController::SendContractProposal(const uint8_t* record20) {
  SendCommand(MSG_PROPOSE_CONTRACT, 20, record20);
}

void CGameController::SendChatLine(int32_t addressee, const std::string& text) {
  const std::string line = text.substr(0, 259);
  std::vector<uint8_t> body(8 + line.size() + 3, 0);
  const int32_t sender = int32_t(int8_t(m_core.PlayerNumber()));
  std::memcpy(body.data(), &sender, 4);
  std::memcpy(body.data() + 4, &addressee, 4);
  std::memcpy(body.data() + 8, line.data(), line.size());
  SendMessage(MSG_CHAT_LINE, -1, uint32_t(body.size()), body.data());
}

bool CGameController::SendLogin(const std::string& name) {
  uint8_t body[kLoginBodySize] = {};
  // The server keeps 31 characters of a name.
  std::memcpy(body, name.data(), std::min<size_t>(name.size(), 31));
  RLEConnBuf* msg = m_core.NewMessage(kLoginBodySize);
  if (msg == nullptr) return false;
  msg->m_nType = MSG_LOGIN;
  msg->m_nID = NET_NO_COMMAND_ID;
  msg->m_nConnID = 1;
  msg->Append(body, kLoginBodySize);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const bool ok = m_core.SendToServer(msg) == NET_OK;
  m_core.SendToServer(nullptr);
  return ok;
}

// ---- The received queue ----

void CGameController::EnqueueReceived(RLEConnBuf* msg) {
  std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
  m_received.push_back(msg);
}

size_t CGameController::ReceivedCount() const {
  std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
  return m_received.size();
}

int32_t CGameController::OnIdle() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (ClientMgr* mgr = m_core.ConnMgr()) mgr->Poll();
  }
  ProcessServerCommands();
  return 0;
}

void CGameController::ProcessServerCommands() {
  if (m_core.Simulator().SimulatorState == kSimulatorStepRunning) return;
  const size_t n = ReceivedCount();
  for (size_t i = 0; i < n; ++i) {
    RLEConnBuf* msg = nullptr;
    {
      std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
      if (!m_received.empty()) {
        msg = m_received.front();
        m_received.pop_front();
      }
    }
    const bool bandTable = msg != nullptr && msg->m_nType == MSG_CITY_CHECK;
    DispatchServerCommand(msg);
    // A requested client step runs before the next message, and the step's
    // check answers the band table before the month's end is acknowledged:
    // the server sends the bands that differ only after that answer.
    if (m_core.Simulator().SimulatorState != kSimulatorIdle) break;
    if (bandTable && !m_bOnPipeLink) break;
  }
}

// ---- The dispatcher ----

void CGameController::SendAck(uint32_t type) {
  uint8_t body[4];
  StoreU32(body, type);
  SendMessage(MSG_ACK, -1, 4, body);
}

void CGameController::DispatchServerCommand(RLEConnBuf* msg) {
  m_dwLastHeard.store(plat::MilliClock());
  if (msg == nullptr) return;
  // Bodies are read in the message's own buffer, whose length the transport bounds.
  const uint8_t* body = msg->Body();
  const uint32_t length = msg->GetDataSize();
  int32_t type = int32_t(msg->m_nType);
  plat::Trace("Recieved Opcode %d\n", type);
  if (type < 0) {
    // The next piece of the previous block: behind the piece before it.
    type = m_nContType;
    m_nContOffset += m_nContLastLength;
  } else {
    m_nContType = type;
    m_nContOffset = 0;
  }
  m_nContLastLength = length;
  const uint32_t t = uint32_t(type);

  // Inside a bundle, and among the commands relayed after a PlayerNumber,
  // only the players' commands are taken.
  if (m_bInBundle && (!IsPlayerCommandType(t) || t == MSG_COMMAND_BUNDLE)) {
    msg->Release();
    return;
  }
  if (m_bInEchoSection && !m_bInBundle) {
    if (ClosesEchoSection(t)) {
      m_bInEchoSection = false;
    } else if (!IsPlayerCommandType(t) && t != MSG_COMMAND_BUNDLE && t != MSG_PLAYER_NUMBER) {
      plat::Trace("CGameController::DispatchServerCommand Warning: type %u among relayed commands dropped\n", t);
      msg->Release();
      return;
    }
  }

  if (!m_bInBundle) {
    if (t == MSG_PLAYER_NUMBER && length >= 1 && body[0] >= 1 && body[0] <= 4) {
      if (body[0] == m_core.PlayerNumber()) {
        m_bOwnSectionSeen = true;
      } else if (m_bOwnSectionSeen) {
        m_bHoldingBack = true;
      }
    }
    if (m_bHoldingBack) {
      if (t == MSG_PLAYER_NUMBER || t == MSG_COMMAND_BUNDLE || IsPlayerCommandType(t)) {
        // The server waits for a bundle's acknowledgement before it goes on.
        if (t == MSG_COMMAND_BUNDLE) SendAck(t);
        m_heldBack.push_back(msg);
        return;
      }
      // Without own commands no VerifyCommands comes: the next message ends the wait.
      if (t != MSG_END_RESEND && t != MSG_VERIFY_COMMANDS) ReleaseHeldBack();
    } else if (ClosesEchoSection(t) && t != MSG_END_RESEND) {
      m_bOwnSectionSeen = false;
    }
  }
  // The rest of the month's exchange comes after every command of the turn.
  if (t == MSG_SIMULATE_STEP || t == MSG_CITY_CHECK || t == MSG_END_EOM_UPDATE) ApplyUnclaimedPurchases();

  CMirrorCity& mirror = m_core.Mirror();
  const bool shared = mirror.SharesServerCity();
  switch (t) {
    case MSG_LOGIN:
      // One reply per session, of its own size: a relayed copy could not
      // change the player number or the funds.
      if (!m_bLoginAccepted && length == kLoginReplySize) {
        m_bLoginAccepted = true;
        OnLoginReply(body, length);
        SendAck(t);
      }
      break;
    case MSG_LOGOUT:
      if (length >= 8) OnPlayerStatus(LoadU32(body), LoadU32(body + 4));
      break;
    case 8: case 9: case 10: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    case 21: case 22: case 23: case 27:
      HandleLayerBlock(t, body, length);
      break;
    case MSG_START_EOM_UPDATE:
      HandleStartEndOfMonth();
      break;
    case MSG_END_EOM_UPDATE:
      SendAck(t);
      if (length >= 4) {
        OnEndOfMonth(LoadU32(body));
      } else {
        m_bEndOfMonth = false;
        ReleaseCityDataMutex();
      }
      break;
    case MSG_VERIFY_COMMANDS: {
      std::vector<int32_t> ids(length / 4);
      for (size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t(LoadU32(body + 4 * i));
      m_core.VerifyCommandBatch(ids.data(), uint32_t(ids.size()));
      if (m_bHoldingBack) ReleaseHeldBack();
      break;
    }
    case MSG_SIMULATE_STEP:
      if (length >= 4) {
        m_nTurnValue = LoadU32(body);
        OnSimulateStep();
      }
      break;
    case MSG_CITY_CHECK:
      if (length != kBandTableBytes) break;
      if (m_bOnPipeLink) {
        CheckCityValidation();
      } else {
        std::memcpy(m_validation.data(), body, kBandTableBytes);
      }
      m_bValidationReceived.store(true);
      break;
    case MSG_PLAYER_NUMBER:
      if (length >= 1 && body[0] >= 1 && body[0] <= 4) {
        m_nCurrentPlayer = body[0];
        m_bInEchoSection = true;
      }
      break;
    case MSG_MAP_BANDS:
      if (OnMapBlocks(body, length)) {
        ++m_nBandsRepaired;
        m_bRepairsPending = true;
      }
      SendAck(t);
      break;
    case MSG_PLAYER_JOINED:
    case MSG_PLAYER_INFO:
      OnPlayerJoined(body, length, t == MSG_PLAYER_JOINED);
      break;
    case MSG_CITY_INFO:
      OnCityInfo(body, length);
      break;
    case MSG_SET_BUDGET:
      // Another player's budget as he sent it: the server clamps it and
      // keeps its own rows, and the turn's record of him, which came before
      // his relayed commands, holds what it kept.
      break;
    case MSG_ACCEPT_CONTRACT:
    case MSG_TERMINATE_CONTRACT:
      if (length >= 20) {
        ContractStory(t == MSG_ACCEPT_CONTRACT ? "newagree" : "noagree#", body);
        ApplyCommand(t, body, length, m_nCurrentPlayer, &mirror);
      }
      break;
    case MSG_OPEN_POLLS:
    case MSG_VOTE_RESULTS: {
      if (length < 4) break;
      client::Ballot ballot;
      if (t == MSG_OPEN_POLLS) {
        for (int i = 0; i < 20; ++i) ballot.mask |= mirror.TestCityFlags(1u << i) ? 1u << i : 0u;
        ballot.value = LoadU32(body);
      } else {
        ballot.mask = LoadU32(body);
        // The server's own city already has it on this machine.
        if (!shared) mirror.SetCityFlags(ballot.mask);
      }
      if (client::MainWindowPort* w = m_core.Window()) w->PostNetNotice({t, ballot});
      break;
    }
    case MSG_CITY_DOWNLOAD_START:
      if (!shared) OnDownloadStart(body, length);
      break;
    case MSG_CITY_DOWNLOAD_CHUNK:
      if (!shared) OnDownloadChunk(body, length);
      SendAck(t);
      break;
    case MSG_CITY_DOWNLOAD_END:
      if (!shared) OnDownloadEnd();
      break;
    case MSG_DISASTER:
      OnDisasterNotice(body, length);
      break;
    case MSG_CHAT_LINE:
      // The two numbers and at least the text's end.
      if (m_bLoggedIn && length >= 9) {
        const auto* text = reinterpret_cast<const char*>(body + 8);
        const std::string line(text, strnlen(text, length - 8));
        m_core.Game().OnChatLine(int32_t(LoadU32(body)), int32_t(LoadU32(body + 4)), line);
      }
      break;
    case MSG_END_OF_COMMANDS:
      RefreshAfterRepair();
      SendQueuedCommands();
      ++m_nEndsOfCommands;
      break;
    case MSG_PING: {
      uint8_t reply[4];
      StoreU32(reply, MSG_PING);
      SendMessage(143, -1, 4, reply);
      break;
    }
    case MSG_COMMAND_BUNDLE:
      if (!m_bInBundle) {
        ProcessBundle(msg);
        SendAck(t);
      }
      break;
    case MSG_BUY_LAND:
      OnPurchase(body, length);
      break;
    default:
      if (IsPlayerCommandType(t)) ApplyCommand(t, body, length, m_nCurrentPlayer, &mirror);
      break;
  }
  msg->Release();
}

void CGameController::ReleaseHeldBack() {
  m_bHoldingBack = false;
  m_bOwnSectionSeen = false;
  std::vector<RLEConnBuf*> held;
  held.swap(m_heldBack);
  for (RLEConnBuf* msg : held) {
    if (msg->m_nType == MSG_COMMAND_BUNDLE) {
      // Acknowledged when it came.
      ProcessBundle(msg);
      msg->Release();
    } else {
      // The commands after their PlayerNumber, as the section took them.
      m_bInEchoSection = true;
      DispatchServerCommand(msg);
    }
  }
  // The message that released them closed the section.
  m_bInEchoSection = false;
}

// ---- The order of the turn's commands ----

void CGameController::OnPurchase(const uint8_t* body, uint32_t length) {
  if (length < 14) return;
  if (m_bInEchoSection) {
    // Another player's purchase in its place among its commands.
    ApplyPurchase(m_nCurrentPlayer, body, length);
  } else {
    // An echo of the turn's purchases, the buyer at offset 12.
    m_heldPurchases.emplace_back(body, body + length);
  }
}

bool CGameController::ApplyPurchase(uint8_t buyer, const uint8_t* body, uint32_t length) {
  if (length < 14) return false;
  for (auto it = m_heldPurchases.begin(); it != m_heldPurchases.end(); ++it) {
    const std::vector<uint8_t>& echo = *it;
    if (echo[12] != buyer || echo[13] != 0 || std::memcmp(echo.data() + 4, body + 4, 8) != 0) continue;
    const std::vector<uint8_t> taken = std::move(*it);
    m_heldPurchases.erase(it);
    ApplyCommand(MSG_BUY_LAND, taken.data(), uint32_t(taken.size()), buyer, &m_core.Mirror());
    return true;
  }
  return false;
}

void CGameController::ApplyConfirmed(uint32_t type, const uint8_t* body, uint32_t length) {
  const uint8_t me = m_core.PlayerNumber();
  if (type == MSG_BUY_LAND) {
    ApplyPurchase(me, body, length);
  } else {
    ApplyCommand(type, body, length, me, &m_core.Mirror());
  }
}

void CGameController::ApplyUnclaimedPurchases() {
  // Echoes no command claimed (their buyer's commands did not come): as the
  // server bought them, last.
  std::vector<std::vector<uint8_t>> left;
  left.swap(m_heldPurchases);
  for (const std::vector<uint8_t>& echo : left) {
    ApplyCommand(MSG_BUY_LAND, echo.data(), uint32_t(echo.size()), echo[12], &m_core.Mirror());
  }
}

void CGameController::ProcessBundle(RLEConnBuf* bundle) {
  const uint8_t* body = bundle->Body();
  const uint32_t length = bundle->GetDataSize();
  if (length < 4) return;
  const uint32_t count = LoadU32(body);
  // Every record must lie inside the body before any is dispatched.
  std::vector<std::pair<uint32_t, uint32_t>> records;  // (offset, length)
  uint32_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (length - at < 12) return;
    const uint32_t n = LoadU32(body + at + 8);
    if (n > length - at - 12) return;
    records.emplace_back(at, n);
    at += 12 + n;
  }
  m_bInBundle = true;
  for (auto [offset, n] : records) {
    const uint32_t type = LoadU32(body + offset);
    if (type == MSG_DISASTER) continue;
    RLEConnBuf* msg = m_core.NewMessage(std::max<uint32_t>(n, 1));
    if (msg == nullptr) break;
    msg->m_nType = type;
    msg->m_nID = NET_NO_COMMAND_ID;
    if (n > 0) msg->Append(body + offset + 12, n);
    DispatchServerCommand(msg);
  }
  m_bInBundle = false;
}

void CGameController::HandleLayerBlock(uint32_t type, const uint8_t* body, uint32_t length) {
  CMirrorCity& m = m_core.Mirror();
  // On the server's machine these layers are the server's own (and some are
  // mapped read-only): nothing is written into them here.
  if (m.SharesServerCity() || !m.HasLayers()) return;
  uint8_t* layer = nullptr;
  size_t bytes = 0;
  uint32_t offset = m_nContOffset;
  switch (type) {
    case 8:
      layer = reinterpret_cast<uint8_t*>(m.GetAltitudeRows()[0]);
      bytes = m.m_altitude.kBytes;
      offset &= ~1u;
      break;
    case 9: layer = m.GetTileRows()[0]; bytes = m.m_tile.kBytes; break;
    case 10: layer = m.GetOwnerRows()[0]; bytes = m.m_owner.kBytes; break;
    case 12: layer = m.GetZoneByteRows()[0]; bytes = m.m_zone.kBytes; break;
    case 13: layer = m.GetTerrainRows()[0]; bytes = m.m_terrain.kBytes; break;
    case 14: layer = m.GetUnderRows()[0]; bytes = m.m_under.kBytes; break;
    case 15: layer = m.GetTextIndexRows()[0]; bytes = m.m_textIndex.kBytes; break;
    case 16: layer = m.GetBitsRows()[0]; bytes = m.m_bits.kBytes; break;
    case 17: layer = m.GetPollutionRows()[0]; bytes = m.m_pollution.kBytes; break;
    case 18: layer = m.GetCrimeRows()[0]; bytes = m.m_crime.kBytes; break;
    case 19: layer = m.GetPoliceRows()[0]; bytes = m.m_police.kBytes; break;
    case 20: layer = m.GetFireRows()[0]; bytes = m.m_fire.kBytes; break;
    case 21: layer = m.GetPopDensityRows()[0]; bytes = m.m_popDensity.kBytes; break;
    case 22: layer = m.GetGrowthRows()[0]; bytes = m.m_growth.kBytes; break;
    case 23: layer = m.GetLandValueRows()[0]; bytes = m.m_landValue.kBytes; break;
    case 27: layer = m.GetTrafficRows()[0]; bytes = m.m_traffic.kBytes; break;
    default: return;
  }
  if (layer == nullptr || offset >= bytes) return;
  std::lock_guard<std::recursive_mutex> mirror(m.Mutex());
  // Clipped to the layer: a block never writes past its end.
  std::memcpy(layer + offset, body, std::min<size_t>(length, bytes - offset));
}

// ---- The city data mutex (pipe link only) ----

bool CGameController::TakeCityDataMutex() {
  if (m_bHoldsCityData) return true;
  if (!m_pCityDataMutex) m_pCityDataMutex = plat::NamedMutex::Create(m_core.Config().cityDataMutexName, false);
  if (!m_pCityDataMutex) return false;
  // Bounded waits that watch the run flag and the link: a server that hangs
  // holding it must not freeze this thread for good.
  while (m_core.RunFlag.load() != 0) {
    const plat::WaitResult r = m_pCityDataMutex->Wait(50);
    if (r == plat::WaitResult::Signalled || r == plat::WaitResult::Abandoned) {
      m_bHoldsCityData = true;
      return true;
    }
    if (ClientMgr* mgr = m_core.ConnMgr(); mgr == nullptr || mgr->IsClosed()) return false;
  }
  return false;
}

void CGameController::ReleaseCityDataMutex() {
  if (m_bHoldsCityData && m_pCityDataMutex) m_pCityDataMutex->Release();
  m_bHoldsCityData = false;
}

void CGameController::HandleStartEndOfMonth() {
  // Only a client that shares the server's city waits for it; a remote
  // client's city is its own.
  if (m_bOnPipeLink && !TakeCityDataMutex()) return;
  SendAck(MSG_START_EOM_UPDATE);
  m_bEndOfMonth = true;
}
