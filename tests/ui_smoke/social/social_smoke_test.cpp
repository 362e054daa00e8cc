// Players meeting through the real programs: a dedicated server on a port it
// chooses and clients on one virtual display, each with a runtime folder and
// a profile of its own, driven as people would with the mouse and the keys
// (xdotool); pictures of the screen go to the build folder. A contract is
// proposed, signed and then paid by the server every month (two saves a few
// months apart tell), then ended by the other party; chat lines go to
// everyone and to one player only; the About box; an ordinance is proposed,
// voted on and carried (the last save).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/city.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "tests/server/support/host_fixture.h"
#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;

// What the drivers share besides the shared functions: the server, the
// players and their windows, found by the player's process (several clients
// share the display).
const char* kCommon = R"SH(
PIDS=""; STEADY=30
cleanup() { for p in $PIDS; do kill "$p" 2>/dev/null; done; }
# The newest visible window of a process whose name matches.
win_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | tail -n 1; }
wait_win_of() {  # pid, name pattern, what
  for i in $(seq 600); do W=$(win_of "$1" "$2"); [ -n "$W" ] && return 0; sleep 0.1; done
  fail "no window $3"
}
wait_closed() {  # window id, what
  for i in $(seq 300); do xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0; sleep 0.1; done
  fail "$2 stayed"
}
# type into an edit WINDOW X Y W H, replacing what it holds
fill() { click "$1" "$2" "$3" "$4" "$5"; xdotool key ctrl+a; xdotool type --delay 20 "$6"; }
# A menu command by the keyboard: F10, then Right n times (each opens the
# next menu), then Down m times and Return.
menu() {
  focus "$1"
  popup xdotool key F10
  # (the kit's waits count with $i)
  k=0; while [ $k -lt "$2" ]; do popup xdotool key Right; k=$((k + 1)); done
  k=0; while [ $k -lt "$3" ]; do xdotool key Down; k=$((k + 1)); done
  xdotool key Return; popped
}
months() { grep -c 'population' "$WORK/server/log"; }
wait_months() {  # n more months from now
  target=$(( $(months) + $1 ))
  for i in $(seq 600); do [ "$(months)" -ge "$target" ] && return 0; sleep 0.1; done
  fail "the months stood still"
}
saves() { grep -c 'Game saved as' "$WORK/server/log"; }
save_as() {  # the server saves at the end of the turn; the copy is kept as $1
  n=$(( $(saves) + 1 )); kill -USR1 "$SERVER"
  for i in $(seq 300); do [ "$(saves)" -ge "$n" ] && break; sleep 0.1; done
  [ "$(saves)" -ge "$n" ] || fail "no save"
  cp "$WORK/server/Social.qvx" "$WORK/$1" || fail "no save file"; echo "driver: saved $1"
}

# The server on a port it chooses, two seconds a month.
mkdir -p "$WORK/server/run" "$WORK/server/cfg"; chmod 700 "$WORK/server/run"
(cd "$WORK/server" && exec env XDG_RUNTIME_DIR="$WORK/server/run" XDG_CONFIG_HOME="$WORK/server/cfg" \
   TESSALT_HEADLESS=1 TESSALT_SERVER_PORT=0 "$BIN/brackhold" -N Social -l 2 > "$WORK/server/log" 2>&1) &
SERVER=$!; PIDS="$SERVER"
for i in $(seq 300); do PORT=$(sed -n 's/.*on port \([0-9]*\).*/\1/p' "$WORK/server/log"); [ -n "$PORT" ] && break; sleep 0.1; done
[ -n "$PORT" ] || fail "no server port"

