// Frames, modeless dialogs and cursors of the headless backend.
#include <gtest/gtest.h>

#include <thread>

#include "platform/event_loop.h"
#include "platform/ui/headless.h"

namespace {

using namespace plat::ui;

// Item 11 starts grayed so that a test can see it refused until the menus open, and edit 30 starts
// with a limit of 20 so that a limit set at run time can be told from the template's.
const char* kTable = R"(
menu 7
  popup "&File"
    item 10 "&Open"
    item 11 "Save" grayed
  end
  popup "Options"
    item 20 "Sound" check checked
  end
end
dialog 5 "Tool" 60 40
  edit 30 "" 4 4 50 12 limit=20
  defbutton 1 "OK" 4 20 30 12
end
)";

struct Recorder : FrameHandler {
  void OnCommand(Frame&, int id) override { commands.push_back(id); }
  // Changes the item's state as the menus open, so command 11 is refused before OpenMenus and
  // accepted after it.
  void OnMenuOpen(Frame& f) override {
    ++menuOpens;
    f.EnableMenuItem(11, true);
  }
  void OnSize(Frame&, SizeKind kind, int w, int h) override { sizes.push_back({kind, w, h}); }
  void OnPaint(Frame&) override { ++paints; }
  struct Size {
    SizeKind kind;
    int w, h;
    bool operator==(const Size&) const = default;
  };
  std::vector<int> commands;
  std::vector<Size> sizes;
  int menuOpens = 0, paints = 0;
};

// The toolkit is built from loop and res, so both must stay declared above tk. The table is loaded
// in the constructor body, after tk exists but before a test creates a frame from it.
class HeadlessFrames : public ::testing::Test {
 protected:
  HeadlessFrames() : tk(loop, res) {
    std::string error;
    EXPECT_TRUE(res.LoadText(kTable, "table", &error)) << error;
  }
  std::unique_ptr<Frame> Make(bool visible = true) {
    FrameSpec spec;
    spec.title = "Main";
    // Left, top, right, bottom: the frame is 400 wide and 300 high outside.
    spec.rect = {100, 50, 500, 350};
    spec.menu = 7;
    spec.statusPanes = {200, -1};
    spec.visible = visible;
    return tk.CreateFrame(spec, handler);
  }
  plat::EventLoop loop;
  Resources res;
  HeadlessToolkit tk;
  Recorder handler;
};

TEST_F(HeadlessFrames, MenusRunTheirRulesAndRefuseDisabledCommands) {
  auto f = Make();
  auto& h = static_cast<HeadlessFrame&>(*f);
  EXPECT_EQ(f->MenuTitles(), (std::vector<std::string>{"File", "Options"}));
  EXPECT_TRUE(f->IsMenuItemChecked(20));
  f->Command(11);  // grayed in the template
  EXPECT_TRUE(handler.commands.empty());
  h.OpenMenus();
  EXPECT_EQ(handler.menuOpens, 1);
  f->Command(11);
  EXPECT_EQ(handler.commands, std::vector<int>{11});
  MenuItem cost;
  cost.text = "Show Cost Database";
  cost.id = 40;
  f->AppendMenu("Cheat", {cost});
  EXPECT_EQ(f->MenuTitles().back(), "Cheat");
  f->Command(40);
  EXPECT_EQ(handler.commands, (std::vector<int>{11, 40}));
  f->SetStatusText(0, "Ready");
  EXPECT_EQ(f->StatusText(0), "Ready");
  // The frame has two panes, so index 5 is out of range: the text is dropped and reads back empty.
  f->SetStatusText(5, "nowhere");
  EXPECT_EQ(f->StatusText(5), "");
}

TEST_F(HeadlessFrames, SizesFollowMaximiseMinimiseAndRestore) {
  auto f = Make();
  int w = 0, h = 0;
  f->ClientSize(&w, &h);
  EXPECT_EQ(w, 400);
  // The caption and the menu bar come off the outer height of 300; the status panes take nothing
  // from it.
  EXPECT_EQ(h, 300 - HeadlessFrame::kCaption - HeadlessFrame::kMenuBar);
  f->Maximize();
  f->Minimize();
  f->Restore();  // back to maximised
  f->Restore();  // back to the old place
  // The headless screen is 1024 by 768, and a maximised frame fills it.
  const int ch = 768 - HeadlessFrame::kCaption - HeadlessFrame::kMenuBar;
  EXPECT_EQ(handler.sizes, (std::vector<Recorder::Size>{{SizeKind::kMaximized, 1024, ch},
                                                         {SizeKind::kMinimized, 0, 0},
                                                         {SizeKind::kMaximized, 1024, ch},
                                                         {SizeKind::kRestored, w, h}}));
  EXPECT_EQ(f->WindowRect(), (Rect{100, 50, 500, 350}));
  f->CentreOnScreen();
  // (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234, with the size kept at 400 by 300.
  EXPECT_EQ(f->WindowRect(), (Rect{312, 234, 712, 534}));
}

