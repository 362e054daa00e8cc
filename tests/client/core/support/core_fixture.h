// A client core against a scripted server: the link keeps what the client
// sends, the test hands the client the server's messages.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/recording_main_window.h"
#include "net/rle_conn_buf.h"
#include "tests/client/core/support/session_links.h"
#include "tests/server/support/command_bodies.h"

namespace coretest {

using hosttest::Body;

// The shipped cost table, the data folder's footprints, a newspaper folder
// of the test's own.
ClientCoreConfig TestConfig();

struct Sent {
  uint32_t type;
  int32_t id;
  std::vector<uint8_t> body;
};

// The link: every message sent is kept; nothing is ever read.
class ScriptLink : public NullLink {
 public:
  NetResult SendMsg(RLEConnBuf* msg) override;
  NetResult Shutdown() override;

  std::vector<Sent> sent;
  bool shutDown = false;
};

// A message as the server sends it.
RLEConnBuf* Msg(uint32_t type, const std::vector<uint8_t>& body, uint32_t id = NET_NO_COMMAND_ID);

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  ~CoreTest() override;

  // A session on the scripted link; remote (the default) or on the pipe link.
  void Connect(bool pipe = false);
  // Dispatches one server message now.
  void Serve(uint32_t type, const std::vector<uint8_t>& body);
  // The types the client sent since the last call (and forgets them).
  std::vector<uint32_t> TakeSentTypes();
  std::vector<Sent> TakeSent();
  // A login reply for player number with funds, version 10042 by default.
  static std::vector<uint8_t> LoginReply(uint16_t number, int32_t funds = 20000, int16_t version = 10042);
  // A 384-byte player record.
  static std::vector<uint8_t> PlayerRecord(uint32_t number, const std::string& name, bool loggedIn, int32_t funds,
                                           int32_t bonds = 0);
  // Logs in as player number with the own player's record.
  void LogIn(uint8_t number = 1, const std::string& name = "Ann");

  std::filesystem::path m_dir;
  client::RecordingMainWindow window;
  std::unique_ptr<ClientCore> core;
  ScriptLink* link = nullptr;
  CGameController& controller() { return core->Controller(); }
  CMirrorCity& mirror() { return core->Mirror(); }
  CClientCity& city() { return core->City(); }
};

}  // namespace coretest
