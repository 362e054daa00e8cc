// The client's side of a session in tests and benchmarks: a link to no
// server, and a join of a real server on loopback.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/np_client_mgr.h"
#include "net/rle_conn_buf.h"

namespace coretest {

// What the client sends is dropped; nothing is ever read. A test that must
// watch or hold the update thread overrides Poll.
class NullLink : public ClientMgr {
 public:
  NetResult Init(ClientConnectionSink* sink, client::MainWindowPort* window) override {
    m_pSink = sink;
    m_pWindow = window;
    return NET_OK;
  }
  NetResult Connect(const char*) override { return NET_OK; }
  int32_t OnNetEvent(uint32_t, uint32_t) override { return 0; }
  NetResult SendMsg(RLEConnBuf* msg) override {
    if (msg) msg->Release();
    return NET_OK;
  }
  NetResult Shutdown() override {
    DeleteSink();
    return NET_OK;
  }
  void Poll() override {}
  const char* GetErrorName(uint32_t) override { return nullptr; }
  int32_t RecvMsg(uint32_t) override { return 0; }
};

// Starts the core's session on a new link of kind L, given the core's sink
// (and window); the link, which the core owns now.
template <class L = NullLink>
L* StartSessionOn(ClientCore& core, client::MainWindowPort* window = nullptr) {
  auto link = std::make_unique<L>();
  L* raw = link.get();
  raw->Init(new ClientConnectionSink(&core.Controller()), window);
  core.StartSession(std::move(link));
  return raw;
}

// Connects to the server on this machine's port and sends the login as
// name; false when the connection or the login could not be made.
inline bool JoinOnLoopback(ClientCore& core, uint16_t port, const std::string& name) {
  auto mgr = std::make_unique<NPClientMgr>();
  mgr->SetPort(port);
  if (mgr->Init(new ClientConnectionSink(&core.Controller()), nullptr) != NET_OK || mgr->Connect("127.0.0.1") != NET_OK) {
    return false;
  }
  core.Controller().SetPlayerName(name);
  core.StartSession(std::move(mgr));
  return core.Controller().SendLogin(name);
}

}  // namespace coretest
