// The widgets over the city view: hit tests, buttons, groups, the panels'
// drawing, picture buttons and the pop-up menus' layout and mouse.
#include <gtest/gtest.h>

#include <memory>

#include "client/view/city_view.h"
#include "client/view/hot_spot.h"
#include "client/view/media_tables.h"
#include "client/view/panel_widgets.h"
#include "client/view/picture_buttons.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"

namespace {

// The fixture and the fake parents read their files from this folder; the widgets' pictures come
// from its bitmaps subfolder.
const std::filesystem::path kData = TESSALT_DATA_DIR;

// A parent of a given client size.
class SizedParent : public CDisplayWindow {
 public:
  // Passing null for the first two arguments means no real window stands behind this parent. The
  // tests use it only for the size it reports.
  SizedParent(int w, int h) : CDisplayWindow(nullptr, nullptr, kData), m_w(w), m_h(h) {}
  // The answer is fixed at construction, so an anchored widget's place can be worked out by hand:
  // 24 pixels high in a parent 600 high gives 576 to 600.
  uint32_t GetClientSize(int32_t* w, int32_t* h) override {
    *w = m_w;
    *h = m_h;
    return 0;
  }

 private:
  int m_w, m_h;
};

// An inert panel that draws nothing.
class Panel : public CStaticHotSpot {
 public:
  using CStaticHotSpot::CStaticHotSpot;
  uint32_t Draw(CCityView&, const ViewRect&) override { return 0; }
};

// A button that counts its drawings and its destruction.
class CountingButton : public CButtonHotSpot {
 public:
  // The counter is optional and not owned. When given, it must outlive the button, because the
  // destructor writes to it.
  CountingButton(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cmd, int* deaths = nullptr)
      : CButtonHotSpot(l, t, r, b, cmd), m_deaths(deaths) {}
  ~CountingButton() override {
    if (m_deaths) ++*m_deaths;
  }
  // Answering 1 only for its own command lets a group find which child a command belongs to.
  int32_t HandleCommand(int32_t id) override { return id == m_command ? 1 : 0; }
  // The comma counts the call and then returns 0, so a draw that reached one of these three
  // methods can be told from one that returns kHotSpotNothingDrawn.
  uint32_t DrawUp(CCityView&) override { return ++ups, 0; }
  uint32_t DrawDown(CCityView&) override { return ++downs, 0; }
  uint32_t DrawDisabled(CCityView&) override { return ++disabled, 0; }
  int ups = 0, downs = 0, disabled = 0;

 private:
  int* m_deaths;
};

// Each test gets a fresh view on a 640 by 480 surface filled with index 7. Pixels that still hold
// 7 were not drawn on, so a count of 640 * 480 means that nothing was drawn at all.
class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() : tk(loop, res) {
    SetWidgetBitmapFolder(kData / "bitmaps");
    plat::ui::FrameSpec spec;
    spec.rect = {0, 0, 640, 480};
    frame = tk.CreateFrame(spec, handler);
    // Everything starts as the same grey and only entries 1 to 5 stand out, so counting one of
    // those indexes shows where a widget used that colour. The bytes run blue, green, red: {255,
    // 0, 0} is blue.
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{90, 90, 90, 0};
    colours[1] = PaletteQuad{0, 0, 0, 0};        // black
    colours[2] = PaletteQuad{255, 255, 255, 0};  // white
    colours[3] = PaletteQuad{0, 255, 0, 0};      // green
    colours[4] = PaletteQuad{255, 0, 0, 0};      // blue
    colours[5] = PaletteQuad{0, 255, 255, 0};    // yellow
    view = std::make_unique<CCityView>(&tk, frame.get(), colours, kData);
    surface = std::make_unique<CBitmapSurface>(640, 480, colours);
    surface->FillRect(7, 0, 0, 640, 480);
    view->AttachWindowSurface(surface.get());
  }
  // The right and bottom limits are excluded, as in the widgets' own rectangles, so (0, m, 40, m +
  // 1) is exactly one row of 40 pixels.
  int Count(uint8_t index, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += surface->At(x, y) == index;
    return n;
  }
  // The rows in which a colour shows, first and last (-1 when none).
  std::pair<int, int> Rows(uint8_t index) {
    // Rows are scanned from the top, so the first hit fixes the upper row while each later hit
    // overwrites the lower one.
    int first = -1, last = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (surface->At(x, y) == index) {
          if (first < 0) first = y;
          last = y;
        }
    return {first, last};
  }
  // Members are built in the order declared: the toolkit takes the loop and the resources in the
  // constructor's initialiser, so both must stay above it.
  plat::EventLoop loop;
  plat::ui::Resources res;
  plat::ui::HeadlessToolkit tk;
  plat::ui::FrameHandler handler;
  std::unique_ptr<plat::ui::Frame> frame;
  PaletteQuad colours[256];
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> surface;
};

