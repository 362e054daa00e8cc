// The real fenmoor playing on a virtual X display, used as a player uses it:
// the mouse and the keys through xdotool, pictures of the screen into the
// build folder. A new city from the start dialog (the client starts brackhold
// over the pipes), the waiting screen, then the city with its water turning;
// a saved game loaded, whose vehicles move; a join of a headless brackhold
// over TCP; and the server operator's Join, which starts this fenmoor with the
// server's pipe link on its command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/grown_save.h"
#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;

// What every scenario's driver has besides the shared functions: the
// server a client started ($SERVER) is ended with it; longer waits for a
// window, as a game is set up. A step waits for what shows it was taken; a
// view whose water turns by itself has changed once more than a quarter of
// its pixels have.
const char* kPrelude = R"SH(
PATIENCE=600; STEADY=20; SERVER=""; VIEW_CHANGE=25
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  # The server a client started outlives it; it is ours to end.
  [ -n "$SERVER" ] && kill -9 "$SERVER" 2>/dev/null
}
# The year's budget opens by itself at the end of December: Done.
budget_done() {
  B=$(find_win 'Budget'); [ -n "$B" ] || return 0
  click "$B" 128 228 50 14; echo "driver: budget closed"; wait_gone 'Budget' "$B"
}
# The waiting screen: a picture, then Close as soon as it takes the click
# (it is refused until the city has arrived).
waiting_screen() {
  wait_win 'Newspaper'; NEWS=$W; echo "driver: waiting screen"
  shot waiting
  for i in $(seq 240); do
    budget_done
    [ -z "$(find_win 'Newspaper')" ] && break
    click "$NEWS" 340 220 50 14; sleep 0.25
  done
  [ -z "$(find_win 'Newspaper')" ] || fail "the waiting screen did not let the player in"
  echo "driver: waiting screen closed"
}
# The game goes on: the title on the city and its date, the picture moving
# (water turning, vehicles), with nothing touched in between.
playing() {
  budget_done
  T=$(xdotool getwindowname "$M"); echo "driver: title $T"
  shot city
  moves play1 play2
  echo "driver: the picture moves"
}
# moves FIRST SECOND: two pictures of the screen, the second once the main
# window has changed, with nothing touched in between.
moves() {
  budget_done; grab "$1"; look "$M"
  wait_changed
  grab "$2"
  cmp -s "$OUT/${NAME}_$1.png" "$OUT/${NAME}_$2.png" && fail "the picture stood still"
}
# file_menu ITEM-Y: File in the main window, then the item at that height.
file_menu() {
  budget_done
  popup xdotool mousemove --window "$M" 19 12 click 1
  xdotool mousemove --window "$M" 43 "$1" click 1
}
# File > Exit in the main window; the program ends with 0.
exit_game() {
  file_menu 88
  for i in $(seq 200); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$PID" 2>/dev/null && fail "still running after Exit"
  wait "$PID"; echo "driver: fenmoor ended with $?"; PID=""
}
# The server the client started: its command line.
started_server() {
  for i in $(seq 100); do
    SERVER=$(ps -o pid= --ppid "$PID" 2>/dev/null | head -n 1 | tr -d ' ')
    [ -n "$SERVER" ] && break; sleep 0.1
  done
  [ -n "$SERVER" ] || fail "no server started"
  # Between the fork and the exec the child still reads as the client.
  for i in $(seq 100); do
    [ "$(readlink /proc/$SERVER/exe)" = "$(readlink -f "$BIN/brackhold")" ] &&
      [ -n "$(tr -d '\0' < /proc/$SERVER/cmdline)" ] && break
    sleep 0.1
  done
  echo "driver: server $(readlink /proc/$SERVER/exe) with$(tr '\0' ' ' < /proc/$SERVER/cmdline | cut -d' ' -f2- | sed 's/^/ /')"
}
# A game the client set up starts over the pipes: the Internet, the server
# the client started, the waiting screen.
over_the_pipes() { internet; started_server; waiting_screen; }
# What a new game over the pipes ends with: that start, the game going on,
# File > Exit.
played_to_the_end() { over_the_pipes; playing; exit_game; cleanup; }
# The start dialog; $START.
start_dialog() {
  main_window; wait_win 'Tessalt Network Edition'; START=$W; echo "driver: start dialog"
}
# start_game ITEM-Y [LOG]: the client started (the server it starts runs
# without a window of its own), then the start dialog's item at that height:
# 4 Start New Game, 25 Edit New Map, 44 Load Game. It writes to NAME_LOG.log
# (LOG: run).
start_game() {
  TESSALT_HEADLESS=1 "$BIN/fenmoor" > "$OUT/${NAME}_${2:-run}.log" 2>&1 &
  PID=$!
  start_dialog
  click "$START" 4 "$1" 60 14
}
# file_named DIALOG TITLE NAME ANSWER: Return in the file dialog DIALOG
# (titled TITLE) until the window ANSWER comes (in W). A name the dialog
# took only in part under load (seen: the dialog still up after 15 s,
# nothing asked) is typed again, three times at most. $WHILE_NAMING, if
# set, runs at each look.
file_named() {
  for try in 1 2 3; do
    xdotool key Return
    for i in $(seq "$PATIENCE"); do
      ${WHILE_NAMING:-}
      W=$(find_win "$4"); [ -n "$W" ] && return 0
      [ "$i" -ge 150 ] && [ -n "$(find_win "$2")" ] && break
      sleep 0.1
    done
    [ -n "$(find_win "$2")" ] || return 1
    echo "driver: the name typed again"
    focus "$1"; xdotool key ctrl+a; xdotool type --delay 20 "$3"
  done
  return 1
}
# load_game FILE PICTURE: Load Game's file dialog takes that file (a typed
# "/" opens its location line), pictured; then the player's name, Ann.
load_game() {
  wait_win 'Load Game'; FD=$W; echo "driver: file dialog"
  focus "$FD"; look "$FD"; xdotool type --delay 20 "$1"; wait_changed
  shot "$2"
  file_named "$FD" 'Load Game' "$1" 'Enter your name' || fail "no window \"Enter your name\""
  EN=$W; echo "driver: enter your name"
  focus "$EN"; xdotool key ctrl+a; xdotool type --delay 20 "Ann"; xdotool key Return
}
)SH";

