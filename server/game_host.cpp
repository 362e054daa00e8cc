/*
 * Builds a game server, runs it and takes it down. PrepareGame creates the city, simulator, shell,
 * player list and network managers, connects them, fills the city from the options or a saved
 * game, and returns false as soon as a step fails. RunGame needs a PrepareGame that returned true;
 * it logs in the local player if a client started the server, then stays in the shell's turn loop.
 * The host owns these objects while they refer to one another by plain pointers, so EndGame first
 * disconnects the shell and then destroys them in a set order.
 */
#include "server/game_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/city_file.h"
#include "engine/newspaper.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/server_city.h"
#include "net/connection_event_sink.h"
#include "net/dp_server_mgr.h"
#include "net/event_loop_watcher.h"
#include "net/np_server_mgr.h"
#include "net/pp_server_mgr.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "server/command_check.h"
#include "server/server_options.h"
#include "server/server_player.h"
#include "server/shell_simulator.h"
#include "server/shell_tiles.h"

namespace {
// SetUpEconomy adds a random number of years to each entry, so these are the earliest dates and
// not the final ones.
const uint16_t kInventionBaseYears[17] = {1940, 1950, 1980, 1970, 2020, 2050, 1920, 1920, 1910,
                                          1900, 1925, 1980, 1990, 2040, 2090, 2140, 2190};
}

// The options wait in m_pendingOptions until PrepareGame hands them to the shell, so a host can be
// prepared only once.
GameHost::GameHost(std::unique_ptr<ServerOptions> options, ServerOperator* op, HostConfig config)
    : m_pOperator(op), m_config(std::move(config)), m_pendingOptions(std::move(options)) {}

// EndGame also copes with a host that was never prepared, was half prepared or has already ended:
// the pointers it resets may be null.
GameHost::~GameHost() { EndGame(); }

plat::peer::PeerAddress HostConfig::DefaultPeerAddress() { return DPServerMgr::DefaultListenAddress(); }

// At most one of the two managers exists; before PrepareGame has made one and after EndGame the
// answer is 0.
uint16_t GameHost::ListenPort() const {
  if (m_pTcpMgr != nullptr) return m_pTcpMgr->ListenPort();
  if (m_pSessionMgr != nullptr) return m_pSessionMgr->ListenPort();
  return 0;
}

std::string GameHost::DefaultSaveName() const {
  std::string name = m_pCity && m_pCity->GetCityName() && m_pCity->GetCityName()[0] ? m_pCity->GetCityName() : "New City";
  // Path separators and control characters become underscores, so "East/West" gives
  // "East_West.qvx". The cast keeps bytes from 0x80 up, as in UTF-8 names, from looking negative
  // and being replaced.
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return name + ".qvx";
}

