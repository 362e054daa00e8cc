/*
 * Checks an INI-style settings store through its typed reads and writes and through the raw text
 * on disk. The fixture gives each test a fresh folder path, and its helpers read or write the file
 * without going through Profile, so that parsing and output are tested separately. Several tests
 * keep one Profile object open while the file changes beneath it, which requires reads to follow
 * the disk and not an old copy. The last test covers the default path, which depends on three
 * environment variables that it saves and puts back.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using plat::Profile;

namespace {
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. The folder is removed first in case
    // an earlier process with the same id left one.
    m_dir = std::filesystem::temp_directory_path() /
            ("profile-test-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    // Neither folder exists yet, so the first write through Profile has to create both.
    m_file = m_dir / "Orvane" / "Tessalt Net.ini";
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Binary mode keeps line endings as they are on disk. A missing file reads as an empty string.
  std::string FileText() const {
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // can be read right after.
  void WriteFile(const std::string& text) const {
    std::filesystem::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary) << text;
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_file.parent_path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::filesystem::path m_dir, m_file;
};
}  // namespace

TEST_F(ProfileTest, ValuesSurviveAReloadExactly) {
  // Values that a careless parser would trim, split at a later '=', or take for a comment or
  // section header.
  const std::string values[] = {"Your Name", "  padded  ", "a=b=c", "; not a comment",
                                "[Section]", "C:\\tessalt\\html", "", "\t", "127.0.0.1", "\xC3\xA9t\xC3\xA9"};
  {
    Profile p(m_file);
    for (size_t i = 0; i < std::size(values); ++i)
      ASSERT_TRUE(p.WriteString("Strings", "Key" + std::to_string(i), values[i])) << i;
    ASSERT_TRUE(p.WriteInt("Numbers", "Min", INT_MIN));
    ASSERT_TRUE(p.WriteInt("Numbers", "Max", INT_MAX));
    ASSERT_TRUE(p.WriteInt("Numbers", "Zero", 0));
  }
  Profile again(m_file);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(again.GetString("Strings", "Key" + std::to_string(i), "<none>"), values[i]) << i;
  EXPECT_EQ(again.GetInt("Numbers", "Min", 5), INT_MIN);
  EXPECT_EQ(again.GetInt("Numbers", "Max", 5), INT_MAX);
  EXPECT_EQ(again.GetInt("Numbers", "Zero", 5), 0);
  // The folder was made private and no temporary file is left behind.
  struct stat st {};
  ASSERT_EQ(stat(m_file.parent_path().c_str(), &st), 0);
  // With a usual umask of 022, a plain mkdir would give 0755.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Tessalt Net.ini"});
}

TEST_F(ProfileTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  Profile p(m_file);
  ASSERT_TRUE(p.WriteInt("Options", "Sound", 1));
  // Another spelling updates the same entry, so the file ends up with one Sound line, holding 0.
  ASSERT_TRUE(p.WriteInt("OPTIONS", "sound", 0));
  ASSERT_TRUE(p.WriteString("options", "Music", "1"));
  EXPECT_EQ(p.GetInt("oPtIoNs", "SOUND", 7), 0);
  EXPECT_EQ(p.GetString("Options", "music", ""), "1");
  EXPECT_EQ(FileText(), "[Options]\nSound=0\nMusic=1\n");
}

TEST_F(ProfileTest, DefaultsForWhatIsMissingOrNotANumber) {
  Profile p(m_file);
  EXPECT_EQ(p.GetString("Paths", "Server IP", "127.0.0.1"), "127.0.0.1");  // no file
  EXPECT_EQ(p.GetInt("Windows", "Color Check", 1), 1);
  // The same object must notice a file that appeared after its first read. A number counts only as
  // a whole: "12abc" gives the default and not 12, and 99999999999 does not fit an int.
  // Surrounding spaces and a sign are accepted.
  WriteFile("[Debug]\nTrack Settings=12abc\nBig=99999999999\nBlank=\nSpaced= 42 \nSigned=-3\nPlus=+8\n");
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"Track Settings", -1}, {"Big", -1}, {"Blank", -1}, {"Spaced", 42},
               {"Signed", -3},         {"Plus", 8}, {"Absent", -1}};
  for (const auto& c : cases) EXPECT_EQ(p.GetInt("Debug", c.key, -1), c.expected) << c.key;
  // The key exists, but only under [Debug].
  EXPECT_EQ(p.GetString("Other", "Track Settings", "d"), "d");
}

TEST_F(ProfileTest, HandWrittenLinesAreKeptAndOtherWritersAreSeen) {
  WriteFile("; settings\r\n[Paths]\r\nNewspaper = /srv/news\r\n\r\n[Registration]\r\nPlayer Name=Ada\r\n");
  Profile p(m_file);
  EXPECT_EQ(p.GetString("paths", "newspaper", ""), " /srv/news");  // verbatim after '='
  // The new key goes after the section's last entry and before the blank line that ends it.
  // Rewriting also turns the CRLF endings into plain newlines.
  ASSERT_TRUE(p.WriteString("Paths", "Server IP", "10.0.0.2"));
  EXPECT_EQ(FileText(),
            "; settings\n[Paths]\nNewspaper = /srv/news\nServer IP=10.0.0.2\n\n"
            "[Registration]\nPlayer Name=Ada\n");

  Profile other(m_file);  // another process, in effect
  ASSERT_TRUE(other.WriteString("Registration", "Player Name", "Grace"));
  // p was opened before this change and still has to return it.
  EXPECT_EQ(p.GetString("Registration", "Player Name", ""), "Grace");
  ASSERT_TRUE(p.WriteInt("Options", "Music", 0));
  EXPECT_EQ(other.GetString("Paths", "Server IP", ""), "10.0.0.2");
  EXPECT_EQ(other.GetInt("Options", "Music", 1), 0);
}

TEST_F(ProfileTest, RefusesWhatALineCannotHold) {
  Profile p(m_file);
  ASSERT_TRUE(p.WriteString("Registration", "Player Name", "Ada"));
  const std::string before = FileText();
  // The first value would add a [Paths] section of its own if written as is, which the last check
  // looks for. The NUL case passes a length because a plain literal would stop at "A". A line
  // "Player=Name=x" would read back as key "Player", since the first '=' splits.
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"Registration", "Player Name", "Ada\n[Paths]\nNewspaper=/etc"},
      {"Registration", "Player Name", "Ada\rX"},
      {"Registration", "Player Name", std::string("A\0B", 3)},
      {"Regis]tration", "Player Name", "x"},
      {"Registration", "Player=Name", "x"},
      {"Registration", " Player Name", "x"},
      {"Registration", "[Player", "x"},
      {"", "Player Name", "x"},
      {"Registration", "", "x"},
  };
  for (const auto& c : cases) EXPECT_FALSE(p.WriteString(c.section, c.key, c.value)) << c.key << c.value;
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(p.GetString("Paths", "Newspaper", "none"), "none");
}

TEST_F(ProfileTest, WriteErrorsReturnFalseAndLoseNothing) {
  // A folder that cannot be made: its parent is a file.
  WriteFile("");
  Profile blocked(m_file / "sub.ini");
  EXPECT_FALSE(blocked.WriteInt("Options", "Sound", 1));
  EXPECT_EQ(blocked.GetInt("Options", "Sound", 5), 5);

  // A file that exists but cannot be read is not replaced.
  if (geteuid() != 0) {
    // Root bypasses permission bits, so this part runs only for other users.
    WriteFile("[Options]\nSound=1\n");
    chmod(m_file.c_str(), 0);
    Profile unreadable(m_file);
    EXPECT_EQ(unreadable.GetInt("Options", "Sound", 5), 5);
    // The folder is still writable, so renaming a new file over the old one would work and lose
    // Sound=1. The write has to fail because the old content cannot be read.
    EXPECT_FALSE(unreadable.WriteInt("Options", "Music", 1));
    chmod(m_file.c_str(), 0600);
    EXPECT_EQ(FileText(), "[Options]\nSound=1\n");
  }
  // A path that is a folder: unreadable as a profile, and not overwritten.
  std::filesystem::create_directories(m_dir / "folder.ini");
  Profile folder(m_dir / "folder.ini");
  EXPECT_EQ(folder.GetString("A", "B", "d"), "d");
  EXPECT_FALSE(folder.WriteString("A", "B", "c"));
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder.ini"));
}

TEST(ProfilePath, FromTheEnvironment) {
  // Copies the value, since a later setenv may invalidate the pointer from getenv. An empty
  // optional means unset, which differs from set but empty.
  auto save = [](const char* n) {
    const char* v = std::getenv(n);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* n, const std::optional<std::string>& v) {
    if (v)
      setenv(n, v->c_str(), 1);
    else
      unsetenv(n);
  };
  const auto profile = save("TESSALT_PROFILE"), xdg = save("XDG_CONFIG_HOME"), home = save("HOME");
  // A null pointer unsets the variable. The rows show the order of preference: TESSALT_PROFILE
  // unless empty, then XDG_CONFIG_HOME if absolute, then .config under HOME.
  struct Case {
    const char *profile, *xdg, *home, *expected;
  } cases[] = {
      {"/t/p.ini", "/x", "/h", "/t/p.ini"},
      {nullptr, "/x", "/h", "/x/Orvane/Tessalt Net.ini"},
      {nullptr, "relative", "/h", "/h/.config/Orvane/Tessalt Net.ini"},
      {nullptr, nullptr, "/h", "/h/.config/Orvane/Tessalt Net.ini"},
      {"", nullptr, "/h", "/h/.config/Orvane/Tessalt Net.ini"},
  };
  for (const auto& c : cases) {
    // Here restore puts the case's values in place, not the saved ones.
    restore("TESSALT_PROFILE", c.profile ? std::optional<std::string>(c.profile) : std::nullopt);
    restore("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
    restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
    EXPECT_EQ(Profile::DefaultPath(), std::filesystem::path(c.expected));
  }
  restore("TESSALT_PROFILE", profile);
  restore("XDG_CONFIG_HOME", xdg);
  restore("HOME", home);
}
