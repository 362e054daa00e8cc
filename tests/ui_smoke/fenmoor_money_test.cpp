// The real fenmoor on a virtual X display joins a real headless brackhold
// serving a grown city, and a person uses the menus and the money windows
// with the mouse and the keys (xdotool): Auto Budget, the budget window's tax
// arrow, the tax ledger, the taxes advisor, a bond issued with its summary,
// Done; Write Check; the Cheat menu's cost editor; Save City. The server's own
// save then holds the new tax rate and the bond, and the client's save loads
// in a second brackhold. Every window is pictured into the build folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/lzari.h"
#include "engine/player.h"
#include "engine/save_file.h"
#include "engine/stream.h"
#include "tests/server_e2e/support/server_process.h"
#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;

using uitest::IsPng;

// The players of a network save, as the game reads them back.
std::vector<std::unique_ptr<CPlayer>> SavedPlayers(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::unique_ptr<CPlayer>> players;
  if (bytes.size() <= kSaveHeaderSize) return players;
  MemoryStream packed, image;
  packed.Write(bytes.data() + kSaveHeaderSize, uint32_t(bytes.size() - kSaveHeaderSize));
  packed.Rewind();
  if (LzariDecode(&packed, &image, 64u << 20) != LZARI_OK) return players;
  image.Rewind();
  uint32_t count = 0;
  if (image.Read(&count, 4) != 4 || count > 4) return players;
  for (uint32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<CPlayer>();
    if (!p->Serialize(1, &image)) break;
    players.push_back(std::move(p));
  }
  return players;
}

// Windows are found by their names; the books and the bonds windows have
// none and are centred on the budget window. Controls are clicked at their
// places in dialog units (7/4 and 15/8 pixels a unit); the menu bar's titles
// and items at their places in the main window. Every wait is bounded.
const char* kScript = R"SH(
LOG="$OUT/fenmoor_money_run.log"
# menu TITLE-X ITEM: the ITEM-th entry (0 first) of the menu titled at TITLE-X.
menu() {
  popup xdotool mousemove --window "$M" "$1" 12 click 1
  xdotool mousemove --window "$M" $(( $1 + 40 )) $(( 37 + 25 * $2 )) click 1; popped
}
# The message box of that caption answered with its right-hand button.
answer() {
  wait_win "$1"; m=$W
  eval "$(xdotool getwindowgeometry --shell "$m")"
  xdotool mousemove $(( X + WIDTH - 65 )) $(( Y + HEIGHT - 28 )) click 1
  wait_gone "$1" "$m"
}
title() { xdotool getwindowname "$M"; }
# The windows on the screen: a modal window of no name is seen by their count.
count() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
wait_count() {
  for i in $(seq 300); do [ "$(count)" "$1" "$2" ] && return 0; sleep 0.1; done
  fail "the windows did not change ($1 $2)"
}
FILE=19; OPTIONS=72; CONTRACTS=144; WINDOWS=297; CHEAT=408

env -u TESSALT_HEADLESS "$BIN/fenmoor" > "$LOG" 2>&1 &
PID=$!
main_window

# Join Game over the Internet as Alice, whose seat the saved game keeps.
wait_win 'Tessalt Network Edition'; origin "$W"; click_at 4 65 60 14
internet
wait_win 'Log In'; origin "$W"; click_at 7 39 116 12; xdotool key ctrl+a; xdotool type --delay 30 Alice; click_at 129 6 50 14
for i in $(seq 600); do case "$(title)" in Saltmere*) break;; esac; sleep 0.1; done
case "$(title)" in Saltmere*) ;; *) fail "the game did not start: $(title)";; esac
echo "driver: playing, $(title)"
wait_win 'Newspaper'; NEWS=$W; origin "$NEWS"
for i in $(seq 100); do click_at 340 220 50 14; sleep 0.3; [ "$(find_win Newspaper)" != "$NEWS" ] && break; done
wait_gone 'Newspaper' "$NEWS"
shot game

