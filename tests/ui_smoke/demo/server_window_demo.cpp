// The server's window on the desktop over a stand-in game, which pumps the
// event loop the way the game shell does. With --smoke FILE it drives itself
// (see SmokeScript) and writes pictures of its windows beside FILE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <atomic>

#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/ui/resources.h"
#include "platform/ui/wx/wx_toolkit.h"
#include "server/ui/server_dialog.h"
#include "server/ui/server_dialogs.h"
#include "server/ui/smoke_script.h"

using namespace srvui;
using Clock = std::chrono::steady_clock;

namespace {

// Plays a made-up city behind the server window, so the dialog, its status lines and its player
// list run with no real server. The dialog reads and sets state through the host interface, while
// StartGame holds the turn loop and pushes status back through the dialog pointer. Between steps
// that loop pumps events, so pause, eject and quit arrive in the middle of a turn as plain flag
// and list changes. The main function links the two objects, feeds a pipe from a second thread and
// turns the outcome into an exit code.
class StandInGame : public GameHost {
 public:
  explicit StandInGame(plat::ui::Toolkit& tk) : m_tk(tk) {}
  // Must be set before StartGame, which uses it unchecked; it can't be a constructor argument
  // because the dialog itself is built from the game.
  ServerDialog* dlg = nullptr;

  std::string OptionCityName() const override { return m_name; }
  int32_t OptionStartYear() const override { return m_year; }
  int32_t OptionDifficulty() const override { return m_difficulty; }
  void SetNewGameOptions(const std::string& n, int32_t y, int32_t d) override {
    m_name = n;
    m_year = y;
    m_difficulty = d;
  }
  void SetLoadFile(const std::string&) override {}
  void SetProvider(const std::optional<std::string>&) override {}
  std::vector<PeerProvider> PeerProviders() override { return {}; }
  int SaveFileType(const std::string&) override { return 0; }

  // Does not return until m_quit is set.
  void StartGame() override {
    m_shell = true;
    dlg->SetStatusText("Generating Terrain...");
    Wait(300);
    m_players = {{1, "Operator", 20000, 0, 12, "", true}, {2, "Visitor", 18500, 0, 6, "", true}};
    for (int turn = 0; !m_quit; ++turn) {
      dlg->SetStatusText("Accepting Player commands...");
      Wait(m_paused ? 100 : 200);
      // Both flags are read again here because the wait above pumps events that may have changed
      // them.
      if (m_paused || m_quit) continue;
      dlg->SetStatusText("Simulating...");
      CityStatus s;
      s.cityName = m_name.empty() ? "New City" : m_name;
      s.month = turn % 12;
      // With a start year of 1900, turn 14 gives month 2 of 1901; months count from 0.
      s.year = m_year + turn / 12;
      s.population = 1500u + 700u * turn;
      // Turn 0 has 1500 people and is a Village; turn 1 has 2200 and is already a Town.
      s.sizeTitle = s.population > 2000 ? "Town" : "Village";
      s.address = "127.0.0.1";
      // The three cycles differ in length, 10, 7 and 5 turns; turn 12 gives 1320, 700 and -300.
      s.demand[0] = 1500 - 90 * (turn % 10);
      s.demand[1] = 300 + 80 * (turn % 7);
      s.demand[2] = -600 + 150 * (turn % 5);
      dlg->ShowCityStatus(s);
      dlg->SetTransmittingText("Visitor");
      Wait(50);
      dlg->SetTransmittingText("");
      ++turns;
    }
    // Set before the exit is posted, so the host already reports quitting while it still has a
    // shell.
    m_quitting = true;
    dlg->PostExit();
    m_shell = false;
    m_players.clear();
  }
  bool HasGameShell() const override { return m_shell; }
  bool ShellQuittingOrClosing() const override { return m_quitting; }
  bool Paused() const override { return m_paused; }
  void SetPaused(bool p) override { m_paused = p; }
  void SetTurnSeconds(double) override {}
  std::string SaveFileName() const override { return m_save; }
  void SetSaveFileName(const std::string& p) override { m_save = p; }
  bool SaveRequested() const override { return m_saveRequested; }
  void SetSaveRequested(bool on) override { m_saveRequested = on; }
  // Only clears the request; nothing is written.
  void SaveGame() override { m_saveRequested = false; }
  // Only raises the flag; Wait then stops early and StartGame leaves its loop.
  void RequestQuit() override { m_quit = true; }
  // As the game shell does: the event loop alone, not the window system.
  void PumpMessages() override { m_tk.Loop().PumpOnce(5); }
  bool HasCity() const override { return m_shell; }
  std::string CityName() const override { return m_name; }
  bool DisastersEnabled() const override { return m_disasters; }
  void SetDisastersEnabled(bool on) override { m_disasters = on; }
  std::vector<PlayerView> Players() const override { return m_players; }
  void EjectPlayer(int32_t number, int32_t) override {
    std::erase_if(m_players, [&](const PlayerView& p) { return p.number == number; });
  }
  void AcquireServerProcessMutex() override {}

  int turns = 0;

 private:
  void Wait(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!m_quit && Clock::now() < end) PumpMessages();
  }
  plat::ui::Toolkit& m_tk;
  std::string m_name;
  int32_t m_year = 1900, m_difficulty = 0;
  bool m_shell = false, m_quitting = false, m_paused = false, m_quit = false;
  bool m_saveRequested = false, m_disasters = true;
  std::string m_save;
  std::vector<PlayerView> m_players;
};

}  // namespace

int main(int argc, char** argv) {
  const char* shot = nullptr;
  // Stops one short of the end so a value always follows the switch; if it is repeated, the last
  // one wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--smoke") == 0) shot = argv[i + 1];

  plat::EventLoop loop;
  plat::ui::Resources res;
  std::string error;
  if (!res.LoadFile(plat::DataDir() / "ui" / "server.ui", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
  if (!tk) {
    std::fprintf(stderr, "no display\n");
    return 3;
  }
  plat::ui::SetCurrentToolkit(tk.get());
  StandInGame game(*tk);
  ServerDialog dlg(*tk, game, true);
  game.dlg = &dlg;

  // A descriptor fed by another thread: served all along, modal loops included.
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return 4;
  int reads = 0;
  loop.WatchFd(fds[0], plat::EventLoop::kReadable, [&](int fd, uint32_t) {
    char b;
    if (read(fd, &b, 1) == 1) ++reads;
  });
  // Atomic because this thread clears it while the feeder reads it.
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      if (write(fds[1], "x", 1) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::unique_ptr<SmokeScript> script;
  if (shot) {
    script = std::make_unique<SmokeScript>(*tk, dlg, shot, "Smoke Hollow");
    // Started before Run, which holds this thread until the dialog closes.
    script->Start();
  }
  int result = dlg.Run();
  feeding = false;
  // Joined before the descriptors are closed, so the feeder can't write to a closed one.
  feeder.join();
  loop.UnwatchFd(fds[0]);
  close(fds[0]);
  close(fds[1]);
  std::printf("smoke: closed with %d after %d turns, %d reads\n", result, game.turns, reads);
  plat::ui::SetCurrentToolkit(nullptr);
  // A scripted run also fails if the script did not finish or no byte came through the pipe.
  if (script && (!script->Finished() || reads == 0)) return 1;
  return result == 1 ? 0 : 1;
}
