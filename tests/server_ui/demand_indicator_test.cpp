/*
 * Checks the demand bars in two ways: the rectangles that Layout computes, and the exact sequence
 * of calls that Paint makes on a painter. The layout tests feed values and a client rectangle and
 * compare pixels, with a text height of 8 throughout. The paint tests use a Recorder that turns
 * each call into a line of text, so order and coordinates are compared in one string.
 */
#include "server/ui/demand_indicator.h"

#include <gtest/gtest.h>

#include <sstream>

using srvui::DemandIndicator;
using srvui::DemandLayout;

namespace {

// A control whose half height is h pixels with a text height of 8.
plat::ui::Rect Client(int h) { return {0, 0, 70, 8 + 2 * h}; }

TEST(DemandIndicator, BarLengthsFollowTheScale) {
  struct Case {
    int32_t max;
    int half;
    int32_t value;
    int up;  // pixels above the zero line (negative: below)
  };
  // The length is value * half / max, cut toward zero: 1999 * 20 / 2000 gives 19 and -150 gives
  // -1. Values beyond the maximum stop at the full 20. A half height above the maximum does not
  // stretch the bar: 127 of 127 in 150 pixels stays 127.
  const Case cases[] = {
      {2000, 20, 1999, 19}, {2000, 20, -150, -1}, {2000, 20, 50, 0},  {2000, 20, 5000, 20},
      {2000, 20, -5000, -20}, {127, 150, 127, 127}, {127, 150, -127, -127}, {2000, 20, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " " << c.half << " " << c.value);
    DemandIndicator d;
    d.SetMax(c.max);
    d.SetValues(c.value, 0, -c.value);
    DemandLayout l = d.Layout(Client(c.half), 8);
    ASSERT_TRUE(l.bars);
    EXPECT_EQ(l.halfHeight, c.half);
    EXPECT_EQ(l.zeroY, 8 + c.half);
    const plat::ui::Rect& r = l.bar[0];
    // A length of 0 belongs here too: top and bottom both lie on the zero line.
    if (c.up >= 0) {
      EXPECT_EQ(r.bottom, l.zeroY);
      EXPECT_EQ(r.top, l.zeroY - c.up);
    } else {
      EXPECT_EQ(r.top, l.zeroY);
      EXPECT_EQ(r.bottom, l.zeroY - c.up);
    }
    EXPECT_EQ(l.bar[1].Height(), 0);
    EXPECT_EQ(l.bar[2].Height(), std::abs(c.up));  // the mirrored value
  }
}

TEST(DemandIndicator, ColumnsLabelsAndLine) {
  DemandIndicator d;
  DemandLayout l = d.Layout({10, 5, 80, 50}, 8);  // width 70: columns of 10
  EXPECT_EQ(l.bar[0].left, 20);
  EXPECT_EQ(l.bar[0].right, 30);
  EXPECT_EQ(l.bar[1].left, 40);
  EXPECT_EQ(l.bar[2].right, 70);
  EXPECT_EQ(l.labelX[0], 20 + 5 - 1);
  EXPECT_EQ(l.labelX[2], 60 + 5 - 1);
  EXPECT_EQ(l.lineX0, 20);
  EXPECT_EQ(l.lineX1, 70);
  // The rectangle is 45 high; less 8 for the text leaves 37, and half of that is 18. The zero line
  // is then at 5 + 8 + 18 = 31.
  EXPECT_EQ(l.halfHeight, (50 - 8 - 5) / 2);
  EXPECT_EQ(l.zeroY, 5 + 8 + 18);
}

TEST(DemandIndicator, ValuesAreClampedToTheMaximum) {
  DemandIndicator d;
  // Without SetMax the limit is 127 to either side.
  d.SetValues(500, -500, 3);
  EXPECT_EQ(d.Values(), (std::array<int32_t, 3>{127, -127, 3}));
  d.SetMax(2000);  // no effect on the stored values until the next SetValues
  EXPECT_EQ(d.Values()[0], 127);
  // The extremes of the type must clamp as well, which a plain negation of INT32_MIN would not
  // survive.
  d.SetValues(INT32_MIN, INT32_MAX, 0);
  EXPECT_EQ(d.Values(), (std::array<int32_t, 3>{-2000, 2000, 0}));
}

// Records what is drawn.
struct Recorder : plat::ui::Painter {
  std::ostringstream log;
  plat::ui::Rgb Background() const override { return {1, 2, 3}; }
  void FillRect(const plat::ui::Rect& r, plat::ui::Rgb c) override {
    log << "fill " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " " << int(c.r) << "/"
        << int(c.g) << "/" << int(c.b) << "\n";
  }
  void Line(int x0, int y0, int x1, int y1) override {
    log << "line " << x0 << "," << y0 << "," << x1 << "," << y1 << "\n";
  }
  void Text(int x, int y, const std::string& t) override { log << "text " << x << "," << y << " " << t << "\n"; }
  // Fixed at 8, so the expected coordinates don't depend on a font.
  int TextHeight(const std::string&) const override { return 8; }
};

TEST(DemandIndicator, PaintDrawsBackgroundBarsLabelsAndLine) {
  DemandIndicator d;
  d.SetMax(2000);
  d.SetValues(1999, -150, 50);
  Recorder r;
  d.Paint(r, 70, 48, {"R", "C", "I"});
  // Height 48 gives a half height of 20 and a zero line at 28. The value 1999 fills 19 pixels up
  // from there, -150 one pixel down, and 50 comes to 0 pixels, so the third bar has no fill.
  EXPECT_EQ(r.log.str(),
            "fill 0,0,70,48 1/2/3\n"
            "fill 10,9,20,28 0/255/0\n"
            "fill 30,28,40,29 0/0/255\n"
            "text 14,0 R\ntext 34,0 C\ntext 54,0 I\n"
            "line 10,28,60,28\n");
}

TEST(DemandIndicator, TooSmallForBarsStillDrawsLabelsAndLine) {
  DemandIndicator d;
  d.SetValues(127, 127, 127);
  Recorder r;
  d.Paint(r, 70, 9, {"R", "C", "I"});
  // Here (9 - 8) / 2 is 0, so even full values leave no bar, and the line sits right under the
  // text at 8.
  EXPECT_EQ(r.log.str(),
            "fill 0,0,70,9 1/2/3\n"
            "text 14,0 R\ntext 34,0 C\ntext 54,0 I\n"
            "line 10,8,60,8\n");
}

}  // namespace
