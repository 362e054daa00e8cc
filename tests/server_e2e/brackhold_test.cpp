// The real server program, headless, on its own port with two scripted players.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "platform/runtime_dir.h"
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
  // Port 0 lets the system choose, so parallel runs do not collide on a port; WaitForPort then
  // gives the one in use.
  ASSERT_TRUE(server.Start(kProgram, dir, {"-N", "End", "To", "End", "-l", "1"},
                           {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0) << server.Output();

  std::vector<int> numbers;
  bool played = true;
  {
    // The inner block ends both links before the server is told to stop.
    ScriptPeer ann;
    ScriptPeer bob;
    ASSERT_TRUE(ann.Connect(port));
    hosttest::Msg reply;
    ASSERT_TRUE(ann.Login("Ann", &reply));
    numbers.push_back(reply.body[4]);
    // Bob connects only after Ann's login is complete, which is what makes the expected numbers 1
    // and 2 certain.
    ASSERT_TRUE(bob.Connect(port));
    // Ann needs a thread of her own: she has to go on reading and acknowledging turns while this
    // thread is blocked in Bob's login.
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
  // The exit code has a meaning only if the program ended by itself, so this is asserted first;
  // death by the signal would fail here.
  ASSERT_TRUE(WIFEXITED(status)) << server.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << server.Output();

  // The three words after -N are joined with spaces to make the city's name, and the save takes
  // its file name from that.
  const auto save = dir / "End To End.qvx";
  ASSERT_EQ(GetSaveFileType(save.c_str()), 3);
  hosttest::RecordingOperator op;
  auto options = std::make_unique<ServerOptions>();
  // Loading the file into a host in this process shows that the save can be used, not merely that
  // it exists.
  options->m_szLoadFile = save.string();
  auto loaded = hosttest::MakeHost(&op, std::move(options));
  ASSERT_TRUE(loaded) << (op.messages.empty() ? "" : op.messages.back());
  EXPECT_STREQ(loaded->City()->GetCityName(), "End To End");
  // Both players had left before the stop, yet the save still holds them.
  EXPECT_EQ(g_pPlayerList->GetPlayerCount(), 2u);
  fs::remove_all(dir);
}

// A port override that is no port stops the server before it makes anything.
TEST(BrackholdTest, PortOverrideOutsideThePortsIsRefused) {
  const fs::path dir = fs::temp_directory_path() / "e2e-port";
  fs::create_directories(dir);
  // 65536 is one above the highest port and -1 lies below the range. 2586x begins with digits, so
  // a parser that stopped at the first other character would let it through.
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
    // The exit code alone would not show that the server refused before it began to serve.
    EXPECT_EQ(server.Output().find("serving"), std::string::npos) << server.Output();
  }
  // Checked after all the runs, so a file left by any one of them fails the test.
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// A final save that fails is the program's failure: a supervisor must see it.
TEST(BrackholdTest, FailedFinalSaveExitsNonZero) {
  const fs::path dir = fs::temp_directory_path() / "e2e-gone";
  fs::create_directories(dir);
  e2etest::ServerProcess server;
  ASSERT_TRUE(server.Start(kProgram, dir, {"-N", "Lost", "-l", "1"}, {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  // Waiting for the port puts the loss of the folder after start-up, so that it is the final save
  // that meets it.
  ASSERT_NE(server.WaitForPort(), 0) << server.Output();
  fs::remove_all(dir);  // where it would save is gone
  ASSERT_TRUE(server.Signal(SIGTERM));
  const int status = server.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << server.Output();
  // The program must still end in an orderly way, with code 1 and both messages, and not crash or
  // hang on the failed write.
  EXPECT_EQ(WEXITSTATUS(status), 1) << server.Output();
  EXPECT_NE(server.Output().find("brackhold: Game NOT Saved: "), std::string::npos) << server.Output();
  EXPECT_NE(server.Output().find("ended without its final save"), std::string::npos) << server.Output();
}

// On Linux, POSIX shared memory objects show up as files in /dev/shm. rfind with position 0 can
// match only at the start, which makes it a prefix test, and each match adds 1.
size_t SharedBlocksOf(const std::string& prefix) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/dev/shm")) n += e.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}

// A second server under another runtime folder that cannot have the port
// leaves the first one's shared city alone; a clean stop removes it all.
TEST(BrackholdTest, SecondServerOnTheSamePortTouchesNothingAndAStopCleansUp) {
  const fs::path dir = fs::temp_directory_path() / "e2e-two";
  const fs::path otherRun = fs::temp_directory_path() / "e2e-two-run";
  fs::create_directories(dir);
  fs::create_directories(otherRun);
  // The XDG rules want a runtime folder that only its owner can enter.
  fs::permissions(otherRun, fs::perms::owner_all, fs::perm_options::replace);
  // Shared memory names begin with a slash but their entries in /dev/shm do not, so the first
  // character is dropped. The counts below hold only while no other process adds or removes blocks
  // under this prefix.
  const std::string prefix = plat::UserObjectPrefix().substr(1) + "shm-";
  e2etest::ServerProcess first;
  ASSERT_TRUE(first.Start(kProgram, dir, {"-N", "First", "-l", "1"}, {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}));
  const uint16_t port = first.WaitForPort();
  ASSERT_NE(port, 0) << first.Output();
  // Taken once the port is up, as the figure to compare with after the second server has failed.
  const size_t blocks = SharedBlocksOf(prefix);
  EXPECT_GE(blocks, 23u);

  e2etest::ServerProcess second;
  // Given the first server's actual port, so its attempt to listen must fail while the first is
  // running.
  ASSERT_TRUE(second.Start(kProgram, dir, {"-N", "Second"},
                           {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=" + std::to_string(port),
                            "XDG_RUNTIME_DIR=" + otherRun.string()}));
  const int refused = second.WaitForExit();
  ASSERT_TRUE(WIFEXITED(refused)) << second.Output();
  EXPECT_EQ(WEXITSTATUS(refused), 1) << second.Output();
  EXPECT_NE(second.Output().find("Could not listen on port " + std::to_string(port)), std::string::npos)
      << second.Output();
  EXPECT_EQ(SharedBlocksOf(prefix), blocks);  // the first server's city is whole
  {
    // An unchanged count does not prove that the city still works; a completed login shows that
    // the first server is answering.
    ScriptPeer ann;
    ASSERT_TRUE(ann.Connect(port));
    ASSERT_TRUE(ann.Login("Ann"));  // and it still serves
  }

  ASSERT_TRUE(first.Signal(SIGTERM));
  const int status = first.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << first.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << first.Output();
  // Shared memory objects outlive their process until they are unlinked, so zero shows that the
  // server removed its own on the way out.
  EXPECT_EQ(SharedBlocksOf(prefix), 0u);
  fs::remove_all(dir);
  fs::remove_all(otherRun);
}

}  // namespace
