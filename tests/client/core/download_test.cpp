// The city download of a remote client and the game's serialised form.
#include <cstring>

#include "engine/lzari.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;
using coretest::Sent;

class DownloadTest : public CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(2, "Ann");
  }
  // The current game (three players, a marked map) as the server would send it.
  std::vector<uint8_t> PackedGame() {
    Serve(MSG_PLAYER_JOINED, PlayerRecord(1, "Bob", true, 1000));
    Serve(MSG_PLAYER_JOINED, PlayerRecord(3, "Cyd", true, 3000));
    for (int x = 0; x < kMapSize; ++x) mirror().m_tile.rows[x][x] = 44;
    mirror().SetCityName("Downloaded");
    MemoryStream packed;
    EXPECT_EQ(controller().SerializeGame(0, &packed), 1);
    std::vector<uint8_t> bytes(packed.Length());
    packed.Rewind();
    packed.Read(bytes.data(), uint32_t(bytes.size()));
    // A fresh client: nothing of the game is known.
    core->Game().ClearRoster(true);
    for (int x = 0; x < kMapSize; ++x) mirror().m_tile.rows[x][x] = 0;
    return bytes;
  }
  // Sends start, the chunks (all, or only `chunks` of them), end.
  void Download(const std::vector<uint8_t>& game, int announce = -1, int chunks = -1) {
    const int n = int((game.size() + 127) / 128);
    Serve(MSG_CITY_DOWNLOAD_START, Body().U32(uint32_t(announce < 0 ? n : announce)));
    for (int i = 0; i < (chunks < 0 ? n : chunks); ++i) {
      const size_t at = size_t(i) * 128;
      Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(game.begin() + long(at),
                                                          game.begin() + long(std::min(game.size(), at + 128))));
    }
    Serve(MSG_CITY_DOWNLOAD_END, Body().U32(uint32_t(n)));
  }
  size_t ChunkAcks() {
    size_t n = 0;
    for (const Sent& s : TakeSent()) n += s.type == MSG_ACK && s.body[0] == MSG_CITY_DOWNLOAD_CHUNK ? 1 : 0;
    return n;
  }
};

TEST_F(DownloadTest, AWholeDownloadReadsTheGame) {
  const std::vector<uint8_t> game = PackedGame();
  ASSERT_GT(game.size(), 128u * 3);
  EXPECT_EQ(controller().GetDownloadProgress(), 0.0);
  Download(game);
  EXPECT_EQ(ChunkAcks(), (game.size() + 127) / 128) << "each chunk acknowledged once";
  EXPECT_FALSE(controller().DownloadFailed());
  EXPECT_EQ(mirror().GetTile(5, 5), 44);
  EXPECT_EQ(city().GetTile(5, 5), 44) << "the client city is refreshed";
  EXPECT_STREQ(city().GetCityName(), "Downloaded");
  CClientGame& roster = core->Game();
  EXPECT_EQ(roster.GetPlayerCount(), 3u);
  ASSERT_NE(roster.OwnPlayer(), nullptr);
  EXPECT_STREQ(roster.OwnPlayer()->GetName(), "Ann") << "the own name picks the own player";
  EXPECT_EQ(roster.OwnPlayer()->GetNumber(), 2);
  EXPECT_STREQ(roster.GetPlayerByNumber(3)->GetName(), "Cyd");
  // A second download does not double the roster.
  Download(game);
  EXPECT_EQ(roster.GetPlayerCount(), 3u);
  EXPECT_TRUE(window.boxes.empty());
}

// The downloaded roster holds every seat logged out; the first end of month
// says who is in. Cyd's login was under way when Ann joined: when it ends she
// is logging in, while Bob, seen in the game and gone, is coming back.
TEST_F(DownloadTest, APlayerWhoseLoginWasUnderWayIsLoggingInNotReturning) {
  Download(PackedGame());
  Serve(MSG_END_EOM_UPDATE, Body().U32(0x0101));  // Bob (1) and Ann (2)
  window.Clear();
  Serve(MSG_PLAYER_JOINED, PlayerRecord(3, "Cyd", true, 3000));
  EXPECT_EQ(window.NoticeTexts(client::kNoticeNetworkMessage), std::vector<std::string>{"Cyd is logging in."});
  Serve(MSG_END_EOM_UPDATE, Body().U32(0x010100));  // Bob has gone
  window.Clear();
  Serve(MSG_PLAYER_JOINED, PlayerRecord(1, "Bob", true, 1000));
  EXPECT_EQ(window.NoticeTexts(client::kNoticeNetworkMessage),
            std::vector<std::string>{"Bob is returning to the game."});
}

TEST_F(DownloadTest, AMissingChunkEndsTheJoinWithAMessage) {
  const std::vector<uint8_t> game = PackedGame();
  Download(game, 4, 2);
  EXPECT_EQ(controller().GetDownloadProgress(), 0.0) << "the stream is gone";
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "Download not completed, please abort and try again");
  EXPECT_EQ(window.boxes[0].caption, "Network Error");
  EXPECT_TRUE(controller().DownloadFailed());
  EXPECT_FALSE(controller().IsConnected());
  EXPECT_TRUE(core->ConnMgr()->IsClosed());
  EXPECT_EQ(mirror().GetTile(5, 5), 0) << "nothing was read";
}

TEST_F(DownloadTest, ProgressChunksWithoutAStartAndASecondStart) {
  Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(100, 1));
  EXPECT_EQ(controller().GetDownloadProgress(), 0.0);
  Serve(MSG_CITY_DOWNLOAD_START, Body().U32(4));
  Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(128, 1));
  Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(128, 1));
  EXPECT_EQ(controller().GetDownloadProgress(), 0.5);
  Serve(MSG_CITY_DOWNLOAD_START, Body().U32(8));
  EXPECT_EQ(controller().GetDownloadProgress(), 0.0);
  Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(128, 1));
  EXPECT_EQ(controller().GetDownloadProgress(), 0.125);
}

TEST_F(DownloadTest, AGameThatWouldDecodeTooLargeIsRefused) {
  // A header announcing 2 GiB: refused before anything is made of it.
  std::vector<uint8_t> game = Body().U32(0x7FFFFFFF).Zeros(300);
  Download(game);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_TRUE(controller().DownloadFailed());
  // A game image with nine players is no game.
  MemoryStream image;
  const uint32_t nine = 9;
  image.Write(&nine, 4);
  image.Rewind();
  MemoryStream packed;
  uint32_t length = 0;
  ASSERT_EQ(LzariEncode(&image, &packed, &length), LZARI_OK);
  packed.Rewind();
  EXPECT_EQ(controller().SerializeGame(1, &packed), 0);
}

}  // namespace
