/*
 * Drives the server's main window through a headless toolkit, with a FakeHost in place of the
 * game. Run builds a fresh ServerDialog, opens it and calls the test's body inside it; the body
 * sends commands and selections and reads controls. Further dialogs, message boxes and file
 * dialogs are answered by callbacks on the toolkit, which must be set before the command that
 * opens them. What the window asked of the game is then read from the host's fields, and the order
 * of dialogs from tk.modalsShown.
 */
#include "server/ui/server_dialog.h"

#include <gtest/gtest.h>

#include "tests/server_ui/support/fake_host.h"
#include "platform/ui/headless.h"
#include "server/ui/server_dialogs.h"

using namespace srvui;
using plat::ui::HeadlessDialog;
using plat::ui::kIdNo;
using plat::ui::kIdOk;
using plat::ui::kIdYes;

namespace {

PlayerView Named(int32_t number, const char* name) {
  PlayerView p;
  p.number = number;
  p.name = name;
  return p;
}

class ServerDialogTest : public ::testing::Test {
 protected:
  ServerDialogTest() : tk(loop, ServerResources()) { tk.quiet = true; }

  // Opens the main window, runs body inside it and closes it unless body did.
  int Run(bool noLocalClient, const std::function<void(ServerDialog&, HeadlessDialog&)>& body) {
    // The dialog stays in the fixture after Run returns, so a test can still ask it for its state;
    // the next Run replaces it.
    dlg = std::make_unique<ServerDialog>(tk, host, noLocalClient);
    if (startDelay) dlg->SetStartDelay(startDelay);
    tk.onMain = [&](HeadlessDialog& d) {
      body(*dlg, d);
      // 99 is a result that the tests expect from no closing path of the window, so a close by the
      // fixture can't pass for one of those.
      if (!keepOpen && !d.Ended()) d.End(99);
    };
    return dlg->Run();
  }

  // Answers message boxes in order; records their texts.
  void Answer(std::vector<int> answers) {
    // The position i lives in the callback itself, so each call to Answer starts again at the
    // first answer. When the list runs out the answer is No: {Yes} gives Yes, then No.
    tk.onMessage = [this, answers, i = size_t(0)](const plat::ui::MessageRecord&) mutable {
      return i < answers.size() ? answers[i++] : kIdNo;
    };
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : tk.messages) out.push_back(m.text);
    return out;
  }

  // The order matters: tk is built on loop, and dlg uses both tk and host. Members are destroyed
  // from the last to the first, so the dialog goes before what it uses.
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  FakeHost host;
  std::unique_ptr<ServerDialog> dlg;
  // Set by tests in which the message loop has to go on after the body, for a posted command or a
  // timer.
  bool keepOpen = false;
  // 0 leaves the dialog's own delay as it is.
  uint32_t startDelay = 0;
};

TEST_F(ServerDialogTest, MenuRulesFollowTheGameAndTheLocalClient) {
  struct Case {
    bool noLocalClient, running, city, disasters;
    bool startLoad, saveShut, join, speed, checked;
  };
  // The table follows these rules: start and load need no running game and no local client; save,
  // shut down and speed need a running game; join needs a running game without a local client. The
  // disasters item is checked when there is a city and its disasters are off.
  const Case cases[] = {
      {true, false, false, true, true, false, false, false, false},
      {false, false, false, true, false, false, false, false, false},
      {true, true, true, true, false, true, true, true, false},
      {false, true, true, true, false, true, false, true, false},
      {true, true, true, false, false, true, true, true, true},
      {true, false, false, false, true, false, false, false, false},  // no city: never checked
  };
  for (const Case& c : cases) {
    host.city = c.city;
    host.disasters = c.disasters;
    Run(c.noLocalClient, [&](ServerDialog& s, HeadlessDialog& d) {
      s.SetGameRunning(c.running);
      d.OpenMenus();
      SCOPED_TRACE(testing::Message() << c.noLocalClient << c.running << c.city << c.disasters);
      EXPECT_EQ(d.IsMenuItemEnabled(kCmdStartNewGame), c.startLoad);
      EXPECT_EQ(d.IsMenuItemEnabled(kCmdLoadSavedGame), c.startLoad);
      for (int cmd : {kCmdSave, kCmdSaveAs, kCmdShutDownAndExit}) EXPECT_EQ(d.IsMenuItemEnabled(cmd), c.saveShut);
      EXPECT_EQ(d.IsMenuItemEnabled(kCmdJoinExistingGame), c.join);
      EXPECT_EQ(d.IsEnabled(kCtlSpeed), c.speed);
      EXPECT_EQ(d.IsMenuItemChecked(kCmdDisableDisasters), c.checked);
    });
  }
}

