/*
 * Draws three display panels into the city view from values that other code sets beforehand. The
 * setters just store, and a change becomes visible at the next Draw. Numbers are kept in atomics
 * and the text lines behind a mutex, so setting and drawing may happen on different threads. Lines
 * and text get their shadow by being drawn twice, first in black one pixel right and down, then in
 * colour on top.
 */
#include "client/view/panel_widgets.h"

#include "client/view/display_window.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A box outline 4 pixels wide from the base line y up to y - h.
void Bar(CCityView& w, int32_t x, int32_t y, int32_t h) {
  // A negative h puts the far edge below the base line, so negative demand hangs downward; an h of
  // 0 leaves a flat line.
  w.DrawLine(x, y, x + 4, y);
  w.DrawLine(x + 4, y, x + 4, y - h);
  w.DrawLine(x + 4, y - h, x, y - h);
  w.DrawLine(x, y - h, x, y);
}

}  // namespace

// ---- CCompassRose ----

CCompassRose::CCompassRose(int32_t left, int32_t top, int32_t, int32_t)
    : CStaticHotSpot(left, top, left + 130, top + 50) {
  // The order is that of the direction numbers, 0 to 3, because Draw uses the direction as the
  // index.
  const char* files[4] = {"Comp_n.bmp", "Comp_e.bmp", "Comp_s.bmp", "Comp_w.bmp"};
  for (size_t i = 0; i < 4; ++i) m_pictures[i] = LoadWidgetBitmap(files[i]);
}

uint32_t CCompassRose::Draw(CCityView& window, const ViewRect&) {
  // Loaded once, so the value that passes the range test is also the one used as the index.
  const int32_t d = m_direction.load();
  if (d < 0 || d > 3) return 0;
  BlitIntoWindow(window, m_pictures[size_t(d)].get(), m_left, m_top, true);
  return 0;
}

// ---- CDemandGauge ----

CDemandGauge::CDemandGauge(int32_t left, int32_t top, int32_t, int32_t)
    : CStaticHotSpot(left, top, left + kWidth, top + kHeight) {}

void CDemandGauge::SetDemands(int32_t residential, int32_t commercial, int32_t industrial) {
  m_residential.store(residential);
  m_commercial.store(commercial);
  m_industrial.store(industrial);
}

uint32_t CDemandGauge::Draw(CCityView& window, const ViewRect&) {
  const int32_t x = m_left;
  // The zero line lies halfway down, 30 pixels below the top, so demands of +2000 and -2000 just
  // reach the upper and lower edge.
  const int32_t m = m_top + (m_bottom - m_top) / 2;
  // A demand of 1000 gives 15 pixels up, and -500 gives 7 down, as -7.5 is cut toward zero.
  const int32_t bars[3] = {BarHeight(m_residential.load()), BarHeight(m_commercial.load()),
                           BarHeight(m_industrial.load())};
  const uint32_t colours[3] = {0x00FF00, 0x0000FF, 0xFFFF00};
  for (int i = 0; i < 3; ++i) {
    window.SetPenColour(kBlack, 1);
    Bar(window, x + 5 + 12 * i, m + 1, bars[i]);
    window.SetPenColour(colours[i], 1);
    Bar(window, x + 4 + 12 * i, m, bars[i]);
  }
  // Drawn after the bars so that the zero line covers their base edges.
  window.SetPenColour(kBlack, 1);
  window.DrawLine(x + 1, m + 1, x + 41, m + 1);
  window.SetPenColour(kWhite, 1);
  window.DrawLine(x, m, x + 40, m);
  const char* letters[3] = {"R", "C", "I"};
  window.SetTextColour(kBlack);
  for (int i = 0; i < 3; ++i) window.DrawText(letters[i], 0, x + 5 + 12 * i, m + 31);
  window.SetTextColour(kWhite);
  for (int i = 0; i < 3; ++i) window.DrawText(letters[i], 0, x + 4 + 12 * i, m + 30);
  return 0;
}

// ---- CPlayerInfoPanel ----

CPlayerInfoPanel::CPlayerInfoPanel(int32_t x, int32_t y) : CStaticHotSpot(x, y, x + 200, y + 150) {}

// A line has no value until it is first set, and Draw leaves it out till then.
void CPlayerInfoPanel::SetLine1(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_line1 = text;
}

void CPlayerInfoPanel::SetLine2(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_line2 = text;
}

std::optional<std::string> CPlayerInfoPanel::Line1() const {
  // The result is copied under the lock, so the caller can use it freely after later changes.
  std::lock_guard lock(m_mutex);
  return m_line1;
}

std::optional<std::string> CPlayerInfoPanel::Line2() const {
  std::lock_guard lock(m_mutex);
  return m_line2;
}

// The sign follows the dollar mark: -50 gives "Funds: $-50".
std::string CPlayerInfoPanel::FundsText(int32_t funds) { return "Funds: $" + std::to_string(funds); }

uint32_t CPlayerInfoPanel::Draw(CCityView& window, const ViewRect&) {
  // Held for both passes, so the shadow and the white text always come from the same lines; a
  // setter waits until the drawing is done.
  std::lock_guard lock(m_mutex);
  const std::string funds = FundsText(m_funds.load());
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t d = pass == 0 ? 1 : 0;
    window.SetTextColour(pass == 0 ? kBlack : kWhite);
    if (m_line1) window.DrawText(*m_line1, 0, m_left + d, m_top + d);
    if (m_line2) window.DrawText(*m_line2, 0, m_left + d, m_top + 25 + d);
    window.DrawText(funds, 0, m_left + d, m_top + 50 + d);
  }
  return 0;
}
