// The real game shell against scripted peers on loopback TCP.
#include "server/command_check.h"
#include "server/game_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/edit_price.h"
#include "engine/lzari.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/peer_run.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::Body;
using hosttest::Msg;
using hosttest::PeerRun;
using hosttest::PlayTurns;
using hosttest::ScriptPeer;
using hosttest::U32At;

// Gives each test a host of its own. The test thread drives it through RunUntil while scripted
// peers run beside it, and a test joins a peer before it reads the transcript or the variables its
// script filled. The host is given a pointer to op, so op is declared first and destroyed last.
class GameShellTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs with a null host; the
  // operator's last message tells why it could not start.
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
  // Low byte first: 10042 is 0x273A, so byte 10 holds 0x3A and byte 11 holds 0x27.
  EXPECT_EQ(reply.body[10] | (reply.body[11] << 8), 10042);      // version
  EXPECT_EQ(U32At(reply.body, 0), uint32_t(g_nStartingFunds));  // funds

  // The city in acknowledged chunks of 128 bytes.
  size_t start = 0;
  while (start < t.size() && t[start].type != MSG_CITY_DOWNLOAD_START) ++start;
  ASSERT_LT(start, t.size());
  // The start message announces how many chunks follow, and the end message must repeat that
  // count.
  const uint32_t chunks = U32At(t[start].body, 0);
  std::vector<uint8_t> packed;
  for (uint32_t i = 0; i < chunks; ++i) {
    // Chunks must follow the start directly with nothing between them. With 3 chunks they sit at
    // start + 1 to start + 3, the end at start + 4 and the closing update at start + 5.
    const Msg& chunk = t[start + 1 + i];
    ASSERT_EQ(chunk.type, MSG_CITY_DOWNLOAD_CHUNK);
    // Only the last chunk may be shorter than the full size.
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
  // Writing leaves the stream at its end, so it must be rewound before the decoder can read; the
  // decoded image needs the same.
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
  // The comparison goes index by index, so an extra, missing or swapped message anywhere in the
  // turn fails. The search above begins after the set-up messages, so the turn starts at a real
  // end of commands.
  const std::vector<std::pair<uint32_t, size_t>> expected = {
      {MSG_END_OF_COMMANDS, 4}, {MSG_CITY_INFO, kCityRecordSize}, {MSG_PLAYER_INFO, kPlayerRecordSize},
      {MSG_START_EOM_UPDATE, 4}, {MSG_PLAYER_NUMBER, 1}, {MSG_END_RESEND, 4}, {MSG_SIMULATE_STEP, 4},
      {MSG_CITY_CHECK, kBandTableSize}, {MSG_END_EOM_UPDATE, 4}};
  ASSERT_GE(t.size(), turn + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t[turn + i].type, expected[i].first) << i;
    EXPECT_EQ(t[turn + i].body.size(), expected[i].second) << i;
    // Messages of the turn itself carry this id in place of a command's.
    EXPECT_EQ(t[turn + i].id, 0xFFFFFFFFu) << i;
  }
  EXPECT_EQ(t[turn + 4].body[0], 1);                        // the player's own number
  EXPECT_EQ(U32At(t[turn + 8].body, 0), 0x000000FFu);       // only player 1 connected
}

// Here the name is used as the gtest name unchanged, so it may hold only letters, digits and
// underscores.
struct RefusalCase {
  const char* name;
  std::string login;
  uint32_t reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone, because GameShellTest already derives from
// testing::Test and TestWithParam would bring in that base a second time.
class LoginRefusalTest : public GameShellTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTest, RefusedWithNotice) {
  Msg second;
  bool refused = false;
  // The second peer connects from inside Ann's script, after her login and a turn, so "same_name"
  // meets a name that is certainly in use. Should any earlier step fail, refused stays false and
  // the test fails.
  PeerRun first(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    ScriptPeer other;
    if (!other.Connect(host->ListenPort())) return;
    refused = !other.Login(GetParam().login, &second);
    // Ann plays on after the refusal, while the other connection is still in scope.
    PlayTurns(peer, 1);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return first.Done(); }));
  first.Join();
  ASSERT_TRUE(refused);
  ASSERT_EQ(second.type, MSG_LOGOUT);
  // The reason is the second number of the notice's body, at offset 4.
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
    // Neither a ping nor a vote may open a connection. The loop passes over other messages, so a
    // notice before the close is allowed; only a login reply counts as having been let in.
    peer.Send(MSG_PING, Body().U32(0));
    peer.Send(MSG_CAST_VOTE, Body().U32(0));
    Msg msg;
    while (peer.Receive(&msg, 10000)) {
      if (msg.type == MSG_LOGIN) return;
    }
    // Receive also fails when its time runs out, so the peer's own closed flag decides.
    closedWithoutReply = peer.closed;
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return run.Done(); }));
  run.Join();
  EXPECT_TRUE(closedWithoutReply);
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 0u);
}

}  // namespace

