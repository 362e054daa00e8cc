/*
 * Lets the player issue and repay bonds and shows the payments and a summary. OnCommand leads to a
 * handler that checks what is allowed, then to a step that asks and, on Yes, changes the player's
 * record and row 4 of the parent's budget rows together. The handler then has the parent recompute
 * its totals and repaints the ledger from that same row. The city and player records are shared
 * with the month's simulation, so changes to them are made under a PlayerEdit.
 */
#include "client/windows/bonds_window.h"

#include <cstdio>

#include "client/core/mirror_city.h"
#include "client/windows/budget_window.h"
#include "engine/player.h"

using plat::ui::Buttons;
using plat::ui::Dialog;
using plat::ui::Notify;

namespace {
std::string Percent(const char* format, int32_t rate) {
  char b[128];
  std::snprintf(b, sizeof b, format, rate);
  return b;
}
}  // namespace

// GetCityWorth leaves its result in the player's record, where it is read back; one PlayerEdit
// spans both steps. Without a city or player the worth is 0.
int32_t PlayerWorth(const MoneyLinks& links) {
  if (!links.city || !links.player) return 0;
  PlayerEdit edit(links);
  links.city->GetCityWorth(links.player->GetNumber());
  return links.player->GetValueCC4();
}

CBondsDlg::CBondsDlg(CBudgetDlg& parent) : m_parent(parent), m_links(parent.Links()) {}

void CBondsDlg::OnInit(Dialog& d) {
  m_geometry = LedgerGeometry::Measure(d, kFrame, {316, 317, 318, 319, 320});
}

// With no message box the answer is No, so nothing is issued or repaid.
int CBondsDlg::Ask(const std::string& text, const std::string& caption, Buttons buttons) {
  return m_links.messageBox ? m_links.messageBox(text, caption, buttons) : plat::ui::kIdNo;
}

void CBondsDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  switch (id) {
    case kIssue: OnIssueBond(d); break;
    case kRepay: OnRepayBond(d); break;
    case kShowBonds: OnShowBonds(); break;
    default: DialogHandler::OnCommand(d, id, how); break;
  }
}

void CBondsDlg::OnIssueBond(Dialog& d) {
  if (!m_links.player || !m_links.city) return;
  const int32_t worth = PlayerWorth(m_links);
  if (!money::CreditAllowsBond(m_links.player->GetBondCount(), worth)) {
    Ask(kCreditText, kFrameworkCaption, Buttons::kOk);
  } else {
    // The cap is applied while the figure is unsigned, so the cast cannot turn negative. An
    // economy figure of 6 gives a rate of 7, and 5000 gives 1001.
    IssueBond(int32_t(std::min<uint32_t>(m_links.city->m_nEconomy[0], 1000)) + 1);
  }
  m_parent.RefreshRows(money::kBondsLineId);
  d.Invalidate(kFrame);
}

void CBondsDlg::IssueBond(int32_t rate) {
  if (m_links.player->GetBondCount() >= money::kMaxBonds) {
    Ask(kEnoughText, kGameCaption, Buttons::kOk);
    return;
  }
  if (Ask(Percent("Current Rates are %d%%\nDo You Want to Issue the Bond?", rate), kGameCaption, Buttons::kYesNo) !=
      plat::ui::kIdYes)
    return;
  // Taken only after the question is answered, so the simulation is not held up while the box is
  // open.
  PlayerEdit edit(m_links);
  money::AddBond(*m_links.player, m_parent.Rows()[4], rate);
}

void CBondsDlg::OnRepayBond(Dialog& d) {
  if (!m_links.player) return;
  if (m_links.player->GetBondCount() < 1 || m_links.player->GetFunds() < money::kBondValue) {
    d.Flash();
    return;
  }
  RepayBond();
  m_parent.RefreshRows(money::kBondsLineId);
  d.Invalidate(kFrame);
}

void CBondsDlg::RepayBond() {
  if (m_links.player->GetBondCount() < 1) return;
  if (Ask(Percent("Oldest Bond Rate is %d%%\nDo You Want to Repay the Bond?", m_links.player->GetBond(0)), kFrameworkCaption,
          Buttons::kYesNo) != plat::ui::kIdYes)
    return;
  PlayerEdit edit(m_links);
  money::RemoveOldestBond(*m_links.player, m_parent.Rows()[4]);
}

void CBondsDlg::OnShowBonds() {
  CBondInfoDlg info(m_links);
  if (m_links.modal) m_links.modal(CBondInfoDlg::kTemplate, info);
}

void CBondsDlg::OnPaint(Dialog&, int id, plat::ui::Painter& p, int, int) {
  if (id != kFrame || !m_parent.Rows()) return;
  PaintLedger(p, money::BondLedger(m_parent.Rows()[4], m_parent.Month()), m_geometry);
}

void CBondInfoDlg::OnInit(Dialog& d) {
  if (!m_links.player || !m_links.city) return;
  const int32_t worth = PlayerWorth(m_links);
  int32_t rates[money::kMaxBonds] = {};
  int32_t count = 0;
  {
    PlayerEdit edit(m_links);
    // The clamp keeps the loop within rates, and count and rates are read under one lock so that
    // they agree. Only the low byte of a rate is kept: 263 becomes 7.
    count = std::clamp(m_links.player->GetBondCount(), 0, money::kMaxBonds);
    for (int32_t i = 0; i < count; ++i) rates[i] = m_links.player->GetBond(i) & 0xFF;
  }
  const money::BondSummary s =
      money::SummaryOf(count, rates, worth, int32_t(std::min<uint32_t>(m_links.city->m_nEconomy[0], 1000)));
  d.SetText(kRating, s.rating);
  d.SetText(kTotal, s.total);
  d.SetText(kBankRate, s.bankRate);
  d.SetText(kNextRate, s.nextRate);
  d.SetText(kCityValue, s.cityValue);
  for (int c = 0; c < 4; ++c) d.SetText(kFirstColumn + c, s.columns[size_t(c)]);
}
