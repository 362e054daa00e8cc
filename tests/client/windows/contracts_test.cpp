// Contracts on the headless toolkit with the client's templates: the record
// byte for byte, the texts built from it, the proposal's fields and checks,
// the offer's countdown, and marking contracts for termination.
#include "client/windows/contracts.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/contract.h"
#include "platform/event_loop.h"
#include "tests/client/windows/support/social_fixture.h"

namespace {

using namespace contracts;
using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;
using socialtest::ClientResources;

std::string Name(uint16_t n) {
  static const std::map<uint16_t, std::string> names = {{1, "Ann"}, {2, "Bob"}, {3, "Cy"}};
  auto it = names.find(n);
  return it == names.end() ? "Server" : it->second;
}

struct Sent {
  uint32_t type;
  client::ContractRecord record;
};

class ContractWindows : public ::testing::Test {
 protected:
  ContractWindows() : tk(loop, ClientResources()) { tk.quiet = true; }
  // RunModal hands the dialog to tk.onModal, so a test sets its script there before it calls a
  // function that takes this runner.
  ModalRunner Runner() {
    return [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
  }
  SendRecord Recorder() {
    return [this](uint32_t type, const client::ContractRecord& r) { sent.push_back({type, r}); };
  }
  // Ann is player 1 and the partners come unsorted with Ann among them, so the dialog has to leave
  // her out and sort the rest itself. The lambdas refer to the fixture and must not outlive it.
  CProposeContractDlg::Context Proposal(int32_t funds) {
    CProposeContractDlg::Context c;
    c.ownNumber = 1;
    c.ownName = "Ann";
    c.partners = {{"Cy", 3}, {"Ann", 1}, {"Bob", 2}};
    // The dialog asks again at each check, so setting fundsNow from a script changes the funds
    // while the dialog is open. Once set, it wins over the funds argument until the test ends.
    c.funds = [this, funds] { return fundsNow ? *fundsNow : funds; };
    c.warn = [this](const std::string& text) { warnings.push_back(text); };
    c.art.colours = socialtest::GameColours();
    return c;
  }
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  std::vector<Sent> sent;
  std::vector<std::string> warnings;
  std::optional<int32_t> fundsNow;
};

TEST(ContractRecord, IsTwentyLittleEndianBytes) {
  const Terms t{2, kMoney, 300, 1, kFire, 0};
  const client::ContractRecord r = Encode(t);
  // Four zero bytes, then two halves of eight: player (2 bytes), kind (2) and amount (4). Here
  // that is player 2, kind 7 for money and 300 = 0x012C stored as 2C 01 00 00, then player 1, kind
  // 4 for fire and amount 0.
  const client::ContractRecord expected = {0, 0, 0, 0, 2, 0, 7, 0, 0x2C, 0x01, 0, 0,
                                           1, 0, 4, 0, 0,    0,    0, 0};
  EXPECT_EQ(r, expected);
  EXPECT_EQ(Decode(r), t);
  // Negative amounts keep their sign; the engine's contract flattens to the same bytes.
  const Terms debt{3, kMoney, -5, 4, kPower, 0};
  EXPECT_EQ(Decode(Encode(debt)).amountA, -5);
  CContract c(Encode(t).data());
  client::ContractRecord flat{};
  c.Flatten(flat.data());
  EXPECT_EQ(flat, r);
}

TEST(ContractTexts, TheOfferTheContractAndItsLine) {
  EXPECT_EQ(OfferText({2, kMoney, 300, 1, kFire, 0}, Name),
            "Bob offers to provide financial consideration in the amount of $300 per month to you in exchange for "
            "fire protection.");
  EXPECT_EQ(OfferText({3, kPolice, 0, 1, kMoney, 25}, Name),
            "Cy offers to provide police protection to you in exchange for financial consideration in the amount of "
            "$25 per month.");
  // Both parties are named here, where an offer calls the second one "you". A service at the end
  // gets no full stop, while a money phrase at the end closes with "per month."
  EXPECT_EQ(ContractText({1, kPower, 0, 2, kSchools, 0}, Name), "Ann agrees to provide power to Bob in exchange for schools");
  EXPECT_EQ(ContractText({1, kMedical, 0, 2, kMoney, 9}, Name),
            "Ann agrees to provide medical facilities to Bob in exchange for financial consideration in the amount of "
            "$9 per month.");
  EXPECT_EQ(Summary({1, kPolice, 0, 2, kMoney, 9}, Name), "Ann:police, Bob:$$$");
  EXPECT_EQ(Summary({1, kMedical, 0, 2, kFire, 0}, Name, true), "Ann:medical, Bob:fire protection (terminated)");
  // A kind from the wire outside 2..7 reads neutrally.
  EXPECT_EQ(OfferText({2, 99, 0, 1, 0, 0}, Name), "Bob offers to provide unknown services to you in exchange for unknown services.");
  EXPECT_EQ(ShortForm(1), "?");
}

TEST(ContractAmounts, NineDigitsAtMost) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"0", 0},           {"300", 300},       {"999999999", 999999999}, {"1000000000", std::nullopt},
               {"99999999999", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt}, {"-5", std::nullopt},
               {" 5", std::nullopt}};
  // Digits only: a sign, a blank or a letter fails the whole text instead of being skipped. Nine
  // digits end at 999999999, below the int32_t limit of 2147483647, so an accepted amount cannot
  // overflow; 1000000000 would fit but is refused for its length.
  for (const Case& c : cases) EXPECT_EQ(ParseAmount(c.text), c.value) << c.text;
}

