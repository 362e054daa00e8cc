// The client's connection to its server: exactly one manager at a time, over
// the pipe link to a server on this machine, over TCP, or through a peer
// session. Every complete message the link receives goes to the one sink,
// which hands it to the game controller's received queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "net/net_types.h"

class CGameController;
class RLEConnBuf;
namespace client {
class MainWindowPort;
}

// Results of the client managers beside the transport's (net/net_types.h).
// 8 and 14 are the client's own: 14 means something else to the server's
// managers.
constexpr NetResult NET_HOST_REFUSED = 8;  // the host text is empty, unknown or refused the connection
constexpr NetResult NET_NO_SESSION = 14;   // no peer session was chosen

// The listener of the link: complete messages go to the controller; every
// other event (new connection, gone, failure) is ignored here, since the
// managers mark a lost link themselves.
class ClientConnectionSink : public INetEventSink {
 public:
  explicit ClientConnectionSink(CGameController* controller) : m_pController(controller) {}
  uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) override;

 private:
  CGameController* m_pController;
};

class ClientMgr {
 public:
  ClientMgr() = default;
  ClientMgr(const ClientMgr&) = delete;
  ClientMgr& operator=(const ClientMgr&) = delete;

  // ---- The interface, in slot order ----
  virtual ~ClientMgr();
  // Keeps the sink (owned from here on) and the main window.
  virtual NetResult Init(ClientConnectionSink* sink, client::MainWindowPort* window) = 0;
  virtual NetResult Connect(const char* host) = 0;
  // Serves the link's readiness; the pipe link and the session ignore the values.
  virtual int32_t OnNetEvent(uint32_t wParam, uint32_t lParam) = 0;
  // Takes over the caller's reference to msg on every path; null pushes out
  // what a queueing link still holds.
  virtual NetResult SendMsg(RLEConnBuf* msg) = 0;
  virtual NetResult Shutdown() = 0;
  // One pass of reading (and of resuming a blocked send), on the update
  // thread under the controller's lock.
  virtual void Poll() = 0;
  virtual const char* GetErrorName(uint32_t code) = 0;
  virtual int32_t RecvMsg(uint32_t wParam) = 0;

  // A descriptor that becomes readable when the link has something to read
  // (-1 when there is none), so that a waiting thread can block on it with a
  // time limit instead of spinning.
  virtual int WaitFd() const { return -1; }

  // 1 once the link is known to be lost; never reset. Set by the managers
  // and, from outside, by the logout notice and the failed city check.
  bool IsClosed() const { return m_bClosed.load() != 0; }
  void MarkClosed() { m_bClosed.store(1); }

 protected:
  // Deletes the sink once; a second shutdown finds none.
  void DeleteSink();

  ClientConnectionSink* m_pSink = nullptr;
  std::atomic<int32_t> m_bClosed{0};
  client::MainWindowPort* m_pWindow = nullptr;
};

// The TCP port of the links to a server: 2586, or TESSALT_SERVER_PORT when it
// names a port in 1..65535 (as the server reads it), so tests never need 2586.
uint16_t ClientServerPort();