namespace {

// The city's layers, as the band maps hold them.
std::vector<std::vector<uint8_t>> Layers(CServerCity& city) {
  // Copies the bytes, so that a snapshot keeps its values while the city goes on changing.
  std::vector<std::vector<uint8_t>> out;
  for (int map = 0; map < 12; ++map) {
    const uint8_t* bytes = city.BandLayer(map);
    // Bands are 256 bytes long, except those of map 11, which have 512.
    const size_t size = size_t(kBandMapTable[map].bands) * size_t(map == 11 ? 512 : 256);
    out.emplace_back(bytes, bytes + size);
  }
  return out;
}

// Returns the first match at or after from, or null. The pointer leads into t itself, which lets a
// caller work out the index, and it holds only as long as t is not changed.
const Msg* Find(const std::vector<Msg>& t, uint32_t type, size_t from = 0) {
  for (size_t i = from; i < t.size(); ++i) {
    if (t[i].type == type) return &t[i];
  }
  return nullptr;
}

TEST_F(GameShellTest, CommandChargedConfirmedAndRelayed) {
  CServerCity& city = *host->City();
  // Ann will be player 1, so the cell is hers before she asks to plant there.
  city.SetOwner(10, 10, 1);
  // The flags are written by the peers' threads and read by others, hence atomic.
  std::atomic<bool> annIn{false};
  std::atomic<bool> bobIn{false};
  // Ann keeps playing turns while she waits for Bob, and queues her commands only once he is in,
  // so that he is there to hear the relay.
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    annIn = true;
    while (!bobIn) PlayTurns(peer, 1);
    peer.QueueCommand(MSG_ADD_TREES, Body().I32(40).I16(10).I16(10), 7);
    peer.QueueCommand(MSG_ADD_LABEL, Body().I32(0).I16(12).I16(12).Text("Main St", 24), 8);
    PlayTurns(peer, 3);
  });
  // Bob connects once Ann is in, so that Ann holds number 1.
  std::unique_ptr<PeerRun> bob;
  auto bobScript = [&](ScriptPeer& peer) {
    if (!peer.Login("Bob")) return;
    PlayTurns(peer, 1);
    bobIn = true;
    PlayTurns(peer, 4);
  };
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    // Bob is created inside the condition because RunUntil evaluates it again and again while it
    // drives the host; the test for null keeps it to one Bob.
    if (annIn && !bob) bob = std::make_unique<PeerRun>(*host, bobScript);
    return ann.Done() && bob && bob->Done();
  }));
  ann.Join();
  bob->Join();

  CPlayer* annOnServer = g_pPlayerList->FindPlayerByNumber(1);
  ASSERT_NE(annOnServer, nullptr);
  // Charged the server's own price for trees, not the 40 the command stated.
  const int32_t trees = CostTable::Shipped().Get(costcat::kTrees);
  // If the server's price happened to be 40, the next check could not tell which of the two was
  // charged.
  ASSERT_NE(trees, 40);
  // The trees are the only charge: the label leaves the funds as they are.
  EXPECT_EQ(annOnServer->GetFunds(), g_nStartingFunds - trees);

  const Msg* verify = Find(ann.Peer().transcript, MSG_VERIFY_COMMANDS);
  ASSERT_NE(verify, nullptr);
  // Two ids of 4 bytes each, in the order the commands were queued.
  EXPECT_EQ(verify->body.size(), 8u);
  EXPECT_EQ(U32At(verify->body, 0), 7u);
  EXPECT_EQ(U32At(verify->body, 4), 8u);
  const char* labels = city.GetLabelArray();
  // The label table is searched as raw bytes, so the text may stand in any entry. The 7 leaves out
  // the closing zero, and std::search returns the end of the range when it finds nothing.
  EXPECT_NE(std::search(labels, labels + kLabelEntries * kLabelEntrySize, "Main St", "Main St" + 7),
            labels + kLabelEntries * kLabelEntrySize);

  // Bob hears of it after player 1's number, as a message of its own type.
  const std::vector<Msg>& t = bob->Peer().transcript;
  const Msg* relayed = Find(t, MSG_ADD_TREES);
  ASSERT_NE(relayed, nullptr);
  // The sender's id 7 is not passed on to other players.
  EXPECT_EQ(relayed->id, 0xFFFFFFFFu);
  // The body is relayed as Ann sent it, stated cost included, although she was charged another
  // price.
  EXPECT_EQ(U32At(relayed->body, 0), 40u);
  const size_t at = size_t(relayed - t.data());
  ASSERT_GT(at, 0u);
  EXPECT_EQ(t[at - 1].type, MSG_PLAYER_NUMBER);
  EXPECT_EQ(t[at - 1].body[0], 1);
}

