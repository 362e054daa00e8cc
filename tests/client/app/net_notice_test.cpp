// The main window's network notices, headless, on a link that keeps what
// it is given: offers answered (refused while minimised), the answers to the
// player's own offers in words, no ballot from the results, the logout that
// counts the link as lost, notices dropped while minimised.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "client/app/client_app.h"
#include "client/app/main_window.h"
#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "engine/player.h"
#include "platform/audio_output.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/session_links.h"
#include "tests/client/windows/support/client_resources.h"
#include "tests/support/contract_record.h"

namespace {

namespace fs = std::filesystem;
const fs::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

using testsupport::ContractRecord;

// Runs the whole client application on a headless toolkit with a session already started. The
// tests hand notices straight to the main window, then read the message boxes from tk.messages and
// the commands from the core's pending list.
class NetNotices : public ::testing::Test {
 protected:
  // The process id keeps test programs that run side by side out of each other's folder. The comma
  // expression for the profile creates the folder before the profile gets a path inside it.
  NetNotices() : root(fs::temp_directory_path() / ("net-notice-" + std::to_string(::getpid()))),
                 tk(loop, ClientResources()),
                 profile((fs::create_directories(root), root / "profile.ini")) {
    tk.quiet = true;
    ClientConfig c;
    c.programFolder = root;
    c.dataFolder = kData;
    c.profile = &profile;
    c.news.folder = root;
    c.news.semaphoreName.clear();
    c.introClip = root / "no-intro.avi";
    // Time stands still at 1000, so nothing in a test depends on how long it runs.
    c.clock = [] { return 1000u; };
    c.audioOutput = [](plat::EventLoop& l, plat::Profile&) { return std::make_unique<plat::SilentAudioOutput>(l); };
    app = std::make_unique<CClientApp>(c);
    EXPECT_TRUE(app->InitInstance(tk, {}));
    // Comes after InitInstance, and gives the core the session whose link the logout test expects
    // to find and see closed.
    coretest::StartSessionOn(app->Core());
  }
  ~NetNotices() override {
    // The application goes first, because its configuration points at the profile and at files in
    // the folder removed next.
    app.reset();
    fs::remove_all(root);
  }
  CMainWindow& Main() { return *app->MainWindow(); }
  // The opcodes of the commands in the pending list, in its order. Reading takes nothing out, so
  // the tests see them add up: one refusal gives {140}, a second {140, 140}.
  std::vector<uint16_t> Sent() {
    std::vector<uint16_t> types;
    for (const PendingCommand& p : app->Core().Pending().Snapshot()) types.push_back(p.opcode);
    return types;
  }
  // The parameter has the payload's own type, so a contract record, a ballot or a string can be
  // passed as it is.
  void Notice(uint32_t code, decltype(client::NetNotice::payload) payload) {
    client::NetNotice n;
    n.code = code;
    n.payload = std::move(payload);
    Main().OnNetNotice(n);
  }