# The year's end would open the budget by itself: Auto Budget first.
menu $OPTIONS 0

# The budget: taxes up twice.
menu $WINDOWS 0
wait_win 'Budget'; B=$W; origin "$B"; BX=$X0; BY=$Y0; BW=$W0; BH=$H0
shot budget
look "$B"; up 121 44; wait_changed
look "$B"; up 121 44; wait_changed
shot budget_taxes_up
# The tax ledger.
n=$(count); picture 80 44; wait_count -gt "$n"; centred 300 200; shot ledger_taxes
click_at 125 182 50 14; wait_count -le "$n"
# The taxes advisor.
origin "$B"; picture 64 44; wait_win 'Advice'; A=$W; origin "$A"; shot advice_taxes; click_at 75 56 50 14; wait_gone 'Advice' "$A"
# A bond, its summary.
origin "$B"; n=$(count); picture 80 74; wait_count -gt "$n"; centred 240 196; shot bonds
click_at 4 168 54 14; wait_win 'Tessalt Network Edition'; shot bonds_issue_box; answer 'Tessalt Network Edition'
centred 240 196; shot bonds_issued
BONDX=$X0; BONDY=$Y0
m=$(count); click_at 120 168 54 14; wait_count -gt "$m"; shot bond_info
X0=$(( BONDX + (240 * 7 / 4 - 220 * 7 / 4) / 2 )); Y0=$(( BONDY + (196 * 15 / 8 - 160 * 15 / 8) / 2 ))
click_at 85 140 50 14; wait_count -le "$m"
X0=$BONDX; Y0=$BONDY; click_at 182 168 54 14; wait_count -le "$n"
origin "$B"; shot budget_after_bond
click_at 128 228 50 14; wait_gone 'Budget' "$B"
DONE_TITLE=$(title); echo "driver: budget done at $DONE_TITLE"

# Write Check: Bob is there to be paid; cancelled.
menu $CONTRACTS 2
wait_win 'Transfer Funds'; C=$W; origin "$C"; shot check
popup click_at 59 21 104 14
xdotool mousemove $(( X0 + 59 * 7 / 4 + 30 )) $(( Y0 + 21 * 15 / 8 + 18 )) click 1; popped
look "$C"; click_at 80 37 84 14; xdotool key ctrl+a; xdotool type --delay 40 "250"; wait_changed
shot check_filled
click_at 124 57 50 14; wait_gone 'Transfer Funds' "$C"

# The Cheat menu from the chat window's phrase, then the cost editor.
menu $WINDOWS 4
wait_win 'Chat'; CH=$W; origin "$CH"; focus "$CH"
xdotool mousemove $(( X0 + 180 )) $(( Y0 + 264 )) click 1; xdotool type --delay 30 "ledgers of tessalt"
# The line sent, the input is empty again.
look "$CH"; xdotool key Return; wait_changed; shot chat_cheat
xdotool mousemove $(( X0 + 274 )) $(( Y0 + 302 )) click 1; wait_gone 'Chat' "$CH"
menu $CHEAT 0
wait_win 'Cost Database'; D=$W; shot cost_database
focus "$D"; xdotool key Escape; wait_gone 'Cost Database' "$D"

# Save City.
menu $FILE 0
wait_win 'Save City'; S=$W; focus "$S"
xdotool key ctrl+a; xdotool type --delay 20 "$WORK/kept.qvx"; xdotool key Return
wait_win 'Tessalt Network Edition'; shot saved; answer 'Tessalt Network Edition'
[ -f "$WORK/kept.qvx" ] || fail "no save"; echo "driver: saved"

# Two more months: the budget has reached the server and been applied.
for n in 1 2; do
  T=$(title); for i in $(seq 600); do [ "$(title)" != "$T" ] && break; sleep 0.1; done
