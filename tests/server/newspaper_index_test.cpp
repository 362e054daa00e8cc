// The index page of the newspaper's web site, written at the end of a turn
// while the operator's own client is attached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/game_shell.h"
#include "tests/server/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class NewspaperIndexTest : public testing::Test {
 protected:
  void SetUp() override {
    host = hosttest::MakeHost(&op);
    ASSERT_TRUE(host);
    shell = host->Shell();
    web = fs::temp_directory_path() / "web";
    fs::create_directories(web);
    shell->m_szWebFolder = web.string();
  }
  void TearDown() override { fs::remove_all(web); }
  hosttest::RecordingOperator op;
  std::unique_ptr<GameHost> host;
  CGameShell* shell = nullptr;
  fs::path web;
};

TEST_F(NewspaperIndexTest, PageOfTheCitysDateInOneLine) {
  const struct {
    int month, startYear, elapsed;
    const char* date;
  } cases[] = {{2, 1990, 15, "03/01/2005"}, {0, 1900, 0, "01/01/1900"}, {11, 2049, 1, "12/01/2050"}};
  shell->m_szFrontPageUrl = "http://news.example/daily/front.htm";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.date);
    host->City()->SetMonth(int16_t(k.month));
    host->City()->SetStartYear(int16_t(k.startYear));
    host->City()->SetYearsElapsed(int16_t(k.elapsed));
    shell->WriteNewspaperIndex();
    const std::string d = k.date;
    EXPECT_EQ(ReadAll(web / "daily" / "front.htm"),
              "<html><head>The Daily Z'oduvoda on " + d + "<title>The Daily Z'oduvoda on " + d +
                  "</title></head><body>All K'vetching, All the time</body></html>");
  }
  // The page replaced each time, and no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(web / "daily"), fs::directory_iterator()), 1);
}

TEST_F(NewspaperIndexTest, AddressesWithoutASafePathWriteNothing) {
  EXPECT_EQ(shell->UrlToLocalPath("http://host/front.htm"), (web / "front.htm").string());
  for (const char* url : {"front.htm", "http://host", "http:/host/front.htm", "http://host/../front.htm",
                          "http://host/a/./front.htm", "http://host/a\\..\\front.htm", "http://host/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(shell->UrlToLocalPath(url), "");
    shell->m_szFrontPageUrl = url;
    shell->WriteNewspaperIndex();
  }
  const std::string longPath = "http://host/" + std::string(264 - web.string().size(), 'p');
  EXPECT_EQ(shell->UrlToLocalPath(longPath), "");
  EXPECT_TRUE(fs::is_empty(web));
  EXPECT_FALSE(fs::exists(web.parent_path() / "front.htm"));
}

// A page that cannot be written is skipped quietly: nothing half-written.
TEST_F(NewspaperIndexTest, PageThatCannotBeWrittenIsSkipped) {
  fs::create_directories(web / "daily" / "front.htm" / "inside");  // a folder where the page goes
  shell->m_szFrontPageUrl = "http://host/daily/front.htm";
  shell->WriteNewspaperIndex();
  EXPECT_TRUE(fs::is_directory(web / "daily" / "front.htm" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(web / "daily"), fs::directory_iterator()), 1);
  EXPECT_TRUE(op.messages.empty());
}

// The end of a turn writes it only while the operator's client is attached.
TEST_F(NewspaperIndexTest, WrittenAtTheEndOfATurnOnlyWithTheLocalClient) {
  shell->m_szFrontPageUrl = "http://host/front.htm";
  const fs::path page = web / "front.htm";
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "local client" : "no local client");
    shell->m_bNoLocalClient = !attached;
    // Through the end of one turn and into the next.
    bool ended = false;
    ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
      if (shell->State() == kStateEndOfTurn) ended = true;
      return ended && shell->State() == kStateCheckPlayers;
    }));
    EXPECT_EQ(fs::exists(page), attached);
  }
  shell->m_bNoLocalClient = true;
}

}  // namespace
