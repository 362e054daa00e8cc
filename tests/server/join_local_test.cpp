// The operator's own player joins a running game: the server starts the
// client program with a new pipe link and logs it in. The client here is a
// stand-in: this test program started again (it sees kStandInReport in its
// environment), which reports what it was given and plays one turn.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "net/pp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/named_mutex.h"
#include "platform/named_semaphore.h"
#include "server/server_player.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStandInReport = "TESSALT_TEST_STANDIN_REPORT";
constexpr const char* kStandInPipeTag = "TESSALT_TEST_STANDIN_PIPES";

class TypeSink : public INetEventSink {
 public:
  uint32_t OnEvent(uint32_t, uint32_t code, uint32_t, RLEConnBuf* msg) override {
    if (code == NET_EVENT_MESSAGE && msg != nullptr) {
      types.push_back(msg->m_nType);
      msg->Release();
    }
    return 0;
  }
  std::vector<uint32_t> types;
};

std::string DescribeFd(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return "closed";
  const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  const char* kind = S_ISFIFO(st.st_mode) ? "pipe" : S_ISSOCK(st.st_mode) ? "socket" : "other";
  const char* access = mode == O_RDONLY ? "r" : mode == O_WRONLY ? "w" : "rw";
  return std::string(kind) + " " + access;
}

// The stand-in client: reports its arguments and descriptors, then logs in
// with the -U name over descriptors 3 (to the server) and 4 (from it), answers
// as a client does and ends after one whole turn.
int RunStandIn(const char* reportPath) {
  std::vector<std::string> args;
  {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
  }
  // Listed before the report is open: only what the server handed down.
  std::string open;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(dir)) continue;
      open += std::string(open.empty() ? "" : " ") + e->d_name;
    }
    ::closedir(dir);
  }
  std::ofstream report(reportPath);
  for (size_t i = 1; i < args.size(); ++i) report << "arg " << args[i] << "\n";
  report << "open " << open << "\n";
  for (int fd : {3, 4, 5}) report << "fd " << fd << " " << DescribeFd(fd) << "\n";
  report.flush();

  const std::string tag = std::getenv(kStandInPipeTag);
  const PipeLinkNames names = PipeLinkNames::WithSuffix(tag);
  auto running = plat::NamedMutex::Create(tag + "Client Process Mutex", false);
  auto up = plat::NamedSemaphore::Create(names.inputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  auto down = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  if (!up || !down || args.size() < 11) return 2;
  PPSocketConnection conn;
  conn.SetHandles(4, 3);
  auto send = [&](uint32_t type, const std::vector<uint8_t>& body) {
    RLEConnBuf* msg = GlobalMessageFactory().NewMessage(uint32_t(body.size()));
    msg->m_nType = type;
    msg->Append(body.data(), uint32_t(body.size()));
    conn.SendData(msg);
    up->Release(1);
  };
  send(MSG_LOGIN, hosttest::LoginBody(args[10], 1));
  TypeSink sink;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (down->Count() <= 0) {
      pollfd wait{4, POLLIN, 0};  // the count follows the bytes
      ::poll(&wait, 1, 50);
      continue;
    }
    pollfd r{4, POLLIN, 0};
    ::poll(&r, 1, 1000);
    const size_t before = sink.types.size();
    if (conn.ReadData(&sink) != NET_OK || conn.IsClosed()) return 3;
    if (conn.LastDelivered() == 1) down->Wait(0);
    for (size_t i = before; i < sink.types.size(); ++i) {
      const uint32_t type = sink.types[i];
      if (type == MSG_LOGIN || type == MSG_START_EOM_UPDATE || type == MSG_END_EOM_UPDATE) {
        send(MSG_ACK, hosttest::Body().U32(type));
      }
      if (type == MSG_END_OF_COMMANDS) send(MSG_END_OF_COMMANDS, hosttest::Body().U32(0));
      if (type == MSG_END_EOM_UPDATE) {
        report << "played a turn\n";
        return 0;
      }
    }
  }
  return 4;
}

