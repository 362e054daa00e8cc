/*
 * Runs the client core with no network under it. Serve builds a message with Msg and gives it to
 * the controller's dispatcher, while ScriptLink copies what the client sends into a list that
 * TakeSent empties. Connect has to come before LogIn or Serve, because it opens the session and
 * sets the link.
 */
#include "tests/client/core/support/core_fixture.h"

#include <unistd.h>

#include "net/message_types.h"

namespace coretest {

ClientCoreConfig TestConfig() {
  ClientCoreConfig config;
  config.costs = CostTable::Shipped();
  config.hostilesPath = std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db";
  // The process id keeps test processes that run at the same time out of each other's folder.
  config.news.folder = std::filesystem::temp_directory_path() / ("news-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config.news.folder);
  return config;
}

NetResult ScriptLink::SendMsg(RLEConnBuf* msg) {
  if (msg == nullptr) return NET_OK;
  // The body is copied before Release gives the message up, so a Sent stays valid on its own.
  Sent s{msg->m_nType, int32_t(msg->m_nID), std::vector<uint8_t>(msg->Body(), msg->Body() + msg->GetDataSize())};
  sent.push_back(std::move(s));
  msg->Release();
  return NET_OK;
}

NetResult ScriptLink::Shutdown() {
  shutDown = true;
  return NullLink::Shutdown();
}

RLEConnBuf* Msg(uint32_t type, const std::vector<uint8_t>& body, uint32_t id) {
  RLEConnBuf* msg = GlobalMessageFactory().NewMessage(uint32_t(std::max<size_t>(body.size(), 1)));
  msg->m_nType = type;
  msg->m_nID = id;
  if (!body.empty()) msg->Append(body.data(), uint32_t(body.size()));
  return msg;
}

CoreTest::CoreTest() {
  ClientCoreConfig config = TestConfig();
  m_dir = config.news.folder;
  core = std::make_unique<ClientCore>(&window, config);
  EXPECT_TRUE(core->Ready()) << core->Error();
}

CoreTest::~CoreTest() {
  // The core goes before the folder it was configured with.
  core.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

void CoreTest::Connect(bool pipe) {
  controller().SetOnPipeLink(pipe);
  controller().SetPlayerName("Ann");
  link = StartSessionOn<ScriptLink>(*core, &window);
}

void CoreTest::Serve(uint32_t type, const std::vector<uint8_t>& body) { controller().DispatchServerCommand(Msg(type, body)); }

std::vector<uint32_t> CoreTest::TakeSentTypes() {
  std::vector<uint32_t> types;
  for (const Sent& s : TakeSent()) types.push_back(s.type);
  return types;
}

std::vector<Sent> CoreTest::TakeSent() {
  std::vector<Sent> out;
  if (link) out.swap(link->sent);
  return out;
}

std::vector<uint8_t> CoreTest::LoginReply(uint16_t number, int32_t funds, int16_t version) {
  Body b;
  // The number goes low byte first: 258 is written as 2, then 1.
  b.I32(funds).U8(uint8_t(number)).U8(uint8_t(number >> 8)).I16(3).I16(1).I16(version);
  b.I32(3).I32(1).I32(15).I32(25).I32(0).I32(2).I32(1).I32(0);
  for (const char* name : {"Northwood", "Eastmarch", "Southvale", "Westreach"}) b.Text(name, 32);
  return b;
}

std::vector<uint8_t> CoreTest::PlayerRecord(uint32_t number, const std::string& name, bool loggedIn, int32_t funds,
                                            int32_t bonds) {
  Body b;
  b.U32(number).U32(0).Text(name, 32).I32(loggedIn ? 1 : 0).I32(funds);
  for (int r = 0; r < 16; ++r) b.I32(100 + r).I32(50 + r).I32(200 + r).I32(300 + r);
  for (int i = 0; i < 11; ++i) b.I16(int16_t(7 + i));
  b.I32(bonds);
  // The fields above take 330 bytes with a name field of 32, which leaves 54 zeros. They must not
  // outgrow 384, as the unsigned difference would wrap.
  b.Zeros(384 - b.bytes.size());
  return b;
}

void CoreTest::LogIn(uint8_t number, const std::string& name) {
  Serve(MSG_LOGIN, LoginReply(number));
  Serve(MSG_PLAYER_INFO, PlayerRecord(number, name, true, 20000));
  // Drops what logging in made the client send, so a test's next TakeSent holds its own traffic
  // only.
  TakeSent();
}

}  // namespace coretest
