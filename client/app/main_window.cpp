#include "client/app/main_window.h"

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "client/app/client_app.h"
#include "client/app/menu_rules.h"
#include "client/view/city_view.h"
#include "client/view/controller.h"
#include "client/view/game_audio.h"
#include "client/view/tile_shapes.h"
#include "client/windows/about_box.h"
#include "client/windows/chat_window.h"
#include "client/windows/cheat_phrases.h"
#include "client/windows/cost_database_dlg.h"
#include "client/windows/debug_window.h"
#include "client/windows/info_window.h"
#include "client/windows/launch_dialogs.h"
#include "client/windows/newspaper_dlg.h"
#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "platform/peer/peer_session.h"
#include "platform/process.h"

using plat::ui::Buttons;
using plat::ui::Icon;

std::string& LastFileName() {
  static std::string name;
  return name;
}

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fanfare that acknowledges the first Cheat phrase.
constexpr int32_t kCheatSound = 213;

// Indices of the two animated colour ranges.
constexpr int kCycleAFirst = 171, kCycleACount = 49;
constexpr int kCycleBFirst = 224, kCycleBCount = 16;
constexpr int kRotateA[kCycleACount] = {1,  2,  3,  4,  5,  6,  7,  0,  9,  10, 11, 12, 13, 14, 15, 8,  17,
                                        18, 19, 20, 21, 22, 23, 16, 25, 26, 27, 24, 28, 36, 29, 30, 31, 32,
                                        33, 34, 35, 40, 37, 38, 39, 48, 41, 42, 43, 44, 45, 46, 47};
constexpr int kRotateB[kCycleBCount] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 14, 0};

int32_t MouseFlags(uint32_t mods) {
  return ((mods & plat::ui::kModShift) ? kMouseShift : 0) | ((mods & plat::ui::kModCtrl) ? kMouseCtrl : 0);
}

// An 8-bit picture whose index 0 shows through.
std::optional<plat::ui::RgbaPicture> IconPicture(const std::filesystem::path& file) {
  const auto bytes = ReadFile(file);
  CBitmapSurface pic(bytes.data(), bytes.size());
  if (!pic.HasBitmap()) return std::nullopt;
  plat::ui::RgbaPicture p;
  p.width = pic.Width();
  p.height = pic.Height();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const PaletteQuad& q = pic.Colours()[pic.At(x, y)];
      p.pixels.push_back(pic.At(x, y) == 0 ? 0u : 0xFF000000u | uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue);
    }
  return p;
}

std::array<PaletteEntry, 256> EntriesOf(const std::array<PaletteQuad, 256>& q) {
  std::array<PaletteEntry, 256> e{};
  for (int i = 0; i < 256; ++i) e[i] = PaletteEntry{q[i].red, q[i].green, q[i].blue, 0};
  return e;
}

}  // namespace

CMainWindow::CMainWindow(CClientApp& app, plat::ui::Toolkit& tk) : m_app(app), m_tk(tk) {
  // The server, when it starts this client, waits for this mutex to exist.
  m_processMutex = plat::NamedMutex::Create("Quillan Process Mutex", false);
  if (m_processMutex) m_processMutex->Wait(plat::kWaitInfinite);
  LastFileName() = "*.qvx";
}

CMainWindow::~CMainWindow() { CloseAll(); }

bool CMainWindow::Create(const std::string& title, const plat::ui::Rect& rect) {
  // 1. The frame with menu 128 and the two panes of the status bar.
  plat::ui::FrameSpec spec;
  spec.title = title;
  spec.rect = rect;
  spec.menu = kMainMenu;
  spec.statusPanes = {kStatusPaneWidth, -1};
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
  // 4. The animated ranges as palette entries.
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
  // 9. The cost table editor, hidden.
  m_costDb = std::make_unique<CCostDatabaseDlg>();
  m_costDb->Create(m_tk, m_frame.get());
  // 10. A small screen: the whole screen.
  int sw = 0, sh = 0;
  m_tk.ScreenSize(&sw, &sh);
  if (sw <= 800) m_frame->Maximize();
  // 11.
  m_frame->SetFocus();
  return true;
}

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
  m_view->OnSize(cw, ch);
  // 5, 6.
  m_worldReady = true;
  m_idle = std::make_unique<CIdleController>();
  m_view->SetController(m_idle.get());
  // 7. The game controller and its overlays come with the game session.
  // 8, 9.
  m_chat = std::make_unique<CChatWindow>(m_tk, m_frame.get(), ChatServices());
  m_info = std::make_unique<CInfoWindow>(m_tk, m_frame.get(), m_view.get(), m_paletteData.data(),
                                         m_app.GetMirrorCity());
  m_info->SetGame(m_app.Game(), [this]() -> CPlayer* {
    PlayerList* game = m_app.Game();
    return game ? game->FindPlayerByNumber(static_cast<uint8_t>(m_app.GetPlayerNumber())) : nullptr;
  });
  // Rates set on the Industry page go to the server with the budget at the end of the month.
  m_info->SetBudgetChanged([](CPlayer& own) { own.SetBudgetChanged(true); });
  // The overlay, the highlighted player and a centring show at once.
  m_info->SetViewChanged([this] {
    if (!m_view) return;
    m_app.LockCity();
    m_view->RedrawAll();
    m_app.UnlockCity();
  });
}

