/*
 * Checks the text form of strings, menus and dialogs, and then how headless dialogs act on it.
 * Resources parse a table, and a HeadlessToolkit or a HeadlessDialog builds controls from the
 * templates. The toolkit tests put the user's actions in a hook such as onModal or onMain, which
 * runs while RunModal or RunMain has the dialog open; the tests that build a HeadlessDialog
 * directly call it step by step. Handlers log the events they receive, and comparing the whole log
 * also proves that refused actions left no trace.
 */
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/ui/headless.h"

using namespace plat::ui;

namespace {

// The radios form two groups, 30 with 31 and 32 with 33: the word group starts a new one, and the
// label in between does not. Dialog 5 names menu 7 as its own, so menu commands can be sent to the
// dialog.
const char* const kTable = R"(# sample
strings
  1 "plain"
  2 "quote \" and \\ and\ttab"
end
menu 7
  popup "&File"
    item 10 "&Open"
    separator
    popup "More"
      item 11 "Deep" checked
    end
    item 12 "Gone" grayed
  end
  popup "&Help"
    item 13 "About"
  end
end
dialog 5 "Title \"x\"" 100 50 menu=7 minimize
  label     -1 "A label"  1 2 30 8
  edit      20 "" 1 12 40 12 limit=3 digits
  listbox   21 "" 1 30 40 20 sorted notify
  combo     22 "" 50 2 40 40 item="One" item="Two words"
  radio     30 "a" 50 20 20 8 group
  label     -1 "between" 70 20 20 8
  radio     31 "b" 50 30 20 8
  radio     32 "c" 50 40 20 8 group
  radio     33 "d" 50 50 20 8
  defbutton 1 "OK" 60 40 20 10
  button    40 "Off" 60 50 20 10 disabled
end
)";

Resources Load() {
  Resources r;
  std::string error;
  EXPECT_TRUE(r.LoadText(kTable, "t.ui", &error)) << error;
  return r;
}

TEST(UiResources, ReadsStringsMenusAndDialogs) {
  Resources r = Load();
  EXPECT_EQ(r.String(1), "plain");
  EXPECT_EQ(r.String(2), "quote \" and \\ and\ttab");
  EXPECT_EQ(r.String(3), "");
  // The missing id 3 yields an empty entry, so the list keeps its length and positions still match
  // ids.
  EXPECT_EQ(r.Strings(1, 3), (std::vector<std::string>{"plain", r.String(2), ""}));

  const MenuTemplate* m = r.Menu(7);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->popups.size(), 2u);
  const auto& file = m->popups[0].children;
  // The separator and the nested popup count as entries, so "More" is at index 2 and "Gone" at 3.
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file[0].id, 10);
  EXPECT_TRUE(file[1].separator);
  EXPECT_TRUE(file[2].children.at(0).checked);
  EXPECT_TRUE(file[3].grayed);

  const DialogTemplate* d = r.Dialog(5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, "Title \"x\"");
  EXPECT_EQ(d->menu, 7);
  EXPECT_TRUE(d->minimizeBox);
  EXPECT_EQ(d->DefaultButton(), 1);
  const ControlTemplate* e = d->Control(20);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, ControlKind::kEdit);
  EXPECT_EQ(e->limit, 3);
  EXPECT_TRUE(e->flags & kDigits);
  // Each item= adds one entry, in the order written.
  EXPECT_EQ(d->Control(22)->items, (std::vector<std::string>{"One", "Two words"}));
  EXPECT_EQ(d->Control(22)->x, 50);
}

