// The chat window on the headless toolkit with the client's template: who can
// be addressed, what a typed line shows and sends, the hidden phrases, the
// history and its scrolling, wrapping and the layout.
#include "client/windows/chat_window.h"

#include <gtest/gtest.h>

#include "client/view/font.h"
#include "tests/client/windows/support/social_fixture.h"

namespace {

using chat::Peer;
using chat::Recipient;
using plat::ui::HeadlessDialog;
using plat::ui::ScrollAction;

// One call of the send service; to is a player number, or -1 for everyone. The defaulted equality
// lets whole lists be compared, order included.
struct SentLine {
  int32_t to;
  std::string text;
  bool operator==(const SentLine&) const = default;
};

// The services are lambdas over this fixture and read connected and roster at each call, so a test
// may change either while the window is open. What the window sends or triggers lands in sent,
// cheatMenus and cheatSounds.
class ChatWindowTest : public ::testing::Test {
 protected:
  ChatWindowTest() : tk(loop, socialtest::ClientResources()) {
    tk.quiet = true;
    chat::Services s;
    s.connected = [this] { return connected; };
    s.roster = [this] { return roster; };
    s.ownNumber = [] { return 1; };
    s.ownName = [] { return std::string("Ann"); };
    s.send = [this](int32_t to, const std::string& text) { sent.push_back({to, text}); };
    s.addCheatMenu = [this] { ++cheatMenus; };
    s.cheatSound = [this] { ++cheatSounds; };
    // The order matters: the first phrase adds the menu and plays the sound, the second adds the
    // menu alone.
    s.phrases = {"open the ledgers", "shake the ground now"};
    window = std::make_unique<CChatWindow>(tk, nullptr, s);
  }
  // Needs an open window. The dialog is fetched at each call because tests close the window and
  // open it again.
  HeadlessDialog& Dialog() {
    EXPECT_TRUE(window->HasWindow());
    return static_cast<plat::ui::HeadlessModeless*>(window->Window())->Headless();
  }
  // Goes through the edit control and its Enter key, so the recipient choice, the 80 character
  // limit and the phrase matching all apply as for a typed line.
  void Say(const std::string& text) {
    Dialog().Type(CChatWindow::kCtlEdit, text);
    Dialog().PressEnter(CChatWindow::kCtlEdit);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->History().Count(); ++i) out.push_back(window->History().Line(i));
    return out;
  }
  // AddLine posts its line to the loop, so a test drains the loop before it looks at the history.
  // Stops at the first pump that finds nothing ready.
  void Drain() {
    while (loop.PumpOnce(0)) {
    }
  }

  // The order of these members counts: tk is constructed from loop, and window, declared last, is
  // destroyed first, while the loop, the toolkit and the members its services use still exist.
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  bool connected = true;
  std::vector<Peer> roster = {{"Ann", 1, true}, {"Bob", 2, true}};
  std::vector<SentLine> sent;
  int cheatMenus = 0, cheatSounds = 0;
  std::unique_ptr<CChatWindow> window;
};

TEST(ChatRecipients, MarkedByTheirData) {
  struct Case {
    const char* what;
    std::vector<Peer> roster;
    std::vector<Recipient> shown;
  } cases[] = {
      {"alone", {{"Ann", 1, true}}, {{"Nobody", chat::kNobody}}},
      {"the others are logged out", {{"Ann", 1, true}, {"Bob", 2, false}}, {{"Nobody", chat::kNobody}}},
      {"one other: only that name", {{"Ann", 1, true}, {"Bob", 2, true}}, {{"Bob", 2}}},
      {"two others: Everyone first, then roster order",
       {{"Cy", 3, true}, {"Ann", 1, true}, {"Bob", 2, true}},
       {{"Everyone", chat::kEveryone}, {"Cy", 3}, {"Bob", 2}}},
      {"a player named like an entry is a player", {{"Ann", 1, true}, {"nobody at all", 2, true}}, {{"nobody at all", 2}}},
      {"the own player by number, whatever its name", {{"Bob", 1, true}, {"Bob", 2, true}}, {{"Bob", 2}}},
  };
  // The 1 is the own player's number. That player and peers whose flag is false are left out, and
  // what remains decides the list: none gives Nobody, one gives just that name, two or more put
  // Everyone in front.
  for (const Case& c : cases) EXPECT_EQ(chat::Recipients(c.roster, 1), c.shown) << c.what;
}

