/*
 * Follows stories from the queue to the page on disk. AddStory queues them, and PublishNewspaper
 * sorts them by headline priority, tops them up with fillers, composes them into page1.htm's
 * layout and replaces paper.htm, clearing the queue in some months. Most tests work in a temporary
 * folder with tiny templates, so the page's text shows directly which stories were chosen and in
 * what order. The last ones run the templates in the resources folder through the same path.
 */
#include "engine/newspaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt_rand.h"
#include "platform/process.h"
#include "support/news_test_util.h"

using newstest::TempFolder;

namespace {

NewsContext Context(int month, std::vector<std::string> players = {},
                    std::string city = "Brookvale") {
  NewsContext context;
  context.cityName = std::move(city);
  context.playerNames = std::move(players);
  // The month decides what publishing does with the queue afterwards: the tests below see it
  // cleared in months 0, 3, 6 and 9 and kept in months 1 and 2.
  context.month = month;
  return context;
}

// A folder whose templates print their key's letter and first player.
void WriteMarkedTemplates(const TempFolder& folder) {
  // The bars keep the eight places apart, so a place without a story shows as nothing between two
  // bars, or after the last one.
  folder.Write("page1.htm", "^A1|^A2|^A3|^A4|^A5|^A6|^A7|^A8");
  const std::pair<const char*, const char*> marks[] = {
      {"hurrican", "H"}, {"founding", "F"}, {"employ##", "E"}, {"zzzzzzzz", "Z"},
      {"fire####", "R"}, {"flood###", "L"}, {"quake###", "Q"}};
  for (const auto& [key, mark] : marks) {
    folder.Write(std::string(mark) + ".nws",
                 std::string("<!\"") + key + "\">" + mark);
  }
  // A variant appears at most once in a paper, so a page showing several fillers needs several
  // templates with the same key, even though their texts are alike.
  for (int i = 0; i < 6; ++i) {
    folder.Write("g" + std::to_string(i) + ".nws", "<!\"generic1\">g");
  }
}

// The page without the template headers: "<!"...">" is cut out.
std::string Marks(const std::string& page) {
  std::string out;
  for (size_t i = 0; i < page.size();) {
    if (page.compare(i, 2, "<!") == 0) {
      // Each header must have its closing bracket. Without one, find gives npos, and adding one
      // would wrap to zero and start the scan again from the beginning.
      i = page.find('>', i) + 1;
      continue;
    }
    out.push_back(page[i++]);
  }
  return out;
}

TEST(NewsQueue, EachKeyButTheFillerIsQueuedOnceAndKeepsItsFirstTexts) {
  TempFolder folder;
  Newspaper news(newstest::ConfigFor(folder));
  // The empty city name is replaced by a default when the story is queued. The second fire is
  // dropped whole, so neither its city nor its player overwrites the first one's.
  news.AddStory(Context(1, {}, ""), "fire####", "Ann", "a", "", "");
  news.AddStory(Context(1, {}, "Elm"), "fire####", "Bo", "b", "", "");
  news.AddStory(Context(1), "generic1", "generic", "", "", "");
  news.AddStory(Context(1), "generic1", "generic", "", "", "");
  // One fire and two fillers: "generic1" is the key that may be queued more than once.
  ASSERT_EQ(news.Stories().size(), 3u);
  const Story& fire = *news.Stories()[0];
  EXPECT_EQ(fire.player1, "Ann");
  EXPECT_EQ(fire.other1, "a");
  EXPECT_EQ(fire.city, "Our Fair City");
  EXPECT_EQ(fire.player2, "");  // nobody to stand in
  news.ClearStories();
  EXPECT_TRUE(news.Stories().empty());
}

// A C run-time seed whose next draw r gives (4 * r) / 32767 == steps.
uint32_t SeedForSteps(int steps) {
  // Tries seeds from zero upwards. A draw up to 8191 gives 0 steps, since 4 * 8191 = 32764, and
  // 8192 gives 1; 4 steps need a draw of 32767. The search has already used up the draw when it
  // returns, so the caller must seed again with the result.
  for (uint32_t seed = 0;; ++seed) {
    plat::CrtSrand(seed);
    if ((4 * plat::CrtRand()) / 32767 == steps) return seed;
  }
}

TEST(NewsQueue, EmptyPlayerBecomesARandomPlayerOfTheList) {
  struct Case {
    std::vector<std::string> players;
    int steps;
    const char* expected;
  } cases[] = {
      {{"A", "B", "C"}, 0, "A"}, {{"A", "B", "C"}, 1, "B"}, {{"A", "B", "C"}, 2, "C"},
      {{"A", "B", "C"}, 3, "A"}, {{"A", "B", "C"}, 4, "B"}, {{"Solo"}, 3, "Solo"},
      {{"Solo"}, 4, "Solo"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    Newspaper news(newstest::ConfigFor(folder));
    // Seeding comes after the newspaper is built and directly before the story is added, so that
    // the prepared draw is the one that picks the player. Steps wrap round the list: with three
    // players, 3 steps come back to "A" and 4 reach "B".
    plat::CrtSrand(SeedForSteps(c.steps));
    news.AddStory(Context(1, c.players), "crime###", "", "", "named", "");
    ASSERT_EQ(news.Stories().size(), 1u);
    EXPECT_EQ(news.Stories()[0]->player1, c.expected) << "steps " << c.steps;
    EXPECT_EQ(news.Stories()[0]->player2, "named");
  }
}

TEST(NewsPublish, StoriesFollowHeadlinePriorityThenFillers) {
  TempFolder folder;
  WriteMarkedTemplates(folder);
  Newspaper news(newstest::ConfigFor(folder));
  for (const char* key : {"employ##", "hurrican", "zzzzzzzz", "founding"}) {
    news.AddStory(Context(1), key, "", "", "", "");
  }
  ASSERT_EQ(news.PublishNewspaper(Context(1)), PublishResult::Published);
  // Two fillers bring the four stories up to six, so the seventh and eighth places stay empty.
  EXPECT_EQ(Marks(folder.Read("paper.htm")), "H|F|E|Z|g|g||");
  // Publishing works on the queue itself: the fillers are still in it afterwards, behind the
  // sorted stories.
  ASSERT_EQ(news.Stories().size(), 6u);
  for (size_t i = 4; i < 6; ++i) {
    EXPECT_EQ(news.Stories()[i]->key, "generic1");
    EXPECT_EQ(news.Stories()[i]->player1, "generic");
  }
}

TEST(NewsPublish, QueueIsClearedOnlyAfterAQuarterlyPublication) {
  TempFolder folder;
  WriteMarkedTemplates(folder);
  Newspaper news(newstest::ConfigFor(folder));
  news.AddStory(Context(1), "flood###", "", "", "", "");
  news.AddStory(Context(1), "fire####", "", "", "", "");
  ASSERT_EQ(news.PublishNewspaper(Context(1)), PublishResult::Published);
  EXPECT_EQ(Marks(folder.Read("paper.htm")), "R|L|g|g|g|g||");
  EXPECT_EQ(news.Stories().size(), 6u);

  // Next month the old stories are still there, the new one sorted among them
  // and no more filler added.
  news.AddStory(Context(2), "quake###", "", "", "", "");
  news.AddStory(Context(2), "fire####", "", "", "", "");
  // The repeated fire is dropped because last month's is still queued. Two old stories, four
  // fillers and the quake make seven, which is already past the six that fillers are added to
  // reach.
  ASSERT_EQ(news.PublishNewspaper(Context(2)), PublishResult::Published);
  EXPECT_EQ(Marks(folder.Read("paper.htm")), "Q|R|L|g|g|g|g|");
  EXPECT_EQ(news.Stories().size(), 7u);

  // Clearing comes after the page is written, so the third month still prints all seven stories
  // before the queue is emptied.
  ASSERT_EQ(news.PublishNewspaper(Context(3)), PublishResult::Published);
  EXPECT_EQ(Marks(folder.Read("paper.htm")), "Q|R|L|g|g|g|g|");
  EXPECT_TRUE(news.Stories().empty());

  for (int month : {0, 6, 9}) {
    news.AddStory(Context(month), "fire####", "", "", "", "");
    ASSERT_EQ(news.PublishNewspaper(Context(month)), PublishResult::Published);
    EXPECT_TRUE(news.Stories().empty()) << month;
  }
}

TEST(NewsPublish, TextFilesReadAndWriteCrLf) {
  TempFolder folder;
  // The page mixes both kinds of line ending. Reading reduces CR LF to a line feed and writing
  // puts the CR back, so the lone line feed after "head" also comes out as CR LF and none is
  // doubled.
  folder.Write("page1.htm", "<p>\r\nhead\n^A1\r\n</p>\r\n");
  folder.Write("fire.nws", "<!\"fire####\">\r\n<b>^C1</b>\r\n\r\nend");
  Newspaper news(newstest::ConfigFor(folder));
  news.AddStory(Context(1), "fire####", "", "", "", "");
  ASSERT_EQ(news.PublishNewspaper(Context(1)), PublishResult::Published);
  EXPECT_EQ(folder.Read("paper.htm"),
            "<p>\r\nhead\r\n<!\"fire####\">\r\n<b>Brookvale</b>\r\n\r\nend\r\n</p>\r\n");
}

TEST(NewsPublish, PlayerNamesAreEscapedInThePage) {
  TempFolder folder;
  folder.Write("page1.htm", "<div>^A1</div>");
  folder.Write("t.nws", "<!\"prison##\"><i>^P1</i> runs the ^O1 in ^C1");
  Newspaper news(newstest::ConfigFor(folder));
  // The player comes from the story's own arguments and the city from the context. Both are
  // escaped exactly once, while the template's own tags pass through unchanged.
  news.AddStory(Context(1, {}, "A<B"), "prison##", "<b>&\"x\"", "prison", "", "");
  ASSERT_EQ(news.PublishNewspaper(Context(1)), PublishResult::Published);
  EXPECT_EQ(folder.Read("paper.htm"),
            "<div><!\"prison##\"><i>&lt;b&gt;&amp;&quot;x&quot;</i> runs the prison in "
            "A&lt;B</div>");
}

bool LockIsFree(const std::string& name) {
  bool free = false;
  std::thread([&] {
    auto other = plat::NamedMutex::Create(name, false);
    // A handle that could not be created counts as not free. The probe runs on a separate thread,
    // so a lock still held by the test's thread would be noticed, and it gives back what it
    // obtains.
    free = other && other->Wait(0) == plat::WaitResult::Signalled;
    if (free) other->Release();
  }).join();
  return free;
}

TEST(NewsPublish, WithoutPageTemplateNothingIsWrittenAndTheLockIsFree) {
  TempFolder folder;
  folder.Write("t.nws", "<!\"fire####\">x");
  NewspaperConfig config = newstest::ConfigFor(folder);
  Newspaper news(config);
  news.AddStory(Context(0), "fire####", "", "", "", "");
  std::string error;
  // Month 0 would normally empty the queue, but a missing page template ends the call before that
  // point, so the story is still waiting afterwards.
  EXPECT_EQ(news.PublishNewspaper(Context(0), &error), PublishResult::NoPageTemplate);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(folder.Exists("paper.htm"));
  EXPECT_EQ(news.Stories().size(), 1u);
  EXPECT_TRUE(LockIsFree(config.lockName));
}

TEST(NewsPublish, PageIsReplacedWholeAndAFailureKeepsTheOldOne) {
  TempFolder folder;
  folder.Write("page1.htm", "new ^A1");
  folder.Write("paper.htm", "old page");
  NewspaperConfig config = newstest::ConfigFor(folder);
  auto news = std::make_unique<Newspaper>(config);
  ASSERT_EQ(news->PublishNewspaper(Context(1)), PublishResult::Published);
  // Fillers are queued here too, but the folder has no template for them, so "^A1" expands to
  // nothing.
  EXPECT_EQ(folder.Read("paper.htm"), "new ");
  EXPECT_TRUE(LockIsFree(config.lockName));

  // A page that cannot be put in place: reported, queue cleared, nothing left behind.
  std::filesystem::remove(folder.Path() / "paper.htm");
  std::filesystem::create_directory(folder.Path() / "paper.htm");
  // A file inside keeps the directory from being empty, so it cannot simply be removed or replaced
  // by the new page.
  folder.Write("paper.htm/keep", "x");
  news->AddStory(Context(1), "fire####", "", "", "", "");
  std::string error;
  EXPECT_EQ(news->PublishNewspaper(Context(1), &error), PublishResult::WriteFailed);
  EXPECT_NE(error.find("paper.htm"), std::string::npos) << error;
  // Month 1 does not clear the queue after a success, so it is the failed write that empties it
  // here.
  EXPECT_TRUE(news->Stories().empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "paper.htm"));
  EXPECT_TRUE(LockIsFree(config.lockName));
  // The destructor also touches the page, so it has to run before the folder is listed; a
  // temporary file left by either step would then show up as an extra name.
  news.reset();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page1.htm", "paper.htm"}));
}

TEST(NewsPublish, APageTemplateThatIsNoFileIsNotRead) {
  TempFolder folder;
  // The name exists but is a directory, which must give the same result as having no template.
  std::filesystem::create_directory(folder.Path() / "page1.htm");
  Newspaper news(newstest::ConfigFor(folder));
  EXPECT_EQ(news.PublishNewspaper(Context(1)), PublishResult::NoPageTemplate);
  EXPECT_FALSE(folder.Exists("paper.htm"));
}

TEST(NewsPublish, EndOfTheGameLeavesAnEmptyPage) {
  TempFolder folder;
  folder.Write("page1.htm", "page ^A1");
  {
    // The inner block ends the newspaper's life while the folder still exists. Its destructor
    // empties the page but leaves the file in place.
    Newspaper news(newstest::ConfigFor(folder));
    ASSERT_EQ(news.PublishNewspaper(Context(1)), PublishResult::Published);
    EXPECT_EQ(folder.Read("paper.htm"), "page ");
  }
  EXPECT_TRUE(folder.Exists("paper.htm"));
  EXPECT_EQ(folder.Read("paper.htm"), "");
}

TEST(NewsSemaphore, SignalSaturatesAtOneAndPrimingTakesIt) {
  TempFolder folder;
  NewspaperConfig config = newstest::ConfigFor(folder);
  // Created first with a count of one, so that the newspaper finds a signal already pending under
  // this name and has to take it away.
  auto reader = plat::NamedSemaphore::Create(config.semaphoreName, 1, 1);
  ASSERT_TRUE(reader);
  Newspaper news(config);  // primes: count 0 whatever it was
  EXPECT_FALSE(news.IsNewsSignalled());
  news.SignalNews();
  news.SignalNews();
  // Asking does not consume the signal: the reader still sees a count of one afterwards, and two
  // signals have not made it two.
  EXPECT_TRUE(news.IsNewsSignalled());
  EXPECT_EQ(reader->Count(), 1);
  news.PrimeNewsSemaphore();
  EXPECT_FALSE(news.IsNewsSignalled());
  EXPECT_EQ(reader->Count(), 0);
}

TEST(NewsFolder, IsTheSettingOrTheHtmlFolderBesideTheProgram) {
  EXPECT_EQ(NewspaperFolderFor(""), plat::ProgramDir() / "html");
  EXPECT_EQ(NewspaperFolderFor("/srv/paper folder"), std::filesystem::path("/srv/paper folder"));
}

// --- the templates we ship ------------------------------------------------

std::filesystem::path ShippedFolder() {
  return std::filesystem::path(TESSALT_SOURCE_DIR) / "resources" / "newspaper";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(ShippedNewspaper, EveryTemplateNamesKnownKeysAndStaysSelfContained) {
  std::set<std::string> known(StoryKeyTable.begin(), StoryKeyTable.end());
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ShippedFolder())) {
    std::string text;
    ASSERT_TRUE(ReadTextFile(entry.path(), &text));
    const std::string lower = Lower(text);
    for (const char* banned : {"<script", "src=", "http:", "https:", "<link", "<iframe",
                               "<object", "style="}) {
      EXPECT_EQ(lower.find(banned), std::string::npos) << entry.path() << " " << banned;
    }
    // The search for banned text covers the page template as well; only story templates need a key
    // header.
    if (entry.path().extension() != ".nws") continue;
    ++files;
    auto keys = CNewsLibrary::ParseHeaderKeys(text);
    EXPECT_FALSE(keys.empty()) << entry.path();
    for (const auto& key : keys) EXPECT_TRUE(known.count(key)) << entry.path() << " " << key;
  }
  // Keeps the test from passing on a folder without any story template, where the checks in the
  // loop would have nothing to look at.
  EXPECT_GT(files, 0);