// Start New Game: the city's settings, the Internet, the server over the pipes.
const char* kNewCity = R"SH(
start_game 4
new_city "Port Lee" Medium settings
played_to_the_end
)SH";

// Edit New Map: the map editor over the view (most water, then Make), DONE,
// the city's settings, the Internet; the game on the made map, with its tools.
const char* kEditMap = R"SH(
start_game 25
wait_win 'Generate City'; GC=$W; echo "driver: generate city"
# The Water slider's knob dragged from its bottom (none) halfway up, the
# knob seen moving on the way.
look "$GC"; xdotool mousemove --window "$GC" 86 128 mousedown 1 mousemove --window "$GC" 86 110; wait_changed
look "$GC"; xdotool mousemove --window "$GC" 86 85; wait_changed
xdotool mouseup 1
# Make: the view shows the new map.
look "$M"; click "$GC" 104 42 76 14; wait_changed "$VIEW_CHANGE"
shot made
click "$GC" 104 92 76 14
new_city "Made Town"
played_to_the_end
)SH";

// Load Game: the harbour city's save through the file dialog, the name, the Internet.
const char* kLoad = R"SH(
start_game 44
load_game "$WORK/Harbour.qvx" file
over_the_pipes
playing
# Closer to the railway, the airport and the harbour: the centre tool's
# click there, then the zoom button twice; each redraws the view.
budget_done
look "$M"; xdotool mousemove --window "$M" 300 240 click 1; wait_changed "$VIEW_CHANGE"
look "$M"; xdotool mousemove --window "$M" 184 36 click 1; wait_changed "$VIEW_CHANGE"
look "$M"; xdotool mousemove --window "$M" 184 36 click 1; wait_changed "$VIEW_CHANGE"
moves vehicles1 vehicles2
echo "driver: close up, things move"
exit_game
cleanup
)SH";

// Join Game over the Internet to a dedicated server this test started. The
// server has a runtime folder of its own, as on another machine: a client
// started by hand beside a server of its own folder is refused.
const char* kJoin = R"SH(
mkdir -m 700 "$WORK/server-run"
XDG_RUNTIME_DIR="$WORK/server-run" TESSALT_HEADLESS=1 TESSALT_SERVER_PORT=0 "$BIN/brackhold" -N "Tcp Town" > "$WORK/server.log" 2>&1 &
SERVER=$!
PORT=""
for i in $(seq 600); do
  PORT=$(sed -n 's/.* on port \([0-9]*\) .*/\1/p' "$WORK/server.log" | head -n 1)
  [ -n "$PORT" ] && break; sleep 0.1
