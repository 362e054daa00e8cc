// The dispatcher against scripted server messages: what is acknowledged,
// what is taken inside bundles and after a PlayerNumber, layer blocks and
// their pieces, and malformed bodies refused with nothing changed.
#include <cstring>

#include "engine/city_edit.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;
using coretest::Msg;
using coretest::Sent;

// The bytes of the mirror's layers, to show that nothing changed.
std::vector<uint8_t> Snapshot(CCity& c) {
  std::vector<uint8_t> out;
  for (int map = 0; map < 12; ++map) {
    const uint8_t* b = c.BandLayer(map);
    const size_t n = map < 4 ? 4096 : map < 6 ? 1024 : map < 11 ? 16384 : 32768;
    out.insert(out.end(), b, b + n);
  }
  out.insert(out.end(), c.GetLabelArray(), c.GetLabelArray() + 1250);
  return out;
}

std::vector<uint8_t> Bundle(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records) {
  Body b;
  b.U32(uint32_t(records.size()));
  for (const auto& [type, body] : records) {
    b.U32(type).U32(7).U32(uint32_t(body.size()));
    b.bytes.insert(b.bytes.end(), body.begin(), body.end());
  }
  return b;
}

class DispatcherTest : public CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(1);
    // Player 1 owns the north-west corner of the mirror.
    for (int x = 0; x < 32; ++x)
      for (int y = 0; y < 32; ++y) mirror().m_owner.rows[x][y] = 1;
  }
  std::vector<uint32_t> Acks() {
    std::vector<uint32_t> acked;
    for (const Sent& s : TakeSent()) {
      if (s.type != MSG_ACK) continue;
      EXPECT_EQ(s.body.size(), 4u);
      uint32_t v;
      std::memcpy(&v, s.body.data(), 4);
      acked.push_back(v);
    }
    return acked;
  }
  static std::vector<uint8_t> Road(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return Body().I32(0).I16(x1).I16(y1).I16(x2).I16(y2).I16(0);
  }
};

TEST_F(DispatcherTest, ExactlyTheHandshakesAreAcknowledged) {
  struct Case {
    uint32_t type;
    std::vector<uint8_t> body;
    bool acked;
  } cases[] = {
      {MSG_START_EOM_UPDATE, Body().U32(0), true},
      {MSG_END_EOM_UPDATE, Body().U32(0xFF), true},
      {MSG_MAP_BANDS, Body().U8(7).U8(0).Zeros(256), true},
      {MSG_CITY_DOWNLOAD_CHUNK, Body().Zeros(16), true},
      {MSG_COMMAND_BUNDLE, Bundle({{MSG_ADD_ROAD, Road(1, 1, 3, 1)}}), true},
      {MSG_VERIFY_COMMANDS, Body().U32(99), false},
      {MSG_SIMULATE_STEP, Body().U32(1), false},
      {MSG_PLAYER_INFO, PlayerRecord(2, "Bob", true, 1000), false},
      {MSG_ADD_ROAD, Road(1, 2, 3, 2), false},
      {MSG_END_RESEND, Body().U32(0), false},
      {MSG_DISASTER, Body().U32(2).U32(5).U32(5).U32(0), false},
      {250, Body().U32(0), false},
  };
  for (const Case& c : cases) {
    Serve(c.type, c.body);
    const std::vector<uint32_t> acks = Acks();
    EXPECT_EQ(acks, c.acked ? std::vector<uint32_t>{c.type} : std::vector<uint32_t>{}) << c.type;
  }
  // A bundle's records are not acknowledged one by one.
  Serve(MSG_COMMAND_BUNDLE, Bundle({{MSG_ADD_ROAD, Road(1, 5, 3, 5)}, {MSG_ADD_ROAD, Road(1, 6, 3, 6)}}));
  EXPECT_EQ(Acks(), std::vector<uint32_t>{MSG_COMMAND_BUNDLE});
  // A ping gets its reply at once.
  Serve(MSG_PING, Body().U32(0));
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 143u);
  EXPECT_EQ(sent[0].body, std::vector<uint8_t>(Body().U32(142)));
}

TEST_F(DispatcherTest, TheLoginReplyIsTakenOncePerSessionAndOnlyWhole) {
  // Logged in as player 1 already: a second reply (a relayed copy) changes nothing.
  Serve(MSG_LOGIN, LoginReply(3, 999999));
  EXPECT_EQ(core->PlayerNumber(), 1);
  EXPECT_TRUE(Acks().empty());
  core->StartSession(std::make_unique<coretest::ScriptLink>());
  link = nullptr;
  Serve(MSG_LOGIN, std::vector<uint8_t>(171, 0));
  EXPECT_FALSE(controller().LoginAccepted());
  Serve(MSG_LOGIN, LoginReply(2, 5000));
  EXPECT_EQ(core->PlayerNumber(), 2);
  EXPECT_EQ(controller().ConfirmedFunds(), 5000);
}

