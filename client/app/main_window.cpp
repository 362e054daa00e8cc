/*
 * Runs the client's main window from splash screen to shutdown. Create builds the frame, view,
 * tools and dialogs; a start timer then opens the start menu or joins the server that launched the
 * client. Each way into a game ends in StartSession, which hands the view to the tools and starts
 * the game threads, and EndSession undoes this in reverse. Other threads reach the window by
 * posting tasks to the event loop. The city, mirror and aux locks guard what the threads share,
 * and where they are held together they are taken in that order.
 */
#include "client/app/main_window.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

#include "client/app/client_app.h"
#include "client/app/game_session.h"
#include "client/app/idle_update.h"
#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/dp_client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/local_server.h"
#include "client/core/np_client_mgr.h"
#include "client/core/pp_client_mgr.h"
#include "client/core/tool_names.h"
#include "client/app/main_commands.h"
#include "client/app/menu_rules.h"
#include "client/view/city_view.h"
#include "client/view/controller.h"
#include "client/view/game_audio.h"
#include "client/view/map_things.h"
#include "client/view/tile_shapes.h"
#include "client/windows/chat_window.h"
#include "client/windows/cost_database_dlg.h"
#include "client/windows/debug_window.h"
#include "client/windows/game_view_controller.h"
#include "client/windows/info_window.h"
#include "client/windows/launch_dialogs.h"
#include "client/windows/new_city_dlg.h"
#include "client/windows/newspaper_dlg.h"
#include "client/windows/query_dialog.h"
#include "client/windows/select_bridge.h"
#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/save_file.h"
#include "engine/simulator.h"
#include "engine/stream.h"
#include "platform/peer/peer_session.h"
#include "platform/process.h"
#include "platform/trace.h"

using plat::ui::Buttons;
using plat::ui::Icon;

// Returns a reference to one shared string, so callers assign to it directly. It starts as a file
// pattern, becomes the city's name with its extension for a new game, and the full path once a
// network save is opened.
std::string& LastFileName() {
  static std::string name;
  return name;
}

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file. Picture loaders
// pass the result on to CBitmapSurface and learn of the failure through HasBitmap.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Indices of the two animated colour ranges.
constexpr int kCycleAFirst = 171, kCycleACount = 49;
// Range A covers indices 171 to 219 and range B 224 to 239, so they do not overlap, and indices
// 220 to 223 between them stay still.
constexpr int kCycleBFirst = 224, kCycleBCount = 16;
// Entry i names the old position whose colour moves to position i. Positions 0 to 7 form one ring:
// 0 takes the colour of 1, and 7 takes that of 0. Further rings follow at 8 to 15, 16 to 23 and 24
// to 27. Position 28 maps to itself. The rings from 29, 37 and 41 turn the other way: 30 takes 29,
// and 29 takes 36.
constexpr int kRotateA[kCycleACount] = {1,  2,  3,  4,  5,  6,  7,  0,  9,  10, 11, 12, 13, 14, 15, 8,  17,
                                        18, 19, 20, 21, 22, 23, 16, 25, 26, 27, 24, 28, 36, 29, 30, 31, 32,
                                        33, 34, 35, 40, 37, 38, 39, 48, 41, 42, 43, 44, 45, 46, 47};
// Read like the table above. The first fourteen positions swap in pairs: 0 takes the colour of 1
// and 1 that of 0, so two steps bring them back.
constexpr int kRotateB[kCycleBCount] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 14, 0};

// Translates the toolkit's modifier bits into the controllers' own flags. Modifiers other than
// Shift and Ctrl are dropped.
int32_t MouseFlags(uint32_t mods) {
  return ((mods & plat::ui::kModShift) ? kMouseShift : 0) | ((mods & plat::ui::kModCtrl) ? kMouseCtrl : 0);
}

// An 8-bit picture whose index 0 shows through.
std::optional<plat::ui::RgbaPicture> IconPicture(const std::filesystem::path& file) {
  const auto bytes = ReadFile(file);
  CBitmapSurface pic(bytes.data(), bytes.size());
  // Without a picture the caller skips SetIcon and the window is made all the same.
  if (!pic.HasBitmap()) return std::nullopt;
  plat::ui::RgbaPicture p;
  p.width = pic.Width();
  p.height = pic.Height();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const PaletteQuad& q = pic.Colours()[pic.At(x, y)];
      // Pixels are packed as alpha, red, green, blue from the top byte down: red 0x12, green 0x34,
      // blue 0x56 give 0xFF123456. The conditional binds loosest, so the whole OR chain belongs to
      // its second branch and index 0 becomes fully transparent.
      p.pixels.push_back(pic.At(x, y) == 0 ? 0u : 0xFF000000u | uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue);
    }
  return p;
}

std::array<PaletteEntry, 256> EntriesOf(const std::array<PaletteQuad, 256>& q) {
  std::array<PaletteEntry, 256> e{};
  // The fourth byte is carried over too, so the animation mark that Create puts in the palette
  // data reaches the window surface made from these entries.
  for (int i = 0; i < 256; ++i) e[i] = PaletteEntry{q[i].red, q[i].green, q[i].blue, q[i].unused};
  return e;
}

}  // namespace