# Any box a client shows about the others (a player logging in) is answered;
# a budget window that came before the budget was left to the computer closes.
dismiss() {  # pid
  for i in 1 2 3; do
    B=$(win_of "$1" '^Budget$'); [ -n "$B" ] && { click "$B" 128 228 50 14; wait_closed "$B" "the budget"; }
    B=$(win_of "$1" '^Network Message$'); [ -z "$B" ] && return 0
    focus "$B"; xdotool key Return; wait_closed "$B" "the message"
  done
}
# notices PID N: the player's boxes about N others logging in, each answered
# as it comes.
notices() {
  n=0
  while [ $n -lt "$2" ]; do
    wait_win_of "$1" '^Network Message$' "notice $n for $1"; focus "$W"; xdotool key Return; wait_closed "$W" "the notice"
    n=$((n + 1))
  done
}
# player NAME X Y: a client started by hand joins over the Internet; its
# main window is moved to (X, Y). Sets P (its pid) and M (its main window).
player() {
  d="$WORK/$1"; mkdir -p "$d/run" "$d/cfg"; chmod 700 "$d/run"
  (cd "$d" && exec env -u TESSALT_HEADLESS XDG_RUNTIME_DIR="$d/run" XDG_CONFIG_HOME="$d/cfg" \
     TESSALT_SERVER_PORT="$PORT" SDL_AUDIODRIVER=dummy "$BIN/fenmoor" > "$d/log" 2>&1) &
  P=$!; PIDS="$PIDS $P"
  # The intro plays, then the splash; three seconds later the start menu.
  S=""; M=""
  for i in $(seq 600); do
    for w in $(xdotool search --all --onlyvisible --pid "$P" --name '^Tessalt Network Edition$' 2>/dev/null); do
      g=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
      if [ "$g" = "800x600" ]; then M=$w; else S=$w; fi
    done
    [ -n "$S" ] && [ -n "$M" ] && break; sleep 0.1
  done
  [ -n "$S" ] || fail "no start menu for $1"
  xdotool windowmove "$M" "$2" "$3"
  click "$S" 4 65 60 14
  wait_win_of "$P" '^Connection Method$' "Connection Method of $1"
  xdotool mousemove --window "$W" 100 42 click 1; click "$W" 35 140 50 14
  wait_win_of "$P" '^Log In$' "Log In of $1"; L=$W
  fill "$L" 7 13 116 12 "127.0.0.1"; fill "$L" 7 39 116 12 "$1"; click "$L" 129 6 50 14
  # The paper is the waiting screen: its Close comes on once the city is here.
  wait_win_of "$P" '^Newspaper$' "newspaper of $1"; N=$W
  for i in $(seq 300); do click "$N" 340 220 50 14; sleep 0.2
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$N" || break; done
  wait_win_of "$P" '^Social ' "game of $1"; M=$W
  # The budget is left to the computer: no budget window at the year's end.
  dismiss "$P"; menu "$M" 1 1; dismiss "$P"
  echo "driver: $1 plays"
}
)SH";

// Runs in one shell after kCommon and uses its functions. Each call of player overwrites P and M,
// so they are copied before the next client starts. Ann joined first and answers two notices, Bob
// one, Cy none. "menu WINDOW 2 1" is F10, Right twice, Down once, Return. Before Bob's private
// line, Ann's and Cy's chat windows are closed, so a window that opens again shows who was
// reached. That Cy's stays away is only checked after two more months, since a line sent by
// mistake would need time to arrive.
const char* kContractsAndChat = R"SH(
player Ann 0 0; ANN=$P; MANN=$M
player Bob 800 0; BOB=$P; MBOB=$M
player Cy 400 300; CY=$P; MCY=$M
notices "$ANN" 2; notices "$BOB" 1; dismiss "$ANN"; dismiss "$BOB"; dismiss "$CY"

# Ann offers Bob $500 a month for nothing (money against $0): it needs no building.
menu "$MANN" 2 1
wait_win_of "$ANN" '^Contract Proposal$' "proposal"; PROP=$W
popup click "$PROP" 70 77 120 12; xdotool key Return; popped
fill "$PROP" 84 57 60 15 "500"
shot proposal
click "$PROP" 70 152 50 14
wait_closed "$PROP" "the proposal"; echo "driver: proposed"
# Bob has 30 seconds; he signs.
wait_win_of "$BOB" 'seconds to reply' "offer"; OFFER=$W
T=$(xdotool getwindowname "$OFFER")
for i in $(seq 50); do [ "$(xdotool getwindowname "$OFFER")" != "$T" ] && break; sleep 0.1; done
shot offer
xdotool getwindowname "$OFFER" | grep -q '^You have [0-9]* seconds to reply\.$' && [ "$(xdotool getwindowname "$OFFER")" != "$T" ] &&
  echo "driver: the offer counts down"
