// The budget window, its books, the bonds windows, the advice box, Write
// Check's dialog and the cost table editor as a player uses them, on the
// headless toolkit over a client core on a scripted link.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "client/core/mirror_city.h"
#include "client/core/picture_number.h"
#include "client/windows/advice_dlg.h"
#include "client/windows/bonds_window.h"
#include "client/windows/budget_window.h"
#include "client/windows/cost_database_dlg.h"
#include "client/windows/ledger_books.h"
#include "client/windows/transfer_funds_dlg.h"
#include "engine/player.h"
#include "net/message_types.h"
#include "platform/byte_io.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using coretest::Body;
using coretest::CoreTest;
using plat::ui::HeadlessDialog;
using plat::ui::MouseEvent;
using plat::ui::MouseKind;
using plat::ui::Notify;

// Drives the money dialogs through scripts that stand in for the player. A test fills the player's
// budget record and the mirrored city, sets a callback on the headless toolkit, and starts a
// window; the callback then runs while each dialog is open, including those opened from inside
// another. It presses controls and reads texts, and afterwards the test checks the player's
// record, the message boxes and the command bundle sent to the server. Budget windows work on a
// copy, so the order matters: the record is compared before and after Done. The grant rules and
// the cost table editor need no client and are tested without the fixture.
const fs::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

// Keeps what was drawn: texts with their place and colour, pictures.
struct Drawn {
  std::string text;
  int x, y;
  plat::ui::Rgb colour;
};
// Text keeps the colour set last, so each recorded string carries the colour it was drawn in.
// Widths are a fixed 6 pixels a character, which lets a test work out a right edge as x + 6 *
// length: "$20,000" is 42 wide.
class RecordingPainter : public plat::ui::Painter {
 public:
  plat::ui::Rgb Background() const override { return {212, 208, 200}; }
  void FillRect(const plat::ui::Rect&, plat::ui::Rgb) override {}
  void Line(int, int, int, int) override {}
  void Text(int x, int y, const std::string& text) override { texts.push_back({text, x, y, colour}); }
  int TextHeight(const std::string&) const override { return 10; }
  void SetTextColour(plat::ui::Rgb c) override { colour = c; }
  int TextWidth(const std::string& text) const override { return 6 * int(text.size()); }
  void Picture(int, int, const plat::ui::IndexedFrame& p) override { pictures.push_back({p.width, p.height}); }
  std::vector<Drawn> texts;
  std::vector<std::pair<int, int>> pictures;
  plat::ui::Rgb colour{0, 0, 0};
};

// Buttons drawn by the windows themselves react to the mouse, so a click is a press and a release
// at the same point. If the click opens a modal dialog, that dialog has run and ended before this
// returns.
void Click(HeadlessDialog& d, int id) {
  d.Mouse(id, MouseEvent{MouseKind::kLeftDown, 2, 2, 0, true});
  d.Mouse(id, MouseEvent{MouseKind::kLeftUp, 2, 2, 0, false});
}

