/*
 * Runs a real program as a child process and gathers what it writes to stderr. Start forks and
 * execs it, then hands the read end of a pipe to a reader thread, which appends to m_output under
 * m_mutex and wakes the waiting calls through m_changed. When the pipe ends, the thread sets
 * m_ended, and WaitForExit builds on that before it collects the status. m_pid and m_status are
 * used without the mutex, so they belong to the test's own thread.
 */
#include "tests/server_e2e/support/server_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace e2etest {

// A child whose status was not collected is killed first. Its end of the pipe then closes, the
// reader sees the end and the join can return.
ServerProcess::~ServerProcess() {
  if (m_pid > 0 && m_status < 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
  }
  if (m_reader.joinable()) m_reader.join();
}

bool ServerProcess::Start(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::vector<std::pair<int, int>>& fds) {
  constexpr size_t kMaxFds = 8;
  if (fds.size() > kMaxFds) return false;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> words = {program.string()};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into the strings of words, so words must not change until execve has run.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The child's environment is made here: after fork only exec-safe calls.
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    // The "=" is part of the comparison: a change to "AB=1" removes "AB=0" but leaves "ABC=0". A
    // bare "AB" removes the entry and adds nothing.
    std::erase_if(vars, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) vars.push_back(change);
  }
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) return false;
  if (m_pid == 0) {
    // A test that dies (a sanitizer's abort, a crash) takes its server with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // shows that case.
    if (::getppid() != parent) _exit(127);
    if (::chdir(folder.c_str()) != 0) _exit(127);
    ::dup2(out[1], 2);
    // Above every number first, so that no source is overwritten before it is moved.
    int moved[kMaxFds];
    const size_t n = fds.size();
    for (size_t i = 0; i < n; ++i) {
      // With {5, 6} and {6, 5}, a direct dup2 onto 6 would lose the second source. The copies at
      // 100 and above close on exec, while the dup2 targets stay open.
      moved[i] = ::fcntl(fds[i].first, F_DUPFD_CLOEXEC, 100);
      if (moved[i] < 0) _exit(127);
    }
    for (size_t i = 0; i < n; ++i) {
      if (::dup2(moved[i], fds[i].second) < 0) _exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(out[1]);
  // The thread owns the read end and closes it. The parent's write end is closed before this, or
  // read would never report the end.
  m_reader = std::thread([this, fd = out[0]] {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      if (n <= 0) {
        m_ended = true;
        m_changed.notify_all();
        break;
      }
      m_output.append(buf, size_t(n));
      m_changed.notify_all();
    }
    ::close(fd);
  });
  return true;
}

bool ServerProcess::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_output.find(text) != std::string::npos; });
}

uint16_t ServerProcess::WaitForPort(std::chrono::milliseconds timeout) {
  const std::string marker = " on port ";
  std::unique_lock<std::mutex> lock(m_mutex);
  size_t at = std::string::npos;
  m_changed.wait_for(lock, timeout, [&] {
    const size_t serving = m_output.find("brackhold: serving");
    // The marker counts only after the "serving" text, so an earlier " on port " is passed over.
    // The end of the output also stops the wait.
    at = serving == std::string::npos ? serving : m_output.find(marker, serving);
    return at != std::string::npos || m_ended;
  });
  if (at == std::string::npos) return 0;
  const long port = std::strtol(m_output.c_str() + at + marker.size(), nullptr, 10);
  return port > 0 && port <= 65535 ? uint16_t(port) : 0;
}

int ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return m_ended; })) return -1;
  }
  // A collected status is kept, so a second call returns it without another waitpid.
  if (m_status < 0 && ::waitpid(m_pid, &m_status, 0) != m_pid) m_status = -1;
  return m_status;
}

// Once the status is collected the system may reuse the pid, so no signal is sent then.
bool ServerProcess::Signal(int signo) { return m_pid > 0 && m_status < 0 && ::kill(m_pid, signo) == 0; }

std::string ServerProcess::Output() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_output;
}

}  // namespace e2etest
