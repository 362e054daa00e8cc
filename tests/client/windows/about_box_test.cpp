// The About box on the headless toolkit: the picture over the background
// colour, the credits entering at the bottom of their area and leaving at the
// top in an endless loop, and no timer left once it closes.
#include "client/windows/about_box.h"

#include <gtest/gtest.h>

#include "tests/client/windows/support/social_fixture.h"

namespace {

using plat::ui::HeadlessDialog;

// The first row from the top of the area's inside that holds ink, or -1.
int TopInk(const plat::ui::IndexedFrame& f) {
  for (int y = 1; y + 1 < f.height; ++y)
    if (socialtest::PixelsNot(f, {1, y, f.width - 1, y + 1}, CClientAboutDlg::kBackgroundIndex) > 0) return y;
  return -1;
}

TEST(AboutBox, CreditsScrollUpAndStartAgain) {
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk(loop, socialtest::ClientResources());
  tk.quiet = true;
  auto picture = socialtest::DataPicture("415.bmp");
  ASSERT_TRUE(picture->HasBitmap());
  EXPECT_EQ(picture->Width(), 480);
  EXPECT_EQ(picture->Height(), 299);
  CClientAboutDlg about(&loop, socialtest::GameColours(), picture.get());
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "About Tessalt Network Edition Client 1.0");
    EXPECT_TRUE(about.TimerRunning());
    const plat::ui::Rect area = d.ControlRect(CClientAboutDlg::kCtlCredits);
    const int h = area.Height();
    EXPECT_EQ(about.TotalScroll(), (int(CreditLines().size()) + 2) * about.LineHeight() + h);

    const plat::ui::IndexedFrame back = socialtest::PaintControl(d, CClientAboutDlg::kCtlPicture);
    socialtest::WritePicture(back, "about_background");
    EXPECT_EQ(socialtest::At(back, back.width - 1, back.height - 1), CClientAboutDlg::kBackgroundIndex);
    EXPECT_EQ(socialtest::At(back, 100, 100), picture->At(100, 100));

    // At first the area is empty; the first line rises from the bottom edge.
    plat::ui::IndexedFrame f = socialtest::PaintControl(d, CClientAboutDlg::kCtlCredits);
    EXPECT_EQ(socialtest::At(f, 0, 0), 0) << "the area's frame";
    EXPECT_EQ(TopInk(f), -1);
    for (int i = 0; i < about.LineHeight(); ++i) about.ScrollCredits();
    f = socialtest::PaintControl(d, CClientAboutDlg::kCtlCredits);
    const int entered = TopInk(f);
    EXPECT_GT(entered, h - about.LineHeight() - 2);
    for (int i = 0; i < 40; ++i) about.ScrollCredits();
    f = socialtest::PaintControl(d, CClientAboutDlg::kCtlCredits);
    EXPECT_EQ(TopInk(f), entered - 40) << "one pixel a tick";
    socialtest::WritePicture(f, "about_credits");
    // After the whole text has passed, it starts again at the bottom.
    while (about.Offset() != 0) about.ScrollCredits();
    f = socialtest::PaintControl(d, CClientAboutDlg::kCtlCredits);
    EXPECT_EQ(TopInk(f), -1);
    // The timer drives it.
    const int before = about.Offset();
    ASSERT_TRUE(loop.RunUntil([&] { return about.Offset() > before + 2; }, 5000));
    EXPECT_GT(d.Repaints(CClientAboutDlg::kCtlCredits), 0);
    d.Command(plat::ui::kIdOk);
  };
  EXPECT_EQ(tk.RunModal(CClientAboutDlg::kTemplate, about), plat::ui::kIdOk);
  EXPECT_FALSE(about.TimerRunning()) << "closing leaves no timer running";
  EXPECT_FALSE(loop.PumpOnce(60)) << "nothing fires";
}

TEST(AboutBox, WithoutItsPictureTheRestWorks) {
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk(loop, socialtest::ClientResources());
  tk.quiet = true;
  CClientAboutDlg about(&loop, socialtest::GameColours(), nullptr);
  tk.onModal = [&](HeadlessDialog& d) {
    const plat::ui::IndexedFrame back = socialtest::PaintControl(d, CClientAboutDlg::kCtlPicture);
    EXPECT_EQ(socialtest::PixelsNot(back, {0, 0, back.width, back.height}, CClientAboutDlg::kBackgroundIndex), 0);
    for (int i = 0; i < 100; ++i) about.ScrollCredits();
    EXPECT_GE(TopInk(socialtest::PaintControl(d, CClientAboutDlg::kCtlCredits)), 0);
  };
  tk.RunModal(CClientAboutDlg::kTemplate, about);
  EXPECT_FALSE(about.TimerRunning());
}

}  // namespace
