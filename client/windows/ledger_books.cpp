/*
 * Runs the window of one ledger book, whose kind is fixed by the mode given at construction.
 * LayoutOf turns the mode into control ids; OnInit uses them to fill in the rates and to measure
 * the columns, and OnPaint builds the table anew from the rows at each painting. An arrow press
 * goes through money::PressBookArrow, which writes straight into the caller's rows, so these must
 * stay alive as long as the dialog uses them. With null rows the book shows neither rates nor
 * table.
 */
#include "client/windows/ledger_books.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace {

const char* ServiceName(int mode) {
  switch (mode) {
    case money::kServicePolice: return "Police";
    case money::kServiceFire: return "Fire";
    case money::kServiceHospital: return "Hospital";
    default: return nullptr;
  }
}

}  // namespace

CBookDlg::CBookDlg(const MoneyLinks& links, int mode, BudgetRecord* rows, int month)
    : m_links(links), m_mode(mode), m_rows(rows), m_month(std::clamp(month, 0, 11)) {}

// The three service modes share template 150, and OnInit writes the service's name into it.
int CBookDlg::TemplateOf(int mode) {
  switch (mode) {
    case money::kTaxBook: return 151;
    case money::kEducationBook: return 152;
    case money::kTransportBook: return 153;
    default: return 150;
  }
}

// Ids count only within their own template: 1129 is a heading in the tax book and a rate in the
// transportation book. The lists rates and arrows run in parallel, arrow k belonging to rates[k],
// and PressBookArrow has to map the same ids to the same rows, as it does 1174 to row 1.
const CBookDlg::Layout& CBookDlg::LayoutOf(int mode) {
  static const Layout tax{1182, {1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131}, {{1176, 0}, {1177, 1}, {1178, 2}},
                          {1173, 1174, 1175}};
  static const Layout education{1171, {1135, 1136, 1137, 1138, 1139, 1140, 1141, 1142}, {{1169, 8}, {1170, 9}},
                                {1167, 1168}};
  static const Layout transport{1172,
                                {1145, 1146, 1147, 1148, 1149, 1150, 1151, 1152},
                                {{1179, 10}, {1180, 11}, {1129, 12}, {1016, 13}, {1017, 14}, {1134, 15}},
                                {1111, 1112, 1113, 1114, 1115, 1116}};
  static const Layout service{1134, {1119, 1120, 1121, 1122, 1123}, {}, {}};
  switch (mode) {
    case money::kTaxBook: return tax;
    case money::kEducationBook: return education;
    case money::kTransportBook: return transport;
    default: return service;
  }
}

void CBookDlg::ShowRates(Dialog& d) {
  if (!m_rows) return;
  for (auto [field, row] : LayoutOf(m_mode).rates) d.SetText(field, std::to_string(money::I32(m_rows[row].fieldB)));
}

void CBookDlg::OnInit(Dialog& d) {
  const Layout& l = LayoutOf(m_mode);
  if (const char* name = ServiceName(m_mode)) {
    d.SetText(1120, name);
    d.Show(1120, true);
  }
  for (int arrow : l.arrows) d.SetRange(arrow, 0, 0);
  ShowRates(d);
  m_geometry = LedgerGeometry::Measure(d, l.frame, l.headings);
}

void CBookDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (how == Notify::kLineUp || how == Notify::kLineDown) {
    if (m_rows && money::PressBookArrow(m_rows, m_mode, id, how == Notify::kLineUp)) {
      // The table shows the new rate at its next painting; the education
      // book rewrites both of its fields, the others the arrow's own.
      const Layout& l = LayoutOf(m_mode);
      for (size_t k = 0; k < l.arrows.size(); ++k) {
        if (m_mode != money::kEducationBook && l.arrows[k] != id) continue;
        d.SetText(l.rates[k].first, std::to_string(money::I32(m_rows[l.rates[k].second].fieldB)));
      }
    }
    // A press that changed nothing ends here too, so the base class does not see arrow
    // notifications.
    return;
  }
  DialogHandler::OnCommand(d, id, how);
}

void CBookDlg::OnPaint(Dialog&, int id, plat::ui::Painter& p, int, int) {
  if (id != LayoutOf(m_mode).frame || !m_rows) return;
  PaintLedger(p, money::BookLedger(m_rows, m_mode, m_month), m_geometry);
}
