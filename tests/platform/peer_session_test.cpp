// The peer-session layer on loopback: a host and joiners in one process,
// and raw TCP peers that do not keep to the protocol.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/peer/peer_session.h"
#include "platform/peer/peer_wire.h"

namespace peer = plat::peer;

namespace {

// Differs from the other application only in the first field, so a filter has to compare that
// field to tell them apart.
constexpr peer::Guid kApp{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr peer::Guid kOtherApp{0x0BADF00D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Msg {
  peer::PlayerId from = 0;
  peer::PlayerId to = 0;
  std::vector<uint8_t> data;
};

// Takes the next message, waiting for it on the receive event.
bool Take(peer::PeerSession& s, const peer::ReceiveEvent& ev, Msg* m) {
  // One wait covers both calls below. The first Receive offers no buffer, so it fails with the
  // needed size and leaves the message queued; the second takes it into a buffer of exactly that
  // size.
  if (!ev.Wait(5000)) return false;
  uint32_t size = 0;
  if (s.Receive(&m->from, &m->to, peer::kReceiveAll, nullptr, &size) != peer::kErrBufferTooSmall) return false;
  m->data.resize(size);
  return s.Receive(&m->from, &m->to, peer::kReceiveAll, m->data.data(), &size) == peer::kOk;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. A message that cannot be
// read therefore yields whatever the reader left in s, with the failure recorded.
peer::SystemMessage Sys(const Msg& m) {
  peer::SystemMessage s;
  EXPECT_EQ(m.from, peer::kSystemPlayer);
  EXPECT_TRUE(peer::ReadSystemMessage(m.data.data(), uint32_t(m.data.size()), &s));
  return s;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PeerSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    peer::PeerAddress a;
    a.listenAddress = "127.0.0.1";
    // Port 0 lets the system pick a free one. The real number is known only after Open, so it is
    // read from ListenPort at the end and joiners are pointed at it.
    a.port = 0;
    ASSERT_EQ(peer::CreateSession(peer::kTcpProvider, &host, a), peer::kOk);
    peer::SessionDesc d;
    d.application = kApp;
    // The host's own player counts towards this limit, which leaves three places for the tests to
    // fill.
    d.maxPlayers = 4;
    d.flags = peer::kOpenCreate;
    std::snprintf(d.name, sizeof d.name, "Tessalt - Riverton");
    ASSERT_EQ(host->Open(d), peer::kOk);
    ASSERT_EQ(host->CreatePlayer(&hostPlayer, "Server", "Tobrin", &hostEvent), peer::kOk);
    port = host->ListenPort();
    ASSERT_NE(port, 0);
  }

  // Returns a session aimed at the host but not yet opened, so a test can enumerate with it, join
  // with it or make a join fail.
  std::unique_ptr<peer::PeerSession> NewJoiner() {
    peer::PeerAddress a;
    a.host = "127.0.0.1";
    a.port = port;
    std::unique_ptr<peer::PeerSession> j;
    EXPECT_EQ(peer::CreateSession(peer::kTcpProvider, &j, a), peer::kOk);
    return j;
  }

  std::vector<peer::SessionDesc> Enumerate(peer::PeerSession& s, const peer::Guid& app) {
    std::vector<peer::SessionDesc> found;
    peer::SessionDesc filter;
    filter.application = app;
    bool ended = false;
    EXPECT_EQ(s.EnumSessions(filter, 5000,
                             [&](const peer::SessionDesc* d, uint32_t flags) {
                               // A null description is the closing call and carries the reason for
                               // the end. The flag lets the caller tell a finished enumeration
                               // from one that never reported its end.
                               if (d == nullptr) {
                                 ended = (flags & peer::kEnumTimedOut) != 0;
                               } else {
                                 found.push_back(*d);
                               }
                               return true;
                             },
                             0),
              peer::kOk);
    EXPECT_TRUE(ended);
    return found;
  }

  // Open needs the session id, which is learnt only by enumerating, so each join starts with that.
  // Anything but exactly one match is returned as an error, and otherwise Open's own result is
  // passed on for the test to check.
  uint32_t Join(peer::PeerSession& j) {
    auto found = Enumerate(j, kApp);
    if (found.size() != 1) return peer::kErrNoSession;
    peer::SessionDesc d;
    d.application = kApp;
    d.sessionId = found[0].sessionId;
    d.flags = peer::kOpenJoin;
    return j.Open(d);
  }

  std::unique_ptr<peer::PeerSession> host;
  peer::PlayerId hostPlayer = 0;
  std::shared_ptr<peer::ReceiveEvent> hostEvent;
  uint16_t port = 0;
};

TEST(PeerProviders, OneProviderOverTcpAndNoOther) {
  std::vector<std::string> names;
  ASSERT_EQ(peer::EnumerateProviders([&](const peer::Guid& g, const char* name, uint32_t major, uint32_t) {
              EXPECT_EQ(g, peer::kTcpProvider);
              EXPECT_EQ(major, peer::kTcpProviderMajor);
              names.push_back(name);
              return true;
            }),
            peer::kOk);
  EXPECT_EQ(names, std::vector<std::string>{peer::kTcpProviderName});

  std::unique_ptr<peer::PeerSession> s;
  // A well-formed id that belongs to an application and not to a provider: the call fails and the
  // pointer stays empty.
  EXPECT_EQ(peer::CreateSession(kApp, &s), peer::kErrUnknownProvider);
  EXPECT_EQ(s, nullptr);

  peer::Guid parsed;
  // Braces around the text are accepted. The two refused texts below have a last group one digit
  // short, and a plus sign where the first dash belongs.
  ASSERT_TRUE(peer::ParseGuid("{" + peer::GuidText(peer::kTcpProvider) + "}", &parsed));
  EXPECT_EQ(parsed, peer::kTcpProvider);
  EXPECT_FALSE(peer::ParseGuid("5e1a7c30-2b4f-4d1e-9a63-0f2c8b7d4e1", &parsed));
  EXPECT_FALSE(peer::ParseGuid("5e1a7c30+2b4f-4d1e-9a63-0f2c8b7d4e11", &parsed));
}

TEST_F(PeerSessions, JoinerEnumeratesJoinsAndExchangesInOrderUntilTheHostEnds) {
  EXPECT_EQ(hostPlayer, 1u);
  auto joiner = NewJoiner();
  // An all-default application id filters nothing out, so the session is found without naming its
  // application.
  auto all = Enumerate(*joiner, peer::Guid{});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(all[0].name, "Tessalt - Riverton");
  EXPECT_EQ(all[0].application, kApp);
  EXPECT_EQ(all[0].maxPlayers, 4u);
  EXPECT_EQ(all[0].currentPlayers, 1u);
  EXPECT_TRUE(Enumerate(*joiner, kOtherApp).empty());

  ASSERT_EQ(Join(*joiner), peer::kOk);
  peer::PlayerId me = 0;
  std::shared_ptr<peer::ReceiveEvent> ev;
  ASSERT_EQ(joiner->CreatePlayer(&me, "Server", "Tobrin", &ev), peer::kOk);
  EXPECT_EQ(me, 2u);

  Msg m;
  // The host's owner hears of a new player through an ordinary message from the system player. It
  // has to be taken here, or it would come out ahead of the data below.
  ASSERT_TRUE(Take(*host, *hostEvent, &m));
  auto added = Sys(m);
  EXPECT_EQ(added.type, peer::kSysPlayerAdded);
  EXPECT_EQ(added.kind, 1u);
  EXPECT_EQ(added.player, me);

  std::vector<peer::PlayerId> ids;
  joiner->EnumPlayers(0, [&](peer::PlayerId id, const char*, const char* formal, uint32_t) {
    EXPECT_STREQ(formal, "Tobrin");
    ids.push_back(id);
    return true;
  }, 0);
  EXPECT_EQ(ids, (std::vector<peer::PlayerId>{1, 2}));

  // Both ways, in order, sizes from 1 byte to the largest datagram.
  const std::vector<uint32_t> sizes{1, 21, 300, 70000, peer::kMaxDatagram};
  // Everything is sent before anything is taken, so order has to survive queueing in both
  // directions. The fill byte names message and direction: for i = 2 it is 0x02 going up and 0x82
  // coming down.
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> up(sizes[i], uint8_t(i));
    std::vector<uint8_t> down(sizes[i], uint8_t(0x80 + i));
    ASSERT_EQ(joiner->Send(me, hostPlayer, peer::kSendGuaranteed, up.data(), uint32_t(up.size())), peer::kOk);
    ASSERT_EQ(host->Send(hostPlayer, me, peer::kSendGuaranteed, down.data(), uint32_t(down.size())), peer::kOk);
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(Take(*host, *hostEvent, &m)) << i;
    EXPECT_EQ(m.from, me);
    EXPECT_EQ(m.to, hostPlayer);
    EXPECT_EQ(m.data, std::vector<uint8_t>(sizes[i], uint8_t(i)));
    ASSERT_TRUE(Take(*joiner, *ev, &m)) << i;
    EXPECT_EQ(m.from, hostPlayer);
    EXPECT_EQ(m.data, std::vector<uint8_t>(sizes[i], uint8_t(0x80 + i)));
  }
  // One byte over the largest datagram is refused outright; the message is not cut or split.
  std::vector<uint8_t> big(peer::kMaxDatagram + 1, 1);
  EXPECT_EQ(joiner->Send(me, hostPlayer, 0, big.data(), uint32_t(big.size())), peer::kErrInvalidParams);
  EXPECT_EQ(joiner->Send(hostPlayer, me, 0, big.data(), 4), peer::kErrInvalidPlayer);  // not its player
  EXPECT_EQ(joiner->Send(me, 77, 0, big.data(), 4), peer::kErrInvalidPlayer);

  ASSERT_EQ(joiner->DestroyPlayer(me), peer::kOk);
  ASSERT_TRUE(Take(*host, *hostEvent, &m));
  auto deleted = Sys(m);
  EXPECT_EQ(deleted.type, peer::kSysPlayerDeleted);
  EXPECT_EQ(deleted.player, me);
  // Nothing else may be queued: neither the refused sends nor the removal left a further message
  // for the host.
  EXPECT_FALSE(hostEvent->Wait(0));

  ASSERT_EQ(joiner->CreatePlayer(&me, "Again", "Again", &ev), peer::kOk);
  EXPECT_EQ(me, 3u);  // ids are not handed out twice
  ASSERT_TRUE(Take(*host, *hostEvent, &m));

  host->Close();
  // The first message the joiner sees after creating its second player is the loss of the session,
  // so its own creation was not announced to it.
  ASSERT_TRUE(Take(*joiner, *ev, &m));
  EXPECT_EQ(Sys(m).type, peer::kSysSessionLost);
  EXPECT_EQ(joiner->Send(me, hostPlayer, 0, big.data(), 4), peer::kErrSessionLost);
}

// More than the host holds for its owner: the host stops reading, the rest
// waits on the way, and everything arrives in order once the owner takes it.
TEST_F(PeerSessions, AnOwnerThatDoesNotReadHoldsUpTheSenderWithoutLoss) {
  auto joiner = NewJoiner();
  ASSERT_EQ(Join(*joiner), peer::kOk);
  peer::PlayerId me = 0;
  ASSERT_EQ(joiner->CreatePlayer(&me, "J", "J", nullptr), peer::kOk);
  Msg m;
  ASSERT_TRUE(Take(*host, *hostEvent, &m));  // the added player

  constexpr uint32_t kCount = 100;  // 12.5 MiB
  std::vector<uint8_t> d(peer::kMaxDatagram);
  // Counts the messages accepted so far. A busy answer ends the loop early and is not a failure,
  // and the refused message keeps its number for the second loop.
  uint32_t sent = 0;
  for (; sent < kCount; ++sent) {
    // The first byte carries the message number. With 100 messages it never wraps, so the number
    // alone proves the order.
    d[0] = uint8_t(sent);
    uint32_t r = joiner->Send(me, hostPlayer, 0, d.data(), uint32_t(d.size()));
    if (r == peer::kErrBusy) break;
    ASSERT_EQ(r, peer::kOk);
  }
  EXPECT_GT(sent, 0u);
  for (uint32_t i = 0; i < kCount; ++i) {
    // Reached when every accepted message has been taken. If 60 were accepted, numbers 0 to 59 are
    // read first, then 60 is sent and read, then 61 and so on. If all 100 were accepted, the
    // condition is never true.
    if (i == sent) {  // the joiner refused some: they go now that room was made
      d[0] = uint8_t(sent);
      ASSERT_EQ(joiner->Send(me, hostPlayer, 0, d.data(), uint32_t(d.size())), peer::kOk);
      ++sent;
    }
    ASSERT_TRUE(Take(*host, *hostEvent, &m)) << i;
    ASSERT_EQ(m.data.size(), peer::kMaxDatagram);
    ASSERT_EQ(m.data[0], uint8_t(i));
  }
}

TEST_F(PeerSessions, ReceivePeeksTakesAndSignalsWhileMessagesWait) {
  peer::PlayerId second = 0;
  // Both players belong to the host, so these messages never leave the process and are queued when
  // Send returns. One queue serves both: "alpha" for the second player, then "be" for the first.
  ASSERT_EQ(host->CreatePlayer(&second, "Two", "Two", nullptr), peer::kOk);
  EXPECT_FALSE(hostEvent->Wait(0));
  const std::vector<uint8_t> a = Bytes("alpha"), b = Bytes("be");
  ASSERT_EQ(host->Send(hostPlayer, second, 0, a.data(), uint32_t(a.size())), peer::kOk);
  ASSERT_EQ(host->Send(second, hostPlayer, 0, b.data(), uint32_t(b.size())), peer::kOk);
  EXPECT_TRUE(hostEvent->Wait(0));

  peer::PlayerId from = 0, to = 0;
  // Too small for "alpha" on purpose. The call still fills in the sender, the addressee and the
  // needed 5 bytes, and the message stays at the front.
  uint32_t size = 2;
  uint8_t buf[16] = {};
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveAll, buf, &size), peer::kErrBufferTooSmall);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(from, hostPlayer);
  EXPECT_EQ(to, second);
  size = sizeof buf;
  // Peeking copies the message without removing it, which is why "alpha" is still there to be
  // taken further down.
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, buf, &size), peer::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "alpha");

  // The first message for a named player, past the one in front.
  to = hostPlayer;
  // The size is read as capacity and written as length, so it is set again before each call. Left
  // at 5 after "alpha", it would declare a 5-byte buffer.
  size = sizeof buf;
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveToPlayer, buf, &size), peer::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "be");
  size = sizeof buf;
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveAll, buf, &size), peer::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "alpha");
  // The event follows the queue: it stays signalled while a message waits and goes quiet once the
  // last one is taken.
  EXPECT_FALSE(hostEvent->Wait(0));
  size = sizeof buf;
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveAll, buf, &size), peer::kErrNoMessages);
  EXPECT_EQ(host->Receive(&from, &to, peer::kReceiveAll, buf, nullptr), peer::kErrInvalidParams);

  peer::PeerCaps caps;
  ASSERT_EQ(host->GetCaps(&caps), peer::kOk);
  EXPECT_EQ(caps.maxBufferSize, peer::kMaxDatagram);
  EXPECT_EQ(caps.maxPlayers, 4u);
  // The structure states its own size, and the call refuses one that does not fit, here 12.
  caps.size = 12;
  EXPECT_EQ(host->GetCaps(&caps), peer::kErrInvalidParams);
}

