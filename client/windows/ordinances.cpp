/*
 * Shows the ordinances as check boxes and turns them into a bit mask, in which bit i, box i and
 * name i belong to the same ordinance. ContextFor prepares the masks, and its caller adds the
 * player's values, the loop and the clock. RunOrdinances then runs the dialog and sends the mask
 * if the mode calls for it. Inside the dialog each click on a box recomputes the sums from the
 * controls, while in a vote a timer counts down and ends the window as a cancel.
 */
#include "client/windows/ordinances.h"

#include <algorithm>
#include <cstdio>

using plat::ui::Dialog;
using plat::ui::Notify;

namespace ordinances {

namespace {

// The order is fixed by the bit numbers and by the groups of four that Recompute adds up, so an
// entry cannot be moved on its own.
constexpr const char* kNames[kCount] = {
    "1% Sales Tax",        "1% Income Tax",     "Legalized Gambling",   "Parking Fines",
    "Volunteer Fire Dept.", "Public Smoking Ban", "Free Clinics",         "Junior Sports",
    "Pro-Reading Campaign", "Anti Drug Program", "CPR Training",         "Neighborhood Watch",
    "Tourist Advertising",  "Business Advertising", "City Beautification", "Annual Carnival",
    "Energy Conservation",  "Nuke Free",          "Shelters",             "Pollution",
};

}  // namespace

int BoxOf(int i) { return 1096 + i; }

// The fields' ids are not one run: 0 and 1 have their own, then 2 gives 6080 and 19 gives 6097.
int AmountFieldOf(int i) { return i == 0 ? 1014 : i == 1 ? 1015 : 6080 + (i - 2); }

const char* NameOf(int i) { return i >= 0 && i < kCount ? kNames[i] : ""; }

std::string CaptionOf(Mode mode) {
  switch (mode) {
    case Mode::kSubmit: return "Submit Ordinances to a Vote";
    case Mode::kResults: return "Voting Results";
    case Mode::kVote: return "Cast Your Vote";
  }
  return {};
}

COrdinancesDlg::~COrdinancesDlg() { StopTimer(); }

void COrdinancesDlg::StopTimer() {
  if (m_timer && m_ctx.loop) m_ctx.loop->CancelTimer(m_timer);
  m_timer = 0;
}

void COrdinancesDlg::OnInit(Dialog& d) {
  m_dialog = &d;
  m_opened = m_ctx.clock ? m_ctx.clock() : 0;
  // Whole-number division by 900 drops the fraction: 9000 shows 10, and 1799 shows 1.
  d.SetText(kCtlYtdTotal, std::to_string(m_ctx.player.ordinanceFieldC / (12 * 75)));
  if (m_ctx.mode == Mode::kVote && m_ctx.loop) {
    m_timer = m_ctx.loop->AddTimer(kTickMs, true, [this] { Tick(*m_dialog); });
  }
  for (int i = 0; i < kCount; ++i) {
    const uint32_t bit = 1u << i;
    d.SetCheck(BoxOf(i), (m_ctx.checked & bit) != 0);
    if (m_ctx.mode == Mode::kResults) d.Enable(BoxOf(i), false);
    // Only ordinances up for election can be changed; the others still show their present state.
    if (m_ctx.mode == Mode::kVote) d.Enable(BoxOf(i), (m_ctx.open & bit) != 0);
  }
  d.SetText(plat::ui::kIdTitle, CaptionOf(m_ctx.mode));
  if (m_ctx.mode != Mode::kSubmit) d.Show(plat::ui::kIdCancel, false);
  Recompute(d);
}

void COrdinancesDlg::Recompute(Dialog& d) {
  std::array<int64_t, 5> groups{};
  for (int i = 0; i < kCount; ++i) {
    const bool on = d.GetCheck(BoxOf(i));
    const int32_t amount = on ? YearlyAmount(i) : 0;
    d.SetText(AmountFieldOf(i), std::to_string(amount));
    // Four ordinances make a group: number 9 falls in group 9 / 4 = 2, shown in control 1277.
    // Amounts are added after their own rounding, so the sums match the fields: values of 140 and
    // 140 give 1 + 1 = 2, not 280 / 75 = 3.
    groups[size_t(i / 4)] += amount;
  }
  int64_t total = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    d.SetText(kCtlFinance + int(g), std::to_string(groups[g]));
    total += groups[g];
  }
  d.SetText(kCtlEstimate, std::to_string(total));
}

void COrdinancesDlg::Tick(Dialog& d) {
  const uint32_t now = m_ctx.clock ? m_ctx.clock() : 0;
  // Capped at 30 so that a late tick cannot show a negative count. After 12900 ms, 12 seconds have
  // passed and 18 are shown.
  const long elapsed = std::min<long>(long((now - m_opened) / 1000), kSeconds);
  char caption[64];
  std::snprintf(caption, sizeof caption, "ELECTION DAY! You have %ld seconds to vote.", kSeconds - elapsed);
  d.SetText(plat::ui::kIdTitle, caption);
  if (elapsed >= kSeconds) {
    StopTimer();
    // Running out of time counts as a cancel, so RunOrdinances sends no vote, whatever was
    // checked.
    d.End(plat::ui::kIdCancel);
  }
}

void COrdinancesDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id >= BoxOf(0) && id < BoxOf(kCount)) {
    if (how == Notify::kClicked) Recompute(d);
    return;
  }
  if (how != Notify::kClicked) return;
  if (id == plat::ui::kIdOk) {
    uint32_t mask = 0;
    for (int i = 0; i < kCount; ++i) {
      const uint32_t bit = 1u << i;
      // A disabled box takes its bit from the fallback, so a vote cannot alter an ordinance that
      // is not up for election.
      const bool on = d.IsEnabled(BoxOf(i)) ? d.GetCheck(BoxOf(i)) : (m_ctx.fallback & bit) != 0;
      if (on) mask |= bit;
    }
    m_result = mask;
    StopTimer();
    d.End(plat::ui::kIdOk);
  } else if (id == plat::ui::kIdCancel) {
    StopTimer();
    d.End(plat::ui::kIdCancel);
  }
}

COrdinancesDlg::Context ContextFor(Mode mode, uint32_t current, uint32_t proposed) {
  COrdinancesDlg::Context c;
  c.mode = mode;
  c.checked = current & kAllBits;
  c.fallback = current & kAllBits;
  // With current 0101 and proposed 0010, boxes 0 and 2 open checked but only box 1 can be changed;
  // checking it and pressing OK yields 0111.
  c.open = mode == Mode::kVote ? (proposed & kAllBits) : kAllBits;
  return c;
}

std::array<uint8_t, 4> MaskBody(uint32_t mask) {
  // Shifts fix the byte order whatever the machine's own: 0x00012345 becomes 45 23 01 00.
  return {uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16), uint8_t(mask >> 24)};
}

int RunOrdinances(const ModalRunner& run, COrdinancesDlg::Context context, bool minimised,
                  const std::function<void()>& beep, const SendMask& send) {
  const Mode mode = context.mode;
  if (mode != Mode::kSubmit) {
    if (minimised) return 0;
    if (beep) beep();
  }
  COrdinancesDlg dlg(context);
  const int result = run(COrdinancesDlg::kTemplate, dlg);
  if (result == plat::ui::kIdOk && send) {
    if (mode == Mode::kSubmit) send(kMsgPropose, MaskBody(dlg.Result()));
    if (mode == Mode::kVote) send(kMsgVote, MaskBody(dlg.Result()));
  }
  return result;
}

}  // namespace ordinances