TEST_F(WidgetTest, HitTestIncludesTheTopLeftAndExcludesTheRightAndBottom) {
  Panel s(10, 20, 30, 40);
  EXPECT_EQ(s.HitTest(10, 20), 1);
  EXPECT_EQ(s.HitTest(29, 39), 1);
  EXPECT_EQ(s.HitTest(30, 25), 0);
  EXPECT_EQ(s.HitTest(15, 40), 0);
  EXPECT_EQ(s.HitTest(9, 25), 0);
  // The point is inside, yet a plain static spot does not take the press.
  EXPECT_EQ(s.OnMouseDown(15, 25), 0);
  s.Offset(5, -5);
  EXPECT_EQ(s.GetRect(), (ViewRect{15, 15, 35, 35}));
}

TEST_F(WidgetTest, AnchoredWidgetsFollowTheParentsEdges) {
  SizedParent parent(800, 600);
  Panel s(10, 0, 34, 24);
  // Anchoring keeps the size and moves the spot flush to the edge: 600 - 24 = 576. The right
  // anchor below does the same with the width, 800 - 24 = 776, and keeps the bottom one.
  s.SetAnchorBottom(&parent, 1);
  EXPECT_EQ(s.GetRect(), (ViewRect{10, 576, 34, 600}));
  s.SetAnchorRight(&parent, 1);
  EXPECT_EQ(s.GetRect(), (ViewRect{776, 576, 800, 600}));
  // The new size comes from the arguments; the parent itself still reports 800 by 600. The left
  // edge becomes 500 - 24 = 476 and the top 400 - 24 = 376.
  s.OnParentSize(500, 400);
  EXPECT_EQ(s.GetRect(), (ViewRect{476, 376, 500, 400}));
}

TEST_F(WidgetTest, AButtonReleasedAnywhereCompletesItsPress) {
  CountingButton b(0, 0, 24, 24, 77);
  EXPECT_EQ(b.OnMouseDown(30, 30), 0);
  EXPECT_EQ(b.GetState(), kHotSpotUp);
  EXPECT_EQ(b.OnMouseDown(5, 5), 77);
  EXPECT_EQ(b.GetState(), kHotSpotDown);
  EXPECT_EQ(b.OnMouseUp(300, 300), 77);
  EXPECT_EQ(b.GetState(), kHotSpotUp);
  // The first release put the button up again, so a second one away from it has no press left to
  // complete.
  EXPECT_EQ(b.OnMouseUp(300, 300), 0);
  // A release on the button answers even without a press.
  EXPECT_EQ(b.OnMouseUp(1, 1), 77);
}