TEST_F(PeerSessions, FullSessionsWrongSessionsAndNoHostAreRefused) {
  auto one = NewJoiner();
  auto two = NewJoiner();
  ASSERT_EQ(Join(*one), peer::kOk);
  ASSERT_EQ(Join(*two), peer::kOk);
  peer::PlayerId ids[3] = {};
  // The host's player, these two and the one created next make four, the limit set for the
  // session. The refusals that follow show that it binds joiners and host alike.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(one->CreatePlayer(&ids[i], "P", "P", nullptr), peer::kOk);
  ASSERT_EQ(two->CreatePlayer(&ids[2], "P", "P", nullptr), peer::kOk);
  peer::PlayerId extra = 0;
  EXPECT_EQ(two->CreatePlayer(&extra, "P", "P", nullptr), peer::kErrSessionFull);
  EXPECT_EQ(host->CreatePlayer(&extra, "P", "P", nullptr), peer::kErrSessionFull);
  // A host may remove any one player; the others stay.
  ASSERT_EQ(host->DestroyPlayer(ids[0]), peer::kOk);
  EXPECT_EQ(two->DestroyPlayer(ids[1]), peer::kErrInvalidPlayer);  // not its own
  // Removing one player freed one place, and a different joiner may take it.
  EXPECT_EQ(two->CreatePlayer(&extra, "P", "P", nullptr), peer::kOk);

  auto stray = NewJoiner();
  peer::SessionDesc d;
  d.application = kApp;
  // One past the real id names no session. The checked at() throws if the enumeration came back
  // empty, where plain indexing would read past the end.
  d.sessionId = Enumerate(*stray, kApp).at(0).sessionId + 1;
  d.flags = peer::kOpenJoin;
  EXPECT_EQ(stray->Open(d), peer::kErrNoSession);

  host->Close();
  auto late = NewJoiner();
  EXPECT_TRUE(Enumerate(*late, kApp).empty());
  // Back to the real id, so the only thing wrong now is that nobody listens. The error differs
  // accordingly: a failed connection, not an unknown session.
  d.sessionId -= 1;
  EXPECT_EQ(late->Open(d), peer::kErrConnectFailed);
}