TEST_F(DispatcherTest, BundlesCarryOnlyPlayerCommands) {
  const std::vector<uint8_t> before = Snapshot(mirror());
  // The disaster record is skipped whole; the two roads are built.
  Serve(MSG_COMMAND_BUNDLE, Bundle({{MSG_ADD_ROAD, Road(2, 2, 6, 2)},
                                    {MSG_DISASTER, Body().U32(1).U32(0).U32(0).U32(0)},
                                    {MSG_ADD_ROAD, Road(2, 8, 6, 8)}}));
  EXPECT_NE(mirror().GetTile(4, 2), 0);
  EXPECT_NE(mirror().GetTile(4, 8), 0);
  EXPECT_EQ(mirror().m_nDisastersStarted & 1, 0u);
  // A login, a nested bundle and an end of month inside a bundle are not taken.
  Serve(MSG_COMMAND_BUNDLE, Bundle({{MSG_LOGIN, LoginReply(4, 1)},
                                    {MSG_COMMAND_BUNDLE, Bundle({{MSG_ADD_ROAD, Road(2, 12, 6, 12)}})},
                                    {MSG_START_EOM_UPDATE, Body().U32(0)}}));
  EXPECT_EQ(core->PlayerNumber(), 1);
  EXPECT_EQ(mirror().GetTile(4, 12), 0);
  EXPECT_FALSE(controller().InEndOfMonth());
  EXPECT_EQ(Acks(), (std::vector<uint32_t>{MSG_COMMAND_BUNDLE, MSG_COMMAND_BUNDLE}));
  // A bundle whose records run past its body is refused whole.
  std::vector<uint8_t> broken = Bundle({{MSG_ADD_ROAD, Road(2, 14, 6, 14)}, {MSG_ADD_ROAD, Road(2, 16, 6, 16)}});
  broken.resize(broken.size() - 3);
  Serve(MSG_COMMAND_BUNDLE, broken);
  EXPECT_EQ(mirror().GetTile(4, 14), 0);
  (void)before;
}

TEST_F(DispatcherTest, AfterAPlayerNumberOnlyCommandsAreTakenUntilTheSectionEnds) {
  Serve(MSG_PLAYER_NUMBER, Body().U8(1));
  EXPECT_EQ(controller().CurrentPlayer(), 1);
  // Relayed from another player, these would log this client out, start a
  // month or overwrite its records: they are dropped.
  Serve(MSG_LOGOUT, Body().U32(1).U32(2));
  Serve(MSG_START_EOM_UPDATE, Body().U32(0));
  Serve(MSG_PLAYER_INFO, PlayerRecord(1, "Mallory", true, 1));
  EXPECT_TRUE(controller().IsConnected());
  EXPECT_FALSE(controller().InEndOfMonth());
  EXPECT_STREQ(core->Game().OwnPlayer()->GetName(), "Ann");
  EXPECT_TRUE(Acks().empty());
  Serve(MSG_ADD_ROAD, Road(1, 20, 5, 20));
  EXPECT_NE(mirror().GetTile(3, 20), 0);
  // The end of the section; then the month's messages are taken again.
  Serve(MSG_END_RESEND, Body().U32(1));
  Serve(MSG_START_EOM_UPDATE, Body().U32(0));
  EXPECT_TRUE(controller().InEndOfMonth());
  // A number outside 1..4 names nobody.
  Serve(MSG_PLAYER_NUMBER, Body().U8(5));
  EXPECT_EQ(controller().CurrentPlayer(), 1);
}

