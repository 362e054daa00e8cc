// The game shell: one per game. It runs the turns (collect commands, apply
// them, simulate a month, bring every player up to date, write the newspaper),
// logs players in, sends them the city and saves the game. Everything runs on
// one thread; the shell's own pump serves the network between its steps.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/edit_price.h"
#include "engine/save_file.h"
#include "engine/server_city.h"
#include "net/connection_event_sink.h"
#include "server/server_operator.h"

class CServerPlayer;
class DataStream;
class GameCmd;
class RLEConnBufFactory;
class ServerMgr;
class ShellSimulator;
struct ServerOptions;
namespace plat {
class EventLoop;
class NamedMutex;
}  // namespace plat

enum TurnState : int32_t {
  kStateIdle = -1,
  kStateCheckPlayers = 1,
  kStateGetInput = 2,
  kStateResolve = 3,
  kStateSimulate = 4,
  kStateUpdatePlayers = 5,
  kStateFlush = 6,
  kStatePaused = 7,
  kStateEndOfTurn = 8,
};
constexpr int32_t kNoResumeState = 9;
// How long a paused or idle shell sleeps between looks at its state.
constexpr uint32_t kIdleWaitMs = 200;

// Reasons of the Logout notice.
enum LogoutReason : uint32_t {
  kLogoutPlain = 0,
  kLogoutEjected = 2,
  kLogoutBankrupt = 3,
  kLogoutGameFull = 4,
  kLogoutNameInUse = 6,
};

constexpr uint32_t kGameVersion = 10042;
constexpr uint32_t kLoginReplySize = 172;
constexpr uint32_t kPlayerRecordSize = 384;
constexpr uint32_t kCityRecordSize = 200;
constexpr uint32_t kChunkSize = 128;
constexpr int32_t kBankruptFunds = -100000;
// Largest decoded game image a save or transfer may hold.
constexpr uint32_t kMaxGameImage = 64u << 20;

// Time limits of the shell's waits; tests shorten them.
struct ShellTimings {
  uint32_t loginStageMs = 60000;
  // A network connection that has sent no whole Login by then is closed.
  uint32_t greetingMs = 5000;
  // A city transfer that makes no progress for this long fails.
  uint32_t transferStallMs = 10000;
  // An address or name whose transfer or acknowledgement timed out may not
  // log in again for this long (doubling with each repeat, to 16 times).
  uint32_t backoffMs = 60000;
  uint32_t ackMs = 30000;
  uint32_t pollsMs = 45000;
  uint32_t localClientMs = 90000;  // for the local client program's process mutex to appear
};

// City chunks a joining player may have unacknowledged at once.
constexpr uint32_t kTransferWindow = 32;

// Contract proposals one player may have open to another at once.
constexpr size_t kMaxOpenProposals = 4;

// Connections of one address that may wait for their Login at once; the
// next is closed on arrival.
constexpr size_t kMaxPendingLoginsPerAddress = 4;

// Everything the game start hands the shell.
struct ShellWiring {
  CServerCity* city = nullptr;
  ShellSimulator* simulator = nullptr;
  ServerMgr* network = nullptr;
  // The network manager is polled at every pump (a peer session has no
  // notifications of its own).
  bool pollNetwork = false;
  ServerMgr* pipeLink = nullptr;
  plat::EventLoop* loop = nullptr;
  ServerOperator* op = nullptr;
  plat::NamedMutex* cityDataMutex = nullptr;
  std::string sharedTag;  // prefix of the players' shared blocks
  // The mutex the local client program holds while it runs.
  std::string clientProcessMutexName = "Quillan Process Mutex";
  // Starts the client program for the operator's own player with a new pipe
  // link, which it returns (the caller keeps it); null when it could not
  // (the operator was told why).
  std::function<ServerMgr*(const std::string& playerName)> startLocalClient;
};

class CGameShell : public CommandTarget, private MapBandSink {
 public:
  explicit CGameShell(std::unique_ptr<ServerOptions> options);
  ~CGameShell() override;
  CGameShell(const CGameShell&) = delete;
  CGameShell& operator=(const CGameShell&) = delete;

  void Wire(const ShellWiring& wiring);
  void SetTimings(const ShellTimings& timings) { m_timings = timings; }

  // The turn loop; returns when the game ends.
  void RunTurnLoop();
  void SetState(int32_t requested);
  // Serves the links and the event loop once; waits at most waitMs for
  // something to arrive (0: only what is there).
  void PumpMessages(uint32_t waitMs = 0);
  // How long the turn's input window has still to run.
  uint32_t MsUntilInputEnds() const;
  // A player's login has ended and the next player check will announce it.
  bool PlayerToAnnounce();
  // One turn's states, 1 to 8, for the loop and for tests that step turns.
  void RunState();

