// The three links against the server's own managers, in this process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/dp_client_mgr.h"
#include "client/core/np_client_mgr.h"
#include "client/core/pp_client_mgr.h"
#include "net/dp_server_mgr.h"
#include "net/np_server_mgr.h"
#include "net/pp_server_mgr.h"
#include "net/rle_conn_buf.h"
#include "platform/named_semaphore.h"
#include "tests/client/core/support/bot.h"
#include "tests/net/support/net_test_support.h"

namespace {

namespace peer = plat::peer;

// A sink that keeps the types and bodies of what the link delivered.
class KeepingSink : public ClientConnectionSink {
 public:
  // No test deletes a sink after handing it to a link's Init. What a test wants to read later must
  // therefore be taken from the sink beforehand.
  KeepingSink() : ClientConnectionSink(nullptr) {}
  uint32_t OnEvent(uint32_t, uint32_t code, uint32_t, RLEConnBuf* msg) override {
    if (code == NET_EVENT_MESSAGE && msg != nullptr) {
      (*types).push_back(msg->m_nType);
      // The sink gives up the message it was handed. The type is copied first, since the message
      // may not outlive this call.
      msg->Release();
    }
    return 0;
  }
  // Shared so that a test can keep the list and read it whatever becomes of the sink.
  std::shared_ptr<std::vector<uint32_t>> types = std::make_shared<std::vector<uint32_t>>();
};

// Drives both ends from one thread: step must do the polling that can make done true. The ten
// seconds are checked only between steps, so a step that blocks can overrun them.
bool Until(const std::function<bool()>& done, const std::function<void()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
  }
  return true;
}

// The body repeats the low byte of the type: Message(150) carries four bytes of 0x96.
RLEConnBuf* Message(uint32_t type, uint32_t bytes = 4) {
  return MakeMessage(type, std::vector<uint8_t>(bytes, uint8_t(type)));
}

class PipeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Semaphore names are visible to the whole system; the process id keeps test runs side by side
    // from meeting.
    names = PipeLinkNames::WithSuffix("-links-" + std::to_string(::getpid()));
    server = std::make_unique<PPServerMgr>(names);
    // The server is initialised before the client, which is built from the same names and from
    // descriptors the server made.
    ASSERT_EQ(server->Init(nullptr, &serverSink, 64), NET_OK);
    // The server's ends for the client: it reads -D and writes -E.
    client = std::make_unique<PPClientMgr>(::dup(server->ClientReadFd()), ::dup(server->ClientWriteFd()), names);
    // The client holds duplicates, so closing the server's copies leaves it as the sole holder of
    // its ends.
    server->CloseClientEnds();
    auto* sink = new KeepingSink;
    got = sink->types;
    ASSERT_EQ(client->Init(sink, nullptr), NET_OK);
  }
  PipeLinkNames names;
  // Declared before the server so that it is destroyed after it: the server keeps a pointer to
  // this sink.
  RecordingSink serverSink;
  std::unique_ptr<PPServerMgr> server;
  std::unique_ptr<PPClientMgr> client;
  std::shared_ptr<std::vector<uint32_t>> got;
};

TEST_F(PipeLinkTest, OneMessagePerPollInOrder) {
  EXPECT_EQ(client->RecvMessage(), 0) << "nothing written: nothing read";
  for (uint32_t t : {150u, 151u, 152u}) ASSERT_EQ(server->SendMsg(NET_PIPE_CONN_ID, Message(t)), NET_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client->RecvMessage(), 1);
  EXPECT_EQ(client->RecvMessage(), 0);
  EXPECT_EQ(*got, (std::vector<uint32_t>{150, 151, 152}));
  // A null message is accepted but sends nothing: the server below receives just the one of type
  // 160.
  EXPECT_EQ(client->SendMsg(nullptr), NET_OK);
  ASSERT_EQ(client->SendMsg(Message(160)), NET_OK);
  server->Poll();
  ASSERT_EQ(serverSink.Messages().size(), 1u);
  EXPECT_EQ(serverSink.Messages()[0].type, 160u);
  EXPECT_FALSE(client->IsClosed());
  EXPECT_EQ(client->GetErrorName(10), nullptr);
}

TEST_F(PipeLinkTest, ASenderWaitsForTheServerButNotForEver) {
  // A short wait, so that the send nobody makes room for fails soon.
  client->SetSendWait(100);
  for (int i = 0; i < 199; ++i) ASSERT_EQ(client->SendMsg(Message(161)), NET_OK) << i;
  // 199 unread: the next send waits until the server reads one.
  server->Poll();
  // The poll took one message, leaving 198 unread. This send brings the count back to 199, so the
  // next one finds the queue full again.
  EXPECT_EQ(client->SendMsg(Message(162)), NET_OK);
  // Nobody reads now: the wait ends and the link counts as lost.
  EXPECT_EQ(client->SendMsg(Message(163)), NET_GONE);
  EXPECT_TRUE(client->IsClosed());
}

