/*
 * Starts the server as a child process, joins its game once it reports ready, and later collects
 * its exit status. Launch must come first: it creates the pipe link and the notice channel that
 * WaitForServerStarted reads. A good notice leads to OnServerStarted, which maps the shared city,
 * hands the link to the client session and logs in. WaitForExit and Stop share the stored wait
 * status, where -1 means that no end has been seen yet.
 */
#include "client/core/local_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "client/core/pp_client_mgr.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace {

// The numbers the server program gets its descriptors under.
constexpr int kServerWriteChildFd = 3;  // -E: the server writes to us
constexpr int kServerReadChildFd = 4;   // -D: the server reads from us
constexpr int kServerNoticeChildFd = 5; // -W
constexpr uint32_t kServerStartedNotice = 0x4C9;

// The timeout covers the whole read, not each piece: with 5000 ms allowed and 1200 spent, the next
// poll waits at most 3800. The unsigned subtraction stays right when the millisecond clock wraps.
// End of file counts as failure, so a server that dies early ends the wait at once.
bool ReadAll(int fd, uint8_t* data, size_t n, uint32_t timeoutMs) {
  const uint32_t start = plat::MilliClock();
  size_t got = 0;
  while (got < n) {
    const uint32_t spent = plat::MilliClock() - start;
    if (spent >= timeoutMs) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(timeoutMs - spent));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t k = ::read(fd, data + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    got += size_t(k);
  }
  return true;
}

}  // namespace

LocalServer::LocalServer() = default;

LocalServer::~LocalServer() {
  if (m_noticeFd >= 0) ::close(m_noticeFd);
  // The server is not stopped here. WNOHANG collects it only if it has already ended, so
  // destruction never blocks.
  if (m_pid > 0 && m_status < 0) ::waitpid(m_pid, &m_status, WNOHANG);
}

bool LocalServer::Launch(ClientCore& core, const std::vector<std::string>& options,
                         const std::filesystem::path& program, std::string* error) {
  m_pLink = std::make_unique<PPClientMgr>(core.Config().pipeNames);
  auto* sink = new ClientConnectionSink(&core.Controller());
  if (m_pLink->Init(sink, core.Window()) != NET_OK) {
    m_pLink.reset();
    if (error) *error = "Could Not Connect";
    return false;
  }
  int pair[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs; the server gets its end through the
  // inherit list below.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    m_pLink.reset();
    if (error) *error = "Could Not Connect";
    return false;
  }
  std::vector<std::string> args = {"-E", std::to_string(kServerWriteChildFd), "-D",
                                   std::to_string(kServerReadChildFd),        "-W",
                                   std::to_string(kServerNoticeChildFd),      "-P",
                                   std::to_string(::getpid())};
  args.insert(args.end(), options.begin(), options.end());
  // Each pair is our descriptor and the number it has in the server, which must match the numbers
  // passed with -E, -D and -W.
  const std::vector<plat::InheritedFd> inherit = {{m_pLink->ServerWriteFd(), kServerWriteChildFd},
                                                  {m_pLink->ServerReadFd(), kServerReadChildFd},
                                                  {pair[1], kServerNoticeChildFd}};
  std::string why;
  m_pid = program.empty() ? plat::StartProgram("brackhold", args, inherit, &why)
                          : plat::StartProgramAt(program, args, inherit, &why);
  // The server has its own copies now: ours would keep the link open after it ends.
  m_pLink->CloseServerEnds();
  ::close(pair[1]);
  // m_noticeFd is not set on this path, so a later WaitForServerStarted fails without waiting.
  if (m_pid < 0) {
    ::close(pair[0]);
    m_pLink.reset();
    if (error) *error = "Server Launch Failed" + (why.empty() ? std::string() : ": " + why);
    return false;
  }
  m_noticeFd = pair[0];
  return true;
}

bool LocalServer::WaitForServerStarted(ClientCore& core, const std::string& playerName, uint32_t timeoutMs,
                                       std::string* error) {
  uint8_t notice[8];
  // Only the channel made for the server we started carries the notice.
  if (m_noticeFd < 0 || !ReadAll(m_noticeFd, notice, sizeof notice, timeoutMs)) {
    if (error) *error = "Server did not start";
    return false;
  }
  // The notice is two 32-bit words in the machine's own byte order, which both processes share.
  // Only code 0x4C9 with value 1 is accepted.
  uint32_t code = 0, value = 0;
  std::memcpy(&code, notice, 4);
  std::memcpy(&value, notice + 4, 4);
  if (code != kServerStartedNotice || value != 1) {
    if (error) *error = "Server did not start";
    return false;
  }
  const bool ok = OnServerStarted(core, playerName, error);
  // The server waits for one byte, whatever came of it.
  const uint8_t answer = ok ? 1 : 0;
  (void)::write(m_noticeFd, &answer, 1);
  return ok;
}

bool LocalServer::OnServerStarted(ClientCore& core, const std::string& playerName, std::string* error) {
  CGameController& controller = core.Controller();
  if (controller.IsConnected()) {
    if (error) *error = "Already Logged In";
    return false;
  }
  if (!m_pLink) {
    if (error) *error = "Could Not Connect";
    return false;
  }
  {
    // Locks are taken in the order city, mirror, aux; other code that holds more than one must
    // keep it to avoid deadlock. The block ends before the login, so none of them is held while it
    // is sent.
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    if (!core.Mirror().MapSharedSections()) {
      if (error) *error = "The server's city could not be mapped";
      return false;
    }
    // The server goes on with the map the client holds.
    core.Mirror().CopyFromLocal();
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    for (CPlayer* p : core.Game().GetPlayers()) p->MapSharedBlock();
  }
  controller.SetPlayerName(playerName);
  controller.SetOnPipeLink(true);
  // The session owns the link from here on and m_pLink is empty, so the null test above refuses a
  // second start on this object.
  core.StartSession(std::move(m_pLink));
  if (!controller.SendLogin(playerName)) {
    if (error) *error = "Could Not Connect";
    return false;
  }
  bool existed = false;
  // The mutex is expected to exist already. If it does not, the player sees a box, but the result
  // stays true because the login has gone out.
  m_pServerProcess = plat::NamedMutex::Create("Server Process Mutex", false, &existed);
  if (!existed && core.Window()) core.Window()->PostMessageBox("Server did not start", "Server Error", 0x30);
  return true;
}

int LocalServer::WaitForExit(uint32_t timeoutMs) {
  if (m_pid <= 0) return -1;
  // A collected process cannot be waited for again, so the first status is kept and returned to
  // later callers.
  if (m_status >= 0) return m_status;
  // The process's descriptor becomes readable when it ends.
  const int pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
  const uint32_t start = plat::MilliClock();
  while (true) {
    int status = 0;
    // The check comes before the time test, so a timeout of 0 still notices a server that has
    // ended. Without a process descriptor there is one check and no wait.
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_status = status;
      break;
    }
    const uint32_t spent = plat::MilliClock() - start;
    if (r < 0 || pidfd < 0 || spent >= timeoutMs) break;
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, int(timeoutMs - spent));
  }
  if (pidfd >= 0) ::close(pidfd);
  return m_status;
}

int LocalServer::Stop(uint32_t timeoutMs) {
  if (m_pid <= 0) return -1;
  // No signal is sent once the status is known, because the system may have given the process
  // number to another program.
  if (m_status < 0) ::kill(m_pid, SIGTERM);
  // SIGKILL cannot be caught, so the wait after it needs no timeout. The result is a raw wait
  // status: 256 for exit code 1, 9 after this kill.
  if (WaitForExit(timeoutMs) < 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
  }
  return m_status;
}
