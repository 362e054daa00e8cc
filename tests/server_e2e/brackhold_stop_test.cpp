// The headless server asked to end (SIGTERM) at the points where it waits:
// it saves as it is configured to and ends within a bound, wherever the
// signal finds it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "server/game_host.h"
#include "tests/server_e2e/support/server_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(TESSALT_BINARY_DIR) / "bin" / "brackhold";
// Far below the waits the signal must cut short (a minute and more), and
// room enough for a sanitizer build's save on a busy machine.
constexpr auto kBound = 20s;

bool ReadNotice(int fd) {
  uint8_t notice[8];
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (got < sizeof notice) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = ::read(fd, notice + got, sizeof notice - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  uint32_t code = 0;
  std::memcpy(&code, notice, 4);
  return code == kServerStartedNotice;
}

// The server as a client starts it: its two pipes and the notice channel.
// The pipes stay open and silent: the local player's login never comes.
struct PipeEnds {
  int toServer[2] = {-1, -1};
  int fromServer[2] = {-1, -1};
  int notice[2] = {-1, -1};
  bool Make() {
    return ::pipe2(toServer, O_CLOEXEC) == 0 && ::pipe2(fromServer, O_CLOEXEC) == 0 &&
           ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, notice) == 0;
  }
  ~PipeEnds() {
    for (int* pair : {toServer, fromServer, notice}) {
      for (int i = 0; i < 2; ++i) {
        if (pair[i] >= 0) ::close(pair[i]);
      }
    }
  }
};

struct Case {
  const char* when;
  bool pipes;
  // Brings the server to the point; false when it never got there.
  std::function<bool(e2etest::ServerProcess&, PipeEnds&)> reach;
  bool saves;
};

TEST(BrackholdStopTest, SigtermSavesAndEndsWhereverItFindsTheServer) {
  const Case cases[] = {
      // Before its handler the signal's default ends it: there is no game yet.
      {"as it starts", false, [](e2etest::ServerProcess&, PipeEnds&) { return true; }, false},
      {"while it waits for the launching client's answer", true,
       [](e2etest::ServerProcess&, PipeEnds& ends) { return ReadNotice(ends.notice[0]); }, true},
      {"during the local player's login", true,
       [](e2etest::ServerProcess&, PipeEnds& ends) {
         const uint8_t answer = 1;
         return ReadNotice(ends.notice[0]) && ::write(ends.notice[0], &answer, 1) == 1;
       },
       true},
      {"during a save the operator asked for", false,
       [](e2etest::ServerProcess& server, PipeEnds&) {
         return server.WaitForPort() != 0 && server.Signal(SIGUSR1);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const fs::path dir = fs::temp_directory_path() / "stop";
    fs::remove_all(dir);
    fs::create_directories(dir);
    PipeEnds ends;
    ASSERT_TRUE(ends.Make());
    std::vector<std::string> args = {"-N", "Stop Town", "-l", "1"};
    std::vector<std::pair<int, int>> fds;
    if (c.pipes) {
      args.insert(args.begin(), {"-E", "3", "-D", "4", "-W", "5", "-P", std::to_string(::getpid())});
      fds = {{ends.fromServer[1], 3}, {ends.toServer[0], 4}, {ends.notice[1], 5}};
    }
    e2etest::ServerProcess server;
    ASSERT_TRUE(server.Start(kProgram, dir, args, {"TESSALT_HEADLESS=1", "TESSALT_SERVER_PORT=0"}, fds));
    ASSERT_TRUE(c.reach(server, ends)) << server.Output();
    ASSERT_TRUE(server.Signal(SIGTERM));
    const int status = server.WaitForExit(kBound);
    ASSERT_NE(status, -1) << "still running " << kBound.count() << " s after SIGTERM\n" << server.Output();
    if (!c.saves) {
      EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                  (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
          << status << "\n" << server.Output();
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << server.Output();
      EXPECT_EQ(WEXITSTATUS(status), 0) << server.Output();
      EXPECT_TRUE(fs::is_regular_file(dir / "Stop Town.qvx")) << server.Output();
      EXPECT_NE(server.Output().find("Game saved as"), std::string::npos) << server.Output();
    }
    fs::remove_all(dir);
  }
}

}  // namespace