TEST_F(WidgetTest, AButtonDrawsByItsState) {
  CountingButton b(0, 0, 24, 24, 1);
  const int32_t states[] = {kHotSpotUp, kHotSpotDown, kHotSpotHighlighted, kHotSpotDisabled};
  // The results pair with the states by index. A highlighted plain button calls none of the three
  // draw methods, which is why each counter ends at 1 after four draws.
  const uint32_t results[] = {0, 0, kHotSpotNothingDrawn, 0};
  for (int i = 0; i < 4; ++i) {
    b.SetState(states[i]);
    EXPECT_EQ(b.Draw(*view, {0, 0, 640, 480}), results[i]);
  }
  EXPECT_EQ(b.ups, 1);
  EXPECT_EQ(b.downs, 1);
  EXPECT_EQ(b.disabled, 1);
}

TEST_F(WidgetTest, AnEmptyGroupAnswersNothing) {
  CHotSpotGroup g;
  EXPECT_EQ(g.OnMouseDown(1, 1), 0);
  EXPECT_EQ(g.OnMouseUp(1, 1), 0);
  EXPECT_EQ(g.OnMouseMove(1, 1), 0);
  EXPECT_EQ(g.HandleCommand(3), 0);
  EXPECT_EQ(g.Draw(*view, {0, 0, 640, 480}), 0u);
  // Left and top start at their largest and right and bottom at zero, so an empty group's
  // rectangle contains no point.
  EXPECT_EQ(g.GetRect(), (ViewRect{65535, 65535, 0, 0}));
  EXPECT_EQ(Count(7), 640 * 480);
}

TEST_F(WidgetTest, AGroupSelectsOneChildAndOwnsThemAll) {
  int deaths = 0;
  SizedParent parent(800, 600);
  {
    CHotSpotGroup g;
    // The group takes ownership of these raw pointers and deletes them when the inner block ends.
    // The counter is declared outside that block so that it can still be written and then read.
    auto* a = new CountingButton(0, 0, 24, 24, 1, &deaths);
    auto* b = new CountingButton(30, 0, 54, 24, 2, &deaths);
    auto* c = new CountingButton(60, 0, 84, 24, 3, &deaths);
    c->SetAnchorBottom(&parent, 1);
    g.AddChild(a);
    g.AddChild(b);
    g.AddChild(c);
    // The anchored child really ends at 600, but it stretches the group's bottom to 65535 instead.
    EXPECT_EQ(g.GetRect(), (ViewRect{0, 0, 84, 65535}));
    EXPECT_EQ(g.OnMouseDown(5, 5), 1);
    EXPECT_EQ(g.OnMouseUp(5, 5), 1);
    EXPECT_EQ(g.OnMouseDown(35, 5), 2);
    EXPECT_EQ(a->GetState(), kHotSpotUp);
    EXPECT_EQ(g.Captured(), b);
    // Released anywhere, answered by the child pressed.
    EXPECT_EQ(g.OnMouseUp(400, 400), 2);
    EXPECT_EQ(g.OnMouseUp(400, 400), 0);
    EXPECT_EQ(g.HandleCommand(1), 1);
    // A command does more than get an answer: the child that handled it becomes the selected one,
    // just as if it had been pressed.
    EXPECT_EQ(g.Captured(), a);
    // Only the children that touch the clip rectangle are drawn.
    g.Draw(*view, {0, 0, 26, 10});
    EXPECT_EQ(a->ups, 1);
    EXPECT_EQ(b->ups, 0);
  }
  EXPECT_EQ(deaths, 3);
}

TEST_F(WidgetTest, AGroupTakesADownChildAsSelectedAndGrowsPastAThousandChildren) {
  CHotSpotGroup g;
  auto* down = new CountingButton(0, 0, 10, 10, 9);
  down->SetState(kHotSpotDown);
  g.AddChild(down);
  EXPECT_EQ(g.Captured(), down);
  // Each child is one pixel wide at x = i with command 100 + i, so the press at x = 1499 must find
  // the very last one, 1599.
  for (int i = 0; i < 1500; ++i) g.AddChild(new CountingButton(i, 20, i + 1, 21, 100 + i));
  EXPECT_EQ(g.ChildCount(), 1501u);
  EXPECT_EQ(g.OnMouseDown(1499, 20), 1599);
}