TEST_F(ServerDialogTest, OpensWithLlamaAndInitializingAndHiddenProgress) {
  Run(true, [&](ServerDialog&, HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(kCtlSpeed), "Llama");
    EXPECT_EQ(d.GetText(kCtlStatusLine), "Initializing...");
    EXPECT_FALSE(d.IsShown(kCtlProgress));
    EXPECT_EQ(d.Focus(), kCtlStatusLine);
  });
  // The window sets this scale itself; an indicator on its own starts with 127.
  EXPECT_EQ(dlg->Demand().Max(), 2000);
}

TEST_F(ServerDialogTest, CityStatusFillsTheFieldsAndThePlayerListByNumber) {
  // The numbers are out of order on purpose: the list keeps the host's order, and each row carries
  // its player's number as item data. Row 0 is therefore player 3, not player 1.
  host.players = {Named(3, "Ann"), Named(1, "Bob")};
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    CityStatus st;
    st.cityName = "Fenwick";
    st.month = 2;
    st.year = 1955;
    st.population = 12345;
    st.sizeTitle = "City";
    st.address = "127.0.0.1";
    // Beyond the window's maximum of 2000, so the indicator holds 2000; the other two pass
    // unchanged.
    st.demand[0] = 5000;
    st.demand[1] = -150;
    st.demand[2] = 40;
    // Counted beforehand, since opening the window may already have painted the control.
    int before = d.Repaints(kCtlDemand);
    s.ShowCityStatus(st);
    EXPECT_EQ(d.GetText(kCtlCityName), "Fenwick");
    EXPECT_EQ(d.GetText(kCtlDate), "March 01, 1955");
    EXPECT_EQ(d.GetText(kCtlPopulation), "12345");
    EXPECT_EQ(d.GetText(kCtlSizeTitle), "City");
    EXPECT_EQ(d.GetText(kCtlServerId), "127.0.0.1");
    EXPECT_EQ(s.Demand().Values(), (std::array<int32_t, 3>{2000, -150, 40}));
    EXPECT_GT(d.Repaints(kCtlDemand), before);
    ASSERT_EQ(d.ItemCount(kCtlPlayers), 2);
    EXPECT_EQ(d.ItemText(kCtlPlayers, 0), "Ann");
    EXPECT_EQ(d.ItemData(kCtlPlayers, 0), 3);
    EXPECT_EQ(d.ItemData(kCtlPlayers, 1), 1);
    // Refilled, not appended.
    host.players = {Named(2, "Cy")};
    s.ShowCityStatus(st);
    ASSERT_EQ(d.ItemCount(kCtlPlayers), 1);
    EXPECT_EQ(d.ItemText(kCtlPlayers, 0), "Cy");

    s.SetStatusText("Simulating...");
    s.SetTransmittingText("Ann");
    EXPECT_EQ(d.GetText(kCtlStatusLine), "Simulating...");
    EXPECT_EQ(d.GetText(kCtlTransmitting), "Ann");
    // An empty text clears the line; it does not mean "leave as it is".
    s.SetStatusText("");
    EXPECT_EQ(d.GetText(kCtlStatusLine), "");
    EXPECT_EQ(d.GetText(kCtlCityName), "Fenwick");  // the other fields stay
  });
}

TEST_F(ServerDialogTest, DateTextCoversEveryMonth) {
  // Months count from 0 here: 0 is January and 11 is December.
  EXPECT_EQ(ServerDialog::DateText(0, 1900), "January 01, 1900");
  EXPECT_EQ(ServerDialog::DateText(11, 2051), "December 01, 2051");
  EXPECT_EQ(ServerDialog::DateText(12, 2000), " 01, 2000");  // out of range: no month name
}

TEST_F(ServerDialogTest, ProgressShowsPumpsAndHides) {
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.ShowProgress();
    EXPECT_TRUE(d.IsShown(kCtlProgress));
    s.SetProgress(500);
    // Positions stop at 1000, so 1500 shows as 1000. It still pumps, which makes two pumps for two
    // calls; showing the bar adds none.
    s.SetProgress(1500);
    EXPECT_EQ(d.GetPos(kCtlProgress), 1000);
    EXPECT_EQ(host.pumps, 2);
    s.HideProgress();
    EXPECT_FALSE(d.IsShown(kCtlProgress));
  });
}

