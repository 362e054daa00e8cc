// The City Info window on a virtual X display over a grown city, used with
// the mouse through xdotool: every page is pictured into the build folder;
// "Show In City Window" lays the chosen layer over the city view beside it,
// a click on the map centres that view, dragging the own tax rates changes
// them and marks the budget, the player list highlights a player, and
// closing takes the overlay and the highlight off the view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;
using uitest::IsPng;

// Controls are clicked at their places: dialog units at 7/4 and 15/8 pixels
// each, the picture (256 by 256 about the centre of its frame) at 36, 106
// and the tabs along the top. Every wait is bounded; a step that changes only
// the window's pixels (a page, a range) waits for them to change.
const char* kScript = R"SH(
LOG="$OUT/info_window_run.log"; MAIN_SIZE=""; PATIENCE=100
# A 32 by 32 picture button at X Y in dialog units.
button() { xdotool mousemove --window "$W" $(( $1 * 7 / 4 + 16 )) $(( $2 * 15 / 8 + 16 )) click 1; }
# The picture at X Y in its own pixels.
picture() { xdotool mousemove --window "$W" $(( 36 + $1 )) $(( 106 + $2 )) click 1; }
tab() {
  case "$1" in Map) x=46;; Graph) x=106;; Neighbor) x=180;; Population) x=265;; Industry) x=349;; Players) x=422;; esac
  look "$W"; xdotool mousemove --window "$W" "$x" 18 click 1; wait_changed
}

"$BIN/info_window_demo" "$BIN/data" > "$LOG" 2>&1 &
PID=$!
wait_said "demo: ready" 0
wait_win 'Info Window'
# The player moves the window off the city view.
move "$W" 430 0
echo "driver: window open"; shot map

# Crime, shown in the city view, then Police Power; a click on the map.
n=$(said "view overlay"); button 187 23; wait_said "view overlay" "$n"
n=$(said "view overlay 1 "); click "$W" 192 56 12 10; wait_said "view overlay 1 " "$n"
shot map_crime_in_view
n=$(said "view overlay 7 "); click "$W" 235 113 80 10; wait_said "view overlay 7 " "$n"
n=$(said "centre"); picture 68 68; wait_said "centre" "$n"
shot map_centred

tab Graph; shot graph
look "$W"; button 241 26; wait_changed; shot graph_ten_years
tab Neighbor; shot neighbor
tab Population; shot population
look "$W"; click "$W" 235 113 80 10; wait_changed; shot population_health
tab Industry; shot industry
# Tax Rates, then the first row's rate dragged from 10 to 19, by way of 14.
look "$W"; click "$W" 235 113 80 10; wait_changed
n=$(said "budget changed"); xdotool mousemove --window "$W" $(( 36 + 192 )) $(( 106 + 5 )) mousedown 1
wait_said "budget changed" "$n"
n=$(said "budget changed"); xdotool mousemove --window "$W" $(( 36 + 220 )) $(( 106 + 60 ))
wait_said "budget changed" "$n"
n=$(said "budget changed"); xdotool mousemove --window "$W" $(( 36 + 250 )) $(( 106 + 90 ))
wait_said "budget changed" "$n"
xdotool mouseup 1
shot industry_rates
tab Players; shot players
n=$(said "highlight 2"); xdotool mousemove --window "$W" 360 177 click 1; wait_said "highlight 2" "$n"
shot players_bob

# Close.
click "$W" 267 189 50 14
for i in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "still running after Close"
wait "$PID"; echo "driver: demo ended with $?"
)SH";

TEST(InfoWindowOnTheDesktop, EveryPageWithTheMouse) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path out = TESSALT_BINARY_DIR;
  const char* pictures[] = {"map", "map_crime_in_view", "map_centred", "graph", "graph_ten_years", "neighbor",
                            "population", "population_health", "industry", "industry_rates", "players",
                            "players_bob"};
  for (const char* p : pictures) fs::remove(out / (std::string("info_window_") + p + ".png"));
  const uitest::RunResult r = uitest::Drive({"info_window", fs::temp_directory_path(), {kScript}});
  const std::string said = uitest::ReadFile(out / "info_window_run.log");
  EXPECT_TRUE(r.Succeeded()) << r.output << said;
  EXPECT_NE(r.output.find("driver: demo ended with 0"), std::string::npos) << r.output << said;

  // What the window did, in order.
  uitest::ExpectInOrder(said, {"demo: ready", "demo: view overlay 1 highlight 0", "demo: view overlay 7 highlight 0",
                           "demo: budget changed, rates 10 7 7 7 7 7 7 7 7 7 7, industrial tax 7",
                           "demo: budget changed, rates 19 7 7 7 7 7 7 7 7 7 7, industrial tax 8",
                           "demo: view overlay 7 highlight 2", "demo: closed, view overlay 0 highlight 0"});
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