done
[ -n "$PORT" ] || fail "the server gave no port: $(cat "$WORK/server.log")"
echo "driver: server on a port of its own"
TESSALT_SERVER_PORT=$PORT "$BIN/fenmoor" > "$OUT/${NAME}_run.log" 2>&1 &
PID=$!
start_dialog
click "$START" 4 65 60 14
internet
wait_win 'Log In'; LOGIN=$W; echo "driver: log in"
click "$LOGIN" 7 13 116 12; xdotool key ctrl+a; xdotool type --delay 20 "127.0.0.1"
click "$LOGIN" 7 39 116 12; xdotool key ctrl+a; xdotool type --delay 20 "Bo"
shot login
click "$LOGIN" 129 6 50 14
waiting_screen
playing
exit_game
cleanup
)SH";

// The operator's server window: File > Start New Game, then File > Join
// Existing Game with the operator's name; the server starts fenmoor.
const char* kOperator = R"SH(
cd "$WORK"
TESSALT_SERVER_PORT=0 "$BIN/brackhold" > "$WORK/server.log" 2>&1 &
SERVER=$!
for i in $(seq 600); do
  S=$(xdotool search --onlyvisible --name '^Tessalt Network Server$' 2>/dev/null | head -n 1)
  [ -n "$S" ] && break; sleep 0.1
done
[ -n "$S" ] || fail "no server window"
# menu_item ITEM_Y WINDOW: File, then the item, until that window shows
# (an item is grey until the game is ready for it).
menu_item() {
  for try in $(seq 10); do
    popup xdotool mousemove --window "$S" 19 12 click 1
    xdotool mousemove --window "$S" "$1" "$2" click 1
    for i in $(seq 60); do W=$(find_win "$3"); [ -n "$W" ] && return 0; sleep 0.1; done
    xdotool key Escape; popped
  done
  fail "no window \"$3\" from the server's File menu"
}
menu_item 60 38 'Connection Method'; CM=$W; echo "driver: server connection method"
xdotool mousemove --window "$CM" 27 40 click 1
click "$CM" 133 7 50 14
wait_win 'New Game'; NG=$W; echo "driver: server new game"
focus "$NG"; xdotool key ctrl+a; xdotool type --delay 20 "Host Town"
shot server_newgame
xdotool key Return
for i in $(seq 100); do [ -z "$(find_win 'New Game')" ] && break; sleep 0.1; done
menu_item 81 87 'Player Registration'; REG=$W; echo "driver: player registration"
focus "$REG"; xdotool key ctrl+a; xdotool type --delay 20 "Otto"; xdotool key Return
for i in $(seq 300); do
  PID=$(ps -o pid= --ppid "$SERVER" 2>/dev/null | head -n 1 | tr -d ' ')
  [ -n "$PID" ] && break; sleep 0.1
done
[ -n "$PID" ] || fail "the server started no client: $(cat "$WORK/server.log")"
main_window
echo "driver: client $(readlink /proc/$PID/exe) with$(tr '\0' ' ' < /proc/$PID/cmdline | cut -d' ' -f2- | sed 's/^/ /')"
waiting_screen
playing
# The client is the server's child: it is reaped there, not here. The
# server's window, under the client's, is drawn again once the client is gone.
look "$S"
file_menu 88
for i in $(seq 200); do [ -d "/proc/$PID" ] && [ "$(cut -d' ' -f3 /proc/$PID/stat)" != Z ] || break; sleep 0.1; done
[ -d "/proc/$PID" ] && [ "$(cut -d' ' -f3 /proc/$PID/stat)" != Z ] && fail "still running after Exit"
echo "driver: fenmoor ended"; PID=""
wait_changed; shot server
cleanup
)SH";