TEST(UiResources, ErrorsNameTheLineAndKeepWhatWasLoaded) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"strings\n 1 \"a\n end\n", "t.ui:2:"},
      {"strings\n x \"a\"\nend\n", "t.ui:2:"},
      {"dialog 1 \"a\" 10\nend\n", "t.ui:1:"},
      {"dialog 1 \"a\" 10 10\n  knob 1 \"\" 1 1 1 1\nend\n", "t.ui:2:"},
      {"dialog 1 \"a\" 10 10\n  edit 1 \"\" 1 1 1 1 sparkly\nend\n", "t.ui:2:"},
      {"dialog 1 \"a\" 10 10\n  edit 1 \"\" 1 1 1 1\n  edit 1 \"\" 1 1 1 1\nend\n", "t.ui:3:"},
      {"menu 1\n  item 2 \"x\"\nend\n", "t.ui:2:"},
      {"menu 1\n popup \"a\"\n  item 0 \"x\"\n end\nend\n", "t.ui:3:"},
      {"dialog 1 \"a\" 10 10\n", "t.ui: missing end"},
      {"nonsense\n", "t.ui:1:"},
  };
  for (const Case& c : cases) {
    // Starts from a good table for each case, so the checks after the failed load show that string
    // 1 and dialog 5 survived it.
    Resources r = Load();
    std::string error;
    EXPECT_FALSE(r.LoadText(c.text, "t.ui", &error)) << c.text;
    // rfind with position 0 matches at the start alone, so the message has to begin with the
    // place.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    EXPECT_EQ(r.String(1), "plain");
    EXPECT_NE(r.Dialog(5), nullptr);
  }
  Resources r;
  std::string error;
  EXPECT_FALSE(r.LoadFile("/nonexistent/x.ui", &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

TEST(UiResources, MnemonicsFiltersAndExtensions) {
  EXPECT_EQ(StripMnemonic("Save &As..."), "Save As...");
  // A doubled ampersand stands for one real ampersand, while a single one is removed and the
  // letter after it stays.
  EXPECT_EQ(StripMnemonic("Fish && &Chips"), "Fish & Chips");
  // Descriptions and patterns alternate between the bars. The double bar closes the list and does
  // not add an empty third pair.
  auto f = ParseFilter("Saved Game (*.qvx)|*.qvx|Saved Game (*.qvt)|*.qvt||");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1], (std::pair<std::string, std::string>{"Saved Game (*.qvt)", "*.qvt"}));
  EXPECT_EQ(WithDefaultExtension("/a/game", "qvx"), "/a/game.qvx");
  // An extension already there is kept, even when it differs from the default.
  EXPECT_EQ(WithDefaultExtension("/a/game.sav", "qvx"), "/a/game.sav");
}

// A handler that logs its commands.
struct Logger : DialogHandler {
  std::vector<std::pair<int, Notify>> seen;
  // The entry is logged first and then passed to the base handler, so the dialog keeps its default
  // behaviour while being watched.
  void OnCommand(Dialog& d, int id, Notify how) override {
    seen.emplace_back(id, how);
    DialogHandler::OnCommand(d, id, how);
  }
};

