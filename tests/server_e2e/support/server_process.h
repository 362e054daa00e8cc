// The real server program started by a test: its stderr is collected on a
// thread, so a test can wait (bounded) for what it says, and learn the port
// it chose when it was given port 0.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2etest {

class ServerProcess {
 public:
  ~ServerProcess();
  // Starts program in folder with args; env holds NAME=VALUE words set for it
  // (a bare NAME unsets it). Each of fds (descriptor here, number there) is
  // handed to the program, as a client hands it its pipes.
  bool Start(const std::filesystem::path& program, const std::filesystem::path& folder,
             const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::vector<std::pair<int, int>>& fds = {});
  // True once the output holds text (false after timeout).
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The port of the "serving ... on port N" line, 0 when it never came.
  uint16_t WaitForPort(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the program to end (it closes its output); its wait status, or -1 after timeout.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool Signal(int signo);
  std::string Output();
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  std::thread m_reader;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_output;
  bool m_ended = false;
};

}  // namespace e2etest