TEST_F(WidgetTest, DemandBarsAreThirtyPixelsForTwoThousand) {
  // The heights follow value * 30 / 2000 with the fraction cut toward zero: 1999 gives 59970 /
  // 2000 = 29, and -1999 gives -29, not -30.
  EXPECT_EQ(CDemandGauge::BarHeight(2000), 30);
  EXPECT_EQ(CDemandGauge::BarHeight(1999), 29);
  EXPECT_EQ(CDemandGauge::BarHeight(-1999), -29);
  EXPECT_EQ(CDemandGauge::BarHeight(0), 0);
  EXPECT_EQ(CDemandGauge::BarHeight(5000), 75);  // not limited
  CDemandGauge g(0, 306, 0, 0);
  EXPECT_EQ(g.GetRect(), (ViewRect{0, 306, 40, 366}));
  // The middle of the gauge, which spans 306 to 366. With 29 pixels each way the upper bar begins
  // at row 307 and the lower one ends at row 365.
  const int m = 336;
  g.SetDemands(1999, 0, -1999);
  g.Draw(*view, {0, 0, 640, 480});
  // Residential rises 29 pixels above the middle line, industrial falls 29 below.
  EXPECT_EQ(Rows(3).first, m - 29);
  EXPECT_EQ(Rows(5).second, m + 29);
  // The white base line runs 40 pixels along the middle.
  EXPECT_EQ(Count(2, 0, m, 40, m + 1), 40);
  // The letters stand below the gauge.
  EXPECT_GT(Count(2, 0, m + 30, 40, m + 50), 0);
}

TEST_F(WidgetTest, ThePanelDrawsItsLinesWithShadowsAndTheFunds) {
  CPlayerInfoPanel p(10, 48);
  EXPECT_EQ(p.GetRect(), (ViewRect{10, 48, 210, 198}));
  EXPECT_FALSE(p.Line1());
  p.Draw(*view, {0, 0, 640, 480});
  // Only the funds line: nothing above top + 50.
  EXPECT_EQ(Count(2, 0, 0, 640, 98), 0);
  EXPECT_GT(Count(2, 0, 98, 640, 130), 0);
  EXPECT_GT(Count(1, 0, 98, 640, 131), 0);
  EXPECT_EQ(CPlayerInfoPanel::FundsText(0), "Funds: $0");
  EXPECT_EQ(CPlayerInfoPanel::FundsText(-500), "Funds: $-500");
  p.SetLine2("Road:  $10");
  p.SetLine2("Rail:  $25");
  EXPECT_EQ(*p.Line2(), "Rail:  $25");
  p.SetLine1("Ann");
  // The first drawing is wiped so that the counts below see only the second one.
  surface->FillRect(7, 0, 0, 640, 480);
  p.Draw(*view, {0, 0, 640, 480});
  EXPECT_GT(Count(2, 0, 48, 640, 70), 0);
  EXPECT_GT(Count(2, 0, 73, 640, 95), 0);
}

TEST_F(WidgetTest, TheCompassShowsTheViewsDirection) {
  CCompassRose c(0, 2, 120, 122);
  // Only the left and top passed in are kept; the size is 130 by 50 whatever right and bottom were
  // given.
  EXPECT_EQ(c.GetRect(), (ViewRect{0, 2, 130, 52}));
  for (int d = 0; d < 4; ++d) {
    c.SetDirection(d);
    surface->FillRect(7, 0, 0, 640, 480);
    c.Draw(*view, {0, 0, 640, 480});
    const CBitmapSurface* pic = c.Picture(d);
    ASSERT_TRUE(pic && pic->HasBitmap());
    int same = 0, seen = 0;
    for (int y = 0; y < pic->Height(); ++y)
      for (int x = 0; x < pic->Width(); ++x) {
        if (pic->At(x, y) == 0) continue;  // see-through
        ++seen;
        // The rose's top is 2, so picture row y lands on surface row y + 2. Comparing the two
        // counts requires each pixel that is not see-through to match.
        same += surface->At(x, y + 2) == pic->At(x, y);
      }
    EXPECT_EQ(same, seen) << d;
  }
  // Directions run from 0 to 3; one past the end draws nothing.
  c.SetDirection(4);
  surface->FillRect(7, 0, 0, 640, 480);
  c.Draw(*view, {0, 0, 640, 480});
  EXPECT_EQ(Count(7), 640 * 480);
}