// One machine: a new city over the pipes plays twelve months, is saved
// through File > Save City and the program quits; started again, the client
// loads that save, starts its server with it and the city plays on.
const char* kOneMachine = R"SH(
# Waits until the title's date reads $1 (a bounded wait of $2 tenths).
title_reads() {
  for i in $(seq "$2"); do
    budget_done
    T=$(xdotool getwindowname "$M")
    case "$T" in *"$1"*) return 0;; esac
    sleep 0.1
  done
  fail "the title stayed at $T"
}
start_game 4
new_city "Port Lee"
over_the_pipes
echo "driver: first title $(xdotool getwindowname "$M")"
title_reads "January 1, 1901)" 1800
echo "driver: twelve months: $T"
shot year
# File > Save City, a file of the test's own.
file_menu 37
wait_win 'Save City'; SD=$W; echo "driver: save dialog"
focus "$SD"; look "$SD"; xdotool key ctrl+a; xdotool type --delay 20 "$WORK/Port Lee.qvx"; wait_changed
shot save
# Return saves, and the box says so once the file is in place (written to a
# temporary file and renamed; once under load the dialog took only
# "/tmp/tessalt-t"). The year's budget is closed meanwhile.
saving() { budget_done; [ -z "$(find_win 'File Error')" ] || fail "the save failed"; }
WHILE_NAMING=saving file_named "$SD" 'Save City' "$WORK/Port Lee.qvx" 'Tessalt Network Edition' || fail "no save"
BOX=$W
[ -s "$WORK/Port Lee.qvx" ] || fail "no save: the box came without the file"
echo "driver: saved"
shot saved
focus "$BOX"; xdotool key Return
for i in $(seq 100); do [ -z "$(find_win 'Tessalt Network Edition')" ] && break; sleep 0.1; done
exit_game
kill -9 "$SERVER" 2>/dev/null; SERVER=""

# Again: Load Game with that file.
start_game 44 run2
load_game "$WORK/Port Lee.qvx" reload
over_the_pipes
T=$(xdotool getwindowname "$M"); echo "driver: loaded: $T"
case "$T" in *", 1901)"*) ;; *) fail "the save's year is gone: $T";; esac
FIRST=$T
for i in $(seq 600); do
  budget_done; T=$(xdotool getwindowname "$M"); [ "$T" != "$FIRST" ] && break; sleep 0.1
done
[ "$T" != "$FIRST" ] || fail "the loaded city stands still at $T"
echo "driver: plays on: $T"
shot loaded
exit_game
cleanup
)SH";

class FenmoorGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    work = fs::temp_directory_path() / ("fenmoor-game-" + std::to_string(::getpid()));
    fs::create_directories(work / "news");
    // Both programs read one profile of the test's own: the paper is printed
    // in a folder of its own, with the templates.
    for (const auto& e : fs::directory_iterator(bin / "html")) fs::copy(e.path(), work / "news" / e.path().filename());
    std::ofstream(work / "profile.ini") << "[Paths]\nNewspaper=" << (work / "news").string() << "\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work, ec);
  }

  uitest::RunResult Drive(const std::string& name, const char* body) {
    return uitest::Drive({name, work, {kPrelude, body},
                          {"TESSALT_PROFILE=" + (work / "profile.ini").string(), "TESSALT_SERVER_PORT=0"}});
  }
  // The steps in this order, the pictures there, the driver ended well.
  void Expect(const uitest::RunResult& r, const std::string& name, const std::vector<std::string>& steps,
              const std::vector<std::string>& pictures) {
    const std::string program = uitest::ReadFile(out / (name + "_run.log"));
    EXPECT_TRUE(r.Succeeded()) << r.output << program;
    uitest::ExpectInOrder(r.output, steps, program);
    for (const std::string& p : pictures) EXPECT_TRUE(uitest::IsPng(out / (name + "_" + p + ".png"))) << p;
  }
  void Forget(const std::string& name, const std::vector<std::string>& pictures) {
    for (const std::string& p : pictures) fs::remove(out / (name + "_" + p + ".png"));
  }

  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  fs::path work;
};

TEST_F(FenmoorGame, ANewCityFromTheStartDialogWaitsThenPlays) {
  const std::vector<std::string> pictures = {"settings", "waiting", "city", "play1", "play2"};
  Forget("newcity", pictures);
  const uitest::RunResult r = Drive("newcity", kNewCity);
  Expect(r, "newcity",
         {"driver: start dialog", "driver: new city", "driver: picture settings",
          // Started by its absolute path, with the pipe link and the settings.
          "driver: server " + fs::canonical(bin / "brackhold").string() + " with -E ", " -D ", " -W ", " -P ", " -i 1 -y 1900 -N Port Lee -g ",
          "driver: waiting screen", "driver: picture waiting", "driver: waiting screen closed",
          "driver: title Port Lee (", "driver: picture city", "driver: the picture moves", "driver: fenmoor ended with 0"},
         pictures);
}