void CMainWindow::PaintBackground() {
  if (!m_view || !m_frame) return;
  int cw = 0, ch = 0;
  m_frame->ClientSize(&cw, &ch);
  // The splash with its own colours over black.
  CBitmapSurface back(cw, ch, m_splashPalette);
  back.FillRect(back.NearestIndex(0x000000), 0, 0, cw, ch);
  if (m_splash && m_splash->HasBitmap()) {
    const int x = cw / 2 - m_splash->Width() / 2, y = ch / 2 - m_splash->Height() / 2;
    m_splash->CopyTo(back, x, y, 0, 0, cw + 1, ch + 1);
  }
  back.BlitToWindow(*m_view, 0, 0);
}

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
  RunNewspaper(m_app.Modal(), m_app.NewspaperFolder(), m_newspaperPending ? m_newspaperWait : nullptr,
               std::move(services));
  m_newspaperPending = false;
  m_newspaperDue = false;
  m_newspaperTimeTaken = false;
  m_newspaperRunning = false;
}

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
  m_tk.Loop().CancelTimer(m_timer1);
  m_timer1 = 0;
  if (m_startedWithCommandLine) {
    JoinLocalServer();
  } else {
    RunStartDialog();
  }
}

int CMainWindow::RunStartDialog() {
  for (;;) {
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

bool CMainWindow::OnStartNewGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kStartNewGame;
  return false;
}

bool CMainWindow::OnEditNewMap() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kEditNewMap;
  return false;
}

bool CMainWindow::OnLoadGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kLoadGame;
  plat::ui::FileDialogSpec spec;
  spec.title = "Load Game";
  spec.defaultExt = "qvx";
  spec.defaultName = LastFileName();
  spec.filter = "Network Edition Files (*.qvx) | *.qvx|Tessalt Files (*.qvt) | *.qvt||";
  spec.mustExist = true;
  if (!m_tk.FileDialog(spec)) return false;
  return false;
}

bool CMainWindow::OnJoinGame() {
  m_launch = LaunchChoice{};
  m_launch.path = CStartDlg::kJoinGame;
  CClientConnectionMethodDlg method(m_tk, InstalledProviders());
  if (m_app.DoModal(kDlgConnectionMethod, method) != plat::ui::kIdOk) return false;
  m_launch.provider = method.GetProviderGuid();
  std::string name = ProfileName();
  if (!m_launch.provider) {
    CLogInDlg login(m_app.Profile());
    if (m_app.DoModal(kDlgLogIn, login) != plat::ui::kIdOk) return false;
    m_launch.host = login.host;
    m_launch.playerName = login.playerName;
    return false;
  }
  if (!CEnterTextDlg::Run(m_app.Modal(), "Enter your name", name, 30) || name.empty()) return false;
  m_launch.playerName = name;
  // The session link's first step: the player picks one of the host's sessions.
  std::unique_ptr<plat::peer::PeerSession> session;
  std::shared_ptr<plat::peer::PeerSession> shared;
  if (plat::peer::CreateSession(*m_launch.provider, &session) == plat::peer::kOk) shared = std::move(session);
  plat::peer::SessionDesc desc;
  if (!shared || !CSelectSessionDlg::Run(m_app.Modal(), m_tk.Loop(), PeerSessionSource(shared), &desc)) {
    m_app.MessageBox("Failed to connect.", kAppName, Buttons::kOk);
    return false;
  }
  m_launch.sessionId = desc.sessionId;
  return false;
}

void CMainWindow::JoinLocalServer() { m_launch = LaunchChoice{}; }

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

// --- palette animation ----------------------------------------------------------