// Sets up its own host because the shared fixture already gives the host a player, and the point
// here is that a joiner asks first.
TEST(PeerHost, ItsFirstPlayerIsOneWhoeverAsksFirst) {
  peer::PeerAddress a;
  a.listenAddress = "127.0.0.1";
  a.port = 0;
  std::unique_ptr<peer::PeerSession> host;
  ASSERT_EQ(peer::CreateSession(peer::kTcpProvider, &host, a), peer::kOk);
  peer::SessionDesc d;
  d.application = kApp;
  d.flags = peer::kOpenCreate;
  ASSERT_EQ(host->Open(d), peer::kOk);
  a.host = "127.0.0.1";
  a.port = host->ListenPort();
  std::unique_ptr<peer::PeerSession> joiner;
  ASSERT_EQ(peer::CreateSession(peer::kTcpProvider, &joiner, a), peer::kOk);
  uint32_t sessionId = 0;
  joiner->EnumSessions(d, 5000, [&](const peer::SessionDesc* s, uint32_t) {
    // The closing call passes a null description, which must not overwrite the id found before it.
    if (s != nullptr) sessionId = s->sessionId;
    return true;
  }, 0);
  d.sessionId = sessionId;
  d.flags = peer::kOpenJoin;
  ASSERT_EQ(joiner->Open(d), peer::kOk);
  peer::PlayerId early = 0, first = 0, second = 0;
  ASSERT_EQ(joiner->CreatePlayer(&early, "J", "J", nullptr), peer::kOk);
  ASSERT_EQ(host->CreatePlayer(&first, "H", "H", nullptr), peer::kOk);
  ASSERT_EQ(host->DestroyPlayer(first), peer::kOk);
  ASSERT_EQ(host->CreatePlayer(&second, "H", "H", nullptr), peer::kOk);
  // The joiner gets 2 although nobody has 1 yet, since 1 is kept for the host. The host's first
  // player then gets 1, and after that player is destroyed the next one gets 3.
  EXPECT_EQ(early, 2u);
  EXPECT_EQ(first, peer::kHostFirstPlayer);
  EXPECT_EQ(second, 3u);  // 1 stays the first player's
}

