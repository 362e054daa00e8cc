#include "client/core/picture_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* picture;
  double value;
  const char* text;  // after TrimLeft
};

// Money first: the picture every window, label and status text uses.
const Case kCases[] = {
    {CPictureNumber::kMoneyPicture, 0, "$0"},
    {CPictureNumber::kMoneyPicture, 5, "$5"},
    {CPictureNumber::kMoneyPicture, -5, "$-5"},
    {CPictureNumber::kMoneyPicture, 100, "$100"},
    {CPictureNumber::kMoneyPicture, -100, "$ -100"},
    {CPictureNumber::kMoneyPicture, 1000, "$1,000"},
    {CPictureNumber::kMoneyPicture, -1000, "$-1,000"},
    {CPictureNumber::kMoneyPicture, -123456, "$ -123,456"},
    {CPictureNumber::kMoneyPicture, 1234567, "$1,234,567"},
    {CPictureNumber::kMoneyPicture, 2147483647, "$2,147,483,647"},
    {CPictureNumber::kMoneyPicture, -2147483648.0, "$-2,147,483,648"},
    {CPictureNumber::kMoneyPicture, 1234.5, "$1,234.5"},
    {CPictureNumber::kMoneyPicture, 5.05, "$5.05"},
    {CPictureNumber::kMoneyPicture, 0.25, "$.25"},
    {CPictureNumber::kMoneyPicture, 999.999, "$1,000"},
    {CPictureNumber::kMoneyPicture, 0.004, "$0"},
    // More integer digits than places: the groups go on to the left.
    {CPictureNumber::kMoneyPicture, 12345678901.0, "$12,345,678,901"},
    {CPictureNumber::kMoneyPicture, 1e12, "$1,000,000,000,000"},
    // Sections for positive, negative and zero values.
    {"#,##0.00;(#,##0.00);0", -12.5, "(12.50)"},
    {"#,##0.00;(#,##0.00);0", 1234.5, "1,234.50"},
    {"#,##0.00;(#,##0.00);0", 0, "0"},
    {"#,##0.00;(#,##0.00);0", -0.0, "0"},
    {"#,##0.00;;(#,##0.00)", -3, "(3.00)"},  // empty sections are skipped
    {";#;-#", -7, "-7"},                     // so is a leading separator
    {"#;(#)", 0, "0"},                        // no zero section: the first
    {"000.00", 5, "005.00"},
    {"000.00", 12.345, "012.35"},
    {"#%", 12, "12%"},
    {"#.#", 0.04, "0"},
    {"#.#", 0.06, ".1"},
    {"#", 1234, "1234"},  // no separator: the first place repeats
    {"#.", 42, "42"},     // a point without decimals keeps every digit
    {"Total #,### units", 9876, "Total 9,876 units"},
};

TEST(PictureNumber, FormatsByPicture) {
  for (const Case& c : kCases) {
    CPictureNumber n(c.picture, 20, c.value);
    n.TrimLeft();
    EXPECT_EQ(n.Str(), c.text) << c.picture << " with " << c.value;
  }
}

TEST(PictureNumber, RightAlignsInTheField) {
  CPictureNumber n(CPictureNumber::kMoneyPicture, 20, 100);
  EXPECT_EQ(n.Str(), std::string(16, ' ') + "$100");
  CPictureNumber wide(CPictureNumber::kMoneyPicture, 20, -2147483648.0);
  EXPECT_EQ(wide.Str(), "     $-2,147,483,648");
  CPictureNumber narrow("#,###", 3, 1234567);  // too long for its field: widened
  EXPECT_EQ(narrow.Str(), "1,234,567");
}

TEST(PictureNumber, TrimLeftKeepsShortTexts) {
  CPictureNumber one("#", 1, 7);
  one.TrimLeft();
  EXPECT_EQ(one.Str(), "7");
  CPictureNumber blank("x", 1, 0);  // no digit place: the plain number
  blank.TrimLeft();
  EXPECT_EQ(blank.Str(), "0");
  CPictureNumber lit(" #", 1, 3);  // a text of one character other than blank
  EXPECT_EQ(lit.Str(), " 3");
  lit.TrimLeft();
  EXPECT_EQ(lit.Str(), "3");
}

TEST(PictureNumber, OverlongPictureIsCut) {
  std::string picture(200, '#');
  picture += ".##";  // beyond the 103 characters kept: no decimals
  CPictureNumber n(picture.c_str(), 20, 12.75);
  n.TrimLeft();
  EXPECT_EQ(n.Str(), "13");
}

TEST(PictureNumber, MoneyHelperTrims) {
  EXPECT_EQ(FormatMoney(25000), "$25,000");
  EXPECT_EQ(FormatMoney(-40), "$-40");
}

}  // namespace