  int32_t SendToPlayer(CServerPlayer* player, uint32_t type, int32_t length, const void* body);
  int32_t FlushToPlayer(CServerPlayer* player);
  // False when the player was lost or did not answer in time (it is then
  // logged out and the others are told).
  bool WaitForAck(CServerPlayer* player);
  int32_t RunSimulation(int32_t n);
  int32_t BeginTurn();
  int32_t UpdatePlayers();
  void FlushOldCommands();
  void UpdateCityStatus();
  int32_t CountConnectedPlayers();
  void SetSaveFileName(const char* name);
  const std::string& SaveFileName() const { return m_pszSaveFile; }
  // The last save asked for failed (and was reported).
  bool LastSaveFailed() const { return m_bLastSaveFailed; }

  // Logins (a state machine per connection, stepped by the pump).
  int32_t LoginNewPlayer(int32_t connection);
  void StepLogins();
  size_t PendingLogins() const { return m_logins.size(); }
  void CheckForNewPlayers();
  void SendInitialData(CServerPlayer* player);
  int32_t SendCityToPlayer(CServerPlayer* player);

  // Commands.
  void ApplyCommands();
  void ExecuteCommand(CServerPlayer* player, GameCmd* cmd);
  void ExecuteBatch(CServerPlayer* player, GameCmd* cmd);
  void BroadcastCommands();

  // Checksums.
  int32_t ChecksumUpdate(CServerPlayer* player);
  // Some of q's queued commands were applied in this turn.
  bool AppliedThisTurn(CServerPlayer* q) const;
  int32_t ResyncPlayerMaps();

  // Polls and disasters.
  void OpenPolls();
  void ClosePolls();
  void TriggerRandomDisasters();
  void BroadcastDisasters();

  // Saved games. SaveGame reports "Game saved as ..." or why it was not.
  int32_t SerializeGame(int32_t reading, DataStream* stream);
  bool SaveGame();
  // Loads a network save into this (empty) game; false with the operator told.
  bool LoadNetworkSave(const std::string& path);

  // Newspaper.
  void GenerateNewspaper();
  void WriteNewspaperIndex();
  // The local file for an address, inside the web folder; empty when the
  // address has no path, climbs out of the folder or is too long.
  std::string UrlToLocalPath(const std::string& url) const;

  // Removal.
  int32_t EjectPlayer(CServerPlayer* player, uint32_t reason);
  int32_t RemovePlayer(uint32_t number, uint32_t reason);
  void DropLeavingPlayers();

  // Records.
  int32_t BuildPlayerRecord(CServerPlayer* player, uint8_t* buffer);
  int32_t BuildCityRecord(uint8_t* buffer);
  uint32_t ConnectedPlayersMask();

  // The operator's requests.
  void RequestQuit();
  void RequestSave() { m_bSaveRequested = 1; }
  void SetPaused(bool paused) { m_bPaused = paused ? 1 : 0; }
  bool Paused() const { return m_bPaused != 0; }
  bool SaveRequested() const { return m_bSaveRequested != 0; }
  void ClearSaveRequest() { m_bSaveRequested = 0; }
  bool QuitRequested() const { return m_bQuitRequested != 0; }

  // CommandTarget, for the connection-event sink.
  void LoginNewPlayer(uint32_t connId) override { LoginNewPlayer(int32_t(connId)); }
  bool FindPlayerByConnection(uint32_t connId, SinkPlayer* player) override;
  std::vector<SinkPlayer> PlayersInListOrder() override;
  void SetLastHeard(uint32_t connId, int64_t seconds) override;
  void CountAck(uint32_t connId) override;
  void StoreValidation(uint32_t connId, const uint8_t* body, uint32_t length) override;
  bool CommandsEligibleNow() override { return m_nState == kStateCheckPlayers || m_nState == kStateGetInput; }
  uint32_t QueuedCommandCount(uint32_t connId) override;
  void QueueCommand(uint32_t connId, std::unique_ptr<GameCmd> cmd) override;
  void LinkGone(uint32_t connId) override;

  ServerOptions* Options() { return m_pOptions.get(); }
  int32_t State() const { return m_nState; }
  bool Closing() const { return m_bClosing != 0; }
  uint32_t TurnSeed() const { return m_nTurnSeed; }

