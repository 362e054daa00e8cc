// The money windows on a virtual X display over a grown city, used with the
// mouse and the keys through xdotool: the budget window's tax arrow, the tax
// and police ledgers, the taxes advisor, the bonds window issuing a bond and
// its summary, Done sending the budget; Write Check to the other player; the
// cost table editor applying and saving a cost. Every window is pictured
// into the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (fs::exists(fs::path(dir) / program)) return true;
  return false;
}

bool IsPng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  return std::string(sig + 1, 3) == "PNG";
}

// Controls are clicked at their places: dialog units at 7/4 and 15/8 pixels,
// from the top-left of their window. Windows without a name (the books and
// the bonds windows) are centred on the budget window. Every wait is bounded.
const char* kScript = R"SH(
set -u
BIN="$1"; OUT="$2"; GRAB="$3"; LOG="$OUT/money_windows_run.log"
fail() { echo "driver: FAILED $*"; kill "$PID" 2>/dev/null; exit 1; }
shot() {
  "$GRAB" "$OUT/money_$1.png" || fail "no picture $1"
  for i in $(seq 50); do
    "$GRAB" "$OUT/money_$1.next.png" || fail "no picture $1"
    cmp -s "$OUT/money_$1.png" "$OUT/money_$1.next.png" && break
    mv "$OUT/money_$1.next.png" "$OUT/money_$1.png"; sleep 0.1
  done
  rm -f "$OUT/money_$1.next.png"; echo "driver: picture $1"
}
said() { grep -cF "$1" "$LOG" 2>/dev/null || true; }
wait_said() {
  for i in $(seq 100); do [ "$(said "$1")" -gt "$2" ] && return 0; sleep 0.1; done
  fail "never said \"$1\""
}
named() {
  for i in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.1
  done
  return 1
}
# The top-left corner X0 Y0 of a window.
origin() { eval "$(xdotool getwindowgeometry --shell "$1")"; X0=$X; Y0=$Y; W0=$WIDTH; H0=$HEIGHT; }
# A dialog of W H dialog units centred on the budget window.
centred() { X0=$(( BX + (BW - $1 * 7 / 4) / 2 )); Y0=$(( BY + (BH - $2 * 15 / 8) / 2 )); }
# click X Y W H in dialog units of the window at X0 Y0: the centre of that control
click() { xdotool mousemove $(( X0 + $1 * 7 / 4 + $3 * 7 / 8 )) $(( Y0 + $2 * 15 / 8 + $4 * 15 / 16 )) click 1; }
# The up arrow of an arrows control at X Y.
up() { xdotool mousemove $(( X0 + $1 * 7 / 4 + 7 )) $(( Y0 + $2 * 15 / 8 + 5 )) click 1; }
# A 24 by 20 picture button at X Y.
picture() { xdotool mousemove $(( X0 + $1 * 7 / 4 + 12 )) $(( Y0 + $2 * 15 / 8 + 10 )) click 1; }
# The message box captioned $1 answered with its last (right-hand) button.
answer() {
  m=$(named "$1") || fail "no box \"$1\""
  eval "$(xdotool getwindowgeometry --shell "$m")"
  xdotool mousemove $(( X + WIDTH - 65 )) $(( Y + HEIGHT - 28 )) click 1
}
budget_again() { X0=$BX; Y0=$BY; }

"$BIN/money_windows_demo" "$BIN/data" "$OUT" > "$LOG" 2>&1 &
PID=$!
wait_said "window 132 open" 0
B=$(named Budget) || fail "no budget window"
origin "$B"; BX=$X0; BY=$Y0; BW=$W0; BH=$H0
shot budget

# Taxes up twice.
up 121 44; sleep 0.2; up 121 44; sleep 0.3
shot budget_taxes_up

# The tax book; its Res% up once more.
n=$(said "window 151 open"); picture 80 44; wait_said "window 151 open" "$n"
centred 300 200; shot ledger_taxes
up 63 150; sleep 0.3
n=$(said "window 151 closed"); click 125 182 50 14; wait_said "window 151 closed" "$n"
budget_again

# The taxes advisor.
n=$(said "window 149 open"); picture 64 44; wait_said "window 149 open" "$n"
A=$(named Advice) || fail "no advice box"; origin "$A"; shot advice_taxes
n=$(said "window 149 closed"); click 75 56 50 14; wait_said "window 149 closed" "$n"
budget_again

# The police ledger.
n=$(said "window 150 open"); picture 80 89; wait_said "window 150 open" "$n"
centred 300 200; shot ledger_police
n=$(said "window 150 closed"); click 125 182 50 14; wait_said "window 150 closed" "$n"
budget_again

