// The real fenmoor on a virtual X display, used as a player uses it: the
// mouse and the keys through xdotool, pictures of the screen into the build
// folder. It shows the splash, then the start dialog; the launch dialogs
// open and close; Quit ends it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (fs::exists(fs::path(p.substr(start, end - start)) / program)) return true;
    start = end + 1;
  }
  return false;
}

bool IsPng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  return std::string(sig + 1, 3) == "PNG";
}

// The player's moves. Windows are found by their names; dialog buttons are
// clicked at their places in dialog units (7/4 and 15/8 pixels per unit).
// Every wait is bounded; a step that fails prints why and ends the script.
const char* kScript = R"SH(
set -u
BIN="$1"; OUT="$2"; GRAB="$3"
fail() { echo "driver: FAILED $*"; kill "$PID" 2>/dev/null; exit 1; }
# A picture once two grabs in a row agree: the window has finished drawing.
shot() {
  "$GRAB" "$OUT/fenmoor_$1.png" || fail "no picture $1"
  for i in $(seq 50); do
    "$GRAB" "$OUT/fenmoor_$1.next.png" || fail "no picture $1"
    cmp -s "$OUT/fenmoor_$1.png" "$OUT/fenmoor_$1.next.png" && break
    mv "$OUT/fenmoor_$1.next.png" "$OUT/fenmoor_$1.png"; sleep 0.1
  done
  rm -f "$OUT/fenmoor_$1.next.png"; echo "driver: picture $1"
}
# The newest visible window of that name, other than the 800 x 600 main window.
find_win() {
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    g=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    [ "$g" = "800x600" ] || echo "$w"
  done | tail -n 1
}
wait_win() {
  for i in $(seq 300); do
    W=$(find_win "$1"); [ -n "$W" ] && return 0; sleep 0.1
  done
  fail "no window \"$1\""
}
wait_gone() {
  for i in $(seq 300); do
    [ "$(find_win "$1")" != "$2" ] && return 0; sleep 0.1
  done
  fail "window \"$1\" stayed"
}
# click WINDOW X Y W H in dialog units: the centre of that control
click() {
  x=$(( ($2 * 7 / 4) + ($4 * 7 / 8) )); y=$(( ($3 * 15 / 8) + ($5 * 15 / 16) ))
  xdotool mousemove --window "$1" "$x" "$y" click 1
}
env -u TESSALT_HEADLESS "$BIN/fenmoor" > "$OUT/fenmoor_run.log" 2>&1 &
PID=$!
for i in $(seq 300); do
  M=$(xdotool search --onlyvisible --name '^Tessalt Network Edition$' 2>/dev/null | head -n 1)
  [ -n "$M" ] && break; sleep 0.1
done
[ -n "$M" ] || fail "no main window"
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
wait_win 'Enter your name'; NAME=$W; echo "driver: enter your name"
shot name
xdotool windowfocus "$NAME"; xdotool key Return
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
  if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path script = fs::temp_directory_path() / "fenmoor_driver.sh";
  std::ofstream(script) << kScript;
  for (const char* p : {"splash", "start", "connection", "login", "name", "session", "failed"})
    fs::remove(out / (std::string("fenmoor_") + p + ".png"));
  // The window system keeps its caches to the end of the process: no leak check.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' sh '" +
                          script.string() + "' '" + bin.string() + "' '" + out.string() + "' '" +
                          (bin / "xgrab").string() + "' 2>&1";
  std::string output;
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) output += buf;
  const int status = pclose(f);
  fs::remove(script);
  std::ifstream log(out / "fenmoor_run.log");
  const std::string program((std::istreambuf_iterator<char>(log)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << program;
  size_t at = 0;
  for (const char* step :
       {"driver: main window", "driver: splash without the start dialog", "driver: picture splash",
        "driver: start dialog", "driver: connection method", "driver: log in", "driver: log in closed",
        "driver: enter your name", "driver: select session", "driver: failed to connect",
        "driver: start dialog again", "driver: fenmoor ended with 0"}) {
    const size_t found = output.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << output << program;
    if (found != std::string::npos) at = found;
  }
  for (const char* p : {"splash", "start", "connection", "login", "name", "session", "failed"})
    EXPECT_TRUE(IsPng(out / (std::string("fenmoor_") + p + ".png"))) << p;
}

}  // namespace