click "$OFFER" 40 86 60 14
wait_closed "$OFFER" "the offer"; echo "driver: signed"
# Ann hears of it.
wait_win_of "$ANN" '^Tessalt Network Edition$' "answer box"; BOX=$W
shot accepted
focus "$BOX"; xdotool key Return
echo "driver: accepted"
# Paid every month: two saves three months apart.
wait_months 1
save_as contract1.qvx
wait_months 3
save_as contract2.qvx
# The contract in Ann's list.
menu "$MANN" 2 2
wait_win_of "$ANN" '^Current Contracts$' "current contracts"; LIST=$W
shot contracts
click "$LIST" 170 152 50 14; wait_closed "$LIST" "the list"
# Bob, the other party, ends it: Terminate marks it, OK sends the end.
menu "$MBOB" 2 2
wait_win_of "$BOB" '^Current Contracts$' "Bob's contracts"; LIST=$W
look "$LIST"; click "$LIST" 10 132 60 14; wait_changed
shot terminate
click "$LIST" 110 152 50 14; wait_closed "$LIST" "Bob's list"; echo "driver: terminated"
wait_months 1
save_as contract3.qvx
wait_months 2
save_as contract4.qvx
# Ann's list is empty now.
menu "$MANN" 2 2
wait_win_of "$ANN" '^Tessalt Network Edition$' "no-contracts box"; BOX=$W
shot no_contracts
focus "$BOX"; xdotool key Return; wait_closed "$BOX" "the no-contracts box"; echo "driver: no contracts"

# Chat: Ann to everyone; the others' windows open with her line.
menu "$MANN" 4 5
wait_win_of "$ANN" '^Chat$' "Ann's chat"; CANN=$W
focus "$CANN"; xdotool type --delay 20 "Hello everyone, the contract is signed"; xdotool key Return
wait_win_of "$BOB" '^Chat$' "Bob's chat"; CBOB=$W; move "$CBOB" 900 100
wait_win_of "$CY" '^Chat$' "Cy's chat"; CCY=$W; move "$CCY" 500 560
echo "driver: everyone heard Ann"
shot chat_everyone
# Bob answers Ann alone: Ann's window opens again, Cy's stays closed.
xdotool mousemove --window "$CANN" 275 303 click 1; xdotool mousemove --window "$CCY" 275 303 click 1
wait_closed "$CANN" "Ann's chat"; wait_closed "$CCY" "Cy's chat"
popup xdotool mousemove --window "$CBOB" 200 25 click 1; xdotool key Down Return; popped
xdotool mousemove --window "$CBOB" 150 265 click 1
xdotool type --delay 20 "Thank you, Ann - this is between us"; xdotool key Return
wait_win_of "$ANN" '^Chat$' "Ann's chat again"; CANN=$W
wait_months 2
[ -z "$(win_of "$CY" '^Chat$')" ] && echo "driver: Cy did not hear it"
shot chat_private

# The About box, from the Help menu.
focus "$MANN"; popup xdotool key F10; popup xdotool key Left
xdotool key Down Down Return; popped
wait_win_of "$ANN" '^About Tessalt Network Edition Client 1.0$' "About box"; ABOUT=$W
# The credits scroll.
look "$ABOUT"; wait_changed; shot about
click "$ABOUT" 137 184 45 14; wait_closed "$ABOUT" "the About box"; echo "driver: about"

for p in $ANN $BOB $CY; do kill "$p"; done
kill -TERM "$SERVER"; wait "$SERVER"; echo "driver: server ended with $?"
)SH";

// Also runs after kCommon, with two players. The clicks at heights 14 and 50 pick the same two
// ordinances in the proposal and on both ballots; the test looks for them as bits 0 and 3 of the
// save. The ballots and the result windows are moved apart because the clients share one display
// and a covered window would not get its clicks. At two seconds a month a whole year takes about
// 24 seconds, within the 60 or more that wait_win_of allows for election day and the results. The
// save comes after the results, so it holds the outcome.
const char* kOrdinances = R"SH(
player Ann 0 0; ANN=$P; MANN=$M
player Bob 800 0; BOB=$P; MBOB=$M
notices "$ANN" 1; dismiss "$ANN"; dismiss "$BOB"
# Ann puts the sales tax and the parking fines to the vote.
menu "$MANN" 4 2
wait_win_of "$ANN" '^Submit Ordinances to a Vote$' "ordinances"; ORD=$W
click "$ORD" 12 14 104 11; click "$ORD" 12 50 104 11
shot ordinances
click "$ORD" 200 206 50 14; wait_closed "$ORD" "the ordinances"; echo "driver: proposed"
# November: both vote for both.
wait_win_of "$ANN" 'ELECTION DAY' "Ann's ballot"; VANN=$W
wait_win_of "$BOB" 'ELECTION DAY' "Bob's ballot"; VBOB=$W
move "$VANN" 0 250; move "$VBOB" 1010 250
for v in $VANN $VBOB; do click "$v" 12 14 104 11; click "$v" 12 50 104 11; done
xdotool getwindowname "$VANN" | grep -q '^ELECTION DAY! You have [0-9]* seconds to vote\.$' && echo "driver: the vote counts down"
shot vote
click "$VANN" 200 206 50 14; click "$VBOB" 200 206 50 14
wait_closed "$VANN" "Ann's ballot"; wait_closed "$VBOB" "Bob's ballot"; echo "driver: voted"
# January: the results.
wait_win_of "$ANN" '^Voting Results$' "Ann's results"; RANN=$W
wait_win_of "$BOB" '^Voting Results$' "Bob's results"; RBOB=$W
move "$RANN" 0 250; move "$RBOB" 1010 250
shot results
click "$RANN" 200 206 50 14; click "$RBOB" 200 206 50 14
wait_closed "$RANN" "Ann's results"; echo "driver: results"
save_as ordinances.qvx
for p in $ANN $BOB; do kill "$p"; done
kill -TERM "$SERVER"; wait "$SERVER"; echo "driver: server ended with $?"
)SH";