TEST_F(DispatcherTest, LayerBlockPiecesFollowThePreviousPiece) {
  // A piece of L, then L, then S bytes lands at 0, L, 2L.
  const size_t L = 100, S = 10;
  Serve(9, std::vector<uint8_t>(L, 11));
  Serve(uint32_t(-1), std::vector<uint8_t>(L, 22));
  Serve(uint32_t(-1), std::vector<uint8_t>(S, 33));
  Serve(uint32_t(-1), std::vector<uint8_t>(S, 44));
  const uint8_t* tiles = mirror().GetTileRows()[0];
  EXPECT_EQ(tiles[0], 11);
  EXPECT_EQ(tiles[L], 22);
  EXPECT_EQ(tiles[2 * L], 33);
  EXPECT_EQ(tiles[2 * L + S], 44);
  EXPECT_EQ(tiles[2 * L + 2 * S], 0);
  // A block that runs past its layer is cut at the layer's end.
  Serve(19, std::vector<uint8_t>(1000, 5));
  Serve(uint32_t(-1), std::vector<uint8_t>(1000, 6));
  const uint8_t* police = mirror().GetPoliceRows()[0];
  EXPECT_EQ(police[1023], 6);
  EXPECT_EQ(mirror().GetFireRows()[0][0], 0) << "the next layer is untouched";
}

TEST_F(DispatcherTest, MalformedBodiesAreRefusedWithNothingChanged) {
  const std::vector<uint8_t> before = Snapshot(mirror());
  const int32_t funds = controller().ConfirmedFunds();
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> body;
  } cases[] = {
      {"road too short", MSG_ADD_ROAD, Body().I32(0).I16(1).I16(1)},
      {"road off the map", MSG_ADD_ROAD, Road(1, 1, 200, 1)},
      {"negative corner", MSG_BUY_LAND, Body().I32(0).I16(-1).I16(0).I16(3).I16(3).I16(1)},
      {"demolish count past the body", MSG_DEMOLISH, Body().I32(0).I32(3).I16(0).I16(1).I16(1)},
      {"demolish with a cell off the map", MSG_DEMOLISH, Body().I32(0).I32(2).I16(0).I16(1).I16(1).I16(1).I16(300)},
      {"level to a height of 40", MSG_LEVEL_LAND, Body().I32(0).I32(1).I16(40).I16(1).I16(1)},
      {"building id over 255", MSG_ADD_BUILDING, Body().I32(0).I16(3).I16(3).I16(300).I16(1).I16(0)},
      {"bridge of two kinds", MSG_ADD_BRIDGE, Body().I32(0).I16(3).I16(3).U32(3).I16(0)},
      {"label too short", MSG_ADD_LABEL, Body().I32(0).I16(3).I16(3).Text("x", 4)},
      {"band of 257 bytes", MSG_MAP_BANDS, Body().U8(7).U8(0).Zeros(255)},
      {"band selector 13", MSG_MAP_BANDS, Body().U8(13).U8(0).Zeros(256)},
      {"band 16 of a 64 by 64 layer", MSG_MAP_BANDS, Body().U8(0).U8(16).Zeros(256)},
      {"band 64 of the altitude", MSG_MAP_BANDS, Body().U8(12).U8(64).Zeros(256)},
      {"player record too short", MSG_PLAYER_INFO, Body().U32(2).Zeros(100)},
      {"player number 0", MSG_PLAYER_JOINED, PlayerRecord(0, "Zero", true, 5)},
      {"player number 9", MSG_PLAYER_JOINED, PlayerRecord(9, "Nine", true, 5)},
      {"city record too short", MSG_CITY_INFO, Body().Zeros(120)},
      {"band table of 455 bytes", MSG_CITY_CHECK, Body().Zeros(455)},
      {"logout too short", MSG_LOGOUT, Body().U32(1)},
  };
  for (const Case& c : cases) {
    Serve(c.type, c.body);
    EXPECT_EQ(Snapshot(mirror()), before) << c.what;
  }
  EXPECT_EQ(controller().ConfirmedFunds(), funds);
  EXPECT_FALSE(core->Game().HasPlayer(0) && core->Game().GetPlayerByNumber(0) != core->Game().GetServerPlayer());
  EXPECT_FALSE(controller().ValidationReceived());
  EXPECT_TRUE(controller().IsConnected());
}

