/*
 * Checks how programs are started and given descriptors, using the test binary itself as the
 * child. StartProbe launches /proc/self/exe in probe mode, and the probe writes what it received
 * to pipes whose far ends the test holds. A test starts the child, closes its own write ends,
 * reads the report to end of file, then waits for the exit code. The kill test adds a forked
 * process in between, so that the starter can die while the test watches the grandchild.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/platform/support/child.h"

using plat::InheritedFd;

namespace {
// Starts this test program as the descriptor probe (support/fd_probe.cpp).
pid_t StartProbe(const std::vector<int>& reportTo, const std::vector<std::string>& extra,
                 const std::vector<InheritedFd>& inherit, std::string* error) {
  // The "--" separates descriptor numbers from free arguments: reportTo {7} with extra {"hold=8"}
  // becomes --fd-probe 7 -- hold=8.
  std::vector<std::string> args{"--fd-probe"};
  for (int fd : reportTo) args.push_back(std::to_string(fd));
  args.push_back("--");
  args.insert(args.end(), extra.begin(), extra.end());
  return plat::StartProgramAt("/proc/self/exe", args, inherit, error);
}

// Returns at end of file, which comes only once every copy of the write end is closed. Callers
// must close their own copy first or this blocks forever. A read error also ends the loop and
// returns what was gathered so far.
std::string ReadAll(int fd) {
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}
}  // namespace

TEST(Process, FoldersOfTheProgramAndItsData) {
  EXPECT_EQ(plat::ProgramDir(), std::filesystem::path(TESSALT_BINARY_DIR) / "bin");
  // A value inherited from the caller's environment would hide the default.
  unsetenv("TESSALT_DATA_DIR");
  EXPECT_EQ(plat::DataDir(), plat::ProgramDir() / "data");
  setenv("TESSALT_DATA_DIR", "/srv/tessalt data", 1);
  EXPECT_EQ(plat::DataDir(), std::filesystem::path("/srv/tessalt data"));
  unsetenv("TESSALT_DATA_DIR");
}

TEST(Process, ChildGetsExactlyTheListedDescriptorsUnderTheirNumbers) {
  int a[2], b[2], stray[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(stray), 0);  // inheritable on purpose: must still not reach the child
  // Swap the two write ends: each source number is the other's target.
  std::string error;
  // Pairs are {number here, number in the child}. Copying them one after the other would overwrite
  // b[1] before it had been duplicated, so the swap needs a detour through a spare number.
  pid_t pid = StartProbe({a[1], b[1]}, {}, {{a[1], b[1]}, {b[1], a[1]}}, &error);
  ASSERT_GT(pid, 0) << error;
  close(a[1]);
  close(b[1]);
  close(stray[1]);
  std::string viaA = ReadAll(a[0]);  // the child wrote this on its descriptor b[1]
  std::string viaB = ReadAll(b[0]);
  EXPECT_EQ(testsupport::WaitChild(pid), 0);
  // The closed descriptors serve only as numbers from here on. The probe lists its open ones in
  // ascending order: with a[1] = 4 and b[1] = 6, viaA is "6:4,6|" and viaB is "4:4,6|".
  const int lo = std::min(a[1], b[1]), hi = std::max(a[1], b[1]);
  const std::string open = std::to_string(lo) + "," + std::to_string(hi) + "|";
  EXPECT_EQ(viaA, std::to_string(b[1]) + ":" + open);
  EXPECT_EQ(viaB, std::to_string(a[1]) + ":" + open);
  EXPECT_EQ(ReadAll(stray[0]), "");  // its write end closed with ours: the child had none
  for (int fd : {a[0], b[0], stray[0]}) close(fd);
}

TEST(Process, ArgumentsArriveVerbatimWithoutAShell) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  const std::vector<std::string> args{"two words", "$(echo no)", ";", "", "'\"", "-E 5 -D 6"};
  std::string error;
  pid_t pid = StartProbe({7}, args, {{p[1], 7}}, &error);
  ASSERT_GT(pid, 0) << error;
  close(p[1]);
  std::string got = ReadAll(p[0]);
  close(p[0]);
  EXPECT_EQ(testsupport::WaitChild(pid), 0);
  std::string joined;
  // The 0x1F separator keeps the empty argument visible, as two separators in a row.
  for (size_t i = 0; i < args.size(); ++i) joined += (i ? "\x1f" : "") + args[i];
  EXPECT_EQ(got, "7:7|" + joined);
}

TEST(Process, RefusesWhatCannotBeStarted) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  struct Case {
    const char* what;
    pid_t pid;
  };
  std::string e1, e2, e3, e4, e5, e6;
  // Each call fills its own error string, so a message left by one case cannot satisfy another. In
  // the last case both sources are open, which leaves the repeated target 5 as the only reason to
  // refuse.
  const Case cases[] = {
      {"relative path", plat::StartProgramAt("bin/true", {}, {}, &e1)},
      {"missing program", plat::StartProgramAt("/nonexistent/brackhold", {}, {}, &e2)},
      {"name with a folder", plat::StartProgram("../brackhold", {}, {}, &e3)},
      {"empty name", plat::StartProgram("", {}, {}, &e4)},
      {"closed descriptor", plat::StartProgramAt("/proc/self/exe", {}, {{987, 5}}, &e5)},
      {"number given twice", plat::StartProgramAt("/proc/self/exe", {}, {{p[0], 5}, {p[1], 5}}, &e6)},
  };
  const std::string* errors[] = {&e1, &e2, &e3, &e4, &e5, &e6};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].pid, -1) << cases[i].what;
    EXPECT_FALSE(errors[i]->empty()) << cases[i].what;
  }
  EXPECT_NE(e2.find("brackhold"), std::string::npos);
  close(p[0]);
  close(p[1]);
}

// The test program's stand-in starts a child that would live until its hold
// pipe closes, then is killed with -9: the child must end with it.
TEST(Process, AChildEndsWithTheProcessThatStartedIt) {
  // Orphans come to this process, so the child can be waited for here.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2], pids[2], hold[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(pids, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
  // Runs in the forked process: it passes the child's pid back, then sleeps in pause() until it is
  // killed.
  const pid_t standIn = testsupport::Fork([&] {
    std::string error;
    pid_t child = StartProbe({7}, {"hold=8"}, {{report[1], 7}, {hold[0], 8}}, &error);
    if (write(pids[1], &child, sizeof child) != ssize_t(sizeof child) || child < 0) return 1;
    pause();
    return 0;
  });
  ASSERT_GT(standIn, 0);
  close(report[1]);
  close(pids[1]);
  close(hold[0]);
  pid_t child = -1;
  ASSERT_EQ(read(pids[0], &child, sizeof child), ssize_t(sizeof child));
  ASSERT_GT(child, 0);
  char line[64];
  ASSERT_GT(read(report[0], line, sizeof line), 0) << "the child runs";

  ASSERT_EQ(kill(standIn, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(standIn, &status, 0), standIn);
  // Bounded: a child that lived on would wait for the hold pipe.
  const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(pidfd, 0);
  pollfd p{pidfd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 10000), 1) << "the child outlived its parent";
  close(hold[1]);  // whatever happened, the child ends now
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The signal tells the two endings apart: a child released by the closing hold pipe would not
  // show SIGKILL.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  close(pidfd);
  close(report[0]);
  close(pids[0]);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Process, SetCloseOnExecTogglesTheFlag) {
  int p[2];
  // Plain pipe() leaves the flag clear, so the first call has something to change.
  ASSERT_EQ(pipe(p), 0);
  EXPECT_TRUE(plat::SetCloseOnExec(p[0]));
  EXPECT_TRUE(fcntl(p[0], F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(plat::SetCloseOnExec(p[0], false));
  EXPECT_FALSE(fcntl(p[0], F_GETFD) & FD_CLOEXEC);
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(plat::SetCloseOnExec(p[0]));
}