TEST_F(HeadlessFrames, ThePaintRequestComesThroughTheLoopOnceShown) {
  auto f = Make(false);
  // A condition that stays false and a wait of 0 give the loop one chance to deliver a pending
  // paint; a hidden frame has none.
  loop.RunUntil([] { return false; }, 0);
  EXPECT_EQ(handler.paints, 0);
  f->Show(true);
  EXPECT_EQ(handler.paints, 0);  // not from inside the call
  ASSERT_TRUE(loop.RunUntil([&] { return handler.paints == 1; }, 5000));
  // A request for a frame that is gone is dropped.
  f->InvalidateView();
  // The frame goes while its request is still queued, so the loop must drop it without calling the
  // handler; the count stays at 1.
  f.reset();
  loop.RunUntil([] { return false; }, 0);
  EXPECT_EQ(handler.paints, 1);
}

TEST_F(HeadlessFrames, FramesArePresentedFromAnyThreadAndColoursChangeInPlace) {
  auto f = Make();
  auto& view = static_cast<HeadlessFrame&>(*f).View();
  std::shared_ptr<ViewPresenter> presenter = f->Presenter();
  // The worker captures its own share of the presenter by value and does not touch the frame
  // itself.
  std::thread worker([presenter] {
    for (int i = 0; i < 50; ++i) {
      IndexedFrame frame;
      frame.width = 4;
      frame.height = 2;
      frame.pixels.assign(8, static_cast<uint8_t>(i));
      frame.colours[static_cast<size_t>(i)] = Rgb{uint8_t(i), 0, 0};
      presenter->Present(std::move(frame));
    }
  });
  // The view is read after the join, so the 50 presents are complete and the last picture is the
  // one filled with 49.
  worker.join();
  EXPECT_EQ(view.Presents(), 50);
  EXPECT_EQ(view.Last().pixels[0], 49);
  const Rgb step[2] = {{1, 2, 3}, {4, 5, 6}};
  // Replaces entries 254 and 255 of the last picture's colours, so step[1] lands in 255. The
  // pixels stay and it does not count as a present.
  presenter->SetColours(254, 2, step);
  EXPECT_EQ(view.Presents(), 50);
  EXPECT_EQ(view.Last().colours[255], (Rgb{4, 5, 6}));
  EXPECT_EQ(view.Last().pixels[7], 49);
}

TEST_F(HeadlessFrames, ModelessDialogsStartHiddenAndEndingHidesThem) {
  struct Handler : DialogHandler {
    void OnInit(Dialog& d) override {
      inits++;
      d.SetLimit(30, 5);
    }
    int inits = 0;
  } h;
  auto m = tk.CreateModeless(5, h, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(h.inits, 1);
  EXPECT_FALSE(m->IsVisible());
  m->SetVisible(true);
  auto& d = static_cast<HeadlessModeless&>(*m).Headless();
  // Five of the eight characters fit, because the limit from OnInit replaces the template's 20.
  d.Type(30, "abcdefgh");  // the limit set at run time
  EXPECT_EQ(d.GetText(30), "abcde");
  // OK hides a modeless dialog without ending it, which is why it can be shown again below.
  d.Command(kIdOk);
  EXPECT_FALSE(m->IsVisible());
  EXPECT_FALSE(d.Ended());
  m->SetVisible(true);
  EXPECT_TRUE(m->IsVisible());
  EXPECT_EQ(tk.CreateModeless(999, h, nullptr), nullptr);
}

TEST_F(HeadlessFrames, CursorsKeepTheirPictureAndHotSpot) {
  RgbaPicture p;
  p.width = 2;
  p.height = 2;
  p.pixels = {0xFF000000u, 0, 0, 0xFFFFFFFFu};
  auto c = tk.CreateCursor(p, 1, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->HotX(), 1);
  auto f = Make();
  f->SetCursor(c.get());
  f->SetCursor(nullptr);
  // The history holds plain pointers, so c has to outlive the comparison; taking the cursor away
  // is recorded as null.
  EXPECT_EQ(static_cast<HeadlessFrame&>(*f).CursorHistory(), (std::vector<const Cursor*>{c.get(), nullptr}));
  // Three pixels cannot fill 2 by 2, so no cursor is made.
  p.pixels.pop_back();  // a picture of the wrong size
  EXPECT_EQ(tk.CreateCursor(p, 0, 0), nullptr);
}

}  // namespace
