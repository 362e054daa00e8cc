#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace plat {

namespace {
std::atomic<bool> g_endChildrenWithUs{false};

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Closes every descriptor from lo to hi inclusive; async-signal-safe.
void CloseRange(unsigned lo, unsigned hi) {
  if (lo > hi) return;
  if (::syscall(SYS_close_range, lo, hi, 0) == 0) return;
  long max = ::sysconf(_SC_OPEN_MAX);
  unsigned top = max > 0 && static_cast<unsigned long>(max) - 1 < hi ? static_cast<unsigned>(max - 1) : hi;
  for (unsigned fd = lo; fd <= top; ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void ChildFail(int errFd, int err) {
  ssize_t r = ::write(errFd, &err, sizeof err);
  (void)r;
  ::_exit(127);
}
}  // namespace

std::filesystem::path ProgramDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path DataDir() {
  const char* env = std::getenv("TESSALT_DATA_DIR");
  if (env && *env) return env;
  return ProgramDir() / "data";
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<InheritedFd>& inherit, std::string* error) {
  // Only a plain name in our own folder: never a path that could lead elsewhere.
  if (program.empty() || program == "." || program == ".." ||
      program.find('/') != std::string::npos || program.find('\0') != std::string::npos) {
    SetError(error, "not a program name: \"" + program + "\"");
    return -1;
  }
  return StartProgramAt(ProgramDir() / program, args, inherit, error);
}

pid_t StartProgramAt(const std::filesystem::path& path, const std::vector<std::string>& args,
                     const std::vector<InheritedFd>& inherit, std::string* error) {
  if (!path.is_absolute()) {
    SetError(error, "not an absolute path: " + path.string());
    return -1;
  }
  std::set<int> targets;
  int highest = 2;
  for (const auto& f : inherit) {
    if (f.fd < 0 || f.childFd < 0 || ::fcntl(f.fd, F_GETFD) < 0) {
      SetError(error, "bad descriptor " + std::to_string(f.fd) + " -> " + std::to_string(f.childFd));
      return -1;
    }
    if (!targets.insert(f.childFd).second) {
      SetError(error, "descriptor number " + std::to_string(f.childFd) + " given twice");
      return -1;
    }
    highest = std::max({highest, f.fd, f.childFd});
  }

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  const std::string file = path.string();
  std::vector<std::string> argvStrings;
  argvStrings.push_back(path.filename().string());
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<int> moved(inherit.size(), -1);
  std::vector<int> keep(targets.begin(), targets.end());  // sorted
  keep.push_back(-1);                                     // room for the error pipe

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    SetError(error, std::string("pipe: ") + std::strerror(errno));
    return -1;
  }
  highest = std::max({highest, errPipe[0], errPipe[1]});
  const int base = highest + 1;
  const bool endWithUs = g_endChildrenWithUs.load();
  const pid_t parent = ::getpid();

  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    SetError(error, std::string("fork: ") + std::strerror(e));
    return -1;
  }
  if (pid == 0) {
    if (endWithUs) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The parent may have ended before the signal was asked for.
      if (::getppid() != parent) ::_exit(127);
    }
    // Move everything above the numbers wanted first, so that a source that
    // is also another's target is not overwritten before it is copied.
    int errFd = ::fcntl(errPipe[1], F_DUPFD_CLOEXEC, base);
    if (errFd < 0) ChildFail(errPipe[1], errno);
    for (size_t i = 0; i < inherit.size(); ++i) {
      moved[i] = ::fcntl(inherit[i].fd, F_DUPFD_CLOEXEC, base);
      if (moved[i] < 0) ChildFail(errFd, errno);
    }
    for (size_t i = 0; i < inherit.size(); ++i) {
      if (::dup2(moved[i], inherit[i].childFd) < 0) ChildFail(errFd, errno);  // clears close-on-exec
    }
    // Close all but 0-2, the targets and the error pipe (which closes on exec).
    // keep holds the sorted targets, then errFd (above them all).
    keep[keep.size() - 1] = errFd;
    unsigned next = 3;
    for (int k : keep) {
      if (k < 3) continue;
      if (static_cast<unsigned>(k) > next) CloseRange(next, static_cast<unsigned>(k) - 1);
      next = static_cast<unsigned>(k) + 1;
    }
    CloseRange(next, UINT_MAX);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(file.c_str(), argv.data());
    ChildFail(errFd, errno);
  }

  ::close(errPipe[1]);
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(errPipe[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(errPipe[0]);
  if (n > 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SetError(error, "cannot start " + file + ": " + std::strerror(childErr));
    return -1;
  }
  return pid;
}

void EndChildrenWithThisProcess() { g_endChildrenWithUs = true; }

bool SetCloseOnExec(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  int wanted = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
  return wanted == flags || ::fcntl(fd, F_SETFD, wanted) == 0;
}

}  // namespace plat