TEST_F(ContractWindows, TheProposalOffersEveryOtherPlayerAndTheKindsInTheirOrder) {
  tk.onModal = [&](HeadlessDialog& d) {
    using D = CProposeContractDlg;
    // The item data carries the player number, so the record does not depend on where sorting puts
    // a name in the list.
    ASSERT_EQ(d.ItemCount(D::kCtlPartner), 2);
    EXPECT_EQ(d.ItemText(D::kCtlPartner, 0), "Bob");
    EXPECT_EQ(d.ItemData(D::kCtlPartner, 0), 2);
    EXPECT_EQ(d.ItemText(D::kCtlPartner, 1), "Cy");
    for (int list : {int(D::kCtlOffered), int(D::kCtlAsked)}) {
      ASSERT_EQ(d.ItemCount(list), 6);
      std::vector<int64_t> kinds;
      for (int i = 0; i < 6; ++i) kinds.push_back(d.ItemData(list, i));
      // Sorting by name takes the kinds out of numeric order, so a list index is not a kind: index
      // 4, Power, is kind 2.
      EXPECT_EQ(kinds, (std::vector<int64_t>{7, 4, 6, 5, 2, 3})) << "sorted by name";
      EXPECT_EQ(d.GetSel(list), 0);
      EXPECT_EQ(d.ItemText(list, 0), "Financial Consideration");
    }
    EXPECT_EQ(d.GetText(D::kCtlOwnLine), "Ann agrees to provide");
    EXPECT_EQ(d.GetText(D::kCtlOfferAmount), "0");
    EXPECT_FALSE(d.IsEnabled(kIdOk)) << "no partner chosen yet";
    d.Select(D::kCtlPartner, 1);
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    // A service hides its amount; money shows it again at 0.
    d.Type(D::kCtlOfferAmount, "120");
    // Coming back to money is what sets the field to 0, not hiding it: the 120 is gone after money
    // is chosen again, while a service left chosen keeps the old number in the hidden field.
    d.Select(D::kCtlOffered, 4);  // Power
    EXPECT_FALSE(d.IsShown(D::kCtlOfferAmount));
    d.Select(D::kCtlOffered, 0);
    EXPECT_TRUE(d.IsShown(D::kCtlOfferAmount));
    EXPECT_EQ(d.GetText(D::kCtlOfferAmount), "0");
    d.Type(D::kCtlOfferAmount, "250");
    d.Select(D::kCtlAsked, 1);  // Fire Protection
    EXPECT_FALSE(d.IsShown(D::kCtlAskAmount));
    d.Command(kIdOk);
  };
  ASSERT_TRUE(RunProposal(Runner(), Proposal(400), Recorder()));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 127u);
  // The own player is the first party and gives; Cy, number 3, is the second. The 250 is within
  // the 400 in funds, and the service asked for carries amount 0.
  EXPECT_EQ(sent[0].record, Encode({1, kMoney, 250, 3, kFire, 0}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ContractWindows, MoreThanThePlayerHasIsRefused) {
  using D = CProposeContractDlg;
  // The member left is the field's text after typing. An amount above the funds brings a warning
  // and is put back to 0, an equal one stays, and 0 passes even with funds of -10, although it is
  // the larger number. Input stops at nine digits: 1234567890 leaves 123456789.
  struct Case {
    const char* what;
    int32_t funds;
    std::string typed;
    std::string left;
    bool warned;
  } cases[] = {
      {"500 with 400 in funds", 400, "500", "0", true},
      {"400 with 400", 400, "400", "400", false},
      {"in debt, even 1 is too much", -10, "1", "0", true},
      {"0 is always possible", -10, "0", "0", false},
      {"ten digits cannot be typed", 2000000000, "1234567890", "123456789", false},
  };
  for (const Case& c : cases) {
    warnings.clear();
    tk.onModal = [&](HeadlessDialog& d) {
      d.Type(D::kCtlOfferAmount, c.typed);
      EXPECT_EQ(d.GetText(D::kCtlOfferAmount), c.left) << c.what;
      d.Command(kIdCancel);
    };
    EXPECT_FALSE(RunProposal(Runner(), Proposal(c.funds), Recorder()));
    EXPECT_EQ(warnings, c.warned ? std::vector<std::string>{"You are not that rich."} : std::vector<std::string>{})
        << c.what;
  }
  EXPECT_TRUE(sent.empty()) << "Cancel sends nothing";

  // The funds fall after typing: Propose checks again and keeps the window
  // open; a service never needs the accountant.
  tk.onModal = [&](HeadlessDialog& d) {
    d.Select(D::kCtlPartner, 0);
    d.Type(D::kCtlOfferAmount, "300");
    // Typing 300 passed against 1000, but the check at OK compares again, now with 100. Failing
    // there leaves the 300 in the field, unlike the check while typing, which puts it back to 0.
    fundsNow = 100;
    d.Command(kIdOk);
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(warnings.back(), "Accountant's Report:\nYou cannot meet this financial obligation.");
    d.Select(D::kCtlOffered, 5);  // Schools
    warnings.clear();
    d.Command(kIdOk);
    EXPECT_TRUE(d.Ended());
  };
  ASSERT_TRUE(RunProposal(Runner(), Proposal(1000), Recorder()));
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(sent.size(), 1u);
  // The hidden amount is read all the same, as it stands.
  EXPECT_EQ(Decode(sent[0].record), (Terms{1, kSchools, 300, 2, kMoney, 0}));
}

TEST_F(ContractWindows, TheProposalsCaptionsAreDrawnOverItsPicture) {
  using D = CProposeContractDlg;
  auto picture = socialtest::DataPicture("171.bmp");
  ASSERT_TRUE(picture->HasBitmap());
  CProposeContractDlg::Context ctx = Proposal(1000);
  ctx.art.background = picture.get();
  CProposeContractDlg dlg(ctx);
  // Built directly rather than through RunModal, so the test calls Init itself and can then change
  // the lists and paint in turn.
  HeadlessDialog d(*ClientResources().Dialog(D::kTemplate), dlg, ClientResources());
  d.Init();
  const plat::ui::IndexedFrame money = socialtest::PaintControl(d, D::kCtlBackground);
  socialtest::WritePicture(money, "contract_proposal");
  const uint8_t ink = 0;  // black is entry 0 of the game palette
  // The captions are painted into the background control, so a control's rectangle serves only to
  // say where in that frame to count. This relies on the frame and the dialog sharing their
  // origin.
  auto inkIn = [&](const plat::ui::IndexedFrame& f, int id) {
    const plat::ui::Rect r = d.ControlRect(id);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += socialtest::At(f, x, y) == ink;
    return n;
  };
  ASSERT_EQ(money.colours[ink], (plat::ui::Rgb{0, 0, 0}));
  EXPECT_GT(inkIn(money, D::kCtlHeading), 50);
  EXPECT_GT(inkIn(money, D::kCtlOwnLine), 20);
  EXPECT_GT(inkIn(money, D::kCtlOfferAmountLabel), 20);
  EXPECT_GT(inkIn(money, D::kCtlAskPerMonth), 10);
  // Services for both: the amount captions go.
  d.Select(D::kCtlOffered, 4);
  d.Select(D::kCtlAsked, 5);
  const plat::ui::IndexedFrame services = socialtest::PaintControl(d, D::kCtlBackground);
  // Zero also shows that the picture has no black pixel of its own in this place, so the count
  // before the change came from the caption.
  EXPECT_EQ(inkIn(services, D::kCtlOfferAmountLabel), 0);
  EXPECT_EQ(inkIn(services, D::kCtlAskPerMonth), 0);
  EXPECT_GT(inkIn(services, D::kCtlExchange), 20);
}

TEST_F(ContractWindows, AnOfferCountsDownAndIsRefusedAtThirtySeconds) {
  const client::ContractRecord offer = Encode({2, kMoney, 300, 1, kFire, 0});
  // A start other than 0 makes sure the countdown runs from the opening of the dialog and not from
  // the clock's bare value.
  uint32_t now = 5000;
  CContractOfferDlg::Context ctx;
  ctx.loop = &loop;
  ctx.clock = [&] { return now; };
  ctx.nameOf = Name;
  std::vector<std::string> captions;
  int beeps = 0;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CContractOfferDlg::kCtlText),
              "Bob offers to provide financial consideration in the amount of $300 per month to you in exchange for "
              "fire protection.");
    auto& dlg = static_cast<CContractOfferDlg&>(d.Handler());
    EXPECT_TRUE(dlg.TimerRunning());
    for (uint32_t t = 0; t <= 30000 && !d.Ended(); t += 100) {
      now = 5000 + t;
      // Ticks are made by hand against a set clock, so thirty seconds pass without waiting. The
      // caption is read after the tick, so the one set by the tick that ends the dialog is caught
      // too.
      dlg.Tick(d);
      if (captions.empty() || captions.back() != d.GetText(plat::ui::kIdTitle)) captions.push_back(d.GetText(plat::ui::kIdTitle));
    }
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(dlg.TimerRunning());
  };
  // The result is false for a refusal, and running out of time is one: it goes out as type 140
  // with the record unchanged.
  EXPECT_FALSE(AnswerOffer(Runner(), offer, false, [&] { ++beeps; }, ctx, Recorder()));
  ASSERT_EQ(captions.size(), 31u);
  EXPECT_EQ(captions.front(), "You have 30 seconds to reply.");
  EXPECT_EQ(captions[29], "You have 1 seconds to reply.");
  EXPECT_EQ(captions.back(), "You have 0 seconds to reply.");
  EXPECT_EQ(beeps, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 140u);
  EXPECT_EQ(sent[0].record, offer);

  // Signed: 128 with the record unchanged. Minimised: refused, nothing shown.
  sent.clear();
  tk.onModal = [&](HeadlessDialog& d) { d.Command(kIdOk); };
  EXPECT_TRUE(AnswerOffer(Runner(), offer, false, [&] { ++beeps; }, ctx, Recorder()));
  // Emptied so that the check below sees the minimised call alone. That call makes no beep either,
  // which is why the count stays at 2.
  tk.modalsShown.clear();
  EXPECT_FALSE(AnswerOffer(Runner(), offer, true, [&] { ++beeps; }, ctx, Recorder()));
  EXPECT_TRUE(tk.modalsShown.empty());
  EXPECT_EQ(beeps, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, 128u);
  EXPECT_EQ(sent[0].record, offer);
  EXPECT_EQ(sent[1].type, 140u);
}