bool GameHost::PrepareGame() {
  ServerOptions& o = *m_pendingOptions;
  // The shell takes ownership of the options further down, but the object does not move, so o and
  // m_pOptions stay usable for as long as the shell keeps it.
  m_pOptions = &o;
  if (m_config.loop) {
    m_pLoop = m_config.loop;
  } else {
    m_pOwnLoop = std::make_unique<plat::EventLoop>();
    m_pLoop = m_pOwnLoop.get();
  }
  m_pWatcher = std::make_unique<EventLoopWatcher>(*m_pLoop);
  m_pCityDataMutex = plat::NamedMutex::Create(m_config.cityDataMutexName, false);

  m_pCity = std::make_unique<CServerCity>();
  m_pCity->SetSharedBlockTag(m_config.sharedTag);
  if (m_config.engineSimulator) {
    NewspaperConfig news;
    news.folder = m_config.newspaperFolder;
    m_pSimulator = std::make_unique<EngineSimulator>(m_pCity.get(), news);
  } else {
    m_pSimulator = std::make_unique<ServerSimulator>(m_pCity.get());
  }
  m_pShell = std::make_unique<CGameShell>(std::move(m_pendingOptions));
  m_pPlayers = std::make_unique<PlayerList>();
  g_pPlayerList = m_pPlayers.get();
  const auto hostiles = m_config.hostilesPath.empty() ? plat::DataDir() / "hostiles.db" : m_config.hostilesPath;
  m_pTiles = LoadTileTable(hostiles);
  if (!m_pTiles) {
    m_pOperator->ShowMessage("Could not read the file 'hostiles.db'");
    return false;
  }
  ResetPlayerNumbers();

  if (o.UsesDirectPlay()) {
    auto session = std::make_unique<DPServerMgr>(o.m_guidProvider, m_config.peerAddress);
    // The typed pointer is taken before ownership passes to m_pNetMgr. Later steps use it to reach
    // SetCityName and to tell which kind of network is running.
    m_pSessionMgr = session.get();
    m_pNetMgr = std::move(session);
  } else {
    auto tcp = std::make_unique<NPServerMgr>(m_config.port, m_config.bindAddress);
    m_pTcpMgr = tcp.get();
    m_pNetMgr = std::move(tcp);
  }
  m_pSink = std::make_unique<ConnectionEventSink>(m_pShell.get());
  if (o.StartedByClient()) {
    if (o.m_hReadPipe < 0 || o.m_hWritePipe < 0) {
      m_pOperator->ShowMessage("Failed to login local player, closing server");
      return false;
    }
    m_pPipeLink = std::make_unique<PPServerMgr>(o.m_hReadPipe, o.m_hWritePipe, m_config.pipeNames);
    if (m_pPipeLink->Init(nullptr, m_pSink.get(), 64) != NET_OK) {
      m_pOperator->ShowMessage("Failed to login local player, closing server");
      return false;
    }
  }
  // The sink learns of both managers before the network manager is initialised and can deliver
  // events. Without a client's pipes the second pointer is null.
  m_pSink->SetManagers(m_pNetMgr.get(), m_pPipeLink.get());

  ShellWiring wiring;
  wiring.city = m_pCity.get();
  wiring.simulator = m_pSimulator.get();
  wiring.network = m_pNetMgr.get();
  wiring.pollNetwork = m_pSessionMgr != nullptr;
  wiring.pipeLink = m_pPipeLink.get();
  wiring.loop = m_pLoop;
  wiring.op = m_pOperator;
  wiring.cityDataMutex = m_pCityDataMutex.get();
  wiring.sharedTag = m_config.sharedTag;
  wiring.clientProcessMutexName = m_config.clientProcessMutexName;
  // The callback holds this host's pointer; EndGame wires the shell again without it before it
  // destroys anything.
  wiring.startLocalClient = [this](const std::string& name) { return StartLocalClient(name); };
  m_pShell->Wire(wiring);
  m_pShell->SetTimings(m_config.timings);
  m_pShell->m_bNoLocalClient = !o.StartedByClient();

  // The port is taken before any shared block is made: a server that cannot
  // serve touches nothing another one may hold.
  if (m_pTcpMgr != nullptr && m_pTcpMgr->Init(m_pWatcher.get(), m_pSink.get(), 64) != NET_OK) {
    m_pOperator->ShowMessage("Could not listen on port " + std::to_string(m_config.port) +
                             ": it is in use or not allowed. The server ends.");
    return false;
  }
  // The city is mapped first, and InitNewCity is not tried when that fails.
  if (m_pCity->MapSharedCity() != 1 || m_pCity->InitNewCity() != 1) {
    m_pOperator->ShowMessage("Could not create the shared city");
    return false;
  }
  m_pPlayers->SetCity(m_pCity.get());
  if (!m_config.engineSimulator && !m_config.newspaperFolder.empty() && o.StartedByClient()) {
    NewspaperConfig news;
    news.folder = m_config.newspaperFolder;
    // The cast holds because engineSimulator is false here, the case in which a ServerSimulator
    // was made above. An EngineSimulator got its newspaper settings when it was built.
    static_cast<ServerSimulator*>(m_pSimulator.get())->SetNewspaper(std::make_unique<Newspaper>(news));
  }

  m_pOperator->SetStatusText("Generating Terrain...");
  m_pCity->GenerateTerrain(o.m_bCoast, o.m_bRiver, o.m_nHills, o.m_nWater, o.m_nTrees);
  g_nSeaLevel = o.m_nSeaLevel;

  CGameShell& shell = *m_pShell;
  // The options count difficulty from 0, the shell and the player list from 1: option 2 becomes 3,
  // the level at which SetUpEconomy starts the city with a bond.
  shell.m_nDifficulty = int16_t(o.m_nDifficulty + 1);
  shell.m_nCyclesPerTurn = o.m_nCyclesPerTurn;
  shell.m_dTurnSeconds = o.m_nTurnSeconds;
  shell.m_nBonusFunds = o.m_nBonusFunds;
  shell.m_nStartYear = o.m_nStartYear;
  shell.m_nShellOptionA = o.m_nShellOptionA;
  shell.m_szFrontPageUrl = o.m_szFrontPageUrl;
  shell.m_szWebFolder = o.m_szWebFolder;
  m_pCity->m_nGrowthFactor[0] = uint32_t(o.m_nGrowthFactorB);
  m_pCity->m_nGrowthFactor[1] = uint32_t(o.m_nGrowthFactorA);
  m_pCity->m_nGrowthFactor[2] = uint32_t(o.m_nGrowthFactorO);
  m_pPlayers->SetDifficulty(o.m_nDifficulty + 1);
  // Reads the start year and difficulty from the shell, so it follows the assignments above. It
  // also comes before any load, since it would otherwise write over the loaded city's name, funds
  // and economy.
  SetUpEconomy();

  if (!o.m_szLoadFile.empty()) {
    if (!LoadGameFile(o.m_szLoadFile)) return false;
    m_pCity->UpdateMonthly();
  }

  // The session manager starts after any load, so that it is given the loaded city's name before
  // Init; the TCP manager was started earlier.
  if (m_pSessionMgr != nullptr) {
    // An unnamed city keeps the manager's "New City", so the session is never nameless.
    const char* name = m_pCity->GetCityName();
    if (name != nullptr && name[0] != 0) m_pSessionMgr->SetCityName(name);
    if (m_pSessionMgr->Init(m_pWatcher.get(), m_pSink.get(), 4) != NET_OK) {
      m_pOperator->ShowMessage("Failed to initialize DirectPlay");
      return false;
    }
  }
  char address[260] = {};
  NPServerMgr::LocalIPString(address, sizeof(address));
  shell.m_szLocalAddress = address[0] != 0 ? address : "127.0.0.1";
  // Comes last because the client maps the shared city once it has the notice, and the city must
  // be complete by then.
  if (o.StartedByClient() && !NotifyClient()) return false;
  return true;
}

