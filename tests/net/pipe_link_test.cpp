// The pipe link between two processes: the test binary starts itself again
// as the client end (see RunClientHelper) through the inherited descriptors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/pipe_link.h"
#include "net/pp_server_mgr.h"
#include "net/pp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/named_semaphore.h"
#include "platform/process.h"
#include "support/net_test_support.h"

namespace {

constexpr const char* kHelperFlag = "--pipe-link-client";
constexpr uint32_t kReportType = 139;
// Fixed numbers under which the client finds its pipe ends; they are also passed to it as
// arguments.
constexpr int kClientWriteFd = 10;  // -E in the client
constexpr int kClientReadFd = 11;   // -D in the client

// Low byte first, unlike the frame header: 260 becomes 04 01 00 00.
void PutU32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
// Reads four bytes starting at the given offset, so callers check the size of the body first.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

// The client end: "slow" waits until the server has filled the link, then
// reads everything and reports what it saw; "hang" never reads; "bye" sends
// three messages and exits.
int RunClientHelper(const std::vector<std::string>& args) {
  // Each kind of failure has its own exit code, which the tests see through ExitStatus: 2 for
  // arguments, 3 for descriptors, 4 for semaphores, 5 for a failed read. The first argument is the
  // flag itself, so the mode is at index 1.
  if (args.size() < 5) return 2;
  const std::string mode = args[1];
  int writeFd = AdoptLinkDescriptor(ParseDescriptorNumber(args[2].c_str()));
  int readFd = AdoptLinkDescriptor(ParseDescriptorNumber(args[3].c_str()));
  PipeLinkNames names = PipeLinkNames::WithSuffix(args[4]);
  uint32_t expected = args.size() > 5 ? uint32_t(std::stoul(args[5])) : 0;
  if (writeFd < 0 || readFd < 0) return 3;
  // Input and output are named from the server's side, so the client releases the input semaphore
  // and waits on the output one. The shared suffix leads both processes to the same pair.
  auto toServer = plat::NamedSemaphore::Create(names.inputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  auto toClient = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  if (!toServer || !toClient) return 4;
  PPSocketConnection conn;
  conn.SetHandles(readFd, writeFd);

  auto send = [&](uint32_t type, const std::vector<uint8_t>& body) {
    // The bytes go out before the count is raised, so a raised count stands for a message that is
    // already in the pipe.
    conn.SendData(MakeMessage(type, body));
    toServer->Release(1);
  };

  if (mode == "hang") {
    // Never returns; TearDown kills this client.
    for (;;) ::pause();
  }
  if (mode == "bye") {
    for (const char* word : {"one", "two", "bye"}) send(kReportType, Bytes(word));
    return 0;
  }

  // "slow": let the server run into the limit before reading anything.
  int32_t maxSeen = 0;
  // The deadline keeps the client from waiting forever if the server never reaches the limit. The
  // report then carries a lower maximum and the test fails on it.
  const auto slowUntil = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (maxSeen < PIPE_LINK_MAX_QUEUED - 1 && std::chrono::steady_clock::now() < slowUntil) {
    maxSeen = std::max(maxSeen, toClient->Count());
    pollfd wait{readFd, POLLIN, 0};
    ::poll(&wait, 1, 50);
  }
  RecordingSink sink;
  uint32_t inOrder = 1;
  while (sink.Messages().size() < expected) {
    int32_t c = toClient->Count();
    maxSeen = std::max(maxSeen, c);
    if (c <= 0) {
      pollfd wait{readFd, POLLIN, 0};  // the count follows the bytes
      ::poll(&wait, 1, 50);
      continue;
    }
    pollfd p{readFd, POLLIN, 0};
    ::poll(&p, 1, 1000);
    if (conn.ReadData(&sink) != NET_OK || conn.IsClosed()) return 5;
    // One count is taken back only for a whole delivered message. A partial read leaves the count
    // alone, so it keeps matching the messages still unread and lets the server send one more for
    // each one consumed.
    if (conn.LastDelivered() == 1) toClient->Wait(0);
  }
  auto msgs = sink.Messages();
  for (uint32_t i = 0; i < msgs.size(); ++i) {
    // The size is tested first, which guarantees the four bytes that GetU32 reads. Message 259,
    // for example, must have 4 + 259 = 263 bytes and begin with the number 259.
    if (msgs[i].body.size() != 4 + i % 300 || GetU32(msgs[i].body, 0) != i) inOrder = 0;
  }
  std::vector<uint8_t> report;
  // Three numbers, 12 bytes in all: messages received at offset 0, the order flag at 4 and the
  // highest count seen at 8.
  PutU32(&report, uint32_t(msgs.size()));
  PutU32(&report, inOrder);
  PutU32(&report, uint32_t(maxSeen));
  send(kReportType, report);
  // Stay until the server closes its end.
  pollfd p{readFd, POLLIN, 0};
  ::poll(&p, 1, 10000);
  return 0;
}

// Runs before the tests when this binary was started as the client end.
const bool kIsHelper = [] {
  // This runs during static initialisation, before main has its arguments, so they are read from
  // the process's own command line, where a zero byte ends each one. In the client _exit ends the
  // process here and no test is run.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  auto at = std::find(args.begin(), args.end(), kHelperFlag);
  if (at == args.end()) return false;
  std::vector<std::string> rest(at, args.end());
  ::_exit(RunClientHelper(rest));
}();

// Starts a server manager for each test and, on request, a second process as its client. No
// watcher is given to Init, so nothing happens on the server side until a test polls or sends.
class PipeLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the semaphores of parallel runs and of different tests
    // apart.
    suffix = "-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mgr = std::make_unique<PPServerMgr>(PipeLinkNames::WithSuffix(suffix));
    ASSERT_EQ(mgr->Init(nullptr, &sink, 64), NET_OK);
  }
  void TearDown() override {
    mgr.reset();  // closes the server's ends: the client sees the end
    if (child > 0) {
      int status = 0;
      // A result of 0 means that the client is still running, so it is killed and then waited for.
      // A client that has already ended is collected by this call itself.
      if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
    }
  }
  void Start(const std::string& mode, uint32_t expected = 0) {
    std::string error;
    child = plat::StartProgramAt("/proc/self/exe",
                                 {kHelperFlag, mode, std::to_string(kClientWriteFd),
                                  std::to_string(kClientReadFd), suffix, std::to_string(expected)},
                                 {{mgr->ClientWriteFd(), kClientWriteFd}, {mgr->ClientReadFd(), kClientReadFd}},
                                 &error);
    ASSERT_GT(child, 0) << error;
    // The client now has its own copies. If the server kept these open, the pipe would never show
    // an end of stream after the client exits.
    mgr->CloseClientEnds();
  }
  // Polls by hand for up to 20000 rounds with a millisecond's pause between them. The condition is
  // evaluated several times per round, so it must tolerate repeated calls.
  bool PollUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      mgr->OnNetEvent(0, 0);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Blocks until the client ends, so it suits only a client that will exit. Clearing child keeps
  // TearDown from waiting for it a second time, and -1 is returned for a client ended by a signal.
  int ExitStatus() {
    int status = 0;
    ::waitpid(child, &status, 0);
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string suffix;
  RecordingSink sink;
  std::unique_ptr<PPServerMgr> mgr;
  pid_t child = -1;
};

TEST_F(PipeLink, FlowControlHoldsTheServerAtTheLimitUntilTheClientReads) {
  constexpr uint32_t kCount = 260;
  Start("slow", kCount);
  int32_t highest = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    std::vector<uint8_t> body;
    PutU32(&body, i);
    // The sizes differ from message to message, so a slip in the framing shows up in the client's
    // check.
    body.resize(4 + i % 300, 0xAB);
    ASSERT_EQ(mgr->SendMsg(NET_PIPE_CONN_ID, MakeMessage(135, body)), NET_OK) << i;
    highest = std::max(highest, PPServerMgr::GetSemaphoreCount(mgr->OutputSemaphore()));
  }
  EXPECT_LE(highest, PIPE_LINK_MAX_QUEUED - 1);
  // The server must really reach the limit, otherwise the sends never had to wait and the test
  // would prove nothing.
  EXPECT_EQ(highest, PIPE_LINK_MAX_QUEUED - 1);

