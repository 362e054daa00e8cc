// The client's ways into a game, headless against the real server program:
// a new city from the start dialog (the client starts brackhold over the
// pipe link and plays: frames drawn, water colours turning, objects stepped,
// the title on the city's date), a saved game loaded, a join over TCP, and
// the failures that bring the start dialog back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "client/app/client_app.h"
#include "client/app/game_session.h"
#include "client/app/main_window.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/local_server.h"
#include "client/view/city_view.h"
#include "client/windows/budget_window.h"
#include "client/windows/new_city_dlg.h"
#include "client/windows/newspaper_dlg.h"
#include "engine/simulator.h"
#include "platform/audio_output.h"
#include "platform/ui/headless.h"
#include "tests/server_e2e/support/server_process.h"
#include "tests/support/grown_save.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::HeadlessDialog;
using plat::ui::HeadlessFrame;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

const fs::path kData = TESSALT_DATA_DIR;
const fs::path kBin = fs::path(TESSALT_BINARY_DIR) / "bin";

using testui::ClientResources;

// The argv a process was started with.
std::vector<std::string> ReadCommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// The started server's command line, once it has replaced the forked client
// image (between the fork and the exec it reads as the test's or as nothing).
std::vector<std::string> CommandLineOf(pid_t pid) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  const fs::path server = fs::canonical(kBin / "brackhold");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    std::vector<std::string> args = ReadCommandLine(pid);
    if (fs::read_symlink(exe, ec) == server && !args.empty()) return args;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

class ClientGames : public ::testing::Test {
 protected:
  ClientGames()
      : root(fs::temp_directory_path() / ("client-games-" + std::to_string(::getpid()))),
        tk(loop, ClientResources()),
        profile((fs::create_directories(root / "news"), root / "profile.ini")) {
    tk.quiet = true;
    // The server started by the client writes its paper where the client
    // reads it: a folder of this test's own, with the templates.
    profile.WriteString("Paths", "Newspaper", (root / "news").string());
    for (const auto& e : fs::directory_iterator(kBin / "html")) fs::copy(e.path(), root / "news" / e.path().filename());
    // A server the client starts serves on a free port.
    ::setenv("TESSALT_SERVER_PORT", "0", 1);
  }
  ~ClientGames() override {
    if (app && app->MainWindow() && app->MainWindow()->StartedServer()) serverPid = app->MainWindow()->StartedServer()->Pid();
    app.reset();
    if (serverPid > 0) {
      ::kill(serverPid, SIGKILL);
      ::waitpid(serverPid, nullptr, 0);
    }
    if (server) {
      server->Signal(SIGKILL);
      server->WaitForExit();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  bool Start(const fs::path& programFolder = kBin) {
    ClientConfig c;
    c.programFolder = programFolder;
    c.dataFolder = kData;
    c.profile = &profile;
    c.news.folder = root / "news";
    c.news.semaphoreName.clear();
    c.introClip = root / "no-intro.avi";  // no intro: it ends at once
    c.clock = [this] { return now.load(); };
    c.audioOutput = [](plat::EventLoop& l, plat::Profile&) { return std::make_unique<plat::SilentAudioOutput>(l); };
    app = std::make_unique<CClientApp>(c);
    if (!app->InitInstance(tk, {})) return false;
    // The splash, then the start dialog three seconds later.
    if (!loop.RunUntil([&] { return Main().TimerTicks() >= 1; }, 20000)) return false;
    now += 3000;
    return true;
  }
  CMainWindow& Main() { return *app->MainWindow(); }
  HeadlessFrame& Frame() { return *static_cast<HeadlessFrame*>(Main().Window()); }
  CGameController& Controller() { return app->Core().Controller(); }
  // Pumps while the clock goes on as the real one would.
  bool Play(const std::function<bool()>& until, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!until()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.PumpOnce(10);
      now += 10;
    }
    return true;
  }
  // The start dialog's choice the first time, Quit after.
  void StartWith(int choice) {
    starts = 0;
    script[kDlgStart] = [this, choice](HeadlessDialog& d) { d.Command(++starts == 1 ? choice : CStartDlg::kQuit); };
  }
  void Internet() {
    script[kDlgConnectionMethod] = [](HeadlessDialog& d) {
      d.Select(1000, d.ItemCount(1000) - 1);
      d.Command(kIdOk);
    };
  }
  // The waiting screen stays until the city has come, then the player closes it.
  void WaitingScreen() {
    script[kDlgNewspaper] = [this](HeadlessDialog& d) {
      waitingTexts.push_back(d.GetText(CNewspaperDlg::kCtlStatus));
      EXPECT_TRUE(Play([&] { return d.IsEnabled(kIdOk); }));
      waitingTexts.push_back(d.GetText(CNewspaperDlg::kCtlStatus));
      d.Command(kIdOk);
    };
  }
  void Install() {
    // The budget window opens by itself at the year's end; the player closes it.
    if (!script.count(budgetwin::kTemplate)) script[budgetwin::kTemplate] = [](HeadlessDialog& d) { d.Close(); };
    tk.onModal = [this](HeadlessDialog& d) {
      auto it = script.find(d.TemplateId());
      if (it == script.end()) {
        ADD_FAILURE() << "dialog " << d.TemplateId();
        d.Command(kIdCancel);
        return;
      }
      it->second(d);
    };
  }
  // The game runs: frames on the window, water turning, objects stepped.
  void ExpectPlaying(const std::string& titleStart) {
    GameSession* s = Main().Session();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Main().FrameTimerRunning());
    const int colours = Frame().View().ColourChanges();
    const uint64_t frames = s->FramesPresented();
    const uint64_t steps = s->ThingSteps();
    ASSERT_TRUE(Play([&] { return Frame().Title().rfind(titleStart, 0) == 0; })) << Frame().Title();
    ASSERT_TRUE(Play([&] { return Frame().View().ColourChanges() >= colours + 4 && s->ThingSteps() > steps + 10; }));
    // The city was drawn (the palette turns the water without new frames).
    EXPECT_GT(s->FramesPresented(), 0u);
    (void)frames;
    // The picture is the city, not the black of the join or the splash.
    const auto shown = Frame().View().Last();
    std::set<uint8_t> indices(shown.pixels.begin(), shown.pixels.end());
    EXPECT_GT(indices.size(), 8u);
  }
  void CloseAndExpectStopped() {
    serverPid = Main().StartedServer() ? Main().StartedServer()->Pid() : -1;
    Frame().Close();
    ASSERT_TRUE(Play([&] { return Main().Closed() && Main().Session() == nullptr; }, 20));
    EXPECT_FALSE(Controller().IsConnected());
    EXPECT_EQ(app->Core().ConnMgr(), nullptr);
  }

