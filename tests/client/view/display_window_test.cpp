// The display window and the city view's window side on the headless
// toolkit: palette, pens, text colour, cursors, presenting, the cost label,
// palette steps without a new picture, controllers.
#include <gtest/gtest.h>

#include <memory>

#include "client/view/city_view.h"
#include "client/view/controller.h"
#include "client/view/display_window.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"

namespace {

using plat::ui::HeadlessFrame;
using plat::ui::Rgb;

const std::filesystem::path kData = TESSALT_DATA_DIR;

// Fixture with a headless toolkit and one frame, whose concrete type is kept in head so that tests
// can read back what was presented. Declaration order matters: the toolkit is built from loop and
// res, and the frame from the toolkit, so each must be declared before the one that uses it and is
// destroyed after it.
class DisplayWindowTest : public ::testing::Test {
 protected:
  DisplayWindowTest() : tk(loop, res) {
    plat::ui::FrameSpec spec;
    spec.title = "view";
    spec.rect = {0, 0, 200, 150};
    frame = tk.CreateFrame(spec, handler);
    head = static_cast<HeadlessFrame*>(frame.get());
    // PaletteQuad lists blue, green, red. Entry 200 is therefore blue 55, green 100, red 200, and
    // a swapped channel shows up in the tests.
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{uint8_t(255 - i), uint8_t(i / 2), uint8_t(i), 0};
  }
  plat::EventLoop loop;
  plat::ui::Resources res;
  plat::ui::HeadlessToolkit tk;
  plat::ui::FrameHandler handler;
  std::unique_ptr<plat::ui::Frame> frame;
  HeadlessFrame* head = nullptr;
  PaletteQuad colours[256];
};

TEST_F(DisplayWindowTest, PaletteComesFromTheColoursWithBlackAndWhiteAtTheEnds) {
  CGDIDisplayWindow w(&tk, frame.get(), colours, kData);
  EXPECT_EQ(w.Palette()[1].red, 1);
  EXPECT_EQ(w.Palette()[1].blue, 254);
  EXPECT_EQ(w.Palette()[200].green, 100);
  // The reserved flag marks entries that palette animation may change; the fixed black entry at 0
  // is expected without it.
  EXPECT_EQ(w.Palette()[200].flags, kPaletteReserved);
  // Without system colours of its own the screen keeps black and white.
  EXPECT_EQ(w.Palette()[0].red + w.Palette()[0].green + w.Palette()[0].blue, 0);
  EXPECT_EQ(w.Palette()[0].flags, 0);
  EXPECT_EQ(w.Palette()[255].red, 255);
  EXPECT_EQ(w.Palette()[255].blue, 255);

  // With no colours given the palette falls back to a grey ramp, entry i having i in all three
  // channels. The ends are left out here because they are fixed anyway.
  CGDIDisplayWindow grey(&tk, frame.get(), nullptr, kData);
  for (int i : {1, 77, 254}) {
    EXPECT_EQ(grey.Palette()[i].red, i);
    EXPECT_EQ(grey.Palette()[i].green, i);
    EXPECT_EQ(grey.Palette()[i].blue, i);
  }
}

TEST_F(DisplayWindowTest, PensComeFromTheCacheAndTheTextColourIsStored) {
  CGDIDisplayWindow w(&tk, frame.get(), colours, kData);
  EXPECT_EQ(w.CurrentPen(), nullptr);
  // Pens are looked up by colour and width. The call returns 0 here, and a colour that is not in
  // the cache leaves the current pen in place.
  EXPECT_EQ(w.SetPenColour(0x00FFFFFF, 2), 0u);
  ASSERT_NE(w.CurrentPen(), nullptr);
  EXPECT_EQ(w.CurrentPen()->colour, 0xFFFFFFu);
  EXPECT_EQ(w.CurrentPen()->width, 2);
  w.SetPenColour(0x00123456, 1);  // not in the cache: the previous pen stays
  EXPECT_EQ(w.CurrentPen()->colour, 0xFFFFFFu);
  w.SetPenColour(0x0000FF00, 1);
  EXPECT_EQ(w.CurrentPen()->colour, 0x00FF00u);
  // While a present runs the pen does not change.
  CGDIDisplayWindow::PresentBusy() = true;
  w.SetPenColour(0x000000FF, 1);
  // The flag is reached through the class, not through one window, so it has to be put back or
  // later presents and pen changes in this process would be refused too.
  CGDIDisplayWindow::PresentBusy() = false;
  EXPECT_EQ(w.CurrentPen()->colour, 0x00FF00u);

  // Colours are written 0xRRGGBB, so 0x0000FF is blue, and the stored value reads back in the same
  // order.
  EXPECT_EQ(w.SetTextColour(0x000000FF), 0u);
  EXPECT_EQ(CGDIDisplayWindow::TextColour(), 0x0000FFu);  // blue
  // The base display window offers neither.
  struct Plain : CDisplayWindow {
    // A bare subclass that overrides nothing, so the calls below reach the base class's own
    // answers.
    Plain(plat::ui::Toolkit* tk, plat::ui::Frame* f) : CDisplayWindow(tk, f, kData) {}
  } plain(&tk, frame.get());
  EXPECT_EQ(plain.SetPenColour(0, 1), kDisplayNotSupported);
  EXPECT_EQ(plain.DrawLine(0, 0, 1, 1), kDisplayNotSupported);
  EXPECT_EQ(plain.SetTextColour(0), kDisplayNotSupported);
}

TEST_F(DisplayWindowTest, LinesAndTextGoOnTheWindowSurfaceInNearestColours) {
  // Every entry not set here is black. Pure red and pure blue are not in the palette, so drawing
  // has to settle for the nearest entries: 250 red at 3 and 250 blue at 4.
  PaletteQuad pal[256] = {};
  pal[3] = PaletteQuad{0, 0, 250, 0};    // red
  pal[4] = PaletteQuad{250, 0, 0, 0};    // blue
  pal[255] = PaletteQuad{255, 255, 255, 0};
  CBitmapSurface surface(40, 20, pal);
  CCityView view(&tk, frame.get(), pal, kData);
  view.AttachWindowSurface(&surface);
  view.SetPenColour(0x000000FF, 1);  // the blue pen
  view.DrawLine(2, 5, 30, 5);
  EXPECT_EQ(surface.At(2, 5), 4);
  EXPECT_EQ(surface.At(29, 5), 4);
  EXPECT_EQ(surface.At(30, 5), 0);  // the end point is not drawn
  EXPECT_EQ(surface.At(2, 6), 0);
  view.SetTextColour(0x00FF0000);
  view.DrawText("Ab", 0, 1, 1);
  int red = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) red += surface.At(x, y) == 3;
  // The glyph shapes depend on the font, so the test asks only for more than a handful of red
  // pixels, not for an exact picture.
  EXPECT_GT(red, 4);
  EXPECT_EQ(surface.At(0, 19), 0);  // transparent: nothing behind the text
}