  ASSERT_TRUE(PollUntil([&] { return !sink.Messages().empty(); }));
  auto report = sink.Messages()[0];
  EXPECT_EQ(report.connId, NET_PIPE_CONN_ID);
  ASSERT_EQ(report.body.size(), 12u);
  EXPECT_EQ(GetU32(report.body, 0), kCount);
  EXPECT_EQ(GetU32(report.body, 4), 1u);  // whole and in order
  EXPECT_EQ(GetU32(report.body, 8), uint32_t(PIPE_LINK_MAX_QUEUED - 1));
  EXPECT_EQ(PPServerMgr::GetSemaphoreCount(mgr->InputSemaphore()), 0);
  // Closing the server's ends wakes the client from its last poll, so the wait for its exit is
  // short.
  mgr.reset();
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(PipeLink, AClientThatStopsReadingDoesNotHangTheServer) {
  Start("hang");
  // Bounds how long a send may wait for a free place, since this client will never make one.
  mgr->SetSendWait(200);
  NetResult r = NET_OK;
  uint32_t sent = 0;
  while (r == NET_OK && sent < 1000) {
    r = mgr->SendMsg(NET_PIPE_CONN_ID, MakeMessage(142, {1, 2, 3, 4}));
    ++sent;
  }
  EXPECT_EQ(r, NET_GONE);
  // The count includes the failing send: PIPE_LINK_MAX_QUEUED - 1 messages are accepted and the
  // next one gives up.
  EXPECT_EQ(sent, uint32_t(PIPE_LINK_MAX_QUEUED));
  EXPECT_EQ(mgr->IsClosed(), 1u);
  mgr->OnNetEvent(0, 0);
  ASSERT_EQ(sink.Count(NET_EVENT_GONE), 1u);
  EXPECT_EQ(sink.events.back().connId, NET_PIPE_CONN_ID);
  EXPECT_EQ(mgr->SendMsg(NET_PIPE_CONN_ID, MakeMessage(142, {1, 2, 3, 4})), NET_GONE);
}

TEST_F(PipeLink, AClientThatExitsIsReportedGoneAfterItsLastMessage) {
  Start("bye");
  size_t mostInOnePoll = 0;
  ASSERT_TRUE(PollUntil([&] {
    size_t before = sink.Messages().size();
    // The condition polls by itself, so that the growth of the message list is measured across a
    // single OnNetEvent call.
    mgr->OnNetEvent(0, 0);
    mostInOnePoll = std::max(mostInOnePoll, sink.Messages().size() - before);
    return sink.Count(NET_EVENT_GONE) > 0;
  }));
  auto msgs = sink.Messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].body, Bytes("one"));
  EXPECT_EQ(msgs[2].body, Bytes("bye"));
  EXPECT_EQ(mostInOnePoll, 1u);
  EXPECT_EQ(sink.events.back().code, NET_EVENT_GONE);
  EXPECT_EQ(sink.events.back().connId, NET_PIPE_CONN_ID);
  EXPECT_EQ(PPServerMgr::GetSemaphoreCount(mgr->InputSemaphore()), 0);
  EXPECT_EQ(ExitStatus(), 0);
  // A null message is answered with NET_OK even on a link that is gone.
  EXPECT_EQ(mgr->SendMsg(NET_PIPE_CONN_ID, nullptr), NET_OK);
}