  fs::path root;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::Profile profile;
  std::atomic<uint32_t> now{1000};
  std::unique_ptr<CClientApp> app;
  std::map<int, std::function<void(HeadlessDialog&)>> script;
  int starts = 0;
  std::vector<std::string> waitingTexts;
  pid_t serverPid = -1;
  std::unique_ptr<e2etest::ServerProcess> server;
};

TEST_F(ClientGames, ANewCityStartsTheServerOverThePipesAndPlays) {
  ASSERT_TRUE(Start());
  StartWith(CStartDlg::kStartNewGame);
  script[kDlgNewCity] = [](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CNewCityDlg::kCtlCityName), "New City");
    d.Type(CNewCityDlg::kCtlCityName, "Port Lee");
    d.Type(CNewCityDlg::kCtlPlayerName, "Ann");
    d.Command(CNewCityDlg::kCtlMedium);
    d.Command(CNewCityDlg::kCtl1950);
    d.Command(kIdOk);
  };
  Internet();
  WaitingScreen();
  Install();
  // The server program is started; its notice starts the game.
  ASSERT_TRUE(Play([&] { return Main().StartedServer() != nullptr; }));
  const pid_t pid = Main().StartedServer()->Pid();
  const std::vector<std::string> argv = CommandLineOf(pid);
  ASSERT_GE(argv.size(), 9u);
  // The program beside the client, one argument a value.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), fs::canonical(kBin / "brackhold"));
  const std::vector<std::string> options(argv.begin() + 9, argv.end());
  EXPECT_EQ(options, (std::vector<std::string>{"-i", "1", "-y", "1950", "-N", "Port Lee", "-g",
                                               options.size() > 7 ? options[7] : ""}));
  ASSERT_TRUE(Play([&] { return Main().Session() != nullptr; }));
  EXPECT_TRUE(Controller().OnPipeLink());
  EXPECT_EQ(Controller().PlayerName(), "Ann");
  EXPECT_EQ(Main().View()->ActiveController(), Main().GameViewController());
  // The founding paper is printed; the waiting screen is asked for.
  EXPECT_TRUE(fs::exists(root / "news" / "paper.htm"));
  ASSERT_TRUE(Play([&] { return Controller().LoggedIn(); }));
  // The waiting screen came and went once the city was there.
  ASSERT_TRUE(Play([&] { return waitingTexts.size() == 2; }));
  EXPECT_EQ(waitingTexts, (std::vector<std::string>{"Waiting for server (Alt-F4 to abort)", "Ready to play"}));
  ExpectPlaying("Port Lee (");
  EXPECT_NE(Frame().Title().find(", 1950)"), std::string::npos) << Frame().Title();
  // On the pipe link the client never runs a simulation step of its own.
  EXPECT_EQ(app->Core().Simulator().SimulatorState, kSimulatorIdle);
  // A second "server started" while the game runs changes nothing.
  Main().OnServerStarted();
  EXPECT_EQ(tk.messages.back().text, "Already Logged In");
  CloseAndExpectStopped();
}