// What the idle update reads and does.
class CMainWindow::IdleHostImpl : public IdleHost {
 public:
  // Keeps a reference to the window, so it must go before the window does. CloseAll destroys the
  // IdleUpdate that calls this host first, then the host.
  explicit IdleHostImpl(CMainWindow& w) : m_w(w) {}
  ClientCore& Core() { return m_w.m_app.Core(); }
  bool HasLink() override { return Core().ConnMgr() != nullptr; }
  // Having no manager does not count as a lost link; HasLink reports that case separately.
  bool LinkLost() override { return Core().ConnMgr() && Core().ConnMgr()->IsClosed(); }
  int ModalCount() override { return m_w.m_app.ModalCount(); }
  void ConnectionLost() override { m_w.m_app.OnConnectionLost(); }
  bool Connected() override { return Core().Controller().IsConnected(); }
  bool LoggedIn() override { return Core().Controller().LoggedIn(); }
  uint32_t LastHeard() override { return Core().Controller().LastHeard(); }
  // Blocks in a modal box until the player answers, with the event loop still running underneath.
  bool AskSaveOnSilence() override {
    return m_w.m_app.MessageBox("Server May Not Be Responding.  Save Before Continuing?", kClientTitle,
                                Buttons::kYesNo, Icon::kQuestion) == plat::ui::kIdYes;
  }
  // Goes through OnCommand, so a save from here takes the same path as one chosen from the menu.
  void SaveCity() override {
    if (m_w.m_frame) m_w.OnCommand(*m_w.m_frame, kCmdSaveCity);
  }
  // The shown flag is changed under the city lock, because the render thread works from the same
  // view state.
  bool ViewShown() override {
    std::lock_guard<std::recursive_mutex> city(Core().CityLock());
    return m_w.m_view && m_w.m_view->State().shown;
  }
  void SendPing(uint32_t now) override {
    // The time travels as four raw bytes in this machine's byte order.
    uint8_t body[4];
    std::memcpy(body, &now, 4);
    Core().Controller().SendMessage(kMsgPing, -1, 4, body);
  }
  std::optional<int32_t> Demand() override {
    // Not while the update thread runs the month on the mirror: next time.
    CMirrorCity& mirror = Core().Mirror();
    std::unique_lock<std::recursive_mutex> lock(mirror.Mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    // Taken after the mirror lock, as elsewhere in this window. Taking the two in the opposite
    // order could deadlock with a thread that holds one and waits for the other.
    std::lock_guard<std::recursive_mutex> aux(Core().AuxLock());
    CPlayer* own = Core().Game().OwnPlayer();
    if (!own || own->GetValue28() == 0) return std::nullopt;
    return own->GetCitizenDemand(&mirror);
  }
  // Pane 1 belongs to the demand text; the window's own SetStatusText writes to pane 0.
  void SetDemandText(const std::string& text) override {
    if (m_w.m_frame) m_w.m_frame->SetStatusText(1, text);
  }
  void RefreshInfoWindow() override {
    // The City Info window keeps its map current while it is open.
    if (m_w.m_info && m_w.m_info->HasWindow()) m_w.m_info->RefreshIfVisible();
  }
  std::optional<CityDate> Date() override {
    CMirrorCity& mirror = Core().Mirror();
    // Tries the lock without waiting, as Demand does, so the interface does not stall while the
    // month is being run. An empty result means there is no date to show this time.
    std::unique_lock<std::recursive_mutex> lock(mirror.Mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    // The year is the start year plus the years elapsed: 1900 and 12 give 1912.
    return CityDate{int32_t(mirror.GetMonth()), mirror.GetCityName(),
                    int32_t(mirror.GetStartYear()) + int32_t(mirror.GetYearsElapsed())};
  }
  void SetTitle(const std::string& title) override {
    if (m_w.m_frame) m_w.m_frame->SetTitle(title);
  }
  int LocalServerState() override {
    // Gives -1 when no server mutex is held, 0 while the server still holds it and 1 once it is
    // free. The wait of zero makes this a poll that does not block the interface.
    if (!m_w.m_serverProcess) return -1;
    // Free (or abandoned) once the server program has let go of it or ended.
    const plat::WaitResult r = m_w.m_serverProcess->Wait(0);
    return (r == plat::WaitResult::Signalled || r == plat::WaitResult::Abandoned) ? 1 : 0;
  }

 private:
  static constexpr uint32_t kMsgPing = 142;
  CMainWindow& m_w;
};

// The waiting screen watches the game being set up: the city has come once
// the first end of month did; giving up counts as a lost link.
class CMainWindow::NewspaperWaitImpl : public INewspaperWait {
 public:
  explicit NewspaperWaitImpl(ClientCore& core) : m_core(core) {}
  bool CityArrived() override { return m_core.Controller().LoggedIn(); }
  // Only marks the link closed. The idle host then reports it through LinkLost, so giving up ends
  // on the same path as a connection that broke.
  void GiveUp() override {
    if (ClientMgr* mgr = m_core.ConnMgr()) mgr->MarkClosed();
  }

 private:
  ClientCore& m_core;
};

CMainWindow::CMainWindow(CClientApp& app, plat::ui::Toolkit& tk) : m_app(app), m_tk(tk) {
  // The server, when it starts this client, waits for this mutex to exist.
  m_processMutex = plat::NamedMutex::Create("Quillan Process Mutex", false);
  // The mutex is taken here and kept until CloseAll drops it, so it exists for as long as the
  // window is in use.
  if (m_processMutex) m_processMutex->Wait(plat::kWaitInfinite);
  // Until a city has a name or a file, the Load Game dialog is offered this pattern as its default
  // name.
  LastFileName() = "*.qvx";
}

// After a normal close CloseAll has already run from the task OnClose posted, so its steps must
// bear a second run on members that are already empty.
CMainWindow::~CMainWindow() { CloseAll(); }

// Builds everything in a fixed order and returns false if the frame or the palette cannot be had,
// after telling the player why. The frame must come first because it is the parent of the later
// windows, and the palette must precede the view and surfaces made from it.
bool CMainWindow::Create(const std::string& title, const plat::ui::Rect& rect) {
  // 1. The frame with menu 128 and the two panes of the status bar.
  plat::ui::FrameSpec spec;
  spec.title = title;
  spec.rect = rect;
  spec.menu = kMainMenu;
  spec.statusPanes = {kStatusPaneWidth, -1};
  // The frame stays hidden until the palette has been read, so a failure there shows a message
  // without flashing an empty window.
  spec.visible = false;
  m_frame = m_tk.CreateFrame(spec, *this);
  if (!m_frame) {
    m_tk.MessageBox("The main window cannot be made.", kClientTitle, Buttons::kOk, Icon::kError);
    return false;
  }
  if (auto icon = IconPicture(m_app.Config().dataFolder / "bitmaps" / "icon128.bmp")) m_frame->SetIcon(*icon);
  // 2.
  m_frame->CentreOnScreen();
  // 3. The palette: exactly 256 entries, or an orderly stop.
  std::string error;
  auto palette = ReadPaletteFile(m_app.Config().dataFolder / "tsal.pal", &error);
  if (!palette) {
    m_tk.MessageBox(error + "  Reinstall the game's data.", kClientTitle, Buttons::kOk, Icon::kError);
    m_frame.reset();
    return false;
  }
  m_paletteData = *palette;
  // 4. The animated ranges as palette entries. They are marked in the data
  // every surface is made from, so that text and lines keep their colours.
  for (int i = 0; i < kCycleACount; ++i) m_paletteData[kCycleAFirst + i].unused = kQuadAnimated;
  for (int i = 0; i < kCycleBCount; ++i) m_paletteData[kCycleBFirst + i].unused = kQuadAnimated;
  // m_cycleA and m_cycleB hold the current state of the animated ranges. RotatePaletteRange
  // permutes them in place from here on, while m_paletteData keeps the colours as they were read.
  for (int i = 0; i < kCycleACount; ++i) {
    const PaletteQuad& q = m_paletteData[kCycleAFirst + i];
    m_cycleA[i] = PaletteEntry{q.red, q.green, q.blue, kPaletteReserved};
  }
  for (int i = 0; i < kCycleBCount; ++i) {
    const PaletteQuad& q = m_paletteData[kCycleBFirst + i];
    m_cycleB[i] = PaletteEntry{q.red, q.green, q.blue, kPaletteReserved};
  }
  m_frame->Show(true);
  // 5. The intro, unless the server started this client.
  if (!m_startedWithCommandLine) RunIntro();
  // 6.
  ShowSplashAndCreateWorld();
  // 7. The start timer.
  m_timer1 = m_tk.Loop().AddTimer(kTimerMs, true, [this] { OnTimer1(); });
  // 8.
  m_center = std::make_unique<CCenterController>();
  // 9. The cost table editor, hidden, over the client city's live table.
  m_costDb = std::make_unique<CCostDatabaseDlg>();
  // The dialog gets the address of the costs inside the client city, not a copy, so that city must
  // outlive the dialog's use of them.
  m_costDb->SetCostTable(&m_app.Core().City().Costs());
  m_costDb->SetMessageBox([this](const std::string& text, const std::string& caption, Buttons buttons) {
    return m_app.MessageBox(text, caption, buttons);
  });
  m_costDb->Create(m_tk, m_frame.get());
  m_commands = std::make_unique<MainCommands>(CommandHostOf());
  // 10. A small screen: the whole screen.
  int sw = 0, sh = 0;
  m_tk.ScreenSize(&sw, &sh);
  // A screen 800 wide is still small and gets a maximised window; one 801 wide keeps the requested
  // size.
  if (sw <= 800) m_frame->Maximize();
  // 11.
  m_frame->SetFocus();
  return true;
}

// Creates the view and what hangs on it, in order of dependency: the view, its surface, the
// controllers and then the helper windows that point to the view. The frame is already visible, so
// events may arrive early; OnSize, OnPaint and OnMouse leave the view alone until m_worldReady is
// set.
void CMainWindow::ShowSplashAndCreateWorld() {
  const std::filesystem::path& data = m_app.Config().dataFolder;
  // 1, 2. The splash and a palette of its colours.
  const auto bytes = ReadFile(data / "bitmaps" / "splash.bmp");
  m_splash = std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
  for (int i = 0; i < 256; ++i) {
    const PaletteQuad& q = m_splash->Colours()[i];
    m_splashPalette[i] = PaletteEntry{q.red, q.green, q.blue, 0};
  }
  // 3. The view of the client city.
  m_view = std::make_unique<CCityView>(&m_tk, m_frame.get(), m_paletteData.data(), data);
  m_view->SetCity(m_app.GetClientCity(), m_app.TileDatabase());
  m_view->LoadCursors();
  // 4. The window surface: the palette file's colours, in their own order.
  int cw = 0, ch = 0;
  m_frame->ClientSize(&cw, &ch);
  const auto entries = EntriesOf(m_paletteData);
  m_windowSurface = std::make_unique<CBitmapSurface>(*m_view, cw + 4, ch, entries.data(), m_view->Palette());
  m_view->AttachWindowSurface(m_windowSurface.get());
  m_view->OnSize(cw, ch);
  m_view->SetMargins(0, m_frame->StatusBarHeight());
  // Sized a second time because the margins have changed since the first call: the status bar now
  // takes its strip at the bottom.
  m_view->OnSize(cw, ch);
  // 5, 6.
  m_worldReady = true;
  m_idle = std::make_unique<CIdleController>();
  // While the idle controller is active, OnPaint draws the splash instead of the city. Ending a
  // session returns to this state.
  m_view->SetController(m_idle.get());
  // 7. The game's controller of the view (the centre tool until the tools
  // take the mouse), and the moving objects the renderer draws.
  m_play = std::make_unique<CPlayController>(m_app);
  // The tools: the overlays and the palette over the view, the mouse of a game.
  m_tools = std::make_unique<CGameViewController>(m_app.Core(), ToolServices());
  m_tools->SetView(m_view.get());
  m_tools->CreateOverlays();
  // A controller, highlight or newspaper wait that was installed beforehand is kept; the window
  // supplies its own only where none was set.
  if (!m_gameView) m_gameView = m_tools.get();
  if (!m_toolHighlight) m_toolHighlight = [this] { m_tools->DrawToolHighlight(); };
  m_sprites = std::make_unique<MovingObjectSprites>(m_app.Core().Things());
  m_view->SetMovingObjects(m_sprites.get());
  // The idle update: rate-limited, so that an idle game sleeps.
  m_idleHost = std::make_unique<IdleHostImpl>(*this);
  // The update keeps a reference to the host, so the host is made first and destroyed last.
  m_idleUpdate = std::make_unique<IdleUpdate>(*m_idleHost);
  m_tk.Loop().SetIdle(kIdleMs, [this] { OnIdleUpdate(); });
  m_newspaperWaitImpl = std::make_unique<NewspaperWaitImpl>(m_app.Core());
  if (!m_newspaperWait) m_newspaperWait = m_newspaperWaitImpl.get();
  // 8, 9.
  m_chat = std::make_unique<CChatWindow>(m_tk, m_frame.get(), ChatServices());
  m_info = std::make_unique<CInfoWindow>(m_tk, m_frame.get(), m_view.get(), m_paletteData.data(),
                                         m_app.GetMirrorCity());
  // The player is looked up on each call rather than stored, so the window follows a change of
  // player or game and gets null while there is none.
  m_info->SetGame(m_app.Game(), [this]() -> CPlayer* {
    PlayerList* game = m_app.Game();
    return game ? game->FindPlayerByNumber(static_cast<uint8_t>(m_app.GetPlayerNumber())) : nullptr;
  });
  // Rates set on the Industry page go to the server with the budget at the end of the month.
  m_info->SetBudgetChanged([](CPlayer& own) { own.SetBudgetChanged(true); });
  // Hands over the mirror and aux locks in the order in which the rest of the window takes them.
  m_info->SetMonthLocks(&m_app.Core().Mirror().Mutex(), &m_app.Core().AuxLock());
  // The overlay, the highlighted player and a centring show at once.
  m_info->SetViewChanged([this] {
    if (!m_view) return;
    m_app.LockCity();
    m_view->RedrawAll();
    m_app.UnlockCity();
  });
}

// Draws into a temporary surface and copies it to the window in one go. It needs no session, so it
// serves before a game, after a cancelled step and between games.
void CMainWindow::PaintBackground() {
  if (!m_view || !m_frame) return;
  int cw = 0, ch = 0;
  m_frame->ClientSize(&cw, &ch);
  // The splash with its own colours over black.
  CBitmapSurface back(cw, ch, m_splashPalette);
  // Black need not be at index 0 of the splash's palette, so the nearest entry is looked up.
  back.FillRect(back.NearestIndex(0x000000), 0, 0, cw, ch);
  if (m_splash && m_splash->HasBitmap()) {
    // Centres the picture: a client width of 1000 and a splash width of 640 give x = 500 - 320 =
    // 180. A splash larger than the window gives a negative offset, which cuts both sides alike.
    const int x = cw / 2 - m_splash->Width() / 2, y = ch / 2 - m_splash->Height() / 2;
    m_splash->CopyTo(back, x, y, 0, 0, cw + 1, ch + 1);
  }
  back.BlitToWindow(*m_view, 0, 0);
}

// Called from both timers. The first call that finds a paper pending only notes the time; a later
// one posts the command once more than 500 ms have passed. Noted at 1000, it still waits at 1500
// and posts at 1501. m_newspaperDue stops later ticks from posting again.
void CMainWindow::CheckNewspaperPending() {
  if (!m_newspaperPending || m_newspaperDue) return;
  const uint32_t now = m_app.Now();
  if (!m_newspaperTimeTaken) {
    m_newspaperTimeTaken = true;
    m_newspaperSince = now;
    return;
  }
  if (now - m_newspaperSince <= 500) return;
  m_newspaperTimeTaken = false;
  // Posted, not run here: inside this timer's handler the modal viewer
  // would hold up the timer (palette and moving objects) until it closes.
  m_newspaperDue = true;
  PostCommand(kCmdNewspaper);
}

// Runs the modal newspaper viewer. Timers and commands go on while it is open, so
// m_newspaperRunning turns away a second request that arrives meanwhile.
void CMainWindow::OnNewspaper() {
  if (m_newspaperRunning) return;
  m_newspaperRunning = true;
  // End any drag.
  if (m_frame && m_worldReady) DispatchMouse({plat::ui::MouseKind::kLeftUp, 0, 0, plat::ui::kModShift, false});
  NewspaperServices services;
  services.loop = &m_tk.Loop();
  services.clock = [this] { return m_app.Now(); };
  services.messageBox = [this](const std::string& text, const std::string& caption, Buttons buttons) {
    return m_app.MessageBox(text, caption, buttons);
  };
  services.lockName = m_app.Config().news.lockName;
  // The waiting screen is passed only when a paper is pending for a game being set up. A paper
  // opened from the menu at other times gets null and does not wait.
  RunNewspaper(m_app.Modal(), m_app.NewspaperFolder(), m_newspaperPending ? m_newspaperWait : nullptr,
               std::move(services));
  // Cleared only after the viewer returns. This also drops a pending request that was satisfied by
  // opening the paper from the menu.
  m_newspaperPending = false;
  m_newspaperDue = false;
  m_newspaperTimeTaken = false;
  m_newspaperRunning = false;
}

// The first tick starts the splash clock and paints; later ticks wait until kSplashMs has passed.
// Then the timer ends itself and the client moves on to the server that started it or to the start
// menu.
void CMainWindow::OnTimer1() {
  ++m_ticks;
  CheckNewspaperPending();
  if (!m_timer1) return;
  const uint32_t now = m_app.Now();
  if (!m_splashTimeTaken) {
    m_splashTimeTaken = true;
    m_splashStart = now;
    PaintBackground();
    return;
  }
  if (now - m_splashStart < kSplashMs) return;
  // Cancelled before the next step, because the start menu runs its own modal loop in which a live
  // timer would fire again and open a second menu.
  m_tk.Loop().CancelTimer(m_timer1);
  m_timer1 = 0;
  if (m_startedWithCommandLine) {
    JoinLocalServer();
  } else {
    RunStartDialog();
  }
}

// Shows the start menu until a choice goes through. The handlers return false when the player
// cancels or a step fails, which repaints the splash and offers the menu again. True means the
// program has moved on, even if the game is not connected yet.
int CMainWindow::RunStartDialog() {
  for (;;) {
    // The window can be closed while one of the dialogs is open, so this is checked before each
    // new round.
    if (m_closed) return CStartDlg::kQuit;
    CStartDlg dlg;
    const int choice = m_tk.RunModal(kDlgStart, dlg);
    bool goesOn = true;
    switch (choice) {
      case CStartDlg::kStartNewGame: goesOn = OnStartNewGame(); break;
      case CStartDlg::kEditNewMap: goesOn = OnEditNewMap(); break;
      case CStartDlg::kLoadGame: goesOn = OnLoadGame(); break;
      case CStartDlg::kJoinGame: goesOn = OnJoinGame(); break;
      default:
        m_tk.Loop().Quit(0);
        return CStartDlg::kQuit;
    }
    if (goesOn) return choice;
    PaintBackground();
  }
}

std::string CMainWindow::ProfileName() const {
  return m_app.Profile().GetString("Registration", "Player Name", "Your Name");
}

std::filesystem::path CMainWindow::ServerProgram() const { return m_app.Config().programFolder / "brackhold"; }

// Runs the function at once on the calling thread, so the lambdas passed here may capture locals
// by reference. The lock is recursive, so a caller that already holds it can call this too.
void CMainWindow::UnderCityLock(const std::function<void()>& f) {
  std::lock_guard<std::recursive_mutex> city(m_app.Core().CityLock());
  f();
}

void CMainWindow::BackToStart() {
  // Posted rather than called, so the dialog or watch handler that asked for it returns before the
  // modal start menu opens.
  OnUiThread([this] {
    if (m_closed) return;
    PaintBackground();
    RunStartDialog();
  });
}

namespace {
// The provider's option, when the player chose a peer session.
void AddProvider(std::vector<std::string>& options, const std::optional<plat::peer::Guid>& provider) {
  // No provider means the Internet was chosen, and the server then gets no option for it.
  if (!provider) return;
  options.push_back("-G");
  options.push_back(plat::peer::GuidText(*provider));
}
}  // namespace

// Starts the server program and returns as soon as it is on its way. True does not mean connected:
// WatchServerStarted waits for the notice, and OnServerStarted or AbandonLaunch finishes the job
// later from the event loop.
bool CMainWindow::LaunchLocalServer(const std::vector<std::string>& options) {
  ClientCore& core = m_app.Core();
  if (core.Controller().IsConnected()) {
    m_app.MessageBox("Already Logged In", kAppName, Buttons::kOk);
    return false;
  }
  m_localServer = std::make_unique<LocalServer>();
  std::string error;
  if (!m_localServer->Launch(core, options, ServerProgram(), &error)) {
    m_localServer.reset();
    // rfind with position 0 tests only the beginning, so this asks whether the text starts with
    // the phrase, whatever follows it.
    if (error.rfind("Could Not Connect", 0) == 0) {
      m_app.MessageBox("Could Not Connect", kAppName, Buttons::kOk);
    } else {
      // The program is started by its absolute path; say which and why.
      const std::string prefix = "Server Launch Failed: ";
      // Keeps what follows the prefix: "Server Launch Failed: no such file" leaves "no such file",
      // which is shown after the program's path. Other texts leave it empty and the box shows the
      // bare headline.
      const std::string why = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : std::string();
      m_app.MessageBox("Server Launch Failed" + (why.empty() ? std::string() : "\n\n" + ServerProgram().string() + ": " + why),
                       "Error", Buttons::kOk, Icon::kWarning);
    }
    return false;
  }
  WatchServerStarted();
  return true;
}

// Waits for one of two events, the server's notice or the timeout. Whichever comes first calls
// StopWatchingServer, which cancels the other, so a launch is settled once.
void CMainWindow::WatchServerStarted() {
  StopWatchingServer();
  const int fd = m_localServer ? m_localServer->NoticeFd() : -1;
  if (fd < 0) return;
  // Only the channel made for the server we started carries its notice.
  m_noticeFdWatched = fd;
  m_tk.Loop().WatchFd(fd, plat::EventLoop::kReadable, [this](int, uint32_t events) {
    // Unwatched before anything else, because the handlers below may open a message box whose loop
    // would report the still readable descriptor again.
    StopWatchingServer();
    // An event without the readable bit means that the channel ended or failed before the notice
    // came.
    if (events & plat::EventLoop::kReadable) {
      OnServerStarted();
    } else {
      AbandonLaunch("Server did not start", "Server Error");
    }
  });
  m_serverTimeout = m_tk.Loop().AddTimer(kServerStartMs, false, [this] {
    // The one-shot timer has already fired, so its id is cleared first and StopWatchingServer does
    // not cancel it again.
    m_serverTimeout = 0;
    StopWatchingServer();
    AbandonLaunch("Server did not start", "Server Error");
  });
}

// Can be called when nothing is watched: -1 and 0 mark an empty watch and an empty timer, and both
// are restored here.
void CMainWindow::StopWatchingServer() {
  if (m_noticeFdWatched >= 0) m_tk.Loop().UnwatchFd(m_noticeFdWatched);
  m_noticeFdWatched = -1;
  if (m_serverTimeout) m_tk.Loop().CancelTimer(m_serverTimeout);
  m_serverTimeout = 0;
}

// Undoes a launch that did not get through: stops the watch, gives the server up to 2000 ms to
// stop, ends the core's session, then tells the player. Afterwards the player is returned to where
// the launch began, the map editor or the start menu.
void CMainWindow::AbandonLaunch(const std::string& text, const std::string& caption) {
  StopWatchingServer();
  if (m_localServer) m_localServer->Stop(2000);
  m_localServer.reset();
  m_app.Core().EndSession();
  m_app.MessageBox(text, caption, Buttons::kOk, Icon::kWarning);
  if (m_generateWindow && m_generate && !m_generate->Closed()) return;  // the map editor stays open
  {
    std::lock_guard<std::recursive_mutex> city(m_app.Core().CityLock());
    if (m_view) {
      // Hides the city and makes the idle controller active again, so that repaints show the
      // splash behind the start menu.
      m_view->State().shown = false;
      m_view->SetController(m_idle.get());
    }
  }
  BackToStart();
}

// Completes the launch once the server's notice has arrived. The server must have answered before
// StartSession, since that marks the controller connected and starts the threads that work on the
// game.
void CMainWindow::OnServerStarted() {
  ClientCore& core = m_app.Core();
  // The launch may have been given up between the notice and this call.
  if (!m_localServer) return;
  if (core.Controller().IsConnected()) {
    m_app.MessageBox("Already Logged In", kAppName, Buttons::kOk);
    return;
  }
  // Mapped, our map written into the server's city, the login sent and the
  // server answered (it waits for that answer).
  std::string error;
  if (!m_localServer->WaitForServerStarted(core, m_playerName, 2000, &error)) {
    AbandonLaunch(error.empty() ? "Server did not start" : error, "Server Error");
    return;
  }
  StartSession();
  core.Controller().SetPlayerName(m_playerName);
  core.Controller().SetOnPipeLink(true);
  // The server's end is the game's end: watched through its mutex.
  m_serverProcess = plat::NamedMutex::Open("Server Process Mutex");
  // The first picture of the game before the server goes on.
  const uint64_t seen = m_session ? m_session->FramesPresented() : 0;
  {
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    m_view->State().shown = true;
    m_view->InvalidateAll();
  }
  // Waits after the city lock has been released. The render thread needs that lock to draw, so
  // waiting with it held would run into the time limit.
  if (m_session) m_session->WaitForFrameAfter(seen, kFirstFrameMs);
}

// Asks for the settings first and changes the simulator and the client city only after the last
// dialog was confirmed. A cancel in either dialog returns false and brings back the start menu.
bool CMainWindow::OnStartNewGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kStartNewGame;
  ClientCore& core = m_app.Core();
  // 1, 2. The new city's settings.
  CNewCityDlg city(m_app.Profile(), [this](const std::string& why) { m_app.MessageBox(why, kClientTitle, Buttons::kOk); });
  if (m_app.DoModal(kDlgNewCity, city) != plat::ui::kIdOk) return false;
  m_playerName = city.playerName;
  m_launch.playerName = city.playerName;
  {
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    core.Mirror().SetCityName(city.cityName.c_str());
  }
  // A city named Foo makes Foo.qvx the suggested file name.
  LastFileName() = city.cityName + ".qvx";
  // 3.
  CClientConnectionMethodDlg method(m_tk, InstalledProviders());
  if (m_app.DoModal(kDlgConnectionMethod, method) != plat::ui::kIdOk) return false;
  m_launch.provider = method.GetProviderGuid();
  // 4. The founding story, printed at once.
  core.Simulator().AddStory("founding", m_playerName, {}, {}, {});
  core.Simulator().PublishNewspaper();
  // The timers pick this flag up and open the paper, with the waiting screen, while the server is
  // still starting.
  m_newspaperPending = true;
  // 5, 6. A terrain the client city shows until the server's city replaces it.
  SetRandSeed(m_app.Now());
  // Both generators are seeded from the clock, so that the terrain differs from one run to the
  // next.
  SetShiftSeed(m_app.Now());
  UnderCityLock([&] { core.City().GenerateTerrain(0, 1, 10, 10, 31); });
  // 7, 8.
  std::vector<std::string> options;
  AddProvider(options, m_launch.provider);
  // Option and value are separate entries, so a city name with spaces stays a single argument.
  for (const std::string& v : {std::string("-i"), std::to_string(city.difficulty), std::string("-y"),
                               std::to_string(city.startYear), std::string("-N"), city.cityName, std::string("-g"),
                               std::to_string(g_nSeaLevel)})
    options.push_back(v);
  return LaunchLocalServer(options);
}

// Opens the map editor without blocking and returns true at once, which ends the start menu's
// loop. What follows comes through the hooks: launch starts a server with the edited map,
// backToStart restores the idle view and the menu.
bool CMainWindow::OnEditNewMap() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kEditNewMap;
  ClientCore& core = m_app.Core();
  // 1. The view with the centre controller, no widgets.
  UnderCityLock([&] {
    m_view->SetWidgets(nullptr);
    m_view->SetController(m_center.get());
    m_view->State().shown = true;
  });
  // 2. The map editor over the view.
  m_generateWindow.reset();
  // The hooks capture the window and run later from the editor, so they fetch the core anew
  // instead of keeping this function's local reference.
  CGenerateCityDlg::Hooks hooks;
  hooks.underCityLock = [this](const std::function<void()>& f) { UnderCityLock(f); };
  // Returns false on a cancelled dialog or a failed launch, and the editor stays open with the map
  // as it was. The options are built as for a new game.
  hooks.launch = [this] {
    ClientCore& c = m_app.Core();
    CNewCityDlg city(m_app.Profile(), [this](const std::string& why) { m_app.MessageBox(why, kClientTitle, Buttons::kOk); });
    if (m_app.DoModal(kDlgNewCity, city) != plat::ui::kIdOk) return false;
    m_playerName = city.playerName;
    CClientConnectionMethodDlg method(m_tk, InstalledProviders());
    if (m_app.DoModal(kDlgConnectionMethod, method) != plat::ui::kIdOk) return false;
    c.Simulator().AddStory("founding", m_playerName, {}, {}, {});
    c.Simulator().SignalNews();
    for (int i = 0; i < 6; ++i) c.Simulator().AddStory("generic1");
    c.Simulator().PublishNewspaper();
    {
      std::lock_guard<std::recursive_mutex> mirror(c.Mirror().Mutex());
      c.Mirror().SetCityName(city.cityName.c_str());
    }
    std::vector<std::string> options;
    AddProvider(options, method.GetProviderGuid());
    for (const std::string& v : {std::string("-i"), std::to_string(city.difficulty), std::string("-y"),
                                 std::to_string(city.startYear), std::string("-N"), city.cityName, std::string("-g"),
                                 std::to_string(g_nSeaLevel)})
      options.push_back(v);
    // Marked as launched only once the server is on its way: a cancelled
    // step leaves Cancel its way back to the start menu.
    if (!LaunchLocalServer(options)) return false;
    m_generate->SetLaunched();
    return true;
  };
  // Restores the idle view under the lock first. The menu itself is only posted, so the editor's
  // own handler has finished before it appears.
  hooks.backToStart = [this] {
    UnderCityLock([this] {
      m_view->State().shown = false;
      m_view->SetController(m_idle.get());
    });
    BackToStart();
  };
  m_generate = std::make_unique<CGenerateCityDlg>(core.City(), *m_view, std::move(hooks));
  m_generateWindow = m_tk.CreateModeless(kDlgGenerateCity, *m_generate, m_frame.get());
  // Without a window there is no editor to leave, so what step 1 changed in the view is undone
  // here and the start menu comes back.
  if (!m_generateWindow) {
    m_generate.reset();
    UnderCityLock([this] {
      m_view->State().shown = false;
      m_view->SetController(m_idle.get());
    });
    return false;
  }
  m_generateWindow->SetVisible(true);
  return true;
}

