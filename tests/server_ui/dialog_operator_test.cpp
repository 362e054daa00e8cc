/*
 * Checks the operator that stands between the game and the server window. One test sends each kind
 * of report through it and reads the result from the window's controls or the recorded message
 * boxes. The other raises a join request from the menu and takes it twice, to show that one
 * request yields at most one name. The calls are made inside tk.onMain, while dlg.Run has the
 * window open.
 */
#include "server/ui/dialog_operator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/ui/headless.h"
#include "server/ui/server_dialogs.h"
#include "tests/server_ui/support/fake_host.h"

using namespace srvui;

TEST(DialogOperator, ForwardsTheGamesReportsToTheWindow) {
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk(loop, ServerResources());
  tk.quiet = true;
  FakeHost host;
  ServerDialog dlg(tk, host, true);
  DialogOperator op(tk, dlg);
  tk.onMain = [&](plat::ui::HeadlessDialog& d) {
    op.SetStatusText("Sending City Data...");
    EXPECT_EQ(d.GetText(kCtlStatusLine), "Sending City Data...");
    op.SetTransmittingText("Ann");
    EXPECT_EQ(d.GetText(kCtlTransmitting), "Ann");
    // The first position with true also brings up the bar; passing false hides it again without a
    // third pump.
    op.SetProgress(0, true);
    op.SetProgress(400, true);
    EXPECT_TRUE(d.IsShown(kCtlProgress));
    EXPECT_EQ(d.GetPos(kCtlProgress), 400);
    EXPECT_EQ(host.pumps, 2);  // each position pumps once
    op.SetProgress(0, false);
    EXPECT_FALSE(d.IsShown(kCtlProgress));
    CityStatus s;
    s.cityName = "Fenwick";
    // Months count from 0, so 11 is December.
    s.month = 11;
    s.year = 1901;
    op.ShowCityStatus(s);
    EXPECT_EQ(d.GetText(kCtlDate), "December 01, 1901");
    op.ShowMessage("Could not read the file 'hostiles.db'");
    d.End(0);
  };
  dlg.Run();
  // The message box leaves its record in the toolkit, which outlives the window, so it can be
  // checked after Run.
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "Could not read the file 'hostiles.db'");
  EXPECT_EQ(tk.messages[0].caption, "brackhold");
  EXPECT_EQ(tk.messages[0].buttons, plat::ui::Buttons::kOk);
}

TEST(DialogOperator, JoinRequestAsksForThePlayersNameOnce) {
  const std::string profile =
      (std::filesystem::temp_directory_path() / ("join-profile-" + std::to_string(getpid()) + ".ini")).string();
  { std::ofstream(profile) << "[Registration]\nPlayer Name=Ann Lee\n"; }
  ::setenv("TESSALT_PROFILE", profile.c_str(), 1);
  struct Case {
    const char* what;
    bool request;
    std::function<void(plat::ui::HeadlessDialog&)> user;
    // Empty when no name comes back, either for lack of a request or because the user cancelled.
    std::optional<std::string> name;
    std::vector<int> modals;
  };
  // The first case can leave user null because no dialog opens that would call it.
  const Case cases[] = {
      {"no request", false, nullptr, std::nullopt, {kDlgMain}},
      {"OK keeps the profile's name", true, [](plat::ui::HeadlessDialog& d) { d.Command(plat::ui::kIdOk); },
       "Ann Lee", {kDlgMain, kDlgRegistration}},
      {"a name typed in", true,
       [](plat::ui::HeadlessDialog& d) {
         d.SetText(PlayerRegistrationDialog::kCtlName, "Bo");
         d.Command(plat::ui::kIdOk);
       },
       "Bo", {kDlgMain, kDlgRegistration}},
      {"Cancel", true, [](plat::ui::HeadlessDialog& d) { d.Command(plat::ui::kIdCancel); }, std::nullopt,
       {kDlgMain, kDlgRegistration}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::EventLoop loop;
    plat::ui::HeadlessToolkit tk(loop, ServerResources());
    tk.quiet = true;
    FakeHost host;
    host.shell = true;
    ServerDialog dlg(tk, host, true);
    DialogOperator op(tk, dlg);
    std::optional<std::string> first, second;
    tk.onModal = [&](plat::ui::HeadlessDialog& d) {
      // The name is filled in from the profile before the user acts, which is why a plain OK
      // returns "Ann Lee".
      EXPECT_EQ(d.GetText(PlayerRegistrationDialog::kCtlName), "Ann Lee");
      c.user(d);
    };
    tk.onMain = [&](plat::ui::HeadlessDialog& d) {
      // The join command belongs to a running game, so the flag must be set before the command is
      // sent.
      dlg.SetGameRunning(true);
      if (c.request) d.Command(kCmdJoinExistingGame);
      first = op.TakeJoinRequest();
      second = op.TakeJoinRequest();  // the request was taken
      d.End(0);
    };
    dlg.Run();
    EXPECT_EQ(first, c.name);
    EXPECT_FALSE(second);
    // Two takes show the registration dialog no more than once, and after Cancel it does not come
    // back either.
    EXPECT_EQ(tk.modalsShown, c.modals);
  }
  ::unsetenv("TESSALT_PROFILE");
  std::filesystem::remove(profile);
}