TEST(HeadlessUi, ControlsBehaveLikeAUsersWould) {
  Resources r = Load();
  plat::EventLoop loop;
  HeadlessToolkit tk(loop, r);
  Logger log;
  // Runs inside RunModal below, with the dialog open; returning without End leaves it to the
  // toolkit to close the dialog.
  tk.onModal = [&](HeadlessDialog& d) {
    // The letters are dropped, leaving 1234, and the limit of 3 then cuts the 4.
    d.Type(20, "1a2b34");
    EXPECT_EQ(d.GetText(20), "123");  // digits only, limit 3
    d.SetText(20, "abcdef");           // the program is not limited
    EXPECT_EQ(d.GetText(20), "abcdef");

    d.AddItem(21, "pear", 1);
    d.AddItem(21, "apple", 2);
    // Index -1 appends without sorting. AddItem still sorts into the list, so the order becomes
    // apple, fig, pear, zz-last, and the data 3 of the inserted item is found at index 3.
    d.InsertItem(21, -1, "zz-last", 3);
    d.AddItem(21, "fig", 4);
    EXPECT_EQ(d.ItemText(21, 0), "apple");
    EXPECT_EQ(d.ItemText(21, 1), "fig");
    EXPECT_EQ(d.ItemData(21, 3), 3);
    // There are four items, so 9 is out of range and clears the selection instead of keeping an
    // old one.
    d.SetSel(21, 9);
    EXPECT_EQ(d.GetSel(21), -1);

    d.Select(22, 1);
    EXPECT_EQ(d.GetText(22), "Two words");

    // A command on a radio checks it and clears the others of its group: 31 clears 30, while 32
    // belongs to the next group and leaves 31 alone.
    d.Command(30);
    d.Command(31);  // same group as 30 across the label
    d.Command(32);  // a second group
    EXPECT_FALSE(d.GetCheck(30));
    EXPECT_TRUE(d.GetCheck(31));
    EXPECT_TRUE(d.GetCheck(32));
    // Clears 32 within the second group; 31 in the first stays checked.
    d.Command(33);
    EXPECT_TRUE(d.GetCheck(31));
    EXPECT_FALSE(d.GetCheck(32));

    d.Command(40);  // disabled: refused
    d.Command(12);  // grayed menu item: refused
    // Greying a whole top menu blocks the items under it, although item 10 itself is enabled. Of
    // the two attempts at 10, the second one gets through.
    d.EnableTopMenu(0, false);
    d.Command(10);  // its menu is grey
    d.EnableTopMenu(0, true);
    d.Command(10);
    EXPECT_TRUE(d.IsMenuItemChecked(11));
  };
  EXPECT_EQ(tk.RunModal(5, log), kIdOk);  // left open: the default button
  std::vector<int> ids;
  for (auto& [id, how] : log.seen) ids.push_back(id);
  // Typing gives one 20 and choosing in the combo gives 22, while SetText, the list calls and
  // SetSel give nothing. The refused 40 and 12 are absent, 10 appears once, and the final 1 is the
  // default button pressed when the hook returned.
  EXPECT_EQ(ids, (std::vector<int>{20, 22, 30, 31, 32, 33, 10, 1}));
  // Without a template there is no dialog to run, so the caller gets the same answer as from a
  // cancelled one.
  EXPECT_EQ(tk.RunModal(99, log), kIdCancel);  // no such template
}

TEST(HeadlessUi, MessageBoxesAndFileDialogsAnswerWithTheirDefaults) {
  Resources r;
  plat::EventLoop loop;
  HeadlessToolkit tk(loop, r);
  tk.quiet = true;
  EXPECT_EQ(tk.MessageBox("q?", "cap", Buttons::kYesNo), kIdYes);
  EXPECT_EQ(tk.MessageBox("note", "cap", Buttons::kOk), kIdOk);
  EXPECT_EQ(tk.messages.size(), 2u);
  FileDialogSpec spec;
  spec.defaultExt = "qvx";
  // With no onFile hook set the answer is empty, as if the user had cancelled.
  EXPECT_FALSE(tk.FileDialog(spec));
  // The hook returns a relative path without an extension; the toolkit makes it absolute and adds
  // the default one, giving game.qvx.
  tk.onFile = [](const FileDialogSpec&) { return std::filesystem::path("rel/game"); };
  auto p = tk.FileDialog(spec);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->is_absolute());
  EXPECT_EQ(p->filename(), "game.qvx");
}

TEST(HeadlessUi, MainWindowRunsTheLoopUntilEnded) {
  Resources r = Load();
  plat::EventLoop loop;
  HeadlessToolkit tk(loop, r);
  DialogHandler plain;
  int ticks = 0;
  tk.onMain = [&](HeadlessDialog& d) {
    // The timer repeats, and its third tick ends the dialog with 42, which becomes the result of
    // RunMain. The count of exactly 3 shows that no tick ran after End. The counter is captured by
    // reference and outlives the loop's run.
    loop.AddTimer(1, true, [&] {
      if (++ticks == 3) d.End(42);
    });
  };
  EXPECT_EQ(tk.RunMain(5, plain), 42);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(tk.ActiveDialog(), nullptr);
}

}  // namespace

