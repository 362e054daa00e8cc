// The server's window on a virtual X display: the real server and the window
// over a stand-in game each start a game from the File menu, answer its
// dialogs, show the city status, picture the window into the build folder and
// shut the game down through the menu.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/server_e2e/support/server_process.h"
#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;
using uitest::IsPng;
using uitest::OnPath;

// The program on a display of its own.
uitest::RunResult Under(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  uitest::VirtualDisplay display;
  return uitest::RunOn(display, argv, env);
}

TEST(ServerWindow, ScriptedGameFromTheFileMenu) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const std::vector<std::string> common = {
      "smoke: main window open, status \"Initializing...\"", "smoke: connection method", "smoke: new game", "smoke: game running: Smoke Hollow",
      "smoke: asked \"This will close the game for all players, Do you wish to continue?\"",
      "smoke: asked \"Do you wish to save this game?\""};
  const fs::path realPicture = fs::path(TESSALT_BINARY_DIR) / "brackhold_window.png";
  const fs::path demoPicture = fs::path(TESSALT_BINARY_DIR) / "server_window_demo.png";
  struct Program {
    const char* name;
    std::vector<std::string> argv, env;
    fs::path picture;
    std::string closed;
  };
  const Program programs[] = {
      {"brackhold",
       {(bin / "brackhold").string(), "-l", "1"},
       {"TESSALT_SERVER_PORT=0", "TESSALT_SMOKE_PICTURE=" + realPicture.string()},
       realPicture,
       "brackhold: window closed (1)"},
      {"stand-in", {(bin / "server_window_demo").string(), "--smoke", demoPicture.string()}, {}, demoPicture,
       "smoke: closed with 1"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    fs::remove(p.picture);
    const uitest::RunResult r = Under(p.argv, p.env);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    std::vector<std::string> steps = common;
    steps.push_back(p.closed);
    uitest::ExpectInOrder(r.output, steps);
    EXPECT_TRUE(IsPng(p.picture)) << r.output;
    fs::path dialog = p.picture;
    dialog.replace_filename(p.picture.stem().string() + "-newgame.png");
    EXPECT_TRUE(IsPng(dialog)) << r.output;
  }
}

// A second server on the desktop is refused with a message box, and the
// first one is left as it was.
TEST(ServerWindow, SecondServerIsRefusedWithAMessageBox) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path work = fs::temp_directory_path() / ("second-server-" + std::to_string(getpid()));
  fs::create_directories(work);
  // The first server, headless, in a folder of its own (it saves there when it ends).
  e2etest::ServerProcess first;
  ASSERT_TRUE(first.Start(bin / "brackhold", work, {}, {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  ASSERT_NE(first.WaitForPort(), 0) << first.Output();

  const uitest::RunResult r =
      Under({(bin / "brackhold").string()},
            {"TESSALT_SERVER_PORT=0", "TESSALT_SMOKE_PICTURE=" + (work / "unused.png").string()});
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
