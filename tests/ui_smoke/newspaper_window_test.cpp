// The client's newspaper window on a virtual X display, used as a player
// uses it (xdotool), over the stand-in game of newspaper_demo: a real paper
// printed by the engine into a folder whose name has "#", "?", "%", spaces
// and accents; the waiting screen with Close refused until the city arrives,
// then "Ready to play" and Close; the viewer scrolled with the wheel and
// closed with Escape; a folder with no paper; the silent server's question
// answered No. Pictures of
// the screen go into the build folder as newspaper_*.png.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;
using uitest::IsPng;

// The demo's windows of any size; a step waits on what the demo says.
const char* kScript = R"SH(
LOG="$OUT/newspaper_demo.log"; MAIN_SIZE=""
wait_log() { wait_said "$1" 0 300; }
env -u TESSALT_HEADLESS "$BIN/newspaper_demo" "$WORK" > "$LOG" 2>&1 &
PID=$!
wait_log "demo: waiting screen"
wait_win Newspaper; WAIT=$W; echo "driver: waiting screen"
# Close is refused while the server is silent.
click "$WAIT" 340 220 50 14
shot waiting
grep -qF "waiting screen ended" "$LOG" && fail "Close worked before the city arrived"
kill -USR1 "$PID"
wait_log "demo: city arrived"; echo "driver: city arrived"
shot ready
click "$WAIT" 340 220 50 14
wait_log "demo: waiting screen ended with 1"; echo "driver: closed when ready"

wait_win Newspaper "$WAIT"; VIEW=$W; echo "driver: viewer"
shot viewer
xdotool mousemove --window "$VIEW" 300 200
for i in 1 2 3 4 5 6 7 8; do xdotool click 5; done
shot scrolled
xdotool windowfocus "$VIEW"; xdotool key Escape
wait_log "demo: viewer ended with 2"; echo "driver: viewer closed with Escape"

wait_log "demo: no paper"
wait_win Newspaper "$VIEW"; NONE=$W; echo "driver: no paper"
shot nopaper
click "$NONE" 340 220 50 14
wait_log "demo: no paper ended with 1"

wait_log 'demo: asked "No Response from Server, Retry?"'
wait_win 'Tessalt Network Edition'; BOX=$W; echo "driver: question"
shot question
# No is the left of the two buttons along the box's foot.
eval "$(xdotool getwindowgeometry --shell "$BOX")"
xdotool mousemove --window "$BOX" $(( WIDTH / 2 - 38 )) $(( HEIGHT - 28 )) click 1
wait_log "demo: gave up"
wait_log "demo: silent server ended with 1269"; echo "driver: gave up on the server"
for i in $(seq 300); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running"
wait "$PID"; echo "driver: demo ended with $?"
)SH";

TEST(NewspaperWindow, WaitingScreenViewerAndTheSilentServersQuestion) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path dir = fs::temp_directory_path() / ("newspaper-window-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* const pictures[] = {"waiting", "ready", "viewer", "scrolled", "nopaper", "question"};
  for (const char* p : pictures) fs::remove(out / (std::string("newspaper_") + p + ".png"));
  const uitest::RunResult r = uitest::Drive({"newspaper", dir, {kScript}});
  const std::string demo = uitest::ReadFile(out / "newspaper_demo.log");
  fs::remove_all(dir);
  EXPECT_TRUE(r.Succeeded()) << r.output << demo;
  uitest::ExpectInOrder(r.output,
       {"driver: waiting screen", "driver: picture waiting", "driver: city arrived", "driver: picture ready",
        "driver: closed when ready", "driver: viewer", "driver: picture scrolled", "driver: viewer closed with Escape",
        "driver: no paper", "driver: picture nopaper", "driver: question", "driver: gave up on the server", "driver: demo ended with 0"},
       demo);
  // The page was named by its encoded address.
  EXPECT_NE(demo.find("/Daily%20news%20%231%20%3F100%25%20%C3%A9t%C3%A9/paper.htm"), std::string::npos) << demo;
  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("newspaper_") + p + ".png"))) << p;
}

}  // namespace
