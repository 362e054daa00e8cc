/*
 * Brings the client up in a fixed order, takes it down again, and gives the rest of the program
 * free functions that reach the one application object. InitInstance checks for a rival process
 * and the display, then builds the core, media, audio, tiles and windows, each step using what
 * earlier ones made. The core is built before the window, so it gets a relay that is pointed at
 * the window later and detached before the window goes. DoModal and MessageBox share m_running:
 * once it is false, neither shows anything more.
 */
#include "client/app/client_app.h"

#include "client/app/main_window.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "client/view/map_things.h"
#include "client/view/city_view.h"
#include "client/view/game_audio.h"
#include "client/view/media_tables.h"
#include "client/view/tile_shapes.h"
#include "client/windows/cheat_phrases.h"
#include "client/windows/debug_window.h"
#include "engine/city.h"
#include "engine/player_list.h"
#include "engine/simulator.h"
#include "platform/clock.h"
#include "platform/audio/sdl_audio.h"
#include "platform/process.h"

namespace {
// Set in InitInstance once the singleton check has passed and cleared by the destructor; while it
// is null the App functions below give fixed answers.
CClientApp* g_app = nullptr;
}  // namespace

// The core is made before the main window: what it shows waits for the
// window (and is dropped once the window is gone).
class CClientApp::WindowRelay : public client::MainWindowPort {
 public:
  void SetTarget(client::MainWindowPort* w) { m_target.store(w); }
  void PostNetNotice(client::NetNotice notice) override {
    // One load serves both the test and the call: reading m_target twice could find it set and
    // then null.
    if (auto* w = m_target.load()) w->PostNetNotice(std::move(notice));
  }
  void PostMessageBox(std::string text, std::string caption, uint32_t flags) override {
    if (auto* w = m_target.load()) w->PostMessageBox(std::move(text), std::move(caption), flags);
  }
  void PostCommand(uint32_t id) override {
    if (auto* w = m_target.load()) w->PostCommand(id);
  }
  void PostEffect(client::ViewEffect effect, int32_t x, int32_t y) override {
    if (auto* w = m_target.load()) w->PostEffect(effect, x, y);
  }
  void PostChatLine(int32_t sender, int32_t addressee, std::string text) override {
    if (auto* w = m_target.load()) w->PostChatLine(sender, addressee, std::move(text));
  }
  void ShowFunds(int32_t funds) override {
    if (auto* w = m_target.load()) w->ShowFunds(funds);
  }
  void SetTitle(std::string title) override {
    if (auto* w = m_target.load()) w->SetTitle(std::move(title));
  }
  void SetStatusText(std::string text) override {
    if (auto* w = m_target.load()) w->SetStatusText(std::move(text));
  }

 private:
  // Null until the main window has been created, and again from the start of tear-down; a post
  // made meanwhile is dropped, not kept.
  std::atomic<client::MainWindowPort*> m_target{nullptr};
};

CClientApp* ApplicationPointer() { return g_app; }

ClientConfig ClientConfig::Installed() {
  ClientConfig c;
  c.programFolder = plat::ProgramDir();
  c.dataFolder = plat::DataDir();
  c.profile = &plat::Profile::Instance();
  c.news = NewspaperConfig::Game();
  c.clock = plat::MilliClock;
  // A factory rather than a device: InitInstance calls it once the toolkit's event loop is at
  // hand.
  c.audioOutput = [](plat::EventLoop& loop, plat::Profile& profile) { return plat::OpenAudioOutput(loop, profile); };
  return c;
}

// Fills in the profile and the clock because Profile() and Now() use them unchecked. An empty
// audioOutput stays empty, and InitInstance then sets no output.
CClientApp::CClientApp(ClientConfig config) : m_config(std::move(config)) {
  if (!m_config.profile) m_config.profile = &plat::Profile::Instance();
  if (!m_config.clock) m_config.clock = plat::MilliClock;
}

// The order follows who points at whom: the core uses the relay and the thing kinds, the kinds use
// the audio, and the audio uses the media tables, so each user goes before what it uses.
CClientApp::~CClientApp() {
  // A start-up that failed before the window existed never loaded the switches; saving them then
  // would overwrite the player's choices with starting values.
  if (m_mainWindowCreated && m_audio) m_audio->SaveSwitches(Profile());
  // Comes before the window is destroyed, so that later posts from the core are dropped instead of
  // reaching it.
  if (m_relay) m_relay->SetTarget(nullptr);
  // The window stops the game's threads before it goes.
  m_mainWindow.reset();
  m_debugWindow.reset();
  if (m_core) m_core->EndSession();
  m_core.reset();
  m_thingKinds.reset();
  m_audio.reset();
  m_media.reset();
  m_tiles.reset();
  m_relay.reset();
  m_singleton.reset();
  // An object that never got past the singleton check leaves another's pointer alone.
  if (g_app == this) g_app = nullptr;
}

