/*
 * Gives the windows one interface across the life of a game. Before the start, calls act on the
 * options record; StartGame drops that pointer, and from then on they go through the game host to
 * its shell, city and player list. These appear and vanish with the game, so the methods test for
 * them on each call and fall back to a default or do nothing. StartGame does not return until the
 * game is over, so the windows' other calls during play arrive while it is still running.
 */
#include "server/ui/desktop_host.h"

#include <cstring>

#include "engine/player_list.h"
#include "engine/server_city.h"
#include "platform/peer/peer_session.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "server/ui/server_dialog.h"

namespace srvui {

std::string DesktopHost::OptionCityName() const { return m_options ? m_options->m_szCityName : std::string(); }
int32_t DesktopHost::OptionStartYear() const { return m_options ? m_options->m_nStartYear : 1900; }
int32_t DesktopHost::OptionDifficulty() const { return m_options ? m_options->m_nDifficulty : 0; }

void DesktopHost::SetNewGameOptions(const std::string& cityName, int32_t startYear, int32_t difficulty) {
  if (!m_options) return;
  // Longer names are cut to the limit without any report to the caller.
  m_options->m_szCityName = cityName.substr(0, kOptionCityNameMax);
  m_options->m_nStartYear = startYear;
  m_options->m_nDifficulty = difficulty;
}

void DesktopHost::SetLoadFile(const std::string& path) {
  if (m_options) m_options->m_szLoadFile = path.substr(0, kOptionPathMax);
}

void DesktopHost::SetProvider(const std::optional<std::string>& id) {
  if (!m_options) return;
  if (id) {
    m_options->SetProviderGuid(id->c_str());
  } else {
    // The stored provider id is not touched; only the flag records the choice.
    m_options->m_bInternetChosen = true;
  }
}

std::vector<PeerProvider> DesktopHost::PeerProviders() {
  std::vector<PeerProvider> out;
  plat::peer::EnumerateProviders([&](const plat::peer::Guid& guid, const char* name, uint32_t, uint32_t) {
    out.push_back(PeerProvider{name != nullptr ? name : "", plat::peer::GuidText(guid)});
    return true;
  });
  return out;
}

int DesktopHost::SaveFileType(const std::string& path) { return GetSaveFileType(path.c_str()); }

void DesktopHost::StartGame() {
  if (m_started) return;  // one game per run
  // Set before any work, so that a second call arriving while the game is being prepared or run
  // returns at once. It is not reset after a failure.
  m_started = true;
  if (m_dlg) m_dlg->StopStartTimer();
  const bool ok = m_host.PrepareGame();
  // Cleared whether or not preparation succeeded; later option calls return defaults or do
  // nothing.
  m_options = nullptr;  // the shell has it now
  if (ok) {
    if (m_dlg) m_dlg->SetGameRunning(true);
    m_host.RunGame();
    if (m_dlg) m_dlg->SetGameRunning(false);
  }
  // Runs after a failed preparation as well, and before the window is asked to exit.
  m_host.EndGame();
  // The game has ended: so does the program. A game that could not start
  // leaves the window open (the operator was told why).
  if (ok && m_dlg) m_dlg->PostExit();
}

bool DesktopHost::ShellQuittingOrClosing() const {
  CGameShell* s = Shell();
  return s && (s->QuitRequested() || s->Closing());
}

bool DesktopHost::Paused() const { return Shell() && Shell()->Paused(); }
void DesktopHost::SetPaused(bool paused) {
  if (Shell()) Shell()->SetPaused(paused);
}
void DesktopHost::SetTurnSeconds(double seconds) {
  if (Shell()) Shell()->m_dTurnSeconds = seconds;
}
std::string DesktopHost::SaveFileName() const { return Shell() ? Shell()->SaveFileName() : std::string(); }
void DesktopHost::SetSaveFileName(const std::string& path) {
  if (Shell()) Shell()->SetSaveFileName(path.c_str());
}
bool DesktopHost::SaveRequested() const { return Shell() && Shell()->SaveRequested(); }
void DesktopHost::SetSaveRequested(bool on) {
  if (!Shell()) return;
  if (on) {
    Shell()->RequestSave();
  } else {
    Shell()->ClearSaveRequest();
  }
}
void DesktopHost::SaveGame() {
  if (Shell()) Shell()->SaveGame();
}
void DesktopHost::RequestQuit() {
  if (Shell()) Shell()->RequestQuit();
}
void DesktopHost::PumpMessages() {
  if (Shell()) Shell()->PumpMessages();
}

std::string DesktopHost::CityName() const {
  CServerCity* c = m_host.City();
  // The name is tested for null first, because building a std::string from a null pointer is
  // undefined.
  return c && c->GetCityName() ? c->GetCityName() : std::string();
}

bool DesktopHost::DisastersEnabled() const {
  CServerCity* c = m_host.City();
  // Without a city, disasters read as enabled.
  return !c || c->m_bDisastersEnabled != 0;
}

void DesktopHost::SetDisastersEnabled(bool on) {
  if (CServerCity* c = m_host.City()) c->m_bDisastersEnabled = on ? 1 : 0;
}

std::vector<PlayerView> DesktopHost::Players() const {
  std::vector<PlayerView> out;
  PlayerList* list = m_host.Players();
  if (!list) return out;
  for (CPlayer* p : list->GetPlayers()) {
    if (!p) continue;
    PlayerView v;
    v.number = p->GetNumber();
    v.name = p->GetName();
    v.funds = p->GetFunds();
    v.population = p->GetPopulation();
    v.land = p->GetLand();
    // The cast is unchecked, so the list must hold only CServerPlayer objects.
    v.lastLogin = static_cast<CServerPlayer*>(p)->GetLastLoginText();
    v.loggedIn = p->IsLoggedIn() != 0;
    out.push_back(std::move(v));
  }
  return out;
}

void DesktopHost::EjectPlayer(int32_t number, int32_t reason) {
  // The range is checked while the number is signed; -1 would become a huge value in the cast.
  if (Shell() && number >= 1 && number <= 4) Shell()->RemovePlayer(uint32_t(number), uint32_t(reason));
}

}  // namespace srvui
