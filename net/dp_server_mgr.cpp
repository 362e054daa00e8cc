/*
 * Hosts a peer session and keeps one DPSocketConnection per remote player, keyed by player id.
 * Init opens the session and creates the server's own player; after that each Poll sends what is
 * queued and takes in at most one message. Player messages are left for their connection to read,
 * while system messages are handled here and add or remove connections. One recursive mutex guards
 * the session and the map, so these methods can call each other and a sink can call back on the
 * same thread.
 */
#include "net/dp_server_mgr.h"

#include <algorithm>
#include <cstring>

#include "net/dp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/peer/peer_wire.h"

namespace peer = plat::peer;

namespace {

constexpr const char* kSessionPrefix = "Tessalt - ";
constexpr uint32_t kEnumTimeoutMs = 5000;
// Marks the absence of a server player; IsOpen tests for it, and no remote player may use it as an
// id.
constexpr uint32_t kNoPlayer = 0xFFFFFFFFu;

// Providers whose kind the callers ask for; ours is none of them.
struct ProviderKind {
  peer::Guid guid;
  uint32_t kind;
};
constexpr ProviderKind kProviderKinds[] = {
    {{0x8CAB4652, 0xB1B6, 0x11CE, {0x0C, 0x00, 0xAA, 0x00, 0x6C, 0x49, 0x72, 0x00}}, 1},
    {{0x8CAB4650, 0xB1B6, 0x11CE, {0x0C, 0x00, 0xAA, 0x00, 0x6C, 0x49, 0x72, 0x00}}, 2},
    {{0x8CAB4651, 0xB1B6, 0x11CE, {0x0C, 0x00, 0xAA, 0x00, 0x6C, 0x49, 0x72, 0x00}}, 3},
};

void SetName(peer::SessionDesc* desc, const std::string& name) {
  std::memset(desc->name, 0, sizeof desc->name);
  // Copies at most one byte less than the field, so the zeroed last byte ends even a name that was
  // cut.
  std::memcpy(desc->name, name.data(), std::min<size_t>(name.size(), sizeof desc->name - 1));
}

}  // namespace

DPServerMgr::DPServerMgr(const peer::Guid& provider, const peer::PeerAddress& address)
    : m_address(address), m_pProviderGuid(provider) {}

DPServerMgr::~DPServerMgr() { Close(); }

peer::PeerAddress DPServerMgr::DefaultListenAddress() {
  peer::PeerAddress a;
  a.listenAddress = "0.0.0.0";
  a.port = peer::kDefaultSessionPort;
  return a;
}

// The new name shows only after the next Init, which composes the session name from it.
void DPServerMgr::SetCityName(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  std::memset(m_szName, 0, sizeof m_szName);
  if (name != nullptr) std::strncpy(m_szName, name, sizeof m_szName - 1);
}

NetResult DPServerMgr::Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxPlayers) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // A repeated Init starts from nothing: old connections, session and event are gone before new
  // ones are made.
  Close();
  m_hWnd = watcher;
  m_pSink = sink;
  m_nMaxConnections = maxPlayers;
  m_nMaxPlayers = maxPlayers;
  if (peer::CreateSession(m_pProviderGuid, &m_pDirectPlay, m_address) != peer::kOk) {
    NetTrace("DPServerMgr::Init Error: the session object could not be created. \n");
    return NET_INIT_FAILED;
  }
  m_desc = peer::SessionDesc{};
  m_desc.application = m_pAppGuid;
  m_desc.maxPlayers = m_nMaxPlayers;
  m_desc.flags = peer::kOpenCreate;
  SetName(&m_desc, std::string(kSessionPrefix) + m_szName);
  if (m_pDirectPlay->Open(m_desc) != peer::kOk) {
    NetTrace("DPServerMgr::Init Error: the session could not be opened. \n");
    // Dropping the object keeps IsOpen false and makes later polls return without receiving.
    m_pDirectPlay.reset();
    return NET_INIT_FAILED;
  }
  if (m_pDirectPlay->CreatePlayer(&m_idServer, "Server", "Tobrin", &m_hReceiveEvent) != peer::kOk) {
    NetTrace("DPServerMgr::Init Error: the server's player could not be created. \n");
    m_pDirectPlay.reset();
    // The call above was given the address of m_idServer, so the id is put back to none whatever
    // was written there.
    m_idServer = kNoPlayer;
    return NET_INIT_FAILED;
  }
  return NET_OK;
}

