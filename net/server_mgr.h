// The server's connection manager: owns the connections of one kind of link,
// routes messages by connection id and reports to one event sink.
#pragma once
#include <cstdint>

#include "net/net_types.h"

class NetWatcher;
class RLEConnBuf;

struct ProviderInfo {
  uint32_t kind = 0;  // 1 no provider, 2 a provider
  uint32_t major = 0;
  uint32_t minor = 0;
  char name[256] = {};
};

// Notification codes of OnNetEvent's second word.
constexpr uint32_t FD_READ = 1;
constexpr uint32_t FD_WRITE = 2;
constexpr uint32_t FD_ACCEPT = 8;
constexpr uint32_t FD_CLOSE = 32;

class ServerMgr {
 public:
  ServerMgr() = default;
  virtual ~ServerMgr() = default;
  ServerMgr(const ServerMgr&) = delete;
  ServerMgr& operator=(const ServerMgr&) = delete;

  virtual uint32_t GetNumConnections() const { return m_nConnections; }
  // watcher stands in for the notification window; the pipe manager, which
  // is polled, accepts null.
  virtual NetResult Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxConnections) = 0;
  virtual void OnNetEvent(uint32_t wParam, uint32_t lParam) = 0;
  virtual uint32_t Connect() { return 1; }
  // Takes over the caller's reference to msg on every path.
  virtual NetResult SendMsg(uint32_t connId, RLEConnBuf* msg) = 0;
  virtual NetResult RemoveConnection(uint32_t) { return NET_OK; }
  // Takes over the caller's reference to msg on every path.
  virtual NetResult Broadcast(RLEConnBuf* msg);
  virtual NetResult GetNumQueuedSendMsg(uint32_t, uint32_t* count);
  virtual NetResult Quit() { return NET_OK; }
  virtual uint32_t IsClosed() const { return 0; }
  virtual uint32_t EnumServiceProviders(ProviderInfo* info);
  virtual uint32_t EnumSessions(void*, uint32_t) { return 1; }
  virtual uint32_t EnumPlayers(void*, uint32_t) { return 1; }
  virtual uint32_t RemovePlayer(uint32_t) { return 1; }
  virtual uint32_t GetConnectionType() const = 0;
  virtual const char* GetErrorName(uint32_t) const { return nullptr; }
  virtual void RecvMsg(int) {}
  virtual NetResult NewConnection() { return NET_OK; }
  virtual void RejectConnection() {}
  virtual NetResult ConnectionGone(int) { return NET_OK; }
  // The IPv4 address (host order) of a connection's peer; 0 when unknown.
  virtual uint32_t PeerAddress(uint32_t) const { return 0; }

  // Set when the whole network session is lost.
  uint32_t m_bNetworkLost = 0;

 protected:
  void Report(uint32_t code, uint32_t connId) {
    if (m_pSink != nullptr) m_pSink->OnEvent(NET_EVENT_MSG, code, connId, nullptr);
  }

  uint32_t m_nMaxConnections = 0;
  uint32_t m_nConnections = 0;
  NetWatcher* m_hWnd = nullptr;
  INetEventSink* m_pSink = nullptr;
};
