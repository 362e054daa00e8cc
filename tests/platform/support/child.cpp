/*
 * Fork runs a body in a child process and WaitChild turns how it ended into one number, so a
 * body's result comes back as an exit status from 0 to 255.
 */
#include "tests/platform/support/child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testsupport {

std::string UniqueName(const std::string& base) { return base + " " + std::to_string(getpid()); }

pid_t Fork(const std::function<int()>& body) {
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A child waiting on its test must not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before prctl took effect, and then no signal would come; a changed
    // parent pid reveals that.
    if (getppid() != parent) _exit(127);
    int code = body();
    _exit(code);
  }
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunChild(const std::function<int()>& body) { return WaitChild(Fork(body)); }

}  // namespace testsupport
