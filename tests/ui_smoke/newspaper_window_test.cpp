// The client's newspaper window on a virtual X display, used as a player
// uses it (xdotool), over the stand-in game of newspaper_demo: a real paper
// printed by the engine into a folder whose name has "#", "?", "%", spaces
// and accents; the waiting screen with Close refused until the city arrives,
// then "Ready to play" and Close; the viewer scrolled with the wheel and
// closed with Escape; a folder with no paper; the silent server's question
// answered No. Pictures of
// the screen go into the build folder as newspaper_*.png.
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

// Every wait is bounded; a step that fails prints why and ends the script.
const char* kScript = R"SH(
set -u
BIN="$1"; OUT="$2"; GRAB="$3"; DIR="$4"
LOG="$OUT/newspaper_demo.log"
fail() { echo "driver: FAILED $*"; kill "$PID" 2>/dev/null; exit 1; }
# A picture once two grabs in a row agree: the window has finished drawing.
shot() {
  "$GRAB" "$OUT/newspaper_$1.png" || fail "no picture $1"
  for i in $(seq 50); do
    "$GRAB" "$OUT/newspaper_$1.next.png" || fail "no picture $1"
    cmp -s "$OUT/newspaper_$1.png" "$OUT/newspaper_$1.next.png" && break
    mv "$OUT/newspaper_$1.next.png" "$OUT/newspaper_$1.png"; sleep 0.1
  done
  rm -f "$OUT/newspaper_$1.next.png"; echo "driver: picture $1"
}
wait_log() {
  for i in $(seq 300); do grep -qF "$1" "$LOG" && return 0; sleep 0.1; done
  fail "the demo never said \"$1\""
}
find_win() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1; }
# wait_win NAME [OLD]: a window of that name other than OLD.
wait_win() {
  for i in $(seq 300); do
    W=$(find_win "$1"); [ -n "$W" ] && [ "$W" != "${2:-}" ] && return 0; sleep 0.1
  done
  fail "no window \"$1\""
}
# click WINDOW X Y W H in dialog units: the centre of that control
click() {
  x=$(( ($2 * 7 / 4) + ($4 * 7 / 8) )); y=$(( ($3 * 15 / 8) + ($5 * 15 / 16) ))
  xdotool mousemove --window "$1" "$x" "$y" click 1
}
env -u TESSALT_HEADLESS "$BIN/newspaper_demo" "$DIR" > "$LOG" 2>&1 &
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
  if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path dir = fs::temp_directory_path() / ("newspaper-window-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "driver.sh";
  std::ofstream(script) << kScript;
  const char* const pictures[] = {"waiting", "ready", "viewer", "scrolled", "nopaper", "question"};
  for (const char* p : pictures) fs::remove(out / (std::string("newspaper_") + p + ".png"));
  // The window system keeps its caches to the end of the process: no leak check.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' sh '" +
                          script.string() + "' '" + bin.string() + "' '" + out.string() + "' '" +
                          (bin / "xgrab").string() + "' '" + dir.string() + "' 2>&1";
  std::string output;
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) output += buf;
  const int status = pclose(f);
  std::ifstream log(out / "newspaper_demo.log");
  const std::string demo((std::istreambuf_iterator<char>(log)), {});
  fs::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << demo;
  size_t at = 0;
  for (const char* step :
       {"driver: waiting screen", "driver: picture waiting", "driver: city arrived", "driver: picture ready",
        "driver: closed when ready", "driver: viewer", "driver: picture scrolled", "driver: viewer closed with Escape",
        "driver: no paper", "driver: picture nopaper", "driver: question", "driver: gave up on the server", "driver: demo ended with 0"}) {
    const size_t found = output.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << output << demo;
    if (found != std::string::npos) at = found;
  }
  // The page was named by its encoded address.
  EXPECT_NE(demo.find("/Daily%20news%20%231%20%3F100%25%20%C3%A9t%C3%A9/paper.htm"), std::string::npos) << demo;
  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("newspaper_") + p + ".png"))) << p;
}

}  // namespace
