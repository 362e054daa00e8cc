// The client's main window: the frame in which the city view is drawn, with
// the menu bar and the status bar. It owns the view, the window surface, the
// input controllers, the chat window, the City Info window, the cost table
// editor and the splash picture, and runs the start-up sequence: the
// palette, the intro, the splash and, three seconds later, the start dialog
// (or, when the server started the client, the join of the local server).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/main_window_port.h"
#include "client/view/controller.h"
#include "client/view/display_window.h"
#include "client/view/surface.h"
#include "platform/event_loop.h"
#include "platform/named_mutex.h"
#include "platform/peer/peer_types.h"
#include "platform/ui/toolkit.h"

class CClientApp;
class CCityView;
class CController;
class CIdleController;
class CCenterController;
class CChatWindow;
class CInfoWindow;
class CCostDatabaseDlg;
class MainCommands;
struct CommandHost;
class CGenerateCityDlg;
class GameSession;
class CGameViewController;
struct GameViewServices;
class IdleUpdate;
class LocalServer;
class MovingObjectSprites;
class ClientMgr;
namespace plat::ui {
class ModelessDialog;
}
class INewspaperWait;
namespace chat {
struct Services;
}

// Menu commands of the main window.
enum : int {
  kCmdJoinGame = 32772,
  kCmdDebugWindow = 32773,
  kCmdShowCostDatabase = 32774,
  kCmdProposeContract = 32776,
  kCmdShowContracts = 32777,
  kCmdMusic = 32780,
  kCmdSound = 32781,
  kCmdAutoBudget = 32782,
  kCmdBudget = 32783,
  kCmdOrdinances = 32784,
  kCmdCityInfo = 32785,
  kCmdNewspaper = 32786,
  kCmdAutoGoto = 32787,
  kCmdStartNewGame = 32788,
  kCmdChat = 32789,
  kCmdWriteCheck = 32790,
  kCmdHelp = 32791,
  kCmdEditNewMap = 32792,
  kCmdLoadTileSet = 32793,
  kCmdSaveCity = 32794,
  kCmdAddAllGifts = 32797,
  kCmdAddAllInventions = 32798,
  kCmdEarthquake = 32799,
  kCmdFire = 32800,
  kCmdFlood = 32801,
  kCmdHurricane = 32802,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  kMainMenu = 128,
};

// The status of a game that the launch and the menu rules look at.
struct GameStatus {
  bool controllerExists = false;
  bool connected = false;
  bool loggedIn = false;
  bool Running() const { return controllerExists && connected && loggedIn; }
};

// The view's controller while a game runs, until the tools take the mouse:
// the centre tool (68), the one every game starts with. A press centres the
// view on the clicked point.
class CPlayController : public CIdleController {
 public:
  explicit CPlayController(CClientApp& app) : m_app(app) {}
  int32_t OnMouseDown(int32_t x, int32_t y, int32_t flags) override;

 private:
  CClientApp& m_app;
};

class CMainWindow : public plat::ui::FrameHandler, public client::MainWindowPort {
 public:
  static constexpr uint32_t kTimerMs = 55;
  static constexpr uint32_t kSplashMs = 3000;
  static constexpr int kStatusPaneWidth = 200;
  // How long the server we started may take to publish its city.
  static constexpr uint32_t kServerStartMs = 60000;
  // How long the user-interface thread waits for the first picture of a game.
  static constexpr uint32_t kFirstFrameMs = 5000;
  // How long stopping waits for the worker threads before it says so.
  static constexpr uint32_t kStopThreadsMs = 5000;
  // The idle update runs at most this often.
  static constexpr uint32_t kIdleMs = 200;

  // Waits for the "Quillan Process Mutex" and keeps it for the process.
  CMainWindow(CClientApp& app, plat::ui::Toolkit& tk);
  ~CMainWindow() override;

  // The start-up sequence; false (with a message shown) when the window
  // cannot be made or its palette cannot be read.
  bool Create(const std::string& title, const plat::ui::Rect& rect);
  void SetStartedWithCommandLine(bool on) { m_startedWithCommandLine = on; }
  void SetPlayerName(const std::string& name) { m_playerName = name; }
  const std::string& PlayerName() const { return m_playerName; }

