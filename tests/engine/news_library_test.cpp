/*
 * Covers the path a news template takes from file text to finished page. ParseHeaderKeys reads the
 * keys in a template's leading "<!" header, and LoadFolder and ParseText store the whole text
 * under them as variants. ExpandStory then fills the story tokens of one variant, ExpandPage puts
 * expanded stories into a page by number, and Compose runs the choice and both expansions
 * together. The last test checks that the lock around the newspaper keeps out another holder.
 */
#include "engine/news_library.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/crt_rand.h"
#include "support/news_test_util.h"

using newstest::Fill;
using newstest::StreamText;

namespace {

TEST(NewsHeader, KeysAreReadLikeEightCharacterConversions) {
  struct Case {
    const char* text;
    std::vector<std::string> keys;
  } cases[] = {
      {"<! \"fire####\" \"quake###\">\n<p>text</p>", {"fire####", "quake###"}},
      {" \r\n\t<!\"founding\"\"growth##\"\"generic1\">", {"founding", "growth##", "generic1"}},
      // Nine characters: the first eight are kept, the ninth ends the list.
      {"<! \"hurricane\" \"flood###\">", {"hurrican"}},
      // A comment before the first key: no key at all.
      {"<!-- fire -->\n<! \"fire####\">", {}},
      {"<!-- \"fire####\" -->", {}},
      // A short key reads its closing quote and is dropped; reading goes on.
      {"<! \"fire\" \"quake###\">", {"quake###"}},
      // Seven characters then the quote: the quote is the eighth character.
      {"<! \"quake##\" \"fire####\">", {"quake##\"", "fire####"}},
      // White space after the opening quote is skipped.
      {"<! \"  employ##\">", {"employ##"}},
      {"<p>no header</p> <! \"fire####\">", {}},
      {"", {}},
      {"<", {}},
      {"<!", {}},
      {"<! \"", {}},
      {"<! \"fire####", {"fire####"}},
      {"<! \"fire####\" x \"quake###\"", {"fire####"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CNewsLibrary::ParseHeaderKeys(c.text), c.keys) << c.text;
  }
}

TEST(NewsHeader, StopsCollectingAtOneHundredKeys) {
  std::string text = "<!";
  // Adding i to 10000000 keeps every key at exactly eight digits, so none is dropped for its
  // length. The keys numbered 0 to 99 fill the list, and the remaining fifty are ignored.
  for (int i = 0; i < 150; ++i) text += " \"" + std::to_string(10000000 + i) + "\"";
  auto keys = CNewsLibrary::ParseHeaderKeys(text);
  ASSERT_EQ(keys.size(), 100u);
  EXPECT_EQ(keys.front(), "10000000");
  EXPECT_EQ(keys.back(), "10000099");
}

TEST(NewsLibrary, OneFileServesEveryKeyOfItsHeaderWithItsWholeText) {
  newstest::TempFolder folder;
  const std::string text = "<! \"fire####\" \"quake###\">\r\n<p>Run!</p>\r\n";
  folder.Write("both.nws", text);
  folder.Write("ignored.nws", "<!-- \"fire####\" -->");
  folder.Write("other.txt", "<! \"fire####\">");
  // The extension matches in either case, so this file becomes the second variant of "fire####".
  // The comment-only header above gives no key, and the .txt file is not loaded at all.
  folder.Write("second.NWS", "<! \"fire####\">second");
  CNewsLibrary library("");
  library.LoadFolder(folder.Path());

  ASSERT_EQ(library.CountVariants("fire####"), 2u);
  ASSERT_EQ(library.CountVariants("quake###"), 1u);
  // Equal pointers show that one stored text serves both keys. The file is not held once per key.
  EXPECT_EQ(library.GetVariant("fire####", 0), library.GetVariant("quake###", 0));
  // The header stays in the stored text and so reaches the page, while each CR LF is read as a
  // single line feed.
  EXPECT_EQ(StreamText(*library.GetVariant("quake###", 0)),
            "<! \"fire####\" \"quake###\">\n<p>Run!</p>\n");
  EXPECT_EQ(StreamText(*library.GetVariant("fire####", 1)), "<! \"fire####\">second");
  EXPECT_EQ(library.GetVariant("fire####", 2), nullptr);
  EXPECT_EQ(library.CountVariants("FIRE####"), 0u);
}

TEST(NewsLibrary, MissingFolderLoadsNothing) {
  CNewsLibrary library("");
  library.LoadFolder("/nonexistent/tessalt-news");
  EXPECT_EQ(library.CountVariants("fire####"), 0u);
}

Story SampleStory() {
  Story story;
  story.key = "newagree";
  story.city = "Brookvale";
  story.player1 = "Ann";
  story.other1 = "roads";
  // The empty second text feeds the "^O2" case below: a token with nothing to insert loses only
  // its caret, and its name stays in the output as "O2".
  story.player2 = "Bo";
  story.other2 = "";
  return story;
}

std::string Expand(const Story& story, const std::string& templ) {
  MemoryStream in(MemoryStream::kNewsBlockSize), out(MemoryStream::kNewsBlockSize);
  Fill(in, templ);
  EXPECT_TRUE(CNewsLibrary::ExpandStory(story, in, out));
  return StreamText(out);
}

TEST(NewsTokens, StoryTokensExpand) {
  struct Case {
    const char* templ;
    const char* expected;
  } cases[] = {
      {"^C1: ^P1 and ^P2 trade ^O1", "Brookvale: Ann and Bo trade roads"},
      {"^c1 ^p1 ^o1", "Brookvale Ann roads"},
      {"empty ^O2 stays", "empty O2 stays"},
      {"^^P1", "^P1"},
      {"^^^P1", "^Ann"},
      {"^XY and ^12", "XY and 12"},
      {"end^", "end"},
      {"end^x", "endx"},
      {"end^^", "end^"},
      {"^", ""},
      {"no tokens", "no tokens"},
      {"", ""},
  };
  // Token letters work in either case, and a doubled caret gives one literal caret. In "^^^P1" the
  // first two carets become "^" and the third starts a token, which gives "^Ann".
  const Story story = SampleStory();
  for (const auto& c : cases) EXPECT_EQ(Expand(story, c.templ), c.expected) << c.templ;
}

TEST(NewsTokens, SubstitutedTextsAreEscapedButTheTemplateIsNot) {
  Story story = SampleStory();
  story.player1 = "<b>&\"x\"";
  story.city = "O'Hare & Sons";
  EXPECT_EQ(Expand(story, "<i>^P1</i> of ^C1"),
            "<i>&lt;b&gt;&amp;&quot;x&quot;</i> of O&#39;Hare &amp; Sons");
}

TEST(NewsTokens, LongTemplatesPassThroughTheOutputBlock) {
  std::string templ;
  // The 3000 tokens with their bars make 12000 bytes of template and expand to 30000 bytes of
  // output, so the result must survive being passed on in pieces without losing or repeating a
  // byte.
  for (int i = 0; i < 3000; ++i) templ += "^C1|";
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "Brookvale|";
  EXPECT_EQ(Expand(SampleStory(), templ), expected);
}

std::string Page(CNewsLibrary& library, const std::string& page, std::vector<std::string> stories) {
  // ExpandPage takes stories that are already expanded, one stream each. Page numbers count from
  // one, so "^A1" takes the first element of this vector.
  std::vector<std::unique_ptr<MemoryStream>> expanded;
  for (const auto& s : stories) {
    expanded.push_back(std::make_unique<MemoryStream>(MemoryStream::kNewsBlockSize));
    Fill(*expanded.back(), s);
  }
  MemoryStream in, out;
  Fill(in, page);
  EXPECT_TRUE(library.ExpandPage(in, expanded, out));
  return StreamText(out);
}

TEST(NewsPage, ReferencesAndPageTokens) {
  struct Case {
    const char* page;
    const char* expected;
  } cases[] = {
      {"[^A1^A2^A7]", "[onetwo]"},
      {"^a3.", "three."},
      {"^A0|^A00", "0|00"},
      {"^A01", "one"},
      {"^D^C^P^d", ""},
      {"^^ ^x ^Ax", "^ x x"},
      {"tail^", "tail"},
      {"tail^A", "tail"},
      {"^A99999999999999999999999999 after", " after"},
  };
  // A number past the last story inserts nothing, and its digits are still consumed. Zero names no
  // story: "^A00" loses only the "^A" and leaves "00", while "^A01" is story one.
  CNewsLibrary library("");
  for (const auto& c : cases) {
    EXPECT_EQ(Page(library, c.page, {"one", "two", "three"}), c.expected) << c.page;
  }
}

TEST(NewsPage, DigitRunsLongerThanTheLimitEndTheNumber) {
  CNewsLibrary library("");
  // The zeros use up all but one of the permitted digits, so the "1" completes the number and
  // selects the first story. The "2" after it is ordinary page text.
  std::string page = "^A" + std::string(CNewsLibrary::kMaxNumberDigits - 1, '0') + "12";
  EXPECT_EQ(Page(library, page, {"one", "two"}), "one2");
}

TEST(NewsPage, PageStringsFillTheirTokensWhenSet) {
  CNewsLibrary library("");
  // The letter given in lower case fills both "^D" and "^d". The markup goes in unescaped, unlike
  // the texts of a story.
  library.SetPageString('d', std::string("<b>"));
  EXPECT_EQ(Page(library, "^D^d^C", {}), "<b><b>");
}

TEST(NewsCompose, EachVariantIsUsedOncePerPaper) {
  CNewsLibrary library("");
  library.ParseText("<!\"generic1\">A");
  library.ParseText("<!\"generic1\">B");
  library.ParseText("<!\"fire####\">F");
  StoryList stories;
  for (const char* key : {"fire####", "generic1", "fire####", "generic1", "generic1",
                          "generic1", "nothing#"}) {
    stories.push_back(std::make_unique<Story>());
    stories.back()->key = key;
  }
  // One library composes three papers, so the record of used variants has to start afresh each
  // time. A story whose variants are used up takes no page number: the second fire is skipped and
  // "^A3" shows the other filler. "^A4" stays empty. Which filler comes first depends on the seed,
  // so both orders pass.
  for (uint32_t seed : {1u, 7u, 12345u}) {
    plat::CrtSrand(seed);
    MemoryStream page, out;
    Fill(page, "^A1,^A2,^A3,^A4");
    ASSERT_TRUE(library.Compose(page, stories, out));
    const std::string text = StreamText(out);
    const std::string f = "<!\"fire####\">F,", a = "<!\"generic1\">A,", b = "<!\"generic1\">B,";
    EXPECT_TRUE(text == f + a + b || text == f + b + a) << text;
  }
}

TEST(NewsLock, OtherHandlesWaitForTheHolder) {
  const std::string name = "news-lock-test-" + newstest::UniqueSuffix();
  NewspaperLock lock(name);
  ASSERT_TRUE(lock.IsOpen());
  ASSERT_EQ(lock.Lock(), 1);
  auto tryOther = [&] {
    plat::WaitResult result = plat::WaitResult::Failed;
    // The attempt runs on a thread of its own because the holder's thread would not be a real
    // competitor. Waiting zero only polls, a lock obtained is released at once, and the join makes
    // the result ready before it is returned.
    std::thread([&] {
      auto other = plat::NamedMutex::Create(name, false);
      result = other->Wait(0);
      if (result == plat::WaitResult::Signalled) other->Release();
    }).join();
    return result;
  };
  EXPECT_EQ(tryOther(), plat::WaitResult::TimedOut);
  EXPECT_EQ(lock.Unlock(), 1);
  EXPECT_EQ(tryOther(), plat::WaitResult::Signalled);
}

}  // namespace