TEST(ChatHistory, TwoHundredLinesAndAViewThatFollowsOnlyFromTheEnd) {
  chat::History h;
  for (int i = 0; i < 201; ++i) h.Append("line " + std::to_string(i));
  EXPECT_EQ(h.Count(), 200);
  EXPECT_EQ(h.Line(0), "line 1");
  EXPECT_EQ(h.RangeHigh(), 199);
  EXPECT_EQ(h.Pos(), 199) << "the view followed";
  h.SetPos(150);
  const std::string shown = h.Line(h.Pos());
  h.Append("line 201");
  EXPECT_EQ(h.Line(h.Pos()), shown) << "scrolled back, the view keeps its lines";
  EXPECT_EQ(h.Count(), 200);
  h.SetPos(500);
  EXPECT_EQ(h.Pos(), 199);
  h.SetPos(-3);
  EXPECT_EQ(h.Pos(), 0);
}

TEST(ChatLayout, WordsWrapAndTheWindowsPartsFollowItsSize) {
  const chat::Fonts fonts = chat::WindowFonts();
  ASSERT_NE(fonts.normal, nullptr);
  chat::History h;
  const std::string word = "word ";
  h.Append("> Bob says: hi");
  h.Append("> Bob says: " + std::string(60, 'x'));  // one word wider than the area
  std::string many = "> Cy says:";
  for (int i = 0; i < 30; ++i) many += " " + std::to_string(i);
  h.Append(many);
  const int width = 200;
  const std::vector<int> rows = chat::MeasureLines(h, fonts, width);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 2) << "the long word on a row of its own, none empty";
  const int oneRow = fonts.normal->Extent(many).cx;
  // Integer division gives a lower bound for the rows; breaking between words leaves the ends of
  // rows unused, which may cost up to two more.
  EXPECT_GE(rows[2], oneRow / width);
  EXPECT_LE(rows[2], oneRow / width + 2);

  chat::Metrics m;
  const chat::Layout l = chat::LayoutFor(320, 290, m);
  // Worked for a 320 by 290 client area. The fields end 10 pixels from the right edge, and the
  // text area keeps 11 from the fields above and below it, the extra pixel being its frame. The
  // scroll bar starts where the text ends, so the two must share one height.
  EXPECT_EQ(l.input, (plat::ui::Rect{m.sayW + 20, 290 - m.fieldH - 40, 320 - 10, 290 - 40}));
  EXPECT_EQ(l.recipients, (plat::ui::Rect{m.toW + 20, 10, 310, 10 + m.fieldH}));
  EXPECT_EQ(l.text, (plat::ui::Rect{11, m.fieldH + 21, 320 - m.scrollW - 11, 290 - m.fieldH - 51}));
  EXPECT_EQ(l.scroll.left, l.text.right);
  EXPECT_EQ(l.scroll.Height(), l.text.Height());
  EXPECT_EQ(l.close, (plat::ui::Rect{240, 260, 310, 260 + m.buttonH}));
}

