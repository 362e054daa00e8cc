// The session link: the server's manager hosts a session on loopback and
// scripted peers join it, in this process or in a second one (the test binary
// started again, see RunScriptedPeer).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/dp_server_mgr.h"
#include "net/dp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"
#include "platform/process.h"
#include "support/net_test_support.h"
#include "support/tracked_msg.h"
#include "platform/byte_io.h"

namespace peer = plat::peer;

namespace {

// On the command line this is followed by the port, the session name and the message count, in the
// order RunScriptedPeer reads them.
constexpr const char* kPeerFlag = "--session-link-peer";
constexpr uint32_t kUpType = 150;
constexpr uint32_t kDownType = 151;

// Tests done before each step and gives up after ten seconds. The deadline is looked at only
// between steps, so a step that blocks can stretch the wait. The default step just sleeps for a
// millisecond.
bool Until(const std::function<bool()>& done, const std::function<void()>& step = [] {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
  }
  return true;
}

// The number goes in front in big-endian order and its low byte fills the rest, so both order and
// length can be checked. For i = 7 the body is 11 bytes: 0, 0, 0, 7, then seven more 7s. The
// length is at least 4, so the body is never empty, which SendData would refuse.
std::vector<uint8_t> Numbered(uint32_t i) {
  std::vector<uint8_t> b(4 + i % 50, uint8_t(i));
  bytes::StoreBE32(b.data(), i);
  return b;
}

// A joiner as the client's manager drives it: one session object, one player,
// one connection to the server's player 1.
class ScriptedPeer {
 public:
  // The result of CreateSession is not looked at here; Join tests the session pointer before it
  // uses it.
  explicit ScriptedPeer(uint16_t port) {
    peer::PeerAddress a;
    a.host = "127.0.0.1";
    a.port = port;
    peer::CreateSession(peer::kTcpProvider, &session, a);
  }

  // Finds the session by name (enumerating as the client does: any program)
  // and joins it with a player of its own.
  bool Join(const std::string& name) {
    if (!session) return false;
    peer::SessionDesc filter;
    uint32_t id = 0;
    // The callback can be called with a null description, which is skipped. If several sessions
    // carry the name, the last one reported wins; an id still at 0 means none was found.
    session->EnumSessions(filter, 5000, [&](const peer::SessionDesc* d, uint32_t) {
      if (d != nullptr && name == d->name) id = d->sessionId;
      return true;
    }, 0);
    if (id == 0) return false;
    peer::SessionDesc d;
    d.application = kTessaltAppGuid;
    d.sessionId = id;
    d.flags = peer::kOpenJoin;
    if (session->Open(d) != peer::kOk) return false;
    // Fills in both the player id and the event that Poll waits on, so Poll does nothing before a
    // join has come this far.
    if (session->CreatePlayer(&me, "Server", "Tobrin", &event) != peer::kOk) return false;
    // The connection needs its session and both ends before Send or Poll can use it: this peer's
    // own player here, the server's player 1 there.
    conn.SetSession(session.get());
    conn.SetPlayers(me, 1);
    return true;
  }

  // SendData takes over the message whether or not it can be sent, so there is no Release here.
  bool Send(uint32_t type, const std::vector<uint8_t>& body) {
    RLEConnBuf* m = MakeMessage(type, body);
    m->m_nConnID = 1;
    return conn.SendData(m) == NET_OK;
  }
  // Goes round the connection straight to the session, so the bytes leave just as given, with no
  // framing added. That is how the malformed datagrams get out.
  bool SendRaw(const std::vector<uint8_t>& datagram) {
    return session->Send(me, 1, peer::kSendGuaranteed, datagram.data(), uint32_t(datagram.size())) == peer::kOk;
  }

