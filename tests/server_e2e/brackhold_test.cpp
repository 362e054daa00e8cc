// The real server program, headless, on its own port with two scripted players.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "platform/process.h"
#include "server/game_shell.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::ScriptPeer;

bool ConnectWithRetry(ScriptPeer& peer) {
  for (int i = 0; i < 200; ++i) {
    if (peer.Connect(2586)) return true;
    peer.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(BrackholdTest, TwoPlayersThenTerminateLeavesALoadableSave) {
  const auto dir = std::filesystem::temp_directory_path() / ("tessalt-e2e-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string program = std::string(TESSALT_BINARY_DIR) + "/bin/brackhold";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    ::setenv("TESSALT_HEADLESS", "1", 1);
    ::unsetenv("TESSALT_SERVER_PORT");
    execl(program.c_str(), program.c_str(), "-N", "End", "To", "End", "-l", "1", static_cast<char*>(nullptr));
    _exit(127);
  }

  std::vector<int> numbers;
  bool played = true;
  {
    ScriptPeer ann;
    ScriptPeer bob;
    ASSERT_TRUE(ConnectWithRetry(ann));
    hosttest::Msg reply;
    ASSERT_TRUE(ann.Login("Ann", &reply));
    numbers.push_back(reply.body[4]);
    ASSERT_TRUE(bob.Connect(2586));
    std::thread annTurns([&] {
      for (int i = 0; i < 4; ++i) played = ann.WaitFor(MSG_END_EOM_UPDATE) && played;
    });
    ASSERT_TRUE(bob.Login("Bob", &reply));
    numbers.push_back(reply.body[4]);
    for (int i = 0; i < 3; ++i) played = bob.WaitFor(MSG_END_EOM_UPDATE) && played;
    annTurns.join();
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2}));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto save = dir / "End To End.qvx";
  ASSERT_EQ(GetSaveFileType(save.c_str()), 3);
  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  options->m_szLoadFile = save.string();
  auto loaded = hosttest::MakeHost(&op, std::move(options));
  ASSERT_TRUE(loaded) << (op.messages.empty() ? "" : op.messages.back());
  EXPECT_STREQ(loaded->City()->GetCityName(), "End To End");
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 2u);
  std::filesystem::remove_all(dir);
}

}  // namespace