// Loads the save here and also hands its path to a server of our own. Type 3 is a network save
// with its players, type 2 a single-player city; both end in the mirror, which is then copied to
// the client city.
bool CMainWindow::OnLoadGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kLoadGame;
  ClientCore& core = m_app.Core();
  plat::ui::FileDialogSpec spec;
  spec.title = "Load Game";
  spec.defaultExt = "qvx";
  spec.defaultName = LastFileName();
  spec.filter = "Network Edition Files (*.qvx) | *.qvx|Tessalt Files (*.qvt) | *.qvt||";
  spec.mustExist = true;
  // 1.
  const std::optional<std::filesystem::path> chosen = m_tk.FileDialog(spec);
  if (!chosen) return false;
  // The path is passed on to another program, where a relative one would depend on that program's
  // working folder.
  const std::filesystem::path path = std::filesystem::absolute(*chosen);
  // 2.
  const int32_t type = GetSaveFileType(path.c_str());
  // Types 0 and 1 are reported as files that could not be opened; whatever is left outside 2 and 3
  // is an unsupported format.
  if (type == 0 || type == 1) {
    m_app.MessageBox("Could Not Open File For Reading", "File Error", Buttons::kOk, Icon::kWarning);
    return false;
  }
  if (type != 2 && type != 3) {
    m_app.MessageBox("Unsupported File Type", "File Error", Buttons::kOk, Icon::kWarning);
    return false;
  }
  // 3.
  std::string name = ProfileName();
  // An empty name is treated like a cancel, since the name identifies the player in the game.
  if (!CEnterTextDlg::Run(m_app.Modal(), "Enter your name", name, 30) || name.empty()) return false;
  m_playerName = name;
  m_launch.playerName = name;
  // 4.
  CClientConnectionMethodDlg method(m_tk, InstalledProviders());
  if (m_app.DoModal(kDlgConnectionMethod, method) != plat::ui::kIdOk) return false;
  m_launch.provider = method.GetProviderGuid();
  CGameController& controller = core.Controller();
  if (type == 3) {
    // 5. A network save: the players and the city into the mirror.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      m_app.MessageBox("File Error", kClientTitle, Buttons::kOk, Icon::kWarning);
      return false;
    }
    LastFileName() = path.string();
    controller.SetPlayerName(name);
    controller.SetOnPipeLink(true);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    MemoryStream stream(MemoryStream::kGameBlockSize);
    // The size test must come first: for a shorter file the subtraction after it would wrap round
    // to a huge length. A file holding only the header is refused as well, and a write that does
    // not take all the bytes counts as a failed read.
    bool read = bytes.size() > kSaveHeaderSize &&
                stream.Write(bytes.data() + kSaveHeaderSize, uint32_t(bytes.size() - kSaveHeaderSize)) ==
                    bytes.size() - kSaveHeaderSize;
    if (read) {
      stream.Rewind();
      read = controller.SerializeGame(1, &stream) == 1;
    }
    if (!read) {
      // A save that does not read whole is not played half.
      m_app.MessageBox("Could Not Open File For Reading", "File Error", Buttons::kOk, Icon::kWarning);
      return false;
    }
    bool full = false;
    {
      std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
      const auto& players = core.Game().GetPlayers();
      // The game is full with four players, unless one of them has exactly the name entered. Then
      // the player takes that place again.
      full = players.size() >= 4;
      for (CPlayer* p : players)
        if (p->GetName() == name) full = false;
    }
    if (full) {
      m_app.MessageBox("Sorry, this game is full.  Please select one of the pre-existing players.  Exiting.",
                       kClientTitle, Buttons::kOk, Icon::kWarning);
      m_tk.Loop().Quit(0);
      // Returns true although no game starts: the loop has been told to quit, and false would open
      // the start menu once more.
      return true;
    }
  } else {
    // 6. A single-player city.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      m_app.MessageBox("Error Opening File", "File Error", Buttons::kOk, Icon::kWarning);
      return false;
    }
    int32_t ok = 0;
    {
      std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
      // The mirror lock keeps other users of the mirror out while its contents are replaced.
      ok = core.Mirror().LoadCityFile(f, path.c_str());
    }
    // Closed before the result is looked at, so the failure path does not leak the file.
    std::fclose(f);
    if (!ok) {
      m_app.MessageBox("Could Not Open File For Reading", "File Error", Buttons::kOk, Icon::kWarning);
      return false;
    }
  }
  {
    // The copy reads the mirror and writes the client city, so both locks are needed, city first.
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    core.Mirror().CopyToLocal();
  }
  // 7.
  core.Simulator().PublishNewspaper();
  m_newspaperPending = true;
  // 8.
  std::vector<std::string> options;
  AddProvider(options, m_launch.provider);
  // The server gets the path and not the loaded data, so the file must still be there when it
  // starts.
  options.push_back("-s");
  options.push_back(path.string());
  return LaunchLocalServer(options);
}

