// The server's window on a virtual X display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (std::filesystem::exists(std::filesystem::path(p.substr(start, end - start)) / program)) return true;
    start = end + 1;
  }
  return false;
}

TEST(ServerWindow, StartsAGameFromTheFileMenuAndClosesOnExit) {
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  const std::filesystem::path demo = std::filesystem::path(TESSALT_BINARY_DIR) / "bin" / "server_window_demo";
  ASSERT_TRUE(std::filesystem::exists(demo));
  const std::filesystem::path shot = std::filesystem::path(TESSALT_BINARY_DIR) / "server_window.png";
  std::filesystem::remove(shot);
  // The window system keeps its caches to the end of the process.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' " + demo.string() +
                          " --smoke " + shot.string() + " 2>&1";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  int status = pclose(out);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  for (const char* step : {"smoke: main window open", "smoke: message box answered", "smoke: connection method", "smoke: new game",
                           "smoke: game running", "smoke: screenshot", "smoke: closed with 1"})
    EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
  std::ifstream png(shot, std::ios::binary);
  char sig[8] = {};
  png.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG") << text;
}

}  // namespace