  CNewsLibrary library("");
  library.LoadFolder(ShippedFolder());
  for (auto key : StoryKeyTable) EXPECT_GE(library.CountVariants(key), 1u) << key;
  // Publishing fills a paper up to six stories and uses a variant once, so fewer filler texts
  // could leave places empty.
  EXPECT_GE(library.CountVariants("generic1"), 6u);
}

// The texts each key's callers give; every other story only knows its city.
Story CallerTexts(std::string_view key) {
  Story s;
  if (key == "newagree" || key == "noagree#") {
    // The values are in the order key, city, first player and text, second player and text. Key
    // and city stay empty because AddStory receives them separately.
    s = {"", "", "Ann", std::string(ContractTermText(3)), "Bo", std::string(ContractTermText(7))};
  } else if (key == "oldpower") {
    s = {"", "", "Ann", "power plant", "", ""};
  } else if (key == "prison##") {
    s = {"", "", "Ann", "prison", "", ""};
  } else if (key == "generic1") {
    s = {"", "", "generic", "", "", ""};
  } else {
    // The stories of the advice keys name one player, so the key is compared with what
    // AdviceStoryKey gives for each value from 2 to 12.
    for (int want = 2; want <= 12; ++want) {
      if (AdviceStoryKey(want) == key) s.player1 = "Ann";
    }
  }
  return s;
}

