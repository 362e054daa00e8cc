/*
 * Runs each server dialog in a headless toolkit, with no window on screen. A test stores its user
 * script in tk.onModal, and RunModal hands that script the open dialog, so checks and key presses
 * happen inside the callback while the result code and the dialog's public fields are checked
 * after it returns. A script that leaves the dialog open gets the default button. Message boxes
 * collect in tk.messages, which lives as long as the fixture and so adds up over several runs
 * within one test.
 */
#include "server/ui/server_dialogs.h"

#include <gtest/gtest.h>

#include "tests/server_ui/support/fake_host.h"
#include "platform/ui/headless.h"

using namespace srvui;
using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

namespace {

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() : tk(loop, ServerResources()) { tk.quiet = true; }
  // Rows come back in display order, so comparing the result checks sorting as well as content; an
  // empty list gives an empty vector.
  std::vector<std::string> Items(HeadlessDialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.ItemCount(id); ++i) out.push_back(d.ItemText(id, i));
    return out;
  }
  // Declared before tk because members are built in declaration order and destroyed in reverse:
  // the loop must exist when tk's constructor receives it.
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
};

TEST_F(DialogsTest, ConnectionMethodListsProvidersSortedThenTheInternet) {
  struct Case {
    const char* what;
    std::function<void(HeadlessDialog&)> user;
    int result;
    std::optional<std::string> provider;
  };
  // Given in reverse alphabetical order, so the expected list can only come from sorting. Row 0 is
  // then Modem, which is providers[1], row 1 is Serial, providers[0], and row 2 is the Internet,
  // which has no id.
  const std::vector<PeerProvider> providers = {{"Serial", "11111111-0000-0000-0000-000000000000"},
                                               {"Modem", "22222222-0000-0000-0000-000000000000"}};
  // An empty provider means either the Internet or a cancelled dialog, and only the result code
  // tells them apart. The Cancel case selects Serial first to prove that a mere selection is not
  // kept.
  const Case cases[] = {
      {"OK on the preselection", [](HeadlessDialog& d) { d.Command(kIdOk); }, kIdOk, providers[1].id},
      {"Internet", [](HeadlessDialog& d) { d.Select(ConnectionMethodDialog::kCtlList, 2); d.Command(kIdOk); },
       kIdOk, std::nullopt},
      {"double click Serial", [](HeadlessDialog& d) { d.DoubleClick(ConnectionMethodDialog::kCtlList, 1); },
       kIdOk, providers[0].id},
      {"Cancel", [](HeadlessDialog& d) { d.Select(ConnectionMethodDialog::kCtlList, 1); d.Command(kIdCancel); },
       kIdCancel, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each case, so no choice carries over from the one before.
    ConnectionMethodDialog conn(tk, providers);
    tk.onModal = [&](HeadlessDialog& d) {
      EXPECT_EQ(Items(d, ConnectionMethodDialog::kCtlList), (std::vector<std::string>{"Modem", "Serial", "Internet"}));
      EXPECT_EQ(d.GetSel(ConnectionMethodDialog::kCtlList), 0);
      c.user(d);
    };
    EXPECT_EQ(tk.RunModal(kDlgConnection, conn), c.result);
    EXPECT_EQ(conn.SelectedProvider(), c.provider);
  }
  EXPECT_TRUE(tk.messages.empty());
}

TEST_F(DialogsTest, ConnectionMethodWithoutProvidersSaysSoAndOffersTheInternet) {
  ConnectionMethodDialog conn(tk, {});
  std::vector<std::string> items;
  // The script only copies the rows and presses nothing, which leaves the dialog to its default
  // button.
  tk.onModal = [&](HeadlessDialog& d) { items = Items(d, ConnectionMethodDialog::kCtlList); };
  EXPECT_EQ(tk.RunModal(kDlgConnection, conn), kIdOk);  // the default button
  EXPECT_EQ(items, std::vector<std::string>{"Internet"});
  EXPECT_FALSE(conn.SelectedProvider());
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "DirectPlay found no service providers");
}

TEST_F(DialogsTest, NewGamePresetsLimitsAndRefusesAnEmptyName) {
  NewGameDialog game(tk);
  // Choice 2 must check the 2000 button, and pressing 2050 below must turn it into 3.
  game.startYearChoice = 2;
  game.difficulty = 1;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(NewGameDialog::kCtlName), "New City");
    EXPECT_TRUE(d.GetCheck(NewGameDialog::kCtl2000));
    EXPECT_FALSE(d.GetCheck(NewGameDialog::kCtl1900));
    EXPECT_TRUE(d.GetCheck(NewGameDialog::kCtlMedium));
    d.Type(NewGameDialog::kCtlName, "");
    d.Command(kIdOk);
    // A refused OK leaves the dialog open, so the same run can go on to type a valid name.
    EXPECT_FALSE(d.Ended());
    d.Type(NewGameDialog::kCtlName, std::string(40, 'x'));
    // The field cuts the 40 typed characters to 31, and the same 31 must reach cityName.
    EXPECT_EQ(d.GetText(NewGameDialog::kCtlName).size(), 31u);
    d.Command(NewGameDialog::kCtl2050);
    EXPECT_FALSE(d.GetCheck(NewGameDialog::kCtl2000));
    EXPECT_TRUE(d.GetCheck(NewGameDialog::kCtlMedium));  // another group
    d.Command(kIdOk);
  };
  EXPECT_EQ(tk.RunModal(kDlgNewGame, game), kIdOk);
  EXPECT_EQ(game.cityName, std::string(31, 'x'));
  EXPECT_EQ(game.startYearChoice, 3);
  EXPECT_EQ(game.difficulty, 1);
  // Exactly one message: the first OK was refused and the second added nothing. The assertion also
  // guards the index on the next line.
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "You must specify a City Name");
}