// What one run of a script leaves for its test. The saves are read from the work folder after the
// programs have ended, so Drive does not remove it; the test does.
struct DriverRun {
  uitest::RunResult run;
  std::string output;  // the driver's, then the programs' logs
  fs::path work;
};

// Runs kCommon and then the given steps as one script. The name only tells the work folders apart:
// "contracts" works in social-contracts under the temporary folder. The result is returned even
// when the script failed, so the caller has to check it.
DriverRun Drive(const std::string& name, const char* steps) {
  DriverRun r;
  r.work = fs::temp_directory_path() / ("social-" + name);
  // A failed test keeps its folder, and the name is the same on each run. Without this the
  // programs would start with the profiles of the earlier run, and an old save could be taken for
  // a new one.
  fs::remove_all(r.work);
  fs::create_directories(r.work);
  // The screen size fits the places the scripts use: the 800x600 main windows of Ann at 0,0 and
  // Bob at 800,0 fill its 1600 pixels side by side, and Cy's at 400,300 just reaches the bottom at
  // 900. The first field is the prefix under which the tests look for the pictures, as in
  // social_proposal.png.
  r.run = uitest::Drive({"social", r.work, {kCommon, steps}, {}, {}, "1600x900x24"});
  r.output = r.run.output;
  // The folder names are those kCommon gives the server and the players, so a player with a new
  // name needs an entry here. The logs go after the driver's own lines and cannot come between the
  // steps whose order the tests check.
  for (const char* log : {"server/log", "Ann/log", "Bob/log", "Cy/log"}) {
    std::ifstream in(r.work / log);
    // The ordinance script starts no Cy, so a log that cannot be opened is passed over.
    if (in) r.output += std::string("--- ") + log + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  return r;
}

// What a save holds of the game.
struct Saved {
  // Stays -1 when the save could not be loaded, so two failed loads are 0 months apart and do not
  // pass for a span of time.
  int months = -1;  // since the start
  // The players' funds, 0 when the save has no player of that name.
  int32_t ann = 0, bob = 0;
  size_t contracts = 0;
  // Bit i is set when city flag i is on, for flags 0 to 19.
  uint32_t ordinances = 0;
};

// Reads a save by building a server host from it, then asks the engine's own objects for the
// values. A file that does not load is reported here, with the operator's last message if there is
// one, and the defaults are returned. The check is an EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
Saved Load(const fs::path& file) {
  Saved s;
  // Declared before the host, which is given its address, so that it is destroyed after it.
  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  options->m_szLoadFile = file.string();
  auto host = hosttest::MakeHost(&op, std::move(options));
  EXPECT_TRUE(host) << file << (op.messages.empty() ? "" : ": " + op.messages.back());
  if (!host) return s;
  CCity* city = host->City();
  // One running count, so that two saves can be subtracted across a year's end: year 0, month 11
  // gives 11 and year 1, month 1 gives 13, two months apart.
  s.months = 12 * city->GetYearsElapsed() + city->GetMonth();
  // The names are the ones the script typed into the Log In windows.
  for (CPlayer* p : host->Players()->GetPlayers()) {
    if (std::string(p->GetName()) == "Ann") s.ann = p->GetFunds();
    if (std::string(p->GetName()) == "Bob") s.bob = p->GetFunds();
  }
  // A city without a contract list counts as having no contracts.
  s.contracts = city->GetContracts() ? city->GetContracts()->size() : 0;
  // Each flag is asked for by itself, so the result does not depend on how a mask of several bits
  // would be answered.
  for (int i = 0; i < 20; ++i) s.ordinances |= city->TestCityFlags(1u << i) ? 1u << i : 0u;
  return s;
}

// Compares two pairs of saves: one taken while the contract runs, where the money must move by the
// agreed sum, and one after its end, where it must not move at all.
TEST(SocialWindows, AContractIsSignedAndPaidMonthlyAndTheChatReachesEveryoneOrOnePlayer) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const DriverRun r = Drive("contracts", kContractsAndChat);
  EXPECT_TRUE(r.run.Succeeded()) << r.output;
  // Some of these lines are the only sign of a check. The script prints "the offer counts down"
  // and "Cy did not hear it" only if they held, and carries on without them otherwise, so leaving
  // them out of this list would drop those checks.
  uitest::ExpectInOrder(r.output, {"driver: Ann plays", "driver: Bob plays", "driver: Cy plays", "driver: picture proposal",
                  "driver: proposed", "driver: picture offer", "driver: the offer counts down", "driver: signed",
                  "driver: picture accepted", "driver: accepted", "driver: saved contract1.qvx",
                  "driver: saved contract2.qvx", "driver: picture contracts", "driver: picture terminate",
                  "driver: terminated", "driver: saved contract3.qvx", "driver: saved contract4.qvx",
                  "driver: picture no_contracts", "driver: no contracts", "driver: everyone heard Ann",
                  "driver: picture chat_everyone", "driver: Cy did not hear it", "driver: picture chat_private",
                  "driver: picture about", "driver: about", "driver: server ended with 0"});
  const Saved before = Load(r.work / "contract1.qvx");
  const Saved after = Load(r.work / "contract2.qvx");
  EXPECT_EQ(before.contracts, 1u);
  EXPECT_EQ(after.contracts, 1u);
  // Taken from the saves and not from the script's wait of three months, because a save is made at
  // the end of a turn and more months may have passed by then.
  const int months = after.months - before.months;
  // Also keeps the sums below from passing on nothing: with 0 months between the saves, unchanged
  // funds would satisfy both.
  EXPECT_GE(months, 3);
  // Nobody owns anything: the contract is all that moves money.
  EXPECT_EQ(after.ann - before.ann, -500 * months) << r.output;
  // Over three months Ann must be 1500 down and Bob 1500 up; checking both sides shows that the
  // money went from one to the other.
  EXPECT_EQ(after.bob - before.bob, 500 * months) << r.output;
  // Once Bob ended it the contract is gone and the money stays where it is.
  const Saved ended = Load(r.work / "contract3.qvx");
  // The script lets a month pass between Bob's OK and the first of these saves, so the end has
  // reached the server before the funds are compared.
  const Saved later = Load(r.work / "contract4.qvx");
  EXPECT_EQ(ended.contracts, 0u);
  // Two months of a contract still being paid would show as a difference of 1000 in each player's
  // funds.
  EXPECT_GE(later.months - ended.months, 2);
  EXPECT_EQ(later.ann, ended.ann) << r.output;
  EXPECT_EQ(later.bob, ended.bob) << r.output;
  for (const char* p : {"proposal", "offer", "accepted", "contracts", "terminate", "no_contracts", "chat_everyone",
                        "chat_private", "about"})
    EXPECT_TRUE(fs::exists(fs::path(TESSALT_BINARY_DIR) / (std::string("social_") + p + ".png"))) << p;
  // Failed EXPECTs count too, so after any failure the logs and saves stay in the folder to be
  // looked at.
  if (!HasFailure()) fs::remove_all(r.work);
}