// Needs the core to exist, unlike the getters below. It blocks until the lock is held, and each
// call needs its own UnlockCity; the lock is recursive, so one thread may nest calls.
int CClientApp::LockCity() {
  m_core->CityLock().lock();
  return 1;
}
void CClientApp::UnlockCity() { m_core->CityLock().unlock(); }
int CClientApp::LockAux() {
  m_core->AuxLock().lock();
  return 1;
}
void CClientApp::UnlockAux() { m_core->AuxLock().unlock(); }
uint16_t CClientApp::GetPlayerNumber() const { return m_core ? m_core->PlayerNumber() : 255; }
void CClientApp::SetPlayerNumber(uint16_t n) {
  // Only the low 8 bits are passed on: 256 would arrive as 0.
  if (m_core) m_core->SetPlayerNumber(uint8_t(n));
}
CGameController& CClientApp::Controller() const { return m_core->Controller(); }
CCity* CClientApp::GetClientCity() const { return m_core ? &m_core->City() : nullptr; }
CCity* CClientApp::GetMirrorCity() const { return m_core ? &m_core->Mirror() : nullptr; }
CSimulator* CClientApp::Simulator() const { return m_core ? &m_core->Simulator() : nullptr; }
PlayerList* CClientApp::Game() const { return m_core ? &m_core->Game() : nullptr; }

// The result is false in every case, so a check can give its reason and fail in one statement. It
// calls the toolkit directly because this class's own MessageBox shows nothing without a main
// window and would turn m_running off for good.
bool CClientApp::Refuse(const std::string& text, const std::string& caption) {
  // Boxes without an owner: the main window does not exist yet.
  if (m_tk) m_tk->MessageBox(text, caption, plat::ui::Buttons::kOk, plat::ui::Icon::kWarning);
  return false;
}

bool CClientApp::InitInstance(plat::ui::Toolkit& tk, const std::vector<std::string>& args) {
  m_tk = &tk;
  // The refusals up to the display check leave this at 0; from the core onwards a failure sets 1.
  m_exitCode = 0;
  // 1. A server runs here: only a client it started (with a command line) may run.
  if (args.empty() && plat::NamedMutex::Exists("Server Process Mutex"))
    return Refuse("Server already running, choose 'Join Existing Game' from server's file menu to join game",
                  kClientTitle);
  // 2. One client on the machine.
  bool existed = false;
  m_singleton = plat::NamedMutex::Create("Client Singleton Mutex", true, &existed);
  // A mutex that could not be made is treated like one that already existed: the start is refused.
  if (!m_singleton || existed) {
    m_singleton.reset();
    return Refuse("Client already running.", kClientTitle);
  }
  // 3.
  g_app = this;
  // 6. The newspaper folder: the setting, or "html" beside the program.
  m_newspaperFolder = ::NewspaperFolder(Profile());
  // 8. Colour depth.
  const int depth = PresentedDepth(tk.ScreenDepth());
  if (depth < 8) {
    Refuse("Tessalt\u00ae Network Edition requires at least 256 colors", "Error");
    return false;
  }
  // A depth of exactly 8 passes silently. At 24, say, the warning appears once, because the 0
  // written below makes the next start skip it.
  if (depth > 8) {
    if (Profile().GetInt("Windows", "Color Check", 1) != 0) {
      tk.MessageBox(
          "You're not running in 256 colors.  Some animations in Tessalt\u00ae Network Edition may not display "
          "correctly.  See the Tessalt\u00ae Network Edition documentation for more information on changing display "
          "modes.\n\nThis message will not appear again.",
          "Video Warning", plat::ui::Buttons::kOk);
    }
    Profile().WriteInt("Windows", "Color Check", 0);
  }
  // 9-12. The cities, the simulator and the game object: the client core.
  m_relay = std::make_unique<WindowRelay>();
  ClientCoreConfig core;
  core.hostilesPath = m_config.dataFolder / "hostiles.db";
  CostTable costs;
  std::string costError;
  // A cost file that does not load is no reason to stop: the built-in table takes its place.
  core.costs = costs.LoadFile(m_config.dataFolder / "COST.DB", &costError) ? costs : CostTable::Shipped();
  core.news = m_config.news;
  m_core = std::make_unique<ClientCore>(m_relay.get(), std::move(core));
  // The constructor reports bad data through Ready() and Error(), so this test must come before
  // the core is used.
  if (!m_core->Ready()) {
    Refuse(m_core->Error() + ".  Reinstall the game's data.", kClientTitle);
    m_exitCode = 1;
    return false;
  }
  m_media = std::make_unique<MediaTables>(m_config.dataFolder);
  m_audio = std::make_unique<GameAudio>(*m_media);
  if (m_config.audioOutput) m_audio->SetOutput(m_config.audioOutput(tk.Loop(), Profile()));
  // The vehicles sound through the game's audio.
  m_thingKinds = std::make_unique<MapThingKinds>(m_audio.get());
  // The core gets a plain pointer while m_thingKinds keeps ownership, so the kinds must outlive
  // the core.
  m_core->Things().SetKinds(m_thingKinds.get());
  // 13. The tile database: without it nothing can be drawn.
  m_tiles = std::make_unique<CTileShapes>();
  const std::filesystem::path tilesFile = m_config.dataFolder / "tiles.db";
  if (m_tiles->LoadShapes(tilesFile.string()) == 0) {
    Refuse("The tile graphics file " + tilesFile.string() +
               " is missing or damaged, so the city cannot be drawn.  Reinstall the game's data.",
           kClientTitle);
    m_exitCode = 1;
    return false;
  }
  // 15-18. The main window and its start-up.
  int sw = 0, sh = 0;
  tk.ScreenSize(&sw, &sh);
  const plat::ui::Rect rect = MainWindowRect(sw, sh);
  m_commandLine = ParseClientCommandLine(args);
  m_mainWindow = std::make_unique<CMainWindow>(*this, tk);
  // The flag and the name are set before Create, so they are in place while the window is being
  // made.
  m_mainWindow->SetStartedWithCommandLine(m_commandLine.given);
  m_mainWindow->SetPlayerName(m_commandLine.playerName);
  if (!m_mainWindow->Create(kClientTitle, rect)) {
    // m_mainWindowCreated is still false here, so the destructor will not save the switches.
    m_mainWindow.reset();
    m_exitCode = 1;
    return false;
  }
  m_mainWindowCreated = true;
  // Done only after Create has succeeded, so the relay never points at the window discarded above.
  m_relay->SetTarget(m_mainWindow.get());
  // 20, 21. Sound and music as the player left them (music starts a song).
  m_audio->LoadSwitches(Profile());
  // 23. The hidden debug window.
  CDebugWindow::Services debug;
  // The lambda uses m_audio through this object; the destructor removes the debug window before
  // the audio.
  debug.playSong = [this](int32_t song) { m_audio->PlaySong(song); };
  debug.cheatPhrase = CheatPhrases::Load(Profile()).first;
  m_debugWindow = std::make_unique<CDebugWindow>(&Profile(), std::move(debug));
  m_debugWindow->Create(tk, m_mainWindow->Window());
  return true;
}

