// The host's command target built on the player list.
#include "server/player_list_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/player.h"
#include "engine/player_list.h"
#include "net/connection_event_sink.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "tests/net/support/net_test_support.h"

namespace {

// The host's target built on the player list: only the host's own parts added.
class ListTarget : public PlayerListTarget {
 public:
  using PlayerListTarget::PlayerListTarget;
  // The overrides answer with fixed values or do nothing, so the recipients seen in the test come
  // from the player list alone; LinkGone is the one that keeps a record.
  void LoginNewPlayer(uint32_t) override {}
  void SetLastHeard(uint32_t, int64_t) override {}
  void StoreValidation(uint32_t, const uint8_t*, uint32_t) override {}
  bool CommandsEligibleNow() override { return true; }
  uint32_t QueuedCommandCount(uint32_t) override { return 0; }
  void QueueCommand(uint32_t, std::unique_ptr<GameCmd>) override {}
  void LinkGone(uint32_t connId) override { gone.push_back(connId); }
  std::vector<uint32_t> gone;
};

TEST(PlayerListTarget, AnswersFromThePlayerList) {
  PlayerList list;
  auto* local = new CPlayer(1);
  auto* remote = new CPlayer(2);
  auto* joining = new CPlayer(3);
  auto* third = new CPlayer(4);
  for (CPlayer* p : {local, remote, joining, third}) {
    list.AddPlayer(p);
    p->Login();
  }
  local->SetFlagBit0();
  joining->SetFlag24();
  // The local player stands under key -1 and is reached through the pipe; the others stand under
  // the connection ids that the events below use.
  list.GetConnectionMap()[-1] = local;
  list.GetConnectionMap()[7] = remote;
  list.GetConnectionMap()[8] = joining;
  list.GetConnectionMap()[9] = third;

  ListTarget target(&list);
  FakeMgr network, pipe;
  ConnectionEventSink sink(&target);
  sink.SetManagers(&network, &pipe);

  auto deliver = [&](uint32_t connId, uint32_t type, const std::vector<uint8_t>& body) {
    RLEConnBuf* msg = MakeMessage(type, body);
    msg->m_nConnID = connId;
    sink.OnEvent(NET_EVENT_MSG, NET_EVENT_MESSAGE, connId, msg);
  };
  // Player 2 speaks on connection 7 to -1, which is everyone. Connection 9 gets the line over the
  // network and the local player over the pipe; the sender gets no copy and neither does 8, whose
  // player carries flag 24.
  deliver(7, MSG_CHAT_LINE, ChatBody(2, -1, "hello"));
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].connId, 9u);
  ASSERT_EQ(pipe.sent.size(), 1u);
  EXPECT_EQ(pipe.sent[0].connId, NET_PIPE_CONN_ID);

  deliver(7, MSG_ACK, {24, 0, 0, 0});
  deliver(7, MSG_ACK, {25, 0, 0, 0});
  EXPECT_EQ(remote->TakeMessage200Count(), 1);  // answers whether any came
  EXPECT_EQ(local->TakeMessage200Count(), 0);

  // Both players are logged out before their links go. Only 8 had flag 24 set, so only its loss is
  // passed on to LinkGone.
  joining->Logout();
  sink.OnEvent(NET_EVENT_MSG, NET_EVENT_GONE, 8, nullptr);  // still logging in
  remote->Logout();
  sink.OnEvent(NET_EVENT_MSG, NET_EVENT_GONE, 7, nullptr);  // already out
  EXPECT_EQ(target.gone, std::vector<uint32_t>{8});
}

}  // namespace