TEST_F(ClientGames, AMapMadeInGenerateCityIsPlayedWithTheTools) {
  ASSERT_TRUE(Start());
  StartWith(CStartDlg::kEditNewMap);
  script[kDlgNewCity] = [](HeadlessDialog& d) {
    d.Type(CNewCityDlg::kCtlCityName, "Made Town");
    d.Type(CNewCityDlg::kCtlPlayerName, "Ann");
    d.Command(kIdOk);
  };
  Internet();
  WaitingScreen();
  Install();
  ASSERT_TRUE(Play([&] { return Main().GenerateCityWindow() != nullptr; }));
  // No overlays while the map is edited.
  EXPECT_EQ(Main().View()->Widgets(), nullptr);
  auto& editor = static_cast<plat::ui::HeadlessModeless&>(*Main().GenerateCityWindow()).Headless();
  editor.Command(CGenerateCityDlg::kCtlMake);
  editor.Command(kIdOk);
  ASSERT_TRUE(Play([&] { return Main().Session() != nullptr && Controller().LoggedIn(); }));
  // The game's tools are over the view again.
  ASSERT_NE(Main().View()->Widgets(), nullptr);
  EXPECT_FALSE(Main().View()->Widgets()->empty());
  EXPECT_EQ(Main().View()->ActiveController(), Main().GameViewController());
  ExpectPlaying("Made Town (");
  CloseAndExpectStopped();
}

TEST_F(ClientGames, AServerThatCannotBeStartedBringsTheStartDialogBack) {
  ASSERT_TRUE(Start(root / "no-such-folder"));
  StartWith(CStartDlg::kStartNewGame);
  script[kDlgNewCity] = [](HeadlessDialog& d) { d.Command(kIdOk); };
  Internet();
  Install();
  ASSERT_TRUE(Play([&] { return starts >= 2; }));
  ASSERT_FALSE(tk.messages.empty());
  EXPECT_EQ(tk.messages.back().text.substr(0, 20), "Server Launch Failed");
  EXPECT_EQ(tk.messages.back().caption, "Error");
  EXPECT_EQ(Main().StartedServer(), nullptr);
  EXPECT_FALSE(Controller().IsConnected());
  EXPECT_EQ(tk.modalsShown,
            (std::vector<int>{kDlgStart, kDlgNewCity, kDlgConnectionMethod, kDlgStart}));
}