  void ShowSplashAndCreateWorld();
  // The client area black with the splash centred.
  void PaintBackground();
  // The start dialog, then its choice; returns the button chosen last.
  int RunStartDialog();

  // The launch paths the start dialog and the menu lead to. Each returns
  // true when a game goes on (or the program ends), false to show the start
  // dialog again.
  virtual bool OnStartNewGame();
  virtual bool OnEditNewMap();
  virtual bool OnLoadGame();
  virtual bool OnJoinGame();
  virtual void JoinLocalServer();
  // The Login Progress dialog of a network join: true once the whole city came.
  bool RunLoginProgress();
  // The server we started has published its city (its notice arrived on the
  // channel made for it): the game begins on its map.
  void OnServerStarted();

  // --- the game session -------------------------------------------------
  // The game controller becomes the view's, the frame timer and both worker
  // threads start, the view is centred on cell (64, 64) with the centre tool.
  void StartSession();
  void StartThreads();
  // Back to no game: threads stopped, the idle controller, the link shut down.
  void EndSession();
  // True when both threads have ended (a thread that did not stop within
  // kStopThreadsMs is named in a message box, and then waited for).
  bool StopThreads();
  // Timer 2 (every 55 ms while connected): the moving objects and the palette.
  void OnTimer2();
  // The idle update (the event loop's idle hook, at most every kIdleMs).
  void OnIdleUpdate();
  GameSession* Session() const { return m_session.get(); }
  IdleUpdate* Idle() const { return m_idleUpdate.get(); }
  bool FrameTimerRunning() const { return m_timer2 != 0; }
  // The view's controller while a game runs (the tools' game controller
  // once it exists; a centring one until then). Not owned.
  void SetGameViewController(CController* c) { m_gameView = c; }
  CController* GameViewController() const { return m_gameView; }
  // The tools in the view: the overlays, the palette and the mouse of a game.
  CGameViewController* Tools() const { return m_tools.get(); }
  // The tool highlight, drawn by the render thread around each frame.
  void SetToolHighlight(std::function<void()> draw) { m_toolHighlight = std::move(draw); }
  CGenerateCityDlg* GenerateCity() const { return m_generate.get(); }
  plat::ui::ModelessDialog* GenerateCityWindow() const { return m_generateWindow.get(); }
  LocalServer* StartedServer() const { return m_localServer.get(); }
  // The server program the launch paths start (the program folder's brackhold).
  std::filesystem::path ServerProgram() const;
  // The intro before the splash: "intro.avi" from the data folder in a
  // window of its own, until it ends (client/app/intro_window.cpp).
  virtual void RunIntro();
  // Starts the help viewer from the program folder, or says there is none.
  void StartHelp();
  // The About box, modal.
  void OnAbout();
  // The hidden Cheat menu, added at the end of the menu bar the first time.
  void AddCheatMenu();
  bool CheatMode() const { return m_cheatMode; }

  // One palette animation step (the timer of a running game calls it).
  void CyclePalette();
  void RotatePaletteRange(int which);

  // --- frame window messages --------------------------------------------
  void OnCommand(plat::ui::Frame& f, int id) override;
  void OnMenuOpen(plat::ui::Frame& f) override;
  void OnClose(plat::ui::Frame& f) override;
  void OnSize(plat::ui::Frame& f, plat::ui::SizeKind kind, int width, int height) override;
  void OnPaint(plat::ui::Frame& f) override;
  void OnMouse(plat::ui::Frame& f, const plat::ui::MouseEvent& e) override;
  void OnKey(plat::ui::Frame& f, const plat::ui::KeyEvent& e) override;
  void OnTimer1();