  int32_t m_nDifficulty = 1;
  int32_t m_nCyclesPerTurn = 25;
  int32_t m_nBonusFunds = 0;
  int32_t m_nStartYear = 1900;
  int32_t m_nShellOptionA = 0;
  double m_dTurnSeconds = 5;
  std::string m_szFrontPageUrl;
  std::string m_szWebFolder;
  std::string m_szLocalAddress;
  bool m_bNoLocalClient = true;
  bool m_bLastSaveFailed = false;
  // The cost of the command being applied, for the city operations that
  // charge it: 0, since the shell charges each edit its own price.
  int32_t m_nLastCost = 0;
  // The prices of the players' edits: the costs this program carries.
  CostTable m_costs = CostTable::Shipped();

  // Contract proposals waiting for their addressee: the 20-byte records.
  std::list<std::vector<uint8_t>> m_proposals;
  // The ballot of each player number in the open poll (-1: none).
  int64_t m_ballots[5] = {-1, -1, -1, -1, -1};
  bool m_bPollsOpen = false;

  // Addresses ("a" + number) and names ("n" + name) that timed out lately:
  // when they may come back, and the length of their next back-off.
  struct Backoff {
    uint32_t until = 0;
    uint32_t nextMs = 0;
    uint32_t strikes = 0;  // addresses: timeouts within the back-off
  };
  std::map<std::string, Backoff> m_backoff;
  void BackOff(CServerPlayer* player);
  bool BackedOff(const std::string& key);

  // Commands applied this turn, record by record: was each accepted? Refused
  // records are confirmed to their sender but never passed on.
  std::map<const GameCmd*, std::vector<bool>> m_accepted;

 private:
  struct PendingLogin;

  CServerPlayer* PlayerByConnection(int32_t connection);
  std::vector<CServerPlayer*> Players();
  ServerMgr* LinkOf(CServerPlayer* player);
  void SendNotice(ServerMgr* link, int32_t connection, uint32_t number, uint32_t reason);
  void NoticeToAll(uint32_t number, uint32_t reason);
  bool StepLogin(PendingLogin& login);
  void FinishLogin(PendingLogin& login, bool ok);
  bool NameAcceptable(const char* name) const;
  // Applies one command or bundle record; false when the server refused it.
  bool ExecuteOne(CServerPlayer* player, uint32_t type, uint32_t id, const uint8_t* body, uint32_t length);
  bool ExecuteUnpriced(CServerPlayer* player, uint32_t type, uint32_t id, const uint8_t* body, uint32_t length);
  bool OwnsPoint(CServerPlayer* player, int16_t x, int16_t y);
  void ReportSaveFailure(const std::string& why);
  void DetachLocalClient();
  // The operator's own player: starts the client program and logs it in.
  void JoinLocalPlayer(const std::string& name);

  bool SendBand(CPlayer* player, const uint8_t* body258) override;
  bool WaitForAcknowledgement(CPlayer* player) override;

  std::unique_ptr<ServerOptions> m_pOptions;
  ShellSimulator* m_pSimulator = nullptr;
  CServerCity* m_pCity = nullptr;
  ServerMgr* m_pNetMgr = nullptr;
  bool m_bPollNetwork = false;
  std::function<ServerMgr*(const std::string&)> m_startLocalClient;
  std::string m_clientProcessMutexName;
  std::unique_ptr<plat::NamedMutex> m_pClientProcessMutex;  // opened by the local player's login
  ServerMgr* m_pPipeLink = nullptr;
  plat::EventLoop* m_pLoop = nullptr;
  ServerOperator* m_pOperator = nullptr;
  plat::NamedMutex* m_pCityDataMutex = nullptr;
  std::string m_sharedTag;
  ShellTimings m_timings;
  ServerOperator m_silentOperator;

  int32_t m_nState = kStateCheckPlayers;
  int32_t m_nResumeState = kNoResumeState;
  int32_t m_bPaused = 0;
  int32_t m_bTurnTimeUp = 0;
  time_t m_tTurnStart = 0;
  std::string m_pszSaveFile;
  int32_t m_bSaveRequested = 0;
  int32_t m_bQuitRequested = 0;
  int32_t m_bClosing = 0;
  uint32_t m_nTurnSeed = 0;
  std::unique_ptr<RLEConnBufFactory> m_pMsgFactory;
  std::list<std::unique_ptr<GameCmd>> m_lstSent;
  std::list<std::unique_ptr<PendingLogin>> m_logins;
  int m_nPumpDepth = 0;
  bool m_bRemoving = false;
  uint32_t m_nPendingReason = 0;
  bool m_bNetworkLostReported = false;
};