// A raw TCP peer of the host.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(m_fd);
      // A failed connection leaves the object harmless: Connected reports false and the destructor
      // closes nothing.
      m_fd = -1;
    }
  }
  ~RawPeer() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // The host may already have closed the link, and without MSG_NOSIGNAL the send would then raise
  // a signal that ends the whole test process.
  void Write(const std::vector<uint8_t>& b) { ASSERT_EQ(::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
  // The next frame from the host.
  bool Read(peer::FrameKind want, std::vector<uint8_t>* payload) {
    uint8_t buf[4096];
    for (;;) {
      uint8_t kind = 0;
      // Looks at buffered bytes before the socket, because one recv can bring several frames. The
      // next frame is used up even if it is not the wanted kind, so callers must ask for frames in
      // the order they arrive.
      if (m_reader.Next(&kind, payload)) return kind == uint8_t(want);
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return false;
      ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0 || !m_reader.Push(buf, size_t(n))) return false;
    }
  }
  // True once the host has closed the link.
  bool SeesEnd() {
    uint8_t buf[4096];
    for (;;) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return false;
      ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      // An orderly close gives 0 and a reset gives an error, and both count as the end. Frames
      // that arrive earlier are thrown away, since only the closing matters here.
      if (n <= 0) return true;
    }
  }
  bool Connected() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  // Lives as long as the link, so the start of a frame received in one Read is completed in the
  // next.
  peer::FrameReader m_reader;
};

