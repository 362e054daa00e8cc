/*
 * Runs the TCP manager against real loopback sockets. The fixture starts it on a free port with a
 * poll-driven watcher and a recording sink; peers connect, and the test pumps the watcher until
 * the expected event has been recorded. Handlers run inside those pumps on the test's own thread,
 * so the order of writes, pumps and checks matters. The tests cover framing, connection ids and
 * limits, lost peers, parked sends and broadcasts.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "net/np_server_mgr.h"
#include "net/rle_conn_buf.h"
#include "support/net_test_support.h"

namespace {

// A TCP manager on an ephemeral loopback port, driven by poll.
class TcpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr = std::make_unique<NPServerMgr>(0, 0x7F000001u);
    ASSERT_EQ(mgr->Init(&watcher, &sink, 64), NET_OK);
    port = mgr->ListenPort();
    ASSERT_NE(port, 0);
  }

  // Connects a peer and pumps until the manager has accepted it.
  std::unique_ptr<TcpPeer> Join() {
    // Counts errors as well as connects, because a peer the manager turns away shows up as an
    // error. Waiting for a connect alone would then run into the idle limit.
    size_t before = sink.Count(NET_EVENT_CONNECT) + sink.Count(NET_EVENT_ERROR);
    // The connect succeeds before any pump: the kernel completes the handshake for a listening
    // socket, and the manager accepts later.
    auto peer = std::make_unique<TcpPeer>(port);
    EXPECT_TRUE(peer->Connected());
    EXPECT_TRUE(watcher.PumpUntil(
        [&] { return sink.Count(NET_EVENT_CONNECT) + sink.Count(NET_EVENT_ERROR) > before; }));
    return peer;
  }

  uint32_t LastConnectId() const {
    // Searches backwards, since other events may have followed the latest connect. Gives 0 when
    // there was none, for example after a test has cleared the events.
    for (auto it = sink.events.rbegin(); it != sink.events.rend(); ++it) {
      if (it->code == NET_EVENT_CONNECT) return it->connId;
    }
    return 0;
  }

  bool PumpUntilMessages(size_t n) {
    return watcher.PumpUntil([&] { return sink.Messages().size() >= n; });
  }

  // The watcher and the sink come before the manager, which holds pointers to them, so they
  // outlive it.
  PollWatcher watcher;
  RecordingSink sink;
  std::unique_ptr<NPServerMgr> mgr;
  uint16_t port = 0;
};

TEST_F(TcpServer, MessagesArriveWholeHoweverTheBytesAreSplit) {
  auto peer = Join();
  const std::vector<uint8_t> a = Bytes("alpha"), b(300, 0x5B), c = Bytes("gamma!");

  // Three messages in one write.
  std::vector<uint8_t> three = Frame(100, a, 7);
  // Appends two more frames, so one read on the server can return several messages, and their
  // boundaries must come from the headers.
  for (const auto& f : {Frame(101, b), Frame(102, c)}) three.insert(three.end(), f.begin(), f.end());
  ASSERT_TRUE(peer->Write(three));
  ASSERT_TRUE(PumpUntilMessages(3));

  // A header split over two writes.
  std::vector<uint8_t> split = Frame(139, a);
  // Cuts inside the type field, which takes bytes 1 to 4: the first write carries just two of its
  // four bytes. The count checked after the pump must stay at 3.
  ASSERT_TRUE(peer->Write(std::vector<uint8_t>(split.begin(), split.begin() + 3)));
  watcher.Pump(50);
  EXPECT_EQ(sink.Messages().size(), 3u);
  ASSERT_TRUE(peer->Write(std::vector<uint8_t>(split.begin() + 3, split.end())));
  ASSERT_TRUE(PumpUntilMessages(4));

  // A body written byte by byte.
  std::vector<uint8_t> slow = Frame(144, b);
  ASSERT_TRUE(peer->Write(std::vector<uint8_t>(slow.begin(), slow.begin() + NET_HEADER_SIZE)));
  // Pumps without waiting after each byte, so the 300 bytes of the body can reach the server in
  // many small reads.
  for (size_t i = NET_HEADER_SIZE; i < slow.size(); ++i) {
    ASSERT_TRUE(peer->Write({slow[i]}));
    watcher.Pump(0);
  }
  ASSERT_TRUE(PumpUntilMessages(5));

  auto msgs = sink.Messages();
  ASSERT_EQ(msgs.size(), 5u);
  const uint32_t id = LastConnectId();
  struct Want {
    uint32_t type;
    std::vector<uint8_t> body;
  };
  const Want want[] = {{100, a}, {101, b}, {102, c}, {139, a}, {144, b}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(msgs[i].type, want[i].type);
    EXPECT_EQ(msgs[i].body, want[i].body);
    EXPECT_EQ(msgs[i].connId, id);
  }
  EXPECT_EQ(msgs[0].cmdId, 7u);
  // The default command id of Frame, where the first frame was given 7.
  EXPECT_EQ(msgs[1].cmdId, 0xFFFFFFFFu);
  EXPECT_EQ(sink.badFirstArgument, 0u);
}

TEST_F(TcpServer, BadLengthInHeaderEndsTheLink) {
  // One value far too large, one just past the limit, and 0: a header that announces no body also
  // ends the link.
  for (uint32_t length : {0xFFFFFFFFu, NET_MAX_BODY + 1, 0u}) {
    auto peer = Join();
    const uint32_t id = LastConnectId();
    ASSERT_TRUE(peer->Write(HeaderBytes(144, length)));
    ASSERT_TRUE(watcher.PumpUntil([&] { return sink.Count(NET_EVENT_GONE) > 0 && sink.events.back().connId == id; }))
        << length;
    EXPECT_TRUE(peer->SeesClosed());
    EXPECT_EQ(sink.Messages().size(), 0u);
    EXPECT_EQ(mgr->GetNumConnections(), 0u);
    // The wait above looks for any gone event, so the next round must start without this one.
    sink.events.clear();
  }
}

// The first peer leaves before the third joins, yet the third gets 3, not the freed 1. A late
// message for an old id therefore cannot reach a new player.
TEST_F(TcpServer, IdsCountUpAndAreNotReused) {
  auto p1 = Join();
  const uint32_t first = LastConnectId();
  auto p2 = Join();
  const uint32_t second = LastConnectId();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  p1->Close();
  ASSERT_TRUE(watcher.PumpUntil([&] { return sink.Count(NET_EVENT_GONE) == 1; }));
  auto p3 = Join();
  EXPECT_EQ(LastConnectId(), 3u);
  EXPECT_EQ(mgr->GetNumConnections(), 2u);
}

TEST_F(TcpServer, PeerBeyondTheMaximumIsClosedAtOnce) {
  std::vector<std::unique_ptr<TcpPeer>> peers;
  for (int i = 0; i < 64; ++i) peers.push_back(Join());
  ASSERT_EQ(sink.Count(NET_EVENT_CONNECT), 64u);
  ASSERT_EQ(mgr->GetNumConnections(), 64u);

  auto extra = Join();
  EXPECT_EQ(sink.Count(NET_EVENT_CONNECT), 64u);
  ASSERT_EQ(sink.Count(NET_EVENT_ERROR), 1u);
  EXPECT_EQ(sink.events.back().code, NET_EVENT_ERROR);
  // The refused peer was not given an id, so the error carries 0.
  EXPECT_EQ(sink.events.back().connId, 0u);
  EXPECT_TRUE(extra->SeesClosed());
  EXPECT_EQ(mgr->GetNumConnections(), 64u);

  // Once one leaves there is room again, and the count follows the tables.
  peers[10]->Close();
  ASSERT_TRUE(watcher.PumpUntil([&] { return sink.Count(NET_EVENT_GONE) == 1; }));
  EXPECT_EQ(mgr->GetNumConnections(), 63u);
  auto again = Join();
  EXPECT_EQ(sink.Count(NET_EVENT_CONNECT), 65u);
  EXPECT_EQ(mgr->GetNumConnections(), 64u);
}

TEST_F(TcpServer, FailedRegistrationLeavesTheCountAlone) {
  auto kept = Join();
  // The listen socket is already watched, so the refusal hits the socket accepted for the next
  // peer.
  watcher.refuseNextWatch = true;
  auto refused = Join();
  EXPECT_EQ(sink.events.back().code, NET_EVENT_ERROR);
  EXPECT_EQ(sink.events.back().connId, 0u);
  EXPECT_EQ(sink.Count(NET_EVENT_GONE), 0u);  // it never was anybody's connection
  EXPECT_TRUE(refused->SeesClosed());
  EXPECT_EQ(mgr->GetNumConnections(), 1u);
  auto next = Join();
  EXPECT_EQ(LastConnectId(), 3u);  // the refused one's id is not given again
  EXPECT_EQ(mgr->GetNumConnections(), 2u);

  // A close notice for a socket that is no longer in the tables.
  mgr->OnNetEvent(uint32_t(refused->Fd() + 1000), FD_CLOSE);
  // The notice named a socket number well above those in use. It must end in an error and leave
  // the count at 2.
  EXPECT_EQ(sink.events.back().code, NET_EVENT_ERROR);
  EXPECT_EQ(mgr->GetNumConnections(), 2u);
}

// Loses one peer by an orderly close and one by a reset; the manager must report both the same
// way.
TEST_F(TcpServer, VanishedPeerIsReportedGone) {
  for (bool reset : {false, true}) {
    auto peer = Join();
    const uint32_t id = LastConnectId();
    const size_t gone = sink.Count(NET_EVENT_GONE);
    if (reset) {
      peer->Reset();
    } else {
      peer->Close();
    }
    ASSERT_TRUE(watcher.PumpUntil([&] { return sink.Count(NET_EVENT_GONE) > gone; })) << reset;
    EXPECT_EQ(sink.events.back().connId, id);
    EXPECT_EQ(mgr->GetNumConnections(), 0u);
    RLEConnBuf* msg = MakeMessage(141, {0, 0, 0, 0});
    // The id is dead once the gone event has been reported. The test hands over its reference even
    // to this refused send and does not release it.
    EXPECT_EQ(mgr->SendMsg(id, msg), NET_UNKNOWN_ID);
  }
}

TEST_F(TcpServer, ServerSideRemovalReportsGoneAndDeliversTheLastNotice) {
  auto peer = Join();
  const uint32_t id = LastConnectId();
  ASSERT_EQ(mgr->SendMsg(id, MakeMessage(2, {9, 0, 0, 0, 6, 0, 0, 0})), NET_OK);
  // No pump runs between the send and this call, so the gone event checked next must be reported
  // from within it.
  EXPECT_EQ(mgr->RemovePlayer(id), NET_OK);
  ASSERT_GE(sink.events.size(), 1u);
  EXPECT_EQ(sink.events.back().code, NET_EVENT_GONE);
  EXPECT_EQ(sink.events.back().connId, id);
  EXPECT_EQ(mgr->GetNumConnections(), 0u);
  EXPECT_EQ(watcher.Watched(), 1u);  // only the listen socket

  uint32_t type = 0;
  std::vector<uint8_t> body;
  // The notice was sent before the close, so the peer reads it first and the end of the stream
  // after it.
  ASSERT_TRUE(peer->ReadMessage(&type, &body));
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(body.size(), 8u);
  EXPECT_TRUE(peer->SeesClosed());
  EXPECT_EQ(mgr->RemoveConnection(id), NET_UNKNOWN_SOCKET);
}

TEST_F(TcpServer, ParkedSendsResumeInOrderAndAFullRingIsReported) {
  auto slow = Join();
  const uint32_t id = LastConnectId();
  // Big messages fill the socket buffers quickly; then the ring fills.
  std::vector<uint8_t> body(60000, 0);
  uint32_t sent = 0;
  NetResult r = NET_OK;
  // Fills the link without pumping and without a reading peer. The cap of 2000 keeps the loop
  // finite should the queue not fill; the assertion after it then fails.
  while (sent < 2000) {
    // Numbers each message in its first two bytes, low byte first: 300 is stored as 2C 01 and read
    // back as 0x2C + (1 << 8). Up to 2000 messages fit without repeating a number.
    body[0] = uint8_t(sent);
    body[1] = uint8_t(sent >> 8);
    r = mgr->SendMsg(id, MakeMessage(135, body));
    if (r != NET_OK) break;
    ++sent;
  }
  ASSERT_EQ(r, NET_QUEUE_FULL);
  uint32_t queued = 0;
  ASSERT_EQ(mgr->GetNumQueuedSendMsg(id, &queued), NET_OK);
  // The ring holds 100 messages when it refuses the next. The refused one is not counted in sent,
  // so the peer must not wait for it.
  EXPECT_EQ(queued, 100u);

  // The peer drains; write readiness resumes the parked sends, header never twice.
  std::atomic<bool> done{false};
  std::vector<int> order;
  bool readOk = true;
  // Reads on its own thread, because the reads block while the test thread has to pump to move the
  // parked sends. order and readOk are plain variables, used by the test only after join; done is
  // atomic because the pump loop polls it.
  std::thread reader([&] {
    for (uint32_t i = 0; i < sent && readOk; ++i) {
      uint32_t type = 0;
      std::vector<uint8_t> got;
      readOk = slow->ReadMessage(&type, &got, 10000) && type == 135 && got.size() == body.size();
      if (readOk) order.push_back(got[0] | (got[1] << 8));
    }
    // Set on failure too, so that the pump loop ends either way.
    done = true;
  });
  // 2000 idle passes of 10 ms make about 20 seconds, longer than the reader's 10-second timeout,
  // so a stuck read ends first and shows up in readOk.
  watcher.PumpUntil([&] { return done.load(); }, 2000);
  reader.join();
  ASSERT_TRUE(readOk);
  ASSERT_EQ(order.size(), sent);
  for (uint32_t i = 0; i < sent; ++i) ASSERT_EQ(order[i], int(i & 0xFFFF)) << i;
  ASSERT_EQ(mgr->GetNumQueuedSendMsg(id, &queued), NET_OK);
  EXPECT_EQ(queued, 0u);
}

TEST_F(TcpServer, BroadcastSurvivesTheRemovalOfAFailingPeer) {
  auto a = Join();
  const uint32_t idA = LastConnectId();
  auto stalled = Join();
  const uint32_t idStalled = LastConnectId();
  auto c = Join();
  const uint32_t idC = LastConnectId();

  std::vector<uint8_t> big(60000, 1);
  // Stops at the first refusal. The refusal leaves the peer connected; the broadcast below is what
  // removes it.
  while (mgr->SendMsg(idStalled, MakeMessage(135, big)) == NET_OK) {
  }
  sink.events.clear();

  ASSERT_EQ(mgr->Broadcast(MakeMessage(139, Bytes("hello all"))), NET_OK);
  EXPECT_EQ(mgr->GetNumConnections(), 2u);
  // Exactly an error and then a gone event for the stalled peer, which joined between the other
  // two. The broadcast must carry on to the third after removing it.
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].code, NET_EVENT_ERROR);
  EXPECT_EQ(sink.events[0].connId, idStalled);
  EXPECT_EQ(sink.events[1].code, NET_EVENT_GONE);
  EXPECT_EQ(sink.events[1].connId, idStalled);

  for (TcpPeer* p : {a.get(), c.get()}) {
    uint32_t type = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(p->ReadMessage(&type, &body));
    EXPECT_EQ(type, 139u);
    EXPECT_EQ(body, Bytes("hello all"));
  }
  (void)idA;
  (void)idC;

  EXPECT_EQ(mgr->Quit(), NET_OK);
  // One from the broadcast and two from Quit, which reports the remaining peers as well.
  EXPECT_EQ(sink.Count(NET_EVENT_GONE), 3u);
  EXPECT_EQ(mgr->GetNumConnections(), 0u);
  EXPECT_EQ(mgr->Broadcast(MakeMessage(139, Bytes("nobody"))), NET_NO_CONNECTIONS);
}

TEST(TcpNames, ErrorNamesAndLocalAddress) {
  NPServerMgr mgr(0);
  struct Case {
    uint32_t code;
    const char* name;
  };
  // Codes without a name, here 10072 and 0, give the text NULL and not a null pointer.
  const Case cases[] = {{10054, "WSAECONNRESET"}, {10072, "NULL"}, {10004, "WSAEINTR"},
                        {10035, "WSAEWOULDBLOCK"}, {10071, "WSAEREMOTE"}, {10101, "WSAEDISCON"},
                        {11004, "WSANO_DATA"}, {0, "NULL"}};
  for (const Case& c : cases) EXPECT_STREQ(mgr.GetErrorName(c.code), c.name) << c.code;

  // A dotted address needs up to 15 characters and a zero, so 15 bytes are refused whatever the
  // address is. The x fill shows that the zero was really written.
  char small[15];
  std::memset(small, 'x', sizeof small);
  mgr.GetLocalIPString(small, sizeof small);
  EXPECT_STREQ(small, "");
  char buf[16];
  mgr.GetLocalIPString(buf, sizeof buf);
  // An empty result is accepted, as the host may have no address to report.
  if (buf[0] != '\0') {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, buf, &a), 1) << buf;
  }
}

}  // namespace