// Joins a server elsewhere, over the Internet or in a peer session. Unlike the launching choices
// it stays here until the city has been downloaded, so true means the game is on screen and false
// that the link is gone again.
bool CMainWindow::OnJoinGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kJoinGame;
  ClientCore& core = m_app.Core();
  CGameController& controller = core.Controller();
  if (controller.IsConnected()) return false;
  // 1.
  CClientConnectionMethodDlg method(m_tk, InstalledProviders());
  if (m_app.DoModal(kDlgConnectionMethod, method) != plat::ui::kIdOk) return false;
  m_launch.provider = method.GetProviderGuid();
  std::string name = ProfileName();
  std::unique_ptr<ClientMgr> mgr;
  // An empty provider selects the Internet; a peer session needs one.
  if (!m_launch.provider) {
    // 2. The Internet: the server's address and the player's name.
    CLogInDlg login(m_app.Profile());
    if (m_app.DoModal(kDlgLogIn, login) != plat::ui::kIdOk) return false;
    m_launch.host = login.host;
    m_launch.playerName = login.playerName;
    name = login.playerName;
    auto tcp = std::make_unique<NPClientMgr>();
    if (tcp->Init(new ClientConnectionSink(&controller), this) != NET_OK ||
        tcp->Connect(login.host.c_str()) != NET_OK) {
      // The manager has not been given to the core yet, so it is shut down here; the unique
      // pointer then frees it.
      tcp->Shutdown();
      m_app.MessageBox("Could Not Connect", kAppName, Buttons::kOk);
      return false;
    }
    mgr = std::move(tcp);
  } else {
    // 3. A peer session: the name, then the session (Select Session).
    if (!CEnterTextDlg::Run(m_app.Modal(), "Enter your name", name, 30) || name.empty()) return false;
    m_launch.playerName = name;
    // The manager gets this callback to let the player pick a session. The shared pointer inside
    // has a deleter that does nothing, because the session belongs to the manager and must survive
    // the dialog.
    SessionChooser chooser = [this](plat::peer::PeerSession& session, plat::peer::SessionDesc* desc) {
      // The dialog's enumeration uses the manager's own session object.
      std::shared_ptr<plat::peer::PeerSession> view(&session, [](plat::peer::PeerSession*) {});
      const bool chosen = CSelectSessionDlg::Run(m_app.Modal(), m_tk.Loop(), PeerSessionSource(view), desc) == 1;
      if (chosen) m_launch.sessionId = desc->sessionId;
      return chosen;
    };
    auto peer = std::make_unique<DPClientMgr>(*m_launch.provider, std::move(chooser));
    if (peer->Init(new ClientConnectionSink(&controller), this) != NET_OK) {
      peer->Shutdown();
      m_app.MessageBox("Failed to connect.", kAppName, Buttons::kOk);
      return false;
    }
    mgr = std::move(peer);
  }
  // 4. The manager is the game's; the login goes out with what is queued.
  m_playerName = name;
  // The core must own the link before SendLogin, since the login goes out through it.
  core.StartSession(std::move(mgr));
  controller.SetPlayerName(name);
  // False here, because this server is reached over a network; the paths with a server on this
  // machine set it to true.
  controller.SetOnPipeLink(false);
  controller.SendLogin(name);
  core.SendToServer(nullptr);
  // 5, 6.
  StartSession();
  if (m_frame) {
    int cw = 0, ch = 0;
    m_frame->ClientSize(&cw, &ch);
    CBitmapSurface black(cw, ch, m_splashPalette);
    black.FillRect(black.NearestIndex(0x000000), 0, 0, cw, ch);
    black.BlitToWindow(*m_view, 0, 0);
  }
  // 7.
  if (!RunLoginProgress()) {
    // Reached after a cancel or a lost link. The threads and timer were already started above, so
    // the whole session is taken down before the menu returns.
    EndSession();
    return false;
  }
  // Shown only now, after the download is complete, so that a half-filled city is not drawn.
  UnderCityLock([this] {
    m_view->State().shown = true;
    m_view->InvalidateAll();
  });
  return true;
}