void GameHost::SetUpEconomy() {
  ServerOptions& o = *m_pOptions;
  CServerCity& c = *m_pCity;
  if (c.m_pGraph[14] != nullptr) c.m_pGraph[14][0] = c.m_nEconomy[2];
  if (c.m_pGraph[13] != nullptr) c.m_pGraph[13][0] = c.m_nEconomy[3];
  for (int i = 0; i < 17; ++i) {
    // With a base of 1940 and a draw of 7 the year is 1947. A game starting in 1900 stores 1947;
    // one starting in 1950 stores 0, as the year has already passed.
    const int32_t year = kInventionBaseYears[i] + Rand(20);
    c.SetInventionYear(i, year < o.m_nStartYear ? 0 : uint16_t(year));
  }
  c.SetCityName(o.m_szCityName.c_str());
  c.SetStartYear(uint16_t(m_pShell->m_nStartYear));
  // A start year other than these four leaves m_nEconomy[2] as it was.
  switch (o.m_nStartYear) {
    case 1900: c.m_nEconomy[2] = 10000; break;
    case 1950: c.m_nEconomy[2] = 25000; break;
    case 2000: c.m_nEconomy[2] = 60000; break;
    case 2050: c.m_nEconomy[2] = 150000; break;
    default: break;
  }
  // Multiplying before dividing keeps the integer result exact here: 25000 gives 7500.
  c.m_nEconomy[3] = c.m_nEconomy[2] * 3 / 10;
  c.m_nEconomy[0] = 3;
  c.m_nEconomy[1] = uint32_t(o.m_nDifficulty);
  static const int32_t kFunds[3] = {30000, 20000, 10000};
  // The clamp keeps the index inside the table whatever the options hold: 0 or less gives 30000, 2
  // or more gives 10000.
  const int32_t funds = kFunds[std::clamp(o.m_nDifficulty, 0, 2)];
  c.SetCityValueA(uint32_t(funds));
  g_nStartingFunds = funds;
  g_bStartWithBond = m_pShell->m_nDifficulty == 3;
  if (g_bStartWithBond) {
    c.SetCityValueI(c.m_nEconomy[0]);
    c.AddCityValueC(1);
    c.SetCityStat(int32_t(c.GetCityValueC()), c.m_nEconomy[0]);
    // At least 1, as it is the divisor of the rate below.
    const uint32_t bonds = std::max<uint32_t>(c.GetCityValueC(), 1);
    // A value of 3 over one bond gives a rate of 30000; field C then gets 30000 and field D twelve
    // times that, 360000.
    const uint32_t rate = c.GetCityValueI() * 10000 / bonds;
    c.SetBudgetFieldA(4, bonds);
    c.SetBudgetFieldB(4, rate);
    c.SetBudgetMonthA(4, 0, 1);
    c.SetBudgetMonthB(4, 0, rate);
    c.SetBudgetFieldC(4, bonds * rate);
    c.SetBudgetFieldD(4, bonds * rate * 12);
  }
}

