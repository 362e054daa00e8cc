// The money windows on a virtual X display over a grown city, used with the
// mouse and the keys through xdotool: the budget window's tax arrow, the tax
// and police ledgers, the taxes advisor, the bonds window issuing a bond and
// its summary, Done sending the budget; Write Check to the other player; the
// cost table editor applying and saving a cost. Every window is pictured
// into the build folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;
using uitest::IsPng;

// Controls are clicked at their places: dialog units at 7/4 and 15/8 pixels,
// from the top-left of their window. Windows without a name (the books and
// the bonds windows) are centred on the budget window, whose area they show
// in. Every wait is bounded; a step that changes only pixels waits for them.
const char* kScript = R"SH(
LOG="$OUT/money_windows_run.log"
named() {
  for i in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.1
  done
  return 1
}
# The message box captioned $1 answered with its last (right-hand) button.
answer() {
  m=$(named "$1") || fail "no box \"$1\""
  eval "$(xdotool getwindowgeometry --shell "$m")"
  xdotool mousemove $(( X + WIDTH - 65 )) $(( Y + HEIGHT - 28 )) click 1
  for i in $(seq 100); do xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$m" || return 0; sleep 0.1; done
  fail "box \"$1\" stayed"
}
budget_again() { X0=$BX; Y0=$BY; }

"$BIN/money_windows_demo" "$BIN/data" "$OUT" > "$LOG" 2>&1 &
PID=$!
wait_said "window 132 open" 0
B=$(named Budget) || fail "no budget window"
origin "$B"; BX=$X0; BY=$Y0; BW=$W0; BH=$H0
shot budget

# Taxes up twice.
look "$B"; up 121 44; wait_changed
look "$B"; up 121 44; wait_changed
shot budget_taxes_up

# The tax book; its Res% up once more.
n=$(said "window 151 open"); picture 80 44; wait_said "window 151 open" "$n"
centred 300 200; shot ledger_taxes
look "$B"; up 63 150; wait_changed
n=$(said "window 151 closed"); click_at 125 182 50 14; wait_said "window 151 closed" "$n"
budget_again

# The taxes advisor.
n=$(said "window 149 open"); picture 64 44; wait_said "window 149 open" "$n"
A=$(named Advice) || fail "no advice box"; origin "$A"; shot advice_taxes
n=$(said "window 149 closed"); click_at 75 56 50 14; wait_said "window 149 closed" "$n"
budget_again

# The police ledger.
n=$(said "window 150 open"); picture 80 89; wait_said "window 150 open" "$n"
centred 300 200; shot ledger_police
n=$(said "window 150 closed"); click_at 125 182 50 14; wait_said "window 150 closed" "$n"
budget_again

# The bonds: issue one (Yes), the summary, OK.
n=$(said "window 121 open"); picture 80 74; wait_said "window 121 open" "$n"
centred 240 196; shot bonds
n=$(said "Do You Want to Issue the Bond?"); click_at 4 168 54 14; wait_said "Do You Want to Issue the Bond?" "$n"
shot bonds_issue_box
answer "Tessalt Network Edition"
shot bonds_issued
n=$(said "window 183 open"); click_at 120 168 54 14; wait_said "window 183 open" "$n"
shot bond_info
BONDX=$X0; BONDY=$Y0
X0=$(( BONDX + (240 * 7 / 4 - 220 * 7 / 4) / 2 )); Y0=$(( BONDY + (196 * 15 / 8 - 160 * 15 / 8) / 2 ))
n=$(said "window 183 closed"); click_at 85 140 50 14; wait_said "window 183 closed" "$n"
X0=$BONDX; Y0=$BONDY
n=$(said "window 121 closed"); click_at 182 168 54 14; wait_said "window 121 closed" "$n"
budget_again
shot budget_after_bond

# Done: the budget goes to the server.
n=$(said "sent budget"); click_at 128 228 50 14; wait_said "sent budget" "$n"

# Write Check: Bob, 2500.
wait_said "window 248 open" 0
C=$(named "Transfer Funds") || fail "no cheque"; origin "$C"
shot check
popup click_at 59 21 104 14
xdotool mousemove $(( X0 + 59 * 7 / 4 + 30 )) $(( Y0 + 21 * 15 / 8 + 18 )) click 1; popped
look "$C"; click_at 80 37 84 14; xdotool key ctrl+a; xdotool type --delay 40 "2500"; wait_changed
shot check_filled
n=$(said "sent grant"); click_at 34 57 50 14; wait_said "sent grant" "$n"

# The cost table editor: Coal at 3500, applied and saved, then Escape.
wait_said "window 133 open" 0
D=$(named "Cost Database") || fail "no cost editor"; origin "$D"
look "$D"; xdotool mousemove $(( X0 + 108 * 7 / 4 + 30 )) $(( Y0 + 16 * 15 / 8 + 9 + 3 * 19 )) click 1; wait_changed
look "$D"; click_at 44 140 56 12; xdotool key ctrl+a; xdotool type --delay 40 "3500"; wait_changed
click_at 108 140 40 14
shot cost_database
n=$(said "Confirm Save Cost DB?"); click_at 160 140 40 14; wait_said "Confirm Save Cost DB?" "$n"
answer "Save"
focus "$D"; xdotool key Escape
for i in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running after Escape"
wait "$PID"; echo "driver: demo ended with $?"
)SH";

TEST(MoneyWindowsOnTheDesktop, BudgetBooksBondsCheckAndCostsWithTheMouse) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path out = TESSALT_BINARY_DIR;
  const char* pictures[] = {"budget",          "budget_taxes_up", "ledger_taxes", "advice_taxes",  "ledger_police",
                            "bonds",           "bonds_issue_box", "bonds_issued", "bond_info",     "budget_after_bond",
                            "check",           "check_filled",    "cost_database"};
  for (const char* p : pictures) fs::remove(out / (std::string("money_") + p + ".png"));
  fs::remove(out / "cost.db");
  const uitest::RunResult r = uitest::Drive({"money", fs::temp_directory_path(), {uitest::kOriginKit, kScript}});
  const std::string said = uitest::ReadFile(out / "money_windows_run.log");
  EXPECT_TRUE(r.Succeeded()) << r.output << said;
  EXPECT_NE(r.output.find("driver: demo ended with 0"), std::string::npos) << r.output << said;

  // What the windows did, in order: taxes 7 -> 9 on the budget's arrow, the
  // residential rate once more in the tax book, one bond more at the bank
  // rate + 1, the budget sent on Done, the grant, the cost.
  uitest::ExpectInOrder(said, {"demo: funds 204530, taxes 7", "demo: window 151 closed with 1",
                           "demo: box \"Tessalt Network Edition\": Current Rates are 8%",
                           "demo: sent budget: taxes 10 9 9, police 100, bonds 4",
                           "demo: after the budget: funds 214530, taxes 10, bonds 4",
                           "demo: sent grant of 2500 to player 2", "demo: window 133 closed, Coal costs 3500"});
  const std::string bytes = uitest::ReadFile(out / "cost.db");
  ASSERT_EQ(bytes.size(), 252u);
  // Coal is the ninth building, after the 26 commands.
  int32_t coal = 0;
  std::memcpy(&coal, bytes.data() + 4 * (26 + 8), 4);
  EXPECT_EQ(coal, 3500);
  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("money_") + p + ".png"))) << p;
}

}  // namespace