namespace {

TEST(HeadlessUi, ArrowsPressUpAndDownAndAWindowFlashes) {
  Resources r;
  std::string error;
  ASSERT_TRUE(r.LoadText("dialog 6 \"A\" 60 30\n  arrows 50 \"\" 1 1 9 12\n  arrows 51 \"\" 12 1 9 12 disabled\nend\n",
                         "a.ui", &error))
      << error;
  ASSERT_EQ(r.Dialog(6)->Control(50)->kind, ControlKind::kArrows);
  plat::EventLoop loop;
  HeadlessToolkit tk(loop, r);
  Logger log;
  tk.onModal = [&](HeadlessDialog& d) {
    d.Command(50, Notify::kLineUp);
    d.Command(50, Notify::kLineDown);
    d.Command(51, Notify::kLineUp);  // disabled: refused
    EXPECT_EQ(d.Flashes(), 0);
    d.Flash();
    EXPECT_EQ(d.Flashes(), 1);
    // Dialog 6 has no default button, so the hook ends it itself.
    d.End(kIdOk);
  };
  tk.RunModal(6, log);
  // The arrows' direction arrives as the notification, with the same id for both; the disabled
  // pair 51 left no entry.
  EXPECT_EQ(log.seen, (std::vector<std::pair<int, Notify>>{{50, Notify::kLineUp}, {50, Notify::kLineDown}}));
}

}  // namespace

namespace {

struct MouseLog : DialogHandler {
  std::vector<std::string> seen;
  void OnMouse(Dialog&, int id, const MouseEvent& e) override {
    // The event's kind is used as an index here, so the names must stay in the order of the
    // MouseKind values.
    const char* kinds[] = {"down", "up", "rdown", "rup", "move"};
    seen.push_back(std::to_string(id) + " " + kinds[static_cast<int>(e.kind)] + " " + std::to_string(e.x) + "," +
                   std::to_string(e.y));
  }
};

// Picture is not overridden, so a call to it runs the base form, whose fills are caught here. The
// other drawing calls do nothing.
struct RecordingPainter : Painter {
  std::vector<std::pair<Rect, Rgb>> fills;
  Rgb Background() const override { return {}; }
  void FillRect(const Rect& r, Rgb c) override { fills.push_back({r, c}); }
  void Line(int, int, int, int) override {}
  void Text(int, int, const std::string&) override {}
  int TextHeight(const std::string&) const override { return 0; }
};

}  // namespace

TEST(HeadlessUi, CustomControlsTakeTheMouseAndKnowTheirPlace) {
  Resources r;
  std::string error;
  ASSERT_TRUE(r.LoadText("dialog 9 \"Pictures\" 200 100\n"
                         "  custom 50 \"\" 8 16 40 32 flat\n"
                         "  custom 51 \"\" 60 16 40 32\n"
                         "  button 52 \"Not custom\" 110 16 40 14\n"
                         "end\n",
                         "p.ui", &error))
      << error;
  EXPECT_TRUE(r.Dialog(9)->Control(50)->flags & kFlat);
  EXPECT_FALSE(r.Dialog(9)->Control(51)->flags & kFlat);
  MouseLog log;
  HeadlessDialog d(*r.Dialog(9), log, r);
  // Dialog units at the fixed scale: 7 pixels per 4 across, 15 per 8 down.
  EXPECT_EQ(d.ControlRect(50), (Rect{14, 30, 14 + 70, 30 + 60}));
  d.SetControlRect(50, {10, 20, 266, 276});
  EXPECT_EQ(d.ControlRect(50), (Rect{10, 20, 266, 276}));
  // An unknown id gives an empty rectangle.
  EXPECT_EQ(d.ControlRect(99), Rect{});

  // A drag begun on 50 keeps going to 50; nothing reaches a hidden control
  // or one that is not custom.
  d.Mouse(50, {MouseKind::kLeftDown, 3, 4, 0, true});
  // Dropped, because the button went down on 50 and is still held there.
  d.Mouse(51, {MouseKind::kMove, 1, 1, 0, true});
  d.Mouse(50, {MouseKind::kMove, 300, -2, 0, true});
  d.Show(50, false);
  // The release still arrives although 50 is now hidden, since it belongs to the drag; it also
  // ends the drag, so the next press on 50 is refused as hidden.
  d.Mouse(50, {MouseKind::kLeftUp, 300, -2, 0, false});
  d.Mouse(50, {MouseKind::kLeftDown, 1, 1, 0, true});
  d.Mouse(52, {MouseKind::kLeftDown, 1, 1, 0, true});
  d.Mouse(51, {MouseKind::kLeftDown, 5, 6, 0, true});
  EXPECT_EQ(log.seen, (std::vector<std::string>{"50 down 3,4", "50 move 300,-2", "50 up 300,-2", "51 down 5,6"}));

  // The base form of a picture: one rectangle for each run of a colour.
  IndexedFrame f;
  f.width = 3;
  f.height = 2;
  // The rows are 1 1 2 and 2 2 2. A run stops at the end of its row, so colour 2 gives two
  // rectangles and the total is three, not two.
  f.pixels = {1, 1, 2, 2, 2, 2};
  f.colours[1] = {10, 20, 30};
  f.colours[2] = {40, 50, 60};
  RecordingPainter p;
  p.Picture(5, 7, f);
  ASSERT_EQ(p.fills.size(), 3u);
  EXPECT_EQ(p.fills[0].first, (Rect{5, 7, 7, 8}));
  EXPECT_EQ(p.fills[0].second, (Rgb{10, 20, 30}));
  EXPECT_EQ(p.fills[1].first, (Rect{7, 7, 8, 8}));
  // The second row starts again at x = 5, one pixel further down, and spans the whole width of 3.
  EXPECT_EQ(p.fills[2].first, (Rect{5, 8, 8, 9}));
  EXPECT_EQ(p.fills[2].second, (Rgb{40, 50, 60}));
}

