/*
 * Checks the per-user runtime folder and the kernel object names derived from it. The fixture
 * points XDG_RUNTIME_DIR at an empty folder of its own and puts the old value back afterwards. The
 * variable is consulted at each call, so tests switch folders simply by setting it again. The
 * shared memory test uses that to show that one name leads to separate blocks under separate
 * folders.
 */
#include "platform/runtime_dir.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace {
class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stays empty if the variable was unset, so that TearDown unsets it again instead of leaving
    // an empty value.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) m_saved = v;
    m_base = std::filesystem::temp_directory_path() / ("runtime-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_base);
    std::filesystem::create_directories(m_base);
    setenv("XDG_RUNTIME_DIR", m_base.c_str(), 1);
  }
  void TearDown() override {
    if (m_saved)
      setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(m_base);
  }
  std::optional<std::string> m_saved;
  std::filesystem::path m_base;
};
}  // namespace

TEST_F(RuntimeDirTest, CreatesAPrivateFolderUnderTheRuntimeDir) {
  std::string error;
  auto dir = plat::RuntimeDir(&error);
  EXPECT_EQ(dir, m_base / "tessalt") << error;
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(plat::RuntimeDir(), dir);  // and accepts it the next time
}

TEST_F(RuntimeDirTest, RefusesAFolderOthersCanReachOrALink) {
  const auto dir = m_base / "tessalt";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // mkdir is subject to the umask and might give less than 0755; chmod sets the mode exactly.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::string error;
  EXPECT_TRUE(plat::RuntimeDir(&error).empty());
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;

  ASSERT_EQ(rmdir(dir.c_str()), 0);
  const auto elsewhere = m_base / "elsewhere";
  // The link's target is itself private, so only the link can be the reason for the refusal.
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  // Otherwise the message from the first refusal would still be there.
  error.clear();
  EXPECT_TRUE(plat::RuntimeDir(&error).empty());
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST_F(RuntimeDirTest, FallsBackToAFolderOfTheUserInTmp) {
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(plat::RuntimeDir(), std::filesystem::path("/tmp/tessalt-" + std::to_string(geteuid())));
  const std::string prefix = plat::UserObjectPrefix();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(prefix.rfind("/tessalt-" + std::to_string(geteuid()) + "-", 0), 0u) << prefix;
}

// Kernel objects are machine-wide: a block made under one runtime folder is
// not found under another, and each folder keeps one prefix.
TEST_F(RuntimeDirTest, SharedMemoryNamesCarryTheRuntimeFolder) {
  const std::string here = plat::UserObjectPrefix();
  EXPECT_EQ(plat::UserObjectPrefix(), here);
  const std::string name = "runtime-apart-" + std::to_string(getpid());
  auto block = plat::SharedMemory::Create(name, 64);
  ASSERT_TRUE(block);
  // This view is dropped at once. That must not remove the name, which is opened again at the end.
  EXPECT_TRUE(plat::SharedMemory::Open(name, 64));

  const auto other = m_base / "other";
  std::filesystem::create_directories(other);
  setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
  EXPECT_NE(plat::UserObjectPrefix(), here);
  std::string error;
  EXPECT_FALSE(plat::SharedMemory::Open(name, 64, &error));
  auto second = plat::SharedMemory::Create(name, 64);  // and making one there leaves the first alone
  ASSERT_TRUE(second);
  // Writing 7 to the second block while the first still reads 0 shows that they are different
  // memory.
  static_cast<char*>(second->Data())[0] = 7;
  EXPECT_EQ(static_cast<char*>(block->Data())[0], 0);
  second.reset();
  // Names resolve through the current folder, so it has to be switched back before the first block
  // can be found.
  setenv("XDG_RUNTIME_DIR", m_base.c_str(), 1);
  auto again = plat::SharedMemory::Open(name, 64);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.get()->Size(), 64u);
}

TEST(SafeObjectName, KeepsNamesApartAndFileSafe) {
  // Pairs that simple replacement would merge, such as a space against '+' or '_', and "a/b"
  // against its escaped form. The two 400-character names differ only in the last character, so
  // cutting them short is not enough to keep them apart.
  const std::string names[] = {"Quillan City Data Mutex", "Quillan+City+Data+Mutex", "Quillan_City_Data_Mutex",
                               "a/b", "a%2Fb", "..", ".", "", std::string(400, 'q'), std::string(399, 'q') + "r",
                               "\xC3\xA9", std::string("nul\0byte", 8)};
  std::set<std::string> seen;
  for (const auto& n : names) {
    std::string safe = plat::SafeObjectName(n);
    EXPECT_TRUE(seen.insert(safe).second) << n;
    EXPECT_LE(safe.size(), 180u);
    // The set has neither '/' nor '.', so a result cannot name another folder.
    EXPECT_EQ(safe.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_+%~"),
              std::string::npos)
        << safe;
  }
  EXPECT_EQ(plat::SafeObjectName("TESSALT_ONLINE_NEWSPAPER_MUTEX"), "TESSALT_ONLINE_NEWSPAPER_MUTEX");
}
