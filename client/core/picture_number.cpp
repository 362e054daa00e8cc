#include "client/core/picture_number.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxPicture = 103;

// The section that applies to the value; negative values formatted by a
// section of their own lose their sign.
std::string_view ChooseSection(std::string_view picture, double& value) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  while (start <= picture.size() && sections.size() < 3) {
    size_t end = picture.find(';', start);
    if (end == std::string_view::npos) end = picture.size();
    if (end > start) sections.push_back(picture.substr(start, end - start));
    start = end + 1;
  }
  if (sections.empty()) return {};
  if (value < 0 && sections.size() >= 2) {
    value = -value;
    return sections[1];
  }
  if (value == 0 && sections.size() >= 3) return sections[2];
  return sections[0];
}

}  // namespace

CPictureNumber::CPictureNumber(const char* picture, int width, double value) {
  std::string_view whole = picture ? picture : "";
  if (whole.size() > kMaxPicture) whole = whole.substr(0, kMaxPicture);
  const std::string_view sec = ChooseSection(whole, value);
  if (value == 0) value = 0.0;  // a negative zero prints no sign

  int decimals = 0;
  const size_t point = sec.find('.');
  if (point != std::string_view::npos)
    decimals = static_cast<int>(std::count_if(sec.begin() + static_cast<long>(point), sec.end(),
                                              [](char c) { return c == '#' || c == '0'; }));
  const size_t lead = sec.find_first_of("#0");

  char printed[400];
  std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
  const std::string digits = printed;
  const size_t field = static_cast<size_t>(std::max(width, 0));

  if (lead == std::string_view::npos) {
    // No digit place to put the number in: show it plainly.
    m_text = digits;
    if (m_text.size() < field) m_text.insert(0, field - m_text.size(), ' ');
    return;
  }

  // Built right to left, then reversed.
  std::string out;
  long dc = static_cast<long>(digits.size()) - 1;
  long pc = static_cast<long>(sec.size()) - 1;
  bool fraction = decimals > 0;
  bool significant = false;
  bool grouped = false;
  const bool pureFraction = value > 0 && value < 1;
  const long leadPos = static_cast<long>(lead);

  while (dc >= 0) {
    const char c = sec[static_cast<size_t>(pc)];
    if (c == '0') {
      out.push_back(digits[static_cast<size_t>(dc--)]);
      significant = true;
    } else if (c == '#' && fraction) {
      if (!significant && digits[static_cast<size_t>(dc)] == '0') {
        --dc;  // trailing fraction zeros vanish
      } else {
        out.push_back(digits[static_cast<size_t>(dc--)]);
        significant = true;
      }
    } else if (c == '#') {
      if (significant && pureFraction)
        --dc;  // no "0" before the point of a pure fraction
      else
        out.push_back(digits[static_cast<size_t>(dc--)]);
    } else if (c == ',') {
      out.push_back(',');
      grouped = true;
    } else if (c == '.') {
      // Only the printed point is taken here: a picture with a point but no
      // decimals must not swallow a digit.
      if (digits[static_cast<size_t>(dc)] == '.') {
        if (significant) out.push_back('.');
        --dc;
      }
      fraction = false;
    } else {
      out.push_back(c);
    }
    --pc;
    if (pc < leadPos && dc >= 0) pc = grouped ? leadPos + 3 : leadPos;
    // A picture whose lead is its last place has nothing at lead + 3.
    if (pc >= static_cast<long>(sec.size())) pc = leadPos;
  }

  for (; pc >= 0; --pc) {
    const char c = sec[static_cast<size_t>(pc)];
    if (c != '#' && c != ',') out.push_back(c);
  }
  std::reverse(out.begin(), out.end());
  if (out.size() < field) out.insert(0, field - out.size(), ' ');
  const size_t minusComma = out.find("-,");
  if (minusComma != std::string::npos) out.replace(minusComma, 2, " -");
  m_text = std::move(out);
}

void CPictureNumber::TrimLeft() {
  if (m_text.size() < 2) return;
  const size_t first = m_text.find_first_not_of(' ');
  m_text.erase(0, first == std::string::npos ? m_text.size() : first);
}

std::string FormatMoney(double dollars) {
  CPictureNumber n(CPictureNumber::kMoneyPicture, CPictureNumber::kMoneyWidth, dollars);
  n.TrimLeft();
  return n.Str();
}
