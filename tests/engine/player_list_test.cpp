/*
 * Exercises PlayerList as the owner of heap-allocated players, which is why most tests call new
 * and leave the deleting to the list. Adding a player and mapping its number are separate steps:
 * the list keeps the order of adding, while the number map and the connection map answer lookups.
 * The last tests cover the byte order of streamed values and the global list pointer.
 */
#include "engine/player_list.h"

#include <gtest/gtest.h>

#include "engine/byte_order.h"
#include "engine/player.h"
#include "engine/stream.h"
#include "platform/byte_io.h"

namespace {

// Records its own destruction, to see the list delete players whole.
struct TrackedPlayer : CPlayer {
  explicit TrackedPlayer(uint8_t n, int* deaths) : CPlayer(n), m_deaths(deaths) {}
  // Counts through a pointer, so the counter has to outlive the list; the tests declare it before
  // the block that holds the list.
  ~TrackedPlayer() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(PlayerList, NewListHasOnlyTheBuiltInPlayer) {
  PlayerList list;
  EXPECT_EQ(list.IsEmpty(), 1);
  EXPECT_EQ(list.GetPlayerCount(), 0u);
  EXPECT_EQ(list.GetFirstPlayer(), nullptr);
  EXPECT_EQ(list.GetLocalPlayer(), nullptr);
  EXPECT_EQ(list.GetDifficulty(), 1);
  ASSERT_NE(list.GetServerPlayer(), nullptr);
  EXPECT_EQ(list.GetServerPlayer()->GetNumber(), 0);
}

TEST(PlayerList, UnmappedNumbersAddressTheBuiltInPlayer) {
  PlayerList list;
  auto* p = new CPlayer(2);
  list.AddPlayer(p);
  list.MapPlayerNumber(2, p);
  // Mapping to null still makes the number known, so HasPlayer(3) is 1 while the lookup falls back
  // to the built-in player.
  list.MapPlayerNumber(3, nullptr);
  for (uint8_t n : {0, 1, 7, 255}) {
    EXPECT_EQ(list.GetPlayerByNumber(n), list.GetServerPlayer()) << int(n);
    EXPECT_EQ(list.HasPlayer(n), 0) << int(n);
    EXPECT_EQ(list.FindPlayerByNumber(n), nullptr) << int(n);
  }
  EXPECT_EQ(list.HasPlayer(3), 1);
  EXPECT_EQ(list.GetPlayerByNumber(3), list.GetServerPlayer());  // mapped to no player
  EXPECT_EQ(list.GetPlayerByNumber(2), p);
  list.UnmapPlayerNumber(2);
  EXPECT_EQ(list.GetPlayerByNumber(2), list.GetServerPlayer());
}

TEST(PlayerList, MappingANumberAgainKeepsTheLastPlayer) {
  PlayerList list;
  auto* a = new CPlayer(1);
  auto* b = new CPlayer(1);
  list.AddPlayer(a);
  list.AddPlayer(b);
  list.MapPlayerNumber(1, a);
  EXPECT_EQ(list.MapPlayerNumber(1, b), b);
  EXPECT_EQ(list.FindPlayerByNumber(1), b);
}

TEST(PlayerList, DuplicatesAreRemovedTogetherAndDeletedOnce) {
  int deaths = 0;
  auto* twice = new TrackedPlayer(1, &deaths);
  auto* other = new TrackedPlayer(2, &deaths);
  {
    PlayerList list;
    list.AddPlayer(twice);
    list.AddPlayer(other);
    list.AddPlayer(twice);
    EXPECT_EQ(list.GetPlayerCount(), 3u);
    // Takes out both entries, from 3 players down to 1, without deleting the object, which is
    // added twice more below. The destructor then meets it twice and may delete it only once: 2
    // deaths for 2 objects.
    list.RemovePlayer(twice);
    EXPECT_EQ(list.GetPlayerCount(), 1u);
    EXPECT_EQ(list.GetFirstPlayer(), other);
    list.AddPlayer(twice);
    list.AddPlayer(twice);
  }
  EXPECT_EQ(deaths, 2);
}

TEST(PlayerList, BuiltInPlayerAlsoListedIsDeletedOnce) {
  int deaths = 0;
  auto* p = new TrackedPlayer(0, &deaths);
  {
    PlayerList list;
    // p takes over the built-in role, so the player it replaces is freed by hand first. The
    // destructor then finds p both as built-in player and as list entry.
    delete list.GetServerPlayer();
    list.SetServerPlayer(p);
    list.AddPlayer(p);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(PlayerList, LocalPlayerIsTheFirstOnThePipeLink) {
  PlayerList list;
  auto* remote = new CPlayer(1);
  auto* local = new CPlayer(2);
  auto* laterLocal = new CPlayer(3);
  // Flag bit 0 is what GetLocalPlayer looks for, in the order of adding: remote is passed over and
  // local wins over laterLocal.
  local->SetFlagBit0();
  laterLocal->SetFlagBit0();
  list.AddPlayer(remote);
  EXPECT_EQ(list.GetLocalPlayer(), nullptr);
  list.AddPlayer(local);
  list.AddPlayer(laterLocal);
  EXPECT_EQ(list.GetLocalPlayer(), local);
  EXPECT_EQ(list.GetFirstPlayer(), remote);
}

TEST(PlayerList, ConnectionLookup) {
  PlayerList list;
  auto* p = new CPlayer(1);
  list.AddPlayer(p);
  // -1 is an ordinary key here and must not be taken for a missing connection.
  list.GetConnectionMap()[-1] = p;
  EXPECT_EQ(list.GetPlayerByConnection(-1), p);
  EXPECT_EQ(list.GetPlayerByConnection(0), nullptr);
  EXPECT_EQ(list.GetPlayerByConnection(12345), nullptr);
}

// What the hooks pass through is stored little-endian, whatever the host.
TEST(PlayerList, StreamsHoldLittleEndianValues) {
  PlayerList list;
  MemoryStream out;
  uint32_t l = 0x12345678;
  uint16_t s = 0xABCD;
  // A first argument of 0 writes the value to the stream and 1 reads it back.
  ASSERT_TRUE(byteorder::StreamLong(0, &out, &l));
  ASSERT_TRUE(byteorder::StreamShort(0, &out, &s));
  uint8_t bytes[6] = {};
  out.Rewind();
  ASSERT_EQ(out.Read(bytes, 6), 6u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}));
  // LoadLE32 already yields the host's value, and SwapLong has to hand it back unchanged.
  EXPECT_EQ(list.SwapLong(bytes::LoadLE32(bytes)), 0x12345678u);
  EXPECT_EQ(list.SwapShort(bytes::LoadLE16(bytes + 4)), 0xABCD);
  // Read back; a read the stream cannot satisfy leaves the value alone.
  out.Rewind();
  uint32_t l2 = 0;
  uint16_t s2 = 0;
  ASSERT_TRUE(byteorder::StreamLong(1, &out, &l2));
  ASSERT_TRUE(byteorder::StreamShort(1, &out, &s2));
  EXPECT_EQ(l2, l);
  EXPECT_EQ(s2, s);
  uint32_t untouched = 7;
  // The two reads above used up all 6 bytes, so this one finds nothing left.
  EXPECT_FALSE(byteorder::StreamLong(1, &out, &untouched));
  EXPECT_EQ(untouched, 7u);
}

TEST(PlayerList, DestroyingTheGlobalListClearsThePointer) {
  g_pPlayerList = new PlayerList;
  // Delete does not reset a pointer by itself, so the null must come from the list's destructor.
  delete g_pPlayerList;
  EXPECT_EQ(g_pPlayerList, nullptr);
}

}  // namespace
