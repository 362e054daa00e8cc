/*
 * Runs the operator's window and joins it to the game behind GameHost. RunMain's loop calls the
 * On... handlers, which turn menu commands into host calls, while the setters bring status,
 * progress and the running state the other way. Shown values are kept in members first, so a
 * setter called without a window still stores its value and a later Refresh writes it out. m_dlg
 * is set in OnInit and cleared when the loop returns, which makes it the test for an open window.
 * Work put on the event loop holds a weak_ptr to m_alive and gives up once that has expired.
 */
#include "server/ui/server_dialog.h"

#include <filesystem>

#include "server/ui/server_dialogs.h"

namespace srvui {

using plat::ui::Buttons;
using plat::ui::Dialog;
using plat::ui::Notify;

namespace {
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
// Seconds per turn for entries 1 to 4 of the speed box; entry 0 is pause, so OnSpeed indexes with
// sel - 1.
constexpr double kSpeedSeconds[4] = {30, 15, 10, 5};
// The speed entry selected when the window opens. Through OnSpeed's mapping it is
// kSpeedSeconds[1], 15 seconds a turn.
constexpr int kSpeedLlama = 2;
const char* const kSaveFilter = "Saved Game (*.qvx)|*.qvx||";
const char* const kLoadFilter = "Saved Game (*.qvx)|*.qvx|Saved Game (*.qvt)|*.qvt||";
}  // namespace

ServerDialog::ServerDialog(plat::ui::Toolkit& tk, GameHost& host, bool noLocalClient)
    : m_tk(tk), m_host(host), m_noLocalClient(noLocalClient) {}

// The toolkit must outlive this object, since its loop is used here to cancel the start timer.
// Posted callbacks are not withdrawn; they stop because their weak_ptr expires with m_alive.
ServerDialog::~ServerDialog() {
  *m_alive = false;
  StopStartTimer();
}

int ServerDialog::Run() {
  int result = m_tk.RunMain(kDlgMain, *this);
  // The window is gone once RunMain returns. Later setters must find null here, and the timer must
  // not start a game behind a closed window.
  m_dlg = nullptr;
  StopStartTimer();
  return result;
}

// Drops the listed characters and keeps everything else, spaces included: "St. John's" becomes "St
// Johns". A name made up of such characters gives an empty string.
std::string ServerDialog::MakeFileName(const std::string& cityName) {
  std::string out;
  for (char c : cityName)
    if (std::string_view("/.?'<>\\:*|").find(c) == std::string_view::npos) out += c;
  return out;
}

std::string ServerDialog::DateText(int32_t month, int32_t year) {
  // Months count from 0. One outside 0 to 11 yields an empty name instead of reading past the
  // table: month 12 of 1950 gives " 01, 1950".
  const char* name = (month >= 0 && month < 12) ? kMonths[month] : "";
  return std::string(name) + " 01, " + std::to_string(year);
}

void ServerDialog::OnInit(Dialog& d) {
  m_dlg = &d;
  d.SetSel(kCtlSpeed, kSpeedLlama);
  d.Show(kCtlProgress, false);
  m_status = "Initializing...";
  // A server started by a client program starts its game by itself after the delay. The test for 0
  // keeps a repeated OnInit from adding a second timer.
  if (!m_noLocalClient && m_startTimer == 0) {
    for (int i = 0; i < 3; ++i) d.EnableTopMenu(i, false);
    std::weak_ptr<bool> alive = m_alive;
    m_startTimer = m_tk.Loop().AddTimer(m_startDelayMs, false, [this, alive] {
      if (alive.expired()) return;
      // The one-shot timer has fired, so its id is cleared before StartGame; StopStartTimer then
      // has nothing to cancel if the game start calls it.
      m_startTimer = 0;
      if (m_dlg)
        for (int i = 0; i < 3; ++i) m_dlg->EnableTopMenu(i, true);
      m_host.StartGame();
    });
  }
  UpdateMenus();
  m_demand.SetMax(kDemandMax);
  Refresh();
  d.SetFocus(kCtlStatusLine);
}

// May be called at any time and more than once: id 0 means that no timer is pending.
void ServerDialog::StopStartTimer() {
  if (m_startTimer) m_tk.Loop().CancelTimer(m_startTimer);
  m_startTimer = 0;
}

// Writes the text controls from the members. The demand gauge and the player list are not covered;
// ShowCityStatus updates those itself.
void ServerDialog::Refresh() {
  if (!m_dlg) return;
  m_dlg->SetText(kCtlStatusLine, m_status);
  m_dlg->SetText(kCtlTransmitting, m_transmitting);
  m_dlg->SetText(kCtlCityName, m_cityName);
  m_dlg->SetText(kCtlDate, m_date);
  m_dlg->SetText(kCtlPopulation, std::to_string(m_population));
  m_dlg->SetText(kCtlSizeTitle, m_sizeTitle);
  m_dlg->SetText(kCtlServerId, m_address);
}

void ServerDialog::SetStatusText(const std::string& text) {
  m_status = text;
  Refresh();
}

void ServerDialog::SetTransmittingText(const std::string& text) {
  m_transmitting = text;
  Refresh();
}

void ServerDialog::ShowCityStatus(const CityStatus& s) {
  m_cityName = s.cityName;
  m_date = DateText(s.month, s.year);
  m_population = s.population;
  m_sizeTitle = s.sizeTitle;
  m_address = s.address;
  m_demand.SetValues(s.demand[0], s.demand[1], s.demand[2]);
  if (m_dlg) {
    m_dlg->Invalidate(kCtlDemand);
    // The player number is the item's data: the list may change while a
    // player's dialog is open.
    m_dlg->ClearItems(kCtlPlayers);
    for (const auto& p : m_host.Players()) m_dlg->InsertItem(kCtlPlayers, -1, p.name, p.number);
  }
  Refresh();
}

void ServerDialog::ShowProgress() {
  if (!m_dlg) return;
  // SetProgress therefore counts in thousandths: 250 fills a quarter of the bar.
  m_dlg->SetRange(kCtlProgress, 0, 1000);
  m_dlg->Show(kCtlProgress, true);
}

void ServerDialog::SetProgress(int n) {
  if (m_dlg) m_dlg->SetPos(kCtlProgress, n);
  m_host.PumpMessages();
}

void ServerDialog::HideProgress() {
  if (m_dlg) m_dlg->Show(kCtlProgress, false);
}

void ServerDialog::SetGameRunning(bool running) {
  m_gameRunning = running;
  UpdateMenus();
}

void ServerDialog::UpdateMenus() {
  if (!m_dlg) return;
  Dialog& d = *m_dlg;
  d.CheckMenuItem(kCmdDisableDisasters, m_host.HasCity() && !m_host.DisastersEnabled());
  // Together with the last line of this method, Join is enabled only while a game runs and no
  // client program started the server.
  d.EnableMenuItem(kCmdJoinExistingGame, m_noLocalClient);
  d.Enable(kCtlSpeed, m_gameRunning);
  for (int cmd : {kCmdShutDownAndExit, kCmdSave, kCmdSaveAs}) d.EnableMenuItem(cmd, m_gameRunning);
  for (int cmd : {kCmdLoadSavedGame, kCmdStartNewGame}) d.EnableMenuItem(cmd, !m_gameRunning && m_noLocalClient);
  if (!m_gameRunning) d.EnableMenuItem(kCmdJoinExistingGame, false);
}

// The host's city and disaster state can change without a call to this class, so the items are
// brought up to date as the menu opens.
void ServerDialog::OnMenuOpen(Dialog&) { UpdateMenus(); }

// Goes through the loop, so the window closes after the current handler has returned, and
// OnCommand can still refuse while a game runs.
void ServerDialog::PostExit() {
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([this, alive] {
    if (!alive.expired() && m_dlg) m_dlg->Command(kCmdAppExit);
  });
}

void ServerDialog::OnPaint(Dialog& d, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlDemand) return;
  const auto& res = m_tk.Res();
  // The three labels have consecutive string ids, 5000 to 5002 for R, C and I.
  m_demand.Paint(p, width, height,
                 {res.String(kStrLabelR), res.String(kStrLabelR + 1), res.String(kStrLabelR + 2)});
  (void)d;
}