TEST_F(ServerDialogTest, SpeedBoxPausesAndSetsTheTurnTime) {
  host.shell = true;
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    // A selection in the disabled box must not reach the host.
    d.Select(kCtlSpeed, 3);  // disabled without a game
    EXPECT_EQ(host.pauseCalls, 0);
    s.SetGameRunning(true);
    d.Select(kCtlSpeed, 0);
    d.Select(kCtlSpeed, 0);
    EXPECT_TRUE(host.paused);
    EXPECT_EQ(host.pauseCalls, 1);  // "Pause" twice stays paused
    // Any speed other than entry 0 also ends the pause, so no separate resume is needed.
    d.Select(kCtlSpeed, 3);
    EXPECT_FALSE(host.paused);
    EXPECT_EQ(host.turnSeconds, 10);
    // Entries 1 to 4 in order; entry 0 is the pause and has no turn time. Entry i therefore
    // matches seconds[i - 1], such as entry 3 with 10 seconds.
    const double seconds[] = {30, 15, 10, 5};
    for (int i = 1; i <= 4; ++i) {
      d.Select(kCtlSpeed, i);
      EXPECT_EQ(host.turnSeconds, seconds[i - 1]);
    }
  });
}

TEST_F(ServerDialogTest, PlayerDialogEjectsOrLogsOutByNumber) {
  struct Case {
    int button;  // in the player's dialog
    bool confirm;
    bool leaves;  // the player leaves while the dialog is open
    // Pairs of player number and the value sent with the request: 2 for Eject and 0 for Logout.
    // Bob is number 1, so his ejection is {1, 2}.
    std::vector<std::pair<int32_t, int32_t>> ejected;
  };
  // Only a confirmed Eject or a Logout of a player who is still there reaches the host. Refusing
  // the confirmation, pressing OK or the player leaving in the meantime gives an empty list.
  const Case cases[] = {
      {PlayerInfoDialog::kCtlEject, true, false, {{1, 2}}},
      {PlayerInfoDialog::kCtlEject, false, false, {}},
      {PlayerInfoDialog::kCtlLogout, true, false, {{1, 0}}},
      {kIdOk, true, false, {}},
      {PlayerInfoDialog::kCtlEject, true, true, {}},
      {PlayerInfoDialog::kCtlLogout, true, true, {}},
  };
  for (const Case& c : cases) {
    host.players = {{3, "Ann", 10, 20, 30, "Mon Dec 21 10:00:00 2026", true},
                    {1, "Bob", -5, 7, 2, "Sun Dec 20 09:00:00 2026", false}};
    host.ejected.clear();
    std::string title;
    tk.onModal = [&](HeadlessDialog& m) {
      // The confirmation opens while the player's dialog is still handling its button, so this
      // callback is entered a second time from within m.Command below.
      if (m.TemplateId() == kDlgEjectConfirm) {
        m.Command(c.confirm ? kIdOk : plat::ui::kIdCancel);
        return;
      }
      ASSERT_EQ(m.TemplateId(), kDlgPlayer);
      title = m.GetText(plat::ui::kIdTitle);
      EXPECT_EQ(m.GetText(PlayerInfoDialog::kCtlFunds), "-5");
      // Bob is the last entry, so this removes the very player whose dialog is open.
      if (c.leaves) host.players.pop_back();
      m.Command(c.button);
      if (!m.Ended()) m.End(plat::ui::kIdCancel);  // a refused eject keeps it open
    };
    Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
      // This fills the list; without it there would be no row to double-click.
      s.ShowCityStatus(CityStatus{});
      d.DoubleClick(kCtlPlayers, 1);
    });
    // Bob's entry ends in false, which the title shows as logged out.
    EXPECT_EQ(title, "Bob currently logged out");
    EXPECT_EQ(host.ejected, c.ejected);
  }
}

TEST_F(ServerDialogTest, DoubleClickWithoutSelectionOrPlayerDoesNothing) {
  host.players = {Named(1, "Bob")};
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.ShowCityStatus(CityStatus{});
    // -1 stands for a double-click with no row selected.
    d.DoubleClick(kCtlPlayers, -1);
    // The row stays in the list and still carries number 1, but the host no longer has that
    // player, so the lookup finds nothing.
    host.players.clear();  // gone before the click
    d.DoubleClick(kCtlPlayers, 0);
  });
  EXPECT_EQ(tk.modalsShown, std::vector<int>{kDlgMain});
}