void DPServerMgr::Poll() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  FlushAll();
  // Wait(0) only tests the event, so a poll never blocks when no message is there.
  if (m_hReceiveEvent && m_hReceiveEvent->Wait(0)) RecvMsg();
}

void DPServerMgr::FlushAll() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // A null message adds nothing to the queue and only sends the oldest one waiting.
  for (auto& [id, conn] : m_mapPlayers) conn->SendData(nullptr);
}

// Looks at the next message before deciding who takes it. A known player's message stays in the
// session for ReadData to remove; everything else is removed here.
void DPServerMgr::RecvMsg() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!m_pDirectPlay) return;
  peer::PlayerId from = 0;
  peer::PlayerId to = 0;
  uint32_t size = 0;
  // Asking with no buffer yields the size, reported through the buffer-too-small result; another
  // result ends the call.
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, nullptr, &size) !=
      peer::kErrBufferTooSmall) {
    return;
  }
  m_recvBuffer.assign(size, 0);
  // Still a peek: taking the message now would leave ReadData nothing to receive.
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, m_recvBuffer.data(), &size) !=
      peer::kOk) {
    return;
  }
  if (from != peer::kSystemPlayer) {
    auto it = m_mapPlayers.find(from);
    if (it != m_mapPlayers.end()) {
      // The sink runs inside this call with the lock held. It may send or call RemovePlayer, since
      // neither erases the connection that is reading.
      if (it->second->ReadData(m_pSink) != NET_OK) NetTrace("DPServerMgr::RecvMsg error: Data read failure \n");
      return;
    }
    NetTrace("DPServerMgr::RecvMsg Warning: a message from unknown player %u dropped\n", from);
    // Takes the message for good; left in place, it would be met again by every later poll and
    // hold up those behind it.
    m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll, m_recvBuffer.data(), &size);
    return;
  }
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll, m_recvBuffer.data(), &size) != peer::kOk) return;
  OnSystemMessage(m_recvBuffer.data(), size);
}

void DPServerMgr::OnSystemMessage(const uint8_t* data, uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  peer::SystemMessage sys;
  if (!peer::ReadSystemMessage(data, size, &sys)) return;
  switch (sys.type) {
    case peer::kSysPlayerAdded: {
      if (!sys.hasPlayer || sys.kind == 0) return;  // a group, or cut short
      const uint32_t id = sys.player;
      // These ids cannot stand for a remote player; the last test also passes over the server's
      // own player.
      if (id == peer::kSystemPlayer || id == kNoPlayer || id == m_idServer) return;
      // A second announcement of the same id keeps the existing connection and its queued
      // messages, but is reported again.
      if (m_mapPlayers.count(id) == 0) {
        auto conn = std::make_unique<DPSocketConnection>();
        // The connection only borrows the session pointer, which this manager owns.
        conn->SetSession(m_pDirectPlay.get());
        conn->SetPlayers(m_idServer, id);
        m_mapPlayers[id] = std::move(conn);
      }
      // Reported after the map entry exists, so a sink can answer the newcomer at once through
      // SendMsg.
      Report(NET_EVENT_CONNECT, id);
      return;
    }
    case peer::kSysPlayerDeleted: {
      if (!sys.hasPlayer) return;
      const uint32_t id = sys.player;
      auto it = m_mapPlayers.find(id);
      if (it != m_mapPlayers.end()) {
        // Erasing destroys the connection, which releases the messages it still had queued.
        m_mapPlayers.erase(it);
        if (m_pDirectPlay) m_pDirectPlay->DestroyPlayer(id);
      }
      // Reported even when no connection was held for the id.
      Report(NET_EVENT_GONE, id);
      return;
    }
    case peer::kSysSessionLost:
      // Only a flag is set; the session and its connections stay until Close.
      m_bNetworkLost = 1;
      return;
    default:
      return;
  }
}

// Takes over msg on every path: it is either released here or passed to the connection.
NetResult DPServerMgr::SendMsg(uint32_t playerId, RLEConnBuf* msg) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (msg == nullptr) return NET_OK;
  // The connection reads the recipient from this field when it sends, which may be several calls
  // later.
  msg->m_nConnID = playerId;
  auto it = m_mapPlayers.find(playerId);
  if (it == m_mapPlayers.end()) {
    msg->Release();
    return NET_OK;
  }
  // Sends the oldest queued message, which is this one only if none was waiting.
  return it->second->SendData(msg);
}