void ServerDialog::OnCommand(Dialog& d, int id, Notify how) {
  switch (id) {
    case plat::ui::kIdOk:
      return;  // Enter does nothing
    case plat::ui::kIdCancel:
      if (how == Notify::kClicked) OnCancel();
      return;
    case kCmdAppExit:
      // The game has ended (or never started): close unless one still runs.
      if (!(m_gameRunning && m_host.HasGameShell() && !m_host.ShellQuittingOrClosing())) d.End(plat::ui::kIdCancel);
      return;
    case kCtlSpeed:
      if (how == Notify::kSelChange) OnSpeed();
      return;
    case kCtlPlayers:
      if (how == Notify::kDblClick) OnPlayersDoubleClick();
      return;
    case kCmdStartNewGame:
      return OnStartNewGame();
    case kCmdLoadSavedGame:
      return OnLoadSavedGame();
    case kCmdJoinExistingGame:
      return OnJoinExistingGame();
    case kCmdSave:
      return OnFileSave(false);
    case kCmdSaveAs:
      return OnFileSave(true);
    case kCmdShutDownAndExit:
      ShutDown(false);
      return;
    case kCmdDisableDisasters:
      return OnDisableDisasters();
    case kCmdAbout:
      return OnAbout();
    default:
      return;
  }
}

