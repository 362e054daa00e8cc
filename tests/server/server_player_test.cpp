/*
 * Checks the server's own player record: how numbers are given out and freed, how queued commands
 * become eligible, what the shared block holds and what a load restores. The numbers in use are
 * kept for the whole process, not per test, so the fixture resets them on both sides of every
 * test. Constructing a player takes the lowest free number and destroying it gives the number
 * back, which is why the order in which players come and go matters here.
 */
#include "server/server_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/stream.h"
#include "platform/shared_memory.h"

namespace {

// The process id keeps the shared blocks of test programs running at once from having the same
// name.
std::string Tag() { return "test-player-" + std::to_string(getpid()) + "-"; }

// Reads four bytes as a little-endian number, whatever the machine's own byte order.
uint32_t At(const uint8_t* b, uint32_t offset) {
  return uint32_t(b[offset]) | (uint32_t(b[offset + 1]) << 8) | (uint32_t(b[offset + 2]) << 16) |
         (uint32_t(b[offset + 3]) << 24);
}

class ServerPlayerTest : public testing::Test {
 protected:
  void SetUp() override { ResetPlayerNumbers(); }
  void TearDown() override { ResetPlayerNumbers(); }
};

TEST_F(ServerPlayerTest, NumbersFillTheLowestGap) {
  g_nStartingFunds = 20000;
  auto p1 = std::make_unique<CServerPlayer>(nullptr, 1, 500);
  auto p2 = std::make_unique<CServerPlayer>(nullptr, 2, 0);
  auto p3 = std::make_unique<CServerPlayer>(nullptr, 3, 0);
  EXPECT_EQ(p1->GetNumber(), 1);
  EXPECT_STREQ(p1->GetName(), "player 1");
  // The starting funds and the constructor's last argument add up: 20000 + 500.
  EXPECT_EQ(p1->GetFunds(), 20500);
  p2.reset();
  // Number 2 was just freed and is the lowest gap. The 4 passed here is not the player's number.
  auto again = std::make_unique<CServerPlayer>(nullptr, 4, 0);
  EXPECT_EQ(again->GetNumber(), 2);
  // This takes number 4, the last of the four, so the next player gets none.
  auto p4 = std::make_unique<CServerPlayer>(nullptr, 5, 0);
  auto fifth = std::make_unique<CServerPlayer>(nullptr, 6, 0);
  EXPECT_EQ(fifth->GetNumber(), kNoPlayerNumber);
  fifth.reset();  // releasing 255 frees nothing
  auto sixth = std::make_unique<CServerPlayer>(nullptr, 7, 0);
  EXPECT_EQ(sixth->GetNumber(), kNoPlayerNumber);
}

TEST_F(ServerPlayerTest, QueueBecomesEligibleAfterPurge) {
  CServerPlayer p(nullptr, 1, 0);
  EXPECT_EQ(p.PopCommand(), nullptr);
  const uint8_t body[4] = {1, 2, 3, 4};
  p.QueueCommand(std::make_unique<GameCmd>(131, 0, 1, 4, body, true, true));
  p.QueueCommand(std::make_unique<GameCmd>(132, 0, 2, 4, body, false, true));
  // Purging drops the finished command and makes the one that stays eligible.
  p.PeekCommand()->m_bDone = 1;
  p.PurgeCommands();
  ASSERT_EQ(p.Commands().size(), 1u);
  EXPECT_EQ(p.PeekCommand()->m_nID, 2u);
  EXPECT_EQ(p.PeekCommand()->m_bEligible, 1u);
}

TEST_F(ServerPlayerTest, ValidationIsCutTo916Bytes) {
  CServerPlayer p(nullptr, 1, 0);
  std::vector<uint8_t> data(2000, 7);
  p.StoreValidation(data.data(), uint32_t(data.size()));
  EXPECT_EQ(p.ValidationLength(), 916u);
}

TEST_F(ServerPlayerTest, PublishedBlockCarriesTheRecord) {
  CServerPlayer p(nullptr, 1, 0);
  p.SetSharedBlockTag(Tag());
  p.SetFunds(12345);
  p.SetBuildingCount(200, 9);
  p.SetHistory(2, 3, 77);
  p.SetBudgetMonthB(15, 11, 66);
  // The block has to be mapped before the record can be published into it.
  ASSERT_EQ(p.MapSharedBlock(), 1);
  p.PublishSharedBlock();
  // A second view, as the client maps it, by the player's number.
  auto view = plat::SharedMemory::OpenReadOnly(PlayerSharedBlockName(Tag(), 1), kPlayerSharedBlockSize);
  ASSERT_TRUE(view);
  const auto* b = static_cast<const uint8_t*>(view->Data());
  EXPECT_EQ(At(b, 0x10), 12345u);
  EXPECT_EQ(At(b, 0x18 + 4 * 200), 9u);
  // Rows of 208 bytes, four per entry: 0x0854 + 416 + 12 = 0xA00 for row 2, entry 3. The budget
  // rows below are 48 bytes, twelve months of four.
  EXPECT_EQ(At(b, 0x0854 + 208 * 2 + 4 * 3), 77u);
  EXPECT_EQ(At(b, 0x1894 + 48 * 15 + 4 * 11), 66u);
  for (uint32_t o = 0x834; o < 0x840; ++o) EXPECT_EQ(b[o], 0);
}

TEST_F(ServerPlayerTest, LoadedPlayerIsLoggedOutAndNotLocal) {
  MemoryStream stream;
  {
    CServerPlayer p(nullptr, -1, 0);
    p.SetName("Ann");
    p.SetFunds(777);
    p.SetFlagBit0();
    p.Login();
    ASSERT_EQ(p.Serialize(0, &stream), 1);
  }
  stream.Rewind();
  CServerPlayer loaded(nullptr);
  // The tag comes before the load, because loading maps and fills the shared block without a
  // separate call.
  loaded.SetSharedBlockTag(Tag());
  ASSERT_EQ(loaded.Serialize(1, &stream), 1);
  EXPECT_STREQ(loaded.GetName(), "Ann");
  EXPECT_EQ(loaded.GetFunds(), 777);
  // The stored player was destroyed at the end of its block, so number 1 is free for the loaded
  // one.
  EXPECT_EQ(loaded.GetNumber(), 1);
  EXPECT_FALSE(loaded.IsLoggedIn());
  EXPECT_FALSE(loaded.TestFlagBit0());
  ASSERT_NE(loaded.SharedBlock(), nullptr);
  EXPECT_EQ(At(loaded.SharedBlock(), 0x10), 777u);
  EXPECT_EQ(loaded.GetLastLoginText().size(), 24u);
}

TEST_F(ServerPlayerTest, RebuildMarksExactlyTheGivenNumbers) {
  RebuildPlayerNumbers({1, 3});
  // Each call also takes the number it returns, so the gaps 2 and 4 are used up in turn.
  EXPECT_EQ(GetNextPlayerNumber(), 2);
  EXPECT_EQ(GetNextPlayerNumber(), 4);
  EXPECT_EQ(GetNextPlayerNumber(), kNoPlayerNumber);
}

}  // namespace