TEST_F(ServerDialogTest, CloseAndShutDownPrompts) {
  struct Case {
    const char* what;
    bool running, shell;
    bool viaMenu;
    std::vector<int> answers;
    bool closed, quit;
    int saves;
    std::vector<std::string> texts;
  };
  const std::string endQ = "This will end the game, Do you wish to continue?";
  const std::string closeQ = "This will close the game for all players, Do you wish to continue?";
  const std::string saveQ = "Do you wish to save this game?";
  // A running game with a shell asks twice and then requests a quit; the window stays open for the
  // moment. Without a shell there is one question and Close ends the window at once, while the
  // menu command leaves it open. A first No stops everything.
  const Case cases[] = {
      {"idle, No", false, false, false, {kIdNo}, false, false, 0, {endQ}},
      {"idle, Yes", false, false, false, {kIdYes}, true, false, 0, {endQ}},
      {"game, No", true, true, false, {kIdNo}, false, false, 0, {closeQ}},
      {"game, Yes, No", true, true, false, {kIdYes, kIdNo}, false, true, 0, {closeQ, saveQ}},
      {"game, Yes, Yes", true, true, false, {kIdYes, kIdYes}, false, true, 1, {closeQ, saveQ}},
      {"running without shell, Yes", true, false, false, {kIdYes}, true, false, 0, {closeQ}},
      {"menu, game, Yes, No", true, true, true, {kIdYes, kIdNo}, false, true, 0, {closeQ, saveQ}},
      {"menu without shell, Yes", true, false, true, {kIdYes}, false, false, 0, {closeQ}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counters and flags from the previous case would otherwise add up. The object is assigned in
    // place, so it remains the host that Run hands to the dialog.
    host = FakeHost{};
    host.shell = c.shell;
    tk.messages.clear();
    Answer(c.answers);
    // Gives the save a file name, so that "Yes, Yes" gets as far as the save itself.
    tk.onFile = [](const plat::ui::FileDialogSpec&) { return std::filesystem::path("/tmp/x.qvx"); };
    bool closed = false;
    int result = Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
      s.SetGameRunning(c.running);
      if (c.viaMenu)
        d.Command(kCmdShutDownAndExit);
      else
        d.Close();
      closed = d.Ended();
    });
    EXPECT_EQ(closed, c.closed);
    if (c.closed) {
      // 0 is the window's own result for a close, as opposed to the fixture's 99.
      EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(host.quitRequested, c.quit);
    if (c.quit) {
      // The turn time drops to 0 along with the quit request, so the game has no turn to wait out.
      EXPECT_EQ(host.turnSeconds, 0);
    }
    EXPECT_EQ(host.saves, c.saves);
    EXPECT_EQ(MessageTexts(), c.texts);
  }
}

TEST_F(ServerDialogTest, SaveAsksOnceSaveAsAlways) {
  host.shell = true;
  // The slash and the dot may not stay in a file name, so the first proposal becomes "ABC.qvx".
  host.cityName = "A/B.C";
  std::vector<std::string> proposed;
  tk.onFile = [&](const plat::ui::FileDialogSpec& spec) {
    EXPECT_TRUE(spec.save);
    EXPECT_TRUE(spec.overwritePrompt);
    proposed.push_back(spec.defaultName);
    // The name is added before the count is used, so the first dialog returns game1 and the second
    // game2.
    return std::filesystem::path("/tmp/game" + std::to_string(proposed.size()) + ".qvx");
  };
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.SetGameRunning(true);
    d.Command(kCmdSave);
    EXPECT_EQ(host.saveName, "/tmp/game1.qvx");
    EXPECT_TRUE(host.saveRequested);
    EXPECT_TRUE(tk.busy());
    // Reset by hand, so that the next check proves a new request and not the old one.
    host.saveRequested = false;
    d.Command(kCmdSave);  // saved before: no dialog
    EXPECT_TRUE(host.saveRequested);
    d.Command(kCmdSaveAs);
    EXPECT_EQ(host.saveName, "/tmp/game2.qvx");
  });
  // Three commands but two dialogs: the second Save asked nothing. Save As proposes the file name
  // of the last save, without its folder.
  EXPECT_EQ(proposed, (std::vector<std::string>{"ABC.qvx", "game1.qvx"}));
}