// Asks nothing: the window ends if there is no game shell or it is already on its way out, and
// otherwise the cancel is ignored.
void ServerDialog::OnCancel() {
  if (!m_host.HasGameShell() || m_host.ShellQuittingOrClosing()) m_dlg->End(plat::ui::kIdCancel);
}

void ServerDialog::OnClose(Dialog& d) {
  // With a game shell present the window stays open here. ShutDown requests the quit, and the
  // window closes later, as at the end of OnStartNewGame once StartGame has returned.
  if (m_gameRunning) {
    ShutDown(true);
    return;
  }
  if (Ask("This will end the game, Do you wish to continue?") == plat::ui::kIdYes) d.End(0);
}

// Entry 0 pauses and leaves the turn length alone; the others end the pause and set it, so entry 3
// gives 10 seconds. No selection (-1) changes nothing.
void ServerDialog::OnSpeed() {
  int sel = m_dlg->GetSel(kCtlSpeed);
  if (sel == 0) {
    if (!m_host.Paused()) m_host.SetPaused(true);
  } else if (sel >= 1 && sel <= 4) {
    m_host.SetPaused(false);
    m_host.SetTurnSeconds(kSpeedSeconds[sel - 1]);
  }
}

void ServerDialog::OnPlayersDoubleClick() {
  int sel = m_dlg->GetSel(kCtlPlayers);
  if (sel < 0) return;
  const int32_t number = static_cast<int32_t>(m_dlg->ItemData(kCtlPlayers, sel));
  // FindPlayer returns a copy, so the dialog shows the player as of now even if the host's list
  // changes meanwhile.
  auto player = FindPlayer(m_host.Players(), number);
  if (!player) return;
  PlayerInfoDialog info(m_tk, *player);
  m_tk.RunModal(kDlgPlayer, info);
  if (!info.eject && !info.logout) return;
  // The player may have left while the dialog was open.
  if (!FindPlayer(m_host.Players(), number)) return;
  // The second argument tells the two buttons apart: 2 for Eject, 0 for Log Out.
  m_host.EjectPlayer(number, info.eject ? 2 : 0);
}

bool ServerDialog::ChooseConnection() {
  ConnectionMethodDialog conn(m_tk, m_host.PeerProviders());
  if (m_tk.RunModal(kDlgConnection, conn) != plat::ui::kIdOk) return false;
  // For the Internet there is no provider id, and the empty optional is passed on. A cancel
  // returns earlier and leaves the host's provider as it was.
  m_host.SetProvider(conn.SelectedProvider());
  return true;
}

void ServerDialog::OnStartNewGame() {
  if (!ChooseConnection()) return;
  NewGameDialog game(m_tk);
  std::string name = m_host.OptionCityName();
  game.cityName = name.empty() ? "New City" : name;
  // Maps the year to one of four choices: 1975 gives 75 / 50 = 1, which is 1950. The clamp turns
  // 1850 (-1) into 0 and 2100 (4) into 3.
  int choice = (m_host.OptionStartYear() - 1900) / 50;
  game.startYearChoice = choice < 0 ? 0 : choice > 3 ? 3 : choice;
  game.difficulty = m_host.OptionDifficulty();
  if (m_tk.RunModal(kDlgNewGame, game) != plat::ui::kIdOk) return;
  m_host.SetNewGameOptions(game.cityName, 1900 + 50 * game.startYearChoice, game.difficulty);
  // StartGame returns when the game is over, so the flag is raised just around it and the menus
  // follow.
  SetGameRunning(true);
  m_host.StartGame();
  SetGameRunning(false);
  // The window may have closed during the game, hence the new test. Run returns 1 on this path.
  if (m_dlg) m_dlg->End(1);
}

