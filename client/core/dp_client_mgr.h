// The link through a peer session: the player picks one of the sessions the
// host address offers (the Select Session dialog stands behind the chooser),
// the client joins it with a player of its own and talks to the server's
// player, id 1. Messages are read by polling, one per poll.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/client_mgr.h"
#include "net/dp_socket_connection.h"
#include "platform/peer/peer_session.h"

// Chooses the session to join: it may enumerate through the session object
// and sets desc->sessionId; false when the player chose none.
using SessionChooser = std::function<bool(plat::peer::PeerSession& session, plat::peer::SessionDesc* desc)>;

// A chooser without a dialog: the first session whose name is name (any
// session when name is empty), enumerated for at most timeoutMs.
SessionChooser ChooseSessionByName(std::string name, uint32_t timeoutMs = 5000);

class DPClientMgr : public ClientMgr {
 public:
  // The server's player: the first one the host creates.
  static constexpr plat::peer::PlayerId kServerPlayer = plat::peer::kHostFirstPlayer;

  DPClientMgr(const plat::peer::Guid& provider, SessionChooser chooser,
              plat::peer::PeerAddress address = DefaultAddress());
  ~DPClientMgr() override;

  // The profile's host ("Paths"/"Server IP") at the session port, which
  // TESSALT_SERVER_PORT overrides as it does the TCP port.
  static plat::peer::PeerAddress DefaultAddress();

  // 1; NET_NO_SESSION when none was chosen; NET_INIT_FAILED when the session
  // object, the join or the player failed (nothing is left open then).
  NetResult Init(ClientConnectionSink* sink, client::MainWindowPort* window) override;
  NetResult Connect(const char*) override { return NET_OK; }
  // Sends what is queued, then receives one message when the receive event is set.
  int32_t OnNetEvent(uint32_t wParam, uint32_t lParam) override;
  NetResult SendMsg(RLEConnBuf* msg) override;
  NetResult Shutdown() override { return NET_OK; }
  void Poll() override { OnNetEvent(0, 0); }
  const char* GetErrorName(uint32_t) override { return nullptr; }
  int32_t RecvMsg(uint32_t wParam) override;
  int WaitFd() const override { return m_pEvent ? m_pEvent->Fd() : -1; }

  plat::peer::PlayerId OwnPlayer() const { return m_idPlayer; }

 private:
  void Receive();
  void Release();

  std::unique_ptr<plat::peer::PeerSession> m_pDirectPlay;
  plat::peer::PlayerId m_idPlayer = 0xFFFFFFFFu;
  std::shared_ptr<plat::peer::ReceiveEvent> m_pEvent;
  plat::peer::Guid m_provider;
  plat::peer::PeerAddress m_address;
  SessionChooser m_chooser;
  plat::peer::SessionDesc m_desc;
  DPSocketConnection m_connection;
  std::vector<uint8_t> m_recvBuffer;
  std::recursive_mutex m_lock;
};