  // One poll as the client's manager makes it.
  void Poll() {
    // Handles at most one waiting message per call, so callers repeat it through Until.
    if (!event || !event->Wait(1)) return;
    peer::PlayerId from = 0, to = 0;
    uint32_t size = 0;
    // Peeking with no buffer and a size of 0 leaves the message queued but tells its sender and
    // size. With a message waiting the expected answer is therefore "buffer too small"; anything
    // else means there is nothing to handle.
    if (session->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, nullptr, &size) !=
        peer::kErrBufferTooSmall) {
      return;
    }
    if (from != peer::kSystemPlayer) {
      // ReadData takes the message from the queue itself, which is why the look above must not
      // remove it.
      conn.ReadData(&sink);
      return;
    }
    // The peek has set size, so the buffer fits. This second Receive, without the peek flag,
    // removes the system message; otherwise it would stay at the front of the queue. Only its type
    // is kept, for Saw.
    std::vector<uint8_t> buf(size);
    session->Receive(&from, &to, peer::kReceiveAll, buf.data(), &size);
    peer::SystemMessage sys;
    if (peer::ReadSystemMessage(buf.data(), size, &sys)) systemTypes.push_back(sys.type);
  }
  bool Saw(uint32_t type) const {
    return std::find(systemTypes.begin(), systemTypes.end(), type) != systemTypes.end();
  }

  std::unique_ptr<peer::PeerSession> session;
  peer::PlayerId me = 0;
  std::shared_ptr<peer::ReceiveEvent> event;
  DPSocketConnection conn;
  RecordingSink sink;
  std::vector<uint32_t> systemTypes;
};

// Datagrams that are not one framed message each.
std::vector<std::vector<uint8_t>> MalformedDatagrams() {
  // In the order returned: five bytes, too few for a header; a header with an empty body; a header
  // that declares 4 bytes with 3 behind it; one that declares 2 with 3 behind it; and one whose
  // length is right but a byte over NET_MAX_BODY. The last shows that the limit is checked even
  // when the lengths agree.
  std::vector<uint8_t> mismatch = HeaderBytes(kUpType, 4);
  mismatch.insert(mismatch.end(), {1, 2, 3});
  std::vector<uint8_t> longer = HeaderBytes(kUpType, 2);
  longer.insert(longer.end(), {1, 2, 3});
  std::vector<uint8_t> oversized = HeaderBytes(kUpType, NET_MAX_BODY + 1);
  oversized.resize(NET_HEADER_SIZE + NET_MAX_BODY + 1, 0x55);
  return {{1, 2, 3, 4, 5}, HeaderBytes(kUpType, 0), mismatch, longer, oversized};
}

// The second process: joins, sends malformed datagrams and then count
// numbered messages, expects them echoed in order, leaves its player, and
// waits for the session to end.
int RunScriptedPeer(const std::vector<std::string>& args) {
  // args[0] is the flag itself, then come port, session name and count. The return value becomes
  // the exit status, so a failing status tells which stage went wrong: 3 for the join, 4 for
  // sending, 5 for missing echoes, 6 for a wrong echo, 7 for leaving, 8 for not seeing the session
  // end.
  if (args.size() < 4) return 2;
  ScriptedPeer p(uint16_t(std::stoul(args[1])));
  const uint32_t count = uint32_t(std::stoul(args[3]));
  if (!p.Join(args[2])) return 3;
  for (const auto& d : MalformedDatagrams()) {
    if (!p.SendRaw(d)) return 4;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!p.Send(kUpType, Numbered(i))) return 4;
  }
  if (!Until([&] { return p.sink.Messages().size() >= count; }, [&] { p.Poll(); })) return 5;
  auto msgs = p.sink.Messages();
  for (uint32_t i = 0; i < count; ++i) {
    if (msgs[i].type != kDownType || msgs[i].body != Numbered(i) || msgs[i].connId != 1) return 6;
  }
  if (p.session->DestroyPlayer(p.me) != peer::kOk) return 7;
  // The player is already gone here, but the session object still has to hear that the host
  // closed. The test must close its manager within the ten seconds of Until.
  if (!Until([&] { return p.Saw(peer::kSysSessionLost); }, [&] { p.Poll(); })) return 8;
  return 0;
}

