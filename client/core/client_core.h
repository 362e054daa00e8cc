// The client without its windows: the two cities, the simulator, the game
// object (roster), the tile table, the pending list, the message factory, the
// connection manager while a game runs, the game controller's network half
// and the locks they share. The application object owns one; the windows
// reach the game through it.
//
// Locks, in the only order in which a thread takes several (a thread may
// take one it holds again):
//   1. "Quillan City Data Mutex" (named; the pipe link only)
//   2. CityLock()   the client city, the view's dirty state, the refresh
//   3. the mirror's lock (CMirrorCity::Lock)
//   4. the pending list's own lock
//   5. the controller's lock: polling and sending, the outgoing queue
//   6. AuxLock()    the received queue, the roster
//
// The engine's process-wide values are shared by both cities and every
// thread; each has one owner and one rule:
//   - the random generators (Rand, ShiftRand) keep one state per thread: the
//     update thread's is seeded by each client step from the server's turn
//     value, and what the user-interface thread draws never reaches it;
//   - the simulation's values (simulation_state.h), the economy arrays
//     g_nEconomyA/B, the flood-fill stack: changed only by the client step
//     and the mirror's edits, under the mirror's lock;
//   - g_nSeaLevel: written only while both CityLock() and the mirror's lock
//     are held (a download, the shared block's copy, the water-level
//     commands); read under either;
//   - the roster (g_pPlayerList is this object's game): changed under
//     AuxLock() and the mirror's lock, read under either;
//   - the contract list both cities share: changed and walked under the
//     mirror's lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/core/client_city.h"
#include "client/core/client_game.h"
#include "client/core/mirror_city.h"
#include "client/core/pending_commands.h"
#include "client/core/thing_table.h"
#include "engine/newspaper.h"
#include "engine/tile_info.h"
#include "net/pipe_link.h"
#include "net/rle_conn_buf.h"

class CGameController;
class CSimulator;
class ClientMgr;
namespace client {
class MainWindowPort;
}

struct ClientCoreConfig {
  std::string sharedTag;  // the prefix of the server's named blocks (empty in the programs)
  PipeLinkNames pipeNames;
  std::string cityDataMutexName = "Quillan City Data Mutex";
  std::filesystem::path hostilesPath;  // empty: the data folder's "hostiles.db"
  std::optional<CostTable> costs;      // empty: the data folder's "COST.DB"
  NewspaperConfig news = NewspaperConfig::Game();
};

class ClientCore {
 public:
  // False from Ready() when the tile table or a city's layers could not be had.
  ClientCore(client::MainWindowPort* window, ClientCoreConfig config = {});
  ~ClientCore();
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  bool Ready() const { return m_bReady; }
  const std::string& Error() const { return m_error; }

  CClientCity& City() { return *m_pCity; }
  CMirrorCity& Mirror() { return *m_pMirror; }
  CSimulator& Simulator() { return *m_pSimulator; }
  CClientGame& Game() { return *m_pGame; }
  PendingList& Pending() { return m_pending; }
  // The moving map objects on the client city (under the city lock).
  CThingTable& Things() { return m_things; }
  CGameController& Controller() { return *m_pController; }
  RLEConnBufFactory& Factory() { return m_factory; }
  client::MainWindowPort* Window() { return m_pWindow; }
  const ClientCoreConfig& Config() const { return m_config; }

  std::recursive_mutex& CityLock() { return m_csCity; }
  std::recursive_mutex& AuxLock() { return m_csAux; }

  // ---- The session ----
  // The connection manager (initialised, connected): the controller is
  // connected from here on. A running manager is shut down and replaced.
  void StartSession(std::unique_ptr<ClientMgr> manager);
  // Shuts the manager down and deletes it; the pending list is emptied.
  void EndSession();
  ClientMgr* ConnMgr() { return m_pConnMgr.get(); }
  // The update thread runs while it is set; clearing it ends every wait.
  std::atomic<int32_t> RunFlag{1};

  // One pass of the update thread: the client step when one is requested,
  // else a poll of the link and the dispatch of what arrived.
  void UpdatePass();
  // Blocks (at most timeoutMs) until the link has input; false on timeout.
  bool WaitForInput(uint32_t timeoutMs);

  // ---- The application's services ----
  // The mirror's map into the client city (under the city lock and the
  // mirror's lock); the pending commands are not applied here.
  void RefreshCityFromMirror();
  // The pending commands onto the client city (the caller holds the city
  // lock and the mirror's lock).
  void ReapplyPending();
  int32_t VerifyCommandBatch(const int32_t* ids, uint32_t count);
  uint8_t PlayerNumber() const { return m_nPlayerNumber.load(); }
  void SetPlayerNumber(uint8_t number) { m_nPlayerNumber.store(number); }
  RLEConnBuf* NewMessage(uint32_t capacity) { return m_factory.NewMessage(capacity); }
  // Hands a message to the manager (null flushes a queueing one); the
  // message is released when there is none.
  NetResult SendToServer(RLEConnBuf* msg);
  // The debug window's print operation (its lines are discarded).
  std::function<void(const std::string&, int32_t)> DebugLog;

 private:
  client::MainWindowPort* m_pWindow;
  ClientCoreConfig m_config;
  bool m_bReady = false;
  std::string m_error;
  CTileInfo m_tiles;
  std::unique_ptr<CClientCity> m_pCity;
  std::unique_ptr<CMirrorCity> m_pMirror;
  std::unique_ptr<CSimulator> m_pSimulator;
  std::unique_ptr<CClientGame> m_pGame;
  PendingList m_pending;
  CThingTable m_things;
  RLEConnBufFactory m_factory;
  std::unique_ptr<ClientMgr> m_pConnMgr;
  std::unique_ptr<CGameController> m_pController;
  std::recursive_mutex m_csCity;
  std::recursive_mutex m_csAux;
  std::atomic<uint8_t> m_nPlayerNumber{0};
};