namespace {
// Polled by the progress dialog, so the state is read afresh on each call and nothing is cached.
class LoginProgress : public ILoginProgressSource {
 public:
  explicit LoginProgress(ClientCore& core) : m_core(core) {}
  double Progress() override { return m_core.Controller().GetDownloadProgress(); }
  std::string StatusText() override { return Progress() <= 0 ? "Contacting Server..." : "Getting City Data"; }
  // Both the controller and the manager must agree. A link that was marked closed ends the wait
  // even while the controller still counts as connected.
  bool StillConnecting() override {
    if (!m_core.Controller().IsConnected()) return false;
    ClientMgr* mgr = m_core.ConnMgr();
    return mgr && !mgr->IsClosed();
  }

 private:
  ClientCore& m_core;
};
}  // namespace

bool CMainWindow::RunLoginProgress() {
  LoginProgress source(m_app.Core());
  CLoginProgressDlg dialog(m_tk.Loop(), source);
  // Every result other than completion, be it a cancel or a lost link, is a failure that the
  // caller cleans up.
  if (m_app.DoModal(kDlgLoginProgress, dialog) != CLoginProgressDlg::kCompleted) return false;
  {
    // The update thread replays months on the mirror the paper reads.
    std::lock_guard<std::recursive_mutex> mirror(m_app.Core().Mirror().Mutex());
    m_app.Core().Simulator().PublishNewspaper();
  }
  m_newspaperPending = true;
  return true;
}

// The path for a client that its server started. There is no launch and no start menu: the server
// has already published its city and left two pipe ends, whose numbers come from the command line.
void CMainWindow::JoinLocalServer() {
  m_launch = LaunchChoice{};
  ClientCore& core = m_app.Core();
  CGameController& controller = core.Controller();
  // 1.
  if (controller.IsConnected()) {
    m_app.MessageBox("Already Logged In", kAppName, Buttons::kOk);
    return;
  }
  // 2. The server that started us holds its mutex while it runs.
  m_serverProcess = plat::NamedMutex::Open("Server Process Mutex");
  if (!m_serverProcess) {
    m_app.MessageBox("Server not running", "Server Error", Buttons::kOk, Icon::kWarning);
    m_tk.Loop().Quit(0);
    return;
  }
  // 3. The published city and the players' blocks.
  bool mapped = false;
  {
    // The one place that holds all three locks, in the order city, mirror, aux. Code that needs
    // several of them must keep to this order or risk a deadlock.
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    mapped = core.Mirror().MapSharedSections();
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    for (CPlayer* p : core.Game().GetPlayers()) p->MapSharedBlock();
  }
  // 5. The pipe link the server handed down: read end -D, write end -E.
  const ClientCommandLine& cl = m_app.CommandLine();
  auto link = std::make_unique<PPClientMgr>(cl.linkD, cl.linkE, core.Config().pipeNames);
  // When the mapping failed, the link is not even initialised, because a game without the shared
  // city could not run.
  if (!mapped || link->Init(new ClientConnectionSink(&controller), this) != NET_OK) {
    link->Shutdown();
    // Dropped so that the idle update does not watch the end of a server this client has not
    // joined.
    m_serverProcess.reset();
    m_app.MessageBox("Could Not Connect", kAppName, Buttons::kOk);
    PaintBackground();
    RunStartDialog();
    return;
  }
  // 6.
  m_playerName = cl.playerName;
  core.StartSession(std::move(link));
  controller.SetPlayerName(m_playerName);
  controller.SetOnPipeLink(true);
  controller.SendLogin(m_playerName);
  StartSession();
  // Fills the client city from the mirror before the view is shown, so the first frame already has
  // the server's city.
  core.RefreshCityFromMirror();
  const uint64_t seen = m_session ? m_session->FramesPresented() : 0;
  UnderCityLock([this] {
    m_view->State().shown = true;
    m_view->InvalidateAll();
  });
  // Bounded by kFirstFrameMs, so a slow first frame delays the newspaper but does not hang the
  // client.
  if (m_session) m_session->WaitForFrameAfter(seen, kFirstFrameMs);
  {
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    core.Simulator().PublishNewspaper();
  }
  m_newspaperPending = true;
}


