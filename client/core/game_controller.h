// The game controller's half that talks to the server: it numbers and sends
// the player's commands and bundles them at the server's end of commands,
// takes every message the link receives into its queue and dispatches it on
// the update thread, keeps the game's records (login reply, roster, funds,
// the city record, rewards), runs the end-of-turn exchange and the city
// download, and replays confirmed commands on a city. The tools and the view
// are built on it; nothing here touches a window: what the player must see
// goes to the main window's port.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CClientCity;
class CMirrorCity;
class ToolNameTable;
class CPlayer;
class ClientCore;
class DataStream;
class MemoryStream;
class RLEConnBuf;
namespace plat {
class NamedMutex;
}
namespace client {
class ToolPort;
}

// A view cell, or a map cell where named so.
struct ToolCell {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ToolCell&, const ToolCell&) = default;
};

// What the tool highlight shows: the view cells to mark and, during a line
// or area drag, the cost the player would be charged.
struct ToolHighlight {
  std::vector<ToolCell> cells;
  bool dragging = false;     // a line or area drag: the selection is the whole surface
  bool hasEstimate = false;
  int32_t estimate = 0;      // negated for a sale
};

// The gift buildings, by tile id.
bool IsGiftBuilding(int32_t tile);

// A player's bonds: how many, and the rate in percent of each, oldest first
// (places beyond the count zero).
struct BondList {
  int32_t count = 0;
  std::array<uint8_t, 50> rates{};
  friend bool operator==(const BondList&, const BondList&) = default;
};
BondList BondsOf(CPlayer& p);

// Largest bundle body the client sends.
constexpr uint32_t kMaxBundleBytes = 490;
// A queued command body must leave room for the bundle's count and its
// record header: anything larger could never leave.
constexpr uint32_t kMaxQueuedBody = kMaxBundleBytes - 4 - 12;
constexpr uint32_t kLoginBodySize = 260;
constexpr uint32_t kLoginReplySize = 172;
constexpr int16_t kFileVersion = 10042;
constexpr uint32_t kPlayerRecordBytes = 384;
constexpr uint32_t kCityRecordBytes = 200;
constexpr uint32_t kBandTableBytes = 456;
constexpr uint32_t kMapBandsBytes = 258;
constexpr uint32_t kSetBudgetBytes = 332;
// The decoded game of a download may not be larger than this.
constexpr uint32_t kMaxDownloadImage = 16u * 1024u * 1024u;
// More differing bands than this since the last clean check end the game.
constexpr int32_t kUnreliableBands = 500;

// The player-command types: the only ones applied inside a bundle and in
// the echo section after a PlayerNumber.
bool IsPlayerCommandType(uint32_t type);

class CGameController {
 public:
  explicit CGameController(ClientCore& core);
  ~CGameController();
  CGameController(const CGameController&) = delete;
  CGameController& operator=(const CGameController&) = delete;

  // ---- Sending ----
  // Numbers a player command, keeps it pending and queues it for the next
  // bundle. Nothing happens (no id taken) while not connected; a body that
  // could never fit a bundle is refused. The id, or -1.
  int32_t SendCommand(uint32_t type, uint32_t length, const void* body);
  // The one place a message is built: id -1 sends at once, any other id is
  // kept pending and queued. For type 101 the caller's first u32 becomes the
  // client city's price of one cell.
  void SendMessage(uint32_t type, int32_t id, uint32_t length, void* body);
  // The server's end of commands: one bundle of at most 490 bytes, and an
  // end of commands of our own only when some did not fit.
  void SendQueuedCommands();
  // The own budget as SetBudget (332 bytes); its bonds are then the agreed ones.
  void SendBudget();
  void SendContractProposal(const uint8_t* record20);
  void SendChatLine(int32_t addressee, const std::string& text);
  // The login (type 1): 260 bytes, the name and zeros; straight to the manager.
  bool SendLogin(const std::string& name);
  size_t QueuedCount() const;

