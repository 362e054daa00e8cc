// The real server program, headless, on its own port with two scripted players.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "server/game_shell.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"
#include "tests/server_e2e/support/server_process.h"

namespace {

using hosttest::ScriptPeer;
namespace fs = std::filesystem;

const fs::path kProgram = fs::path(TESSALT_BINARY_DIR) / "bin" / "brackhold";

TEST(BrackholdTest, TwoPlayersThenTerminateLeavesALoadableSave) {
  const fs::path dir = fs::temp_directory_path() / "e2e";
  fs::create_directories(dir);
  e2etest::ServerProcess server;
  ASSERT_TRUE(server.Start(kProgram, dir, {"-N", "End", "To", "End", "-l", "1"},
                           {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0) << server.Output();

  std::vector<int> numbers;
  bool played = true;
  {
    ScriptPeer ann;
    ScriptPeer bob;
    ASSERT_TRUE(ann.Connect(port));
    hosttest::Msg reply;
    ASSERT_TRUE(ann.Login("Ann", &reply));
    numbers.push_back(reply.body[4]);
    ASSERT_TRUE(bob.Connect(port));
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

  ASSERT_TRUE(server.Signal(SIGTERM));
  const int status = server.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << server.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << server.Output();

  const auto save = dir / "End To End.qvx";
  ASSERT_EQ(GetSaveFileType(save.c_str()), 3);
  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  options->m_szLoadFile = save.string();
  auto loaded = hosttest::MakeHost(&op, std::move(options));
  ASSERT_TRUE(loaded) << (op.messages.empty() ? "" : op.messages.back());
  EXPECT_STREQ(loaded->City()->GetCityName(), "End To End");
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 2u);
  fs::remove_all(dir);
}

// A port override that is no port stops the server before it makes anything.
TEST(BrackholdTest, PortOverrideOutsideThePortsIsRefused) {
  const fs::path dir = fs::temp_directory_path() / "e2e-port";
  fs::create_directories(dir);
  for (const char* value : {"65536", "-1", "2586x", ""}) {
    SCOPED_TRACE(value);
    e2etest::ServerProcess server;
    ASSERT_TRUE(server.Start(kProgram, dir, {}, {"TESSALT_HEADLESS=1", std::string("TESSALT_SERVER_PORT=") + value}));
    const int status = server.WaitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << server.Output();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(server.Output().find("brackhold: TESSALT_SERVER_PORT \"" + std::string(value) + "\" is not a port"),
              std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Output().find("serving"), std::string::npos) << server.Output();
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
