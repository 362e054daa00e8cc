// The real fenmoor on a virtual X display, used as a player uses it: the
// mouse and the keys through xdotool, pictures of the screen into the build
// folder. It shows the splash, then the start dialog; the launch dialogs
// open and close; Quit ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;
using uitest::IsPng;

// The player's moves. Windows are found by their names; dialog buttons are
// clicked at their places in dialog units.
const char* kScript = R"SH(
env -u TESSALT_HEADLESS "$BIN/fenmoor" > "$OUT/fenmoor_run.log" 2>&1 &
PID=$!
main_window
echo "driver: main window"
# The splash alone, then the start dialog three seconds later.
[ -z "$(find_win 'Tessalt Network Edition')" ] && echo "driver: splash without the start dialog"
shot splash
wait_win 'Tessalt Network Edition'; START=$W
echo "driver: start dialog"; shot start

# Join Game over the Internet: Connection Method, then Log In, cancelled.
click "$START" 4 65 60 14
wait_win 'Connection Method'; CM=$W; echo "driver: connection method"
shot connection
xdotool mousemove --window "$CM" 100 42 click 1
click "$CM" 35 140 50 14
wait_win 'Log In'; LOGIN=$W; echo "driver: log in"
shot login
click "$LOGIN" 129 24 50 14
wait_gone 'Log In' "$LOGIN"; echo "driver: log in closed"

# Join Game through our session provider: the name, then Select Session.
wait_win 'Tessalt Network Edition'; START=$W
click "$START" 4 65 60 14
wait_win 'Connection Method'; CM=$W
click "$CM" 35 140 50 14
wait_win 'Enter your name'; EN=$W; echo "driver: enter your name"
shot name
xdotool windowfocus "$EN"; xdotool key Return
wait_win 'Select Session'; SEL=$W; echo "driver: select session"
shot session
click "$SEL" 101 148 50 14
wait_win 'Client'; BOX=$W; echo "driver: failed to connect"
shot failed
xdotool windowfocus "$BOX"; xdotool key Return
wait_gone 'Client' "$BOX"

# Quit.
wait_win 'Tessalt Network Edition'; START=$W; echo "driver: start dialog again"
click "$START" 4 84 60 14
for i in $(seq 300); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running after Quit"
wait "$PID"; echo "driver: fenmoor ended with $?"
)SH";

TEST(FenmoorWindow, SplashStartDialogLaunchDialogsAndQuit) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path out = TESSALT_BINARY_DIR;
  for (const char* p : {"splash", "start", "connection", "login", "name", "session", "failed"})
    fs::remove(out / (std::string("fenmoor_") + p + ".png"));
  const uitest::RunResult r = uitest::Drive({"fenmoor", fs::temp_directory_path(), {kScript}});
  const std::string program = uitest::ReadFile(out / "fenmoor_run.log");
  EXPECT_TRUE(r.Succeeded()) << r.output << program;
  uitest::ExpectInOrder(r.output,
       {"driver: main window", "driver: splash without the start dialog", "driver: picture splash",
        "driver: start dialog", "driver: connection method", "driver: log in", "driver: log in closed",
        "driver: enter your name", "driver: select session", "driver: failed to connect",
        "driver: start dialog again", "driver: fenmoor ended with 0"},
       program);
  for (const char* p : {"splash", "start", "connection", "login", "name", "session", "failed"})
    EXPECT_TRUE(IsPng(out / (std::string("fenmoor_") + p + ".png"))) << p;
}

}  // namespace