TEST(HeadlessUi, HtmlViewsRecordWhatTheyWereAskedToShow) {
  Resources r;
  std::string error;
  ASSERT_TRUE(r.LoadText("dialog 8 \"Pages\" 100 60\n"
                         "  html  50 \"\" 2 2 96 40\n"
                         "  label 51 \"\" 2 44 96 8\n"
                         "end\n",
                         "t.ui", &error))
      << error;
  ASSERT_EQ(r.Dialog(8)->Control(50)->kind, ControlKind::kHtml);
  plat::EventLoop loop;
  HeadlessToolkit tk(loop, r);
  struct Pages : DialogHandler {
    // The pages are requested during initialisation, so they are already recorded when the onModal
    // hook looks.
    void OnInit(Dialog& d) override {
      d.LoadPage(50, "file:///srv/a%20b/paper.htm");
      d.SetPage(50, "<p>none</p>");
      d.LoadPage(51, "file:///not/an/html/view");
    }
  } pages;
  tk.onModal = [](HeadlessDialog& d) {
    // Both requests are kept in order, not just the latest. One made by address leaves html empty,
    // and one made from text leaves address empty.
    const auto shown = d.Pages(50);
    ASSERT_EQ(shown.size(), 2u);
    // The address is kept as given, with %20 not decoded.
    EXPECT_EQ(shown[0].address, "file:///srv/a%20b/paper.htm");
    EXPECT_EQ(shown[0].html, "");
    EXPECT_EQ(shown[1].address, "");
    EXPECT_EQ(shown[1].html, "<p>none</p>");
    // Control 51 is a label, so its request is ignored.
    EXPECT_TRUE(d.Pages(51).empty());
  };
  tk.RunModal(8, pages);
}