TEST_F(ContractWindows, APartyMarksContractsAndOkTerminatesThemInOrder) {
  std::list<CContract*> list;
  const client::ContractRecord ab = Encode({1, kPower, 0, 2, kMoney, 40});
  const client::ContractRecord bc = Encode({2, kFire, 0, 3, kSchools, 0});
  const client::ContractRecord ca = Encode({3, kMedical, 0, 1, kPolice, 0});
  // The list holds raw pointers that the test frees at its end. Terminating a contract sets
  // m_nLocal and leaves the object in the list, so the pointers stay valid throughout.
  for (const auto& r : {ab, bc, ca}) list.push_back(new CContract(r.data()));
  list.back()->m_nLocal = 1;  // terminated here already: not listed
  ShowContracts what;
  what.contracts = UnterminatedContracts(list);
  ASSERT_EQ(what.contracts.size(), 2u);
  // Ann, player 1, is a party to the first listed contract but not to the second, which decides
  // where the Terminate button shows.
  what.ownNumber = 1;
  what.nameOf = Name;
  what.markTerminated = [&](const client::ContractRecord& r) { MarkTerminated(list, r); };
  using D = CCurrentContractsDlg;

  // Marking, then Cancel: nothing terminates.
  tk.onModal = [&](HeadlessDialog& d) {
    ASSERT_EQ(d.ItemCount(D::kCtlList), 2);
    EXPECT_EQ(d.ItemText(D::kCtlList, 0), "Ann:power, Bob:$$$");
    EXPECT_EQ(d.GetSel(D::kCtlList), 0);
    EXPECT_EQ(d.GetText(D::kCtlText),
              "Ann agrees to provide power to Bob in exchange for financial consideration in the amount of $40 per month.");
    EXPECT_TRUE(d.IsShown(D::kCtlTerminate));
    d.Command(D::kCtlTerminate);
    d.Command(kIdCancel);
  };
  EXPECT_TRUE(RunShowContracts(Runner(), what, Recorder()).empty());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(list.front()->m_nLocal, 0);

  // A contract between others has no button; marking, unmarking and marking.
  tk.onModal = [&](HeadlessDialog& d) {
    d.Select(D::kCtlList, 1);
    EXPECT_EQ(d.ItemText(D::kCtlList, 1), "Bob:fire protection, Cy:schools");
    EXPECT_FALSE(d.IsShown(D::kCtlTerminate));
    d.Select(D::kCtlList, 0);
    d.Command(D::kCtlTerminate);
    int sel = d.GetSel(D::kCtlList);
    EXPECT_EQ(d.ItemText(D::kCtlList, sel), "Ann:power, Bob:$$$ (terminated)");
    EXPECT_EQ(d.GetText(D::kCtlTerminate), "Reinstate");
    d.Command(D::kCtlTerminate);
    sel = d.GetSel(D::kCtlList);
    EXPECT_EQ(d.ItemText(D::kCtlList, sel), "Ann:power, Bob:$$$");
    EXPECT_EQ(d.GetText(D::kCtlTerminate), "Terminate");
    // Each press flips the mark: on, off, and now on again for OK to act on.
    d.Command(D::kCtlTerminate);
    d.Command(kIdOk);
  };
  const auto marked = RunShowContracts(Runner(), what, Recorder());
  ASSERT_EQ(marked.size(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, 129u);
  EXPECT_EQ(sent[0].record, ab);
  // OK has done two things: sent the record as type 129 and called markTerminated, which set the
  // flag in this list.
  EXPECT_EQ(list.front()->m_nLocal, 1) << "no longer listed here";
  // One of the three contracts began with the flag set and one has just got it, which leaves the
  // one between Bob and Cy.
  EXPECT_EQ(UnterminatedContracts(list).size(), 1u);

  // None left: the box instead of the window.
  std::vector<std::string> boxes;
  // With an empty contract list the box callback is enough; names and markTerminated can stay
  // unset.
  ShowContracts none;
  none.box = [&](const std::string& t) { boxes.push_back(t); };
  tk.modalsShown.clear();
  RunShowContracts(Runner(), none, Recorder());
  EXPECT_EQ(boxes, (std::vector<std::string>{"There are currently no contracts between players"}));
  EXPECT_TRUE(tk.modalsShown.empty());
  for (CContract* c : list) delete c;
}

}  // namespace
