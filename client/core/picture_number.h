// Formats a number by a picture string, the way the ledgers print money:
// "#" digit places, "0" forced digit places, "," group separators, "." the
// decimal point, anything else literal; up to three ";"-separated sections for
// positive, negative and zero values. Every amount of money the client shows
// uses kMoneyPicture with width kMoneyWidth, then TrimLeft.
#pragma once
#include <string>

class CPictureNumber {
 public:
  static constexpr const char* kMoneyPicture = "$#,###,###,###.##";
  static constexpr int kMoneyWidth = 20;

  // The text is right-aligned in a field of `width` characters. A value too
  // long for the field widens it rather than losing digits.
  CPictureNumber(const char* picture, int width, double value);

  // Removes all leading blanks, unless the text is shorter than 2 characters.
  void TrimLeft();

  const char* Text() const { return m_text.c_str(); }
  const std::string& Str() const { return m_text; }

 private:
  std::string m_text;
};

// The money text the windows and the cost label show: trimmed, width 20.
std::string FormatMoney(double dollars);
