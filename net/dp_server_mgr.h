// The server manager for players who join a hosted peer session: the server
// hosts a session named after the city, holds one player of its own (id 1)
// and one connection per remote player, and turns the session's system
// messages into the sink's events. It is polled (OnNetEvent(0, 0)).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/server_mgr.h"
#include "platform/peer/peer_session.h"

class DPSocketConnection;

// The program's identifier, the same in client and server:
// {33A83E00-96D8-11CF-9A7A-444553540000}.
inline constexpr plat::peer::Guid kTessaltAppGuid{0x33A83E00, 0x96D8, 0x11CF,
                                                  {0x9A, 0x7A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class DPServerMgr : public ServerMgr {
 public:
  // address: where the hosted session listens (every local address and the
  // session port unless told otherwise).
  explicit DPServerMgr(const plat::peer::Guid& provider,
                       const plat::peer::PeerAddress& address = DefaultListenAddress());
  ~DPServerMgr() override;

  static plat::peer::PeerAddress DefaultListenAddress();

  // The city part of the session name ("New City" until set); 32 characters kept.
  void SetCityName(const char* name);

  // NET_INIT_FAILED when the session object, the session or the server's
  // player cannot be created; nothing stays open then.
  NetResult Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxPlayers) override;
  void OnNetEvent(uint32_t, uint32_t) override { Poll(); }
  // Sends one queued message per connection, then receives at most one message.
  void Poll();
  void RecvMsg(int) override { RecvMsg(); }
  void RecvMsg();
  void FlushAll();
  // Messages for an id without a connection are released (NET_OK).
  NetResult SendMsg(uint32_t playerId, RLEConnBuf* msg) override;
  // Destroys that one player; its connection goes when the session reports
  // the deletion. 0 for an id without a connection.
  uint32_t RemovePlayer(uint32_t playerId) override;
  NetResult Close();
  // A fresh, unopened session object with an idle description.
  NetResult Reset();
  uint32_t GetConnectionType() const override;
  uint32_t EnumServiceProviders(ProviderInfo* info) override;
  // list: a std::vector<std::string>* that receives the session names.
  uint32_t EnumSessions(void* list, uint32_t flags) override;
  // list: a std::vector<std::string>* that receives the players' formal names.
  uint32_t EnumPlayers(void* list, uint32_t flags) override;

  // Acts on one system message taken from the session; every field is read
  // only within size.
  void OnSystemMessage(const uint8_t* data, uint32_t size);

  uint16_t ListenPort() const;
  // Readable while a message waits, for an event loop that should wake for
  // it between polls; -1 while no session is open.
  int ReceiveFd() const;
  plat::peer::PlayerId ServerPlayer() const { return m_idServer; }
  const plat::peer::SessionDesc& Description() const { return m_desc; }
  bool HasConnection(uint32_t playerId) const;
  bool IsOpen() const;

 private:
  plat::peer::PeerAddress m_address;
  std::unique_ptr<plat::peer::PeerSession> m_pDirectPlay;
  plat::peer::PlayerId m_idServer = 0xFFFFFFFFu;
  std::shared_ptr<plat::peer::ReceiveEvent> m_hReceiveEvent;
  plat::peer::Guid m_pProviderGuid;
  plat::peer::Guid m_pAppGuid = kTessaltAppGuid;
  plat::peer::SessionDesc m_desc;
  std::map<uint32_t, std::unique_ptr<DPSocketConnection>> m_mapPlayers;
  mutable std::recursive_mutex m_csLock;
  char m_szName[33] = "New City";
  uint32_t m_nProviderMajor = 0;
  uint32_t m_nProviderMinor = 0;
  std::string m_szProviderName;
  uint32_t m_nMaxPlayers = 0;
  std::vector<uint8_t> m_recvBuffer;
};
