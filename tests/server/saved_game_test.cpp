/*
 * Saves a running game, loads it into a fresh host and compares the city and the player's record,
 * then checks what happens when saving or loading fails. A failed save must leave the old file as
 * it was, and a damaged one must stop the host from being made, with a message to the operator.
 * The damaged saves are mostly built from Image, which lays out a game image, and SaveFileOf,
 * which packs it behind a header. The last test checks how a file's type is told from its first
 * bytes. Files go into one folder per process, so each test uses file names of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/lzari.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "platform/byte_io.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"
#include "tests/support/file_size_limit.h"

namespace {

// The process id in the name keeps test programs running side by side apart. An existing folder is
// no error, so every test may call this again.
std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("tessalt-save-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Serialize with 0 stores and with 1 loads. The stream stands at its end after storing, so it is
// rewound before the bytes are read back.
std::vector<uint8_t> CityBytes(CServerCity& city) {
  MemoryStream s;
  city.Serialize(0, &s);
  std::vector<uint8_t> out(s.Length());
  s.Rewind();
  s.Read(out.data(), uint32_t(out.size()));
  return out;
}

// A save of the given game image, as the server writes it.
std::vector<uint8_t> SaveFileOf(const std::vector<uint8_t>& image) {
  // The image is compressed first and then put behind a header of kSaveHeaderSize bytes, which is
  // zero except for the four-byte tag. The image itself need not make sense, which is how the
  // tests below get files that unpack well but hold a broken game.
  MemoryStream in;
  MemoryStream out;
  in.Write(image.data(), uint32_t(image.size()));
  in.Rewind();
  uint32_t length = 0;
  LzariEncode(&in, &out, &length);
  std::vector<uint8_t> bytes(kSaveHeaderSize, 0);
  std::memcpy(bytes.data(), "QVX ", 4);
  std::vector<uint8_t> packed(out.Length());
  out.Rewind();
  out.Read(packed.data(), uint32_t(packed.size()));
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return bytes;
}

TEST(SavedGameTest, SaveThenLoadGivesTheSameGame) {
  const auto path = TempDir() / "town.qvx";
  // Kept outside the block, because the first host must be gone before the second one is made and
  // its city is needed for the comparison.
  std::vector<uint8_t> city;
  {
    hosttest::RecordingOperator op;
    auto options = std::make_unique<ServerOptions>();
    options->m_szCityName = "Saved Town";
    auto host = hosttest::MakeHost(&op, std::move(options));
    ASSERT_TRUE(host);
    host->City()->SetTile(3, 4, 77);
    host->City()->SetOwner(3, 4, 1);
    hosttest::ScriptPeer peer;
    std::atomic<bool> done{false};
    // The client has its own thread because the host is served by RunUntil on this one; a login
    // waited for here would never be answered.
    std::thread t([&] {
      if (peer.Connect(host->ListenPort()) && peer.Login("Ann")) peer.WaitFor(25);
      done = true;
    });
    ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return done.load(); }));
    t.join();
    // Ann is the first to log in, so she holds number 1.
    CPlayer* saved = g_pPlayerList->FindPlayerByNumber(1);
    saved->SetFunds(4242);
    // Two bonds at 8 and 10 %: the bonds row's rate is their average x 10000.
    saved->SetBondCount(2);
    saved->SetBond(0, 8);
    saved->SetBond(1, 10);
    // The rates add up to 8 + 10 = 18. Their average is 9, which gives the 90000 put into the
    // budget row below.
    saved->SetBondAux(18);
    saved->SetBudgetFieldB(4, 90000);
    host->Shell()->SetSaveFileName(path.c_str());
    ASSERT_TRUE(host->Shell()->SaveGame());
    EXPECT_EQ(op.messages.back(), "Game saved as " + path.string());
    city = CityBytes(*host->City());
  }
  EXPECT_EQ(GetSaveFileType(path.c_str()), 3);

  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  options->m_szLoadFile = path.string();
  auto loaded = hosttest::MakeHost(&op, std::move(options));
  ASSERT_TRUE(loaded) << (op.messages.empty() ? "" : op.messages.back());
  // The whole stored form is compared, so a city field that is saved but not restored the same way
  // shows up here without a check of its own.
  EXPECT_EQ(CityBytes(*loaded->City()), city);
  EXPECT_STREQ(loaded->City()->GetCityName(), "Saved Town");
  ASSERT_EQ(g_pPlayerList->GetPlayerCount(), 1u);
  CPlayer* ann = g_pPlayerList->FindPlayerByNumber(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_STREQ(ann->GetName(), "Ann");
  EXPECT_EQ(ann->GetFunds(), 4242);
  EXPECT_EQ(ann->GetBondCount(), 2);
  EXPECT_EQ(ann->GetBudgetFieldB(4), 90000) << "the bonds' interest survives the load";
  EXPECT_EQ(ann->GetBondAux(), 18);
  EXPECT_FALSE(ann->IsLoggedIn());
  // The loaded path becomes the save name, so the next save goes to the file the game came from.
  EXPECT_EQ(loaded->Shell()->SaveFileName(), path.string());
  // The loaded player's number is taken: a newcomer gets 2.
  EXPECT_EQ(GetNextPlayerNumber(), 2);
}

TEST(SavedGameTest, FailedSaveKeepsTheOldFile) {
  // A folder of its own, so that the count of its entries at the end sees only what this save left
  // behind.
  std::filesystem::create_directories(TempDir() / "kept");
  const auto path = TempDir() / "kept" / "kept.qvx";
  WriteFile(path, {'o', 'l', 'd'});
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op);
  ASSERT_TRUE(host);
  host->Shell()->SetSaveFileName(path.c_str());
  // The disk fills up while the save is written.
  const bool saved = [&] {
    // The limit lives only inside the lambda, so it covers the save and nothing after it. A save
    // longer than 1024 bytes fails partway through writing.
    testsupport::FileSizeLimit full(1024);
    return host->Shell()->SaveGame();
  }();
  EXPECT_FALSE(saved);
  ASSERT_FALSE(op.messages.empty());
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves its ending open.
  EXPECT_EQ(op.messages.back().rfind("Game NOT Saved: cannot write", 0), 0u) << op.messages.back();
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // One entry means the old save alone: no partly written file stays beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

struct BadSave {
  const char* name;
  std::vector<uint8_t> bytes;
  bool damaged = true;  // a network save's tag: damaged, not of an unknown type
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes.
void PrintTo(const BadSave& c, std::ostream* os) { *os << c.name; }

class BadSaveTest : public testing::TestWithParam<BadSave> {};

// An image starts with the number of players as four little-endian bytes, and the players and the
// city follow. Image(0) therefore promises no players and ends where the city should begin.
std::vector<uint8_t> Image(uint32_t players, std::vector<uint8_t> rest = {}) {
  std::vector<uint8_t> image(4);
  bytes::StoreLE32(image.data(), players);
  image.insert(image.end(), rest.begin(), rest.end());
  return image;
}

TEST_P(BadSaveTest, LoadIsAbandoned) {
  const auto path = TempDir() / (std::string(GetParam().name) + ".qvx");
  WriteFile(path, GetParam().bytes);
  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  options->m_szLoadFile = path.string();
  // A load that fails leaves no host at all, rather than one with a new or half-loaded city.
  EXPECT_FALSE(hosttest::MakeHost(&op, std::move(options)));
  ASSERT_FALSE(op.messages.empty());
  const std::string damaged = "The saved game \"" + path.string() + "\" is damaged or cut short, Load Abandoned";
  EXPECT_EQ(op.messages.back(), GetParam().damaged ? damaged : "Unknown Save File Type, Load Abandoned");
}

// Each case breaks a different stage: no packed data, more players than the four seats, a player
// record of only 100 bytes, a missing city, bytes that no encoder wrote, a packed stream short of
// its end, and a file without the tag. Only the last is reported as an unknown type.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSaveTest,
    testing::Values(BadSave{"header_only", [] {
                              std::vector<uint8_t> b(kSaveHeaderSize, 0);
                              std::memcpy(b.data(), "QVX ", 4);
                              return b;
                            }()},
                    BadSave{"five_players", SaveFileOf(Image(5))},
                    BadSave{"player_cut_short", SaveFileOf(Image(1, std::vector<uint8_t>(100, 0)))},
                    BadSave{"no_city", SaveFileOf(Image(0))},
                    BadSave{"garbage_code", [] {
                              std::vector<uint8_t> b(200, 0xA5);
                              std::memcpy(b.data(), "QVX ", 4);
                              return b;
                            }()},
                    BadSave{"truncated", [] {
                              std::vector<uint8_t> b = SaveFileOf(Image(0));
                              b.erase(b.end() - 3, b.end());
                              return b;
                            }()},
                    BadSave{"not_a_save", {'a', 'b', 'c', 'd', 'e'}, false}),
    [](const testing::TestParamInfo<BadSave>& info) { return std::string(info.param.name); });

TEST(SavedGameTest, ProbeReadsOnlyTheTag) {
  const auto dir = TempDir();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  // The results are 1 for a file too short to tell, 2 for FORM with QVDH at offset 8, 3 for the
  // four-byte QVX tag with its space, and 4 for anything else. "short_form" begins like a FORM
  // file but ends after six bytes, before the second tag, so it gives 1.
  const Case cases[] = {
      {"three", {'Q', 'V', 'X'}, 1},
      {"qvx", {'Q', 'V', 'X', ' ', 1}, 3},
      {"qvt", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'Q', 'V', 'D', 'H'}, 2},
      {"other_form", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'B', 'C', 'D'}, 4},
      {"short_form", {'F', 'O', 'R', 'M', 0, 0}, 1},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 4},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    WriteFile(path, c.bytes);
    ::chmod(path.c_str(), 0444);  // read-only files are probed like any other
    EXPECT_EQ(GetSaveFileType(path.c_str()), c.expected) << c.name;
  }
  // A file that does not exist has its own answer, 0, apart from the 1 of a short file.
  EXPECT_EQ(GetSaveFileType((dir / "missing").c_str()), 0);
}

}  // namespace
