/*
 * Shows and edits a private copy of the player's budget rows and stores its rates only on OK.
 * RunBudgetWindow copies the rows under the lock, hands them over with SetBudget before the dialog
 * starts, and after OK stores the rates and sends the budget. Inside the window, arrows and books
 * work on the same rows, and RefreshRows then recomputes the totals and redraws what depends on
 * them. Button presses reach Press from both OnCommand and OnMouse, and go on to the advice box or
 * to RunBook.
 */
#include "client/windows/budget_window.h"

#include <cstdio>
#include <cstring>

#include "client/core/game_controller.h"
#include "client/core/mirror_city.h"
#include "client/core/picture_number.h"
#include "client/windows/advice_dlg.h"
#include "client/windows/bonds_window.h"
#include "client/windows/ledger_books.h"
#include "engine/player.h"

using namespace budgetwin;
using plat::ui::Dialog;
using plat::ui::Notify;

namespace {

const char* const kButtonNames[2] = {"ADVICE", "BOOK"};

std::string Text4(const char* format, int year) {
  char b[64];
  std::snprintf(b, sizeof b, format, year);
  return b;
}

}  // namespace

CBudgetDlg::CBudgetDlg(MoneyLinks links) : m_links(std::move(links)) {
  // Ids run on from kFirstAdvice: the first eight are ADVICE and the next eight BOOK, so i = 9 is
  // the BOOK button 1209.
  for (int i = 0; i < 16; ++i) m_buttons[size_t(i)] = PictureButton(kFirstAdvice + i, m_links.dataDir, kButtonNames[i / 8]);
}

CBudgetDlg::~CBudgetDlg() = default;

void CBudgetDlg::OnInit(Dialog& d) {
  m_dlg = &d;
  // Without SetBudget before this call the window stays unfilled.
  if (m_rows == nullptr || m_links.city == nullptr) return;
  m_month = std::clamp(m_links.month, 0, 11);
  const uint8_t own = m_links.player ? m_links.player->GetNumber() : 0;
  std::string cityName;
  money::Totals contracts;
  {
    // The update thread runs the month on this city under these locks.
    PlayerEdit edit(m_links);
    m_year = int(m_links.city->GetStartYear()) + int(m_links.city->GetYearsElapsed());
    cityName = m_links.city->GetCityName();
    contracts = money::ContractsLine(m_links.city->GetContracts(), own, m_month);
  }
  d.SetText(kToDateCaption, Text4("%4d   To Date Expense", m_year));
  d.SetText(kEstimateCaption, Text4("%4d Year End Estimate", m_year));
  // The arrows hold no value of their own; OnCommand takes their up and down signals and the rates
  // live in m_rows.
  for (int arrow = money::kTaxArrow; arrow <= money::kTransportArrow; ++arrow) d.SetRange(arrow, 0, 0);
  d.SetText(kTitle, money::BudgetTitle(cityName, m_year, m_month));
  for (const PictureButton& b : m_buttons) b.Fit(d);
  d.Show(kContractsAdvice, false);
  d.Show(kContractsBook, false);

  m_totals = money::Recompute(m_rows, m_month);
  for (int line = money::kTaxes; line < money::kLineCount; ++line) ShowLine(money::Line(line));
  ShowValue(kContractsToDate, contracts.toDate);
  ShowValue(kContractsEstimate, contracts.estimate);
  // Added after Recompute, which replaces the totals as a whole.
  m_totals.toDate += contracts.toDate;
  m_totals.estimate += contracts.estimate;
  d.Invalidate(kBox1);
  d.Invalidate(kBox2);
}

void CBudgetDlg::ShowValue(int id, int64_t value) {
  if (m_dlg) m_dlg->SetText(id, std::to_string(value));
}