void ServerDialog::OnLoadSavedGame() {
  plat::ui::FileDialogSpec spec;
  spec.defaultExt = "qvx";
  spec.defaultName = "savegame.qvx";
  spec.filter = kLoadFilter;
  spec.mustExist = true;
  auto path = m_tk.FileDialog(spec);
  if (!path) return;
  std::string p = path->string();
  int kind = m_host.SaveFileType(p);
  if (kind != kSaveCityFile && kind != kSaveNetworkGame) {
    Tell("Unknown Save File Type or Error Reading File, Load Abandoned");
    return;
  }
  m_host.SetLoadFile(p);
  if (!ChooseConnection()) return;
  SetGameRunning(true);
  m_host.StartGame();
  SetGameRunning(false);
  // Closes through kCmdAppExit, so Run returns kIdCancel after a loaded game, not 1 as after a new
  // one.
  PostExit();
}

void ServerDialog::OnJoinExistingGame() {
  m_host.AcquireServerProcessMutex();
  m_joinRequested = true;
}

// Writes no file itself: it settles the name and raises the host's save request. ShutDown reads
// that request to decide whether to save at once.
void ServerDialog::OnFileSave(bool alwaysAsk) {
  // The host's file name counts only after a first save from this window; before that the city
  // name is proposed, such as "New City.qvx".
  std::string proposed = m_savedBefore ? m_host.SaveFileName() : std::string();
  if (proposed.empty()) proposed = MakeFileName(m_host.CityName()) + ".qvx";
  if (!m_savedBefore || alwaysAsk) {
    plat::ui::FileDialogSpec spec;
    spec.save = true;
    spec.defaultExt = "qvx";
    std::filesystem::path prop(proposed);
    spec.defaultName = prop.filename().string();
    spec.folder = prop.parent_path();
    spec.filter = kSaveFilter;
    spec.overwritePrompt = true;
    auto path = m_tk.FileDialog(spec);
    if (!path) {
      Tell("Game NOT Saved");
      m_host.SetSaveRequested(false);
      return;
    }
    m_host.SetSaveFileName(path->string());
  }
  m_host.SetSaveRequested(true);
  BusyCursor();
  m_savedBefore = true;
}

// Only No to the first question returns false. No to saving, or a cancelled file dialog, still
// ends the game.
bool ServerDialog::ShutDown(bool fromClose) {
  const char* question = m_gameRunning ? "This will close the game for all players, Do you wish to continue?"
                                       : "This will end the game, Do you wish to continue?";
  if (Ask(question) != plat::ui::kIdYes) return false;
  if (!m_host.HasGameShell()) {
    if (fromClose && m_dlg) m_dlg->End(0);
    return true;
  }
  if (Ask("Do you wish to save this game?") == plat::ui::kIdYes) {
    OnFileSave(false);
    BusyCursor();
    if (m_host.SaveRequested()) m_host.SaveGame();
  }
  m_host.SetTurnSeconds(0);
  m_host.RequestQuit();
  return true;
}

void ServerDialog::OnDisableDisasters() {
  if (!m_host.HasCity()) return;
  m_host.SetDisastersEnabled(!m_host.DisastersEnabled());
  UpdateMenus();
}

void ServerDialog::OnAbout() {
  AboutDialog about(m_tk.Res());
  m_tk.RunModal(kDlgAbout, about);
}

int ServerDialog::Ask(const std::string& text) {
  return m_tk.MessageBox(text, AppTitle(m_tk.Res()), Buttons::kYesNo, plat::ui::Icon::kQuestion);
}

void ServerDialog::Tell(const std::string& text) { m_tk.MessageBox(text, AppTitle(m_tk.Res()), Buttons::kOk); }

void ServerDialog::BusyCursor() {
  // The wait cursor lasts until the loop is back to waiting for input.
  m_tk.SetBusyCursor(true);
  // One queued reset serves several calls; ShutDown calls this again right after OnFileSave has
  // done so.
  if (m_busyPosted) return;
  m_busyPosted = true;
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([this, alive] {
    if (alive.expired()) return;
    m_busyPosted = false;
    m_tk.SetBusyCursor(false);
  });
}

}  // namespace srvui
