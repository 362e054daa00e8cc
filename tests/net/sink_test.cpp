/*
 * Checks how the event sink routes what connections deliver, without opening a socket. The fixture
 * hands events straight to the sink. A fake target serves as the player list and takes logins,
 * acks, validation lengths, commands and departures, while two fake managers record what is sent
 * to the network and to the pipe. The tests then compare the public containers of these fakes. The
 * last test needs no sink: it checks that a command keeps its own parameters and refuses bad
 * input.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "net/connection_event_sink.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "net/server_mgr.h"
#include "support/net_test_support.h"

namespace {

// Answers lookups from players and logs the calls it gets. The maps are filled through operator[],
// so until a test indexes one itself, an empty map proves that the sink made no such call for any
// connection.
class FakeTarget : public CommandTarget {
 public:
  void LoginNewPlayer(uint32_t connId) override { logins.push_back(connId); }
  bool FindPlayerByConnection(uint32_t connId, SinkPlayer* player) override {
    for (const SinkPlayer& p : players) {
      if (p.connId == connId) {
        *player = p;
        return true;
      }
    }
    // On a miss *player keeps what it held, so the return value alone tells the caller.
    return false;
  }
  std::vector<SinkPlayer> PlayersInListOrder() override { return players; }
  void SetLastHeard(uint32_t connId, int64_t seconds) override { lastHeard[connId] = seconds; }
  void CountAck(uint32_t connId) override { ++acks[connId]; }
  void StoreValidation(uint32_t connId, const uint8_t*, uint32_t length) override {
    validation[connId] = length;
  }
  bool CommandsEligibleNow() override { return eligible; }
  // Asking for the count already creates an empty queue for that connection, so queues.empty() in
  // a test also shows that nobody asked.
  uint32_t QueuedCommandCount(uint32_t connId) override { return uint32_t(queues[connId].size()); }
  void QueueCommand(uint32_t connId, std::unique_ptr<GameCmd> cmd) override {
    queues[connId].push_back(std::move(cmd));
  }
  void LinkGone(uint32_t connId) override { gone.push_back(connId); }

  std::vector<SinkPlayer> players;
  std::vector<uint32_t> logins, gone;
  std::map<uint32_t, int64_t> lastHeard;
  std::map<uint32_t, int> acks;
  std::map<uint32_t, uint32_t> validation;
  std::map<uint32_t, std::vector<std::unique_ptr<GameCmd>>> queues;
  bool eligible = true;
};


class Sink : public ::testing::Test {
 protected:
  void SetUp() override {
    // Player 1 is the local one on the pipe link; player 4 is still logging in.
    target.players = {{1, NET_PIPE_CONN_ID, true, false, true},
                      {2, 11, true, false, false},
                      {3, 12, true, false, false},
                      {4, 13, true, true, false}};
    sink.SetManagers(&network, &pipe);
  }

  // Delivers a message as a connection would: one reference for the sink.
  void Deliver(uint32_t connId, uint32_t type, const std::vector<uint8_t>& body, uint32_t cmdId = 5) {
    RLEConnBuf* msg = MakeMessage(type, body);
    msg->m_nConnID = connId;
    msg->m_nID = cmdId;
    sink.OnEvent(NET_EVENT_MSG, NET_EVENT_MESSAGE, connId, msg);
  }

  FakeTarget target;
  FakeMgr network, pipe;
  // Declared after the fakes it points to, so it is destroyed before them.
  ConnectionEventSink sink{&target};
};

TEST_F(Sink, ChatGoesOnlyToTheLoggedInPlayersItsAddresseeNames) {
  struct Case {
    const char* what;
    uint32_t fromConn;
    std::vector<uint8_t> body;
    std::vector<uint32_t> networkTo;  // connection ids, in list order
    bool toPipe;
  };
  // Connection 11 is player 2 and 12 is player 3. A line to all skips its sender: from player 2 it
  // goes to 12 and the pipe, not back to 11, and 13 is left out because its login is unfinished. A
  // body that names player 3 but comes from 11 goes nowhere. The last body has 7 bytes, one short
  // of the two 4-byte ids at its start.
  const Case cases[] = {
      {"to all from 2", 11, ChatBody(2, -1, "hi"), {12}, true},
      {"to 3 from 2", 11, ChatBody(2, 3, "psst"), {12}, false},
      {"to 1 from 3", 12, ChatBody(3, 1, "local"), {}, true},
      {"to all from the local player", NET_PIPE_CONN_ID, ChatBody(1, -1, "x"), {11, 12}, false},
      {"to the sender itself", 11, ChatBody(2, 2, "me"), {}, false},
      {"to one still logging in", 11, ChatBody(2, 4, "wait"), {}, false},
      {"to nobody in the game", 11, ChatBody(2, 9, "void"), {}, false},
      {"forged sender", 11, ChatBody(3, -1, "not me"), {}, false},
      {"shorter than its header fields", 11, {2, 0, 0, 0, 0xFF, 0xFF, 0xFF}, {}, false},
  };
  for (const Case& c : cases) {
    // Both records start empty for each case, so a line sent in the case before cannot count here.
    network.sent.clear();
    pipe.sent.clear();
    Deliver(c.fromConn, MSG_CHAT_LINE, c.body);
    std::vector<uint32_t> to;
    for (const auto& s : network.sent) {
      to.push_back(s.connId);
      EXPECT_EQ(s.type, uint32_t(MSG_CHAT_LINE)) << c.what;
      EXPECT_EQ(s.body, c.body) << c.what;
    }
    EXPECT_EQ(to, c.networkTo) << c.what;
    // Must stop the test on a mismatch, because pipe.sent[0] is read next.
    ASSERT_EQ(pipe.sent.size(), c.toPipe ? 1u : 0u) << c.what;
    if (c.toPipe) {
      EXPECT_EQ(pipe.sent[0].connId, NET_PIPE_CONN_ID);
      EXPECT_EQ(pipe.sent[0].body, c.body) << c.what;
    }
  }
  EXPECT_TRUE(target.queues.empty());
}

// Sends eight messages over one connection and checks where each kind ends up: a counter, the
// validation store, the last-heard time or the command queue.
TEST_F(Sink, MessagesAreSortedByType) {
  target.eligible = false;
  Deliver(11, MSG_ACK, {24, 0, 0, 0});
  Deliver(11, MSG_PING, {1, 2, 3, 4});
  Deliver(11, MSG_END_OF_COMMANDS, {0, 0, 0, 0});
  Deliver(11, MSG_VALIDATION_DATA, std::vector<uint8_t>(10, 1));
  Deliver(11, MSG_VALIDATION_DATA, std::vector<uint8_t>(917, 1));  // longer than any list
  std::vector<uint8_t> cmd(14, 0x33);
  Deliver(11, MSG_ADD_ROAD, cmd, 42);
  Deliver(11, MSG_LOGIN, std::vector<uint8_t>(260, 0));
  Deliver(11, MSG_COMMAND_BUNDLE, {0, 0, 0, 0});

  EXPECT_EQ(target.acks[11], 1);
  // Still 10, so the block of 917 bytes was dropped and did not replace the earlier one.
  EXPECT_EQ(target.validation[11], 10u);
  EXPECT_EQ(target.lastHeard.count(11), 1u);
  auto& q = target.queues[11];
  // Three of the eight messages become commands, queued in order of arrival. The ack, the ping,
  // the end of commands and the validation data must not show up here.
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0]->m_nOpCode, int32_t(MSG_ADD_ROAD));
  EXPECT_EQ(q[0]->m_nID, 42u);
  EXPECT_EQ(q[0]->m_nParamLen, 14);
  EXPECT_EQ(std::vector<uint8_t>(q[0]->Param(), q[0]->Param() + 14), cmd);
  // Follows the target's answer at delivery time: eligible was set to false before the first
  // message. The enabled flag does not depend on it.
  EXPECT_EQ(q[0]->m_bEligible, 0u);
  EXPECT_EQ(q[0]->m_bEnabled, 1u);
  EXPECT_EQ(q[0]->m_bDone, 0u);
  EXPECT_EQ(q[1]->m_nOpCode, int32_t(MSG_LOGIN));
  EXPECT_EQ(q[2]->m_nOpCode, int32_t(MSG_COMMAND_BUNDLE));
}

TEST_F(Sink, UnknownAndOutOfRangeTypesNeverBecomeCommands) {
  for (uint32_t type : {117u, 126u, 143u, 24u, 32767u, 40000u, 0xFFFFFFFFu, 0u}) {
    Deliver(11, type, {1, 2, 3, 4});
  }
  EXPECT_TRUE(target.queues[11].empty());
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(target.lastHeard.count(11), 1u);  // still heard from
}

// The cap counts per connection. Of the SINK_MAX_QUEUED_COMMANDS + 20 messages from 12 the last 20
// are dropped, and 11 can still queue its first.
TEST_F(Sink, EachPlayersQueueIsCapped) {
  for (uint32_t i = 0; i < SINK_MAX_QUEUED_COMMANDS + 20; ++i) Deliver(12, MSG_ADD_TREES, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(target.queues[12].size(), SINK_MAX_QUEUED_COMMANDS);
  Deliver(11, MSG_ADD_TREES, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(target.queues[11].size(), 1u);
}

TEST_F(Sink, MessageFromAConnectionWithoutAPlayerChangesNothing) {
  Deliver(99, MSG_ADD_ROAD, std::vector<uint8_t>(14, 1));
  EXPECT_TRUE(target.queues.empty());
  EXPECT_TRUE(target.lastHeard.empty());
}

TEST_F(Sink, ConnectAndGoneEvents) {
  target.players.push_back({0, 20, false, false, false});  // connected, login not begun
  sink.OnEvent(NET_EVENT_MSG, NET_EVENT_CONNECT, 21, nullptr);
  // Connection 21 is not in the player list; a connect event asks for a login all the same.
  EXPECT_EQ(target.logins, std::vector<uint32_t>{21});
  for (uint32_t id : {11u, 13u, 20u, 99u, NET_PIPE_CONN_ID}) sink.OnEvent(NET_EVENT_MSG, NET_EVENT_GONE, id, nullptr);
  // 20 has not begun its login and 99 has no player, so neither is passed on. 13 is, although its
  // login is unfinished.
  EXPECT_EQ(target.gone, (std::vector<uint32_t>{11, 13, NET_PIPE_CONN_ID}));
  sink.OnEvent(NET_EVENT_MSG, NET_EVENT_ERROR, 12, nullptr);
  EXPECT_EQ(target.gone.size(), 3u);
}

TEST(GameCmd, OwnsACopyAndRefusesBadOpcodes) {
  std::vector<uint8_t> param(14, 9);
  GameCmd cmd(101, 1234, 7, 14, param.data(), true, true);
  // Overwrites the source after construction; byte 13 still reads 9 below only if the command made
  // its own copy.
  param.assign(14, 0);
  ASSERT_TRUE(cmd.Valid());
  EXPECT_EQ(cmd.Param()[13], 9);
  EXPECT_EQ(cmd.m_nTimeStamp, 1234u);
  EXPECT_EQ(cmd.m_bEligible, 1u);

  GameCmd empty(141, 0, 0xFFFFFFFFu, 0, nullptr, false, true);
  EXPECT_TRUE(empty.Valid());
  EXPECT_EQ(empty.Param(), nullptr);

  struct Bad {
    int32_t op;
    int32_t len;
    const uint8_t* param;
  };
  // The bound itself is already invalid, as are a negative opcode, a negative length, and a length
  // of 4 without data. Each leaves a command with opcode LAST_VALID_OPCODE and length 0, so no
  // reader sees a length without bytes.
  const Bad bad[] = {{LAST_VALID_OPCODE, 0, nullptr}, {-1, 0, nullptr}, {100, -1, nullptr}, {100, 4, nullptr}};
  for (const Bad& b : bad) {
    GameCmd c(b.op, 0, 0, b.len, b.param, true, true);
    EXPECT_FALSE(c.Valid());
    EXPECT_EQ(c.m_nOpCode, LAST_VALID_OPCODE);
    EXPECT_EQ(c.m_nParamLen, 0);
  }
  GameCmd none;
  EXPECT_EQ(none.m_nOpCode, LAST_VALID_OPCODE);
  EXPECT_EQ(none.m_bEnabled, 1u);
  EXPECT_EQ(none.m_bEligible, 0u);
}

}  // namespace
