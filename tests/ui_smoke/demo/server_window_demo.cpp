// The server's window on the desktop over a stand-in game: it starts a game
// from the File menu and plays a few quick turns, pumping the event loop
// the way the game shell does. With --smoke FILE it drives
// itself: starts a game through the dialogs, writes a picture of the window to
// FILE, ends the game and closes.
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

using namespace srvui;
using Clock = std::chrono::steady_clock;

namespace {

class StandInGame : public GameHost {
 public:
  explicit StandInGame(plat::ui::Toolkit& tk) : m_tk(tk) {}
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

  void StartGame() override {
    m_shell = true;
    dlg->SetStatusText("Generating Terrain...");
    Wait(300);
    m_players = {{1, "Operator", 20000, 0, 12, "", true}, {2, "Visitor", 18500, 0, 6, "", true}};
    for (int turn = 0; !m_quit; ++turn) {
      dlg->SetStatusText("Accepting Player commands...");
      Wait(m_paused ? 100 : 200);
      if (m_paused || m_quit) continue;
      dlg->SetStatusText("Simulating...");
      CityStatus s;
      s.cityName = m_name.empty() ? "New City" : m_name;
      s.month = turn % 12;
      s.year = m_year + turn / 12;
      s.population = 1500u + 700u * turn;
      s.sizeTitle = s.population > 2000 ? "Town" : "Village";
      s.address = "127.0.0.1";
      s.demand[0] = 1500 - 90 * (turn % 10);
      s.demand[1] = 300 + 80 * (turn % 7);
      s.demand[2] = -600 + 150 * (turn % 5);
      dlg->ShowCityStatus(s);
      dlg->SetTransmittingText("Visitor");
      Wait(50);
      dlg->SetTransmittingText("");
      ++turns;
    }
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
  void SaveGame() override { m_saveRequested = false; }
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

void Fail(const char* why) {
  std::printf("smoke: FAILED: %s\n", why);
  std::fflush(stdout);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* shot = nullptr;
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

  // The smoke script: one step a tick, each waiting for its window. Actions
  // that open modal loops are posted, so that the tick keeps running in them.
  // A descriptor fed by another thread: its reads must go on inside every
  // modal loop.
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return 4;
  int reads = 0;
  loop.WatchFd(fds[0], plat::EventLoop::kReadable, [&](int fd, uint32_t) {
    char b;
    if (read(fd, &b, 1) == 1) ++reads;
  });
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      if (write(fds[1], "x", 1) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int readsAtStep = 0;
  auto stillReading = [&] {
    bool more = reads > readsAtStep;
    readsAtStep = reads;
    return more;
  };
  auto picture = [&](int id) {
    std::string file = std::string(shot) + "." + std::to_string(id) + ".png";
    if (!tk->Screenshot(*tk->ActiveDialog(), file)) Fail("no screenshot of a dialog");
  };

  int step = 0;
  int settle = 0;  // ticks a new window gets to be drawn before its picture
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  auto active = [&]() { return tk->ActiveDialog() ? tk->ActiveDialog()->TemplateId() : 0; };
  if (shot) {
    loop.AddTimer(100, true, [&] {
      if (Clock::now() > deadline) Fail("timed out");
      switch (step) {
        case 0:
          if (active() != kDlgMain) return;
          if (dlg.Window()->GetText(kCtlStatusLine) != "Initializing...") Fail("no initial status");
          std::printf("smoke: main window open\n");
          ++step;
          loop.Post([&] { dlg.Window()->Command(kCmdStartNewGame); });
          return;
        case 1:
          // No peer-session providers yet: the dialog says so first.
          if (active() == plat::ui::kMessageBoxTemplate &&
              tk->ActiveDialog()->GetText(1) == "DirectPlay found no service providers") {
            std::printf("smoke: message box answered\n");
            readsAtStep = reads;
            loop.Post([&] { tk->ActiveDialog()->Command(plat::ui::kIdOk); });
            return;
          }
          if (active() != kDlgConnection || ++settle < 3) return;
          settle = 0;
          if (!stillReading()) Fail("descriptor not served inside the message box");
          picture(kDlgConnection);
          if (tk->ActiveDialog()->ItemText(ConnectionMethodDialog::kCtlList, 0) != "Internet") Fail("no Internet entry");
          std::printf("smoke: connection method\n");
          ++step;
          loop.Post([&] { tk->ActiveDialog()->Command(plat::ui::kIdOk); });
          return;
        case 2:
          if (active() != kDlgNewGame || ++settle < 20) return;
          settle = 0;
          if (!stillReading()) Fail("descriptor not served inside the dialog");
          picture(kDlgNewGame);
          std::printf("smoke: new game\n");
          ++step;
          loop.Post([&] {
            tk->ActiveDialog()->SetText(NewGameDialog::kCtlName, "Smoke Hollow");
            tk->ActiveDialog()->Command(plat::ui::kIdOk);
          });
          return;
        case 3:
          if (game.turns < 4) return;
          if (!stillReading()) Fail("descriptor not served during the game");
          if (dlg.Window()->GetText(kCtlCityName) != "Smoke Hollow") Fail("city status not shown");
          if (dlg.Window()->ItemCount(kCtlPlayers) != 2) Fail("players not listed");
          if (!dlg.Window()->IsMenuItemEnabled(kCmdShutDownAndExit)) Fail("shut down not enabled");
          std::printf("smoke: game running, %s, population %s\n", dlg.Window()->GetText(kCtlDate).c_str(),
                      dlg.Window()->GetText(kCtlPopulation).c_str());
          if (!tk->Screenshot(*dlg.Window(), shot)) Fail("no screenshot");
          std::printf("smoke: screenshot %s\n", shot);
          ++step;
          game.RequestQuit();
          return;
        default:
          return;
      }
    });
  }
  int result = dlg.Run();
  feeding = false;
  feeder.join();
  loop.UnwatchFd(fds[0]);
  close(fds[0]);
  close(fds[1]);
  std::printf("smoke: closed with %d after %d turns\n", result, game.turns);
  plat::ui::SetCurrentToolkit(nullptr);
  if (shot && step != 4) return 1;
  return result == 1 ? 0 : 1;
}