  // --- what the client core asks for (any thread; run on this one) --------
  void PostNetNotice(client::NetNotice notice) override;
  // A network notice on this thread: offers, polls, answers, logout, notices.
  void OnNetNotice(const client::NetNotice& notice);
  // The windows the notices open (the contract offer and the ordinances
  // dialogs come with the contracts and the ordinances): OK accepts an
  // offer; a vote returns the ballot's mask, none for no vote.
  virtual int RunContractOffer(const client::ContractRecord& record);
  virtual std::optional<uint32_t> RunOrdinancesVote(uint32_t inForce, uint32_t value);
  virtual void ShowVoteResults(uint32_t mask);
  void PostMessageBox(std::string text, std::string caption, uint32_t flags) override;
  void PostCommand(uint32_t id) override;
  void PostEffect(client::ViewEffect effect, int32_t x, int32_t y) override;
  void PostChatLine(int32_t sender, int32_t addressee, std::string text) override;
  void ShowFunds(int32_t funds) override;
  void SetTitle(std::string title) override;
  void SetStatusText(std::string text) override;
  int32_t ShownFunds() const { return m_shownFunds; }

  // --- what it holds ----------------------------------------------------
  plat::ui::Frame* Window() const { return m_frame.get(); }
  CCityView* View() const { return m_view.get(); }
  CBitmapSurface* WindowSurface() const { return m_windowSurface.get(); }
  CBitmapSurface* SplashSurface() const { return m_splash.get(); }
  CIdleController* IdleController() const { return m_idle.get(); }
  CCenterController* CenterController() const { return m_center.get(); }
  CChatWindow* ChatWindow() const { return m_chat.get(); }
  CInfoWindow* InfoWindow() const { return m_info.get(); }
  CCostDatabaseDlg* CostDatabase() const { return m_costDb.get(); }
  // The menu commands that work on the game (saving, the budget, Write Check, ...).
  MainCommands* Commands() const { return m_commands.get(); }
  bool WorldReady() const { return m_worldReady; }
  bool Closed() const { return m_closed; }
  const std::array<PaletteQuad, 256>& PaletteData() const { return m_paletteData; }
  const std::array<PaletteEntry, 49>& CyclingA() const { return m_cycleA; }
  const std::array<PaletteEntry, 16>& CyclingB() const { return m_cycleB; }
  const CPalette& SplashPalette() const { return m_splashPalette; }
  GameStatus Game() const;
  bool StartTimerRunning() const { return m_timer1 != 0; }
  int TimerTicks() const { return m_ticks; }
  // The newspaper. The login path sets the pending flag once the city is
  // being downloaded; 500 ms later the timer opens the viewer as the waiting
  // screen, which watches the wait source (the game being set up). The
  // Newspaper command shows this month's paper, or the waiting screen while
  // the flag is set; it returns when the viewer has closed.
  bool NewspaperPending() const { return m_newspaperPending; }
  void SetNewspaperPending(bool on) { m_newspaperPending = on; }
  void SetNewspaperWait(INewspaperWait* wait) { m_newspaperWait = wait; }
  void OnNewspaper();
  // On every timer message (the start-up timer and the game's timer).
  void CheckNewspaperPending();
  // The choice the last launch path stopped at (the game itself starts later).
  struct LaunchChoice {
    int path = 0;                                // the start dialog's button
    std::optional<plat::peer::Guid> provider;    // none: the Internet
    std::string host;
    std::string playerName;
    uint32_t sessionId = 0;
  };
  const LaunchChoice& LastLaunch() const { return m_launch; }

 private:
  class IdleHostImpl;
  class NewspaperWaitImpl;
  void CloseAll();
  // The pipe link and the server program with these options after -E -D -W
  // -P; false (the reason shown, owner the main window) when either failed.
  bool LaunchLocalServer(const std::vector<std::string>& options);
  // Watches the started server's notice channel with a time limit.
  void WatchServerStarted();
  void StopWatchingServer();
  void AbandonLaunch(const std::string& text, const std::string& caption);
  // The start dialog again, from the event loop (not inside a dialog's handler).
  void BackToStart();
  // Runs f with the city lock held.
  void UnderCityLock(const std::function<void()>& f);
  // What the menu commands need of this window and of the application.
  CommandHost CommandHostOf();
  void SendCommandBody(uint32_t type, const void* body, uint32_t length);
  // What the chat window uses of the game.
  chat::Services ChatServices();
  // Runs a task on the user-interface thread while the window lives.
  void OnUiThread(std::function<void()> task);
  void DispatchMouse(const plat::ui::MouseEvent& e);
  // What the tools ask of the program: pictures, sounds, boxes and dialogs.
  GameViewServices ToolServices();
  std::string ProfileName() const;