uint32_t DPServerMgr::RemovePlayer(uint32_t playerId) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_mapPlayers.count(playerId) == 0) return 0;
  // The map entry stays until OnSystemMessage sees the deletion, so this can be called while that
  // connection is delivering a message.
  if (m_pDirectPlay) m_pDirectPlay->DestroyPlayer(playerId);
  return 1;
}

NetResult DPServerMgr::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // The connections cannot outlive the session object they send through.
  m_mapPlayers.clear();
  if (m_pDirectPlay) {
    m_pDirectPlay->Close();
    m_pDirectPlay.reset();
  }
  // From here on ReceiveFd gives -1, so an event loop must stop watching the earlier descriptor.
  m_hReceiveEvent.reset();
  m_idServer = kNoPlayer;
  return NET_OK;
}

// Creates a session object but does not open it or add a server player, so IsOpen stays false
// while EnumSessions can already be used.
NetResult DPServerMgr::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  Close();
  if (peer::CreateSession(m_pProviderGuid, &m_pDirectPlay, m_address) != peer::kOk) return NET_INIT_FAILED;
  m_desc = peer::SessionDesc{};
  m_desc.application = m_pAppGuid;
  m_desc.maxPlayers = 999;
  m_desc.flags = peer::kOpenCreate;
  SetName(&m_desc, "Not In Service");
  return NET_OK;
}

// A provider outside the table gives 0.
uint32_t DPServerMgr::GetConnectionType() const {
  for (const auto& k : kProviderKinds) {
    if (k.guid == m_pProviderGuid) return k.kind;
  }
  return 0;
}

uint32_t DPServerMgr::EnumServiceProviders(ProviderInfo* info) {
  if (info == nullptr) return 1;
  info->name[0] = '\0';
  peer::EnumerateProviders([&](const peer::Guid& guid, const char* name, uint32_t major, uint32_t minor) {
    if (!(guid == m_pProviderGuid)) return true;
    // The findings are kept in members, so when no provider matches, those of an earlier call are
    // reported.
    m_nProviderMajor = major;
    m_nProviderMinor = minor;
    m_szProviderName = name != nullptr ? name : "";
    return false;
  });
  info->kind = 2;
  info->major = m_nProviderMajor;
  info->minor = m_nProviderMinor;
  std::strncpy(info->name, m_szProviderName.c_str(), sizeof info->name - 1);
  // strncpy writes no terminator when the name fills the space it is given, so the last byte is
  // set by hand.
  info->name[sizeof info->name - 1] = '\0';
  return 1;
}

// The lock is held for the whole enumeration, so calls from other threads wait until it ends.
uint32_t DPServerMgr::EnumSessions(void* list, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  auto* names = static_cast<std::vector<std::string>*>(list);
  if (!m_pDirectPlay || names == nullptr) return 1;
  m_pDirectPlay->EnumSessions(
      m_desc, kEnumTimeoutMs,
      [&](const peer::SessionDesc* desc, uint32_t) {
        // The length is bounded by the field, so a name without a terminator is not read past its
        // end.
        if (desc != nullptr) names->emplace_back(desc->name, strnlen(desc->name, sizeof desc->name));
        return true;
      },
      flags);
  return 1;
}

uint32_t DPServerMgr::EnumPlayers(void* list, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  auto* names = static_cast<std::vector<std::string>*>(list);
  if (!m_pDirectPlay || names == nullptr) return 1;
  m_pDirectPlay->EnumPlayers(
      m_desc.sessionId,
      [&](peer::PlayerId, const char*, const char* formal, uint32_t) {
        names->emplace_back(formal != nullptr ? formal : "");
        return true;
      },
      flags);
  return 1;
}

uint16_t DPServerMgr::ListenPort() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_pDirectPlay ? m_pDirectPlay->ListenPort() : 0;
}

int DPServerMgr::ReceiveFd() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_hReceiveEvent ? m_hReceiveEvent->Fd() : -1;
}

bool DPServerMgr::HasConnection(uint32_t playerId) const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_mapPlayers.count(playerId) != 0;
}

bool DPServerMgr::IsOpen() const {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // Both parts matter: after Reset there is a session object but no server player.
  return m_pDirectPlay != nullptr && m_idServer != kNoPlayer;
}