  // The order of these members matters: they are built from top to bottom, and the toolkit needs
  // the loop as the profile needs the folder.
  fs::path root;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::Profile profile;
  std::unique_ptr<CClientApp> app;
};

TEST_F(NetNotices, AnswersToTheOwnOfferAreSaidInWords) {
  {
    // The roster is changed under the core's lock, and the braces release it before the notice is
    // handled.
    std::lock_guard<std::recursive_mutex> aux(app->Core().AuxLock());
    auto* cy = new CPlayer(3);
    cy->SetName("Cy Vance");
    app->Core().Game().AddPlayer(cy);
    // The record names the other party by number only, so 3 must lead to this player for the name
    // to appear in the sentence.
    app->Core().Game().MapPlayerNumber(3, cy);
  }
  Notice(client::kNoticeContractAccepted, ContractRecord(1, 2, 0, 3, 7, 250));
  ASSERT_EQ(tk.messages.size(), 1u);
  // Traced from the record (1, 2, 0, 3, 7, 250): player 1 offers service 2, power, to player 3 for
  // kind 7, money, at 250 a month. The amount of 0 beside the power is not mentioned.
  EXPECT_EQ(tk.messages[0].text,
            "Your offer to provide power to Cy Vance in exchange for financial consideration in the amount of $250 per "
            "month. has been accepted.");
  EXPECT_EQ(tk.messages[0].caption, "Tessalt Network Edition");
  // Refused, by a player who has left; a kind no table knows says so.
  Notice(client::kNoticeContractRefused, ContractRecord(1, 7, 90, 4, 9, 0));
  ASSERT_EQ(tk.messages.size(), 2u);
  // Number 4 was never given to a player and 9 is no known kind; both get substitute words, and
  // the sentence is still complete.
  EXPECT_EQ(tk.messages[1].text,
            "Your offer to provide financial consideration in the amount of $90 per month to a player no longer in "
            "the game in exchange for an unknown service. has been refused.");
  // An answer to the player's own offer is only shown and sends nothing back.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(NetNotices, AnOfferIsAnsweredAndRefusedAtOnceWhileMinimised) {
  const client::ContractRecord offer = ContractRecord(2, 3, 0, 1, 7, 100);
  // The player reads the offer and does not sign it.
  std::vector<int> shown;
  // Called for each dialog that opens; the command given here answers the offer, template 138, as
  // the player would.
  tk.onModal = [&](plat::ui::HeadlessDialog& d) {
    shown.push_back(d.TemplateId());
    if (d.TemplateId() == 138) d.Command(plat::ui::kIdCancel);
  };
  Notice(client::kNoticeContractOffer, offer);
  // 140 is the refusal; a signed offer goes out as 128 in the next test.
  EXPECT_EQ(Sent(), std::vector<uint16_t>{140});
  EXPECT_EQ(shown, std::vector<int>{138});
  Main().Window()->Minimize();
  Notice(client::kNoticeContractOffer, offer);
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{140, 140}));
  EXPECT_EQ(shown.size(), 1u) << "minimised: refused without a window";
  // Notices wait for a restored window; the results send no ballot.
  Notice(client::kNoticeNetworkMessage, std::string("Bo has left the game."));
  Notice(client::kNoticeVoteResults, client::Ballot{0x21, 0});
  Notice(client::kNoticeOpenPolls, client::Ballot{0x21, 4});
  EXPECT_TRUE(tk.messages.empty());
  EXPECT_EQ(shown.size(), 1u);
  Main().Window()->Restore();
  Notice(client::kNoticeVoteResults, client::Ballot{0x21, 0});
  Notice(client::kNoticeNetworkMessage, std::string("Bo has left the game."));
  // Exactly one message: the one sent while minimised was dropped, not kept for later, or there
  // would be two.
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].caption, "Network Message");
  EXPECT_EQ(shown, (std::vector<int>{138, 249})) << "the results window";
  EXPECT_EQ(Sent(), (std::vector<uint16_t>{140, 140}));
  // The records sent are the offer itself.
  for (const PendingCommand& p : app->Core().Pending().Snapshot()) {
    // The sizes must agree first, since std::equal reads as many bytes from the command as the
    // offer has.
    ASSERT_EQ(p.data.size(), offer.size());
    EXPECT_TRUE(std::equal(offer.begin(), offer.end(), p.data.begin()));
  }
}

TEST_F(NetNotices, ASignedOfferAndABallotGoToTheServer) {
  const client::ContractRecord offer = ContractRecord(2, 7, 300, 1, 4, 0);
  std::string offerText, caption;
  tk.onModal = [&](plat::ui::HeadlessDialog& d) {
    if (d.TemplateId() == 138) {
      offerText = d.GetText(1082);
      d.Command(plat::ui::kIdOk);  // Sign
    } else if (d.TemplateId() == 249) {
      caption = d.GetText(plat::ui::kIdTitle);
      // The control's number less 1096 is the bit of the ordinance, so this one votes for bit 2.
      d.Command(1096 + 2);  // for the proposed gambling
      d.Command(1096 + 5);  // not proposed: stays as it is
      d.Command(plat::ui::kIdOk);
    }
  };
  Notice(client::kNoticeContractOffer, offer);
  EXPECT_NE(offerText.find("offers to provide financial consideration in the amount of $300 per month to you in "
                           "exchange for fire protection."),
            std::string::npos)
      << offerText;
  // The polls: the sales tax (0) in force, gambling (2) and the fire department (4) proposed.
  Notice(client::kNoticeOpenPolls, client::Ballot{1u << 0, 1u << 2 | 1u << 4});
  EXPECT_EQ(caption, "Cast Your Vote");
  const auto sent = app->Core().Pending().Snapshot();
  // The signed offer and the ballot, in the order in which the notices came.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].opcode, 128);
  EXPECT_TRUE(std::equal(offer.begin(), offer.end(), sent[0].data.begin()));
  EXPECT_EQ(sent[1].opcode, 132);
  // The ballot is a 32-bit mask, low byte first: bit 0 in force plus bit 2 voted for gives 5. Bit
  // 4 was proposed but not chosen and stays clear; the click on bit 5 counts for nothing, or the
  // byte would be 37.
  EXPECT_EQ(sent[1].data, (std::vector<uint8_t>{1u << 0 | 1u << 2, 0, 0, 0}));
}

TEST_F(NetNotices, ALogoutIsShownEvenMinimisedAndTheLinkCountsAsLost) {
  Main().Window()->Minimize();
  Notice(client::kNoticeLoggedOut, std::string("You have been ejected from the game."));
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].caption, "Logged Out");
  ASSERT_NE(app->Core().ConnMgr(), nullptr);
  // Nothing but the notice has touched the link, so handling the logout is what closed it.
  EXPECT_TRUE(app->Core().ConnMgr()->IsClosed());
  // Without a link (the game has ended) it is only shown.
  app->Core().EndSession();
  Notice(client::kNoticeLoggedOut, std::string("Logged out."));
  // The count goes from 1 to 2: the text is shown even with no link left to close.
  EXPECT_EQ(tk.messages.size(), 2u);
}

}  // namespace