TEST_F(ServerDialogTest, CancelledSaveSaysSoAndDropsTheRequest) {
  host.shell = true;
  // Set beforehand to show that cancelling clears a request already made. No onFile callback is
  // set, so the file dialog yields no name.
  host.saveRequested = true;
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.SetGameRunning(true);
    d.Command(kCmdSave);
  });
  EXPECT_FALSE(host.saveRequested);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Game NOT Saved"});
}

TEST_F(ServerDialogTest, MakeFileNameDropsReservedCharacters) {
  EXPECT_EQ(ServerDialog::MakeFileName("A/B.C"), "ABC");
  // Each of the reserved characters between the letters is dropped, not replaced; the doubled
  // backslash is a single one in the string. Spaces stay, as the next check shows.
  EXPECT_EQ(ServerDialog::MakeFileName("a?b'c<d>e\\f:g*h|i"), "abcdefghi");
  EXPECT_EQ(ServerDialog::MakeFileName("New City"), "New City");
}

TEST_F(ServerDialogTest, StartNewGameRunsTheDialogsThenTheGameThenCloses) {
  host.optStartYear = 2000;
  host.optDifficulty = 2;
  bool runningDuringGame = false;
  // Runs inside the host's start call. The running flag has to be set for just that time: true
  // here and false again once Run has returned.
  host.onStart = [&] { runningDuringGame = dlg->GameRunning(); };
  tk.onModal = [&](HeadlessDialog& m) {
    // The callback ends neither dialog, and the start goes on as after OK. The connection dialog
    // keeps its first state, which leaves the provider empty.
    if (m.TemplateId() == kDlgNewGame) {
      // These checks see what the dialog was opened with: the default name, and the year 2000 and
      // difficulty 2 from the host's options. The changes made after them must come back as 1950
      // and 1.
      EXPECT_EQ(m.GetText(NewGameDialog::kCtlName), "New City");
      EXPECT_TRUE(m.GetCheck(NewGameDialog::kCtl2000));
      EXPECT_TRUE(m.GetCheck(NewGameDialog::kCtlHard));
      m.Type(NewGameDialog::kCtlName, "Marsh End");
      m.Command(NewGameDialog::kCtl1950);
      m.Command(NewGameDialog::kCtlMedium);
    }
  };
  int result = Run(true, [&](ServerDialog&, HeadlessDialog& d) { d.Command(kCmdStartNewGame); });
  // A finished game closes the window with 1, unlike the 0 of a close by the user.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(tk.modalsShown, (std::vector<int>{kDlgMain, kDlgConnection, kDlgNewGame}));
  EXPECT_EQ(host.starts, 1);
  EXPECT_TRUE(runningDuringGame);
  EXPECT_FALSE(dlg->GameRunning());
  EXPECT_EQ(host.optCityName, "Marsh End");
  EXPECT_EQ(host.optStartYear, 1950);
  EXPECT_EQ(host.optDifficulty, 1);
  EXPECT_EQ(host.providerCalls, 1);
  EXPECT_FALSE(host.provider);  // the Internet
}

TEST_F(ServerDialogTest, CancelledStartChangesNothing) {
  // Cancelling is tried at both steps. In the second round the connection dialog has already been
  // accepted, and still no game starts and the year stays at 1900.
  for (int cancelAt : {kDlgConnection, kDlgNewGame}) {
    host = FakeHost{};
    tk.onModal = [&](HeadlessDialog& m) {
      if (m.TemplateId() == cancelAt) m.Command(plat::ui::kIdCancel);
    };
    bool open = false;
    Run(true, [&](ServerDialog&, HeadlessDialog& d) {
      d.Command(kCmdStartNewGame);
      open = !d.Ended();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(host.starts, 0);
    EXPECT_EQ(host.optStartYear, 1900);
  }
}

TEST_F(ServerDialogTest, LoadChecksTheFileThenStartsAndExits) {
  const std::string good = "/saves/town.qvt", bad = "/saves/junk.qvx";
  // The host reports a type for each path; kSaveCityFile is accepted and 4 is not.
  host.fileTypes = {{good, kSaveCityFile}, {bad, 4}};
  std::string pick = bad;
  tk.onFile = [&](const plat::ui::FileDialogSpec& spec) {
    EXPECT_FALSE(spec.save);
    EXPECT_TRUE(spec.mustExist);
    EXPECT_EQ(spec.defaultName, "savegame.qvx");
    return std::filesystem::path(pick);
  };
  // The exit command is only posted, so the window must be left to the loop, which handles it
  // after the body.
  keepOpen = true;
  int result = Run(true, [&](ServerDialog&, HeadlessDialog& d) {
    d.Command(kCmdLoadSavedGame);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unknown Save File Type or Error Reading File, Load Abandoned"});
    EXPECT_EQ(host.starts, 0);
    // The rejected file must leave no trace in the options, or a later start would load it.
    EXPECT_TRUE(host.loadFile.empty());
    pick = good;
    d.Command(kCmdLoadSavedGame);
    EXPECT_EQ(host.loadFile, good);
    EXPECT_EQ(host.starts, 1);
    EXPECT_FALSE(d.Ended());  // the exit is posted: the loop closes the window
  });
  // Shows that the posted exit closed the window, and not the fixture, which would have given 99.
  EXPECT_EQ(result, plat::ui::kIdCancel);
}

TEST_F(ServerDialogTest, PostedExitWaitsForTheRunningGame) {
  host.shell = true;
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.SetGameRunning(true);
    // With a shell whose game is not quitting, the exit is ignored and has to be sent again later.
    // Once the host reports quitting, the same command closes the window.
    d.Command(kCmdAppExit);
    EXPECT_FALSE(d.Ended());
    host.quitting = true;
    d.Command(kCmdAppExit);
    EXPECT_TRUE(d.Ended());
  });
}