const bool kIsStandIn = [] {
  const char* report = std::getenv(kStandInReport);
  if (report == nullptr) return false;
  ::_exit(RunStandIn(report));
}();

// An operator that asks, once, for its own player to join.
class JoiningOperator : public hosttest::RecordingOperator {
 public:
  std::optional<std::string> TakeJoinRequest() override {
    std::optional<std::string> name = std::move(join);
    join.reset();
    return name;
  }
  std::optional<std::string> join;
};

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(JoinLocalTest, ClientGetsItsLinkAndNameLogsInAndPlays) {
  HostConfig config = hosttest::TestConfig();
  config.clientProgram = fs::read_symlink("/proc/self/exe");
  const fs::path report = fs::temp_directory_path() / ("standin-" + std::to_string(::getpid()) + ".txt");
  fs::remove(report);
  ::setenv(kStandInReport, report.c_str(), 1);
  ::setenv(kStandInPipeTag, config.sharedTag.c_str(), 1);
  JoiningOperator op;
  auto host = hosttest::MakeHost(&op, nullptr, config);
  ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
  CGameShell& shell = *host->Shell();
  ASSERT_TRUE(shell.m_bNoLocalClient);

  op.join = "Ann Lee";
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return !shell.m_bNoLocalClient; }));
  ::unsetenv(kStandInReport);
  // Its player is logged in over the new link; when the program ends after
  // its turn the link closes (we kept none of its ends) and the player goes.
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] {
    const std::vector<std::string> lines = Lines(report);
    return !lines.empty() && lines.back() == "played a turn" && shell.m_bNoLocalClient;
  })) << (op.messages.empty() ? "" : op.messages.back());
  EXPECT_TRUE(op.messages.empty()) << op.messages.front();
  CPlayer* ann = host->Players()->GetPlayerByNumber(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_STREQ(ann->GetName(), "Ann Lee");
  EXPECT_FALSE(ann->IsLoggedIn());

  const std::vector<std::string> expected = {
      "arg -E", "arg 3", "arg -D", "arg 4", "arg -W", "arg 5", "arg -P", "arg " + std::to_string(::getpid()),
      "arg -U", "arg Ann Lee", "open 0 1 2 3 4 5", "fd 3 pipe w", "fd 4 pipe r", "fd 5 socket rw", "played a turn"};
  EXPECT_EQ(Lines(report), expected);
  fs::remove(report);
}

TEST(JoinLocalTest, ClientThatCannotStartIsReportedAndTheGameGoesOn) {
  const fs::path folder = fs::temp_directory_path() / ("join-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path notRunnable = folder / "fenmoor";
  std::ofstream(notRunnable) << "not a program\n";
  fs::permissions(notRunnable, fs::perms::owner_read | fs::perms::owner_write);
  for (const fs::path& program : {folder / "missing" / "fenmoor", notRunnable}) {
    SCOPED_TRACE(program.string());
    HostConfig config = hosttest::TestConfig();
    config.clientProgram = program;
    JoiningOperator op;
    auto host = hosttest::MakeHost(&op, nullptr, config);
    ASSERT_TRUE(host);
    CGameShell& shell = *host->Shell();
    op.join = "Ann";
    ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return !op.messages.empty(); }));
    EXPECT_NE(op.messages[0].find("Could not start the client program \"fenmoor\""), std::string::npos)
        << op.messages[0];
    EXPECT_TRUE(shell.m_bNoLocalClient);
    EXPECT_EQ(shell.PendingLogins(), 0);
    // The game goes on: the next month comes, and the operator may try again.
    const int32_t month = host->City()->GetMonth();
    EXPECT_TRUE(hosttest::RunUntil(*host, [&] { return host->City()->GetMonth() != month; }));
    op.join = "Ann";
    EXPECT_TRUE(hosttest::RunUntil(*host, [&] { return op.messages.size() == 2; }));
    host->EndGame();
  }
  fs::remove_all(folder);
}

}  // namespace