// Gives each test a logged-in player 1 with known funds and budget rows, a second player Bob, and
// a MoneyLinks whose callbacks lead back to the toolkit and the fixture. Tests change the links or
// the record first and then run a window.
class MoneyWindows : public CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(1, "Ann");
    Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 5000));
    // The own player exists once the login has been served; every later line of the setup writes
    // through this pointer, hence the assertion.
    own = core->Game().OwnPlayer();
    ASSERT_NE(own, nullptr);
    mirror().SetCityName("Saltmere");
    // The year shown is start plus elapsed, 1900 + 3 = 1903, and months count from 0, so month 2
    // is March.
    mirror().SetStartYear(1900);
    mirror().SetYearsElapsed(3);
    mirror().SetMonth(2);
    own->SetFunds(20000);
    BudgetRecord* rows = own->GetBudgetTableAddress()->Rows();
    for (int r = 0; r < kBudgetRows; ++r) {
      // Rows are cleared before the default rates go in, so that nothing the login left behind
      // reaches the sums. The tests rely on defaults of 7 for the tax rows and 100 for police.
      rows[r] = BudgetRecord{};
      rows[r].fieldB = DefaultBudgetRowValue(r);
    }
    rows[0].fieldA = 300;  // residential: 300 x 7 a month
    // With 4500 booked, the to-date column shows 4500 / 900 = 5. The estimate adds nine months of
    // 2100: (18900 + 4500) / 900 = 26.
    rows[0].fieldC = 900 * 5;
    rows[5].fieldA = 3;    // police: 3 x 100 a month
    // Expenses are shown negative and divided by 12, so 600 booked reads as -50.
    rows[5].fieldC = 600;

    tk.quiet = true;
    links.city = &mirror();
    links.adviceCity = &city();
    links.player = own;
    links.controller = &controller();
    links.cityLock = &core->CityLock();
    links.mirrorLock = &mirror().Mutex();
    links.auxLock = &core->AuxLock();
    // Nested dialogs go through the same toolkit, so one onModal callback sees all of them and has
    // to tell them apart by template.
    links.modal = [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
    links.messageBox = [this](const std::string& t, const std::string& c, plat::ui::Buttons b) {
      return tk.MessageBox(t, c, b);
    };
    links.ordinances = [this] { ++ordinances; };
    links.dataDir = kData;
    // The window takes its month from here; MoneyBoxes changes this value alone and leaves the
    // mirror's month as it is.
    links.month = 2;
  }

  // The one SetBudget the client sends at the server's end of commands.
  std::vector<uint8_t> SentBudget() {
    // Commands are held back until the server ends its own, so this message is what makes the
    // client send its bundle. Without it there would be nothing to read.
    Serve(MSG_END_OF_COMMANDS, Body().U32(0));
    for (const coretest::Sent& s : TakeSent()) {
      if (s.type != MSG_COMMAND_BUNDLE) continue;
      // A bundle is a 32-bit count followed by the commands. Each has a 12-byte header with the
      // type at 0 and the body length at 8, then the body.
      const uint32_t n = bytes::LoadLE32(s.body.data());
      size_t at = 4;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t type = bytes::LoadLE32(s.body.data() + at), len = bytes::LoadLE32(s.body.data() + at + 8);
        if (type == MSG_SET_BUDGET) return {s.body.begin() + long(at + 12), s.body.begin() + long(at + 12 + len)};
        // Steps over header and body alike: a 332-byte budget command moves the position by 344.
        at += 12 + len;
      }
    }
    // An empty result means no budget command was sent, which is what the Cancel test looks for.
    return {};
  }

  plat::EventLoop loop;
  // The toolkit is built on the loop, so the loop is declared first and destroyed last.
  plat::ui::HeadlessToolkit tk{loop, ClientResources()};
  MoneyLinks links;
  CPlayer* own = nullptr;
  int ordinances = 0;
};

