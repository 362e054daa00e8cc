// The local save: the header's bytes, the game read back through the file
// stream, a failed write that keeps the old file; the file stream itself.
#include "client/core/game_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/player.h"
#include "engine/save_file.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using coretest::CoreTest;

// Opened in binary so no byte is translated. A file that can't be opened gives an empty vector
// rather than an error, so callers check size or contents.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameSaveTest : public CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(1, "Ann");
    mirror().SetCityName("Saltmere");
  }
};

TEST_F(GameSaveTest, HeaderThenTheCompressedGame) {
  const auto path = m_dir / "saltmere.qvx";
  std::string error;
  ASSERT_TRUE(SaveGameFile(controller(), path, 0x12345678, &error)) << error;
  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), kSaveHeaderSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QVX ");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 4), "Tessalt Network Edition");
  // sizeof counts the title's terminating zero, so the loop starts right behind it and checks that
  // the padding up to byte 36 is zero.
  for (size_t i = 4 + sizeof kSaveTitle; i < 36; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  // The last two header words are little-endian: the second, 78 56 34 12, is the 0x12345678 passed
  // to SaveGameFile.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 36, bytes.begin() + 44),
            (std::vector<uint8_t>{0x3A, 0x27, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(GetSaveFileType(path.c_str()), 3);

  // Read back as a load reads it: the stream after the header into another game.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileHandleStream in(fd, true);
  EXPECT_EQ(in.Length(), bytes.size());
  uint8_t header[kSaveHeaderSize];
  ASSERT_EQ(in.Read(header, sizeof header), sizeof header);
  // The header read left the stream at 44, where the compressed game starts. Marking here lets
  // GoToMark return to the game instead of the header.
  in.SetMark();
  EXPECT_EQ(in.Mark(), 44u);
  auto other = std::make_unique<ClientCore>(&window, coretest::TestConfig());
  ASSERT_TRUE(other->Ready()) << other->Error();
  // The name has to be set before the load, because the own player is found in the loaded roster
  // by name.
  other->Controller().SetPlayerName("Ann");
  ASSERT_EQ(other->Controller().SerializeGame(1, &in), 1);
  ::close(fd);
  EXPECT_STREQ(other->Mirror().GetCityName(), "Saltmere");
  ASSERT_EQ(other->Game().GetPlayerCount(), 1);
  EXPECT_STREQ(other->Game().GetPlayers().front()->GetName(), "Ann");
}

TEST_F(GameSaveTest, AFailedWriteKeepsTheOldFile) {
  const auto path = m_dir / "kept.qvx";
  { std::ofstream(path, std::ios::binary) << "old"; }
  std::string error;
  // The limit lives only inside the lambda, so the checks below run without it. Of its 64 bytes
  // the header takes 44, which leaves 20 for the game.
  const bool saved = [&] {
    testsupport::FileSizeLimit full(64);  // the disk is full after the header
    return SaveGameFile(controller(), path, 0, &error);
  }();
  EXPECT_FALSE(saved);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // The one entry counted is kept.qvx itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1) << "no temporary file is left";

  EXPECT_FALSE(SaveGameFile(controller(), m_dir / "no such folder" / "x.qvx", 0, &error));
}

TEST(FileHandleStream, ModesAndMarks) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/stream-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  ASSERT_GE(fd, 0);
  FileHandleStream out(fd, false);
  uint8_t data[100];
  for (int i = 0; i < 100; ++i) data[i] = uint8_t(i);
  EXPECT_EQ(out.Write(data, 100), 100u);
  EXPECT_EQ(out.Read(data, 10), 0u) << "a write stream does not read";
  EXPECT_EQ(out.Length(), 100u);

  // Both streams use one descriptor and so share its file offset, which the write left at the end;
  // hence the rewind before reading.
  FileHandleStream in(fd, true);
  in.Rewind();
  EXPECT_EQ(in.Write(data, 10), 0u) << "a read stream does not write";
  uint8_t got[44];
  ASSERT_EQ(in.Read(got, 44), 44u);
  in.SetMark();
  EXPECT_EQ(in.Mark(), 44u);
  ASSERT_EQ(in.Read(got, 10), 10u);
  // The reads so far reached 54. Rewind goes to 0 and leaves the mark alone, so GoToMark lands on
  // 44, where the byte's value is also 44.
  in.Rewind();
  in.GoToMark();
  ASSERT_EQ(in.Read(got, 1), 1u);
  EXPECT_EQ(got[0], 44);
  uint8_t rest[100];
  // 45 of the 100 bytes lie behind the offset, so 55 remain.
  EXPECT_EQ(in.Read(rest, 100), 55u) << "a short read at the end gives what is there";
  ::close(fd);
  ::unlink(buffer.data());
}

}  // namespace