TEST_F(WidgetTest, APictureToggleStaysDownAndAPushButtonSpringsBack) {
  CPictureButton toggle(0, 0, 24, 24, 201, 1), push(30, 0, 54, 24, 100, 0);
  for (int click = 1; click <= 2; ++click) {
    EXPECT_EQ(toggle.OnMouseDown(5, 5), 201);
    EXPECT_EQ(toggle.OnMouseUp(5, 5), 201);
    // The toggle changes only once per full click: down after the first, up again after the
    // second.
    EXPECT_EQ(toggle.GetState(), click == 1 ? kHotSpotDown : kHotSpotUp);
    EXPECT_EQ(push.OnMouseDown(35, 5), 100);
    EXPECT_EQ(push.OnMouseUp(35, 5), 100);
    EXPECT_EQ(push.GetState(), kHotSpotUp);
  }
  // The picture sits at (2, 2) in both frames.
  CBitmapSurface pic(20, 20, colours);
  pic.FillRect(5, 0, 0, 20, 20);
  toggle.SetPicture(&pic);
  // A 20 by 20 picture at (2, 2) covers 2 to 21 both ways, so (21, 21) is its last pixel and (1,
  // 1) still belongs to the frame.
  EXPECT_EQ(toggle.UpFrame().At(2, 2), 5);
  EXPECT_EQ(toggle.DownFrame().At(21, 21), 5);
  EXPECT_NE(toggle.UpFrame().At(1, 1), 5);
}

class MenuTest : public WidgetTest {
 protected:
  MenuTest() : media(kData) {}
  // Builds a 24 by 24 button whose items carry tools 1, 2, 3 and so on, with picture 1000 + tool.
  // The caller owns the result. The button keeps the address of the fixture's media tables, so it
  // must go before the fixture does.
  CPopupMenuButton* Menu(int x, int y, int cmd, int items, bool bottom = false) {
    auto* b = new CPopupMenuButton(x, y, x + 24, y + 24, cmd, &media);
    if (bottom) b->SetAnchorBottom(&parent, 1);
    for (int i = 0; i < items; ++i) b->AddItem(&parent, media.GetUiBitmap(1000 + 1 + i), "item", 1 + i);
    return b;
  }
  MediaTables media;
  SizedParent parent{800, 600};
};

