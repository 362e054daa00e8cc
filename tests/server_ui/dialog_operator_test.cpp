#include "server/ui/dialog_operator.h"

#include <gtest/gtest.h>

#include "platform/ui/headless.h"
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
    op.SetProgress(0, true);
    op.SetProgress(400, true);
    EXPECT_TRUE(d.IsShown(kCtlProgress));
    EXPECT_EQ(d.GetPos(kCtlProgress), 400);
    EXPECT_EQ(host.pumps, 2);  // each position pumps once
    op.SetProgress(0, false);
    EXPECT_FALSE(d.IsShown(kCtlProgress));
    CityStatus s;
    s.cityName = "Fenwick";
    s.month = 11;
    s.year = 1901;
    op.ShowCityStatus(s);
    EXPECT_EQ(d.GetText(kCtlDate), "December 01, 1901");
    op.ShowMessage("Could not read the file 'hostiles.db'");
    d.End(0);
  };
  dlg.Run();
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "Could not read the file 'hostiles.db'");
  EXPECT_EQ(tk.messages[0].caption, "brackhold");
  EXPECT_EQ(tk.messages[0].buttons, plat::ui::Buttons::kOk);
}