// Every player hears of a purchase in a bundle: the buyer's number in place
// of what the sender wrote there, the command's own id kept.
TEST_F(GameShellTest, LandPurchaseIsBroadcastWithTheBuyerAndTheCommandId) {
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    // The last field names player 3 as the buyer, while the sender is player 1.
    peer.QueueCommand(MSG_BUY_LAND, Body().I32(0).I16(20).I16(20).I16(21).I16(21).I16(3), 9);
    PlayTurns(peer, 3);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann.Done(); }));
  ann.Join();
  const Msg* bundle = Find(ann.Peer().transcript, MSG_COMMAND_BUNDLE);
  ASSERT_NE(bundle, nullptr);
  const std::vector<uint8_t>& b = bundle->body;
  // Four numbers of 4 bytes come first, the record count and then the record's type, id and
  // length, which makes 16. The purchase itself is 4 + 5 * 2 = 14.
  ASSERT_GE(b.size(), 16u + 14u);
  EXPECT_EQ(U32At(b, 0), 1u);  // one record
  EXPECT_EQ(U32At(b, 4), uint32_t(MSG_BUY_LAND));
  EXPECT_EQ(U32At(b, 8), 9u);
  ASSERT_EQ(U32At(b, 12), 14u);
  // The buyer is the last field, 12 bytes into the record's body, at 28 and 29 of the bundle. It
  // must read 1 where Ann wrote 3.
  EXPECT_EQ(b[16 + 12] | (b[16 + 13] << 8), 1);
}

TEST_F(GameShellTest, MalformedAndForbiddenCommandsChangeNothing) {
  CServerCity& city = *host->City();
  // One cell for Ann and one for a player who is not there, so that a command on the second fails
  // over ownership alone.
  city.SetOwner(10, 10, 1);
  city.SetOwner(20, 20, 2);
  // Taken after the owners are set, so those two writes do not count as a change.
  const auto before = Layers(city);
  using hosttest::BundleBody;
  using hosttest::PointsBody;
  using hosttest::RectBody;
  // Each row is wrong in a way of its own. The nested bundle, for example, holds a planting on
  // Ann's own cell at an ordinary cost, so only the nesting speaks against it.
  const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bad = {
      {MSG_ADD_TREES, Body().I32(-kMaxCommandCost - 1).I16(10).I16(10)},  // cost beyond the bound
      {MSG_ADD_TREES, Body().I32(40).I16(20).I16(20)},            // someone else's land
      {MSG_ADD_WATER, Body().I32(40).I16(10).I16(300)},           // off the map
      {MSG_DEMOLISH, PointsBody(5, 100000, 0, {{10, 10}})},       // count beyond the body
      {MSG_DEMOLISH, PointsBody(5, 1, 0, {{20, 20}})},            // someone else's building
      {MSG_SET_BUDGET, std::vector<uint8_t>(331, 0)},              // one byte short
      {MSG_SET_BUDGET, hosttest::BudgetBody(51)},                  // too many bonds
      {MSG_TRANSFER_FUNDS, Body().U32(1).U32(3).I32(500)},         // nobody is player 3
      {MSG_TRANSFER_FUNDS, Body().U32(2).U32(1).I32(500)},         // giving another's money
      {MSG_ACCEPT_CONTRACT, hosttest::ContractBody(2, 7, 100, 1, 2, 0)},  // nothing proposed
      {MSG_COMMAND_BUNDLE, BundleBody({{MSG_COMMAND_BUNDLE, 1, BundleBody({{MSG_ADD_TREES, 2, Body().I32(40).I16(10).I16(10)}})}})},
      {MSG_COMMAND_BUNDLE, Body().U32(3).U32(MSG_ADD_TREES).U32(1).U32(999)},  // record past the end
      {MSG_ADD_LABEL, Body().I32(0).I16(10).I16(10).Text(std::string(24, 'x'), 24)},  // unterminated
      {117, Body().U32(0)},                                         // not a command
  };
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    uint32_t id = 100;
    // Queues the whole list with a fresh id for each row, so the bad commands reach the server
    // from one player within the same short run of turns.
    for (const auto& [type, body] : bad) peer.QueueCommand(type, body, id++);
    PlayTurns(peer, 3);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann.Done(); }));
  ann.Join();
  CPlayer* annOnServer = g_pPlayerList->FindPlayerByNumber(1);
  ASSERT_NE(annOnServer, nullptr);
  // Exact equality: even a small charge for a refused command would show.
  EXPECT_EQ(annOnServer->GetFunds(), g_nStartingFunds);
  EXPECT_EQ(annOnServer->GetBondCount(), 0);
  // Compared inside EXPECT_TRUE, so that a failure does not print the contents of every layer.
  EXPECT_TRUE(Layers(city) == before);
}