TEST_F(MenuTest, ALeftColumnMenuOpensToTheRightAndStaysAbove400) {
  std::unique_ptr<CPopupMenuButton> four(Menu(0, 264, 4, 4));
  EXPECT_EQ(four->ArrowRect(), (ViewRect{24, 264, 36, 288}));
  EXPECT_EQ(four->ClosedBounds(), (ViewRect{0, 264, 36, 288}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(four->Item(size_t(i))->GetRect(), (ViewRect{36, 264 + 24 * i, 286, 288 + 24 * i}));
  std::unique_ptr<CPopupMenuButton> eight(Menu(0, 240, 7, 8));
  // Eight items need 8 * 24 = 192 pixels. Opened at 240 they would end at 432, so the menu moves
  // up by 32 to end at 400.
  EXPECT_EQ(eight->Item(0)->GetRect().top, 208);
  EXPECT_EQ(eight->Item(7)->GetRect().bottom, 400);
  // The first item's tool is the button's.
  EXPECT_EQ(four->GetCommand(), 1);
  EXPECT_EQ(four->CurrentTool(), 1);
  EXPECT_EQ(four->ShownPicture(), media.GetUiBitmap(1001));
}

TEST_F(MenuTest, ABottomRowMenuCarriesItsArrowAboveAndOpensUpwards) {
  std::unique_ptr<CPopupMenuButton> b(Menu(124, 0, 16, 3, true));
  // Here the button's own rectangle includes the arrow: 12 + 24 = 36 pixels, from 564 to 600. Item
  // i then has its top at 564 - 24 * (i + 1), which gives 492 for item 2.
  EXPECT_EQ(b->GetRect(), (ViewRect{124, 564, 148, 600}));
  EXPECT_EQ(b->ArrowRect(), (ViewRect{124, 564, 148, 576}));
  EXPECT_EQ(b->Item(0)->GetRect(), (ViewRect{124, 540, 374, 564}));
  EXPECT_EQ(b->Item(2)->GetRect().top, 492);
  // A smaller view moves the button, its arrow and its items.
  b->OnParentSize(800, 500);
  EXPECT_EQ(b->ArrowRect().top, 464);
  EXPECT_EQ(b->Item(0)->GetRect().top, 440);
  // Built at y = 0 and not anchored: the arrow below.
  std::unique_ptr<CPopupMenuButton> top(Menu(220, 0, 68, 0));
  EXPECT_EQ(top->ArrowRect(), (ViewRect{220, 24, 244, 36}));
}

TEST_F(MenuTest, ChoosingFromTheMenuPutsTheToolOnTheButton) {
  std::unique_ptr<CPopupMenuButton> b(Menu(0, 192, 1, 4));
  // A press on the button itself selects its tool without opening the menu.
  EXPECT_EQ(b->OnMouseDown(5, 200), 1);
  EXPECT_FALSE(b->MenuOpen());
  EXPECT_EQ(b->OnMouseUp(5, 200), 1);
  EXPECT_EQ(g_pOpenMenu, nullptr);
  // The arrow opens it; the release on the third item chooses it.
  EXPECT_EQ(b->OnMouseDown(30, 200), 1);
  EXPECT_TRUE(b->MenuOpen());
  EXPECT_EQ(g_pOpenMenu, b.get());
  // While the menu is open the button reports the menu's area as its own rectangle.
  EXPECT_EQ(b->GetRect(), b->MenuRect());
  // The menu starts at 192, so y = 245 falls into the third item, 240 to 264. The move highlights
  // it but chooses nothing yet, hence the 0.
  EXPECT_EQ(b->OnMouseMove(40, 192 + 24 * 2 + 5), 0);
  EXPECT_EQ(b->Item(2)->GetState(), kHotSpotHighlighted);
  EXPECT_EQ(b->OnMouseUp(40, 192 + 24 * 2 + 5), 3);
  EXPECT_FALSE(b->MenuOpen());
  EXPECT_EQ(b->CurrentTool(), 3);
  EXPECT_EQ(b->ShownPicture(), media.GetUiBitmap(1003));
  EXPECT_EQ(b->GetState(), kHotSpotDown);  // it stays the selected group
  // Released off the menu: the current tool again.
  b->OnMouseDown(30, 200);
  EXPECT_EQ(b->OnMouseUp(600, 10), 3);
}

TEST_F(MenuTest, AnItemWithoutAPictureStillChoosesItsTool) {
  std::unique_ptr<CPopupMenuButton> b(Menu(0, 192, 1, 1));
  b->AddItem(&parent, media.GetUiBitmap(1027), "no picture", 27);
  b->OnMouseDown(30, 200);
  // The tool changes although there is no picture for it, so the button goes on showing the first
  // item's.
  EXPECT_EQ(b->OnMouseUp(40, 192 + 24 + 5), 27);
  EXPECT_EQ(b->CurrentTool(), 27);
  EXPECT_EQ(b->ShownPicture(), media.GetUiBitmap(1001));
}

TEST_F(MenuTest, SlidingOntoAnotherArrowMovesTheOpenMenu) {
  std::unique_ptr<CPopupMenuButton> a(Menu(0, 120, 7, 3)), b(Menu(0, 144, 11, 2));
  a->OnMouseDown(30, 125);
  EXPECT_EQ(g_pOpenMenu, a.get());
  // The two buttons share no group; they know of each other only through g_pOpenMenu. Moving onto
  // the second arrow closes the first menu and opens this one without a new press.
  EXPECT_EQ(b->OnMouseMove(30, 150), 1);
  EXPECT_EQ(g_pOpenMenu, b.get());
  EXPECT_FALSE(a->MenuOpen());
  EXPECT_EQ(a->GetState(), kHotSpotUp);
  EXPECT_TRUE(b->MenuOpen());
  EXPECT_EQ(b->OnMouseUp(40, 144 + 24 + 5), 2);
  // A button that goes while its menu is open leaves no menu behind.
  b->OnMouseDown(30, 150);
  // Destroying the button has to clear the global, or it would point at freed memory.
  b.reset();
  EXPECT_EQ(g_pOpenMenu, nullptr);
}

TEST_F(MenuTest, AnEmptyGroupButtonIsHiddenUntilItGetsAnItem) {
  std::unique_ptr<CPopupMenuButton> b(Menu(220, 0, 0, 0, true));
  EXPECT_EQ(b->OnMouseDown(225, 580), 0);
  surface->FillRect(7, 0, 0, 640, 480);
  // The new height brings the button onto the 480-row surface, with its arrow at 444 and its face
  // from 456 to 480. Otherwise it would lie below the picture and the count would prove nothing.
  b->OnParentSize(640, 480);
  b->Draw(*view, {0, 0, 640, 480});
  EXPECT_EQ(Count(7), 640 * 480);
  EXPECT_EQ(b->RemoveItem(&parent, 42), kNoSuchMenuItem);
  b->AddItem(&parent, media.GetUiBitmap(1042), "Commissioner's House", 42);
  EXPECT_EQ(b->CurrentTool(), 42);
  EXPECT_EQ(b->OnMouseDown(225, 460), 42);
  b->OnMouseUp(225, 460);
  b->Draw(*view, {0, 0, 640, 480});
  EXPECT_LT(Count(7), 640 * 480);
  EXPECT_EQ(b->RemoveItem(&parent, 42), 0u);
  // With the last item gone the tool falls back to 0 and the button ignores presses as it did at
  // the start.
  EXPECT_EQ(b->CurrentTool(), 0);
  EXPECT_EQ(b->OnMouseDown(225, 460), 0);
  // Two items: removing the first makes the second the button's tool.
  b->AddItem(&parent, media.GetUiBitmap(1042), "a", 42);
  b->AddItem(&parent, media.GetUiBitmap(1065), "b", 65);
  b->RemoveItem(&parent, 42);
  EXPECT_EQ(b->CurrentTool(), 65);
  EXPECT_EQ(b->GetCommand(), 65);
  EXPECT_EQ(b->ShownPicture(), media.GetUiBitmap(1065));
}

TEST_F(MenuTest, AnOpenMenuDrawsItsItemsWithLabels) {
  std::unique_ptr<CPopupMenuButton> b(Menu(0, 100, 1, 2));
  b->OnMouseDown(30, 105);
  b->Draw(*view, {0, 0, 640, 480});
  // Both item frames are in the window, the labels in black.
  EXPECT_LT(Count(7, 36, 100, 256, 148), 220 * 48);
  // Counting from x = 72 leaves out the left part of the items, so black in the pictures there
  // cannot pass for a label.
  EXPECT_GT(Count(1, 72, 100, 256, 148), 0);
  // A release off the menu closes it, so after the wipe the next drawing must leave the items'
  // area untouched.
  b->OnMouseUp(0, 0);
  surface->FillRect(7, 0, 0, 640, 480);
  b->Draw(*view, {0, 0, 640, 480});
  EXPECT_EQ(Count(7, 36, 100, 256, 148), 220 * 48);
}

}  // namespace