namespace {

// Records the console-like events: Enter in edits, scrolls, sizes.
class ConsoleLog : public DialogHandler {
 public:
  void OnInit(Dialog& d) override {
    seen.push_back("init");
    d.SetMinClientSize(100, 80);
    // The range is set before the position, and 5 is its upper end, so a step down from here has
    // nowhere to go.
    d.SetRange(61, 0, 5);
    d.SetPos(61, 5);
  }
  void OnCommand(Dialog& d, int id, Notify how) override {
    // Other notifications are passed over, so typing leaves no entry in the log.
    if (how == Notify::kEnter) seen.push_back("enter " + std::to_string(id) + " " + d.GetText(id));
  }
  void OnSize(Dialog&, int w, int h) override { seen.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
  void OnScroll(Dialog&, int id, ScrollAction a, int thumb) override {
    // The action is logged as its number, so the expected texts depend on the order of the
    // ScrollAction values.
    seen.push_back("scroll " + std::to_string(id) + " " + std::to_string(int(a)) + " " + std::to_string(thumb));
  }
  std::vector<std::string> seen;
};

}  // namespace

TEST(HeadlessUi, ConsolesGetEnterScrollsAndSizes) {
  Resources r;
  std::string error;
  ASSERT_TRUE(r.LoadText("dialog 9 \"Console\" 120 80 resizable\n"
                         "  edit      60 \"\" 0 60 120 14 enter\n"
                         "  scrollbar 61 \"\" 110 0 10 58 vertical\n"
                         "  edit      62 \"\" 0 0 100 14\n"
                         "end\n",
                         "c.ui", &error))
      << error;
  ASSERT_TRUE(r.Dialog(9)->resizable);
  EXPECT_TRUE(r.Dialog(9)->Control(60)->flags & kProcessEnter);
  // An unknown option makes the load fail, and the good dialog 9 from before is still there for
  // the steps below.
  EXPECT_FALSE(r.LoadText("dialog 9 \"x\" 10 10 sizable\nend\n", "bad.ui", &error));

  ConsoleLog log;
  HeadlessDialog d(*r.Dialog(9), log, r);
  // Runs OnInit and then reports the first size, which explains the first two entries of the log.
  d.Init();
  int w = 0, h = 0;
  d.ClientSize(&w, &h);
  // 120 * 7 / 4 = 210 across, and 80 * 15 / 8 = 150 down on the next line.
  EXPECT_EQ(w, 210);
  EXPECT_EQ(h, 150);
  d.Type(60, "hello");
  d.PressEnter(60);
  d.PressEnter(62);  // an edit without the option takes no Enter
  // A line and a page are a step each, the thumb goes where it is put; the
  // position stays in the range.
  d.Scroll(61, ScrollAction::kLineDown);
  // The step down before this was held at 5, so a page up gives 4; the thumb then goes straight to
  // 2.
  d.Scroll(61, ScrollAction::kPageUp);
  d.Scroll(61, ScrollAction::kThumb, 2);
  // The height of 40 is raised to the minimum of 80 set in OnInit, so the handler is told 300x80.
  d.Resize(300, 40);
  // Moves and sizes the window without a size event; the log ends with the one from Resize.
  d.SetWindowRect({100, 100, 420, 420});
  EXPECT_EQ(d.WindowRect(), (Rect{100, 100, 420, 420}));
  EXPECT_EQ(log.seen, (std::vector<std::string>{"init", "size 210x150", "enter 60 hello", "scroll 61 1 5",
                                                "scroll 61 2 4", "scroll 61 4 2", "size 300x80"}));
}

TEST(HeadlessUi, AScrollBarsArrowsReachAPlainHandlerAsLineSteps) {
  Resources r;
  std::string error;
  ASSERT_TRUE(r.LoadText("dialog 9 \"Bar\" 40 80\n  scrollbar 61 \"\" 30 0 10 58 vertical\nend\n", "s.ui", &error)) << error;
  // OnScroll is left to the base handler, which turns scrolls into commands: line steps keep their
  // direction, while a page or a thumb move arrives as kChange.
  struct Plain : DialogHandler {
    void OnCommand(Dialog&, int, Notify how) override { seen.push_back(how); }
    std::vector<Notify> seen;
  } plain;
  HeadlessDialog d(*r.Dialog(9), plain, r);
  d.Init();
  d.Scroll(61, ScrollAction::kLineDown);
  d.Scroll(61, ScrollAction::kLineUp);
  d.Scroll(61, ScrollAction::kPageDown);
  d.Scroll(61, ScrollAction::kThumb, 7);
  EXPECT_EQ(plain.seen, (std::vector<Notify>{Notify::kLineDown, Notify::kLineUp, Notify::kChange, Notify::kChange}));
  // A handler that does nothing about the scroll still finds the bar moved to where the thumb was
  // put.
  EXPECT_EQ(d.GetPos(61), 7);
}
