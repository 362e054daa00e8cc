// The bonds window (template 121, no caption text) behind the budget
// window's Bonds book: the year's bond payments month by month, Issue Bond,
// Repay Bond (the oldest), and the bond summary (template 183). Every bond is
// worth $10,000 at the rate it was issued at. Issuing and repaying change the
// player's record at once and the budget window's copy of the Bonds row; the
// server learns the new bonds with the budget when the budget window closes
// with Done.
#pragma once
#include "client/windows/money_windows.h"

class CBudgetDlg;

class CBondsDlg : public plat::ui::DialogHandler {
 public:
  static constexpr int kTemplate = 121;
  enum ControlId : int { kRepay = 206, kIssue = 207, kShowBonds = 208, kFrame = 209, kFirstHeading = 316 };
  static constexpr const char* kCreditText =
      "Sorry, your city may not issue more bonds\nuntil your credit rating improves.\n";
  static constexpr const char* kEnoughText = "The City Council believes that 50 outstanding bonds are enough.\n";

  // The parent gives the copy, the city and the player.
  explicit CBondsDlg(CBudgetDlg& parent);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

  void OnIssueBond(plat::ui::Dialog& d);
  void OnRepayBond(plat::ui::Dialog& d);
  void OnShowBonds();

 private:
  void IssueBond(int32_t rate);
  void RepayBond();
  int Ask(const std::string& text, const std::string& caption, plat::ui::Buttons buttons);

  CBudgetDlg& m_parent;
  const MoneyLinks& m_links;
  LedgerGeometry m_geometry;
};

class CBondInfoDlg : public plat::ui::DialogHandler {
 public:
  static constexpr int kTemplate = 183;
  enum ControlId : int { kRating = 310, kTotal, kBankRate, kNextRate, kCityValue, kFirstColumn };
  explicit CBondInfoDlg(const MoneyLinks& links) : m_links(links) {}
  void OnInit(plat::ui::Dialog& d) override;

 private:
  const MoneyLinks& m_links;
};

// The player's worth as the city computes it (also kept in the player record).
int32_t PlayerWorth(const MoneyLinks& links);
