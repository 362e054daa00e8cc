// A game on this machine: the client starts the server program with the
// pipe link's two ends and the end of a socket pair on which the server says
// that its city is published (-E, -D, -W), then maps the published city,
// writes its own map into it, logs in and answers, so the server goes on.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ClientCore;
class PPClientMgr;
namespace plat {
class NamedMutex;
}

class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Makes the pipe link and starts program (empty: "brackhold" in this
  // program's folder) by absolute path with -E -D -W -P and then options,
  // one argument each. False with *error ("Could Not Connect", "Server
  // Launch Failed" and why) when the link or the program cannot be had.
  bool Launch(ClientCore& core, const std::vector<std::string>& options, const std::filesystem::path& program,
              std::string* error);
  // Waits at most timeoutMs for the server's notice, then takes the game
  // over the pipe link as the player name; the server is answered and goes
  // on with the client city's map. False with *error when no notice came,
  // the shared city could not be mapped or the login could not be sent.
  bool WaitForServerStarted(ClientCore& core, const std::string& playerName, uint32_t timeoutMs, std::string* error);

  pid_t Pid() const { return m_pid; }
  // The channel the server's notice arrives on (-1 before Launch): a caller
  // that waits in its own event loop watches it and calls
  // WaitForServerStarted once it is readable.
  int NoticeFd() const { return m_noticeFd; }
  // The server's wait status once it has ended within timeoutMs, else -1.
  int WaitForExit(uint32_t timeoutMs);
  // Asks the server to save and end (SIGTERM) and waits at most timeoutMs;
  // a server that does not end then is killed. Its wait status.
  int Stop(uint32_t timeoutMs);

 private:
  bool OnServerStarted(ClientCore& core, const std::string& playerName, std::string* error);

  std::unique_ptr<PPClientMgr> m_pLink;
  std::unique_ptr<plat::NamedMutex> m_pServerProcess;
  int m_noticeFd = -1;
  pid_t m_pid = -1;
  int m_status = -1;
};
