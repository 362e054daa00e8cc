// Whatever a send answers, it has taken the caller's reference: the message
// is freed exactly once, by the transport, and the caller never releases it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "net/np_server_mgr.h"
#include "net/pp_socket_connection.h"
#include "support/net_test_support.h"
#include "support/tracked_msg.h"

namespace {

// A manager with one connected client, built afresh for each TCP case. The watcher and the sink
// are declared before the manager that is given their addresses, so they are destroyed after it.
struct TcpWorld {
  PollWatcher watcher;
  RecordingSink sink;
  std::unique_ptr<NPServerMgr> mgr = std::make_unique<NPServerMgr>(0, 0x7F000001u);
  std::unique_ptr<TcpPeer> peer;
  uint32_t id = 0;

  TcpWorld() {
    mgr->Init(&watcher, &sink, 64);
    peer = std::make_unique<TcpPeer>(mgr->ListenPort());
    watcher.PumpUntil([&] { return sink.Count(NET_EVENT_CONNECT) == 1; });
    id = sink.events.empty() ? 0 : sink.events.back().connId;
  }
  // Fills the peer's socket buffers and then the ring.
  void Stall() {
    // The peer never reads, so the loop ends at the first send that is not accepted. These
    // messages are not tracked and do not disturb the counts of the case.
    std::vector<uint8_t> big(60000, 2);
    while (mgr->SendMsg(id, MakeMessage(135, big)) == NET_OK) {
    }
  }
};

// A connection that can only write, with a short write wait so that a full pipe soon ends the
// send. The destructor closes whichever descriptors are still set, before conn itself is
// destroyed.
struct PipeWorld {
  int fds[2] = {-1, -1};
  PPSocketConnection conn;
  PipeWorld() {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    conn.SetHandles(-1, fds[1]);
    conn.SetWriteWait(20);
  }
  ~PipeWorld() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
};

TEST(Ownership, EverySendResultTakesTheReference) {
  // Each run builds its world as a local object. The result is computed first and the world is
  // destroyed on return, so a message still queued at that point is freed before the counters are
  // checked.
  struct Case {
    const char* what;
    NetResult expected;
    // Sends one message made with make(bodySize) and answers the result.
    std::function<NetResult(const std::function<RLEConnBuf*(uint32_t)>& make)> run;
  };
  const Case cases[] = {
      {"tcp written", NET_OK, [](auto& make) { TcpWorld w; return w.mgr->SendMsg(w.id, make(8)); }},
      {"tcp unknown id", NET_UNKNOWN_ID, [](auto& make) { TcpWorld w; return w.mgr->SendMsg(w.id + 5, make(8)); }},
      {"tcp empty body", NET_BAD_ARG, [](auto& make) { TcpWorld w; return w.mgr->SendMsg(w.id, make(0)); }},
      {"tcp ring full", NET_QUEUE_FULL,
       [](auto& make) {
         TcpWorld w;
         w.Stall();
         return w.mgr->SendMsg(w.id, make(8));
       }},
      {"tcp parked, then removed", NET_OK,
       [](auto& make) {
         TcpWorld w;
         std::vector<uint8_t> big(60000, 2);
         // Sends until one message stays in the queue. The tracked message then has to wait behind
         // it, and RemoveConnection must free it unsent.
         while (true) {
           uint32_t queued = 0;
           w.mgr->GetNumQueuedSendMsg(w.id, &queued);
           if (queued > 0) break;
           w.mgr->SendMsg(w.id, MakeMessage(135, big));
         }
         NetResult r = w.mgr->SendMsg(w.id, make(8));
         w.mgr->RemoveConnection(w.id);
         return r;
       }},
      {"tcp peer gone", NET_GONE,
       [](auto& make) {
         TcpWorld w;
         w.peer->Reset();
         // The reset may take a moment to show, and until then sends can still succeed. Up to 1000
         // tries, a millisecond apart, wait for the first failure.
         for (int i = 0; i < 1000; ++i) {
           if (w.mgr->SendMsg(w.id, MakeMessage(142, {1, 2, 3, 4})) != NET_OK) break;
           ::usleep(1000);
         }
         return w.mgr->SendMsg(w.id, make(8));
       }},
      {"tcp broadcast", NET_OK,
       [](auto& make) {
         TcpWorld w;
         TcpPeer second(w.mgr->ListenPort());
         w.watcher.PumpUntil([&] { return w.sink.Count(NET_EVENT_CONNECT) == 2; });
         // Two connections share the one message, which must still be freed only once.
         return w.mgr->Broadcast(make(8));
       }},
      {"tcp broadcast to nobody", NET_NO_CONNECTIONS,
       [](auto& make) {
         TcpWorld w;
         w.mgr->RemoveConnection(w.id);
         return w.mgr->Broadcast(make(8));
       }},
      {"pipe written", NET_OK, [](auto& make) { PipeWorld w; return w.conn.SendData(make(8)); }},
      {"pipe empty body", NET_BAD_ARG, [](auto& make) { PipeWorld w; return w.conn.SendData(make(0)); }},
      {"pipe reader closed", NET_OK,
       [](auto& make) {
         PipeWorld w;
         ::close(w.fds[0]);
         // Marks the end as closed, so that the destructor does not close the same number again.
         w.fds[0] = -1;
         // The answer is NET_OK even though nobody can read the message any more.
         return w.conn.SendData(make(8));
       }},
      {"pipe already closed", NET_GONE,
       [](auto& make) {
         PipeWorld w;
         w.conn.MarkClosed();
         return w.conn.SendData(make(8));
       }},
      {"pipe reader stopped reading", NET_GONE,
       [](auto& make) {
         PipeWorld w;
         ::fcntl(w.fds[1], F_SETPIPE_SZ, 4096);
         // Each frame is 1000 + 21 bytes, so a pipe of 4096 bytes is full after four of them.
         std::vector<uint8_t> kilo(1000, 3);
         while (!w.conn.IsClosed()) w.conn.SendData(MakeMessage(135, kilo));
         w.conn.ClearSendQueue();
         return w.conn.SendData(make(8));  // closed now: queued, freed with the connection
       }},
  };
  for (const Case& c : cases) {
    int deleted = 0;
    int made = 0;
    auto make = [&](uint32_t size) -> RLEConnBuf* {
      ++made;
      return new TrackedMsg(&deleted, size);
    };
    NetResult r = c.run(make);
    EXPECT_EQ(made, 1) << c.what;
    // 0 would be a leak and 2 a double release. The check on made ensures that the case really
    // created its message.
    EXPECT_EQ(deleted, 1) << c.what;
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

}  // namespace