// Runs during static initialization, before main, so a process started with the flag acts as the
// peer and never reaches the test runner. It ends with _exit, which skips static destructors and
// exit handlers. In a normal test run the flag is absent and this is just false.
const bool kIsPeer = [] {
  // Arguments aren't available before main, so they are read from /proc, where each one ends in a
  // zero byte.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  auto at = std::find(args.begin(), args.end(), kPeerFlag);
  if (at == args.end()) return false;
  ::_exit(RunScriptedPeer(std::vector<std::string>(at, args.end())));
}();

class SessionLink : public ::testing::Test {
 protected:
  void SetUp() override {
    peer::PeerAddress a;
    a.listenAddress = "127.0.0.1";
    // Port 0 lets the system choose a free port, so runs side by side don't collide; peers get the
    // real one from ListenPort.
    a.port = 0;
    mgr = std::make_unique<DPServerMgr>(peer::kTcpProvider, a);
    mgr->SetCityName("Riverton");
    ASSERT_EQ(mgr->Init(nullptr, &sink, 4), NET_OK);
    // ScriptedPeer addresses the server as player 1, so every test here depends on this number.
    ASSERT_EQ(mgr->ServerPlayer(), 1u);
  }
  void TearDown() override {
    // A test that reaps its child sets child back to -1. The check matters: kill with -1 would
    // signal every process this user may signal.
    if (child > 0) {
      int status = 0;
      // Zero from WNOHANG means that the child is still running, as after a failed assertion. It
      // is killed and then waited for, so that no zombie is left.
      if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
    }
  }
  // The manager is driven from the test's own thread: each round makes one OnNetEvent call and
  // then pauses briefly before done is tested again.
  bool PollUntil(const std::function<bool()>& done) {
    return Until(done, [&] {
      mgr->OnNetEvent(0, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
  }
  std::unique_ptr<ScriptedPeer> Joined() {
    auto p = std::make_unique<ScriptedPeer>(mgr->ListenPort());
    // EXPECT and not ASSERT, since an ASSERT can only be used in a function returning void. After
    // a failed join the caller still gets a peer, with me possibly 0.
    EXPECT_TRUE(p->Join("Tessalt - Riverton"));
    return p;
  }
  // Polls until the sink has seen code for id.
  bool PollForEvent(uint32_t code, uint32_t id) {
    // Searches everything recorded so far, not only new events. Waiting for a and then for b
    // therefore works even if b's event came in during the first wait.
    return PollUntil([&] {
      return std::any_of(sink.events.begin(), sink.events.end(),
                         [&](const RecordedEvent& e) { return e.code == code && e.connId == id; });
    });
  }

  RecordingSink sink;
  std::unique_ptr<DPServerMgr> mgr;
  pid_t child = -1;
};

TEST_F(SessionLink, APeerInASecondProcessJoinsExchangesInOrderAndLeaves) {
  constexpr uint32_t kCount = 40;
  std::string error;
  // Starts this same test binary again; the flag makes kIsPeer run the peer in place of the tests.
  child = plat::StartProgramAt("/proc/self/exe",
                               {kPeerFlag, std::to_string(mgr->ListenPort()), "Tessalt - Riverton",
                                std::to_string(kCount)},
                               {}, &error);
  ASSERT_GT(child, 0) << error;

  ASSERT_TRUE(PollUntil([&] { return sink.Count(NET_EVENT_CONNECT) == 1; }));
  const uint32_t id = sink.events[0].connId;
  // The server's player has 1, so the first to join gets 2.
  EXPECT_EQ(id, 2u);
  EXPECT_TRUE(mgr->HasConnection(id));

  // Echo every message back; the malformed datagrams in front never arrive.
  size_t echoed = 0;
  // The counter lives outside the lambda, so each message is echoed once however many polls it
  // takes. The echo loop runs before the count is tested, so all 40 have been answered when this
  // ends.
  ASSERT_TRUE(PollUntil([&] {
    auto msgs = sink.Messages();
    for (; echoed < msgs.size(); ++echoed) {
      mgr->SendMsg(id, MakeMessage(kDownType, msgs[echoed].body));
    }
    return msgs.size() >= kCount;
  }));
  auto msgs = sink.Messages();
  // Exactly 40, though the peer sent 45 datagrams: the five malformed ones left no trace and
  // didn't end the connection.
  ASSERT_EQ(msgs.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(msgs[i].type, kUpType);
    EXPECT_EQ(msgs[i].connId, id);
    EXPECT_EQ(msgs[i].body, Numbered(i)) << i;
  }

  ASSERT_TRUE(PollForEvent(NET_EVENT_GONE, id));
  EXPECT_FALSE(mgr->HasConnection(id));
  EXPECT_EQ(mgr->m_bNetworkLost, 0u);
  // Close has to come before the blocking wait: the child exits with 0 only once it has seen the
  // session end, and would otherwise time out with status 8.
  mgr->Close();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells TearDown that this child is already reaped, since its number may by now belong to
  // another process.
  child = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SessionLink, MessagesArriveOnePerPollAndMalformedOnesAreDropped) {
  auto p = Joined();
  ASSERT_TRUE(PollForEvent(NET_EVENT_CONNECT, p->me));
  for (const auto& d : MalformedDatagrams()) ASSERT_TRUE(p->SendRaw(d));
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(p->Send(kUpType, Numbered(i)));
  // The manager hasn't been polled since the sends, so its descriptor must become readable by
  // itself. A caller can thus sleep on it and call OnNetEvent only when something is there.
  pollfd waiting{mgr->ReceiveFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 5000), 1);

  size_t most = 0;
  ASSERT_TRUE(Until([&] { return sink.Messages().size() == 3; },
                    [&] {
                      size_t before = sink.Messages().size();
                      mgr->OnNetEvent(0, 0);
                      // Keeps the largest number of messages that a single poll delivered. A poll
                      // may also deliver none, for instance when it drops a malformed datagram, so
                      // only the maximum is tested.
                      most = std::max(most, sink.Messages().size() - before);
                    }));
  EXPECT_EQ(most, 1u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(sink.Messages()[i].body, Numbered(i));
  EXPECT_EQ(sink.Count(NET_EVENT_GONE), 0u);
  waiting.revents = 0;
  // With the queue drained the descriptor must be quiet again, or a caller waiting on it would
  // spin. The zero timeout only asks for the present state.
  EXPECT_EQ(::poll(&waiting, 1, 0), 0);
}

TEST_F(SessionLink, RemovingOnePlayerDestroysOnlyThatPlayer) {
  auto a = Joined();
  auto b = Joined();
  ASSERT_TRUE(PollForEvent(NET_EVENT_CONNECT, a->me));
  ASSERT_TRUE(PollForEvent(NET_EVENT_CONNECT, b->me));

  // The return value tells whether the player was known: 0 for an unknown id, 1 for one that was
  // removed.
  EXPECT_EQ(mgr->RemovePlayer(99), 0u);
  EXPECT_EQ(mgr->RemovePlayer(a->me), 1u);
  ASSERT_TRUE(PollForEvent(NET_EVENT_GONE, a->me));
  EXPECT_FALSE(mgr->HasConnection(a->me));
  EXPECT_TRUE(mgr->HasConnection(b->me));
  EXPECT_TRUE(mgr->IsOpen());

  ASSERT_TRUE(b->Send(kUpType, {7, 7, 7, 7}));
  ASSERT_TRUE(PollUntil([&] { return sink.Messages().size() == 1; }));
  EXPECT_EQ(sink.Messages()[0].connId, b->me);
  ASSERT_EQ(mgr->SendMsg(b->me, MakeMessage(kDownType, {1, 2, 3, 4})), NET_OK);
  ASSERT_TRUE(Until([&] { return b->sink.Messages().size() == 1; }, [&] { b->Poll(); }));
  ASSERT_TRUE(Until([&] { return a->Saw(peer::kSysPlayerDeleted); }, [&] { a->Poll(); }));
  // The removed peer learns that a player was deleted, but its session goes on: only closing the
  // host would report the session as lost.
  EXPECT_FALSE(a->Saw(peer::kSysSessionLost));
}

TEST_F(SessionLink, SystemMessagesBecomeEventsOnlyWhenTheirFieldsAreThere) {
  // Encodes an ordinary added message, then overwrites the 32-bit kind that follows the 4-byte
  // type. Kind 1 is a player and 0 a group, and only players may become connections.
  auto added = [](uint32_t kind, uint32_t id) {
    auto m = peer::EncodeAddedMessage(peer::PlayerRecord{id, "F", "G"});
    std::memcpy(m.data() + 4, &kind, 4);
    return m;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    uint32_t size;  // 0: the whole message
    std::vector<std::pair<uint32_t, uint32_t>> events;
    // Whether player 5 has a connection after the case. All cases run in order on one manager, so
    // the first one opens it and it must last until the "deleted" case; moving rows changes what
    // they should expect.
    bool connection5;
  };
  // In "cut before the id" the size is 11: type and kind take 8 bytes, which leaves 3 of the id's
  // 4. A deleted message for an unknown id still raises its event, and a repeated add raises a
  // second one.
  const std::vector<Case> cases{
      {"new player", added(1, 5), 0, {{NET_EVENT_CONNECT, 5}}, true},
      {"same player again", added(1, 5), 0, {{NET_EVENT_CONNECT, 5}}, true},
      {"a group", added(0, 6), 0, {}, true},
      {"cut before the id", added(1, 6), 11, {}, true},
      {"the system's id", added(1, 0), 0, {}, true},
      {"the server's own id", added(1, 1), 0, {}, true},
      {"deleted unknown", peer::EncodeDeletedMessage(9), 0, {{NET_EVENT_GONE, 9}}, true},
      {"deleted cut short", peer::EncodeDeletedMessage(5), 7, {}, true},
      {"deleted", peer::EncodeDeletedMessage(5), 0, {{NET_EVENT_GONE, 5}}, false},
      {"some other type", {0x4B, 0x48, 0, 0, 1, 0, 0, 0}, 0, {}, false},
      {"shorter than a type", {3, 0, 0}, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.events.clear();
    mgr->OnSystemMessage(c.message.data(), c.size == 0 ? uint32_t(c.message.size()) : c.size);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto& e : sink.events) got.emplace_back(e.code, e.connId);
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(mgr->HasConnection(5), c.connection5);
    EXPECT_FALSE(mgr->HasConnection(6));
    EXPECT_EQ(mgr->m_bNetworkLost, 0u);
  }
  // Comes after the loop because the lost flag stays set, while every case above expects it to be
  // 0. Losing the session sets that flag and sends no event to the sink.
  sink.events.clear();
  auto lost = peer::EncodeLostMessage();
  mgr->OnSystemMessage(lost.data(), uint32_t(lost.size()));
  EXPECT_EQ(mgr->m_bNetworkLost, 1u);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(SessionLink, SessionNameProviderAndPlayersAsTheServerListsThem) {
  auto longName = std::make_unique<DPServerMgr>(peer::kTcpProvider, peer::PeerAddress{"", 0, "127.0.0.1"});
  longName->SetCityName("A City Whose Name Runs To Forty Letters.");
  RecordingSink other;
  ASSERT_EQ(longName->Init(nullptr, &other, 4), NET_OK);
  std::vector<std::string> names;
  longName->EnumSessions(&names, 0);
  ASSERT_EQ(names.size(), 1u);
  // The prefix "Tessalt - " takes 10 characters and the city name 40, 50 in all; the session name
  // is cut to 31, which leaves 21 for the city.
  EXPECT_EQ(names[0], "Tessalt - A City Whose Name Run");
  EXPECT_EQ(names[0].size(), 31u);

  auto p = Joined();
  ASSERT_TRUE(PollForEvent(NET_EVENT_CONNECT, p->me));
  std::vector<std::string> players;
  mgr->EnumPlayers(&players, 0);
  // Two entries for one peer, because the server's own player is listed as well.
  EXPECT_EQ(players, (std::vector<std::string>{"Tobrin", "Tobrin"}));

  ProviderInfo info;
  mgr->EnumServiceProviders(&info);
  EXPECT_EQ(info.kind, 2u);
  EXPECT_EQ(info.major, peer::kTcpProviderMajor);
  EXPECT_STREQ(info.name, peer::kTcpProviderName);
  EXPECT_EQ(mgr->GetConnectionType(), 0u);
}

TEST(SessionLinkSetUp, AProviderWeDoNotHaveOpensNothing) {
  struct Case {
    peer::Guid provider;
    uint32_t kind;
  };
  const peer::Guid base{0x8CAB4650, 0xB1B6, 0x11CE, {0x0C, 0x00, 0xAA, 0x00, 0x6C, 0x49, 0x72, 0x00}};
  // The provider ids in this test differ only in their first field, so the other fields are
  // shared.
  auto with = [&](uint32_t d1) {
    peer::Guid g = base;
    g.data1 = d1;
    return g;
  };
  // The first three are recognized and give kinds 1, 2 and 3; an unrelated id gives 0. Recognizing
  // a provider is not the same as being able to open it: Init fails for all four.
  for (const Case& c : {Case{with(0x8CAB4652), 1}, Case{with(0x8CAB4650), 2}, Case{with(0x8CAB4651), 3},
                        Case{kTessaltAppGuid, 0}}) {
    DPServerMgr mgr(c.provider, peer::PeerAddress{"", 0, "127.0.0.1"});
    RecordingSink sink;
    EXPECT_EQ(mgr.GetConnectionType(), c.kind);
    EXPECT_EQ(mgr.Init(nullptr, &sink, 4), NET_INIT_FAILED);
    EXPECT_FALSE(mgr.IsOpen());
    EXPECT_EQ(mgr.ListenPort(), 0);
    int deleted = 0;
    // Even a manager that never opened takes over the message: it reports success and releases it,
    // so the caller must not touch it afterwards.
    EXPECT_EQ(mgr.SendMsg(2, new TrackedMsg(&deleted, 4)), NET_OK);
    EXPECT_EQ(deleted, 1);
  }
  // Reset makes an idle, unopened object.
  DPServerMgr mgr(peer::kTcpProvider, peer::PeerAddress{"", 0, "127.0.0.1"});
  EXPECT_EQ(mgr.Reset(), NET_OK);
  EXPECT_STREQ(mgr.Description().name, "Not In Service");
  EXPECT_EQ(mgr.Description().maxPlayers, 999u);
  EXPECT_EQ(mgr.ListenPort(), 0);
}

TEST(SessionConnection, SendsOnePerCallAndRefusesEmptyBodies) {
  DPSocketConnection conn;  // no session: messages are released unsent
  int deleted = 0;
  // The counter runs on through the test. The empty message is refused but still released, giving
  // 1; the null one changes nothing; the 3-byte one is released unsent, giving 2.
  EXPECT_EQ(conn.SendData(new TrackedMsg(&deleted, 0)), NET_BAD_ARG);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(conn.SendData(nullptr), NET_OK);
  EXPECT_EQ(conn.SendData(new TrackedMsg(&deleted, 3)), NET_OK);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(conn.GetNumQueuedSendMsg(), 0u);
  RecordingSink sink;
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_TRUE(sink.events.empty());
}

// What reaches the local side for another of its players is the other
// player's: taken and dropped, so the next message still gets through.
TEST(SessionConnection, ADatagramForAnotherPlayerIsTakenAndDropped) {
  peer::PeerAddress a;
  a.listenAddress = "127.0.0.1";
  a.port = 0;
  std::unique_ptr<peer::PeerSession> host;
  ASSERT_EQ(peer::CreateSession(peer::kTcpProvider, &host, a), peer::kOk);
  peer::SessionDesc d;
  d.application = kTessaltAppGuid;
  d.flags = peer::kOpenCreate;
  std::snprintf(d.name, sizeof d.name, "Tessalt - Here");
  ASSERT_EQ(host->Open(d), peer::kOk);
  // The host makes two local players, which take ids 1 and 2, so the peer that joins later gets 3.
  // The connection is set up for 3 before that peer exists, and the check on p.me confirms the
  // assumption.
  peer::PlayerId server = 0, other = 0;
  std::shared_ptr<peer::ReceiveEvent> ev;
  ASSERT_EQ(host->CreatePlayer(&server, "Server", "Tobrin", &ev), peer::kOk);
  ASSERT_EQ(host->CreatePlayer(&other, "Other", "Other", nullptr), peer::kOk);
  DPSocketConnection conn;
  conn.SetSession(host.get());
  conn.SetPlayers(server, 3);

  ScriptedPeer p(host->ListenPort());
  ASSERT_TRUE(p.Join("Tessalt - Here"));
  ASSERT_EQ(p.me, 3u);
  auto stray = Frame(kUpType, {1, 1, 1, 1});
  // Sent through the session because the peer's own connection only addresses player 1. It goes
  // first so that it stands in front of the message that must get through.
  ASSERT_EQ(p.session->Send(p.me, other, 0, stray.data(), uint32_t(stray.size())), peer::kOk);
  ASSERT_TRUE(p.Send(kUpType, {2, 2, 2, 2}));

  // The server's side sees the added player first (a system message, left
  // for the manager), then the two datagrams.
  peer::PlayerId from = 0, to = 0;
  uint8_t buf[128];
  uint32_t size = sizeof buf;
  ASSERT_TRUE(ev->Wait(5000));
  // Takes the system message out by hand, as the manager would. ReadData leaves such messages in
  // place, so the datagrams behind it would never be reached.
  ASSERT_EQ(host->Receive(&from, &to, peer::kReceiveAll, buf, &size), peer::kOk);
  ASSERT_EQ(from, peer::kSystemPlayer);
  RecordingSink sink;
  ASSERT_TRUE(Until([&] { return !sink.events.empty(); }, [&] {
    if (ev->Wait(1)) conn.ReadData(&sink);
  }));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].connId, 3u);
  EXPECT_EQ(sink.events[0].body, (std::vector<uint8_t>{2, 2, 2, 2}));
  // No longer signalled: the stray datagram was removed from the queue and not merely passed over.
  EXPECT_FALSE(ev->Wait(0));
}

TEST(SessionDatagram, OnlyExactlyOneFramedMessageBecomesAMessage) {
  std::vector<uint8_t> good = Frame(kUpType, {9, 8, 7, 6, 5, 4}, 77);
  // The 77 travels in the frame as the message id, while the 4 is the connection id supplied by
  // the receiver; the two are checked separately below.
  RLEConnBuf* m = MessageFromDatagram(good.data(), uint32_t(good.size()), 4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_nType, kUpType);
  EXPECT_EQ(m->m_nID, 77u);
  EXPECT_EQ(m->m_nConnID, 4u);
  ASSERT_EQ(m->GetDataSize(), 6u);
  // The body starts right after the 21 header bytes.
  EXPECT_EQ(std::memcmp(m->Body(), good.data() + 21, 6), 0);
  m->Release();
  for (const auto& d : MalformedDatagrams()) {
    EXPECT_EQ(MessageFromDatagram(d.data(), uint32_t(d.size()), 4), nullptr) << d.size();
  }
  // A null pointer is refused even with a size that could hold a whole message.
  EXPECT_EQ(MessageFromDatagram(nullptr, 30, 4), nullptr);
}

}  // namespace
