/*
 * Checks that an atomic file write either replaces the whole file or leaves the old one as it was.
 * Each test works in a temporary directory that is removed afterwards. Besides contents and mode
 * the tests count the directory entries, which gives away a temporary file left behind.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts one level only, so what lies inside a subfolder does not add to it.
size_t Entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / "atomic";
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesTheFileWholeWithItsMode) {
  const fs::path file = dir / "page.htm";
  std::ofstream(file) << "old";
  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(file, std::string(100000, 'n'), &error)) << error;
  EXPECT_EQ(ReadAll(file), std::string(100000, 'n'));
  EXPECT_EQ(Entries(dir), 1u);  // no temporary left
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 0777 strips the file type from st_mode. 0644 & ~0022 is still 0644, as it has no
  // write bit for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~0022u & 0777u);
  // Covers a new file, an explicit mode and a null error pointer in one call.
  ASSERT_TRUE(plat::WriteFileAtomic(dir / "private.ini", "k=v", nullptr, 0600));
  ASSERT_EQ(::stat((dir / "private.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailureKeepsTheOldFileAndLeavesNothing) {
  const fs::path file = dir / "kept.qvx";
  std::ofstream(file) << "old";
  struct Case {
    const char* name;
    fs::path target;
    const char* says;
  };
  fs::create_directories(dir / "folder" / "inside");
  const Case cases[] = {
      {"no such folder", dir / "missing" / "x.qvx", "cannot create a temporary file for"},
      {"a folder in the way", dir / "folder", "cannot replace"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string error;
    EXPECT_FALSE(plat::WriteFileAtomic(k.target, "new", &error));
    // rfind with position 0 tests whether the message starts with the expected words.
    EXPECT_EQ(error.rfind(k.says, 0), 0u) << error;
  }
  // A disk that fills up while writing.
  std::string error;
  // The lambda confines the limit to this one write, so it is gone before the checks run. 10000
  // bytes against 4096 make the write fail partway.
  const bool written = [&] {
    testsupport::FileSizeLimit full(4096);
    return plat::WriteFileAtomic(file, std::string(10000, 'n'), &error);
  }();
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // The system's text for EFBIG, so the cause must be passed on in the message.
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;

  EXPECT_EQ(ReadAll(file), "old");
  // None of the three failures may leave a temporary file or create the folder named missing.
  EXPECT_EQ(Entries(dir), 2u);  // kept.qvx and folder
  EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
}

}  // namespace