TEST_F(ChatWindowTest, ALineGoesToEveryoneOrToOnePlayer) {
  window->Open();
  ASSERT_TRUE(window->HasWindow());
  HeadlessDialog& d = Dialog();
  EXPECT_EQ(d.WindowRect(), CChatWindow::kPlace);
  // One other player: that name only, and the line is private.
  ASSERT_EQ(d.ItemCount(CChatWindow::kCtlRecipients), 1);
  EXPECT_EQ(d.ItemText(CChatWindow::kCtlRecipients, 0), "Bob");
  Say("hi Bob");
  EXPECT_EQ(d.GetText(CChatWindow::kCtlEdit), "") << "the input line is emptied";
  // A second player joins: the list follows on its next refresh.
  roster.push_back({"Cy", 3, true});
  ASSERT_TRUE(loop.RunUntil([&] { return d.ItemCount(CChatWindow::kCtlRecipients) == 3; }, 5000));
  EXPECT_EQ(d.ItemText(CChatWindow::kCtlRecipients, 0), "Everyone");
  // Everyone, put in front, moves Bob from index 0 to 1, so the choice has to be kept by player
  // and not by index.
  EXPECT_EQ(d.GetSel(CChatWindow::kCtlRecipients), 1) << "Bob stays chosen";
  d.Select(CChatWindow::kCtlRecipients, 0);
  Say("hello all");
  d.Select(CChatWindow::kCtlRecipients, 2);
  // The text is cut to 80 characters before it is both shown and sent, so the two sides read the
  // same line.
  Say(std::string(100, 'z'));
  EXPECT_EQ(sent, (std::vector<SentLine>{{2, "> Ann says to you: hi Bob"},
                                         {-1, "> Ann says: hello all"},
                                         {3, "> Ann says to you: " + std::string(80, 'z')}}));
  // The own lines are shown at once; the server sends none back.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"> You say to Bob: hi Bob", "> You say: hello all",
                                               "> You say to Cy: " + std::string(80, 'z')}));
}

TEST_F(ChatWindowTest, NobodyToChatWithAndNoGame) {
  // Bob is in the roster, yet without a connection the line is answered with a hint and not sent.
  connected = false;
  window->Open();
  Say("anyone?");
  connected = true;
  roster = {{"Ann", 1, true}};
  window->Close();
  window->Open();
  EXPECT_EQ(Dialog().ItemText(CChatWindow::kCtlRecipients, 0), "Nobody");
  Say("anyone?");
  // A player called Nobody is somebody.
  roster.push_back({"NOBODY", 2, true});
  window->Close();
  window->Open();
  Say("hi");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"> You must start or join a game before you can chat.",
                                               "> There is nobody to chat with.", "> You say to NOBODY: hi"}));
  EXPECT_EQ(sent, (std::vector<SentLine>{{2, "> Ann says to you: hi"}}));
}

TEST_F(ChatWindowTest, TheHiddenPhrasesAddTheCheatMenuAndAreNotSent) {
  window->Open();
  Say("open the ledgers");
  EXPECT_EQ(cheatMenus, 1);
  EXPECT_EQ(cheatSounds, 1);
  Say("shake the ground now");
  EXPECT_EQ(cheatMenus, 2);
  EXPECT_EQ(cheatSounds, 1);
  EXPECT_TRUE(sent.empty());
  // Another case, or a blank more, is an ordinary line.
  Say("Open the ledgers");
  Say("open the ledgers ");
  EXPECT_EQ(cheatMenus, 2);
  EXPECT_EQ(sent.size(), 2u);
  // The replies stand at 0 and 1 of the history, so the typed phrases themselves are not shown.
  EXPECT_EQ(Lines()[0], chat::kFirstPhraseReply);
  EXPECT_EQ(std::string(chat::kFirstPhraseReply).size(), 27u);
  EXPECT_EQ(Lines()[1], "Aye, and the world did tremble.");
  // With the phrases turned off in the profile, nothing matches.
  window->Services().phrases = {};
  // Services() reaches what the window itself holds, so the change counts from the next line
  // typed. With no phrase set, an empty line must not pass for one.
  Say("");
  EXPECT_EQ(cheatMenus, 2);
}