TEST_F(MoneyWindows, BudgetShowsTheLinesAndDoneSendsTheRates) {
  // Two bonds with different rates make the count and the order of the bond bytes visible in the
  // sent body.
  own->SetBondCount(2);
  own->SetBond(0, 8);
  own->SetBond(1, 12);
  // The callback plays the player while RunBudgetWindow is still running. An ASSERT in it leaves
  // the callback only, not the test.
  tk.onModal = [&](HeadlessDialog& d) {
    ASSERT_EQ(d.TemplateId(), budgetwin::kTemplate);
    EXPECT_EQ(d.GetText(budgetwin::kTitle), "Saltmere\n1903 Budget\nMarch 1903");
    EXPECT_EQ(d.GetText(budgetwin::kToDateCaption), "1903   To Date Expense");
    EXPECT_EQ(d.GetText(budgetwin::kEstimateCaption), "1903 Year End Estimate");
    EXPECT_EQ(d.GetText(money::kTaxRate), "7");
    EXPECT_EQ(d.GetText(budgetwin::kFirstToDate + money::kTaxes), "5");
    // 9 months of 2100 to come and 4500 booked, over 900.
    EXPECT_EQ(d.GetText(budgetwin::kFirstEstimate + money::kTaxes), std::to_string((9 * 2100 + 4500) / 900));
    EXPECT_EQ(d.GetText(money::kPoliceRate), "100");
    EXPECT_EQ(d.GetText(budgetwin::kFirstToDate + money::kPolice), std::to_string(600 / -12));
    EXPECT_FALSE(d.IsShown(budgetwin::kContractsAdvice));
    // One arrow step is 1 for taxes and 5 for police: 7 goes to 9 in two steps, 100 to 95 in one.
    d.Command(money::kTaxArrow, Notify::kLineUp);
    d.Command(money::kTaxArrow, Notify::kLineUp);
    d.Command(money::kPoliceArrow, Notify::kLineDown);
    EXPECT_EQ(d.GetText(money::kTaxRate), "9");
    EXPECT_EQ(d.GetText(money::kPoliceRate), "95");
    EXPECT_EQ(own->GetBudgetFieldB(0), 7) << "the record waits for Done";
    d.Command(budgetwin::kDone);
  };
  EXPECT_EQ(RunBudgetWindow(links, false), plat::ui::kIdOk);
  EXPECT_EQ(own->GetBudgetFieldB(0), 9);
  // The single Taxes line stands for several rows, so its new rate has to reach more than row 0.
  EXPECT_EQ(own->GetBudgetFieldB(1), 9);
  EXPECT_EQ(own->GetBudgetFieldB(5), 95);
  EXPECT_EQ(own->GetBudgetFieldA(0), 300) << "only the rates are written back";

  // The body, byte for byte, from the live record as Done found it.
  std::vector<uint8_t> want(332, 0);
  // A row takes 16 bytes, four little-endian 32-bit fields in the order A, B, C, D. Bytes that no
  // line below fills are expected to be zero.
  for (int r = 0; r < kBudgetRows; ++r) {
    bytes::StoreLE32(want.data() + 16 * r, uint32_t(own->GetBudgetFieldA(r)));
    bytes::StoreLE32(want.data() + 16 * r + 4, uint32_t(own->GetBudgetFieldB(r)));
    bytes::StoreLE32(want.data() + 16 * r + 8, uint32_t(own->GetBudgetFieldC(r)));
    bytes::StoreLE32(want.data() + 16 * r + 12, uint32_t(own->GetBudgetFieldD(r)));
  }
  // The rates follow the rows from byte 256, two bytes each, and are expected to count up from 7.
  // The bond count takes four bytes at 278, and each bond one byte from 282.
  for (int i = 0; i < kBudgetRates; ++i) bytes::StoreLE16(want.data() + 256 + 2 * i, uint16_t(7 + i));
  bytes::StoreLE32(want.data() + 278, 2);
  want[282] = 8;
  want[283] = 12;
  const std::vector<uint8_t> sent = SentBudget();
  // The size is settled first, because the loop below reads want at each index of sent.
  ASSERT_EQ(sent.size(), 332u);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], want[i]) << "byte " << i;
}

TEST_F(MoneyWindows, CancelChangesNothingAndSendsNothing) {
  tk.onModal = [&](HeadlessDialog& d) {
    d.Command(money::kTaxArrow, Notify::kLineUp);
    // The close box counts as Cancel, so the raised rate is dropped together with the window's
    // copy.
    d.Close();
  };
  EXPECT_EQ(RunBudgetWindow(links, false), plat::ui::kIdCancel);
  EXPECT_EQ(own->GetBudgetFieldB(0), 7);
  EXPECT_TRUE(SentBudget().empty());
  // Minimised: nothing opens.
  tk.modalsShown.clear();
  EXPECT_EQ(RunBudgetWindow(links, true), 0);
  EXPECT_TRUE(tk.modalsShown.empty());
}

