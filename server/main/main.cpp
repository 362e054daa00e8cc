// brackhold: the game server. Without a display (or with TESSALT_HEADLESS set)
// it is its own operator: it starts the game from its command line, writes
// its messages to stderr and takes its orders from signals (SIGUSR1 saves,
// SIGINT and SIGTERM save and end the game).
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/city.h"
#include "engine/newspaper.h"
#include "net/dp_server_mgr.h"
#include "platform/event_loop.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "server/game_host.h"
#include "server/main/desktop.h"
#include "server/server_options.h"

namespace {

class HeadlessOperator : public ServerOperator {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "brackhold: %s\n", text.c_str()); }
  void ShowCityStatus(const CityStatus& s) override {
    if (s.month != m_lastMonth) {
      std::fprintf(stderr, "brackhold: %s, %d/%d, population %u (%s)\n", s.cityName.c_str(), s.month + 1, s.year,
                   s.population, s.sizeTitle.c_str());
      m_lastMonth = s.month;
    }
  }

 private:
  int32_t m_lastMonth = -1;
};

}  // namespace

int main(int argc, char** argv) {
  auto options = std::make_unique<ServerOptions>();
  CServerCommandLineInfo::Parse(std::vector<std::string>(argv + 1, argv + argc), options.get());
  HeadlessOperator op;
  const bool desktop = DesktopWanted();
  auto refuse = [&](const std::string& text) {
    if (desktop) {
      ShowStartupMessage(text, argc, argv);
    } else {
      op.ShowMessage(text);
    }
    return 1;
  };

  HostConfig config;
  std::string error;
  if (const char* port = std::getenv("TESSALT_SERVER_PORT")) {
    if (!ParsePortOverride(port, &config.port, &error)) return refuse(error);
    // The override is the port the server listens on, for a peer session as for TCP.
    config.peerAddress.port = config.port;
  }

  bool existed = false;
  auto instance = plat::NamedMutex::Create("Server Marrick Mutex", true, &existed);
  if (!instance || existed) return refuse("There is already a Server running on this system");
  if (!options->StartedByClient() && plat::NamedMutex::Exists("Client Singleton Mutex")) {
    return refuse("There is a Tessalt Network Client running on this machine.\r\n You can not run the Server if there is a Client running.");
  }
  auto process = plat::NamedMutex::Create("Server Process Mutex", true);

  LoadNeighbourCityNames((plat::DataDir() / "strings" / "neighbours.str").string(), &error);
  config.newspaperFolder = NewspaperFolder();
  config.engineSimulator = true;
  if (options->m_szWebFolder.empty()) options->m_szWebFolder = (config.newspaperFolder / "web").string();
  if (desktop) return RunDesktopServer(std::move(options), config, argc, argv);

  // Signals arrive as readable data on the game's event loop; they are held
  // from here on, so one that comes while the game is being made waits for it.
  // The stop has a descriptor of its own: the start-up's waits give way to it.
  sigset_t stops, saves, signals;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigemptyset(&saves);
  sigaddset(&saves, SIGUSR1);
  signals = stops;
  sigaddset(&signals, SIGUSR1);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int stopFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  const int saveFd = signalfd(-1, &saves, SFD_NONBLOCK | SFD_CLOEXEC);
  config.stopFd = stopFd;

  GameHost host(std::move(options), &op, config);
  if (!host.PrepareGame()) return 1;
  CGameShell* shell = host.Shell();
  if (shell->SaveFileName().empty()) shell->SetSaveFileName(host.DefaultSaveName().c_str());
  for (const int sfd : {stopFd, saveFd}) {
    if (sfd < 0) continue;
    host.Loop()->WatchFd(sfd, plat::EventLoop::kReadable, [&](int fd, uint32_t) {
      signalfd_siginfo info{};
      while (::read(fd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        shell->RequestSave();
        if (info.ssi_signo != SIGUSR1) shell->RequestQuit();
      }
    });
  }
  const char* city = host.City()->GetCityName()[0] ? host.City()->GetCityName() : "New City";
  if (host.Session() != nullptr) {
    std::fprintf(stderr, "brackhold: hosting the session \"%s\" on port %u (%s); players join it there\n",
                 host.Session()->Description().name, unsigned(host.ListenPort()), shell->m_szLocalAddress.c_str());
  } else {
    std::fprintf(stderr, "brackhold: serving \"%s\" on port %u (%s); players join with this address\n", city,
                 unsigned(host.ListenPort()), shell->m_szLocalAddress.c_str());
  }
  host.RunGame();
  for (const int sfd : {stopFd, saveFd}) {
    if (sfd >= 0) host.Loop()->UnwatchFd(sfd);
  }
  // A supervisor must be able to tell that the game's progress was lost.
  const bool unsaved = shell->LastSaveFailed();
  host.EndGame();
  for (const int sfd : {stopFd, saveFd}) {
    if (sfd >= 0) ::close(sfd);
  }
  if (unsaved) {
    std::fprintf(stderr, "brackhold: the game ended without its final save\n");
    return 1;
  }
  return 0;
}