// Writes the length lowest byte first, then the kind, with no body: a length of 0x102 and kind 8
// give 02 01 00 00 08. It can state lengths that a proper frame would not have.
std::vector<uint8_t> RawLength(uint32_t len, uint8_t kind) {
  return {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24), kind};
}

TEST_F(PeerSessions, ARawPeerThatBreaksTheProtocolLosesItsLinkAndNothingElse) {
  // The temporary joiner serves only to learn the session id and is gone at the end of the
  // statement.
  uint32_t sessionId = Enumerate(*NewJoiner(), kApp).at(0).sessionId;
  auto joinFrame = peer::EncodeFrame(peer::FrameKind::JoinRequest, peer::EncodeJoinRequest(kApp, sessionId));
  auto createFrame = peer::EncodeFrame(peer::FrameKind::CreatePlayer, peer::EncodeCreatePlayer(7, "Raw", "Raw"));
  std::vector<uint8_t> hi = Bytes("hi");
  struct Case {
    const char* what;
    // Whether the peer joins first. Where it does, the link is lost because of the bytes that
    // follow and not because the peer had never joined.
    bool join;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases{
      {"zero frame length", false, RawLength(0, 8)},
      {"frame longer than allowed", true, RawLength(peer::kMaxFrame + 1, 8)},
      {"data before joining", false, peer::EncodeFrame(peer::FrameKind::Data, peer::EncodeData(2, 1, 0, hi.data(), 2))},
      {"unknown frame kind", true, peer::EncodeFrame(peer::FrameKind(77), {1, 2, 3})},
      {"name without its zero", true,
       [] {
         // Four bytes come first, then 64 letters with no terminating zero, so a decoder that
         // searched for the end of the name would run off the payload.
         std::vector<uint8_t> p{1, 0, 0, 0};
         p.insert(p.end(), 64, 'x');
         return peer::EncodeFrame(peer::FrameKind::CreatePlayer, p);
       }()},
      {"host's own frame kind", true, peer::EncodeFrame(peer::FrameKind::PlayerAdded, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new connection because the host closes the one before it.
    RawPeer raw(port);
    ASSERT_TRUE(raw.Connected());
    std::vector<uint8_t> payload;
    if (c.join) {
      raw.Write(joinFrame);
      // Waiting for the reply proves that the join has taken effect before the offending bytes are
      // sent.
      ASSERT_TRUE(raw.Read(peer::FrameKind::JoinReply, &payload));
    }
    raw.Write(c.bytes);
    EXPECT_TRUE(raw.SeesEnd());
  }

  // A joined peer may only speak for its own players: a forged sender and an
  // unknown addressee are dropped, the link stays.
  RawPeer raw(port);
  std::vector<uint8_t> payload;
  raw.Write(joinFrame);
  ASSERT_TRUE(raw.Read(peer::FrameKind::JoinReply, &payload));
  raw.Write(createFrame);
  ASSERT_TRUE(raw.Read(peer::FrameKind::PlayerCreated, &payload));
  uint32_t tag = 0, status = 0;
  peer::PlayerId id = 0;
  ASSERT_TRUE(peer::DecodePlayerCreated(payload, &tag, &status, &id));
  // The tag sent in the request comes back unchanged and ties the answer to it.
  EXPECT_EQ(tag, 7u);
  EXPECT_EQ(status, peer::kOk);
  Msg m;
  ASSERT_TRUE(Take(*host, *hostEvent, &m));
  // This is the first message in the host's queue, so none of the broken peers above left anything
  // there.
  ASSERT_EQ(Sys(m).player, id);

  std::vector<uint8_t> forged = Bytes("forged"), lost = Bytes("nobody"), good = Bytes("good");
  // Four frames go out in a row: one with the host's own player as sender, one to an unknown
  // player, one with no data and one proper. Frames on a link are handled in order, so when the
  // proper one comes out first, the other three have been dropped.
  raw.Write(peer::EncodeFrame(peer::FrameKind::Data, peer::EncodeData(hostPlayer, hostPlayer, 0, forged.data(), 6)));
  raw.Write(peer::EncodeFrame(peer::FrameKind::Data, peer::EncodeData(id, 99, 0, lost.data(), 6)));
  raw.Write(peer::EncodeFrame(peer::FrameKind::Data, peer::EncodeData(id, hostPlayer, 0, nullptr, 0)));
  raw.Write(peer::EncodeFrame(peer::FrameKind::Data, peer::EncodeData(id, hostPlayer, 0, good.data(), 4)));
  ASSERT_TRUE(Take(*host, *hostEvent, &m));
  EXPECT_EQ(m.from, id);
  EXPECT_EQ(m.data, good);
  EXPECT_FALSE(hostEvent->Wait(0));

  // And the host still serves a proper joiner.
  auto joiner = NewJoiner();
  ASSERT_EQ(Join(*joiner), peer::kOk);
  peer::PlayerId me = 0;
  ASSERT_EQ(joiner->CreatePlayer(&me, "J", "J", nullptr), peer::kOk);
  // The raw link is still open, and its next frame announces the new player, so the dropped frames
  // drew no answer.
  EXPECT_TRUE(raw.Read(peer::FrameKind::PlayerAdded, &payload));
}

TEST(PeerWire, FramesSplitAnywhereComeOutWhole) {
  std::vector<uint8_t> stream;
  for (int i = 1; i <= 3; ++i) {
    auto f = peer::EncodeFrame(peer::FrameKind::Data, std::vector<uint8_t>(size_t(i * 100), uint8_t(i)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // The small cuts split the length and kind bytes at the front of a frame at different places. A
  // cut of 150 goes past the first frame, whose body is 100 bytes, so one piece ends a frame and
  // begins the next.
  for (size_t cut : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(150)}) {
    peer::FrameReader r;
    std::vector<std::vector<uint8_t>> got;
    for (size_t at = 0; at < stream.size(); at += cut) {
      // The last piece is usually shorter than the cut, and min keeps the read inside the stream.
      ASSERT_TRUE(r.Push(stream.data() + at, std::min(cut, stream.size() - at)));
      uint8_t kind = 0;
      std::vector<uint8_t> p;
      while (r.Next(&kind, &p)) got.push_back(p);
    }
    ASSERT_EQ(got.size(), 3u) << cut;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(got[size_t(i - 1)], std::vector<uint8_t>(size_t(i * 100), uint8_t(i)));
  }
}

TEST(PeerWire, SystemMessageFieldsAreReadOnlyWithinTheSize) {
  auto added = peer::EncodeAddedMessage(peer::PlayerRecord{5, "A", "B"});
  ASSERT_EQ(added.size(), peer::kAddedMessageSize);
  struct Case {
    uint32_t size;
    bool ok, hasKind, hasPlayer;
  };
  // A field counts as present only when all its bytes lie within the given size. Three bytes
  // cannot hold the type, 4 hold just that, 11 hold the kind but not the whole player, and 12 hold
  // all three.
  for (const Case& c : {Case{3, false, false, false}, Case{4, true, false, false}, Case{11, true, true, false},
                        Case{12, true, true, true}, Case{uint32_t(added.size()), true, true, true}}) {
    peer::SystemMessage s;
    EXPECT_EQ(peer::ReadSystemMessage(added.data(), c.size, &s), c.ok) << c.size;
    EXPECT_EQ(s.hasKind, c.hasKind) << c.size;
    EXPECT_EQ(s.hasPlayer, c.hasPlayer) << c.size;
    if (c.hasPlayer) {
      EXPECT_EQ(s.player, 5u);
    }
  }
  auto deleted = peer::EncodeDeletedMessage(9);
  peer::SystemMessage s;
  // In a deleted message the player ends at byte 8, four bytes earlier than in an added one, so 7
  // bytes still make a valid message without a player.
  EXPECT_TRUE(peer::ReadSystemMessage(deleted.data(), 7, &s));
  EXPECT_FALSE(s.hasPlayer);
  EXPECT_TRUE(peer::ReadSystemMessage(deleted.data(), 8, &s));
  EXPECT_EQ(s.player, 9u);
}

}  // namespace
