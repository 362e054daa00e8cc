/*
 * Takes the TCP manager through one client's life on an event loop: connect, a message each way,
 * close. The test runs the loop only inside RunUntil, so each wait names the sink event that must
 * have arrived before the next step relies on it.
 */
#include <gtest/gtest.h>

#include "net/event_loop_watcher.h"
#include "net/np_server_mgr.h"
#include "platform/event_loop.h"
#include "support/net_test_support.h"

namespace {

// The programs drive the TCP manager from their event loop.
TEST(EventLoopWatcher, DrivesTheTcpManager) {
  plat::EventLoop loop;
  EventLoopWatcher watcher(loop);
  RecordingSink sink;
  // Port 0 lets the system pick a free port, which ListenPort then gives to the peer.
  NPServerMgr mgr(0, 0x7F000001u);
  ASSERT_EQ(mgr.Init(&watcher, &sink, 64), NET_OK);

  TcpPeer peer(mgr.ListenPort());
  ASSERT_TRUE(peer.Connected());
  ASSERT_TRUE(loop.RunUntil([&] { return sink.Count(NET_EVENT_CONNECT) == 1; }, 5000));
  const uint32_t id = sink.events.back().connId;

  ASSERT_TRUE(peer.Write(Frame(142, {1, 2, 3, 4})));
  ASSERT_TRUE(loop.RunUntil([&] { return sink.Messages().size() == 1; }, 5000));
  EXPECT_EQ(sink.Messages()[0].connId, id);

  ASSERT_EQ(mgr.SendMsg(id, MakeMessage(141, {0, 0, 0, 0})), NET_OK);
  uint32_t type = 0;
  std::vector<uint8_t> body;
  ASSERT_TRUE(peer.ReadMessage(&type, &body));
  EXPECT_EQ(type, 141u);

  peer.Close();
  ASSERT_TRUE(loop.RunUntil([&] { return sink.Count(NET_EVENT_GONE) == 1; }, 5000));
  EXPECT_EQ(mgr.GetNumConnections(), 0u);
}

}  // namespace
