// The ordinances window in its three modes on the headless toolkit: the
// amounts and totals, which boxes can change, the ballot, the countdown of a
// vote, and what each mode sends.
#include "client/windows/ordinances.h"

#include <gtest/gtest.h>

#include "tests/client/windows/support/social_fixture.h"

namespace {

using namespace ordinances;
using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

// One message as the window sent it: its type and the four mask bytes, kept so a test can compare
// them after the dialog has closed.
struct SentMask {
  uint32_t type;
  std::array<uint8_t, 4> body;
};

class OrdinanceWindow : public ::testing::Test {
 protected:
  // Quiet is set before any test body runs, so every modal of the fixture runs with it on.
  OrdinanceWindow() : tk(loop, socialtest::ClientResources()) { tk.quiet = true; }
  ModalRunner Runner() {
    return [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
  }
  // The callback captures the fixture, so sends pile up in one list across several runs; a test
  // that counts them must clear the list or allow for the earlier ones.
  SendMask Recorder() {
    return [this](uint32_t type, const std::array<uint8_t, 4>& b) { sent.push_back({type, b}); };
  }
  // Fills a context with amounts that differ for each ordinance, so a mixed-up field shows. The
  // window is expected to show them divided by 75: ordinance 0 holds 750 and shows 10, ordinance
  // 15 holds -12000 and shows -160.
  COrdinancesDlg::Context With(COrdinancesDlg::Context c) {
    // Ordinance i earns 750 (i + 1) a year, the odd ones cost as much.
    for (int i = 0; i < kCount; ++i) c.player.values[size_t(i)] = (i % 2 ? -1 : 1) * 75 * 10 * (i + 1);
    // This is 33300, expected in the year-to-date field as 37, so here the divisor is 12 * 75 =
    // 900.
    c.player.ordinanceFieldC = 12 * 75 * 37;
    c.loop = &loop;
    // The clock reads the member at each call, so a test moves time by assigning now while the
    // dialog is open.
    c.clock = [this] { return now; };
    return c;
  }
  // The loop must stay declared before the toolkit: members are built in this order, and the
  // toolkit's constructor takes the loop.
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  std::vector<SentMask> sent;
  uint32_t now = 1000;
};

// The boxes run on without a gap, 1096 + i, but the amount fields do not: the first two are 1014
// and 1015, and from ordinance 2 on they are 6080 + (i - 2), which gives 6097 for 19. The mask
// goes out lowest byte first, so 0x000A0005 becomes 5, 0, 10, 0.
TEST(OrdinanceBoxes, TheTableOfBoxesAndFields) {
  EXPECT_EQ(BoxOf(0), 1096);
  EXPECT_EQ(BoxOf(19), 1115);
  EXPECT_EQ(AmountFieldOf(0), 1014);
  EXPECT_EQ(AmountFieldOf(1), 1015);
  EXPECT_EQ(AmountFieldOf(2), 6080);
  EXPECT_EQ(AmountFieldOf(19), 6097);
  EXPECT_STREQ(NameOf(4), "Volunteer Fire Dept.");
  EXPECT_EQ(MaskBody(0x000A0005u), (std::array<uint8_t, 4>{5, 0, 0x0A, 0}));
}

TEST_F(OrdinanceWindow, AProposalShowsTheAmountsAndSendsTheChosenSet) {
  // Sales tax (bit 0), gambling (2) and the carnival (15) are in force.
  const uint32_t current = 1u << 0 | 1u << 2 | 1u << 15;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Submit Ordinances to a Vote");
    EXPECT_TRUE(d.IsShown(kIdCancel));
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlYtdTotal), "37");
    EXPECT_TRUE(d.GetCheck(BoxOf(0)));
    EXPECT_EQ(d.GetText(AmountFieldOf(0)), "10");
    // Ordinance 1 has an amount of its own, but it is not in force, so its field stays at 0.
    EXPECT_EQ(d.GetText(AmountFieldOf(1)), "0");
    EXPECT_EQ(d.GetText(AmountFieldOf(2)), "30");
    EXPECT_EQ(d.GetText(AmountFieldOf(15)), "-160");
    // The first group sums the checked ordinances 0 and 2, 10 + 30; with the -160 of the
    // carnival's group the estimate is 40 - 160 = -120.
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlFinance), "40");
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlFinance + 3), "-160");
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlEstimate), "-120");
    // Unchecking gambling sets its field to 0 and lowers its group and the estimate.
    d.Command(BoxOf(2));
    EXPECT_EQ(d.GetText(AmountFieldOf(2)), "0");
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlFinance), "10");
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlEstimate), "-150");
    d.Command(BoxOf(5));  // the smoking ban, -60
    EXPECT_EQ(d.GetText(COrdinancesDlg::kCtlFinance + 1), "-60");
    d.Command(kIdOk);
  };
  COrdinancesDlg::Context ctx = With(ContextFor(Mode::kSubmit, current));
  EXPECT_EQ(RunOrdinances(Runner(), ctx, false, nullptr, Recorder()), kIdOk);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 131u);
  // The body carries the whole new set, not the changes: bit 2 is gone, bit 5 is new, and bits 0
  // and 15 stay as they were.
  EXPECT_EQ(sent[0].body, MaskBody(1u << 0 | 1u << 5 | 1u << 15));
  // Cancel sends nothing.
  tk.onModal = [&](HeadlessDialog& d) { d.Command(kIdCancel); };
  EXPECT_EQ(RunOrdinances(Runner(), ctx, false, nullptr, Recorder()), kIdCancel);
  EXPECT_EQ(sent.size(), 1u);
}

