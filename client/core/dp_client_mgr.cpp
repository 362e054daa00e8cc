/*
 * Joins a peer session as a client and carries messages between the server's player and the sink.
 * Init creates the session object, lets the chooser fill in a session id, opens that session,
 * creates a player and then sets up m_connection. After that, OnNetEvent drives the link: it
 * flushes queued sends, then handles one incoming message, either through m_connection or as a
 * system message turned into a sink event. The public calls that touch the session take m_lock,
 * which is recursive because OnNetEvent calls SendMsg while holding it.
 */
#include "client/core/dp_client_mgr.h"

#include <cstring>

#include "net/dp_server_mgr.h"
#include "net/rle_conn_buf.h"
#include "platform/peer/peer_wire.h"

namespace peer = plat::peer;

SessionChooser ChooseSessionByName(std::string name, uint32_t timeoutMs) {
  return [name = std::move(name), timeoutMs](peer::PeerSession& session, peer::SessionDesc* desc) {
    uint32_t found = 0;
    peer::SessionDesc filter;
    filter.application = desc->application;
    session.EnumSessions(
        filter, timeoutMs,
        [&](const peer::SessionDesc* d, uint32_t) {
          // The first match wins, and returning false then ends the enumeration. Id 0 stands for
          // "nothing found yet", so a session with that id never counts as a match.
          if (d != nullptr && found == 0 && (name.empty() || name == d->name)) found = d->sessionId;
          return found == 0;
        },
        0);
    if (found == 0) return false;
    desc->sessionId = found;
    return true;
  };
}

peer::PeerAddress DPClientMgr::DefaultAddress() {
  peer::PeerAddress a = peer::PeerAddress::FromProfile();
  // The profile's port stays unless ClientServerPort differs from the default NET_TCP_PORT.
  if (const uint16_t port = ClientServerPort(); port != NET_TCP_PORT) a.port = port;
  return a;
}

DPClientMgr::DPClientMgr(const peer::Guid& provider, SessionChooser chooser, peer::PeerAddress address)
    : m_provider(provider), m_address(std::move(address)), m_chooser(std::move(chooser)) {}

DPClientMgr::~DPClientMgr() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_pDirectPlay) {
    m_pDirectPlay->Close();
    Release();
  }
  // Owned from Init on, also when Init failed.
  DeleteSink();
}

void DPClientMgr::Release() {
  // The connection holds a plain pointer to the session, so it must be cleared before the session
  // is destroyed.
  m_connection.SetSession(nullptr);
  m_pEvent.reset();
  m_pDirectPlay.reset();
}

NetResult DPClientMgr::Init(ClientConnectionSink* sink, client::MainWindowPort* window) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_pWindow = window;
  m_pSink = sink;
  if (peer::CreateSession(m_provider, &m_pDirectPlay, m_address) != peer::kOk || !m_pDirectPlay) {
    m_pDirectPlay.reset();
    return NET_INIT_FAILED;
  }
  m_desc = peer::SessionDesc{};
  m_desc.flags = peer::kOpenJoin;
  m_desc.application = kTessaltAppGuid;
  std::strncpy(m_desc.name, "Tessalt Network Edition", sizeof m_desc.name - 1);
  if (!m_chooser || !m_chooser(*m_pDirectPlay, &m_desc) || m_desc.sessionId == 0) {
    Release();
    return NET_NO_SESSION;
  }
  // The chooser had write access to the whole descriptor, so the fields that Open relies on are
  // set again.
  m_desc.size = sizeof m_desc;
  m_desc.flags = peer::kOpenJoin;
  m_desc.application = kTessaltAppGuid;
  if (m_pDirectPlay->Open(m_desc) != peer::kOk) {
    Release();
    return NET_INIT_FAILED;
  }
  m_connection.SetSession(m_pDirectPlay.get());
  if (m_pDirectPlay->CreatePlayer(&m_idPlayer, "Server", "Tobrin", &m_pEvent) != peer::kOk || !m_pEvent) {
    // The session is already open here, so unlike the earlier failures this one needs Close before
    // Release.
    m_pDirectPlay->Close();
    Release();
    return NET_INIT_FAILED;
  }
  peer::PeerCaps caps;
  if (m_pDirectPlay->GetCaps(&caps) == peer::kOk) {
    m_connection.SetCapacity(caps.maxBufferSize, caps.maxQueueSize);
  } else {
    m_connection.SetCapacity(512, 30);
  }
  m_connection.SetPlayers(m_idPlayer, kServerPlayer);
  return NET_OK;
}

int32_t DPClientMgr::OnNetEvent(uint32_t, uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  SendMsg(nullptr);
  if (m_pEvent && m_pEvent->Wait(0)) Receive();
  return 0;
}

NetResult DPClientMgr::SendMsg(RLEConnBuf* msg) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_pDirectPlay) {
    // SendMsg takes over the caller's reference, even when there is no session to send on.
    if (msg) msg->Release();
    return NET_GONE;
  }
  // The client talks to the server's player only.
  if (msg) msg->m_nConnID = kServerPlayer;
  return m_connection.SendData(msg);
}

int32_t DPClientMgr::RecvMsg(uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_connection.ReadData(m_pSink);
  return 0;
}

void DPClientMgr::Receive() {
  if (!m_pDirectPlay) return;
  peer::PlayerId from = 0;
  peer::PlayerId to = 0;
  uint32_t size = 0;
  // Peeking with no buffer yields the sender and size while leaving the message queued; "buffer
  // too small" is therefore the result that means a message is waiting.
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, nullptr, &size) !=
      peer::kErrBufferTooSmall) {
    return;
  }
  if (from != peer::kSystemPlayer) {
    // The peek removed nothing, so ReadData can still fetch this message itself.
    m_connection.ReadData(m_pSink);
    return;
  }
  m_recvBuffer.assign(size, 0);
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll, m_recvBuffer.data(), &size) != peer::kOk) return;
  peer::SystemMessage sys;
  if (!peer::ReadSystemMessage(m_recvBuffer.data(), size, &sys)) return;
  switch (sys.type) {
    case peer::kSysPlayerAdded:
      if (sys.hasPlayer && sys.hasKind && sys.kind != 0 && m_pSink != nullptr) {
        m_pSink->OnEvent(NET_EVENT_MSG, NET_EVENT_CONNECT, sys.player, nullptr);
      }
      break;
    case peer::kSysPlayerDeleted:
      if (sys.hasPlayer && m_pSink != nullptr) m_pSink->OnEvent(NET_EVENT_MSG, NET_EVENT_GONE, sys.player, nullptr);
      // Another player's departure is only reported; the link closes when the server's player
      // goes, after the sink has heard of it.
      if (sys.hasPlayer && sys.player == kServerPlayer) MarkClosed();
      break;
    case peer::kSysSessionLost:
      MarkClosed();
      break;
    default:
      break;
  }
}
