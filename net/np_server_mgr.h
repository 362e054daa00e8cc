// The server manager for players who join over TCP.
#pragma once
#include <cstddef>
#include <map>
#include <vector>

#include "net/server_mgr.h"

class NPSocketConnection;

// Connections by id and by socket; a connection is in both maps or in neither.
// The maps do not own the connections.
class ConnectionMap {
 public:
  bool SetAt(uint32_t id, int socket, NPSocketConnection* conn);
  NPSocketConnection* ConnID_to_SockOBJ(uint32_t id) const;
  NPSocketConnection* SockID_to_SockObj(int socket) const;
  void Remove(NPSocketConnection* conn);
  // The next id: never 0, never the pipe's id, never one in use.
  uint32_t GetNewConnectionID();
  size_t Size() const { return m_mapByID.size(); }
  std::vector<uint32_t> Ids() const;

 private:
  uint32_t m_nNextID = 0;
  std::map<uint32_t, NPSocketConnection*> m_mapByID;
  std::map<int, NPSocketConnection*> m_mapBySocket;
};

class NPServerMgr : public ServerMgr {
 public:
  // port 0 takes any free port (see ListenPort); bindAddress in host order.
  explicit NPServerMgr(uint16_t port = NET_TCP_PORT, uint32_t bindAddress = 0);
  ~NPServerMgr() override;

  uint32_t GetNumConnections() const override { return m_nCount; }
  NetResult Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxConnections) override;
  // wParam: the socket; lParam: FD_READ, FD_WRITE, FD_ACCEPT or FD_CLOSE.
  void OnNetEvent(uint32_t wParam, uint32_t lParam) override;
  // NET_QUEUE_FULL when the peer's ring holds 100 unsent messages, NET_GONE
  // when the link is closed: the caller should drop that player.
  NetResult SendMsg(uint32_t connId, RLEConnBuf* msg) override;
  NetResult RemoveConnection(uint32_t connId) override;
  NetResult Broadcast(RLEConnBuf* msg) override;
  NetResult GetNumQueuedSendMsg(uint32_t connId, uint32_t* count) override;
  NetResult Quit() override;
  // Sends what is still queued (waiting a little), then closes the connection.
  uint32_t RemovePlayer(uint32_t connId) override;
  uint32_t GetConnectionType() const override { return 5; }
  const char* GetErrorName(uint32_t code) const override;
  void RecvMsg(int socket) override;
  NetResult NewConnection() override;
  void RejectConnection() override;
  NetResult ConnectionGone(int socket) override;
  uint32_t PeerAddress(uint32_t connId) const override;

  // The server's address as dotted text; empty when it has none.
  void GetLocalIPString(char* buffer, size_t size) const { LocalIPString(buffer, size); }
  static void LocalIPString(char* buffer, size_t size);
  uint16_t ListenPort() const { return m_nPort; }

 private:
  void OnReady(int fd, uint32_t events);
  void UpdateWriteInterest(NPSocketConnection* conn);
  // Takes conn out of the tables, closes its socket and deletes it.
  NetResult Drop(NPSocketConnection* conn, const char* who);
  void CloseAll();

  int m_socketListen = -1;
  ConnectionMap m_connections;
  uint32_t m_nCount = 0;
  uint16_t m_nPort;
  uint32_t m_nBindAddress;
};