# The bonds: issue one (Yes), the summary, OK.
n=$(said "window 121 open"); picture 80 74; wait_said "window 121 open" "$n"
centred 240 196; shot bonds
n=$(said "Do You Want to Issue the Bond?"); click 4 168 54 14; wait_said "Do You Want to Issue the Bond?" "$n"
shot bonds_issue_box
answer "Tessalt Network Edition"; sleep 0.5
shot bonds_issued
n=$(said "window 183 open"); click 120 168 54 14; wait_said "window 183 open" "$n"
shot bond_info
BONDX=$X0; BONDY=$Y0
X0=$(( BONDX + (240 * 7 / 4 - 220 * 7 / 4) / 2 )); Y0=$(( BONDY + (196 * 15 / 8 - 160 * 15 / 8) / 2 ))
n=$(said "window 183 closed"); click 85 140 50 14; wait_said "window 183 closed" "$n"
X0=$BONDX; Y0=$BONDY
n=$(said "window 121 closed"); click 182 168 54 14; wait_said "window 121 closed" "$n"
budget_again
shot budget_after_bond

# Done: the budget goes to the server.
n=$(said "sent budget"); click 128 228 50 14; wait_said "sent budget" "$n"

# Write Check: Bob, 2500.
wait_said "window 248 open" 0
C=$(named "Transfer Funds") || fail "no cheque"; origin "$C"
shot check
click 59 21 104 14; sleep 0.6
xdotool mousemove $(( X0 + 59 * 7 / 4 + 30 )) $(( Y0 + 21 * 15 / 8 + 18 )) click 1; sleep 0.4
click 80 37 84 14; sleep 0.2; xdotool key ctrl+a; xdotool type --delay 40 "2500"; sleep 0.3
shot check_filled
n=$(said "sent grant"); click 34 57 50 14; wait_said "sent grant" "$n"

# The cost table editor: Coal at 3500, applied and saved, then Escape.
wait_said "window 133 open" 0
D=$(named "Cost Database") || fail "no cost editor"; origin "$D"
xdotool mousemove $(( X0 + 108 * 7 / 4 + 30 )) $(( Y0 + 16 * 15 / 8 + 9 + 3 * 19 )) click 1; sleep 0.3
click 44 140 56 12; sleep 0.2; xdotool key ctrl+a; xdotool type --delay 40 "3500"; sleep 0.3
click 108 140 40 14; sleep 0.3
shot cost_database
n=$(said "Confirm Save Cost DB?"); click 160 140 40 14; wait_said "Confirm Save Cost DB?" "$n"
answer "Save"; sleep 0.5
xdotool windowfocus "$D"; sleep 0.2; xdotool key Escape
for i in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running after Escape"
wait "$PID"; echo "driver: demo ended with $?"
)SH";

TEST(MoneyWindowsOnTheDesktop, BudgetBooksBondsCheckAndCostsWithTheMouse) {
  if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path script = fs::temp_directory_path() / "money_windows_driver.sh";
  std::ofstream(script) << kScript;
  const char* pictures[] = {"budget",          "budget_taxes_up", "ledger_taxes", "advice_taxes",  "ledger_police",
                            "bonds",           "bonds_issue_box", "bonds_issued", "bond_info",     "budget_after_bond",
                            "check",           "check_filled",    "cost_database"};
  for (const char* p : pictures) fs::remove(out / (std::string("money_") + p + ".png"));
  fs::remove(out / "cost.db");
  // The window system keeps its caches to the end of the process: no leak check.
  const std::string cmd = "env -u TESSALT_HEADLESS ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' sh '" +
                          script.string() + "' '" + bin.string() + "' '" + out.string() + "' '" +
                          (bin / "xgrab").string() + "' 2>&1";
  std::string output;
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) output += buf;
  const int status = pclose(f);
  fs::remove(script);
  std::ifstream log(out / "money_windows_run.log");
  const std::string said((std::istreambuf_iterator<char>(log)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << said;
  EXPECT_NE(output.find("driver: demo ended with 0"), std::string::npos) << output << said;

  // What the windows did, in order: taxes 7 -> 9 on the budget's arrow, the
  // residential rate once more in the tax book, one bond more at the bank
  // rate + 1, the budget sent on Done, the grant, the cost.
  size_t at = 0;
  for (const char* step : {"demo: funds 204530, taxes 7", "demo: window 151 closed with 1",
                           "demo: box \"Tessalt Network Edition\": Current Rates are 8%",
                           "demo: sent budget: taxes 10 9 9, police 100, bonds 4",
                           "demo: after the budget: funds 214530, taxes 10, bonds 4",
                           "demo: sent grant of 2500 to player 2", "demo: window 133 closed, Coal costs 3500"}) {
    const size_t found = said.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << said;
    if (found != std::string::npos) at = found;
  }
  std::ifstream db(out / "cost.db", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(db)), {});
  ASSERT_EQ(bytes.size(), 252u);
  // Coal is the ninth building, after the 26 commands.
  int32_t coal = 0;
  std::memcpy(&coal, bytes.data() + 4 * (26 + 8), 4);
  EXPECT_EQ(coal, 3500);
  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("money_") + p + ".png"))) << p;
}

}  // namespace
