// The real game shell against scripted peers on loopback TCP.
#include "server/game_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/lzari.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::Body;
using hosttest::Msg;
using hosttest::ScriptPeer;
using hosttest::U32At;

// Runs a peer's script on its own thread while the shell runs its turns.
class PeerRun {
 public:
  PeerRun(GameHost& host, std::function<void(ScriptPeer&)> script) : m_host(host) {
    m_thread = std::thread([this, script] {
      if (m_peer.Connect(m_host.ListenPort())) script(m_peer);
      m_done = true;
    });
  }
  ~PeerRun() { Join(); }
  bool Done() const { return m_done; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  ScriptPeer& Peer() { return m_peer; }

 private:
  GameHost& m_host;
  ScriptPeer m_peer;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// Receives through n whole turns (each ends with the end-of-turn exchange).
bool PlayTurns(ScriptPeer& peer, int n) {
  for (int i = 0; i < n; ++i) {
    if (!peer.WaitFor(MSG_END_EOM_UPDATE)) return false;
  }
  return true;
}

class GameShellTest : public testing::Test {
 protected:
  void SetUp() override {
    host = hosttest::MakeHost(&op);
    ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
  }
  hosttest::RecordingOperator op;
  std::unique_ptr<GameHost> host;
};

TEST_F(GameShellTest, LoginReplyTransferAndAFullTurn) {
  Msg reply;
  std::vector<Msg> transfer;
  PeerRun run(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann", &reply)) return;
    PlayTurns(peer, 3);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return run.Done(); }));
  run.Join();
  const std::vector<Msg>& t = run.Peer().transcript;

  ASSERT_EQ(reply.type, MSG_LOGIN);
  ASSERT_EQ(reply.body.size(), kLoginReplySize);
  EXPECT_EQ(reply.body[4], 1);                                  // player number
  EXPECT_EQ(reply.body[10] | (reply.body[11] << 8), 10042);      // version
  EXPECT_EQ(U32At(reply.body, 0), uint32_t(g_nStartingFunds));  // funds

  // The city in acknowledged chunks of 128 bytes.
  size_t start = 0;
  while (start < t.size() && t[start].type != MSG_CITY_DOWNLOAD_START) ++start;
  ASSERT_LT(start, t.size());
  const uint32_t chunks = U32At(t[start].body, 0);
  std::vector<uint8_t> packed;
  for (uint32_t i = 0; i < chunks; ++i) {
    const Msg& chunk = t[start + 1 + i];
    ASSERT_EQ(chunk.type, MSG_CITY_DOWNLOAD_CHUNK);
    if (i + 1 < chunks) {
      EXPECT_EQ(chunk.body.size(), kChunkSize);
    }
    packed.insert(packed.end(), chunk.body.begin(), chunk.body.end());
  }
  EXPECT_EQ(t[start + 1 + chunks].type, MSG_CITY_DOWNLOAD_END);
  EXPECT_EQ(U32At(t[start + 1 + chunks].body, 0), chunks);
  EXPECT_EQ(t[start + 2 + chunks].type, MSG_END_EOM_UPDATE);
  // The chunks decode to the game image: one player, then the player's record.
  MemoryStream in;
  MemoryStream image;
  in.Write(packed.data(), uint32_t(packed.size()));
  in.Rewind();
  ASSERT_EQ(LzariDecode(&in, &image, kMaxGameImage), LZARI_OK);
  image.Rewind();
  uint8_t count[4];
  ASSERT_EQ(image.Read(count, 4), 4u);
  EXPECT_EQ(count[0], 1);

  // A whole turn after the set-up, type and length of each message in order.
  size_t turn = start + 3 + chunks;
  while (turn < t.size() && t[turn].type != MSG_END_OF_COMMANDS) ++turn;
  ASSERT_LT(turn, t.size());
  const std::vector<std::pair<uint32_t, size_t>> expected = {
      {MSG_END_OF_COMMANDS, 4}, {MSG_CITY_INFO, kCityRecordSize}, {MSG_PLAYER_INFO, kPlayerRecordSize},
      {MSG_START_EOM_UPDATE, 4}, {MSG_PLAYER_NUMBER, 1}, {MSG_END_RESEND, 4}, {MSG_SIMULATE_STEP, 4},
      {MSG_CITY_CHECK, kBandTableSize}, {MSG_END_EOM_UPDATE, 4}};
  ASSERT_GE(t.size(), turn + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t[turn + i].type, expected[i].first) << i;
    EXPECT_EQ(t[turn + i].body.size(), expected[i].second) << i;
    EXPECT_EQ(t[turn + i].id, 0xFFFFFFFFu) << i;
  }
  EXPECT_EQ(t[turn + 4].body[0], 1);                        // the player's own number
  EXPECT_EQ(U32At(t[turn + 8].body, 0), 0x000000FFu);       // only player 1 connected
}

struct RefusalCase {
  const char* name;
  std::string login;
  uint32_t reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoginRefusalTest : public GameShellTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTest, RefusedWithNotice) {
  Msg second;
  bool refused = false;
  PeerRun first(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    ScriptPeer other;
    if (!other.Connect(host->ListenPort())) return;
    refused = !other.Login(GetParam().login, &second);
    PlayTurns(peer, 1);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return first.Done(); }));
  first.Join();
  ASSERT_TRUE(refused);
  ASSERT_EQ(second.type, MSG_LOGOUT);
  EXPECT_EQ(U32At(second.body, 4), GetParam().reason);
  // The first player is untouched.
  ASSERT_EQ(g_pPlayerList->GetPlayerCount(), 1u);
  EXPECT_STREQ(g_pPlayerList->GetFirstPlayer()->GetName(), "Ann");
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginRefusalTest,
                         testing::Values(RefusalCase{"same_name", "Ann", kLogoutNameInUse},
                                         RefusalCase{"slash", "a/b", kLogoutPlain},
                                         RefusalCase{"backslash", "a\\b", kLogoutPlain},
                                         RefusalCase{"control", "a\tb", kLogoutPlain},
                                         RefusalCase{"empty", "", kLogoutPlain}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(GameShellTest, FirstMessageMustBeTheLogin) {
  bool closedWithoutReply = false;
  PeerRun run(*host, [&](ScriptPeer& peer) {
    peer.Send(MSG_PING, Body().U32(0));
    peer.Send(MSG_CAST_VOTE, Body().U32(0));
    Msg msg;
    while (peer.Receive(&msg, 10000)) {
      if (msg.type == MSG_LOGIN) return;
    }
    closedWithoutReply = peer.closed;
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return run.Done(); }));
  run.Join();
  EXPECT_TRUE(closedWithoutReply);
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 0u);
}

}  // namespace