// Follows a proposal through the vote to the city's flags. The pictures and driver lines show that
// the windows came and went; only the save shows that the vote took effect.
TEST(SocialWindows, AnOrdinanceIsProposedVotedOnAndCarried) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const DriverRun r = Drive("ordinances", kOrdinances);
  EXPECT_TRUE(r.run.Succeeded()) << r.output;
  uitest::ExpectInOrder(r.output, {"driver: Ann plays", "driver: Bob plays", "driver: picture ordinances", "driver: proposed",
                  "driver: the vote counts down", "driver: picture vote", "driver: voted", "driver: picture results",
                  "driver: results", "driver: saved ordinances.qvx", "driver: server ended with 0"});
  const Saved s = Load(r.work / "ordinances.qvx");
  // The shifts bind tighter than the bar, so this is 1 | 8 = 9. Equality also demands that none of
  // the other 18 flags read by Load is on.
  EXPECT_EQ(s.ordinances, 1u << 0 | 1u << 3) << "the sales tax and the parking fines carried";
  for (const char* p : {"ordinances", "vote", "results"})
    EXPECT_TRUE(fs::exists(fs::path(TESSALT_BINARY_DIR) / (std::string("social_") + p + ".png"))) << p;
  if (!HasFailure()) fs::remove_all(r.work);
}

}  // namespace