TEST_F(ChatWindowTest, ReceivedLinesOpenNothingButReachTheHistoryThroughTheLoop) {
  window->AddLine("> Bob says: one", 2);
  EXPECT_EQ(window->History().Count(), 0) << "posted, not appended at once";
  Drain();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"> Bob says: one"}));
  // The history outlives the window; a new window starts at its last line.
  window->Open();
  // With the line from before, 31 lines stand at 0..30, and a view that follows ends on 30.
  for (int i = 0; i < 30; ++i) window->AddLine("> Bob says: " + std::to_string(i), 2);
  Drain();
  HeadlessDialog& d = Dialog();
  EXPECT_EQ(d.GetPos(CChatWindow::kCtlScroll), 30);
  // Arrows and pages move one line; scrolled back, new lines leave the view alone.
  d.Scroll(CChatWindow::kCtlScroll, ScrollAction::kPageUp);
  d.Scroll(CChatWindow::kCtlScroll, ScrollAction::kLineUp);
  EXPECT_EQ(window->History().Pos(), 28);
  // Two steps up from 30 put the view at 28. The history is far below its 200 lines, so nothing is
  // dropped and the position can stay as it is.
  window->AddLine("> Bob says: later", 2);
  Drain();
  EXPECT_EQ(window->History().Pos(), 28);
  // 31 is now the last index, so dragging there counts as being at the end, and the next line
  // pulls the view along to 32.
  d.Scroll(CChatWindow::kCtlScroll, ScrollAction::kThumb, 31);
  window->AddLine("> Bob says: last", 2);
  Drain();
  EXPECT_EQ(window->History().Pos(), 32) << "at the end the view follows";
  window->Close();
  Drain();
  EXPECT_FALSE(window->HasWindow());
  window->Open();
  EXPECT_EQ(Dialog().GetPos(CChatWindow::kCtlScroll), 32);
  EXPECT_EQ(window->History().Count(), 33);
}

TEST_F(ChatWindowTest, TheWindowDrawsItsLinesInItsTextArea) {
  window->Open();
  HeadlessDialog& d = Dialog();
  d.Resize(20, 20);
  int w = 0, h = 0;
  d.ClientSize(&w, &h);
  EXPECT_EQ(w, chat::kMinWidth);
  EXPECT_EQ(h, chat::kMinHeight);
  d.Resize(330, 300);
  EXPECT_EQ(d.ControlRect(CChatWindow::kCtlBackground), (plat::ui::Rect{0, 0, 330, 300}));
  const plat::ui::Rect input = d.ControlRect(CChatWindow::kCtlEdit);
  EXPECT_EQ(input.right, 320);
  EXPECT_EQ(input.bottom, 260);
  for (const char* line : {"> Bob says: good morning", "> You say: and a good morning to you, Bob, and to everybody "
                                                       "else who is here",
                           "no colon here at all"})
    window->AddLine(line, 0);
  Drain();
  const plat::ui::IndexedFrame f = socialtest::PaintControl(d, CChatWindow::kCtlBackground);
  socialtest::WritePicture(f, "chat_window");
  // The text area's rectangle is derived from the scroll bar, which shares its top and bottom and
  // starts at its right edge.
  const plat::ui::Rect text = d.ControlRect(CChatWindow::kCtlScroll);
  const plat::ui::Rect area{11, text.top, text.left, text.bottom};
  EXPECT_GT(socialtest::PixelsNot(f, area, 192), 200) << "text in the area";
  EXPECT_EQ(socialtest::At(f, 5, 5), 192);
  EXPECT_EQ(socialtest::At(f, 10, text.top - 1), 128) << "the area's frame";
  // The second line wraps: ink on four rows of the font.
  const int tm = chat::WindowFonts().Height();
  // One row for the first line, two for the wrapped second and one for the third.
  for (int row = 0; row < 4; ++row) {
    EXPECT_GT(socialtest::PixelsNot(f, {11, area.top + row * tm, area.right, area.top + (row + 1) * tm}, 192), 0) << row;
  }
  EXPECT_EQ(socialtest::PixelsNot(f, {11, area.top + 5 * tm, area.right, area.bottom}, 192), 0);
}

}  // namespace