TEST(PipeLinkDescriptors, OnlyOpenPipesAndSocketsAreAdopted) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  char path[] = "/tmp/pipe-link-test-XXXXXX";
  int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  // Gives a descriptor number that was valid a moment ago but is no longer open.
  int closed = ::dup(p[0]);
  ::close(closed);

  EXPECT_EQ(AdoptLinkDescriptor(p[0]), p[0]);
  // Adopting keeps the number and switches the descriptor to non-blocking mode.
  EXPECT_NE(::fcntl(p[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(AdoptLinkDescriptor(file), -1);
  EXPECT_EQ(AdoptLinkDescriptor(closed), -1);
  EXPECT_EQ(AdoptLinkDescriptor(-1), -1);
  struct Case {
    const char* text;
    int value;
  };
  // The whole text must be a plain decimal number that fits an int; a sign, a leading space,
  // trailing letters or an empty text give -1.
  const Case cases[] = {{"12", 12}, {"0", 0}, {"12x", -1}, {"-3", -1}, {"", -1}, {"99999999999", -1}, {" 5", -1}};
  for (const Case& c : cases) EXPECT_EQ(ParseDescriptorNumber(c.text), c.value) << c.text;

  RecordingSink sink;
  const std::string suffix = "-adopt-" + std::to_string(::getpid());
  PPServerMgr refused(file, closed, PipeLinkNames::WithSuffix(suffix));
  EXPECT_EQ(refused.Init(nullptr, &sink, 64), NET_INIT_FAILED);
  // From here on the manager owns both pipe ends, so the test closes only the file.
  PPServerMgr adopted(p[0], p[1], PipeLinkNames::WithSuffix(suffix));  // takes both ends
  EXPECT_EQ(adopted.Init(nullptr, &sink, 64), NET_OK);
  ::close(file);
}

}  // namespace