// Both masks matter here: the boxes start from the current one, and the proposed one decides which
// of them can change. Box 0 starts checked, box 3 unchecked, and box 7 is checked but locked.
TEST_F(OrdinanceWindow, AVoteChangesOnlyTheProposedOnesAndEndsAfterThirtySeconds) {
  const uint32_t current = 1u << 0 | 1u << 7;
  const uint32_t proposed = 1u << 0 | 1u << 3;
  int beeps = 0;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Cast Your Vote");
    EXPECT_FALSE(d.IsShown(kIdCancel));
    EXPECT_TRUE(d.IsEnabled(BoxOf(0)));
    EXPECT_TRUE(d.IsEnabled(BoxOf(3)));
    EXPECT_FALSE(d.IsEnabled(BoxOf(7)));
    // The junior sports (7) cannot be touched: its state goes in unchanged.
    d.Command(BoxOf(7));
    d.Command(BoxOf(0));
    d.Command(BoxOf(3));
    d.Command(kIdOk);
  };
  EXPECT_EQ(RunOrdinances(Runner(), With(ContextFor(Mode::kVote, current, proposed)), false, [&] { ++beeps; },
                          Recorder()),
            kIdOk);
  EXPECT_EQ(beeps, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 132u);
  // Toggling clears bit 0 and sets bit 3, while the command on the locked box 7 has no effect, so
  // its bit goes out still set.
  EXPECT_EQ(sent[0].body, MaskBody(1u << 3 | 1u << 7));

  // Left alone: the caption counts down and no ballot goes.
  sent.clear();
  std::vector<std::string> captions;
  tk.onModal = [&](HeadlessDialog& d) {
    auto& dlg = static_cast<COrdinancesDlg&>(d.Handler());
    const uint32_t start = now;
    // Time moves in steps of 100 ms. The limit of 31000 leaves room for the tick that closes the
    // window after 30 seconds, and still ends the loop if the window never closes.
    for (uint32_t t = 0; t <= 31000 && !d.Ended(); t += 100) {
      now = start + t;
      dlg.Tick(d);
      // Only a changed caption is stored, so the ten ticks within a second add one entry. The
      // empty check must come first, as back() on an empty vector is undefined.
      if (captions.empty() || captions.back() != d.GetText(plat::ui::kIdTitle)) captions.push_back(d.GetText(plat::ui::kIdTitle));
    }
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(dlg.TimerRunning());
  };
  EXPECT_EQ(RunOrdinances(Runner(), With(ContextFor(Mode::kVote, current, proposed)), false, nullptr, Recorder()),
            kIdCancel);
  EXPECT_TRUE(sent.empty());
  // Thirty captions count from 30 down to 1, at indexes 0 to 29, and one more follows before the
  // window ends.
  ASSERT_EQ(captions.size(), 31u);
  EXPECT_EQ(captions.front(), "ELECTION DAY! You have 30 seconds to vote.");
  EXPECT_EQ(captions[29], "ELECTION DAY! You have 1 seconds to vote.");

  // While the main window is minimised there is no election window.
  tk.modalsShown.clear();
  // The result is 0, neither OK nor Cancel, and the beep callback is passed to show that it stays
  // silent too: the count is still the 1 of the first vote.
  EXPECT_EQ(RunOrdinances(Runner(), With(ContextFor(Mode::kVote, current, proposed)), true, [&] { ++beeps; },
                          Recorder()),
            0);
  EXPECT_TRUE(tk.modalsShown.empty());
  EXPECT_EQ(beeps, 1);
}

TEST_F(OrdinanceWindow, TheResultsOnlyShow) {
  const uint32_t result = 1u << 2 | 1u << 19;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Voting Results");
    EXPECT_FALSE(d.IsShown(kIdCancel));
    for (int i = 0; i < kCount; ++i) {
      EXPECT_FALSE(d.IsEnabled(BoxOf(i))) << i;
      // The shift binds tighter than the mask, so this reads bit i of the result.
      EXPECT_EQ(d.GetCheck(BoxOf(i)), (result >> i & 1) != 0) << i;
    }
    EXPECT_FALSE(static_cast<COrdinancesDlg&>(d.Handler()).TimerRunning());
    d.Command(kIdOk);
    EXPECT_EQ(static_cast<COrdinancesDlg&>(d.Handler()).Result(), result) << "OK returns the shown mask";
  };
  EXPECT_EQ(RunOrdinances(Runner(), With(ContextFor(Mode::kResults, result)), false, nullptr, Recorder()), kIdOk);
  EXPECT_TRUE(sent.empty()) << "a ballot here would count in the next election";
}

}  // namespace