TEST_F(DisplayWindowTest, ASecondPresentWhileOneRunsIsRefused) {
  CBitmapSurface surface(20, 10, colours);
  CCityView w(&tk, frame.get(), colours, kData);
  w.AttachWindowSurface(&surface);
  // A view that is not shown returns 0 from Present without presenting, which would make the count
  // below 0.
  w.State().shown = true;
  EXPECT_EQ(w.Present(), 0u);
  EXPECT_EQ(head->View().Presents(), 1);
  CGDIDisplayWindow::PresentBusy() = true;
  EXPECT_EQ(w.Present(), kDisplayNotSupported);
  CGDIDisplayWindow::PresentBusy() = false;
  // Still 1: the refused call must not have reached the window.
  EXPECT_EQ(head->View().Presents(), 1);
  // Without a window nothing can be shown.
  CCityView nowhere(&tk, nullptr, colours, kData);
  nowhere.AttachWindowSurface(&surface);
  nowhere.State().shown = true;
  EXPECT_EQ(nowhere.Present(), kSurfaceNoWindow);
  // Starting from 1 proves that the failing call itself writes the zeros.
  int32_t cw = 1, ch = 1;
  EXPECT_EQ(nowhere.GetClientSize(&cw, &ch), kDisplayNotSupported);
  EXPECT_EQ(cw, 0);
  EXPECT_EQ(ch, 0);
}