int CClientApp::Run() { return m_tk ? m_tk->Run() : 0; }

// Callers must expect null, as there is no palette before the window and its view exist.
const CPalette* CClientApp::GetViewPalette() const {
  if (!m_mainWindow || !m_mainWindow->View()) return nullptr;
  return &m_mainWindow->View()->Palette();
}

int CClientApp::DoModal(int templateId, plat::ui::DialogHandler& dialog) {
  // One-way: nothing here sets m_running back to true, so after one call finds the window closed,
  // all later ones return 0.
  if (!m_mainWindow || m_mainWindow->Closed()) m_running = false;
  if (!m_running || !m_tk) return 0;
  // Counts nesting: a box opened from inside another makes the count 2, and closing the inner one
  // brings it back to 1.
  ++m_modalCount;
  const int r = m_tk->RunModal(templateId, dialog);
  --m_modalCount;
  return r;
}

int CClientApp::MessageBox(const std::string& text, const std::string& caption, plat::ui::Buttons buttons,
                           plat::ui::Icon icon) {
  if (!m_mainWindow || m_mainWindow->Closed()) m_running = false;
  if (!m_running || !m_tk) return 0;
  ++m_modalCount;
  const int r = m_tk->MessageBox(text, caption, buttons, icon);
  --m_modalCount;
  return r;
}

void CClientApp::OnConnectionLost() {
  if (m_connectionLostShown || !m_mainWindow || m_mainWindow->Closed()) return;
  // Set before the box opens, because a modal box keeps handling messages: a second report
  // arriving meanwhile returns above instead of stacking another box.
  m_connectionLostShown = true;
  MessageBox("Connection to the server has been lost.  Do you wish to save your game before exiting?",
             "Network Error", plat::ui::Buttons::kYesNo, plat::ui::Icon::kWarning);
  // Must follow the box, since MessageBox shows nothing once this is false. It precedes the exit
  // command, so closing down opens no further boxes through the application.
  m_running = false;
  if (plat::ui::Frame* f = m_mainWindow->Window()) f->Command(kCmdExit);
}

// --- wrappers -------------------------------------------------------------------

int AppLockCity() { return g_app ? g_app->LockCity() : 1; }
// Without an application AppLockCity answers 1 but locks nothing, and this matches it by doing
// nothing.
void AppUnlockCity() {
  if (g_app) g_app->UnlockCity();
}
int AppLockAux() { return g_app ? g_app->LockAux() : 1; }
void AppUnlockAux() {
  if (g_app) g_app->UnlockAux();
}
uint16_t AppGetPlayerNumber() { return g_app ? g_app->GetPlayerNumber() : 255; }
void AppSetPlayerNumber(uint16_t n) {
  if (g_app) g_app->SetPlayerNumber(n);
}
int AppMessageBox(const std::string& text, const std::string& caption, plat::ui::Buttons buttons,
                  plat::ui::Icon icon) {
  return g_app ? g_app->MessageBox(text, caption, buttons, icon) : 0;
}
void AppSetCursor(uint32_t id) {
  if (!g_app || !g_app->MainWindow() || !g_app->MainWindow()->View()) return;
  g_app->MainWindow()->View()->SetCursor(id);
}