  CClientApp& m_app;
  plat::ui::Toolkit& m_tk;
  std::unique_ptr<plat::NamedMutex> m_processMutex;
  std::unique_ptr<plat::ui::Frame> m_frame;
  std::unique_ptr<CCityView> m_view;
  std::unique_ptr<CBitmapSurface> m_windowSurface;
  std::unique_ptr<CBitmapSurface> m_splash;
  CPalette m_splashPalette;
  std::unique_ptr<CIdleController> m_idle;
  std::unique_ptr<CCenterController> m_center;
  std::unique_ptr<CChatWindow> m_chat;
  std::unique_ptr<CInfoWindow> m_info;
  std::unique_ptr<CCostDatabaseDlg> m_costDb;
  std::unique_ptr<MainCommands> m_commands;
  std::array<PaletteQuad, 256> m_paletteData{};
  std::array<PaletteEntry, 49> m_cycleA{};
  std::array<PaletteEntry, 16> m_cycleB{};
  std::array<PaletteQuad, 49> m_scratch{};
  uint32_t m_lastPaletteStep = 0;
  uint16_t m_stepCounterA = 0;  // the 49-entry range turns when it reaches 5
  uint16_t m_stepCounterB = 0;  // the 16-entry range when it reaches 30
  plat::EventLoop::TimerId m_timer1 = 0;
  int m_ticks = 0;
  bool m_splashTimeTaken = false;
  uint32_t m_splashStart = 0;
  bool m_newspaperTimeTaken = false;
  uint32_t m_newspaperSince = 0;
  bool m_newspaperPending = false;
  bool m_newspaperDue = false;      // the command is posted
  bool m_newspaperRunning = false;  // the viewer is open
  INewspaperWait* m_newspaperWait = nullptr;
  bool m_worldReady = false;
  bool m_startedWithCommandLine = false;
  bool m_closed = false;
  bool m_minimized = false;
  bool m_cheatMode = false;
  uint8_t m_savedSound = 1;
  int32_t m_savedMusic = 1;
  const plat::ui::Cursor* m_cursor = nullptr;  // the arrow
  std::string m_playerName;
  LaunchChoice m_launch;
  // The game session.
  std::unique_ptr<GameSession> m_session;
  std::unique_ptr<CPlayController> m_play;
  CController* m_gameView = nullptr;
  std::unique_ptr<CGameViewController> m_tools;
  std::function<void()> m_toolHighlight;
  std::unique_ptr<MovingObjectSprites> m_sprites;
  plat::EventLoop::TimerId m_timer2 = 0;
  bool m_buttonHeld = false;  // the left button went down over the view
  std::unique_ptr<IdleHostImpl> m_idleHost;
  std::unique_ptr<IdleUpdate> m_idleUpdate;
  std::unique_ptr<NewspaperWaitImpl> m_newspaperWaitImpl;
  // The server this client started, and the notice it is waited for on.
  std::unique_ptr<LocalServer> m_localServer;
  int m_noticeFdWatched = -1;
  plat::EventLoop::TimerId m_serverTimeout = 0;
  // "Server Process Mutex" of a local server: its end is the game's end.
  std::unique_ptr<plat::NamedMutex> m_serverProcess;
  // The map editor of Edit New Map.
  std::unique_ptr<CGenerateCityDlg> m_generate;
  std::unique_ptr<plat::ui::ModelessDialog> m_generateWindow;
  std::atomic<int32_t> m_shownFunds{0};
  // Cleared when the window closes: tasks posted before find nobody.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The network save's file name the Load Game dialog starts from.
std::string& LastFileName();
// The box of an answer to this player's offer: "Your offer to provide ...".
std::string ContractAnswerText(const client::ContractRecord& record, const std::string& otherName, bool accepted);