void CMainWindow::RotatePaletteRange(int which) {
  if (which == 1) {
    const auto old = m_cycleA;
    for (int i = 0; i < kCycleACount; ++i) {
      m_cycleA[i] = old[kRotateA[i]];
      m_scratch[i] = PaletteQuad{m_cycleA[i].blue, m_cycleA[i].green, m_cycleA[i].red, 0};
    }
  } else {
    const auto old = m_cycleB;
    for (int i = 0; i < kCycleBCount; ++i) {
      m_cycleB[i] = old[kRotateB[i]];
      m_scratch[i] = PaletteQuad{m_cycleB[i].blue, m_cycleB[i].green, m_cycleB[i].red, 0};
    }
  }
}

void CMainWindow::CyclePalette() {
  const uint32_t now = m_app.Now();
  if (now - m_lastPaletteStep < kTimerMs) return;
  m_lastPaletteStep = now;
  auto step = [&](int which, int first, int count) {
    RotatePaletteRange(which);
    if (m_windowSurface) m_windowSurface->SetColours(first, count, m_scratch.data());
    if (m_view && m_view->ViewSurface()) m_view->ViewSurface()->SetColours(first, count, m_scratch.data());
    // The window shows the new colours without a new picture.
    if (m_view) m_view->AnimatePalette(first, count, m_scratch.data());
  };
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
  MenuState s;
  s.controllerExists = m_game.controllerExists;
  s.connected = m_game.connected;
  s.loggedIn = m_game.loggedIn;
  s.music = m_app.Audio().MusicSwitch() != 0;
  s.sound = m_app.Audio().SoundSwitch() != 0;
  s.infoWindowOpen = m_info && m_info->HasWindow();
  s.chatWindowOpen = m_chat && m_chat->HasWindow();
  s.costDatabaseShown = m_costDb && m_costDb->IsVisible();
  s.debugWindowShown = m_app.DebugWindow() && m_app.DebugWindow()->IsShown();
  for (const MenuRule& r : MenuRules(s)) {
    if (r.enabled) f.EnableMenuItem(r.id, *r.enabled);
    if (r.checked) f.CheckMenuItem(r.id, *r.checked);
  }
}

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
    default: break;
  }
}

void CMainWindow::OnClose(plat::ui::Frame&) {
  if (m_closed) return;
  m_closed = true;
  // The frame is still in its own handler: everything goes once it returns.
  m_tk.Loop().Post([this] {
    CloseAll();
    m_tk.Loop().Quit(0);
  });
}

void CMainWindow::CloseAll() {
  m_closed = true;
  *m_alive = false;
  if (m_timer1) {
    m_tk.Loop().CancelTimer(m_timer1);
    m_timer1 = 0;
  }
  if (m_frame && m_frame->HasCapture()) m_frame->ReleaseMouse();
  m_idle.reset();
  m_view.reset();
  m_center.reset();
  m_windowSurface.reset();
  if (m_costDb) m_costDb->DestroyWindow();
  m_costDb.reset();
  m_info.reset();
  m_chat.reset();
  m_splash.reset();
  m_frame.reset();
  m_processMutex.reset();
}

void CMainWindow::OnSize(plat::ui::Frame&, plat::ui::SizeKind kind, int width, int height) {
  if (m_view && m_worldReady && kind != plat::ui::SizeKind::kMinimized) {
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
    if (m_savedMusic) audio.SetMusic(1);
  }
}

void CMainWindow::OnPaint(plat::ui::Frame&) {
  if (!m_view || !m_worldReady) return;
  if (m_view->ActiveController() != m_idle.get()) {
    m_app.LockCity();
    m_view->Present();
    m_app.UnlockCity();
  } else {
    PaintBackground();
  }
}