// Type 2 is a city file read straight into m_pCity, type 3 a network save that the shell reads;
// any other type is refused. A false result makes PrepareGame fail, so the game does not start on
// the generated city instead.
bool GameHost::LoadGameFile(const std::string& path) {
  m_pOperator->SetStatusText("Loading Saved Game...");
  const int32_t type = GetSaveFileType(path.c_str());
  if (type == 2) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      m_pOperator->ShowMessage("Could not open saved Game for reading");
      return false;
    }
    const int32_t ok = m_pCity->LoadCityFile(f, path.c_str());
    std::fclose(f);
    if (!ok) {
      // A half-read city is never played.
      const std::string why = CityFileMessage();
      m_pOperator->ShowMessage(why.empty() ? "Unknown Save File Type, Load Abandoned" : why);
      return false;
    }
    m_pSimulator->SetCycle(CityFileCycle());
    std::string save = path;
    // Loading "town.qvt" sets the save name "town.qvx", so the shell's save name differs from the
    // file that was loaded. A path without ".qvt" is kept as it is.
    const size_t at = save.find(".qvt");
    if (at != std::string::npos) save.replace(at, 4, ".qvx");
    m_pShell->SetSaveFileName(save.c_str());
    return true;
  }
  if (type == 3) return m_pShell->LoadNetworkSave(path);
  m_pOperator->ShowMessage("Unknown Save File Type, Load Abandoned");
  m_pShell->SetSaveFileName("");
  return false;
}

// Sends the 8-byte notice over the client's descriptor and waits up to serverStartedMs for the
// answer, in slices of 100 ms. A stop request counts as success, because ending the game properly
// is the turn loop's work.
bool GameHost::NotifyClient() {
  const int fd = m_pOptions->m_hClientWnd;
  uint8_t notice[8];
  bytes::StoreLE32(notice, kServerStartedNotice);
  bytes::StoreLE32(notice + 4, 1);
  if (::write(fd, notice, sizeof(notice)) != ssize_t(sizeof(notice))) {
    m_pOperator->ShowMessage("Failed to login local player, closing server");
    return false;
  }
  // The client answers one byte once it has mapped the city and sent its login.
  const uint32_t start = plat::MilliClock();
  // The unsigned difference stays right when the millisecond clock wraps during the wait.
  while (plat::MilliClock() - start < m_config.serverStartedMs) {
    // A negative descriptor is ignored by poll, so a stopFd of -1 simply never reports a stop.
    pollfd p[2] = {{fd, POLLIN, 0}, {m_config.stopFd, POLLIN, 0}};
    const int r = ::poll(p, 2, 100);
    if (r < 0 && errno == EINTR) continue;
    // The game is ready: its loop takes up the stop, saves and ends.
    if (r > 0 && (p[1].revents & POLLIN) != 0) return true;
    if (r > 0) {
      uint8_t answer = 0;
      // If the client has closed its end, read returns 0 and the start counts as failed.
      return ::read(fd, &answer, 1) == 1;
    }
  }
  m_pOperator->ShowMessage("Failed to login local player, closing server");
  return false;
}

namespace {
// The numbers the client program gets its descriptors under.
constexpr int kClientWriteChildFd = 3;  // -E: the client writes to the server
constexpr int kClientReadChildFd = 4;   // -D: the client reads from the server
constexpr int kClientWindowChildFd = 5; // -W
}  // namespace