void CMainWindow::StartHelp() {
  const std::filesystem::path viewer = m_app.Config().programFolder / "orvanehelp";
  std::string error;
  pid_t pid = -1;
  if (std::filesystem::is_regular_file(viewer)) pid = plat::StartProgramAt(viewer, {}, {}, &error);
  if (pid < 0) {
    m_app.MessageBox("Could Not Launch Help\n\nNo help viewer is installed: " + viewer.string() + " is missing.",
                     "Error", Buttons::kOk, Icon::kWarning);
    return;
  }
  // Not waited for; only reaped when it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void CMainWindow::AddCheatMenu() {
  // Added once; a second request finds m_cheatMode set and leaves the menu bar alone. The query
  // dialog reads the same flag through the tool services.
  if (m_cheatMode || !m_frame) return;
  m_cheatMode = true;
  std::vector<plat::ui::MenuItem> items(3);
  items[0].text = "Show Cost Database";
  items[0].id = kCmdShowCostDatabase;
  items[0].checkable = true;
  items[1].text = "Add All Gifts";
  items[1].id = kCmdAddAllGifts;
  items[2].text = "Add All Inventions";
  items[2].id = kCmdAddAllInventions;
  m_frame->AppendMenu("Cheat", items);
}

// --- the game session -----------------------------------------------------------

int32_t CPlayController::OnMouseDown(int32_t x, int32_t y, int32_t) {
  if (!m_view) return 0;
  // The render thread draws the centred view.
  std::lock_guard<std::recursive_mutex> city(m_app.Core().CityLock());
  m_view->CenterOn(x, y);
  return 0;
}

// Gathers the three states on which menus and redraws depend. They are read at the time of the
// call, so the result should not be kept.
GameStatus CMainWindow::Game() const {
  GameStatus g;
  g.controllerExists = m_worldReady;
  g.connected = m_app.Core().Controller().IsConnected();
  g.loggedIn = m_app.Core().Controller().LoggedIn();
  return g;
}

// Turns a connected link into a running game, whichever path made the connection. The controller
// is marked connected before the timer and the threads start, since OnTimer2 does nothing while it
// is not.
void CMainWindow::StartSession() {
  if (!m_view) return;
  ClientCore& core = m_app.Core();
  // 1. The game's controller takes the view, with its overlays (the map
  // editor of Edit New Map took them away).
  UnderCityLock([this] {
    m_view->SetController(m_gameView);
    if (m_tools) m_tools->SetView(m_view.get());
  });
  // 2.
  core.Controller().SetConnected(true);
  // 3. The frame timer.
  if (!m_timer2) m_timer2 = m_tk.Loop().AddTimer(kTimerMs, true, [this] { OnTimer2(); });
  // 4.
  StartThreads();
  // 5, 6. Cell (64, 64) in the middle, the centre tool (the game's first tool).
  UnderCityLock([this] {
    // Finds where the cell lies on screen now and moves the view so that this point becomes the
    // centre.
    const ViewPoint p = m_view->MapToScreen(64, 64);
    m_view->CenterOn(p.x, p.y);
  });
  // Skipped when another controller was installed in place of the window's own tools.
  if (m_tools && m_gameView == m_tools.get()) {
    // The render thread draws the tool's highlight from the same state.
    UnderCityLock([&] {
      m_tools->SetPlayerName(core.Controller().PlayerName());
      m_tools->ShowFunds(core.City().GetFunds());
      m_tools->SelectTool(TOOL_CENTER);
    });
  }
  if (m_idleUpdate) m_idleUpdate->Reset();
}

void CMainWindow::StartThreads() {
  // One session at a time: a second call while the threads run changes nothing.
  if (m_session || !m_view) return;
  GameSession::Timing timing;
  timing.clock = [this] { return m_app.Now(); };
  m_session = std::make_unique<GameSession>(m_app.Core(), *m_view, timing);
  // Set before Start, because the render thread may call it as soon as it runs.
  m_session->drawToolHighlight = m_toolHighlight;
  m_session->Start();
}

// Does not return while a thread still runs, because the callers go on to free the view and
// surfaces those threads use. After the first timeout the player is told which threads are stuck,
// and the stop is tried again until it succeeds.
bool CMainWindow::StopThreads() {
  if (!m_session) return true;
  std::vector<std::string> stuck;
  if (!m_session->Stop(kStopThreadsMs, &stuck)) {
    std::string names;
    // Joins the names for the message: two stuck threads X and Y read "X and Y".
    for (const std::string& n : stuck) names += (names.empty() ? "" : " and ") + n;
    plat::Trace("CMainWindow: the %s thread did not stop within %u ms\n", names.c_str(), unsigned(kStopThreadsMs));
    m_app.MessageBox("The game's " + names + " thread did not stop in time.  The game waits for it.", kClientTitle,
                     Buttons::kOk, Icon::kWarning);
    while (!m_session->Stop(kStopThreadsMs, &stuck)) {
    }
  }
  m_session.reset();
  return true;
}

// Takes a session down, threads first, so that nothing draws or reads messages while the
// controller, the timer and the link go. It also runs without a session, since a failed launch or
// closing the window may call it then.
void CMainWindow::EndSession() {
  // 1.
  StopThreads();
  // 2, 3.
  if (m_view) UnderCityLock([this] { m_view->SetController(m_idle.get()); });
  m_app.Core().Controller().SetConnected(false);
  // 4.
  if (m_timer2) m_tk.Loop().CancelTimer(m_timer2);
  m_timer2 = 0;
  // Otherwise a session ended with the button down would start the next one with its moving
  // objects standing still.
  m_buttonHeld = false;
  // 5. The link shut down and gone.
  m_app.Core().EndSession();
  // With the mutex gone, the idle host reports no local server.
  m_serverProcess.reset();
}

// The game's frame tick. It checks for the newspaper as well, because the start timer has ended by
// the time a game runs.
void CMainWindow::OnTimer2() {
  CheckNewspaperPending();
  if (!m_app.Core().Controller().IsConnected()) return;
  if (m_session) m_session->OnFrameTimer(m_buttonHeld);
  CyclePalette();
}


void CMainWindow::OnIdleUpdate() {
  if (m_idleUpdate && !m_closed) m_idleUpdate->Run(m_app.Now());
}


// --- palette animation ----------------------------------------------------------

void CMainWindow::RotatePaletteRange(int which) {
  if (which == 1) {
    // Works from a copy, since the sources would otherwise be overwritten during the loop:
    // position 7 takes the old colour of 0, which by then already holds the colour of 1.
    const auto old = m_cycleA;
    for (int i = 0; i < kCycleACount; ++i) {
      m_cycleA[i] = old[kRotateA[i]];
      // The quad lists blue first and the entry red first, hence the swapped order. m_scratch is
      // filled from 0, and CyclePalette supplies the real first index.
      m_scratch[i] = PaletteQuad{m_cycleA[i].blue, m_cycleA[i].green, m_cycleA[i].red, kQuadAnimated};
    }
  } else {
    const auto old = m_cycleB;
    for (int i = 0; i < kCycleBCount; ++i) {
      m_cycleB[i] = old[kRotateB[i]];
      m_scratch[i] = PaletteQuad{m_cycleB[i].blue, m_cycleB[i].green, m_cycleB[i].red, kQuadAnimated};
    }
  }
}

void CMainWindow::CyclePalette() {
  const uint32_t now = m_app.Now();
  // Ticks that come too close together are dropped. The unsigned difference stays right when the
  // clock wraps.
  if (now - m_lastPaletteStep < kTimerMs) return;
  m_lastPaletteStep = now;
  auto step = [&](int which, int first, int count) {
    RotatePaletteRange(which);
    // The render thread presents from these surfaces.
    std::lock_guard<std::recursive_mutex> city(m_app.Core().CityLock());
    if (m_windowSurface) m_windowSurface->SetColours(first, count, m_scratch.data());
    if (m_view && m_view->ViewSurface()) m_view->ViewSurface()->SetColours(first, count, m_scratch.data());
    // The window shows the new colours without a new picture.
    if (m_view) m_view->AnimatePalette(first, count, m_scratch.data());
  };
  // After a step the counter is set to 0 and raised to 1 below, so range A moves on every fifth
  // pass. Range B, with its limit of 30, moves on every thirtieth.
  if (m_stepCounterA == 5) {
    step(1, kCycleAFirst, kCycleACount);
    m_stepCounterA = 0;
  }
  if (m_stepCounterB == 30) {
    step(0, kCycleBFirst, kCycleBCount);
    m_stepCounterB = 0;
  }
  ++m_stepCounterA;
  ++m_stepCounterB;
}

// --- window messages ------------------------------------------------------------

void CMainWindow::OnMenuOpen(plat::ui::Frame& f) {
  // The menu's state is worked out each time it opens, so code that changes a switch need not
  // touch the menu itself.
  const GameStatus game = Game();
  MenuState s;
  s.controllerExists = game.controllerExists;
  s.connected = game.connected;
  s.loggedIn = game.loggedIn;
  s.music = m_app.Audio().MusicSwitch() != 0;
  s.sound = m_app.Audio().SoundSwitch() != 0;
  s.infoWindowOpen = m_info && m_info->HasWindow();
  s.chatWindowOpen = m_chat && m_chat->HasWindow();
  s.costDatabaseShown = m_costDb && m_costDb->IsVisible();
  s.debugWindowShown = m_app.DebugWindow() && m_app.DebugWindow()->IsShown();
  s.autoBudget = m_app.Core().Controller().AutoBudget();
  s.autoGoto = m_app.Core().Controller().AutoGoto();
  UnderCityLock([&] { s.disastersAllowed = m_app.Core().City().m_bDisastersEnabled != 0; });
  for (const MenuRule& r : MenuRules(s)) {
    // A rule may set the enabled state, the check mark or both; an unset value leaves the item as
    // it is.
    if (r.enabled) f.EnableMenuItem(r.id, *r.enabled);
    if (r.checked) f.CheckMenuItem(r.id, *r.checked);
  }
}