TEST_F(MoneyWindows, MoneyBoxes) {
  // March and December differ: in the last month nothing is left to estimate, so the year-end sum
  // is built on the to-date total instead of the estimate.
  for (int month : {2, 11}) {
    links.month = month;
    tk.onModal = [&](HeadlessDialog& d) {
      // The totals come from the running dialog itself, so the test checks how they are laid out
      // and coloured, not how they were added up.
      auto& budget = static_cast<CBudgetDlg&>(d.Handler());
      RecordingPainter box1, box2;
      const plat::ui::Rect r1 = d.ControlRect(budgetwin::kBox1);
      d.Paint(budgetwin::kBox1, box1, r1.Width(), r1.Height());
      d.Paint(budgetwin::kBox2, box2, r1.Width(), r1.Height());
      ASSERT_EQ(box1.texts.size(), 3u);
      ASSERT_EQ(box2.texts.size(), 1u);
      EXPECT_EQ(box1.texts[0].text, FormatMoney(double(budget.Totals().toDate)));
      EXPECT_EQ(box1.texts[0].colour, (plat::ui::Rgb{0, 0, 255}));
      EXPECT_EQ(box1.texts[1].colour, (plat::ui::Rgb{255, 0, 0}));
      EXPECT_EQ(box1.texts[2].text, "$20,000");
      // Numbers are right-aligned, so columns are compared by their right edges. Comparing x would
      // fail as soon as two amounts differ in length.
      const int toDateEnd = box1.texts[0].x + 6 * int(box1.texts[0].text.size());
      const int estimateEnd = box1.texts[1].x + 6 * int(box1.texts[1].text.size());
      EXPECT_LT(toDateEnd, estimateEnd);
      const int fundsEnd = box1.texts[2].x + 6 * int(box1.texts[2].text.size());
      // The funds stand under the column they are added to: to date in December, the estimate in
      // March.
      EXPECT_EQ(fundsEnd, month == 11 ? toDateEnd : estimateEnd) << "month " << month;
      // Year-end funds are the present 20000 plus the total of the column chosen for the month.
      const int64_t end = 20000 + (month == 11 ? budget.Totals().toDate : budget.Totals().estimate);
      EXPECT_EQ(box2.texts[0].text, FormatMoney(double(end)));
      d.End(plat::ui::kIdCancel);
    };
    RunBudgetWindow(links, false);
  }
}