TEST_F(DispatcherTest, RecordsAreClampedWhereTheyEnter) {
  // A bond count of 70 is kept at 50: the budget block holds 50 bonds.
  Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000, 70));
  ASSERT_TRUE(core->Game().HasPlayer(2));
  EXPECT_EQ(core->Game().GetPlayerByNumber(2)->GetBondCount(), 50);
  // A name without its end stops at the field.
  std::vector<uint8_t> record = PlayerRecord(3, "", true, 1000);
  std::memset(record.data() + 8, 'z', 40);
  Serve(MSG_PLAYER_JOINED, record);
  ASSERT_TRUE(core->Game().HasPlayer(3));
  EXPECT_EQ(std::string(core->Game().GetPlayerByNumber(3)->GetName()).size(), 31u);
  // Disaster coordinates are kept on the map.
  Serve(MSG_DISASTER, Body().U32(1).U32(100000).U32(0xFFFFFFFF).U32(0));
  EXPECT_EQ(mirror().m_nDisasterX, 127u);
  EXPECT_EQ(mirror().m_nDisasterY, 127u);
  EXPECT_EQ(mirror().m_nDisastersStarted & 1, 1u);
  // A chat line whose text has no end is cut at the body's end and shown
  // under the sender's roster name; none is shown before the first end of month.
  std::vector<uint8_t> chat = Body().I32(2).I32(-1).Text("hello", 5);
  Serve(MSG_CHAT_LINE, chat);
  EXPECT_TRUE(window.chat.empty());
  Serve(MSG_END_EOM_UPDATE, Body().U32(0xFFFF));
  Serve(MSG_CHAT_LINE, chat);
  ASSERT_EQ(window.chat.size(), 1u);
  EXPECT_EQ(window.chat[0].text, "> Bob says: hello");
  EXPECT_EQ(window.chat[0].sender, 2);
}

// The server applies the turn player by player in the order of the numbers
// it relays the commands under; the own commands stand at the own number and
// are applied at VerifyCommands, so what comes after waits for them. A run's
// slopes follow the previous run's direction, so the order shows in the city.
TEST_F(DispatcherTest, CommandsRelayedAfterTheOwnNumberAreAppliedAfterTheOwnCommands) {
  for (int x = 40; x < 60; ++x)
    for (int y = 40; y < 60; ++y) mirror().m_owner.rows[x][y] = 2;
  const std::vector<uint8_t> own = Road(2, 2, 6, 2);
  const int32_t id = controller().SendCommand(MSG_ADD_ROAD, uint32_t(own.size()), own.data());
  ASSERT_GE(id, 0);
  TakeSent();
  Serve(MSG_PLAYER_NUMBER, Body().U8(1));
  Serve(MSG_PLAYER_NUMBER, Body().U8(2));
  Serve(MSG_COMMAND_BUNDLE, Bundle({{MSG_ADD_ROAD, Road(44, 40, 44, 48)}}));
  // Acknowledged at once, applied after the own road.
  EXPECT_EQ(Acks(), std::vector<uint32_t>{MSG_COMMAND_BUNDLE});
  EXPECT_EQ(mirror().GetTile(44, 44), 0);
  Serve(MSG_END_RESEND, Body().U32(1));
  EXPECT_EQ(mirror().GetTile(44, 44), 0);
  Serve(MSG_VERIFY_COMMANDS, Body().U32(uint32_t(id)));
  EXPECT_NE(mirror().GetTile(4, 2), 0);
  EXPECT_NE(mirror().GetTile(44, 44), 0);
  // The last run is player 2's, as on the server.
  EXPECT_EQ(mirror().m_nLastRunX, 44);
  EXPECT_EQ(mirror().m_nLastRunY, 48);
  EXPECT_EQ(core->Pending().Count(), 0u);

  // Without own commands no VerifyCommands comes: the step's seed ends the wait.
  Serve(MSG_PLAYER_NUMBER, Body().U8(1));
  Serve(MSG_PLAYER_NUMBER, Body().U8(2));
  Serve(MSG_ADD_ROAD, Road(50, 40, 50, 48));
  EXPECT_EQ(mirror().GetTile(50, 44), 0);
  Serve(MSG_END_RESEND, Body().U32(1));
  Serve(MSG_SIMULATE_STEP, Body().U32(7));
  EXPECT_NE(mirror().GetTile(50, 44), 0);
  // A number before the own one is not held.
  Serve(MSG_PLAYER_NUMBER, Body().U8(2));
  Serve(MSG_ADD_ROAD, Road(54, 40, 54, 48));
  EXPECT_NE(mirror().GetTile(54, 44), 0);
}

TEST_F(DispatcherTest, EveryMessageLosesExactlyOneReference) {
  for (uint32_t type : {uint32_t(MSG_LOGIN), uint32_t(MSG_PING), uint32_t(MSG_ADD_ROAD), uint32_t(MSG_COMMAND_BUNDLE),
                        250u, uint32_t(-1), uint32_t(MSG_CITY_CHECK)}) {
    RLEConnBuf* msg = Msg(type, Body().U32(0).U32(0).U32(0));
    msg->AddRef();
    controller().DispatchServerCommand(msg);
    EXPECT_EQ(msg->RefCount(), 1) << type;
    msg->Release();
  }
}

}  // namespace