// Serves menu choices, posted commands and the idle update's save alike. Commands about the window
// and its helper windows are handled here; other ids go to MainCommands.
void CMainWindow::OnCommand(plat::ui::Frame&, int id) {
  switch (id) {
    case kCmdMusic: m_app.Audio().SetMusic(m_app.Audio().MusicSwitch() ? 0 : 1); break;
    case kCmdSound: m_app.Audio().SetSoundSwitch(m_app.Audio().SoundSwitch() ? 0 : 1); break;
    case kCmdHelp: StartHelp(); break;
    case kCmdNewspaper: OnNewspaper(); break;
    case kCmdAbout: OnAbout(); break;
    case kCmdChat:
      if (m_chat) m_chat->Toggle();
      break;
    case kCmdCityInfo:
      if (m_info) m_info->Toggle();
      break;
    case kCmdShowCostDatabase:
      if (m_costDb) m_costDb->Show(!m_costDb->IsVisible());
      break;
    case kCmdDebugWindow:
      if (CDebugWindow* debug = m_app.DebugWindow()) debug->Show(!debug->IsShown());
      break;
    case kCmdExit:
      if (m_frame) m_frame->Close();
      break;
    default:
      if (m_commands) m_commands->Run(id);
      break;
  }
}

// Gives MainCommands its access to the window. The callbacks capture the window and read its
// members when called, so they see later changes.
CommandHost CMainWindow::CommandHostOf() {
  CommandHost h;
  h.core = &m_app.Core();
  h.tk = &m_tk;
  h.modal = m_app.Modal();
  h.messageBox = [this](const std::string& text, const std::string& caption, Buttons b, Icon icon) {
    return m_app.MessageBox(text, caption, b, icon);
  };
  h.minimised = [this] { return m_minimized; };
  h.endDrag = [this] {
    if (m_frame && m_worldReady) DispatchMouse({plat::ui::MouseKind::kLeftUp, 0, 0, plat::ui::kModShift, false});
  };
  h.loadTileSet = [this](const std::filesystem::path& file) {
    if (!m_app.TileDatabase()) return false;
    int loaded = 0;
    // Loaded under the city lock, so that the render thread does not draw tiles while the set is
    // being replaced.
    UnderCityLock([&] { loaded = m_app.TileDatabase()->LoadTileSet(file.string()); });
    return loaded != 0;
  };
  h.redrawAll = [this] {
    if (!m_view) return;
    // With a game the render thread draws the dirty view; before one the
    // window shows the splash at once.
    UnderCityLock([this] { m_view->InvalidateAll(); });
    if (!Game().Running()) PaintBackground();
  };
  h.ordinances = [this] {
    if (m_commands) m_commands->Ordinances();
  };
  h.busyCursor = [this](bool on) { m_tk.SetBusyCursor(on); };
  // Wall-clock seconds, unlike the millisecond clock that the timers here take from the
  // application.
  h.now = [] { return uint32_t(std::time(nullptr)); };
  h.colours = m_paletteData.data();
  h.dataDir = m_app.Config().dataFolder;
  return h;
}

void CMainWindow::OnClose(plat::ui::Frame&) {
  if (m_closed) return;
  // Set at once and not in the posted task, so that the start menu's loop and the idle update stop
  // straight away.
  m_closed = true;
  // The frame is still in its own handler: everything goes once it returns.
  m_tk.Loop().Post([this] {
    CloseAll();
    m_tk.Loop().Quit(0);
  });
}

// Tears down in order of use. The alive flag goes first, so tasks still queued through OnUiThread
// do nothing, and the threads and the link go before the objects they work on.
void CMainWindow::CloseAll() {
  m_closed = true;
  *m_alive = false;
  if (m_timer1) {
    m_tk.Loop().CancelTimer(m_timer1);
    m_timer1 = 0;
  }
  // 1, 2. The threads, then the link.
  StopWatchingServer();
  if (m_worldReady) EndSession();
  m_localServer.reset();
  m_tk.Loop().SetIdle(0, nullptr);
  m_generateWindow.reset();
  m_generate.reset();
  // The view is told to forget the moving objects before they are freed.
  if (m_view) m_view->SetMovingObjects(nullptr);
  m_sprites.reset();
  m_idleUpdate.reset();
  m_idleHost.reset();
  // Cleared only when it points to the window's own object, which goes next. One installed from
  // outside is left in place.
  if (m_newspaperWait == m_newspaperWaitImpl.get()) m_newspaperWait = nullptr;
  m_newspaperWaitImpl.reset();
  if (m_frame && m_frame->HasCapture()) m_frame->ReleaseMouse();
  // EndSession has made the idle controller active, so the view no longer points to the tools. The
  // idle controller goes after the view for the same reason.
  m_tools.reset();
  m_view.reset();
  m_idle.reset();
  m_play.reset();
  m_center.reset();
  // The view was given a plain pointer to this surface, so the surface outlives it.
  m_windowSurface.reset();
  if (m_costDb) m_costDb->DestroyWindow();
  m_costDb.reset();
  m_info.reset();
  m_chat.reset();
  m_splash.reset();
  // Parent of the windows released above, so it goes after them.
  m_frame.reset();
  m_processMutex.reset();
}

void CMainWindow::OnSize(plat::ui::Frame&, plat::ui::SizeKind kind, int width, int height) {
  if (m_view && m_worldReady && kind != plat::ui::SizeKind::kMinimized) {
    // The render thread presents from the surface, so the exchange happens under the lock. The
    // view gets the new surface before the move frees the old one, and so does not point to freed
    // memory.
    m_app.LockCity();
    auto fresh = std::make_unique<CBitmapSurface>(*m_view, width + 8, height + 8, EntriesOf(m_paletteData).data(),
                                                  m_view->Palette());
    m_view->SetWindowSurface(fresh.get());
    m_windowSurface = std::move(fresh);
    m_view->OnSize(width, height);
    m_view->InvalidateAll();
    m_app.UnlockCity();
  }
  GameAudio& audio = m_app.Audio();
  if (kind == plat::ui::SizeKind::kMinimized) {
    // Only the first minimise message saves the switches. A repeat would otherwise store the zeros
    // set just below, and the sound would stay off after restoring.
    if (!m_minimized) {
      m_minimized = true;
      m_savedMusic = audio.MusicSwitch();
      m_savedSound = audio.SoundSwitch();
      audio.SetMusic(0);
      audio.SetSoundSwitch(0);
    }
  } else if (m_minimized) {
    m_minimized = false;
    audio.SetSoundSwitch(m_savedSound);
    // Music that was off before minimising stays off, so it is restarted only when the saved
    // switch says so.
    if (m_savedMusic) audio.SetMusic(1);
  }
}

void CMainWindow::OnPaint(plat::ui::Frame&) {
  if (!m_view || !m_worldReady) return;
  // A controller other than the idle one means that the city or the map editor has the view, so
  // the current picture is shown again under the lock.
  if (m_view->ActiveController() != m_idle.get()) {
    m_app.LockCity();
    m_view->Present();
    m_app.UnlockCity();
  } else {
    PaintBackground();
  }
}

// Sends a mouse event to the view's active controller, which may be null. It uses m_frame without
// a test, so callers check it first. OnNewspaper and OnNetNotice also feed in a made-up left
// release to end a drag before a modal box takes over the mouse.
void CMainWindow::DispatchMouse(const plat::ui::MouseEvent& e) {
  CController* c = m_view ? m_view->ActiveController() : nullptr;
  const int32_t flags = MouseFlags(e.mods);
  switch (e.kind) {
    case plat::ui::MouseKind::kLeftDown:
      // With the mouse captured, the release arrives even when it happens outside the window, so
      // m_buttonHeld does not stay set.
      m_frame->CaptureMouse();
      // The moving objects stand while the button is held over the view.
      m_buttonHeld = true;
      if (c) c->OnMouseDown(e.x, e.y, flags);
      // The click may have moved the view or changed the city, and an open info window has to
      // follow.
      if (m_info && m_info->HasWindow()) m_info->Invalidate();
      break;
    case plat::ui::MouseKind::kLeftUp:
      m_frame->ReleaseMouse();
      m_buttonHeld = false;
      if (c) c->OnMouseUp(e.x, e.y, flags);
      break;
    case plat::ui::MouseKind::kMove:
      m_frame->SetCursor(m_view ? m_view->CurrentCursor() : m_cursor);
      if (c) c->OnMouseMove(e.x, e.y, flags);
      break;
    case plat::ui::MouseKind::kRightDown:
      // The game's controller centres the view on the point.
      if (m_tools && c == m_tools.get()) m_tools->CenterAt(e.x, e.y);
      if (m_info && m_info->HasWindow()) m_info->Invalidate();
      break;
    case plat::ui::MouseKind::kRightUp: break;
  }
}

void CMainWindow::OnMouse(plat::ui::Frame&, const plat::ui::MouseEvent& e) {
  if (!m_worldReady || !m_frame) return;
  DispatchMouse(e);
}

void CMainWindow::OnKey(plat::ui::Frame&, const plat::ui::KeyEvent& e) {
  // These keys work with or without a game, as neither help nor the about box needs one.
  if ((e.key >= '1' && e.key <= '4') || e.key == plat::ui::kKeyF1) {
    StartHelp();
  } else if (e.key == 'V') {
    OnAbout();
  }
}

// --- the client core's port -----------------------------------------------------

void CMainWindow::OnUiThread(std::function<void()> task) {
  // Can be called from other threads. The weak pointer covers a window that has been destroyed,
  // the flag one whose CloseAll has run while the object still exists; in both cases the task is
  // dropped.
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([alive, task = std::move(task)] {
    auto a = alive.lock();
    if (a && *a) task();
  });
}

namespace {
plat::ui::Buttons BoxButtons(uint32_t flags) {
  // The low four bits of the flags choose the buttons and the next four the icon. Buttons other
  // than yes/no fall back to a plain OK, unknown icons to none.
  return (flags & 0x0F) == client::kBoxYesNo ? plat::ui::Buttons::kYesNo : plat::ui::Buttons::kOk;
}
plat::ui::Icon BoxIcon(uint32_t flags) {
  switch (flags & 0xF0) {
    case client::kBoxExclamation: return plat::ui::Icon::kWarning;
    case client::kBoxInformation: return plat::ui::Icon::kInfo;
    default: return plat::ui::Icon::kNone;
  }
}
}  // namespace

