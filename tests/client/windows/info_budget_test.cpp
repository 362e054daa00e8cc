// The own industry rates dragged on the City Info window's Industry page
// travel with the player's budget at the end of the month, through a client
// core on a scripted server link.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>

#include "client/view/city_view_state.h"
#include "client/windows/info_dialog.h"
#include "net/message_types.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/client/windows/support/info_fixture.h"

namespace {

using namespace infowin;
using plat::ui::MouseKind;

class InfoBudgetTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(1, "Ann");
    std::string error;
    ASSERT_TRUE(res.LoadFile(infotest::DataDir() / "ui" / "client.ui", &error)) << error;
    Open([](CPlayer& p) { p.SetBudgetChanged(true); });
  }
  // The window as the main window connects it, with this budgetChanged.
  void Open(std::function<void(CPlayer&)> budgetChanged) {
    dlg.reset();
    Links links;
    links.city = &mirror();
    links.view = &view;
    links.game = &core->Game();
    links.ownPlayer = [this] { return core->Game().OwnPlayer(); };
    links.budgetChanged = std::move(budgetChanged);
    links.colours = colours.data();
    links.dataDir = infotest::DataDir();
    links.mirrorLock = &mirror().Mutex();
    links.auxLock = &core->AuxLock();
    info = std::make_unique<CInfoDialog>(std::move(links));
    dlg = std::make_unique<plat::ui::HeadlessDialog>(*res.Dialog(kTemplate), *info, res);
    info->OnInit(*dlg);
  }
  // The SetBudget records of the bundles sent since the last look.
  std::vector<std::vector<uint8_t>> BudgetsSent() {
    std::vector<std::vector<uint8_t>> out;
    for (const coretest::Sent& s : TakeSent()) {
      if (s.type != MSG_COMMAND_BUNDLE) continue;
      uint32_t n = 0;
      std::memcpy(&n, s.body.data(), 4);
      size_t at = 4;
      for (uint32_t i = 0; i < n && at + 12 <= s.body.size(); ++i) {
        uint32_t type = 0, length = 0;
        std::memcpy(&type, s.body.data() + at, 4);
        std::memcpy(&length, s.body.data() + at + 8, 4);
        if (type == MSG_SET_BUDGET) out.emplace_back(s.body.begin() + long(at + 12), s.body.begin() + long(at + 12 + length));
        at += 12 + length;
      }
    }
    return out;
  }

  std::vector<PaletteQuad> colours = infotest::GameColours();
  plat::ui::Resources res;
  CityViewState view;
  std::unique_ptr<CInfoDialog> info;
  std::unique_ptr<plat::ui::HeadlessDialog> dlg;
};

TEST_F(InfoBudgetTest, DraggedRatesLeaveWithTheBudgetAtTheEndOfTheMonth) {
  CPlayer* own = core->Game().OwnPlayer();
  ASSERT_NE(own, nullptr);
  dlg->Select(kTabs, kTabIndustry);
  dlg->Command(kRadio2);  // Tax Rates
  dlg->Mouse(kPicture, {MouseKind::kLeftDown, 192, 3 * 256 / 11 + 4, 0, true});  // Food
  dlg->Mouse(kPicture, {MouseKind::kMove, 256, 200, 0, true});
  dlg->Mouse(kPicture, {MouseKind::kLeftUp, 256, 200, 0, false});
  const int16_t* rates = own->GetBudgetTableAddress()->m_rates;
  EXPECT_EQ(rates[3], 20);
  EXPECT_TRUE(own->IsBudgetChanged());

  // Nothing leaves before the month ends; then the budget is queued and goes
  // with the client's commands when the server ends the input.
  Serve(MSG_END_OF_COMMANDS, hosttest::Body().U32(0));
  EXPECT_TRUE(BudgetsSent().empty());
  Serve(MSG_END_EOM_UPDATE, hosttest::Body().U32(0xFF));
  EXPECT_FALSE(own->IsBudgetChanged());
  Serve(MSG_END_OF_COMMANDS, hosttest::Body().U32(0));
  const auto budgets = BudgetsSent();
  ASSERT_EQ(budgets.size(), 1u);
  ASSERT_EQ(budgets[0].size(), kSetBudgetBytes);
  int16_t sent[kBudgetRates];
  std::memcpy(sent, budgets[0].data() + 256, sizeof sent);
  for (int i = 0; i < kBudgetRates; ++i) EXPECT_EQ(sent[i], rates[i]) << i;
  EXPECT_EQ(sent[3], 20);
  uint32_t industrial = 0;
  std::memcpy(&industrial, budgets[0].data() + 16 * kIndustrialTaxRow + 4, 4);
  EXPECT_EQ(industrial, uint32_t(own->GetBudgetFieldB(kIndustrialTaxRow)));

  // The next month has nothing new to send.
  Serve(MSG_END_EOM_UPDATE, hosttest::Body().U32(0xFF));
  Serve(MSG_END_OF_COMMANDS, hosttest::Body().U32(0));
  EXPECT_TRUE(BudgetsSent().empty());
}

// The update thread runs the month on the mirror and the own budget under
// the mirror's and the players' locks: a dragged rate is written under both.
TEST_F(InfoBudgetTest, ADraggedRateIsWrittenUnderTheLocksTheMonthRunsUnder) {
  CPlayer* own = core->Game().OwnPlayer();
  ASSERT_NE(own, nullptr);
  auto heldElsewhere = [](std::recursive_mutex& m) {
    return std::async(std::launch::async, [&m] {
             if (!m.try_lock()) return true;
             m.unlock();
             return false;
           }).get();
  };
  bool mirrorHeld = false, auxHeld = false;
  int calls = 0;
  Open([&](CPlayer& p) {
    ++calls;
    mirrorHeld = heldElsewhere(mirror().Mutex());
    auxHeld = heldElsewhere(core->AuxLock());
    p.SetBudgetChanged(true);
  });
  dlg->Select(kTabs, kTabIndustry);
  dlg->Command(kRadio2);
  dlg->Mouse(kPicture, {MouseKind::kLeftDown, 192, 3 * 256 / 11 + 4, 0, true});
  dlg->Mouse(kPicture, {MouseKind::kLeftUp, 192, 3 * 256 / 11 + 4, 0, false});
  ASSERT_EQ(calls, 1);
  EXPECT_TRUE(mirrorHeld);
  EXPECT_TRUE(auxHeld);
  // And let go after.
  EXPECT_FALSE(heldElsewhere(mirror().Mutex()));
  EXPECT_FALSE(heldElsewhere(core->AuxLock()));
}

}  // namespace