TEST_F(MoneyWindows, BooksChangeTheCopyAndTheWindowShowsIt) {
  std::vector<std::string> lines;
  tk.onModal = [&](HeadlessDialog& d) {
    if (d.TemplateId() == budgetwin::kTemplate) {
      // The tax book opens, is filled in by the 151 branch below and closes, all within this
      // click.
      Click(d, money::kTaxBook);
      // The average of the three tax rates is rounded to the nearest whole: 35 / 3 gives 11, where
      // plain division of 34 would also give 11 but 35 would be needed for a mean ending in two
      // thirds.
      EXPECT_EQ(d.GetText(money::kTaxRate), "11") << "the Taxes line follows the book: (20 + 8 + 6 + 1) / 3";
      Click(d, money::kServicePolice);
      Click(d, money::kTaxBook + 1);  // the ordinances: the main window's command
      d.Command(budgetwin::kDone);
      return;
    }
    if (d.TemplateId() == 151) {
      EXPECT_EQ(d.GetText(1176), "7");
      // Fifteen steps from 7 would reach 22, so the upper limit has to stop the last two.
      for (int i = 0; i < 15; ++i) d.Command(1173, Notify::kLineUp);  // held at 20
      d.Command(1174, Notify::kLineUp);
      d.Command(1175, Notify::kLineDown);
      EXPECT_EQ(d.GetText(1176), "20");
      EXPECT_EQ(d.GetText(1177), "8");
      EXPECT_EQ(d.GetText(1178), "6");
      RecordingPainter p;
      d.Paint(1182, p, 400, 240);
      ASSERT_FALSE(p.texts.empty());
      EXPECT_EQ(p.texts.front().text, "Jan");
      EXPECT_EQ(p.texts.front().colour, (plat::ui::Rgb{0, 0, 255}));
      // Months already booked are drawn in blue, months still to come in red.
      EXPECT_EQ(p.texts.back().colour, (plat::ui::Rgb{255, 0, 0})) << "December is an estimate in March";
      // OK hands the three rates to the budget window's copy; the player's record gets them when
      // that window is ended with Done.
      d.Command(plat::ui::kIdOk);
      return;
    }
    if (d.TemplateId() == 150) {
      EXPECT_EQ(d.GetText(1120), "Police");
      RecordingPainter p;
      d.Paint(1134, p, 400, 240);
      for (const Drawn& t : p.texts) {
        std::string f = t.text;
        // For a text of blanks alone the search finds nothing and this erase empties the string;
        // the next erase then starts at npos + 1, which wraps to 0, and does no harm to it.
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        lines.push_back(f);
      }
      d.Command(plat::ui::kIdOk);
      return;
    }
    // A dialog that no branch expects fails the test and names its template.
    ADD_FAILURE() << "template " << d.TemplateId();
  };
  RunBudgetWindow(links, false);
  // Each tax row keeps its own rate from the book. The average of 11 on the Taxes line is for
  // display and must not overwrite them on Done.
  EXPECT_EQ(own->GetBudgetFieldB(0), 20);
  EXPECT_EQ(own->GetBudgetFieldB(1), 8);
  EXPECT_EQ(own->GetBudgetFieldB(2), 6);
  EXPECT_EQ(ordinances, 1);
  // April's police line: 3 x 100 a month, nothing carried from the empty records.
  ASSERT_GE(lines.size(), 20u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Apr"), lines.end());
  // 300 a month over -12 gives the -25 expected in April's line.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-25"), lines.end());
}

TEST_F(MoneyWindows, BondsIssueRepayAndTheSummary) {
  std::vector<std::string> summary;
  int step = 0;
  tk.onMessage = [&](const plat::ui::MessageRecord& m) {
    // Answers Yes to each question and OK to the rest, so both the issue and the repayment go
    // through.
    return m.buttons == plat::ui::Buttons::kYesNo ? plat::ui::kIdYes : plat::ui::kIdOk;
  };
  tk.onModal = [&](HeadlessDialog& d) {
    if (d.TemplateId() == budgetwin::kTemplate) {
      Click(d, money::kTaxBook + 2);
      // The bond was issued and repaid while the bonds window was open, so the line is back at 0
      // when control returns here.
      EXPECT_EQ(d.GetText(budgetwin::kFirstToDate + money::kBonds), "0");
      d.Command(budgetwin::kDone);
      return;
    }
    if (d.TemplateId() == CBondsDlg::kTemplate) {
      d.Command(CBondsDlg::kRepay);  // no bond yet: the window flashes
      EXPECT_EQ(d.Flashes(), 1);
      d.Command(CBondsDlg::kIssue);  // the first bond is always offered
      // A bond adds 10,000 to the funds at once and is stored with its rate, one point above the
      // first economy figure.
      EXPECT_EQ(own->GetBondCount(), 1);
      EXPECT_EQ(own->GetFunds(), 30000);
      EXPECT_EQ(own->GetBond(0), int32_t(mirror().m_nEconomy[0]) + 1);
      // Opens the summary dialog inside this call; the last branch of this callback collects its
      // texts before the bond is repaid.
      d.Command(CBondsDlg::kShowBonds);
      RecordingPainter p;
      d.Paint(CBondsDlg::kFrame, p, 400, 240);
      EXPECT_FALSE(p.texts.empty());
      d.Command(CBondsDlg::kRepay);
      EXPECT_EQ(own->GetBondCount(), 0);
      EXPECT_EQ(own->GetFunds(), 20000);
      ++step;
      d.Command(plat::ui::kIdOk);
      return;
    }
    if (d.TemplateId() == CBondInfoDlg::kTemplate) {
      // The control numbers run without a gap from the rating to the first column, which makes six
      // texts.
      for (int id = CBondInfoDlg::kRating; id <= CBondInfoDlg::kFirstColumn; ++id) summary.push_back(d.GetText(id));
      d.Command(plat::ui::kIdOk);
      return;
    }
  };
  RunBudgetWindow(links, false);
  EXPECT_EQ(step, 1);
  ASSERT_EQ(summary.size(), 6u);
  EXPECT_EQ(summary[1], "$10,000");
  // The summary quotes the plain economy figure, while the bond in the first column carries the
  // one point more it was issued at.
  EXPECT_EQ(summary[2], std::to_string(mirror().m_nEconomy[0]) + "%");
  EXPECT_EQ(summary[5], std::to_string(mirror().m_nEconomy[0] + 1) + "%\n");
  // Every message box came with its caption.
  std::vector<std::string> captions;
  for (const plat::ui::MessageRecord& m : tk.messages) captions.push_back(m.caption);
  // Two boxes in all also shows that the repayment tried without a bond flashed the window and
  // asked nothing.
  EXPECT_EQ(captions, (std::vector<std::string>{"Tessalt Network Edition", "Client"}));
  EXPECT_EQ(tk.messages[0].text, "Current Rates are " + std::to_string(mirror().m_nEconomy[0] + 1) +
                                     "%\nDo You Want to Issue the Bond?");
}

TEST_F(MoneyWindows, BondsRefusedForCreditAndAtFifty) {
  tk.onModal = [&](HeadlessDialog& d) {
    if (d.TemplateId() == budgetwin::kTemplate) {
      Click(d, money::kTaxBook + 2);
      d.Close();
      return;
    }
    // The handler is called directly, so that the same open window can be tried with two different
    // states of the city.
    CBondsDlg& bonds = static_cast<CBondsDlg&>(d.Handler());
    // A city worth nothing: one bond, then a refusal.
    own->SetBondCount(1);
    own->SetBond(0, 8);
    bonds.OnIssueBond(d);
    EXPECT_EQ(own->GetBondCount(), 1);
    // A rich city with 50 bonds: the council says no.
    own->SetRow14Extra(10000000);
    own->SetBondCount(50);
    bonds.OnIssueBond(d);
    EXPECT_EQ(own->GetBondCount(), 50);
    d.Close();
  };
  RunBudgetWindow(links, false);
  ASSERT_EQ(tk.messages.size(), 2u);
  EXPECT_EQ(tk.messages[0].caption, "Client");
  EXPECT_EQ(tk.messages[0].text, CBondsDlg::kCreditText);
  EXPECT_EQ(tk.messages[1].caption, "Tessalt Network Edition");
  EXPECT_EQ(tk.messages[1].text, CBondsDlg::kEnoughText);
  // Neither refusal paid out the 10,000 of a bond.
  EXPECT_EQ(own->GetFunds(), 20000);
}

TEST_F(MoneyWindows, EachAdvisorHasItsPictureAndText) {
  std::vector<std::pair<int, int>> pictures;
  std::vector<std::string> texts;
  int opened = 0;
  tk.onModal = [&](HeadlessDialog& d) {
    if (d.TemplateId() == budgetwin::kTemplate) {
      // Eight neighbouring buttons, one for each advisor; each click runs a whole advice box
      // before the next.
      for (int id = budgetwin::kFirstAdvice; id < budgetwin::kFirstAdvice + 8; ++id) Click(d, id);
      d.Close();
      return;
    }
    ASSERT_EQ(d.TemplateId(), advice::kTemplate);
    ++opened;
    const auto& box = static_cast<CAdviceDlg&>(d.Handler());
    pictures.push_back({box.Picture().width, box.Picture().height});
    // From 15 to 79 and from 15 to 97 is 64 by 82, the size of the pictures, so they fit without
    // scaling.
    EXPECT_EQ(d.ControlRect(advice::kPicture), (plat::ui::Rect{15, 15, 79, 97}));
    texts.push_back(d.GetText(advice::kText));
    d.Command(advice::kDone);
  };
  RunBudgetWindow(links, false);
  EXPECT_EQ(opened, 8);
  for (const auto& p : pictures) EXPECT_EQ(p, (std::pair<int, int>{64, 82}));
  for (const std::string& t : texts) EXPECT_FALSE(t.empty());
  // The tax advisor with funds to spare has nothing to say.
  EXPECT_EQ(texts[0], "I have no advice at this time.");
  EXPECT_EQ(ClientResources().Dialog(advice::kTemplate)->caption, "Advice");
}

TEST_F(MoneyWindows, WriteCheckListsTheOthersAndReadsTheAmount) {
  struct Case {
    const char* typed;
    int32_t amount;
  } cases[] = {{"250", 250}, {"abc", 0}, {"-5", -5}, {"99999999999", INT32_MAX}, {"  12x", 12}};
  // Reading skips leading blanks, stops at the first character that is no digit, gives 0 without
  // digits and holds at the largest 32-bit value. A minus sign is kept; refusing the amount is
  // left to grant::Check.
  for (const Case& c : cases) {
    // Leaves out player 1, the sender, so Bob is the single entry. The dialog object lives on
    // after the modal run, and its results are read from it then.
    CTransferFundsDlg dlg(CTransferFundsDlg::OthersOf(core->Game(), 1), kData);
    tk.onModal = [&](HeadlessDialog& d) {
      ASSERT_EQ(d.ItemCount(CTransferFundsDlg::kRecipient), 1);
      EXPECT_EQ(d.ItemText(CTransferFundsDlg::kRecipient, 0), "Bob");
      EXPECT_EQ(d.GetText(CTransferFundsDlg::kAmount), "0");
      // A cheque needs a recipient, so OK stays off until one is selected.
      EXPECT_FALSE(d.IsEnabled(plat::ui::kIdOk));
      EXPECT_FALSE(d.IsShown(CTransferFundsDlg::kDollar));
      d.Select(CTransferFundsDlg::kRecipient, 0);
      EXPECT_TRUE(d.IsEnabled(plat::ui::kIdOk));
      d.SetText(CTransferFundsDlg::kAmount, c.typed);
      RecordingPainter p;
      d.Paint(CTransferFundsDlg::kCheque, p, 300, 150);
      EXPECT_EQ(p.pictures.size(), 1u) << "the cheque behind the controls";
      d.Command(plat::ui::kIdOk);
    };
    EXPECT_EQ(tk.RunModal(CTransferFundsDlg::kTemplate, dlg), plat::ui::kIdOk);
    // This is the player's number, 2, and not his place in the list, 0.
    EXPECT_EQ(dlg.Recipient(), 2);
    EXPECT_EQ(dlg.Amount(), c.amount) << c.typed;
  }
}

// Pins down the order of the rules: a negative amount, then zero, then more than the funds. With
// funds of -50 even 1 is too much.
TEST(GrantRules, RefusalsAndTheBody) {
  struct Case {
    int32_t amount, funds;
    const char *text, *caption;
  } cases[] = {
      {-1, 100, "Can't send negative funds", "No Dice"},
      {0, 100, "What, are you a wise guy?", "No Bucks"},
      {101, 100, "What, are you in Congress or something?", "No Bucks"},
      {100, 100, nullptr, nullptr},  // all of it may go
      {1, -50, "What, are you in Congress or something?", "No Bucks"},
  };
  for (const Case& c : cases) {
    const auto r = grant::Check(c.amount, c.funds);
    // A case without a text is one that must be let through.
    if (!c.text) {
      EXPECT_FALSE(r) << c.amount;
      continue;
    }
    ASSERT_TRUE(r) << c.amount;
    EXPECT_STREQ(r->text, c.text);
    EXPECT_STREQ(r->caption, c.caption);
  }
  EXPECT_EQ(grant::TransferBody(3, 2, 250),
            (std::array<uint8_t, 12>{3, 0, 0, 0, 2, 0, 0, 0, 250, 0, 0, 0}));
  // The three numbers go out as little-endian 32-bit values: 70000 is 0x00011170, so the bytes are
  // 70 11 01 00, and -1 is four times FF.
  EXPECT_EQ(grant::TransferBody(-1, 4, 70000),
            (std::array<uint8_t, 12>{0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0x70, 0x11, 0x01, 0}));
}

TEST(CostDatabase, ListsShowApplySave) {
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk(loop, ClientResources());
  tk.quiet = true;
  CostTable table = CostTable::Shipped();
  const fs::path folder = fs::temp_directory_path() / "costdb";
  fs::create_directories(folder);
  CCostDatabaseDlg dlg;
  // The editor works on this table through the pointer, so an Apply shows up in the test's own
  // object.
  dlg.SetCostTable(&table);
  dlg.SetFolder(folder);
  dlg.SetMessageBox([&](const std::string& t, const std::string& c, plat::ui::Buttons b) { return tk.MessageBox(t, c, b); });
  ASSERT_TRUE(dlg.Create(tk, nullptr));
  EXPECT_FALSE(dlg.IsVisible());
  HeadlessDialog& d = static_cast<plat::ui::HeadlessModeless*>(dlg.Window())->Headless();
  ASSERT_EQ(d.ItemCount(costdb::kCommands), 26);
  ASSERT_EQ(d.ItemCount(costdb::kBuildings), 37);
  EXPECT_EQ(d.ItemText(costdb::kCommands, 0), "Air Port") << "sorted by name";
  EXPECT_FALSE(d.IsEnabled(costdb::kApply));
  // Finds an entry by its name, since the lists are sorted and a position says nothing about the
  // table's order. Gives -1 if there is none.
  auto entry = [&](int list, const std::string& name) {
    for (int i = 0; i < d.ItemCount(list); ++i)
      if (d.ItemText(list, i) == name) return i;
    return -1;
  };
  d.Select(costdb::kCommands, entry(costdb::kCommands, "Buy Land"));
  EXPECT_EQ(d.GetText(costdb::kCost), std::to_string(table.Get(CostKey(13))));
  d.Select(costdb::kBuildings, entry(costdb::kBuildings, "Water Pump"));
  // A selection in one list clears the other, so the cost field belongs to a single entry at a
  // time.
  EXPECT_EQ(d.GetSel(costdb::kCommands), -1);
  EXPECT_EQ(d.GetText(costdb::kCost), std::to_string(table.Get(CostKey(27, 220))));
  EXPECT_FALSE(d.IsEnabled(costdb::kApply));
  // Showing a cost leaves Apply off; typing turns it on. SetText below then puts in the text that
  // Apply is to read.
  d.Type(costdb::kCost, "5");
  EXPECT_TRUE(d.IsEnabled(costdb::kApply));
  d.SetText(costdb::kCost, "777");
  d.Command(costdb::kApply);
  EXPECT_EQ(table.Get(CostKey(27, 220)), 777);
  EXPECT_FALSE(d.IsEnabled(costdb::kApply));
  for (const char* bad : {"-5", "twelve", "", "3000000000"}) {
    // The last Apply may have left the button off, so something is typed first to make the command
    // count.
    d.Type(costdb::kCost, "x");
    d.SetText(costdb::kCost, bad);
    d.Command(costdb::kApply);
    EXPECT_EQ(table.Get(CostKey(27, 220)), 777) << bad;
  }
  // One message for each bad entry: negative, not a number, empty, and above 2147483647.
  EXPECT_EQ(tk.messages.size(), 4u);
  d.Command(plat::ui::kIdOk);
  EXPECT_FALSE(d.Ended()) << "Enter does not close it";

  // Save: asked first; 252 bytes in the table's order.
  tk.onMessage = [](const plat::ui::MessageRecord& m) {
    return m.caption == "Save" ? plat::ui::kIdYes : plat::ui::kIdOk;
  };
  d.Command(costdb::kSave);
  std::ifstream in(folder / "cost.db", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // 26 commands and 37 buildings make 63 costs of 4 bytes, 252 in all.
  ASSERT_EQ(bytes.size(), 252u);
  // The vector has the same name as the namespace, but a name before :: is looked up among
  // namespaces and types, so the call still finds the function.
  EXPECT_EQ(int32_t(bytes::LoadLE32(bytes.data())), table.Get(CostKey(1)));
  EXPECT_EQ(int32_t(bytes::LoadLE32(bytes.data() + 4 * 12)), table.Get(CostKey(13)));
  // Buildings follow the 26 commands, so the pump's cost is at 4 * 60 = 240.
  EXPECT_EQ(int32_t(bytes::LoadLE32(bytes.data() + 4 * (26 + 34))), 777) << "Water Pump is building 35";
  CostTable back;
  EXPECT_TRUE(back.LoadBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(back.Get(CostKey(27, 220)), 777);
  // A building that was not edited shows that the neighbours survive saving and loading too.
  EXPECT_EQ(back.Get(CostKey(27, 198)), table.Get(CostKey(27, 198)));
  fs::remove_all(folder);
}

}  // namespace
