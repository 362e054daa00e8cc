// The desktop checks' kit itself: a check that is killed takes its display,
// its driver script and everything the script started with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui_smoke/support/desktop.h"

namespace {

namespace fs = std::filesystem;

// Until the process has ended, at most ten seconds.
bool Ends(pid_t pid) {
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // gone already
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, 10000) == 1;
  ::close(fd);
  return ended;
}

// A stand-in for a check runs a driver whose program would live until it is
// killed; the stand-in is killed with -9 in the middle: the program, the
// script and the display end with it.
TEST(DesktopKit, WhatADriverStartedEndsWithTheCheckThatRanIt) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  // Orphans come to this process, so that they can be reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const fs::path work = fs::temp_directory_path() / ("desktop-kit-" + std::to_string(::getpid()));
  fs::create_directories(work);
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t parent = ::getpid();
  const pid_t standIn = ::fork();
  ASSERT_GE(standIn, 0);
  if (standIn == 0) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    // The script tells its own number, the program's and its display's size on 9.
    if (::dup2(report[1], 9) != 9) ::_exit(127);
    uitest::Drive({"kit", work,
                   {R"SH(
tail -f /dev/null &
PID=$!
echo "$$ $PID $(xdotool getdisplaygeometry)" >&9
wait "$PID"
)SH"}});
    ::_exit(0);
  }
  ::close(report[1]);
  pollfd p{report[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the driver never ran";
  char line[128] = {};
  ASSERT_GT(::read(report[0], line, sizeof line - 1), 0);
  ::close(report[0]);
  int script = 0, program = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(line, "%d %d %d %d", &script, &program, &width, &height), 4) << line;
  EXPECT_EQ(width, 1024) << "the script runs on its display";

  ASSERT_EQ(::kill(standIn, SIGKILL), 0);
  ASSERT_EQ(::waitpid(standIn, nullptr, 0), standIn);
  EXPECT_TRUE(Ends(program)) << "the program the script started outlived the check";
  EXPECT_TRUE(Ends(script)) << "the script outlived the check";
  // Whatever happened, nothing is left behind.
  ::kill(program, SIGKILL);
  ::kill(script, SIGKILL);
  EXPECT_EQ(::waitpid(program, nullptr, 0), program);
  ::waitpid(script, nullptr, 0);
  for (int i = 0; i < 100 && ::waitpid(-1, nullptr, WNOHANG) > 0; ++i) {
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
