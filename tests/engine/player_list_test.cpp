#include "engine/player_list.h"

#include <gtest/gtest.h>

#include "engine/player.h"

namespace {

// Records its own destruction, to see the list delete players whole.
struct TrackedPlayer : CPlayer {
  explicit TrackedPlayer(uint8_t n, int* deaths) : CPlayer(n), m_deaths(deaths) {}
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
  list.GetConnectionMap()[-1] = p;
  EXPECT_EQ(list.GetPlayerByConnection(-1), p);
  EXPECT_EQ(list.GetPlayerByConnection(0), nullptr);
  EXPECT_EQ(list.GetPlayerByConnection(12345), nullptr);
}

TEST(PlayerList, ByteOrderHooksKeepValuesBitForBit) {
  PlayerList list;
  for (uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) EXPECT_EQ(list.SwapLong(v), v);
  for (uint16_t v : {uint16_t{0}, uint16_t{0x8001}, uint16_t{0xFFFF}}) EXPECT_EQ(list.SwapShort(v), v);
  uint32_t longs[3] = {1, 0x12345678, 0xFFFFFFFF};
  uint16_t shorts[2] = {0x1234, 0xFFFE};
  list.SwapLongArray(longs, 3);
  list.SwapShortArray(shorts, 2);
  EXPECT_EQ(longs[1], 0x12345678u);
  EXPECT_EQ(shorts[1], 0xFFFE);
}

TEST(PlayerList, DumpAndDebugPrintHaveNoVisibleEffect) {
  PlayerList list;
  list.AddPlayer(new CPlayer(1));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  list.Dump();
  DebugPrint("trace %d %s\n", 1, "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PlayerList, DestroyingTheGlobalListClearsThePointer) {
  g_pPlayerList = new PlayerList;
  delete g_pPlayerList;
  EXPECT_EQ(g_pPlayerList, nullptr);
}

}  // namespace
