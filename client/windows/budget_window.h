// The budget window ("Budget", template 132): the local player's sixteen
// budget rows in nine lines, each with what was spent or earned so far this
// year and the estimate for the year, the tax rate and five funding levels
// on arrows, the year's cash flow and the funds. It works on a copy of the
// rows; Done writes the rates back into the player's record and sends the
// budget. Each line's Advice button opens the advisor's box, its Book button
// the line's monthly ledger.
#pragma once
#include <array>
#include <cstdint>

#include "client/windows/money_windows.h"

namespace budgetwin {

constexpr int kTemplate = 132;

constexpr int kDone = 1;
constexpr int kFirstAdvice = 1200;  // 1200-1207: Taxes .. Transportation
constexpr int kFirstBook = 1208;    // 1208-1215
constexpr int kContractsAdvice = 1216;
constexpr int kContractsBook = 1217;
constexpr int kTitle = 1184;
constexpr int kBox1 = 1185;  // the cash flow and the funds
constexpr int kBox2 = 1186;  // the funds at the end of the year
constexpr int kToDateCaption = 1282;
constexpr int kEstimateCaption = 1283;
constexpr int kFirstToDate = 1028;    // 1028-1035: Taxes .. Transportation
constexpr int kFirstEstimate = 1036;  // 1036-1043
constexpr int kContractsToDate = 1044;
constexpr int kContractsEstimate = 1045;

}  // namespace budgetwin

class CBudgetDlg : public plat::ui::DialogHandler {
 public:
  explicit CBudgetDlg(MoneyLinks links);
  ~CBudgetDlg() override;
  // The copy of the player's 16 rows the window works on (not owned).
  void SetBudget(BudgetRecord* rows) { m_rows = rows; }

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  void OnMouse(plat::ui::Dialog& d, int id, const plat::ui::MouseEvent& e) override;

  // Recomputes the estimates and totals and shows the line of one rate
  // control (or kBondsLineId for the Bonds line).
  void RefreshRows(int line);

  // What the bonds window takes from its parent.
  const MoneyLinks& Links() const { return m_links; }
  BudgetRecord* Rows() const { return m_rows; }
  int Month() const { return m_month; }
  const money::Totals& Totals() const { return m_totals; }
  plat::ui::Dialog* Window() const { return m_dlg; }

 private:
  void ShowLine(money::Line line);
  void ShowValue(int id, int64_t value);
  void Press(int id);
  void RunBook(int book);
  void PaintMoney(int id, plat::ui::Painter& p, int width);

  MoneyLinks m_links;
  BudgetRecord* m_rows = nullptr;
  plat::ui::Dialog* m_dlg = nullptr;
  int m_month = 0;
  int m_year = 0;
  money::Totals m_totals;
  std::array<PictureButton, 16> m_buttons;
};

// The Budget command: nothing while the main window is minimised or the
// window is open; else the player's rows are copied (under the mirror's
// lock, so never in the middle of a month's simulation), the window runs,
// and Done writes the 16 rates back and sends the budget. The window's
// result, 0 when it did not open.
int RunBudgetWindow(MoneyLinks links, bool mainWindowMinimised);
bool BudgetWindowOpen();
