// The advice box ("Advice", template 149) behind the budget window's Advice
// buttons: the advisor's picture for the button's topic and the one line of
// advice that the advisor chooses from the state of the city and of the
// player's budget copy.
#pragma once
#include "client/windows/money_windows.h"

namespace advice {
constexpr int kTemplate = 149;
constexpr int kText = 1140;
constexpr int kPicture = 1141;
constexpr int kDone = 2;
}  // namespace advice

class CAdviceDlg : public plat::ui::DialogHandler {
 public:
  // topic: the Advice button, 1200 (Taxes) to 1207 (Transportation).
  CAdviceDlg(const MoneyLinks& links, int topic, const BudgetRecord* rows);

  // The advisor's string id for the topic, 0 for a topic outside 1200-1207.
  static int32_t AdviceId(CClientCity& city, CPlayer* player, int topic, const BudgetRecord* rows);

  void OnInit(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  const plat::ui::IndexedFrame& Picture() const { return m_picture; }

 private:
  const MoneyLinks& m_links;
  int m_topic;
  const BudgetRecord* m_rows;
  plat::ui::IndexedFrame m_picture;
};
