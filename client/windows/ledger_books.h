// The ledger books behind the budget window's Book buttons: one line of the
// budget month by month for the current year, the months that have passed
// from the record in blue, the others estimated from the current base and
// rate in red, with a running total. The tax (151), education (152) and
// transportation (153) books also change their rates on arrows, in the
// budget window's copy; the service book (150) shows police, fire or
// hospital. The books have no caption text.
#pragma once
#include "client/windows/money_windows.h"

class CBookDlg : public plat::ui::DialogHandler {
 public:
  // mode: the Book button (money::BookMode); rows: the budget window's copy.
  CBookDlg(const MoneyLinks& links, int mode, BudgetRecord* rows, int month);
  static int TemplateOf(int mode);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

  int Mode() const { return m_mode; }

 private:
  struct Layout {
    int frame;
    std::vector<int> headings;
    std::vector<std::pair<int, int>> rates;  // rate field, row
    std::vector<int> arrows;
  };
  static const Layout& LayoutOf(int mode);
  void ShowRates(plat::ui::Dialog& d);

  MoneyLinks m_links;
  int m_mode;
  BudgetRecord* m_rows;
  int m_month;
  LedgerGeometry m_geometry;
};