// Starts the client program with three descriptors: the two client ends of a new pipe link and one
// end of a socket pair. The result is null on failure; otherwise it points to a link the host
// owns, valid until the next successful start or EndGame.
ServerMgr* GameHost::StartLocalClient(const std::string& playerName) {
  ReapClient();
  auto link = std::make_unique<PPServerMgr>(m_config.pipeNames);
  int pair[2] = {-1, -1};
  // The socket pair is made last in this chain, so when any part fails there is no open pair to
  // close, and the link cleans up as it goes out of scope.
  if (link->Init(nullptr, m_pSink.get(), 64) != NET_OK || link->ClientWriteFd() < 0 || link->ClientReadFd() < 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    m_pOperator->ShowMessage("Failed to login local player");
    return nullptr;
  }
  const std::vector<std::string> args = {"-E", std::to_string(kClientWriteChildFd),
                                         "-D", std::to_string(kClientReadChildFd),
                                         "-W", std::to_string(kClientWindowChildFd),
                                         "-P", std::to_string(::getpid()),
                                         "-U", playerName};
  // Each entry pairs a descriptor of this process with the number the client finds it under, the
  // same numbers that args passes as text.
  const std::vector<plat::InheritedFd> inherit = {{link->ClientWriteFd(), kClientWriteChildFd},
                                                  {link->ClientReadFd(), kClientReadChildFd},
                                                  {pair[1], kClientWindowChildFd}};
  std::string error;
  const pid_t pid = m_config.clientProgram.empty() ? plat::StartProgram("fenmoor", args, inherit, &error)
                                                   : plat::StartProgramAt(m_config.clientProgram, args, inherit, &error);
  // The child has its own copies now; ours would keep the link open after it ends.
  link->CloseClientEnds();
  ::close(pair[1]);
  // The members are untouched so far, so a failed start leaves an earlier link and window
  // descriptor in place.
  if (pid < 0) {
    ::close(pair[0]);
    m_pOperator->ShowMessage("Could not start the client program \"fenmoor\"" +
                             (error.empty() ? std::string() : ": " + error) + ". The game goes on without a local player.");
    return nullptr;
  }
  m_clientPid = pid;
  // The descriptor kept for an earlier client is closed before it is replaced, or it would leak
  // with each new start.
  if (m_clientWindowFd >= 0) ::close(m_clientWindowFd);
  m_clientWindowFd = pair[0];
  // The shell has let go of an earlier local client's link (it joins only without one).
  m_pPipeLink = std::move(link);
  m_pSink->SetManagers(m_pNetMgr.get(), m_pPipeLink.get());
  return m_pPipeLink.get();
}

// WNOHANG makes waitpid return 0 at once for a running client, and its pid is then kept for a
// later call. Collecting an ended one keeps it from staying behind as a zombie process.
void GameHost::ReapClient() {
  // A client that still runs is the player's program: it is left alone.
  if (m_clientPid > 0 && ::waitpid(m_clientPid, nullptr, WNOHANG) == m_clientPid) m_clientPid = -1;
}

void GameHost::RunGame() {
  CGameShell& shell = *m_pShell;
  if (m_pOptions->StartedByClient()) {
    shell.LoginNewPlayer(-1);
    // An operator's stop does not wait for the local player's login.
    auto stopping = [&] { return shell.QuitRequested() || shell.Closing(); };
    while (shell.PendingLogins() > 0 && !stopping()) shell.PumpMessages(50);
    CPlayer* local = m_pPlayers->GetLocalPlayer();
    // A missing local player is an error only when no stop was asked for; with a stop pending,
    // control goes on to RunTurnLoop, which ends the game.
    if (local == nullptr && !stopping()) {
      m_pOperator->ShowMessage("Failed to login local player, closing server");
      return;
    }
  }
  shell.RunTurnLoop();
}

void GameHost::EndGame() {
  // The network goes first: its events call into the shell and the players.
  if (m_pShell) {
    // Network, pipe link, loop, mutex and callback are left out of this wiring, so the shell no
    // longer refers to them when they are destroyed below.
    ShellWiring unwired;
    unwired.city = m_pCity.get();
    unwired.simulator = m_pSimulator.get();
    unwired.op = m_pOperator;
    unwired.sharedTag = m_config.sharedTag;
    m_pShell->Wire(unwired);
  }
  m_pPipeLink.reset();
  if (m_clientWindowFd >= 0) ::close(m_clientWindowFd);
  m_clientWindowFd = -1;
  ReapClient();
  // The two typed pointers refer to the object destroyed here, so they are cleared with it, and
  // ListenPort returns 0 from then on.
  m_pNetMgr.reset();
  m_pTcpMgr = nullptr;
  m_pSessionMgr = nullptr;
  // The sink and the watcher outlive the managers, which were given pointers to them in Init.
  m_pSink.reset();
  m_pWatcher.reset();
  // The global is cleared only if it still points to this host's list; one set by another host
  // stays.
  if (g_pPlayerList == m_pPlayers.get()) g_pPlayerList = nullptr;
  m_pPlayers.reset();
  m_pShell.reset();
  // The simulator was built with a pointer to the city, so it goes first.
  m_pSimulator.reset();
  m_pCity.reset();
  m_pTiles.reset();
  m_pCityDataMutex.reset();
  // The loop goes last, after the watcher and the shell that refer to it. A loop supplied through
  // the config is not destroyed, only forgotten.
  m_pOwnLoop.reset();
  m_pLoop = nullptr;
}