TEST_F(ServerDialogTest, CancelClosesOnlyWithoutAShellOrWhenQuitting) {
  struct Case {
    bool shell, quitting, closed;
  };
  // The fields are shell, quitting, closed: only a shell that is not quitting keeps the window
  // open.
  for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
    host.shell = c.shell;
    host.quitting = c.quitting;
    bool closed = false;
    Run(true, [&](ServerDialog&, HeadlessDialog& d) {
      d.Command(kIdOk);  // Enter does nothing
      EXPECT_FALSE(d.Ended());
      d.Command(plat::ui::kIdCancel);
      closed = d.Ended();
    });
    EXPECT_EQ(closed, c.closed);
  }
}

TEST_F(ServerDialogTest, ClientStartedServerStartsOnTheTimerWithMenusGreyUntilThen) {
  bool menusDuringGame = false;
  // Called when the timer starts the game, after the body is over. By then the first menu must be
  // enabled; End(5) then stops the loop and gives the result checked below.
  host.onStart = [&] {
    menusDuringGame = dlg->Window()->IsTopMenuEnabled(0);
    dlg->Window()->End(5);
  };
  keepOpen = true;
  // A short delay, so the test does not wait for the usual one.
  startDelay = 1;
  int result = Run(false, [&](ServerDialog& s, HeadlessDialog& d) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.IsTopMenuEnabled(i));
    EXPECT_TRUE(s.StartTimerRunning());
    // The command must have no effect, so the list of dialogs shown holds just the main window.
    d.Command(kCmdAbout);  // the Help menu is grey too
  });
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(menusDuringGame);
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(tk.modalsShown, std::vector<int>{kDlgMain});
}

TEST_F(ServerDialogTest, JoinWaitsForTheMutexThenRequests) {
  host.shell = true;
  Run(true, [&](ServerDialog& s, HeadlessDialog& d) {
    s.SetGameRunning(true);
    d.Command(kCmdJoinExistingGame);
    // The command waits for the mutex once, and the request is there as soon as it returns. It
    // stays set until it is cleared.
    EXPECT_EQ(host.mutexWaits, 1);
    EXPECT_TRUE(s.JoinRequested());
    s.ClearJoinRequest();
    EXPECT_FALSE(s.JoinRequested());
  });
}

TEST_F(ServerDialogTest, DisableDisastersFlipsTheCityFlagAndTheCheck) {
  Run(true, [&](ServerDialog&, HeadlessDialog& d) {
    // Without a city there is no flag to flip, so the host's value stays true.
    d.Command(kCmdDisableDisasters);  // no city: nothing
    EXPECT_TRUE(host.disasters);
    host.city = true;
    d.Command(kCmdDisableDisasters);
    EXPECT_FALSE(host.disasters);
    // The check is the opposite of the flag: it is on while disasters are off, and a second
    // command restores both.
    EXPECT_TRUE(d.IsMenuItemChecked(kCmdDisableDisasters));
    d.Command(kCmdDisableDisasters);
    EXPECT_TRUE(host.disasters);
    EXPECT_FALSE(d.IsMenuItemChecked(kCmdDisableDisasters));
  });
}

}  // namespace
