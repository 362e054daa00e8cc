// The player of a client on the same machine: started with the pipe link's
// descriptors and a notice descriptor, it maps the city instead of receiving it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "net/pp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/named_semaphore.h"
#include "platform/shared_memory.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"

namespace {

class CollectSink : public INetEventSink {
 public:
  uint32_t OnEvent(uint32_t, uint32_t code, uint32_t, RLEConnBuf* msg) override {
    if (code == NET_EVENT_MESSAGE && msg != nullptr) {
      hosttest::Msg m;
      m.type = msg->m_nType;
      m.body.assign(msg->Body(), msg->Body() + msg->GetDataSize());
      received.push_back(m);
      msg->Release();
    }
    return 0;
  }
  std::vector<hosttest::Msg> received;
};

RLEConnBuf* Message(uint32_t type, const std::vector<uint8_t>& body) {
  RLEConnBuf* msg = GlobalMessageFactory().NewMessage(uint32_t(body.size()));
  msg->m_nType = type;
  msg->Append(body.data(), uint32_t(body.size()));
  return msg;
}

TEST(LocalClientTest, PipeLinkPlayerMapsTheCityAndDetachesWhenItEnds) {
  int toServer[2];
  int toClient[2];
  int notice[2];
  ASSERT_EQ(::pipe(toServer), 0);
  ASSERT_EQ(::pipe(toClient), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, notice), 0);
  HostConfig config = hosttest::TestConfig();
  const PipeLinkNames names = config.pipeNames;

  std::atomic<bool> clientDone{false};
  std::atomic<bool> answered{false};
  uint32_t noticeWord = 0;
  CollectSink sink;
  std::thread client([&] {
    uint8_t word[8] = {};
    pollfd p{notice[1], POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0 || ::read(notice[1], word, 8) != 8) {
      clientDone = true;
      return;
    }
    noticeWord = hosttest::U32At(std::vector<uint8_t>(word, word + 8), 0);
    auto running = plat::NamedMutex::Create(config.clientProcessMutexName, false);
    auto up = plat::NamedSemaphore::Create(names.inputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
    auto down = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
    PPSocketConnection conn;
    conn.SetHandles(toClient[0], toServer[1]);
    auto send = [&](uint32_t type, const std::vector<uint8_t>& body) {
      conn.SendData(Message(type, body));
      up->Release(1);
    };
    send(MSG_LOGIN, hosttest::LoginBody("Local", 1));
    const uint8_t yes = 1;
    // Said before the byte goes: the server may be on its way the moment it arrives.
    answered = true;
    if (::write(notice[1], &yes, 1) != 1) answered = false;
    int turns = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (turns < 2 && std::chrono::steady_clock::now() < deadline) {
      if (down->Count() <= 0) {
        pollfd wait{toClient[0], POLLIN, 0};  // the count follows the bytes
        ::poll(&wait, 1, 50);
        continue;
      }
      pollfd r{toClient[0], POLLIN, 0};
      ::poll(&r, 1, 1000);
      const size_t before = sink.received.size();
      if (conn.ReadData(&sink) != NET_OK || conn.IsClosed()) break;
      if (conn.LastDelivered() == 1) down->Wait(0);
      for (size_t i = before; i < sink.received.size(); ++i) {
        const uint32_t type = sink.received[i].type;
        if (type == MSG_LOGIN || type == MSG_START_EOM_UPDATE || type == MSG_END_EOM_UPDATE) {
          send(MSG_ACK, hosttest::Body().U32(type));
        }
        if (type == MSG_END_OF_COMMANDS) send(MSG_END_OF_COMMANDS, hosttest::Body().U32(0));
        if (type == MSG_END_EOM_UPDATE) ++turns;
      }
    }
    ::close(toServer[1]);
    ::close(toClient[0]);
    clientDone = true;
  });

  auto options = std::make_unique<ServerOptions>();
  options->m_hReadPipe = toServer[0];
  options->m_hWritePipe = toClient[1];
  options->m_hClientWnd = notice[0];
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, std::move(options), config);
  ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
  // The server read the answer; the client thread notes it just after.
  EXPECT_TRUE(hosttest::RunUntil(*host, [&] { return answered.load(); }));
  EXPECT_EQ(noticeWord, kServerStartedNotice);

  CGameShell& shell = *host->Shell();
  shell.LoginNewPlayer(-1);
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return shell.PendingLogins() == 0; }));
  CPlayer* local = g_pPlayerList->GetLocalPlayer();
  ASSERT_NE(local, nullptr);
  EXPECT_STREQ(local->GetName(), "Local");
  EXPECT_TRUE(local->TestFlagBit0());
  // Its state is published in a block named by its number.
  EXPECT_TRUE(plat::SharedMemory::OpenReadOnly(PlayerSharedBlockName(config.sharedTag, local->GetNumber()),
                                               kPlayerSharedBlockSize));

  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return clientDone && shell.m_bNoLocalClient; }));
  client.join();
  EXPECT_FALSE(local->IsLoggedIn());
  bool gotInfo = false;
  for (const hosttest::Msg& m : sink.received) {
    EXPECT_NE(m.type, MSG_CITY_DOWNLOAD_START);  // the city is mapped, not sent
    gotInfo = gotInfo || m.type == MSG_PLAYER_INFO;
  }
  EXPECT_TRUE(gotInfo);
  // The pipe ends belong to the link now.
  for (int fd : {notice[0], notice[1]}) ::close(fd);
}

// The local player's login waits, within its limit, for the client program's
// process mutex; without it the login ends and no player is left behind.
TEST(LocalClientTest, LoginWaitsForTheClientProgramsMutex) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "client running" : "no client");
    HostConfig config = hosttest::TestConfig();
    config.timings.localClientMs = 300;
    std::unique_ptr<plat::NamedMutex> mutex;
    if (running) mutex = plat::NamedMutex::Create(config.clientProcessMutexName, false);
    hosttest::RecordingOperator op;
    auto host = hosttest::MakeHost(&op, nullptr, config);
    ASSERT_TRUE(host);
    CGameShell& shell = *host->Shell();
    shell.LoginNewPlayer(-1);
    const uint32_t start = plat::MilliClock();
    ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
      return plat::MilliClock() - start > 2 * config.timings.localClientMs || shell.PendingLogins() == 0;
    }));
    // With the client there the login has gone on to wait for its greeting.
    EXPECT_EQ(shell.PendingLogins(), running ? 1 : 0);
    EXPECT_EQ(g_pPlayerList->GetLocalPlayer(), nullptr);
    EXPECT_TRUE(shell.m_bNoLocalClient);
  }
}

}  // namespace