TEST_F(PipeLinkTest, AServerThatGoesClosesTheLinkAfterItsLastMessages) {
  ASSERT_EQ(server->SendMsg(NET_PIPE_CONN_ID, Message(170)), NET_OK);
  server.reset();
  // Bytes already in a pipe stay readable after its writer has closed, so the link must deliver
  // them before it reports the end.
  EXPECT_EQ(client->RecvMessage(), 1) << "what it left is read first";
  // This call meets the end of the pipe and closes the link; its result is of no interest here.
  client->RecvMessage();
  EXPECT_TRUE(client->IsClosed());
  EXPECT_EQ(*got, std::vector<uint32_t>{170});
}

// The test plays the server itself with bare pipes, because a real server manager would not write
// such a header.
TEST(PipeLinkFraming, AnImplausibleHeaderClosesTheLink) {
  const PipeLinkNames names = PipeLinkNames::WithSuffix("-frame-" + std::to_string(::getpid()));
  auto down = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  int toClient[2];
  int toServer[2];
  ASSERT_EQ(::pipe(toClient), 0);
  ASSERT_EQ(::pipe(toServer), 0);
  PPClientMgr client(toClient[0], toServer[1], names);
  auto* sink = new KeepingSink;
  auto got = sink->types;
  ASSERT_EQ(client.Init(sink, nullptr), NET_OK);
  // A header announcing 1 MiB of body.
  const std::vector<uint8_t> header = HeaderBytes(150, 1u << 20);
  ASSERT_EQ(::write(toClient[1], header.data(), header.size()), ssize_t(header.size()));
  // Announces one waiting message, so that the client looks into the pipe.
  down->Release(1);
  // The body is never written while the pipe's write end stays open, so a client that tried to
  // read it would hang. The header alone has to be enough to refuse.
  client.RecvMessage();
  EXPECT_TRUE(client.IsClosed());
  EXPECT_TRUE(got->empty());
  ::close(toClient[1]);
  ::close(toServer[0]);
}

TEST(TcpLinkTest, HostsAreResolvedCarefully) {
  struct Case {
    const char* host;
    const char* resolved;
  } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"999.1.1.1", ""}, {"", ""},
               {"localhost", "127.0.0.1"}, {"no-such-host.invalid", ""}, {"1.2.3", ""}};
  for (const Case& c : cases) {
    std::string out = "stale";
    NPClientMgr::ResolveHost(&out, c.host);
    EXPECT_EQ(out, c.resolved) << c.host;
  }
  std::string out = "stale";
  NPClientMgr::ResolveHost(&out, nullptr);
  EXPECT_EQ(out, "");
  // A long profile value cannot overflow anything.
  NPClientMgr::ResolveHost(&out, std::string(5000, '1').c_str());
  EXPECT_EQ(out, "");
  NPClientMgr mgr;
  // An unknown code gives the text "NULL" here, while the pipe and session links return a null
  // pointer.
  EXPECT_STREQ(mgr.GetErrorName(123456), "NULL");
  EXPECT_STREQ(mgr.GetErrorName(10061), "WSAECONNREFUSED");
}

// A value counts only if it is wholly a number within the port range. 70000 must fall back to 2586
// and not wrap to 4464, its low 16 bits.
TEST(TcpLinkTest, ThePortCanBeOverriddenAsTheServersIs) {
  struct Case {
    const char* value;
    uint16_t port;
  } cases[] = {{"4321", 4321}, {"0", 2586}, {"70000", 2586}, {"12x", 2586}, {"", 2586}};
  for (const Case& c : cases) {
    ::setenv("TESSALT_SERVER_PORT", c.value, 1);
    EXPECT_EQ(ClientServerPort(), c.port) << c.value;
  }
  ::unsetenv("TESSALT_SERVER_PORT");
  EXPECT_EQ(ClientServerPort(), 2586);
}