void CMainWindow::DispatchMouse(const plat::ui::MouseEvent& e) {
  CController* c = m_view ? m_view->ActiveController() : nullptr;
  const int32_t flags = MouseFlags(e.mods);
  switch (e.kind) {
    case plat::ui::MouseKind::kLeftDown:
      m_frame->CaptureMouse();
      if (c) c->OnMouseDown(e.x, e.y, flags);
      if (m_info && m_info->HasWindow()) m_info->Invalidate();
      break;
    case plat::ui::MouseKind::kLeftUp:
      m_frame->ReleaseMouse();
      if (c) c->OnMouseUp(e.x, e.y, flags);
      break;
    case plat::ui::MouseKind::kMove:
      m_frame->SetCursor(m_view ? m_view->CurrentCursor() : m_cursor);
      if (c) c->OnMouseMove(e.x, e.y, flags);
      break;
    case plat::ui::MouseKind::kRightDown:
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
  if ((e.key >= '1' && e.key <= '4') || e.key == plat::ui::kKeyF1) {
    StartHelp();
  } else if (e.key == 'V') {
    OnAbout();
  }
}

// --- the client core's port -----------------------------------------------------

void CMainWindow::OnUiThread(std::function<void()> task) {
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([alive, task = std::move(task)] {
    auto a = alive.lock();
    if (a && *a) task();
  });
}

namespace {
plat::ui::Buttons BoxButtons(uint32_t flags) {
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
  OnUiThread([this, notice = std::move(notice)] {
    const std::string* text = std::get_if<std::string>(&notice.payload);
    switch (notice.code) {
      case client::kNoticeLoggedOut:
        m_app.MessageBox(text ? *text : std::string(), "Logged Out", Buttons::kOk);
        m_game.connected = false;
        break;
      case client::kNoticeNetworkMessage:
        if (!m_minimized) m_app.MessageBox(text ? *text : std::string(), "Network Message", Buttons::kOk);
        break;
      default:  // contracts and polls answer through their own windows
        break;
    }
  });
}

void CMainWindow::PostMessageBox(std::string text, std::string caption, uint32_t flags) {
  OnUiThread([this, text = std::move(text), caption = std::move(caption), flags] {
    m_app.MessageBox(text, caption, BoxButtons(flags), BoxIcon(flags));
  });
}

void CMainWindow::PostCommand(uint32_t id) {
  OnUiThread([this, id] {
    if (m_frame) OnCommand(*m_frame, static_cast<int>(id));
  });
}

void CMainWindow::PostEffect(client::ViewEffect effect, int32_t, int32_t) {
  OnUiThread([this, effect] {
    if (!m_view) return;
    switch (effect) {
      case client::ViewEffect::kEarthquake:
        m_app.Audio().PlaySound(204);
        m_view->Shake();
        break;
      case client::ViewEffect::kHurricane: m_app.Audio().PlaySound(202); break;
      case client::ViewEffect::kRedrawAll:
        m_app.LockCity();
        m_view->InvalidateAll();
        m_app.UnlockCity();
        break;
      default: break;
    }
  });
}

void CMainWindow::PostChatLine(int32_t sender, int32_t, std::string text) {
  OnUiThread([this, sender, text = std::move(text)] {
    if (!m_chat) return;
    // A line for this player opens the window first.
    if (!m_chat->HasWindow()) m_chat->Open();
    m_chat->AddLine(text, sender);
  });
}

chat::Services CMainWindow::ChatServices() {
  chat::Services s;
  s.connected = [this] { return m_game.connected; };
  s.roster = [this] {
    std::vector<chat::Peer> peers;
    if (PlayerList* game = m_app.Game()) {
      m_app.LockAux();
      for (CPlayer* p : game->GetPlayers()) peers.push_back({p->GetName(), p->GetNumber(), p->IsLoggedIn() != 0});
      m_app.UnlockAux();
    }
    return peers;
  };
  s.ownNumber = [this] { return int32_t(m_app.GetPlayerNumber()); };
  s.ownName = [this] { return m_playerName; };
  s.addCheatMenu = [this] { AddCheatMenu(); };
  s.cheatSound = [this] { m_app.Audio().PlaySound(kCheatSound); };
  s.phrases = CheatPhrases::Load(m_app.Profile());
  return s;
}

void CMainWindow::OnAbout() {
  const auto bytes = ReadFile(m_app.Config().dataFolder / "bitmaps" / "415.bmp");
  CBitmapSurface picture(bytes.data(), bytes.size());
  std::array<PaletteQuad, 256> colours = m_paletteData;
  CClientAboutDlg about(&m_tk.Loop(), colours.data(), picture.HasBitmap() ? &picture : nullptr);
  m_app.DoModal(CClientAboutDlg::kTemplate, about);
}

void CMainWindow::ShowFunds(int32_t funds) { m_shownFunds = funds; }

void CMainWindow::SetTitle(std::string title) {
  OnUiThread([this, title = std::move(title)] {
    if (m_frame) m_frame->SetTitle(title);
  });
}

void CMainWindow::SetStatusText(std::string text) {
  OnUiThread([this, text = std::move(text)] {
    if (m_frame) m_frame->SetStatusText(0, text);
  });
}