TEST_F(DisplayWindowTest, SurfacesReachTheWindowTopRowFirst) {
  PaletteQuad pal[256] = {};
  pal[9] = PaletteQuad{10, 20, 30, 0};
  CBitmapSurface s(10, 4, pal);
  // Ten one-byte pixels are padded to a multiple of four, giving 12 bytes a row. The sign is
  // negative because the rows are stored bottom up, so going down the picture means going back in
  // memory.
  EXPECT_EQ(s.Stride(), -12);
  *s.Pixel(0, 0) = 9;
  CGDIDisplayWindow w(&tk, frame.get(), pal, kData);
  EXPECT_EQ(s.BlitToWindow(w, 5, 7), 0u);
  const auto f = head->View().Last();
  int cw = 0, ch = 0;
  frame->ClientSize(&cw, &ch);
  ASSERT_EQ(f.width, cw);
  ASSERT_EQ(f.height, ch);
  // The surface's top left pixel lands at column 5 of row 7, hence 7 * cw + 5 in the frame's
  // top-down pixel array.
  EXPECT_EQ(f.pixels[7 * cw + 5], 9);
  EXPECT_EQ(f.pixels[8 * cw + 5], 0);
  // The quad's blue 10, green 20, red 30 come out as red 30, green 20, blue 10.
  EXPECT_EQ(f.colours[9], (Rgb{30, 20, 10}));
  // An empty surface has nothing to give.
  CBitmapSurface empty(nullptr, 0);
  EXPECT_EQ(empty.BlitToWindow(w, 0, 0), kSurfaceNoBitmap);
  // A surface sized to the window takes its client size.
  CBitmapSurface sized(w, 0, -1, w.Palette().Entries().data(), w.Palette());
  EXPECT_EQ(sized.Width(), cw);
  EXPECT_EQ(sized.Height(), ch);
}

TEST_F(DisplayWindowTest, CursorsFromTheirPicturesAndById) {
  CGDIDisplayWindow w(&tk, frame.get(), colours, kData);
  // Loaded cursors are addressed as kLoadedCursor plus their index, apart from resource ids such
  // as 274 below. Until LoadCursors has run, such an id finds nothing.
  EXPECT_EQ(w.SetCursor(kLoadedCursor + kCursorMagnify), kDisplayNoCursor);  // not loaded yet
  EXPECT_EQ(w.LoadCursors(), 0u);
  const plat::ui::Cursor* mag = w.LoadedCursor(kCursorMagnify);
  ASSERT_NE(mag, nullptr);
  EXPECT_EQ(mag->HotX(), 11);
  EXPECT_EQ(mag->HotY(), 11);
  EXPECT_EQ(w.LoadedCursor(kCursorEraser2)->Width(), 64);
  EXPECT_EQ(w.LoadedCursor(kCursorSpraycan)->HotX(), 6);
  EXPECT_EQ(w.LoadedCursor(kCursorSpraycan)->HotY(), 7);
  EXPECT_EQ(w.SetCursor(kLoadedCursor + kCursorMagnify), 0u);
  EXPECT_EQ(head->CurrentCursor(), mag);
  // The see-through part of a cursor is transparent, its picture opaque.
  auto* hc = static_cast<const plat::ui::HeadlessCursor*>(mag);
  // The alpha value is the top byte of a pixel. This one is the bottom left corner of the
  // 32-pixel-wide picture, outside the magnifier; the next is the hot spot at (11, 11).
  EXPECT_EQ(hc->picture.pixels[31 * 32 + 0] >> 24, 0u);
  EXPECT_EQ(hc->picture.pixels[11 * 32 + 11] >> 24, 0xFFu);
  // By resource id, with the listed hot spot; 0 is the arrow.
  EXPECT_EQ(w.SetCursor(274), 0u);
  ASSERT_NE(head->CurrentCursor(), nullptr);
  EXPECT_EQ(head->CurrentCursor()->HotX(), 15);
  EXPECT_EQ(w.SetCursor(999), kDisplayNoCursor);
  EXPECT_EQ(w.SetCursor(0), 0u);
  EXPECT_EQ(head->CurrentCursor(), nullptr);
  // A missing picture leaves the others loaded.
  const auto tmp = std::filesystem::temp_directory_path() / "cursors-partial";
  std::filesystem::create_directories(tmp);
  // A cursor needs both its picture and its mask. Only the magnifier's pair is copied, so the
  // other cursors cannot be loaded from this folder.
  std::filesystem::copy_file(kData / "Magnify.bmp", tmp / "Magnify.bmp");
  std::filesystem::copy_file(kData / "Mgnfmask.bmp", tmp / "Mgnfmask.bmp");
  CGDIDisplayWindow partial(&tk, frame.get(), colours, tmp);
  // One failure is enough for the error result, yet the cursors that did load stay usable, so the
  // result alone does not tell which ones are there.
  EXPECT_EQ(partial.LoadCursors(), kDisplayNoCursor);
  EXPECT_NE(partial.LoadedCursor(kCursorMagnify), nullptr);
  EXPECT_EQ(partial.LoadedCursor(kCursorSelector), nullptr);
  partial.FreeCursors();
  EXPECT_EQ(partial.LoadedCursor(kCursorMagnify), nullptr);
  // The folder has a fixed name and copy_file throws when the target exists, so a folder left
  // behind would break the next run.
  std::filesystem::remove_all(tmp);
}

