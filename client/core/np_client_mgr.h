// The TCP link to a server on another machine (or this one): one stream
// socket to the server's port. Readiness is polled on the update thread
// under the controller's lock, so that reading, sending and closing the
// socket never run on two threads at once.
#pragma once
#include <string>

#include "client/core/client_mgr.h"
#include "net/np_socket_connection.h"

class NPClientMgr : public ClientMgr {
 public:
  // FD_READ, FD_WRITE and FD_CLOSE, the events OnNetEvent takes in the low
  // 16 bits of lParam.
  static constexpr uint32_t kEventRead = 1;
  static constexpr uint32_t kEventWrite = 2;
  static constexpr uint32_t kEventClose = 32;

  NPClientMgr();
  ~NPClientMgr() override;

  // Makes the socket; 1, or NET_INIT_FAILED.
  NetResult Init(ClientConnectionSink* sink, client::MainWindowPort* window) override;
  // One connection attempt to host's address at the port (bounded by the
  // connect time limit); 1, NET_HOST_REFUSED for an empty, unknown or
  // refusing host, NET_SELECT_FAILED when the socket cannot be made non-blocking.
  NetResult Connect(const char* host) override;
  int32_t OnNetEvent(uint32_t wParam, uint32_t lParam) override;
  // Queues and writes what the socket takes; a failure marks the link lost.
  NetResult SendMsg(RLEConnBuf* msg) override;
  // Releases the queue and any half-read message and closes the socket; a
  // second call does nothing more.
  NetResult Shutdown() override;
  // Reads what has arrived, resumes a blocked send and notices the end of
  // the stream, as the socket's readiness says.
  void Poll() override;
  const char* GetErrorName(uint32_t code) override;
  int32_t RecvMsg(uint32_t wParam) override;
  int WaitFd() const override { return m_connection.GetSocket(); }

  void SetPort(uint16_t port) { m_nPort = port; }
  uint16_t Port() const { return m_nPort; }
  void SetConnectTimeout(uint32_t ms) { m_nConnectMs = ms; }

  // The host in dotted form into out: dotted text is checked (not copied
  // blindly), a name is looked up; out is empty when neither works.
  static void ResolveHost(std::string* out, const char* host);

 private:
  NPSocketConnection m_connection;
  uint16_t m_nPort;
  uint32_t m_nConnectMs = 10000;
  bool m_bShutDown = false;
};