  // ---- Receiving ----
  void EnqueueReceived(RLEConnBuf* msg);
  // Polls the link under the controller's lock, then dispatches what arrived.
  int32_t OnIdle();
  void ProcessServerCommands();
  // Handles one message and releases it.
  void DispatchServerCommand(RLEConnBuf* msg);
  size_t ReceivedCount() const;

  // ---- Replay ----
  // A confirmed or pending command on city (the mirror or the client city),
  // for player, without messages, sounds or sending. Every coordinate and
  // rectangle is checked before any edit; a body too short for its type
  // changes nothing. False when nothing was applied.
  bool ApplyCommand(uint32_t type, const uint8_t* body, uint32_t length, uint8_t player, CClientCity* city);

  // ---- Tools (the user-interface thread) ----
  // The view the tools work in (null: tools do nothing that needs one).
  void SetToolPort(client::ToolPort* port) { m_pToolPort = port; }
  client::ToolPort* ToolPortOf() const { return m_pToolPort; }
  // A tool (1 to 68) or a palette button id (200 to 207): the action, sound,
  // building, cursor, underground view and the panel's tool line. 0.
  int32_t SelectTool(int32_t id);
  void ShowToolCost(int32_t id);
  // The panel's line for a tool: its name, and its price when it has one.
  std::string ToolCostText(int32_t id) const;
  const char* GetToolName(int32_t id) const;
  // A view cell to the map cell it shows, for the view's rotation.
  uint16_t RotateX(int32_t x, int32_t y) const;
  uint16_t RotateY(int32_t x, int32_t y) const;
  // A click with the current tool on a view cell.
  void OnToolClick(int32_t x, int32_t y);
  // The mouse-up that ends a drag (flags: 1 Shift ends it without acting).
  void OnDragEnd(int32_t flags);
  // A move of a drag onto view cell (x, y): the trees plant on every move,
  // demolish, level, raise, lower and water on every new cell. What the view
  // does after (DragResult bits), 0 when no tool acted.
  enum DragResult : int32_t { kDragActed = 1, kDragPresent = 2, kDragMarker = 4 };
  int32_t ContinueDrag(int32_t x, int32_t y);
  // The cells the current tool would change, with the drag's estimate.
  ToolHighlight ComputeToolHighlight();
  // The view cells on the map of the current tool's footprint around a view cell.
  std::vector<ToolCell> ToolFootprint(ToolCell at) const;

