// The server's window on a virtual X display: the real server and the window
// over a stand-in game each start a game from the File menu, answer its
// dialogs, show the city status, picture the window into the build folder and
// shut the game down through the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "tests/server_e2e/support/server_process.h"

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

struct Outcome {
  int status;
  std::string output;
};

Outcome Under(const std::string& command) {
  // The window system keeps its caches to the end of the process: no leak check.
  const std::string cmd = "env -u TESSALT_HEADLESS ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' " +
                          command + " 2>&1";
  Outcome r{-1, {}};
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) r.output += buf;
  r.status = pclose(out);
  return r;
}

TEST(ServerWindow, ScriptedGameFromTheFileMenu) {
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const std::vector<std::string> common = {
      "smoke: main window open, status \"Initializing...\"", "smoke: connection method", "smoke: new game", "smoke: game running: Smoke Hollow",
      "smoke: asked \"This will close the game for all players, Do you wish to continue?\"",
      "smoke: asked \"Do you wish to save this game?\""};
  const fs::path realPicture = fs::path(TESSALT_BINARY_DIR) / "brackhold_window.png";
  const fs::path demoPicture = fs::path(TESSALT_BINARY_DIR) / "server_window_demo.png";
  struct Program {
    const char* name;
    std::string command;
    fs::path picture;
    std::string closed;
  };
  const Program programs[] = {
      {"brackhold",
       "env TESSALT_SERVER_PORT=0 TESSALT_SMOKE_PICTURE=" + realPicture.string() + " " + (bin / "brackhold").string() +
           " -l 1",
       realPicture, "brackhold: window closed (1)"},
      {"stand-in", (bin / "server_window_demo").string() + " --smoke " + demoPicture.string(), demoPicture,
       "smoke: closed with 1"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    fs::remove(p.picture);
    Outcome r = Under(p.command);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    size_t at = 0;
    std::vector<std::string> steps = common;
    steps.push_back(p.closed);
    for (const auto& step : steps) {
      size_t found = r.output.find(step, at);
      EXPECT_NE(found, std::string::npos) << step << "\n" << r.output;
      if (found != std::string::npos) at = found;
    }
    EXPECT_TRUE(IsPng(p.picture)) << r.output;
    fs::path dialog = p.picture;
    dialog.replace_filename(p.picture.stem().string() + "-newgame.png");
    EXPECT_TRUE(IsPng(dialog)) << r.output;
  }
}

// A second server on the desktop is refused with a message box, and the
// first one is left as it was.
TEST(ServerWindow, SecondServerIsRefusedWithAMessageBox) {
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path work = fs::temp_directory_path() / ("second-server-" + std::to_string(getpid()));
  fs::create_directories(work);
  // The first server, headless, in a folder of its own (it saves there when it ends).
  e2etest::ServerProcess first;
  ASSERT_TRUE(first.Start(bin / "brackhold", work, {}, {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  ASSERT_NE(first.WaitForPort(), 0) << first.Output();

  Outcome r = Under("env TESSALT_SERVER_PORT=0 TESSALT_SMOKE_PICTURE=" + (work / "unused.png").string() + " " +
                    (bin / "brackhold").string());
  EXPECT_EQ(::kill(first.Pid(), 0), 0);  // still serving
  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_TRUE(WIFEXITED(r.status)) << r.output;
  EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.output;
  EXPECT_NE(r.output.find("smoke: refused \"There is already a Server running on this system\""), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("brackhold: There is already"), std::string::npos) << r.output;  // not on stderr
  EXPECT_EQ(r.output.find("window closed"), std::string::npos) << r.output;
  const int status = first.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << first.Output();
  fs::remove_all(work);
}

}  // namespace