// Adds a city view with a window surface attached and sized to the frame. The base fixture's
// toolkit and frame outlive the view, which is built on pointers to both.
class CityViewTest : public DisplayWindowTest {
 protected:
  CityViewTest() {
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // Entry 0 is moved away from black so that black has its exact match at entry 1. White is
    // found at 2 and again at 255; the label cases below expect 2, the lower index.
    colours[0] = PaletteQuad{70, 60, 50, 0};
    colours[1] = PaletteQuad{0, 0, 0, 0};        // black
    colours[2] = PaletteQuad{255, 255, 255, 0};  // white
    colours[3] = PaletteQuad{255, 0xC0, 0, 0};   // light blue
    colours[4] = PaletteQuad{0, 0, 255, 0};      // red
    view = std::make_unique<CCityView>(&tk, frame.get(), colours, kData);
    int cw = 0, ch = 0;
    frame->ClientSize(&cw, &ch);
    surface = std::make_unique<CBitmapSurface>(cw + 8, ch + 8, colours);
    // Index 200 serves as the background: no label colour maps to it, so any other index in a
    // presented frame was drawn by the test.
    surface->FillRect(200, 0, 0, cw + 8, ch + 8);
    view->AttachWindowSurface(surface.get());
    view->OnSize(cw, ch);
  }
  // Counts the pixels of one palette index over the whole frame, so tests need not know where
  // exactly something was drawn.
  int Count(const plat::ui::IndexedFrame& f, uint8_t index) {
    int n = 0;
    for (uint8_t p : f.pixels) n += p == index;
    return n;
  }
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> surface;
};

TEST_F(CityViewTest, NothingIsPresentedUntilTheViewIsShown) {
  // Presenting a hidden view counts as success; only the presents counter shows that nothing went
  // out.
  EXPECT_EQ(view->Present(), 0u);
  EXPECT_EQ(head->View().Presents(), 0);
  view->State().shown = true;
  EXPECT_EQ(view->Present(), 0u);
  EXPECT_EQ(head->View().Presents(), 1);
  EXPECT_EQ(head->View().Last().pixels[0], 200);
}

TEST_F(CityViewTest, CostLabelColoursFollowTheAmount) {
  view->State().shown = true;
  struct Case {
    int32_t value;
    int64_t funds;
    uint8_t text, outline;
  };
  const Case cases[] = {
      {-500, 1000, 3, 1},    // a refund: light blue on black
      {5000, 1000, 4, 2},    // more than the funds: red on white
      {500, 1000, 1, 2},     // black on white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The label's colours depend on the funds as well as the amount, so the source is set before
    // the present that draws the label.
    view->SetFundsSource([&] { return c.funds; });
    view->ShowCostLabel(20, 20, c.value);
    view->Present();
    const auto f = head->View().Last();
    EXPECT_GT(Count(f, c.text), 5);
    EXPECT_GT(Count(f, c.outline), 5);
    // The label is drawn on the window only: the window surface keeps its picture.
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) ASSERT_EQ(surface->At(x, y), 200);
  }
  view->HideCostLabel();
  view->Present();
  // The last case wrote its text in index 1, so a count of 0 shows that the label is gone from the
  // new frame.
  EXPECT_EQ(Count(head->View().Last(), 1), 0);
}

