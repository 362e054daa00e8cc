/*
 * Checks the message buffer and the ring that queues such buffers. Messages come from a factory or
 * as TrackedMsg objects that count their deletions, start with one reference and are freed by the
 * last Release. The ring takes over that reference on a successful Push and gives it up in
 * DropFront or Clear, so the deletion counter shows who owned what.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/np_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "support/net_test_support.h"
#include "support/tracked_msg.h"

namespace {

// Returns a constant time, so that the time stamp bytes in a header can be compared exactly.
class FixedClock : public MsgClock {
 public:
  explicit FixedClock(uint32_t t) : m_t(t) {}
  uint32_t Now() override { return m_t; }

 private:
  uint32_t m_t;
};

TEST(RLEConnBuf, HeaderOfEndOfCommandsInNetworkByteOrder) {
  RLEConnBufFactory factory;
  factory.SetClock(new FixedClock(0x01020304));
  RLEConnBuf* msg = factory.NewMessage(4);
  msg->m_nType = 141;
  const uint8_t zeros[4] = {0, 0, 0, 0};
  ASSERT_EQ(msg->Append(zeros, 4), NET_OK);

  const uint8_t* data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(msg->GetPacket(&data, &length, 0), NET_OK);
  // The body length 4 is in bytes 5 to 8, high byte first, and the clock's value follows in bytes
  // 9 to 12. The id was never set and goes out as four 0xFF bytes. Packet 0 is these 21 bytes
  // alone; packet 1 is the body.
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x00, 0x8D, 0x00, 0x00, 0x00, 0x04, 0x01, 0x02,
                                         0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(data, data + length), expected);
  EXPECT_EQ(msg->TimeStamp(), 0x01020304u);

  ASSERT_EQ(msg->GetPacket(&data, &length, 1), NET_OK);
  EXPECT_EQ(length, 4u);
  msg->Release();
}

TEST(RLEConnBuf, ParsedHeaderIgnoresLeadAndReservedBytes) {
  std::vector<uint8_t> h = HeaderBytes(139, 300, 77, 0xAABBCCDD);
  h[0] = 0x5A;
  h[17] = h[18] = h[19] = h[20] = 0xEE;
  RLEConnBuf* msg = GlobalMessageFactory().NewFromHeader(h.data());
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->m_nType, 139u);
  EXPECT_EQ(msg->GetExpectedLength(), 300u);
  EXPECT_EQ(msg->m_nID, 77u);
  EXPECT_EQ(msg->TimeStamp(), 0xAABBCCDDu);
  EXPECT_GE(msg->Capacity(), 300u);
  msg->Release();
}

TEST(RLEConnBuf, ReceivedLengthIsCheckedBeforeAnythingIsAllocated) {
  struct Case {
    uint32_t length;
    bool accepted;
  };
  // Both ends of the range are tried: an empty body is refused, NET_MAX_BODY itself is still
  // accepted and one more is not.
  const Case cases[] = {{0, false}, {1, true}, {NET_MAX_BODY, true}, {NET_MAX_BODY + 1, false},
                        {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> h = HeaderBytes(144, c.length);
    RLEConnBuf* msg = GlobalMessageFactory().NewFromHeader(h.data());
    EXPECT_EQ(msg != nullptr, c.accepted) << c.length;
    if (msg != nullptr) msg->Release();
  }
}

TEST(RLEConnBuf, BodyGrowsInWholeStepsOf256) {
  struct Case {
    uint32_t capacity;
    std::vector<uint32_t> appends;
    uint32_t expectedCapacity;
  };
  // Growth adds whole steps to the present capacity and does not round the total: 10 full bytes
  // plus 1 give 10 + 256 = 266. Appending exactly 256 to an empty buffer takes two steps and ends
  // at 512.
  const Case cases[] = {
      {10, {5, 5}, 10},   // exactly full: no growth
      {10, {5, 5, 1}, 266},
      {0, {255}, 256},
      {0, {256}, 512},
      {0, {1}, 256},
  };
  std::vector<uint8_t> src(600, 0x42);
  for (const Case& c : cases) {
    RLEConnBuf* msg = GlobalMessageFactory().NewMessage(c.capacity);
    uint32_t total = 0;
    for (uint32_t n : c.appends) {
      ASSERT_EQ(msg->Append(src.data(), n), NET_OK);
      total += n;
    }
    EXPECT_EQ(msg->Capacity(), c.expectedCapacity);
    EXPECT_EQ(msg->GetDataSize(), total);
    msg->Release();
  }
}

TEST(RLEConnBuf, RefusedArgumentsChangeNothing) {
  RLEConnBuf* msg = GlobalMessageFactory().NewMessage(0);
  uint8_t b[3] = {7, 8, 9};
  EXPECT_EQ(msg->Append(b, 0), NET_BAD_ARG);
  EXPECT_EQ(msg->Append(nullptr, 3), NET_BAD_ARG);
  EXPECT_EQ(msg->GetDataSize(), 0u);
  const uint8_t* data;
  uint32_t length;
  EXPECT_EQ(msg->GetPacket(&data, &length, 1), NET_BAD_ARG);  // an empty body cannot be framed

  ASSERT_EQ(msg->Append(b, 3), NET_OK);
  uint8_t out[4] = {};
  // Read is all or nothing: asking for 4 of 3 bytes gives 0 and leaves the read position alone, so
  // the next call still gets all 3.
  EXPECT_EQ(msg->Read(out, 4), 0u);
  EXPECT_EQ(msg->Read(out, 3), 3u);
  EXPECT_EQ(out[2], 9);
  EXPECT_EQ(msg->Read(out, 1), 0u);
  msg->Release();
}

TEST(RLEConnBuf, ExtraReferenceKeepsMessageAlive) {
  int deleted = 0;
  auto* msg = new TrackedMsg(&deleted, 4);
  msg->AddRef();
  msg->Release();
  EXPECT_EQ(deleted, 0);
  msg->Release();
  EXPECT_EQ(deleted, 1);
}

TEST(MsgRing, CountStaysRightAcrossTheWrap) {
  int deleted = 0;
  MsgRing ring;
  int queued = 0;
  // Five batches of 30 make 150 pushes through a ring of 100 places, so the fourth batch runs over
  // the end of the storage.
  for (int batch = 0; batch < 5; ++batch) {
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(ring.Push(new TrackedMsg(&deleted, 4)));
    queued += 30;
    EXPECT_EQ(ring.Count(), 30u);
    for (int i = 0; i < 30; ++i) ring.DropFront();
  }
  EXPECT_EQ(queued, 150);
  EXPECT_EQ(ring.Count(), 0u);
  EXPECT_FALSE(ring.Full());
  EXPECT_EQ(deleted, 150);

  for (int i = 0; i < 100; ++i) ASSERT_TRUE(ring.Push(new TrackedMsg(&deleted, 4)));
  EXPECT_TRUE(ring.Full());
  EXPECT_EQ(ring.Count(), 100u);
  auto* extra = new TrackedMsg(&deleted, 4);
  // A refused Push leaves the reference with the caller, who must release the message.
  EXPECT_FALSE(ring.Push(extra));
  extra->Release();
  ring.Clear();
  // 150 from the batches, 1 refused and 100 freed by Clear.
  EXPECT_EQ(deleted, 251);
}

}  // namespace
