// Waiting, with a bound, until a thread or process sleeps in the kernel: the
// moment a test knows it is blocked in the wait it means to wake.
#pragma once
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace testsupport {

// The task's state letter from /proc ('R' running, 'S' sleeping, ...); 0 when it is gone.
inline char TaskState(pid_t task) {
  std::ifstream in("/proc/" + std::to_string(task) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const size_t close = line.rfind(')');  // the name may hold spaces
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// True once the thread (a tid of this process, or another process's pid)
// sleeps; false when it never does within the bound or is gone.
inline bool WaitUntilBlocked(pid_t task, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = TaskState(task);
    if (state == 'S' || state == 'D') return true;
    if (state == 0 || state == 'Z' || state == 'X') return false;
    sched_yield();
  }
  return false;
}

}  // namespace testsupport
