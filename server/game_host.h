// The game's start and end apart from any window: it creates and wires the
// objects of one game, makes or loads the city, opens the network, tells a
// launching client that the city is ready, runs the turns and frees it all.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "net/pipe_link.h"
#include "platform/peer/peer_types.h"
#include "server/game_shell.h"

class CServerCity;
class ConnectionEventSink;
class EventLoopWatcher;
class DPServerMgr;
class NPServerMgr;
class ServerMgr;
class PPServerMgr;
class PlayerList;
class ShellSimulator;
struct ServerOptions;
namespace plat {
class EventLoop;
class NamedMutex;
}  // namespace plat

struct HostConfig {
  uint16_t port = 2586;
  uint32_t bindAddress = 0;  // host order; 0 any
  std::string sharedTag;     // prefix of every named shared block
  PipeLinkNames pipeNames;
  std::string cityDataMutexName = "Quillan City Data Mutex";
  std::string clientProcessMutexName = "Quillan Process Mutex";
  std::filesystem::path hostilesPath;  // empty: the data folder's "hostiles.db"
  std::filesystem::path newspaperFolder;  // empty: no newspaper
  // The client program the operator's Join starts; empty: "fenmoor" in the server's folder.
  std::filesystem::path clientProgram;
  ShellTimings timings;
  // The engine's simulator runs the months; else a calendar that only counts.
  bool engineSimulator = false;
  uint32_t serverStartedMs = 60000;
  // Readable once the operator has asked the game to end (the headless
  // server's SIGTERM and SIGINT); -1: none. The start-up's wait for the
  // launching client gives way to it, and the game then saves and ends.
  int stopFd = -1;
  // The program's event loop (the one its windows run on); null: the game
  // makes its own.
  plat::EventLoop* loop = nullptr;
  // Where a hosted peer session listens (-G): every local address, the session port.
  plat::peer::PeerAddress peerAddress = DefaultPeerAddress();
  static plat::peer::PeerAddress DefaultPeerAddress();
};

// The notice on the launching client's descriptor: u32 0x4C9, u32 1.
constexpr uint32_t kServerStartedNotice = 0x4C9;

class GameHost {
 public:
  GameHost(std::unique_ptr<ServerOptions> options, ServerOperator* op, HostConfig config);
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  // Everything up to the turn loop; false (the operator told why) when the
  // game cannot start. Nothing half-loaded is left running: the caller ends.
  bool PrepareGame();
  // The turn loop, until the game ends.
  void RunGame();
  // Frees the game's objects, the network first.
  void EndGame();

  CGameShell* Shell() { return m_pShell.get(); }
  CServerCity* City() { return m_pCity.get(); }
  plat::EventLoop* Loop() { return m_pLoop; }
  PlayerList* Players() { return m_pPlayers.get(); }
  uint16_t ListenPort() const;
  // The remote players join a hosted peer session (else TCP); null before the game start.
  const DPServerMgr* Session() const { return m_pSessionMgr; }
  // The save name a signal uses when the game has none yet.
  std::string DefaultSaveName() const;

 private:
  bool LoadGameFile(const std::string& path);
  bool NotifyClient();
  ServerMgr* StartLocalClient(const std::string& playerName);
  void ReapClient();
  void SetUpEconomy();

  ServerOperator* m_pOperator;
  HostConfig m_config;
  ServerOptions* m_pOptions = nullptr;  // owned by the shell
  std::unique_ptr<ServerOptions> m_pendingOptions;
  std::unique_ptr<plat::EventLoop> m_pOwnLoop;
  plat::EventLoop* m_pLoop = nullptr;  // m_pOwnLoop or the program's
  std::unique_ptr<EventLoopWatcher> m_pWatcher;
  std::unique_ptr<plat::NamedMutex> m_pCityDataMutex;
  std::unique_ptr<ShellSimulator> m_pSimulator;
  std::unique_ptr<CGameShell> m_pShell;
  std::unique_ptr<CServerCity> m_pCity;
  std::unique_ptr<PlayerList> m_pPlayers;
  std::shared_ptr<void> m_pTiles;  // the tile class table
  // The remote players' manager: TCP, or a hosted peer session with -G.
  std::unique_ptr<ServerMgr> m_pNetMgr;
  NPServerMgr* m_pTcpMgr = nullptr;
  DPServerMgr* m_pSessionMgr = nullptr;
  std::unique_ptr<PPServerMgr> m_pPipeLink;
  std::unique_ptr<ConnectionEventSink> m_pSink;
  // The client program started for the operator's player, and our end of the
  // pair whose other end it got as -W.
  pid_t m_clientPid = -1;
  int m_clientWindowFd = -1;
};
