// The City Info window on a virtual X display over a grown city, used with
// the mouse through xdotool: every page is pictured into the build folder;
// "Show In City Window" lays the chosen layer over the city view beside it,
// a click on the map centres that view, dragging the own tax rates changes
// them and marks the budget, the player list highlights a player, and
// closing takes the overlay and the highlight off the view.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Controls are clicked at their places: dialog units at 7/4 and 15/8 pixels
// each, the picture (256 by 256 about the centre of its frame) at 36, 106
// and the tabs along the top. Every wait is bounded.
const char* kScript = R"SH(
set -u
BIN="$1"; OUT="$2"; GRAB="$3"; LOG="$OUT/info_window_run.log"
fail() { echo "driver: FAILED $*"; kill "$PID" 2>/dev/null; exit 1; }
shot() {
  "$GRAB" "$OUT/info_window_$1.png" || fail "no picture $1"
  for i in $(seq 50); do
    "$GRAB" "$OUT/info_window_$1.next.png" || fail "no picture $1"
    cmp -s "$OUT/info_window_$1.png" "$OUT/info_window_$1.next.png" && break
    mv "$OUT/info_window_$1.next.png" "$OUT/info_window_$1.png"; sleep 0.1
  done
  rm -f "$OUT/info_window_$1.next.png"; echo "driver: picture $1"
}
# Waits until the program has said this (a fixed string) once more than before.
said() { grep -cF "$1" "$LOG" 2>/dev/null || true; }
wait_said() {
  for i in $(seq 100); do [ "$(said "$1")" -gt "$2" ] && return 0; sleep 0.1; done
  fail "never said \"$1\""
}
# click X Y W H in dialog units: the centre of that control
click() {
  x=$(( ($1 * 7 / 4) + ($3 * 7 / 8) )); y=$(( ($2 * 15 / 8) + ($4 * 15 / 16) ))
  xdotool mousemove --window "$W" "$x" "$y" click 1
}
# A 32 by 32 picture button at X Y in dialog units.
button() { xdotool mousemove --window "$W" $(( $1 * 7 / 4 + 16 )) $(( $2 * 15 / 8 + 16 )) click 1; }
# The picture at X Y in its own pixels.
picture() { xdotool mousemove --window "$W" $(( 36 + $1 )) $(( 106 + $2 )) click 1; }
tab() {
  case "$1" in Map) x=46;; Graph) x=106;; Neighbor) x=180;; Population) x=265;; Industry) x=349;; Players) x=422;; esac
  xdotool mousemove --window "$W" "$x" 18 click 1; sleep 0.3
}

"$BIN/info_window_demo" "$BIN/data" > "$LOG" 2>&1 &
PID=$!
wait_said "demo: ready" 0
for i in $(seq 100); do
  W=$(xdotool search --onlyvisible --name '^Info Window$' 2>/dev/null | head -n 1)
  [ -n "$W" ] && break; sleep 0.1
done
[ -n "$W" ] || fail "no City Info window"
# The player moves the window off the city view.
xdotool windowmove "$W" 430 0; sleep 0.3
echo "driver: window open"; shot map

# Crime, shown in the city view, then Police Power; a click on the map.
n=$(said "view overlay"); button 187 23; wait_said "view overlay" "$n"
n=$(said "view overlay 1 "); click 192 56 12 10; wait_said "view overlay 1 " "$n"
shot map_crime_in_view
n=$(said "view overlay 7 "); click 235 113 80 10; wait_said "view overlay 7 " "$n"
n=$(said "centre"); picture 68 68; wait_said "centre" "$n"
shot map_centred

tab Graph; shot graph
button 241 26; shot graph_ten_years
tab Neighbor; shot neighbor
tab Population; shot population
click 235 113 80 10; shot population_health
tab Industry; shot industry
# Tax Rates, then the first row's rate dragged from 10 to 19.
click 235 113 80 10
n=$(said "budget changed"); xdotool mousemove --window "$W" $(( 36 + 192 )) $(( 106 + 5 )) mousedown 1
wait_said "budget changed" "$n"
xdotool mousemove --window "$W" $(( 36 + 220 )) $(( 106 + 60 )); sleep 0.1
n=$(said "budget changed"); xdotool mousemove --window "$W" $(( 36 + 250 )) $(( 106 + 90 ))
wait_said "budget changed" "$n"
xdotool mouseup 1
shot industry_rates
tab Players; shot players
n=$(said "highlight 2"); xdotool mousemove --window "$W" 360 177 click 1; wait_said "highlight 2" "$n"
shot players_bob

# Close.
click 267 189 50 14
for i in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running after Close"
wait "$PID"; echo "driver: demo ended with $?"
)SH";

TEST(InfoWindowOnTheDesktop, EveryPageWithTheMouse) {
  if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path out = TESSALT_BINARY_DIR;
  const fs::path script = fs::temp_directory_path() / "info_window_driver.sh";
  std::ofstream(script) << kScript;
  const char* pictures[] = {"map", "map_crime_in_view", "map_centred", "graph", "graph_ten_years", "neighbor",
                            "population", "population_health", "industry", "industry_rates", "players",
                            "players_bob"};
  for (const char* p : pictures) fs::remove(out / (std::string("info_window_") + p + ".png"));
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
  std::ifstream log(out / "info_window_run.log");
  const std::string said((std::istreambuf_iterator<char>(log)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << said;
  EXPECT_NE(output.find("driver: demo ended with 0"), std::string::npos) << output << said;

  // What the window did, in order.
  size_t at = 0;
  for (const char* step : {"demo: ready", "demo: view overlay 1 highlight 0", "demo: view overlay 7 highlight 0",
                           "demo: budget changed, rates 10 7 7 7 7 7 7 7 7 7 7, industrial tax 7",
                           "demo: budget changed, rates 19 7 7 7 7 7 7 7 7 7 7, industrial tax 8",
                           "demo: view overlay 7 highlight 2", "demo: closed, view overlay 0 highlight 0"}) {
    const size_t found = said.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << said;
    if (found != std::string::npos) at = found;
  }
  // Choosing Police Power drew the view once; the click at picture pixel
  // (68, 68) then centred it on cell (34, 34), in the first district.
  const std::string police = "demo: view overlay 7 highlight 0 centre ";
  const size_t chosen = said.find(police);
  const size_t clicked = chosen == std::string::npos ? chosen : said.find(police, chosen + 1);
  ASSERT_NE(clicked, std::string::npos) << said;
  int x = -1, y = -1;
  ASSERT_EQ(std::sscanf(said.c_str() + clicked + police.size(), "%d,%d", &x, &y), 2);
  EXPECT_LE(std::abs(x - 34) + std::abs(y - 34), 4) << said;

  for (const char* p : pictures) EXPECT_TRUE(IsPng(out / (std::string("info_window_") + p + ".png"))) << p;
}

}  // namespace