void CMainWindow::PostNetNotice(client::NetNotice notice) {
  // The notice is moved into the task, so it does not depend on the caller's copy when the loop
  // gets to it.
  OnUiThread([this, notice = std::move(notice)] { OnNetNotice(notice); });
}

namespace {
// What a contract's kind provides, and what it is received in exchange for.
std::string KindText(uint16_t kind, int32_t amount, bool exchange) {
  static const char* const kNames[] = {"power", "schools", "fire protection", "police protection",
                                       "medical facilities"};
  std::string text;
  // Kinds 2 to 6 index the table after subtracting 2, so 2 is power and 6 medical facilities. Kind
  // 7 is money and the only one that uses the amount: 500 gives "$500 per month".
  if (kind >= 2 && kind <= 6) {
    text = kNames[kind - 2];
  } else if (kind == 7) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "financial consideration in the amount of $%d per month", int(amount));
    text = buf;
  } else {
    text = "an unknown service";  // a kind no table names
  }
  return exchange ? text + "." : text;
}
// Reads the low byte first: 0x34 followed by 0x12 gives 0x1234. The offset is not checked, so both
// bytes must lie inside the record.
uint16_t U16(const client::ContractRecord& r, size_t at) { return uint16_t(r[at] | (r[at + 1] << 8)); }
int32_t I32(const client::ContractRecord& r, size_t at) {
  // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
  // overflow a signed int. Such values come out negative.
  return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24);
}
}  // namespace

std::string ContractAnswerText(const client::ContractRecord& record, const std::string& otherName, bool accepted) {
  // The record holds the offered kind at byte 6 with its amount at 8, and the kind asked in return
  // at 14 with its amount at 16.
  const std::string offer = "Your offer to provide " + KindText(U16(record, 6), I32(record, 8), false) + " to " +
                            otherName + " in exchange for " + KindText(U16(record, 14), I32(record, 16), true);
  return offer + (accepted ? " has been accepted." : " has been refused.");
}

void CMainWindow::SendCommandBody(uint32_t type, const void* body, uint32_t length) {
  m_app.Core().Controller().SendCommand(type, length, body);
}

// Runs on the interface thread, one case for each notice code. A payload of the wrong type leaves
// its pointer null and most cases then do nothing; the text notices show an empty message instead.
// Apart from the logout, notices open no box while the window is minimised.
void CMainWindow::OnNetNotice(const client::NetNotice& notice) {
  // 1. Any drag ends first.
  if (m_worldReady && m_frame) DispatchMouse({plat::ui::MouseKind::kLeftUp, 0, 0, plat::ui::kModShift, false});
  const std::string* text = std::get_if<std::string>(&notice.payload);
  const client::ContractRecord* record = std::get_if<client::ContractRecord>(&notice.payload);
  const client::Ballot* ballot = std::get_if<client::Ballot>(&notice.payload);
  switch (notice.code) {
    case client::kNoticeContractOffer:
      if (!record) break;
      // Refused at once while minimised; otherwise the player answers.
      if (!m_minimized && RunContractOffer(*record) == plat::ui::kIdOk) {
        SendCommandBody(128, record->data(), uint32_t(record->size()));
      } else {
        SendCommandBody(140, record->data(), uint32_t(record->size()));
      }
      break;
    case client::kNoticeOpenPolls:
      if (!ballot || m_minimized) break;
      // No value means the vote was closed without an answer, and then no ballot is sent.
      if (const std::optional<uint32_t> mask = RunOrdinancesVote(ballot->mask, ballot->value)) {
        uint8_t body[4];
        std::memcpy(body, &*mask, 4);
        SendCommandBody(132, body, 4);
      }
      break;
    case client::kNoticeVoteResults:
      // Seen only; the results send no ballot.
      if (ballot && !m_minimized) ShowVoteResults(ballot->mask);
      break;
    case client::kNoticeContractAccepted:
    case client::kNoticeContractRefused: {
      if (!record || m_minimized) break;
      // Only the low byte of the 16-bit field names the player: 0x0102 gives player 2.
      const uint8_t other = uint8_t(U16(*record, 12));
      std::string name = "a player no longer in the game";
      {
        // The name is copied and the lock released before the box opens, so other threads are not
        // held up until the player clicks.
        std::lock_guard<std::recursive_mutex> aux(m_app.Core().AuxLock());
        PlayerList& game = m_app.Core().Game();
        if (other >= 1 && other <= 4 && game.HasPlayer(other)) name = game.GetPlayerByNumber(other)->GetName();
      }
      m_app.MessageBox(ContractAnswerText(*record, name, notice.code == client::kNoticeContractAccepted), kClientTitle,
                       Buttons::kOk);
      break;
    }
    case client::kNoticeLoggedOut: {
      m_app.MessageBox(text ? *text : std::string(), "Logged Out", Buttons::kOk);
      // The next idle update ends the program (no link: nothing to mark).
      if (ClientMgr* mgr = m_app.Core().ConnMgr()) mgr->MarkClosed();
      break;
    }
    case client::kNoticeNetworkMessage:
      if (!m_minimized) m_app.MessageBox(text ? *text : std::string(), "Network Message", Buttons::kOk);
      break;
    default: break;
  }
}

void CMainWindow::PostMessageBox(std::string text, std::string caption, uint32_t flags) {
  OnUiThread([this, text = std::move(text), caption = std::move(caption), flags] {
    m_app.MessageBox(text, caption, BoxButtons(flags), BoxIcon(flags));
  });
}

void CMainWindow::PostCommand(uint32_t id) {
  // Goes through the event loop, so the command runs after the current handler and can be
  // requested from other threads. The frame is checked then, as it may be gone by that time.
  OnUiThread([this, id] {
    if (m_frame) OnCommand(*m_frame, static_cast<int>(id));
  });
}

// The two coordinates are part of the interface but have no use here. The view is tested inside
// the task, because it may be destroyed before the task runs.
void CMainWindow::PostEffect(client::ViewEffect effect, int32_t, int32_t) {
  OnUiThread([this, effect] {
    if (!m_view) return;
    switch (effect) {
      case client::ViewEffect::kEarthquake:
        if (m_tools) {
          m_tools->OnEarthquakeEffect();
        } else {
          m_app.Audio().PlaySound(204);
          m_view->Shake();
        }
        break;
      case client::ViewEffect::kHurricane: m_app.Audio().PlaySound(202); break;
      case client::ViewEffect::kAutoGoto:
        if (m_tools) m_tools->AutoGoto();
        break;
      case client::ViewEffect::kRewards:
        if (m_tools) m_tools->ApplyRewards();
        break;
      case client::ViewEffect::kRedrawAll:
        m_app.LockCity();
        m_view->InvalidateAll();
        m_app.UnlockCity();
        break;
      default: break;
    }
  });
}

void CMainWindow::ShowFunds(int32_t funds) {
  // Stored at once on the caller's thread, while the display follows when the posted task runs.
  m_shownFunds = funds;
  OnUiThread([this, funds] {
    if (m_tools) m_tools->ShowFunds(funds);
  });
}

// Gives the tools sounds, dialogs, cursor and mouse capture as callbacks, so they need not know
// the window. It is called once, when the tools are made; members such as the view are tested at
// each call because they change later.
GameViewServices CMainWindow::ToolServices() {
  GameViewServices s;
  s.media = m_app.Media();
  s.playSound = [this](int32_t id) { m_app.Audio().PlaySound(id); };
  auto box = [this](const std::string& text, const std::string& caption, uint32_t flags) {
    const Buttons buttons = (flags & client::kBoxYesNo) ? Buttons::kYesNo : Buttons::kOk;
    Icon icon = Icon::kNone;
    // The warning icon needs all the exclamation bits to be set; the information bit is looked at
    // only when they are not.
    if ((flags & client::kBoxExclamation) == client::kBoxExclamation) icon = Icon::kWarning;
    else if (flags & client::kBoxInformation) icon = Icon::kInfo;
    return int32_t(m_app.MessageBox(text, caption, buttons, icon));
  };
  s.messageBox = box;
  s.runQuery = [this](int16_t x, int16_t y) {
    QuerySources q;
    q.city = &m_app.Core().City();
    q.tiles = m_app.TileDatabase();
    q.things = &m_app.Core().Things();
    q.roster = &m_app.Core().Game();
    q.colours = m_paletteData.data();
    // A callback and not a copied flag, so a cheat menu added while the dialog is open is seen.
    q.cheatMenuAdded = [this] { return m_cheatMode; };
    q.phraseBox = [this](const std::string& text) { m_app.MessageBox(text, "", Buttons::kOk); };
    CQueryDlg::Run(m_app.Modal(), x, y, std::move(q));
  };
  s.runSelectBridge = [this, box](BridgeRecord& record) {
    return CSelectBridgeDlg::Run(m_app.Modal(), record, box) != 0;
  };
  s.enterText = [this](const std::string& prompt, size_t maxChars) -> std::optional<std::string> {
    std::string text;
    // Cancel gives no value, while an empty text that was confirmed is returned as it is. The tool
    // that asked can tell the two apart.
    if (CEnterTextDlg::Run(m_app.Modal(), prompt, text, maxChars + 1) != 1) return std::nullopt;
    return text;
  };
  s.setCursor = [this](uint32_t id) {
    if (m_view) m_view->SetCursor(id);
  };
  s.releaseCapture = [this] {
    // The tools may ask for this when no drag is going on, so the mouse is released only if the
    // frame really holds it.
    if (m_frame && m_frame->HasCapture()) m_frame->ReleaseMouse();
  };
  return s;
}

void CMainWindow::SetTitle(std::string title) {
  OnUiThread([this, title = std::move(title)] {
    if (m_frame) m_frame->SetTitle(title);
  });
}

void CMainWindow::SetStatusText(std::string text) {
  OnUiThread([this, text = std::move(text)] {
    // Pane 0 is for the game's messages; the idle update writes the demand to pane 1.
    if (m_frame) m_frame->SetStatusText(0, text);
  });
}