TEST(ShippedNewspaper, EveryKeyPublishesWithoutLeftOverTokens) {
  TempFolder folder;
  for (const auto& entry : std::filesystem::directory_iterator(ShippedFolder())) {
    // Publishing writes paper.htm beside the templates, so the test works on a copy and leaves the
    // source folder unchanged.
    std::filesystem::copy_file(entry.path(), folder.Path() / entry.path().filename());
  }
  Newspaper news(newstest::ConfigFor(folder));
  for (auto key : StoryKeyTable) {
    for (const char* city : {"Brookvale", ""}) {
      const Story texts = CallerTexts(key);
      // Month 0 clears the queue after each publication, so a page holds just the key under test
      // and fillers. The empty city checks the default name as well.
      news.AddStory(Context(0, {}, city), key, texts.player1, texts.other1, texts.player2,
                    texts.other2);
      ASSERT_EQ(news.PublishNewspaper(Context(0, {}, city)), PublishResult::Published);
      const std::string page = folder.Read("paper.htm");
      // Template headers are carried into the page, so the quoted key proves that this story was
      // really printed.
      EXPECT_NE(page.find("\"" + std::string(key) + "\""), std::string::npos) << key;
      EXPECT_EQ(page.find('^'), std::string::npos) << key;
      // Outside the template headers no token name and no filler's "generic" is left.
      const std::string text = Lower(Marks(page));
      // A token without a text loses its caret but keeps its name, so the search for carets would
      // miss it. Looking for the bare names catches a template that uses a text its caller does
      // not give.
      for (const char* token : {"c1", "p1", "p2", "o1", "o2", "generic"}) {
        EXPECT_EQ(text.find(token), std::string::npos) << key << " leaves " << token;
      }
      EXPECT_NE(page.find("</html>"), std::string::npos);
    }
  }
}

}  // namespace