TEST(TcpLinkTest, ConnectsSendsReadsAndNoticesTheEnd) {
  NPClientMgr refused;
  ASSERT_EQ(refused.Init(new KeepingSink, nullptr), NET_OK);
  refused.SetPort(coretest::FreeLoopbackPort());
  EXPECT_EQ(refused.Connect("127.0.0.1"), NET_HOST_REFUSED) << "nobody listens";
  NPClientMgr empty;
  ASSERT_EQ(empty.Init(new KeepingSink, nullptr), NET_OK);
  // An empty host is reported with the same code as a port where nobody listens.
  EXPECT_EQ(empty.Connect(""), NET_HOST_REFUSED);

  PollWatcher watcher;
  RecordingSink serverSink;
  // Port 0 lets the system pick a free one, so the client can learn it from ListenPort only after
  // Init.
  NPServerMgr server(0, 0x7F000001);
  ASSERT_EQ(server.Init(&watcher, &serverSink, 64), NET_OK);
  NPClientMgr client;
  auto* sink = new KeepingSink;
  auto got = sink->types;
  ASSERT_EQ(client.Init(sink, nullptr), NET_OK);
  client.SetPort(server.ListenPort());
  ASSERT_EQ(client.Connect("127.0.0.1"), NET_OK);
  // The kernel completes the client's connect before the server accepts it. Pumping until the
  // event arrives is what makes events[0] valid below.
  ASSERT_TRUE(watcher.PumpUntil([&] { return serverSink.Count(NET_EVENT_CONNECT) == 1; }));
  const uint32_t id = serverSink.events[0].connId;
  ASSERT_EQ(client.SendMsg(Message(150)), NET_OK);
  ASSERT_TRUE(watcher.PumpUntil([&] { return serverSink.Messages().size() == 1; }));
  for (uint32_t t : {151u, 152u}) ASSERT_EQ(server.SendMsg(id, Message(t)), NET_OK);
  // Each step runs both sides, since the server has to write before the client can read.
  ASSERT_TRUE(Until([&] { return got->size() == 2; }, [&] {
    watcher.Pump(1);
    client.Poll();
  }));
  EXPECT_EQ(*got, (std::vector<uint32_t>{151, 152}));
  // The server ends the connection while the client still has messages queued.
  for (int i = 0; i < 3; ++i) client.SendMsg(Message(153, 60000));
  // About 180000 bytes were just queued for a server that stops reading. The client can then see a
  // reset instead of an orderly end, and must close in either case.
  server.RemoveConnection(id);
  ASSERT_TRUE(Until([&] { return client.IsClosed(); }, [&] { client.Poll(); }));
  // Descriptor numbers are reused, so a link that still reported the old one could make its caller
  // wait on a foreign file.
  EXPECT_EQ(client.WaitFd(), -1) << "the socket is closed and forgotten";
  EXPECT_EQ(client.SendMsg(Message(154)), NET_GONE);
  EXPECT_EQ(client.Shutdown(), NET_OK) << "a second shutdown does nothing more";
}

TEST(SessionLinkTest, JoinsTheServersSessionAndNoticesItsEnd) {
  peer::PeerAddress listen;
  listen.listenAddress = "127.0.0.1";
  listen.port = 0;
  PollWatcher watcher;
  RecordingSink serverSink;
  auto server = std::make_unique<DPServerMgr>(peer::kTcpProvider, listen);
  // Set before Init, as the session is found below under "Tessalt - " followed by this name.
  server->SetCityName("Link Town");
  ASSERT_EQ(server->Init(&watcher, &serverSink, 4), NET_OK);
  peer::PeerAddress address;
  address.host = "127.0.0.1";
  address.port = server->ListenPort();

  // Nobody hosts a session of that name: none is chosen.
  DPClientMgr nobody(peer::kTcpProvider, ChooseSessionByName("Tessalt - Elsewhere", 300), address);
  // The server can be reached, but its session has another name, so Init fails instead of joining
  // the one on offer.
  EXPECT_EQ(nobody.Init(new KeepingSink, nullptr), NET_NO_SESSION);

  DPClientMgr client(peer::kTcpProvider, ChooseSessionByName("Tessalt - Link Town"), address);
  auto* sink = new KeepingSink;
  auto got = sink->types;
  // Here Init itself finds and joins the session; there is no separate Connect as on the TCP link.
  // The server reports the newcomer once it is polled.
  ASSERT_EQ(client.Init(sink, nullptr), NET_OK);
  ASSERT_TRUE(Until([&] { return serverSink.Count(NET_EVENT_CONNECT) == 1; }, [&] { server->Poll(); }));
  ASSERT_EQ(client.SendMsg(Message(150)), NET_OK);
  ASSERT_TRUE(Until([&] { return serverSink.Messages().size() == 1; }, [&] { server->Poll(); }));
  // A burst of three: one per poll.
  for (uint32_t t : {151u, 152u, 153u}) ASSERT_EQ(server->SendMsg(client.OwnPlayer(), Message(t)), NET_OK);
  // The burst was addressed with the client's own player id, which the server uses as its
  // connection id.
  server->FlushAll();
  ASSERT_TRUE(Until([&] { return got->size() == 3; }, [&] {
    server->Poll();
    client.Poll();
  }));
  EXPECT_EQ(*got, (std::vector<uint32_t>{151, 152, 153}));
  EXPECT_EQ(client.GetErrorName(1), nullptr);
  // The server's session ends: the link is lost.
  server.reset();
  // Only the client is polled: the server is gone, and the link has to notice that by itself.
  ASSERT_TRUE(Until([&] { return client.IsClosed(); }, [&] { client.Poll(); }));
}

}  // namespace
