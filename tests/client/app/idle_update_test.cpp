// The idle update's watchdogs on a clock of the test's own: the keep-alive
// every minute, the question after five silent minutes (not before the game
// began, not over an open dialog), a lost link or an ended local server
// reported once no dialog is open, the demand line and the title.
#include "client/app/idle_update.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Host : IdleHost {
  bool HasLink() override { return link; }
  bool LinkLost() override { return lost; }
  int ModalCount() override { return modals; }
  void ConnectionLost() override { ++connectionLost; }
  bool Connected() override { return connected; }
  bool LoggedIn() override { return loggedIn; }
  uint32_t LastHeard() override { return heard; }
  bool AskSaveOnSilence() override {
    asked.push_back(clock);
    return answerYes;
  }
  void SaveCity() override { ++saves; }
  bool ViewShown() override { return shown; }
  void SendPing(uint32_t now) override { pings.push_back(now); }
  std::optional<int32_t> Demand() override { return demand; }
  void SetDemandText(const std::string& text) override { status.push_back(text); }
  void RefreshInfoWindow() override { ++infoRefreshes; }
  std::optional<CityDate> Date() override { return date; }
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  int LocalServerState() override { return server; }

  bool link = true, lost = false, connected = true, loggedIn = false, shown = true, answerYes = false;
  int modals = 0, connectionLost = 0, saves = 0, infoRefreshes = 0, server = -1;
  uint32_t heard = 0, clock = 0;
  std::optional<int32_t> demand;
  std::optional<CityDate> date;
  std::vector<uint32_t> asked, pings;
  std::vector<std::string> status, titles;
};

struct Watch {
  Host host;
  IdleUpdate idle{host};
  void At(uint32_t t) {
    host.clock = t;
    idle.Run(t);
  }
};

TEST(IdleUpdate, TheKeepAliveGoesOutOnlyAfterMoreThanAMinute) {
  Watch w;
  w.At(100000);  // the first check sends at once: none was sent yet
  ASSERT_EQ(w.host.pings, std::vector<uint32_t>{100000});
  for (uint32_t after : {20000u, 40000u, 60000u}) w.At(100000 + after);
  EXPECT_EQ(w.host.pings.size(), 1u);
  w.At(161000);
  EXPECT_EQ(w.host.pings, (std::vector<uint32_t>{100000, 161000}));
  // Not while the view is not yet shown, and not without a game.
  w.host.shown = false;
  w.At(300000);
  w.host.shown = true;
  w.host.connected = false;
  w.At(300001);
  EXPECT_EQ(w.host.pings.size(), 2u);
}

TEST(IdleUpdate, FiveSilentMinutesAskToSaveOnceInEveryFive) {
  struct Case {
    const char* what;
    bool loggedIn;
    int modals;
    uint32_t at;
    bool asks;
  };
  const Case cases[] = {
      {"exactly five minutes", true, 0, 300000, false},
      {"one millisecond more", true, 0, 300001, true},
      {"before the first end of month", false, 0, 900000, false},
      {"over an open dialog", true, 1, 900000, false},
  };
  for (const Case& c : cases) {
    Watch w;
    w.host.loggedIn = c.loggedIn;
    w.host.modals = c.modals;
    w.At(0);  // the silence counts from here (nothing heard yet)
    w.At(c.at);
    EXPECT_EQ(w.host.asked.size(), c.asks ? 1u : 0u) << c.what;
  }
  // Yes saves; the question comes again only after five more silent minutes,
  // and a message heard in between starts the count afresh.
  Watch w;
  w.host.loggedIn = true;
  w.host.answerYes = true;
  w.At(1000);
  w.At(301001);
  ASSERT_EQ(w.host.asked, std::vector<uint32_t>{301001});
  EXPECT_EQ(w.host.saves, 1);
  w.At(601001);
  EXPECT_EQ(w.host.asked.size(), 1u);
  w.host.heard = 601500;
  w.At(601002);  // a stamp taken after this clock reading is no silence
  w.At(901500);
  EXPECT_EQ(w.host.asked.size(), 1u);
  w.At(901501);
  EXPECT_EQ(w.host.asked.size(), 2u);
  // The clock wraps: the count goes on across it.
  Watch wrap;
  wrap.host.loggedIn = true;
  wrap.At(0xFFFFFF00u);
  wrap.At(0xFFFFFF00u + 300001u);
  EXPECT_EQ(wrap.host.asked.size(), 1u);
}

TEST(IdleUpdate, ALostLinkOrAnEndedServerIsReportedOnceNoDialogIsOpen) {
  Watch w;
  w.host.lost = true;
  w.host.modals = 1;
  w.At(10);
  EXPECT_EQ(w.host.connectionLost, 0);
  w.host.modals = 0;
  w.At(20);
  EXPECT_EQ(w.host.connectionLost, 1);
  // Without a link the flag means nothing.
  Watch none;
  none.host.link = false;
  none.host.lost = true;
  none.At(10);
  EXPECT_EQ(none.host.connectionLost, 0);
  // The local server program let go of its mutex.
  Watch local;
  local.host.server = 0;
  local.At(10);
  EXPECT_EQ(local.host.connectionLost, 0);
  local.host.server = 1;
  local.host.modals = 1;
  local.At(20);
  EXPECT_EQ(local.host.connectionLost, 0);
  local.host.modals = 0;
  local.At(30);
  EXPECT_EQ(local.host.connectionLost, 1);
}

TEST(IdleUpdate, TheDemandLineLetsLesserWishesWaitFiveSeconds) {
  Watch w;
  w.At(1000);  // no own player yet: nothing
  EXPECT_TRUE(w.host.status.empty());
  w.host.demand = 2;
  w.At(2000);
  w.host.demand = 10;  // within three seconds: kept back
  w.At(4000);
  w.At(8000);  // and not shown later either: it was taken as seen
  w.host.demand = 3;
  w.At(8500);
  w.host.demand = -1;
  w.At(9000);
  w.host.demand = 12;  // more than five seconds after the last text
  w.At(14001);
  EXPECT_EQ(w.host.status, (std::vector<std::string>{"People Demand Schools", "Water Shortage Reported", "",
                                                      "People Demand Parks"}));
  EXPECT_EQ(DemandText(13), "");
  EXPECT_EQ(DemandText(9), "People Demand Marina");
}

TEST(IdleUpdate, TheTitleFollowsTheMonth) {
  Watch w;
  w.host.date = CityDate{0, "Anytown", 1905};
  w.At(10);
  w.At(20);
  w.host.date = CityDate{1, "Anytown", 1905};
  w.At(30);
  w.host.date.reset();  // the mirror is busy: next time
  w.At(40);
  w.host.date = CityDate{11, "Port Lee", 2050};
  w.At(50);
  EXPECT_EQ(w.host.titles, (std::vector<std::string>{"Anytown (January 1, 1905)", "Anytown (February 1, 1905)",
                                                     "Port Lee (December 1, 2050)"}));
  EXPECT_EQ(w.host.infoRefreshes, 5);
  // A new game writes the title again.
  w.idle.Reset();
  w.At(60);
  EXPECT_EQ(w.host.titles.size(), 4u);
}

}  // namespace
