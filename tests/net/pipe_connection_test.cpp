/*
 * Tests the pipe connection in one process, with the test holding the far end of both pipes. Bytes
 * written to one pipe are taken in by ReadData, which gives the sink at most one whole message per
 * call, and SendData puts frames into the other. Called without a sink, ReadData only probes the
 * link and delivers nothing. Once the connection is closed, reads and sends answer NET_GONE.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "net/pp_socket_connection.h"
#include "support/net_test_support.h"

namespace {

// A connection reading one pipe and writing another, as the server's end.
class PipeEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ::fcntl(in[0], F_SETFL, O_NONBLOCK);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    // The connection holds in[0] and out[1], both non-blocking; the test keeps in[1] and out[0],
    // which block.
    conn.SetHandles(in[0], out[1]);
  }
  void TearDown() override {
    for (int* p : {in, out}) {
      for (int i = 0; i < 2; ++i) {
        // A test that closes an end itself sets it to -1, and it is skipped here.
        if (p[i] >= 0) ::close(p[i]);
      }
    }
  }
  void Feed(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(in[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  PPSocketConnection conn;
  RecordingSink sink;
};

TEST_F(PipeEnd, OneMessagePerCallAndPartialReadsKeepTheFraming) {
  std::vector<uint8_t> two = Frame(139, Bytes("one"));
  std::vector<uint8_t> second = Frame(142, std::vector<uint8_t>(300, 4));
  two.insert(two.end(), second.begin(), second.end());
  Feed(two);
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(conn.LastDelivered(), 1u);
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(conn.LastDelivered(), 1u);
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);  // nothing waiting: does not block
  EXPECT_EQ(conn.LastDelivered(), 0u);

  // The frame has 21 + 14 = 35 bytes. The first cut, at 3, falls inside the header; the second, at
  // 30, leaves 9 of the 14 body bytes. Each call must keep what it has read until the rest
  // arrives.
  std::vector<uint8_t> split = Frame(100, std::vector<uint8_t>(14, 7), 99);
  Feed({split.begin(), split.begin() + 3});
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(conn.LastDelivered(), 0u);
  Feed({split.begin() + 3, split.begin() + 30});
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(conn.LastDelivered(), 0u);
  Feed({split.begin() + 30, split.end()});
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(conn.LastDelivered(), 1u);

  auto msgs = sink.Messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].body, Bytes("one"));
  EXPECT_EQ(msgs[1].body.size(), 300u);
  EXPECT_EQ(msgs[2].type, 100u);
  EXPECT_EQ(msgs[2].cmdId, 99u);
  for (const auto& m : msgs) EXPECT_EQ(m.connId, NET_PIPE_CONN_ID);
}

TEST_F(PipeEnd, WrittenBytesAreOneFramedMessage) {
  ASSERT_EQ(conn.SendData(MakeMessage(25, {0xFF, 0, 0xFF, 0})), NET_OK);
  // A null message is accepted and writes nothing: the read below still finds exactly one frame.
  EXPECT_EQ(conn.SendData(nullptr), NET_OK);
  std::vector<uint8_t> got(64);
  ssize_t n = ::read(out[0], got.data(), got.size());
  ASSERT_EQ(n, ssize_t(NET_HEADER_SIZE + 4));
  got.resize(size_t(n));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 9), std::vector<uint8_t>({0, 0, 0, 0, 25, 0, 0, 0, 4}));
  // Bytes 9 to 20 are left out of the comparison, as they hold the time stamp, which changes from
  // run to run, the id and the reserved bytes.
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 21, got.end()), std::vector<uint8_t>({0xFF, 0, 0xFF, 0}));
  EXPECT_EQ(conn.GetNumQueuedSendMsg(), 0u);
}

TEST_F(PipeEnd, ClosedWriterIsFoundByTheProbe) {
  EXPECT_EQ(conn.ReadData(nullptr), NET_OK);
  Feed(Frame(139, Bytes("last words")));
  ::close(in[1]);
  in[1] = -1;
  // What was written before the end is still delivered.
  EXPECT_EQ(conn.ReadData(nullptr), NET_OK);
  // The hang-up is already visible while the message is still in the pipe, so it must not be taken
  // as a reason to close before reading.
  EXPECT_TRUE(conn.PeerHungUp());
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);
  EXPECT_EQ(sink.Messages().size(), 1u);
  EXPECT_EQ(conn.ReadData(&sink), NET_OK);  // end of stream
  EXPECT_TRUE(conn.IsClosed());
  EXPECT_EQ(conn.ReadData(nullptr), NET_GONE);
  EXPECT_EQ(conn.SendData(MakeMessage(141, {0, 0, 0, 0})), NET_GONE);
  // The refused message stays in the queue of the closed connection until the queue is cleared.
  EXPECT_EQ(conn.GetNumQueuedSendMsg(), 1u);
  conn.ClearSendQueue();
  EXPECT_EQ(conn.GetNumQueuedSendMsg(), 0u);
}

TEST_F(PipeEnd, OversizedHeaderClosesTheLink) {
  // Only the header is sent. Its length alone is enough for the refusal, without waiting for a
  // body.
  Feed(HeaderBytes(144, 0xFFFFFFFFu));
  EXPECT_EQ(conn.ReadData(&sink), NET_READ_FAILED);
  EXPECT_TRUE(conn.IsClosed());
  EXPECT_EQ(conn.ReadData(nullptr), NET_GONE);
  EXPECT_TRUE(sink.Messages().empty());
}

}  // namespace