TEST_F(DialogsTest, PlayerRegistrationPromptsAndRefusesAnEmptyName) {
  PlayerRegistrationDialog reg(tk);
  // playerName is both the preset shown in the field and the place where the accepted name ends
  // up.
  reg.playerName = "Ann";
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(PlayerRegistrationDialog::kCtlPrompt), "Enter Player Name");
    EXPECT_EQ(d.GetText(PlayerRegistrationDialog::kCtlName), "Ann");
    d.Type(PlayerRegistrationDialog::kCtlName, "");
    d.Command(kIdOk);
    EXPECT_FALSE(d.Ended());
    d.Type(PlayerRegistrationDialog::kCtlName, "Bob");
    d.Command(kIdOk);
  };
  EXPECT_EQ(tk.RunModal(kDlgRegistration, reg), kIdOk);
  EXPECT_EQ(reg.playerName, "Bob");
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "You must enter a player name");

  // Headless default: OK on an empty name is refused, so the dialog cancels.
  PlayerRegistrationDialog empty(tk);
  // Without this the script above would run again and type Bob.
  tk.onModal = nullptr;
  EXPECT_EQ(tk.RunModal(kDlgRegistration, empty), kIdCancel);
}

TEST_F(DialogsTest, PlayerDialogShowsThePlayerAndSetsOneFlag) {
  struct Case {
    bool loggedIn;
    int button;
    bool confirm;
    bool open;  // still open after the button
    bool eject, logout;
    const char* title;
  };
  // Eject takes effect only once confirmed; when it is declined, the player dialog stays open and
  // neither flag is set.
  const Case cases[] = {
      {true, PlayerInfoDialog::kCtlEject, true, false, true, false, "Ann currently logged in"},
      {true, PlayerInfoDialog::kCtlEject, false, true, false, false, "Ann currently logged in"},
      {false, PlayerInfoDialog::kCtlLogout, true, false, false, true, "Ann currently logged out"},
      {false, kIdOk, true, false, false, false, "Ann currently logged out"},
  };
  for (const Case& c : cases) {
    // The login text is 40 characters long to show that the control displays just the first 30.
    PlayerView p{2, "Ann", 30000, 1500, 42, std::string(40, 'T'), c.loggedIn};
    PlayerInfoDialog info(tk, p);
    bool open = false;
    tk.onModal = [&](HeadlessDialog& d) {
      // Pressing Eject opens the confirmation from inside d.Command, so this callback is entered a
      // second time. It has to answer and return here, before the checks that fit only the player
      // dialog and before open is written.
      if (d.TemplateId() == kDlgEjectConfirm) {
        d.Command(c.confirm ? kIdOk : kIdCancel);
        return;
      }
      EXPECT_EQ(d.GetText(plat::ui::kIdTitle), c.title);
      EXPECT_EQ(d.GetText(PlayerInfoDialog::kCtlFunds), "30000");
      EXPECT_EQ(d.GetText(PlayerInfoDialog::kCtlPopulation), "1500");
      EXPECT_EQ(d.GetText(PlayerInfoDialog::kCtlLand), "42");
      EXPECT_EQ(d.GetText(PlayerInfoDialog::kCtlLastLogin), std::string(30, 'T'));
      d.Command(c.button);
      // Read before End, which would make every case look closed. Ending the dialog here also
      // keeps the default button from being pressed.
      open = !d.Ended();
      if (open) d.End(kIdCancel);
    };
    tk.RunModal(kDlgPlayer, info);
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(info.eject, c.eject);
    EXPECT_EQ(info.logout, c.logout);
  }
}

TEST_F(DialogsTest, AboutBoxHasTheVersionAndTheDisclaimer) {
  AboutDialog about(tk.Res());
  std::vector<std::string> lines;
  std::string version;
  tk.onModal = [&](HeadlessDialog& d) {
    lines = Items(d, AboutDialog::kCtlLines);
    version = d.GetText(AboutDialog::kCtlVersion);
  };
  EXPECT_EQ(tk.RunModal(kDlgAbout, about), kIdOk);
  EXPECT_EQ(version, "Tessalt Network Server Version 1.0");
  // Must stop the test on a wrong count, because the fixed indexes below would run past a shorter
  // list.
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(31, ' ') + "DISCLAIMER");
  EXPECT_EQ(lines[2], "");
  // Rows 3 to 25 hold the text, 23 lines without a gap; a failure prints the row's index.
  for (int i = 3; i < 26; ++i) EXPECT_FALSE(lines[i].empty()) << i;
  EXPECT_EQ(lines[26], "");
  EXPECT_EQ(lines[27], "");
  EXPECT_EQ(lines[28], "");
}

TEST_F(DialogsTest, EveryServerTemplateAndTheMenuAreInTheTable) {
  const auto& res = tk.Res();
  for (int id : {kDlgAbout, kDlgMain, kDlgNewGame, kDlgEjectConfirm, kDlgPlayer, kDlgConnection, kDlgRegistration})
    EXPECT_NE(res.Dialog(id), nullptr) << id;
  // The main window's template refers to its menu by id, and that id has to resolve in the same
  // table.
  ASSERT_NE(res.Menu(res.Dialog(kDlgMain)->menu), nullptr);
  EXPECT_EQ(res.String(kStrAboutMenu), "&About brackhold...");
  EXPECT_EQ(AppTitle(res), "brackhold");
}

}  // namespace