  // The tool actions: map cells, the player, the city (the client city),
  // local 1 when the player acts (messages, sound, send), 0 for a replay.
  int32_t PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t player, CClientCity* city, int32_t local);
  void BuyLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t player, CClientCity* city, int32_t local);
  void SellLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t player, CClientCity* city, int32_t local);
  void ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t player, CClientCity* city,
                int32_t local);
  void BuildNetwork(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t player, CClientCity* city,
                    int32_t local);
  void BuildBridge(int16_t x, int16_t y, int32_t kind);
  int32_t AskNeighborConnection(int16_t x, int16_t y, int32_t kind);
  void BuildTunnel(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void AddOnRamp(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void Demolish(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t underground, int32_t local);
  void LevelLand(int16_t x, int16_t y, int16_t height, uint8_t player, CClientCity* city, int32_t local);
  void RaiseLand(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void LowerLand(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void AddWater(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void AddTrees(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local);
  void AddLabel(int16_t x, int16_t y);

  // Tool state.
  int32_t ToolId() const { return m_nToolId; }
  int32_t Action() const { return m_nAction; }
  int32_t ToolSound() const { return m_nToolSound; }
  int32_t Building() const { return m_nBuilding; }
  bool DragRunning() const { return !m_bNoDrag; }
  bool ButtonDown() const { return m_bButtonDown.load(); }
  void SetButtonDown(bool on) { m_bButtonDown.store(on); }
  ToolCell CurrentCell() const { return m_current; }
  // Under the city lock: the render thread's highlight reads it.
  void SetCurrentCell(ToolCell cell);
  ToolCell DragStartCell() const { return m_dragStart; }
  ToolCell LastDownPoint() const { return m_lastDown; }
  void SetLastDownPoint(ToolCell p) { m_lastDown = p; }
  ToolCell LastMovePoint() const { return m_lastMove; }
  void SetLastMovePoint(ToolCell p);
  int16_t LevelHeight() const { return m_nLevelHeight; }
  int32_t LastEstimate() const { return m_nLastEstimate; }
  // The footprint edge of the current tool: the building's for action 27,
  // 2 for the highway, else 1.
  int32_t ToolSize() const;

  // ---- State ----
  void SetConnected(bool on) { m_bConnected.store(on); }
  bool IsConnected() const { return m_bConnected.load(); }
  void SetOnPipeLink(bool on) { m_bOnPipeLink = on; }
  bool OnPipeLink() const { return m_bOnPipeLink; }
  void SetPlayerName(const std::string& name) { m_ownName = name; }
  const std::string& PlayerName() const { return m_ownName; }
  void SetAutoBudget(bool on) { m_bAutoBudget = on; }
  void SetAutoGoto(bool on) { m_bAutoGoto = on; }
  bool AutoBudget() const { return m_bAutoBudget; }
  // The city month when the last player record arrived (the budget window's month).
  int32_t PlayerRecordMonth() const { return m_nPlayerRecordMonth; }
  bool AutoGoto() const { return m_bAutoGoto; }
  // The controller's lock: held while the link is polled or sent through.
  std::recursive_mutex& Lock() const { return m_lock; }
  // A new session: the login may be accepted again, the received queue and
  // the outgoing queue are emptied, the echo section and download forgotten.
  void ResetSession();

  int32_t CyclesPerTurn() const { return m_nCyclesPerTurn; }
  uint32_t TurnValue() const { return m_nTurnValue; }
  int32_t ConfirmedFunds() const { return m_nConfirmedFunds; }
  // The own funds of the turn's record, once: the month's replay starts from them.
  std::optional<int32_t> TakeOwnRecordFunds() {
    std::optional<int32_t> v = m_ownRecordFunds;
    m_ownRecordFunds.reset();
    return v;
  }
  // The own budget of the turn's record, once: the month's replay runs on it.
  struct OwnRecordBudget {
    std::array<int32_t, 16> rows{};   // field B of the 16 budget rows
    std::array<int16_t, 11> rates{};  // the industry tax rates
  };
  std::optional<OwnRecordBudget> TakeOwnRecordBudget() {
    std::optional<OwnRecordBudget> v = m_ownRecordBudget;
    m_ownRecordBudget.reset();
    return v;
  }
  bool ValidationReceived() const { return m_bValidationReceived.load(); }
  void ClearValidationReceived() { m_bValidationReceived.store(false); }
  bool LoggedIn() const { return m_bLoggedIn; }
  bool InEndOfMonth() const { return m_bEndOfMonth; }
  bool LoginAccepted() const { return m_bLoginAccepted; }
  uint8_t CurrentPlayer() const { return m_nCurrentPlayer; }
  uint32_t LastHeard() const { return m_dwLastHeard.load(); }
  double GetDownloadProgress() const;
  bool DownloadFailed() const { return m_bDownloadFailed; }
  int32_t UnreliableCount() const { return m_nUnreliable; }
  // Bands repaired since the session began, and the checks that found none.
  uint32_t BandsRepaired() const { return m_nBandsRepaired; }
  uint32_t CleanChecks() const { return m_nCleanChecks; }
  uint32_t EndsOfMonth() const { return m_nEndsOfMonth; }
  uint32_t EndsOfCommands() const { return m_nEndsOfCommands; }
  const std::array<uint8_t, kBandTableBytes>& ValidationSummary() const { return m_validation; }

  // ---- The turn ----
  // One of this player's own commands, confirmed by the server, on the
  // mirror: a land purchase takes the server's echo of it (nothing when the
  // server bought nothing), every other command is replayed.
  void ApplyConfirmed(uint32_t type, const uint8_t* body, uint32_t length);
  void OnLoginReply(const uint8_t* body, uint32_t length);
  void OnPlayerStatus(uint32_t number, uint32_t reason);
  // A player record: of a player joining (announced), or one of the
  // records each turn brings (its own and every other player's), which
  // announce nobody.
  void OnPlayerJoined(const uint8_t* record, uint32_t length, bool announce = true);
  void OnCityInfo(const uint8_t* record, uint32_t length);
  void AddInventions();
  void RefreshFunds(int32_t funds);
  void OnEndOfMonth(uint32_t mask);
  void OnSimulateStep();
  void CheckCityValidation();
  // Writes one band into the mirror; false (nothing written) for a body of
  // another size, a selector or band outside its layer, or a mirror that is
  // the server's own city.
  bool OnMapBlocks(const uint8_t* body, uint32_t length);
  void OnDisasterNotice(const uint8_t* body, uint32_t length);

  // ---- The download and the game's serialised form ----
  void OnDownloadStart(const uint8_t* body, uint32_t length);
  void OnDownloadChunk(const uint8_t* body, uint32_t length);
  void OnDownloadEnd();
  // mode 0 writes the game (players, the mirror, the simulator) compressed
  // into stream; mode 1 reads it. 1 on success, 0 when the stream, the codec
  // or a record failed (a failed read leaves the roster cleared).
  int32_t SerializeGame(int32_t mode, DataStream* stream);

  // The disaster requests of the Disaster notice, consumed by the next step.
  std::atomic<bool> FireRequested{false};
  std::atomic<bool> FloodRequested{false};
  bool TakeDisasterNotice() { return m_bDisasterNotice.exchange(false); }

  // Reward state: which inventions were announced and gifts offered.
  const std::array<int32_t, 17>& Announced() const { return m_announced; }
  const std::array<int32_t, 5>& Offered() const { return m_offered; }
  const std::array<int32_t, 5>& RewardPresence() const { return m_presence; }

 private:
  void BuildBudgetBody(CPlayer& own, uint8_t* block);
  void SendAck(uint32_t type);
  void ProcessBundle(RLEConnBuf* msg);
  // Applies what was held back after the own commands, in order.
  void ReleaseHeldBack();
  void HandleLayerBlock(uint32_t type, const uint8_t* body, uint32_t length);
  void HandleStartEndOfMonth();
  bool TakeCityDataMutex();
  void ReleaseCityDataMutex();
  void Notice(uint32_t code, const std::string& text);
  void QueueStory(const char* key, const std::string& a = {}, const std::string& b = {}, const std::string& c = {},
                  const std::string& d = {});
  void ContractStory(const char* key, const uint8_t* record);
  void RefreshAfterRepair();
  std::string PlayerNameOf(uint8_t number);

  // The tools' helpers.
  void CommonSteps(uint32_t type, const std::vector<uint8_t>& body, int32_t local);
  int32_t Box(const std::string& text, const std::string& caption, uint32_t flags);
  void Sound(int32_t id);
  void SetUnderground(bool on);

  // The turn's exchange in the server's order of application.
  void OnPurchase(const uint8_t* body, uint32_t length);
  bool ApplyPurchase(uint8_t buyer, const uint8_t* body, uint32_t length);
  void ApplyUnclaimedPurchases();

  // Replay of the tool commands.
  void ReplayNetwork(uint32_t type, const uint8_t* body, uint8_t player, CClientCity* city);
  void OnGrant(const uint8_t* record);
  void OnContractChange(const uint8_t* record);
  void OnContractOffer(const uint8_t* record);

  ClientCore& m_core;
  mutable std::recursive_mutex m_lock;  // the controller's lock

  // The tools (user-interface thread).
  client::ToolPort* m_pToolPort = nullptr;
  std::unique_ptr<ToolNameTable> m_pToolNames;
  int32_t m_nToolId = 0;
  int32_t m_nToolSound = 230;
  int32_t m_nAction = 9;
  int32_t m_nBuilding = 206;
  bool m_bNoDrag = true;
  std::atomic<bool> m_bButtonDown{false};
  ToolCell m_current{-1, -1};
  ToolCell m_dragStart{1, 1};
  ToolCell m_lastDown{0, 0};
  ToolCell m_lastMove{0, 0};
  int16_t m_nLevelHeight = 0;
  int32_t m_nLastEstimate = 0;
  std::deque<RLEConnBuf*> m_outgoing;
  std::deque<RLEConnBuf*> m_received;  // under the core's aux lock
  std::vector<uint8_t> m_bundle;

  std::atomic<bool> m_bConnected{false};
  // Set by the user-interface thread, read by the update thread's turn.
  std::atomic<bool> m_bOnPipeLink{false};
  std::string m_ownName;
  std::atomic<bool> m_bAutoBudget{false};
  std::atomic<bool> m_bAutoGoto{true};

  std::atomic<uint32_t> m_dwLastHeard{0};
  int32_t m_nContType = 0;
  uint32_t m_nContOffset = 0;
  uint32_t m_nContLastLength = 0;
  bool m_bInBundle = false;
  bool m_bInEchoSection = false;
  uint8_t m_nCurrentPlayer = 0;
  // The server applied the turn's commands player by player, in the order
  // of the PlayerNumbers it relays them under; this client's own come where
  // its own number stands, but are known only at VerifyCommands. What is
  // relayed after the own number waits for them (some edits depend on the
  // one before, as a run's slope on the previous run's direction).
  bool m_bOwnSectionSeen = false;
  bool m_bHoldingBack = false;
  std::vector<RLEConnBuf*> m_heldBack;
  // The echoes of the turn's land purchases (sent first, to everybody)
  // wait for their buyer's command.
  std::vector<std::vector<uint8_t>> m_heldPurchases;

  bool m_bLoginAccepted = false;
  std::atomic<bool> m_bLoggedIn{false};  // read by the user-interface thread
  bool m_bEndOfMonth = false;
  std::atomic<bool> m_bValidationReceived{false};
  std::array<uint8_t, kBandTableBytes> m_validation{};
  int32_t m_nCyclesPerTurn = 25;
  uint32_t m_nTurnValue = 0;
  int32_t m_nConfirmedFunds = 0;
  // The own funds of this turn's player record, as the server held them when
  // it began the month; the client's month starts from them.
  std::optional<int32_t> m_ownRecordFunds;
  // ... and its budget as the server's month uses it: its rows' field B and
  // rates, which the own player keeps as chosen here (sent, not yet applied,
  // or clamped by the server).
  std::optional<OwnRecordBudget> m_ownRecordBudget;
  std::atomic<int32_t> m_nPlayerRecordMonth{0};  // read by the budget window
  // The own bonds as last agreed with the server: taken from its record or
  // sent in our budget (under the mirror's and m_csAux's locks). While the
  // own list differs (bonds issued or repaid in the budget window and not
  // yet sent) or a budget is on its way, the client's list stands.
  BondList m_agreedBonds;
  std::array<int32_t, 17> m_announced{};
  std::array<int32_t, 5> m_offered{};
  std::array<int32_t, 5> m_presence{};
  std::atomic<bool> m_bDisasterNotice{false};
  bool m_bRepairsPending = false;
  // Counters other threads read (the windows, the tests).
  std::atomic<uint32_t> m_nBandsRepaired{0};
  std::atomic<uint32_t> m_nCleanChecks{0};
  std::atomic<uint32_t> m_nEndsOfMonth{0};
  std::atomic<uint32_t> m_nEndsOfCommands{0};
  int32_t m_nUnreliable = 0;
  bool m_bArmed = true;

  std::unique_ptr<plat::NamedMutex> m_pCityDataMutex;
  bool m_bHoldsCityData = false;

  // Read by the Login Progress dialog on the user-interface thread.
  std::atomic<int32_t> m_nChunksExpected{0};
  std::atomic<int32_t> m_nChunksReceived{0};
  std::unique_ptr<MemoryStream> m_pDownload;
  std::atomic<bool> m_bDownloadFailed{false};
};
