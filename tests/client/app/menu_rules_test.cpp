// The main window's menu rules as a table, the disaster requests' bodies, and
// the phrases of the Cheat menu from the profile.
#include "client/app/menu_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "client/app/main_window.h"
#include "client/windows/cheat_phrases.h"
#include "platform/profile.h"

namespace {

// One state's rules, sorted by command id. A key that is absent means no rule speaks of that half,
// which is not the same as false, so the tests look with count() or at() rather than operator[],
// which would add a false entry.
struct Shown {
  std::map<int, bool> enabled, checked;
};
Shown Apply(const MenuState& s) {
  Shown out;
  for (const MenuRule& r : MenuRules(s)) {
    // Checked before either map is filled: a command that has both an enabled and a checked half
    // must carry them in one rule. A second rule for the same id makes the sum 1 or 2 and fails
    // here.
    EXPECT_EQ(out.enabled.count(r.id) + out.checked.count(r.id), 0u) << "command " << r.id << " has one rule";
    if (r.enabled) out.enabled[r.id] = *r.enabled;
    if (r.checked) out.checked[r.id] = *r.checked;
  }
  return out;
}

TEST(MenuRules, EnabledByTheGameState) {
  // Each state copies the one before it and sets one more flag, so where two neighbouring columns
  // of the table differ, that single flag is the cause.
  MenuState none;
  MenuState waiting;  // a controller, not connected: before a game
  waiting.controllerExists = true;
  MenuState joining = waiting;  // connected, the first end of month not yet in
  joining.connected = true;
  MenuState running = joining;
  running.loggedIn = true;
  MenuState disasters = running;
  disasters.disastersAllowed = true;
  struct Case {
    int id;
    bool none, waiting, joining, running, disasters;
  } cases[] = {
      {kCmdJoinGame, true, true, false, false, false},
      {kCmdStartNewGame, false, true, false, false, false},
      {kCmdEditNewMap, true, true, false, false, false},
      {kCmdLoadTileSet, true, true, true, true, true},  // also before any game
      {32775, true, true, true, true, true},
      {kCmdSaveCity, false, false, false, true, true},
      {kCmdBudget, false, false, false, true, true},
      {kCmdWriteCheck, false, false, false, true, true},
      {kCmdProposeContract, false, false, false, true, true},
      {kCmdShowContracts, false, false, false, true, true},
      {kCmdOrdinances, false, false, false, true, true},
      {kCmdNewspaper, false, false, false, true, true},
      {kCmdChat, false, false, false, true, true},
      {kCmdCityInfo, false, false, false, true, true},
      {kCmdAutoBudget, false, false, false, true, true},
      {kCmdAutoGoto, false, false, false, true, true},
      {kCmdEarthquake, false, false, false, false, true},
      {kCmdFire, false, false, false, false, true},
      {kCmdFlood, false, false, false, false, true},
      {kCmdHurricane, false, false, false, false, true},
  };
  // The order must match the one in want below, since both are read by the same k; "state 3" in a
  // failure is the running game.
  const Shown shown[] = {Apply(none), Apply(waiting), Apply(joining), Apply(running), Apply(disasters)};
  for (const Case& c : cases) {
    const bool want[] = {c.none, c.waiting, c.joining, c.running, c.disasters};
    for (int k = 0; k < 5; ++k) {
      // Stops the test on a command without an enabled rule, where at() on the next line would
      // throw.
      ASSERT_TRUE(shown[k].enabled.count(c.id)) << c.id;
      EXPECT_EQ(shown[k].enabled.at(c.id), want[k]) << "command " << c.id << " in state " << k;
    }
  }
  // Help, About, Exit and the cheats keep what they have.
  for (int id : {kCmdHelp, kCmdAbout, kCmdExit, kCmdAddAllGifts, kCmdAddAllInventions}) {
    EXPECT_EQ(shown[0].enabled.count(id) + shown[0].checked.count(id), 0u) << id;
  }
}

TEST(MenuRules, ChecksFollowTheSwitches) {
  struct Case {
    int id;
    // A pointer to the member, so that one loop can set a different switch for each row.
    bool MenuState::*flag;
  } cases[] = {
      {kCmdMusic, &MenuState::music},
      {kCmdSound, &MenuState::sound},
      {kCmdAutoBudget, &MenuState::autoBudget},
      {kCmdAutoGoto, &MenuState::autoGoto},
      {kCmdCityInfo, &MenuState::infoWindowOpen},
      {kCmdChat, &MenuState::chatWindowOpen},
      {kCmdShowCostDatabase, &MenuState::costDatabaseShown},
      {kCmdDebugWindow, &MenuState::debugWindowShown},
  };
  for (const Case& c : cases) {
    // A fresh state for each row keeps the switches of earlier rows off, so a check mark can come
    // only from the row's own flag.
    MenuState s;
    EXPECT_FALSE(Apply(s).checked.at(c.id)) << c.id;
    s.*c.flag = true;
    EXPECT_TRUE(Apply(s).checked.at(c.id)) << c.id;
  }
}

TEST(MenuRules, DisasterBodies) {
  struct Case {
    int command;
    // Each disaster has a bit of its own; the budget command stands for those that are no disaster
    // and gives 0.
    uint32_t kind;
  } cases[] = {{kCmdEarthquake, 1}, {kCmdFire, 2}, {kCmdFlood, 4}, {kCmdHurricane, 8}, {kCmdBudget, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DisasterKind(c.command), c.kind) << c.command;
    std::array<uint8_t, 16> want{};
    // The kind fits in the first byte and the other 15 stay zero: a flood is 4 followed by fifteen
    // zeros. The whole array is compared.
    want[0] = uint8_t(c.kind);
    EXPECT_EQ(DisasterBody(c.kind), want);
  }
}

TEST(CheatPhrasesTest, FromTheProfile) {
  const auto file = std::filesystem::temp_directory_path() / "cheat-phrases.ini";
  // A file left by an aborted run would replace the default phrases that the first half of the
  // test expects.
  std::filesystem::remove(file);
  plat::Profile profile(file);
  CheatPhrases p = CheatPhrases::Load(profile);
  // The game's own phrases unless the profile says otherwise: three words of
  // 18 characters and four of 22.
  EXPECT_EQ(p.first.size(), 18u);
  EXPECT_EQ(p.second.size(), 22u);
  // Match gives the number of the phrase, or 0 for none, and takes the whole text: one leading
  // space is enough to miss.
  EXPECT_EQ(p.Match(p.first), 1);
  EXPECT_EQ(p.Match(p.second), 2);
  EXPECT_EQ(p.Match(" " + p.first), 0);
  std::string upper = p.first;
  upper[0] = char(upper[0] - 'a' + 'A');
  EXPECT_EQ(p.Match(upper), 0) << "case counts";
  ASSERT_TRUE(profile.WriteString("Debug", "Cheat Phrase 1", "open sesame"));
  ASSERT_TRUE(profile.WriteString("Debug", "Cheat Phrase 2", ""));
  p = CheatPhrases::Load(profile);
  EXPECT_EQ(p.Match("open sesame"), 1);
  // The input equals the empty setting here, so a plain comparison would answer 2.
  EXPECT_EQ(p.Match(""), 0) << "an empty setting turns the phrase off";
  std::filesystem::remove(file);
}

}  // namespace