TEST_F(FenmoorGame, AMapMadeInTheEditorIsPlayed) {
  const std::vector<std::string> pictures = {"made", "waiting", "city", "play1", "play2"};
  Forget("editmap", pictures);
  const uitest::RunResult r = Drive("editmap", kEditMap);
  Expect(r, "editmap",
         {"driver: start dialog", "driver: generate city", "driver: picture made", "driver: new city",
          "driver: server " + fs::canonical(bin / "brackhold").string() + " with -E ", " -N Made Town -g ",
          "driver: waiting screen closed", "driver: title Made Town (", "driver: the picture moves",
          "driver: fenmoor ended with 0"},
         pictures);
}

TEST_F(FenmoorGame, ASavedGameIsLoadedAndItsVehiclesMove) {
  ASSERT_TRUE(testsupport::WriteHarbourSave(work / "Harbour.qvx"));
  const std::vector<std::string> pictures = {"file", "waiting", "city", "play1", "play2", "vehicles1", "vehicles2"};
  Forget("load", pictures);
  const uitest::RunResult r = Drive("load", kLoad);
  Expect(r, "load",
         {"driver: start dialog", "driver: file dialog", "driver: picture file", "driver: enter your name",
          "driver: server " + fs::canonical(bin / "brackhold").string() + " with -E ", " -s " + (work / "Harbour.qvx").string(),
          "driver: waiting screen", "driver: waiting screen closed", "driver: title Harbour (",
          "driver: the picture moves", "driver: close up, things move", "driver: fenmoor ended with 0"},
         pictures);
}

TEST_F(FenmoorGame, AJoinOfAHeadlessServerOverTcp) {
  const std::vector<std::string> pictures = {"login", "waiting", "city", "play1", "play2"};
  Forget("join", pictures);
  const uitest::RunResult r = Drive("join", kJoin);
  Expect(r, "join",
         {"driver: server on a port of its own", "driver: start dialog", "driver: log in", "driver: picture login",
          "driver: waiting screen", "driver: waiting screen closed", "driver: title Tcp Town (",
          "driver: the picture moves", "driver: fenmoor ended with 0"},
         pictures);
}

TEST_F(FenmoorGame, TheOperatorsJoinStartsThisClientOnTheServersPipes) {
  const std::vector<std::string> pictures = {"server_newgame", "waiting", "city", "play1", "play2", "server"};
  Forget("operator", pictures);
  const uitest::RunResult r = Drive("operator", kOperator);
  Expect(r, "operator",
         {"driver: server connection method", "driver: server new game", "driver: player registration",
          "driver: client " + fs::canonical(bin / "fenmoor").string() + " with -E 3 -D 4 -W 5 -P ", " -U Otto",
          "driver: waiting screen", "driver: waiting screen closed", "driver: title Host Town (",
          "driver: the picture moves", "driver: fenmoor ended"},
         pictures);
}

TEST_F(FenmoorGame, OneMachineTwelveMonthsOverThePipesSavedQuitLoadedAndPlayedOn) {
  const std::vector<std::string> pictures = {"waiting", "year", "save", "saved", "reload", "loaded"};
  Forget("onemachine", pictures);
  const uitest::RunResult r = Drive("onemachine", kOneMachine);
  Expect(r, "onemachine",
         {"driver: start dialog", "driver: server " + fs::canonical(bin / "brackhold").string() + " with -E ",
          " -N Port Lee ", "driver: waiting screen closed", "driver: first title Port Lee (",
          "driver: twelve months: Port Lee (January 1, 1901)", "driver: save dialog", "driver: saved",
          "driver: fenmoor ended with 0", "driver: server " + fs::canonical(bin / "brackhold").string() + " with -E ",
          " -s " + (work / "Port Lee.qvx").string(), "driver: waiting screen closed", "driver: loaded: Port Lee (",
          "driver: plays on: Port Lee (", "driver: fenmoor ended with 0"},
         pictures);
}

}  // namespace