void CBudgetDlg::ShowLine(money::Line line) {
  if (!m_dlg || !m_rows) return;
  static constexpr int kRateOf[money::kLineCount] = {money::kTaxRate,     0, 0, money::kPoliceRate, money::kFireRate,
                                                     money::kHospitalRate, money::kEducationRate, money::kTransportRate};
  const money::LineValues v = money::LineOf(m_rows, line);
  if (v.hasRate) m_dlg->SetText(kRateOf[line], std::to_string(v.rate));
  ShowValue(kFirstToDate + line, v.toDate);
  ShowValue(kFirstEstimate + line, v.estimate);
}

// The argument is the id of a rate control, not a line number; an id with no case still updates
// the title and totals.
void CBudgetDlg::RefreshRows(int line) {
  if (!m_dlg || !m_rows || !m_links.city) return;
  m_dlg->SetText(kTitle, money::BudgetTitle(m_links.city->GetCityName(), m_year, m_month));
  // The contracts are not added again: after a refresh the totals are the rows'.
  m_totals = money::Recompute(m_rows, m_month);
  m_dlg->Invalidate(kBox1);
  m_dlg->Invalidate(kBox2);
  switch (line) {
    case money::kTaxRate: ShowLine(money::kTaxes); break;
    case money::kPoliceRate: ShowLine(money::kPolice); break;
    case money::kFireRate: ShowLine(money::kFire); break;
    case money::kHospitalRate: ShowLine(money::kHospital); break;
    case money::kEducationRate: ShowLine(money::kEducation); break;
    case money::kTransportRate: ShowLine(money::kTransport); break;
    case money::kBondsLineId: ShowLine(money::kBonds); break;
    default: break;
  }
}

void CBudgetDlg::OnCommand(Dialog& d, int id, Notify how) {
  if ((how == Notify::kLineUp || how == Notify::kLineDown) && m_rows) {
    // PressArrow names the rate control that changed, or gives 0, and then nothing is redrawn.
    if (const int line = money::PressArrow(m_rows, id, how == Notify::kLineUp)) RefreshRows(line);
    return;
  }
  if (how != Notify::kClicked) return;
  if (id >= kFirstAdvice && id <= kFirstBook + 7) {
    Press(id);
    return;
  }
  if (id == kContractsAdvice || id == kContractsBook) return;
  DialogHandler::OnCommand(d, id, how);
}

// An advice id is also the topic, so it is passed on unchanged. The advice dialog lives on the
// stack and lasts for the modal call only.
void CBudgetDlg::Press(int id) {
  if (!m_rows) return;
  if (id < kFirstBook) {
    CAdviceDlg advice(m_links, id, m_rows);
    if (m_links.modal) m_links.modal(advice::kTemplate, advice);
    return;
  }
  RunBook(id);
}

void CBudgetDlg::RunBook(int book) {
  switch (book) {
    case money::kTaxBook:
    case money::kEducationBook:
    case money::kTransportBook:
    case money::kServicePolice:
    case money::kServiceFire:
    case money::kServiceHospital: {
      CBookDlg dlg(m_links, book, m_rows, m_month);
      if (m_links.modal) m_links.modal(CBookDlg::TemplateOf(book), dlg);
      static constexpr int kLineOfBook[] = {money::kTaxRate, 0, 0, money::kPoliceRate, money::kFireRate,
                                            money::kHospitalRate, money::kEducationRate, money::kTransportRate};
      // Index 3 from kTaxBook gives the police rate. The zeros belong to ordinances and bonds,
      // which have their own cases below.
      RefreshRows(kLineOfBook[book - money::kTaxBook]);
      break;
    }
    case money::kTaxBook + 1:  // the ordinances
      if (m_links.ordinances) m_links.ordinances();
      break;
    case money::kTaxBook + 2: {  // the bonds
      CBondsDlg bonds(*this);
      if (m_links.modal) m_links.modal(CBondsDlg::kTemplate, bonds);
      // Bond changes have already been shown by CBondsDlg through its parent; this updates the
      // totals and the tax line.
      RefreshRows(money::kTaxRate);
      break;
    }
    default: break;
  }
}