TEST_F(CityViewTest, PaintRectOutsideTheViewOnlyPresents) {
  view->State().shown = true;
  // The view surface holds 7 and the window surface 200, so each 7 in a frame is a pixel that
  // PaintRect copied from one to the other.
  view->ViewSurface()->FillRect(7, 0, 0, 1000, 1000);
  ViewRect outside{500, 500, 600, 600};
  EXPECT_EQ(view->PaintRect(outside), 0u);
  EXPECT_EQ(head->View().Presents(), 1);
  EXPECT_EQ(Count(head->View().Last(), 7), 0);
  ViewRect inside{10, 10, 20, 15};
  view->PaintRect(inside);
  // Right and bottom are exclusive: (20 - 10) by (15 - 10) gives 50 pixels, and the rest of the
  // frame keeps the background.
  EXPECT_EQ(Count(head->View().Last(), 7), 10 * 5);
}

TEST_F(CityViewTest, PaletteStepsShowNewColoursWithoutANewPicture) {
  view->State().shown = true;
  view->Present();
  const int presents = head->View().Presents();
  PaletteQuad step[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  // Replaces two entries from 171 on, that is 171 and 172. The window gets one colour change and
  // keeps the pixels it already has, so the presents counter must not move.
  view->AnimatePalette(171, 2, step);
  EXPECT_EQ(head->View().Presents(), presents);
  EXPECT_EQ(head->View().ColourChanges(), 1);
  const auto f = head->View().Last();
  EXPECT_EQ(f.colours[171], (Rgb{3, 2, 1}));
  EXPECT_EQ(f.colours[172], (Rgb{6, 5, 4}));
  EXPECT_EQ(view->Palette()[172].red, 6);
  // Entries without the animation flag keep their colour.
  view->AnimatePalette(255, 1, step);
  // Entry 255 is fixed white, so the step's first colour, which has red 3, must not reach it.
  EXPECT_EQ(view->Palette()[255].red, 255);
}

TEST_F(CityViewTest, SetControllerDetachesTheOldAndIgnoresTheSame) {
  CIdleController idle, other;
  EXPECT_EQ(view->SetController(&idle), nullptr);
  EXPECT_EQ(idle.View(), view.get());
  // Null is returned both when there was no controller before and when the same one is set again,
  // so it does not mean that none is active.
  EXPECT_EQ(view->SetController(&idle), nullptr);  // already active: nothing changes
  EXPECT_EQ(idle.View(), view.get());
  // The replaced controller is handed back to the caller, already detached from the view.
  EXPECT_EQ(view->SetController(&other), &idle);
  EXPECT_EQ(idle.View(), nullptr);
  EXPECT_EQ(other.View(), view.get());
  EXPECT_EQ(view->ActiveController(), &other);
}

TEST_F(CityViewTest, MarginsComeOffTheClientSize) {
  int cw = 0, ch = 0;
  frame->ClientSize(&cw, &ch);
  // The margins are set before OnSize, which still receives the full client size; the view takes
  // the 20 rows off itself.
  view->SetMargins(0, 20);
  view->OnSize(cw, ch);
  int32_t w = 0, h = 0;
  view->GetClientSize(&w, &h);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch - 20);
  EXPECT_EQ(view->State().ViewHeight(), ch - 20);
  // The view surface is larger than the client area, by 8 columns and 60 rows, although the
  // visible view is 20 rows shorter.
  EXPECT_EQ(view->ViewSurface()->Width(), cw + 8);
  EXPECT_EQ(view->ViewSurface()->Height(), ch + 60);
}

}  // namespace