TEST_F(ClientGames, ASavedGameIsLoadedAndItsVehiclesMove) {
  // A network save of a grown harbour city: boats, a freighter, planes, a
  // helicopter and trains have their places there.
  const fs::path save = root / "Harbour.qvx";
  ASSERT_TRUE(testsupport::WriteHarbourSave(save));
  std::ofstream(root / "notes.txt") << "not a game";

  ASSERT_TRUE(Start());
  int loads = 0;
  script[kDlgStart] = [&](HeadlessDialog& d) { d.Command(++starts <= 2 ? CStartDlg::kLoadGame : CStartDlg::kQuit); };
  tk.onFile = [&](const plat::ui::FileDialogSpec&) -> std::optional<fs::path> {
    return ++loads == 1 ? root / "notes.txt" : save;
  };
  script[kDlgEnterText] = [](HeadlessDialog& d) {
    d.Type(CEnterTextDlg::kCtlText, "Ann");
    d.Command(kIdOk);
  };
  Internet();
  WaitingScreen();
  Install();
  // A text file first: refused, and the start dialog again.
  ASSERT_TRUE(Play([&] { return Main().Session() != nullptr; }));
  ASSERT_FALSE(tk.messages.empty());
  EXPECT_EQ(tk.messages[0].text, "Unsupported File Type");
  EXPECT_EQ(tk.messages[0].caption, "File Error");
  const std::vector<std::string> argv = CommandLineOf(Main().StartedServer()->Pid());
  ASSERT_GE(argv.size(), 11u);
  EXPECT_EQ(argv[9], "-s");
  EXPECT_EQ(argv[10], save.string());
  EXPECT_EQ(LastFileName(), save.string());
  ASSERT_TRUE(Play([&] { return Controller().LoggedIn(); }));
  ExpectPlaying("Harbour (");
  // The month's end brought vehicles; they move and are drawn frame by frame.
  ASSERT_TRUE(Play([&] {
    std::lock_guard<std::recursive_mutex> city(app->Core().CityLock());
    return app->Core().Things().UsedEntries() >= 4;
  }));
  const uint64_t frames = Main().Session()->FramesPresented();
  ASSERT_TRUE(Play([&] { return Main().Session()->FramesPresented() >= frames + 20; }));
  CloseAndExpectStopped();
}

TEST_F(ClientGames, AJoinOverTcpDownloadsTheCityAndPlays) {
  // The server of another machine: its named objects are not ours (a
  // client started by hand beside a server of its own machine is refused).
  fs::create_directories(root / "elsewhere");
  ::chmod((root / "elsewhere").c_str(), 0700);
  server = std::make_unique<e2etest::ServerProcess>();
  ASSERT_TRUE(server->Start(kBin / "brackhold", root, {"-N", "Step", "Town", "-l", "1"},
                            {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1",
                             "XDG_RUNTIME_DIR=" + (root / "elsewhere").string()}));
  const uint16_t port = server->WaitForPort();
  ASSERT_NE(port, 0);
  ::setenv("TESSALT_SERVER_PORT", std::to_string(port).c_str(), 1);
  ASSERT_TRUE(Start());
  StartWith(CStartDlg::kJoinGame);
  Internet();
  script[kDlgLogIn] = [](HeadlessDialog& d) {
    d.Type(CLogInDlg::kCtlHost, "127.0.0.1");
    d.Type(CLogInDlg::kCtlName, "Cy");
    d.Command(kIdOk);
  };
  bool progressed = false;
  script[kDlgLoginProgress] = [&](HeadlessDialog& d) {
    // The dialog follows the download until the whole city is there.
    EXPECT_TRUE(loop.RunUntil([&] { return d.Ended(); }, 60000));
    progressed = d.Result() == CLoginProgressDlg::kCompleted;
  };
  WaitingScreen();
  Install();
  ASSERT_TRUE(Play([&] { return progressed && Main().Session() != nullptr; }));
  EXPECT_FALSE(Controller().OnPipeLink());
  EXPECT_EQ(Controller().PlayerName(), "Cy");
  EXPECT_EQ(Controller().GetDownloadProgress(), 1.0);
  // A remote client replays each month itself.
  const uint32_t months = Controller().EndsOfMonth();
  ASSERT_TRUE(Play([&] { return Controller().EndsOfMonth() >= months + 2; }));
  ExpectPlaying("Step Town (");
  CloseAndExpectStopped();
  ::unsetenv("TESSALT_SERVER_PORT");
}

}  // namespace