void CBudgetDlg::OnMouse(Dialog& d, int id, const plat::ui::MouseEvent& e) {
  for (PictureButton& b : m_buttons) {
    if (b.Id() == id && b.Mouse(d, e)) {
      if (d.IsShown(id) && d.IsEnabled(id)) Press(id);
      return;
    }
  }
}

void CBudgetDlg::OnPaint(Dialog& d, int id, plat::ui::Painter& p, int width, int height) {
  for (const PictureButton& b : m_buttons) {
    if (b.Id() == id) {
      b.Paint(p);
      return;
    }
  }
  if (id == kBox1 || id == kBox2) {
    p.FillRect({0, 0, width, height}, {255, 255, 255});
    PaintMoney(id, p, width);
  }
  (void)d;
}

void CBudgetDlg::PaintMoney(int id, plat::ui::Painter& p, int width) {
  if (!m_dlg || !m_rows) return;
  const money::MoneyBox box = money::MoneyOf(m_totals, m_links.player ? m_links.player->GetFunds() : 0, m_month);
  const plat::ui::Rect me = m_dlg->ControlRect(id);
  // Right edges of the to-date and estimate columns in the box's own pixels.
  int toDate = m_dlg->ControlRect(kFirstToDate + money::kTransport).right - me.left;
  int estimate = m_dlg->ControlRect(kFirstEstimate + money::kTransport).right - me.left;
  // An edge outside the box falls back to the middle or the right side: with a width of 300, a
  // to-date edge of 340 becomes 150.
  if (toDate <= 0 || toDate > width) toDate = width / 2;
  if (estimate <= 0 || estimate > width) estimate = width;
  const int h = p.TextHeight("$");
  auto right = [&](int edge, int row, int64_t value, plat::ui::Rgb colour) {
    const std::string text = FormatMoney(double(value));
    p.SetTextColour(colour);
    // Right-aligned, two pixels short of the edge; with text 15 high, row 1 starts at y 17.
    p.Text(edge - p.TextWidth(text) - 2, 2 + row * h, text);
  };
  // In December the funds stand in the to-date column, in other months under the estimates.
  const int fundsColumn = box.december ? toDate : estimate;
  if (id == kBox1) {
    right(toDate, 0, box.cashToDate, kLedgerBlue);
    right(estimate, 1, box.cashEstimate, kLedgerRed);
    right(fundsColumn, 2, box.funds, {0, 0, 0});
  } else {
    right(fundsColumn, 0, box.endOfYear, {0, 0, 0});
  }
  p.SetTextColour({0, 0, 0});
}

// ---- Opening and closing ----

namespace {
bool g_open = false;
}  // namespace

bool BudgetWindowOpen() { return g_open; }

int RunBudgetWindow(MoneyLinks links, bool mainWindowMinimised) {
  if (mainWindowMinimised || g_open || links.player == nullptr) return 0;
  g_open = true;
  // One buffer serves every run; g_open keeps a second window from overwriting it while the first
  // is in use.
  static BudgetRecord copy[kBudgetRows];
  {
    // The month's simulation runs under the mirror's lock: the copy is whole.
    PlayerEdit edit(links);
    std::memcpy(copy, links.player->GetBudgetTableAddress()->Rows(), sizeof copy);
  }
  CBudgetDlg dlg(links);
  dlg.SetBudget(copy);
  const int result = links.modal ? links.modal(budgetwin::kTemplate, dlg) : 0;
  if (result == plat::ui::kIdOk && links.controller) {
    {
      PlayerEdit edit(links);
      // Only fieldB goes back; the other fields of the copy are dropped. The block ends the lock
      // before the budget is sent.
      for (int r = 0; r < kBudgetRows; ++r) links.player->SetBudgetFieldB(r, int32_t(copy[r].fieldB));
    }
    links.controller->SendBudget();
  }
  g_open = false;
  return result;
}
