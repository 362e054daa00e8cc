// The intro at the client's start-up on a virtual X display: the real
// fenmoor, watched by intro_driver (which follows its windows, clicks as a
// player would and pictures the screen into the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/video_fixtures.h"
#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;

// The driver's output, run on a display of its own.
std::string Watch(const std::vector<std::string>& options, const std::vector<std::string>& env = {}) {
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  std::vector<std::string> argv = {(bin / "intro_driver").string(), TESSALT_BINARY_DIR};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back((bin / "fenmoor").string());
  uitest::VirtualDisplay display;
  return uitest::RunOn(display, argv, env).output;
}

class IntroSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
};

// A player starts the client: the intro plays, centred, to its end; then the splash.
TEST_F(IntroSmoke, PlaysAtStartUpAndThenTheSplashShows) {
  const std::string out = Watch({});
  const auto shown = out.find("intro: window 640x400 at 192,184");
  const auto ended = out.find("intro: ended");
  const auto splash = out.find("splash: shown");
  ASSERT_NE(shown, std::string::npos) << out;
  ASSERT_NE(ended, std::string::npos) << out;
  ASSERT_NE(splash, std::string::npos) << out;
  EXPECT_LT(shown, ended);
  EXPECT_LT(ended, splash);
  EXPECT_TRUE(fs::exists(fs::path(TESSALT_BINARY_DIR) / "fenmoor_intro.png"));
  EXPECT_TRUE(fs::exists(fs::path(TESSALT_BINARY_DIR) / "fenmoor_splash.png"));
}

// A click ends a long intro at once (the clip would run for 40 s, past the
// driver's bound).
TEST_F(IntroSmoke, AClickEndsIt) {
  testvideo::TempDir data;
  for (const auto& e : fs::directory_iterator(TESSALT_DATA_DIR))
    if (e.path().filename() != "intro.avi") fs::create_symlink(e.path(), data / e.path().filename().string());
  testvideo::MakeClip(data / "intro.avi", 400, 10, 640, 400);
  const std::string out = Watch({"--click", "--name=fenmoor_click"}, {"TESSALT_DATA_DIR=" + data.path.string()});
  const auto clicked = out.find("intro: clicked");
  const auto ended = out.find("intro: ended");
  ASSERT_NE(clicked, std::string::npos) << out;
  ASSERT_NE(ended, std::string::npos) << out;
  EXPECT_LT(clicked, ended);
  EXPECT_NE(out.find("splash: shown"), std::string::npos) << out;
}

// The server starts the client (its pipe ends and command line): no intro,
// straight to the splash.
TEST_F(IntroSmoke, NotWhenTheServerStartedTheClient) {
  const std::string out = Watch({"--server-child", "--name=fenmoor_server_child"});
  EXPECT_NE(out.find("main window: shown"), std::string::npos) << out;
  EXPECT_NE(out.find("splash: shown"), std::string::npos) << out;
  EXPECT_NE(out.find("intro seen: no"), std::string::npos) << out;
  EXPECT_EQ(out.find("intro: window"), std::string::npos) << out;
}

}  // namespace