done
echo "driver: $DONE_TITLE -> $(title)"
kill "$PID"
for i in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -9 "$PID" 2>/dev/null
echo "driver: done"
)SH";

TEST(FenmoorMoney, TheBudgetOfAJoinedGameReachesTheServerAndTheClientsSaveLoads) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path dir = fs::temp_directory_path() / "fenmoor-money";
  fs::remove_all(dir);
  fs::create_directories(dir / "server");
  fs::create_directories(dir / "server-rt");
  fs::permissions(dir / "server-rt", fs::perms::owner_all);
  ASSERT_EQ(std::system(("'" + (bin / "grown_save").string() + "' '" + (dir / "game.qvx").string() + "'").c_str()), 0);

  // The server on a machine of its own (its own runtime folder), on a free port.
  e2etest::ServerProcess server;
  ASSERT_TRUE(server.Start(bin / "brackhold", dir / "server", {"-s", (dir / "game.qvx").string()},
                           {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1", "XDG_RUNTIME_DIR=" + (dir / "server-rt").string()}));
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0) << server.Output();

  const char* pictures[] = {"game",        "budget",        "budget_taxes_up", "ledger_taxes",      "advice_taxes",
                            "bonds",       "bonds_issue_box", "bonds_issued",  "bond_info",         "budget_after_bond",
                            "check",       "check_filled",  "chat_cheat",      "cost_database",     "saved"};
  for (const char* p : pictures) fs::remove(out / (std::string("fenmoor_money_") + p + ".png"));
  const uitest::RunResult r =
      uitest::Drive({"fenmoor_money", dir, {uitest::kOriginKit, kScript},
                     {"TESSALT_SERVER_PORT=" + std::to_string(port), "SDL_AUDIODRIVER=dummy"}, dir});
  const std::string said = uitest::ReadFile(out / "fenmoor_money_run.log");
  EXPECT_TRUE(r.Succeeded()) << r.output << said;
  EXPECT_NE(r.output.find("driver: done"), std::string::npos) << r.output << said;
  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("fenmoor_money_") + p + ".png"))) << p;

  // The server saves as it ends: its record of Alice has her new taxes and her bond.
  ASSERT_TRUE(server.Signal(SIGTERM));
  server.WaitForExit();
  ASSERT_NE(server.Output().find("Game saved as"), std::string::npos) << server.Output();
  const auto players = SavedPlayers(dir / "game.qvx");
  const CPlayer* alice = nullptr;
  for (const auto& p : players)
    if (std::string(const_cast<CPlayer&>(*p).GetName()) == "Alice") alice = p.get();
  ASSERT_NE(alice, nullptr) << server.Output();
  CPlayer& a = const_cast<CPlayer&>(*alice);
  EXPECT_EQ(a.GetBudgetFieldB(0), 9) << "the tax arrow twice: 7 to 9";
  EXPECT_EQ(a.GetBudgetFieldB(1), 9);
  EXPECT_EQ(a.GetBudgetFieldB(2), 9);
  EXPECT_EQ(a.GetBondCount(), 1);
  // The server's bank rate + 1 when it applied the budget; the client quoted
  // 8 % a month or two before, and the bank rate moves by at most 1 a month.
  EXPECT_NEAR(a.GetBond(0), 8, 2);

  // The client's own save is a game the server loads.
  ASSERT_EQ(GetSaveFileType((dir / "kept.qvx").c_str()), 3);
  e2etest::ServerProcess again;
  ASSERT_TRUE(again.Start(bin / "brackhold", dir / "server", {"-s", (dir / "kept.qvx").string()},
                          {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1", "XDG_RUNTIME_DIR=" + (dir / "server-rt").string()}));
  EXPECT_NE(again.WaitForPort(), 0) << again.Output();
  EXPECT_NE(again.Output().find("serving \"Saltmere\""), std::string::npos) << again.Output();
  again.Signal(SIGKILL);
  again.WaitForExit();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