TEST_F(GameShellTest, ReportedBandIsSentAgain) {
  std::vector<uint8_t> band;
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    // This copy's band 3 of map 1 is corrupt: the report names it.
    peer.Send(MSG_VALIDATION_DATA, Body().U32(1).U8(1).U8(3));
    Msg msg;
    // If no band arrives, band stays empty and the size check below fails before its bytes are
    // read.
    if (peer.WaitFor(MSG_MAP_BANDS, &msg)) band = msg.body;
    PlayTurns(peer, 1);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann.Done(); }));
  ann.Join();
  ASSERT_EQ(band.size(), kMapBandBodySize);
  EXPECT_EQ(band[0], 1);
  EXPECT_EQ(band[1], 3);
  // Bands of map 1 are 256 bytes, so band 3 begins at 768. In the message the same bytes come
  // after the map and band numbers, hence the + 2 below.
  const uint8_t* server = host->City()->BandLayer(1) + 3 * 256;
  EXPECT_TRUE(std::equal(band.begin() + 2, band.end(), server));
}

TEST_F(GameShellTest, RequestedDisasterIsAnnounced) {
  Msg disaster;
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    // The kinds are bits, so 1 | 2 asks for two disasters in one command.
    peer.QueueCommand(MSG_DISASTER, Body().U32(1 | 2).Zeros(12), 5);
    peer.WaitFor(MSG_DISASTER, &disaster);
    PlayTurns(peer, 1);
  });
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return ann.Done(); }));
  ann.Join();
  ASSERT_EQ(disaster.body.size(), 16u);
  EXPECT_EQ(U32At(disaster.body, 0), 1u);  // only the lowest kind requested
  // The two numbers after the kind must lie on the map, which runs from 0 to 127.
  EXPECT_LT(U32At(disaster.body, 4), 128u);
  EXPECT_LT(U32At(disaster.body, 8), 128u);
  // Both requested bits are cleared, also the one that was not announced, so it does not come up
  // in a later turn.
  EXPECT_EQ(host->City()->m_nDisastersRequested & 0x0F, 0u);
}

TEST_F(GameShellTest, VoteChangesTheOrdinances) {
  CServerCity& city = *host->City();
  Msg opened;
  Msg results;
  PeerRun ann(*host, [&](ScriptPeer& peer) {
    if (!peer.Login("Ann")) return;
    PlayTurns(peer, 1);
    // Ordinances are bits of a mask: 1u << 3 is 8, and the same value must come back in the polls,
    // the results and the city's budget.
    peer.Send(MSG_PROPOSE_ORDINANCES, Body().U32(1u << 3), 9);
    // If the polls do not open, the script ends here and the size check on opened fails after the
    // join.
    if (!peer.WaitFor(MSG_OPEN_POLLS, &opened)) return;
    peer.Send(MSG_CAST_VOTE, Body().U32(0), 10);        // first ballot: keep things as they are
    peer.Send(MSG_CAST_VOTE, Body().U32(1u << 3), 11);  // the last one counts
    peer.WaitFor(MSG_VOTE_RESULTS, &results);
    PlayTurns(peer, 1);
  });
  bool monthSet = false;
  // The condition runs many times, so monthSet makes sure that the month is moved only once. It is
  // changed from the thread that drives the host, in the end-of-turn state.
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    // Once the proposal is in, the coming month is the polls' month.
    if (!monthSet && city.m_nProposedOrdinances != 0 && host->Shell()->State() == kStateEndOfTurn) {
      city.SetMonth(10);
      monthSet = true;
    }
    return ann.Done();
  }));
  ann.Join();
  ASSERT_EQ(opened.body.size(), 8u);
  EXPECT_EQ(U32At(opened.body, 0), 1u << 3);
  // The month follows the mask in the message, at offset 4.
  EXPECT_EQ(opened.body[4], 10);
  ASSERT_EQ(results.body.size(), 4u);
  // The ballots were 0 and then 8. A result of 8 shows that the second replaced the first.
  EXPECT_EQ(U32At(results.body, 0), 1u << 3);
  EXPECT_EQ(city.m_budget.m_nOrdinances, 1u << 3);
  // A decided proposal is taken off the city, so it is not put to the vote again.
  EXPECT_EQ(city.m_nProposedOrdinances, 0u);
}

}  // namespace
