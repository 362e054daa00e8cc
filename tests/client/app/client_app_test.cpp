// The client's start-up and main window on the headless toolkit: refusals,
// missing data, the display check, the splash and the start dialog on an
// injected clock, the window's place, the launch dialogs' results, the
// menu, keys, mouse, minimising and the palette steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "client/app/client_app.h"
#include "client/app/main_window.h"
#include "client/view/city_view.h"
#include "client/view/controller.h"
#include "client/view/game_audio.h"
#include "client/windows/cost_database_dlg.h"
#include "client/windows/debug_window.h"
#include "client/windows/info_window.h"
#include "client/windows/newspaper_dlg.h"
#include "platform/audio_output.h"
#include "platform/named_mutex.h"
#include "platform/ui/headless.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::HeadlessDialog;
using plat::ui::HeadlessFrame;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

// The tests run on the real data folder; DataWith builds altered copies beside it and leaves it
// untouched.
const fs::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

// Gives each test a scratch folder named after the process id, a headless toolkit, a profile of
// its own and silent audio. The client's clock reads `now`, which moves only when a test adds to
// it, while the loop's timer goes on ticking. Tests therefore wait for ticks with Pump and let
// time pass by changing `now`.
class ClientStart : public ::testing::Test {
 protected:
  // Members are built in declaration order, root first. The comma expression creates the program
  // folder, and root with it, before the profile is given a path inside root.
  ClientStart()
      : root(fs::temp_directory_path() / ("client-app-" + std::to_string(::getpid()))),
        tk(loop, ClientResources()),
        profile((fs::create_directories(root / "program"), root / "profile.ini")) {
    tk.quiet = true;
    fs::create_directories(root / "news");
  }
  ~ClientStart() override {
    // The client goes first: it uses the profile, toolkit and loop of this fixture, and its files
    // must be finished with before the folder is removed.
    app.reset();
    fs::remove_all(root);
  }

  ClientConfig Config(const fs::path& data) {
    ClientConfig c;
    c.programFolder = root / "program";
    c.dataFolder = data;
    c.introClip = root / "no-intro.avi";  // these tests are about what follows the intro: it ends at once
    c.profile = &profile;
    c.news.folder = root / "news";
    c.news.semaphoreName.clear();
    // Captures the fixture, so the client sees each change of `now` at once.
    c.clock = [this] { return now; };
    c.audioOutput = [this](plat::EventLoop& l, plat::Profile&) {
      auto out = std::make_unique<plat::SilentAudioOutput>(l);
      // The client owns the output and this pointer merely watches it; it must not be used after
      // app.reset().
      silent = out.get();
      return out;
    };
    return c;
  }
  // An earlier client is destroyed by the assignment, before InitInstance of the new one runs. The
  // result is false when the start was refused; app still exists then and holds the exit code.
  bool Start(std::vector<std::string> args = {}, const fs::path& data = kData) {
    app = std::make_unique<CClientApp>(Config(data));
    return app->InitInstance(tk, args);
  }
  // Valid only after a Start that succeeded, as it dereferences the main window.
  CMainWindow& Main() { return *app->MainWindow(); }
  HeadlessFrame& Frame() { return *static_cast<HeadlessFrame*>(Main().Window()); }
  // The limit makes a condition that never comes true fail the test instead of hanging it.
  bool Pump(const std::function<bool()>& until) { return loop.RunUntil(until, 20000); }
  // The data folder less one file, or with that file replaced.
  fs::path DataWith(const std::string& file, const std::optional<std::string>& content) {
    const fs::path d = root / ("data-" + file);
    fs::create_directories(d);
    // Links stand in for the other files, so only the named one differs from the real data.
    // Without content it is simply missing.
    for (const auto& e : fs::directory_iterator(kData))
      if (e.path().filename() != file) fs::create_symlink(e.path(), d / e.path().filename());
    if (content) std::ofstream(d / file, std::ios::binary) << *content;
    return d;
  }
  // Runs the program's loop until it quits; a broken start-up ends it with 99.
  int RunBounded() {
    const auto guard = loop.AddTimer(20000, false, [this] { loop.Quit(99); });
    const int r = app->Run();
    loop.CancelTimer(guard);
    return r;
  }

  fs::path root;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::Profile profile;
  uint32_t now = 1000;
  plat::SilentAudioOutput* silent = nullptr;
  std::unique_ptr<CClientApp> app;
};

TEST_F(ClientStart, SplashThenTheStartDialogThreeSecondsLaterThenQuit) {
  ASSERT_TRUE(Start());
  ASSERT_NE(tk.FindFrame("Tessalt Network Edition"), nullptr);
  EXPECT_EQ(Frame().MenuTitles(),
            (std::vector<std::string>{"File", "Options", "Contracts", "Disasters", "Windows", "Help"}));
  // An 800 by 600 window centred on 1024 by 768: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84,
  // with the far corner at 912, 684.
  EXPECT_EQ(Frame().WindowRect(), (plat::ui::Rect{112, 84, 912, 684}));
  EXPECT_EQ(Frame().Icon().width, 32);
  EXPECT_TRUE(Frame().Focused());
  ASSERT_NE(app->DebugWindow()->Window(), nullptr);
  EXPECT_EQ(app->DebugWindow()->Window()->Controls().GetText(plat::ui::kIdTitle), "Debug Probe");
  EXPECT_FALSE(app->DebugWindow()->IsShown());
  EXPECT_FALSE(Main().CostDatabase()->IsVisible());
  EXPECT_TRUE(Main().CostDatabase()->HasWindow());
  EXPECT_EQ(Main().View()->ActiveController(), static_cast<CController*>(Main().IdleController()));

  // The first tick paints the splash centred on black.
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= 1; }));
  const auto shown = Frame().View().Last();
  int cw = 0, ch = 0;
  Frame().ClientSize(&cw, &ch);
  ASSERT_EQ(shown.width, cw);
  const CBitmapSurface& splash = *Main().SplashSurface();
  const int sx = cw / 2 - splash.Width() / 2, sy = ch / 2 - splash.Height() / 2;
  const uint8_t centre = splash.At(splash.Width() / 2, splash.Height() / 2);
  // Pixels lie row by row, so the index is row * cw + column. The splash's middle pixel must turn
  // up at its offset in the client area.
  EXPECT_EQ(shown.pixels[(sy + splash.Height() / 2) * cw + sx + splash.Width() / 2], centre);
  // The top left pixel lies outside the splash. Its palette colour is looked up, and a component
  // sum of 0 means black.
  const auto& corner = shown.colours[shown.pixels[0]];
  EXPECT_EQ(corner.r + corner.g + corner.b, 0);

  // Until 3000 ms have passed nothing else happens.
  now += 2999;
  // Five more ticks at 2999 ms give the timer several chances to open the dialog too early.
  const int ticks = Main().TimerTicks();
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= ticks + 5; }));
  EXPECT_TRUE(tk.modalsShown.empty());
  EXPECT_TRUE(Main().StartTimerRunning());

  // Makes it exactly 3000 ms, so the limit itself must already open the dialog.
  now += 1;
  // Set before the loop runs, because the dialog opens inside the loop and this callback is what
  // answers it.
  tk.onModal = [](HeadlessDialog& d) {
    EXPECT_EQ(d.TemplateId(), kDlgStart);
    d.Command(CStartDlg::kQuit);
  };
  EXPECT_EQ(RunBounded(), 0);
  EXPECT_EQ(tk.modalsShown, std::vector<int>{kDlgStart});
  EXPECT_FALSE(Main().StartTimerRunning());
}

TEST_F(ClientStart, TheProfileKeepsSoundAndMusicAcrossRuns) {
  // Only Sound gets an entry, so the two checks below tell a stored value (0) from the default for
  // Music (1).
  profile.WriteInt("Options", "Sound", 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->Audio().SoundSwitch(), 0);
  EXPECT_EQ(app->Audio().MusicSwitch(), 1);
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(silent->OpenedSongs().empty());  // music on: a song plays
  Frame().Command(kCmdMusic);
  EXPECT_EQ(app->Audio().MusicSwitch(), 0);
  EXPECT_FALSE(silent->SongPlaying());
  app.reset();
  // Read after the client is gone, so this is what the next run would find. The default -1 would
  // show a missing entry.
  EXPECT_EQ(profile.GetInt("Options", "Music", -1), 0);
  EXPECT_EQ(profile.GetInt("Options", "Sound", -1), 0);
}

TEST_F(ClientStart, ASecondClientIsRefusedAndTheFirstKeepsItsMutex) {
  bool existed = true;
  // The test plays the first client by holding the mutex itself. If the name already existed,
  // another process would hold it and the refusal would prove nothing.
  auto first = plat::NamedMutex::Create("Client Singleton Mutex", true, &existed);
  ASSERT_NE(first, nullptr);
  ASSERT_FALSE(existed);
  EXPECT_FALSE(Start());
  EXPECT_EQ(app->ExitCode(), 0);
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "Client already running.");
  EXPECT_EQ(tk.messages[0].caption, "Tessalt Network Edition");
  EXPECT_EQ(tk.messages[0].icon, plat::ui::Icon::kWarning);
  EXPECT_TRUE(tk.frames.empty());
  app.reset();
  // The refused client has been destroyed by now; it must not have taken the first one's mutex
  // with it.
  EXPECT_TRUE(plat::NamedMutex::Exists("Client Singleton Mutex"));
  EXPECT_EQ(profile.GetInt("Options", "Music", -1), -1);  // nothing written
}

TEST_F(ClientStart, BesideARunningServerOnlyAClientWithACommandLineStarts) {
  auto server = plat::NamedMutex::Create("Server Process Mutex", true);
  ASSERT_NE(server, nullptr);
  EXPECT_FALSE(Start());
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text,
            "Server already running, choose 'Join Existing Game' from server's file menu to join game");
  EXPECT_EQ(app->ExitCode(), 0);
  app.reset();
  // The refused client must have released its own mutex, or the next Start would fail as a second
  // client.
  EXPECT_FALSE(plat::NamedMutex::Exists("Client Singleton Mutex"));

  tk.messages.clear();
  // The server mutex is still held, so it is the command line alone that lets this client through.
  ASSERT_TRUE(Start({"-W", "5", "-P", "77", "-U", "Ann Lee"}));
  EXPECT_TRUE(tk.messages.empty());
  EXPECT_EQ(Main().PlayerName(), "Ann Lee");
  // Started by the server: no start dialog, the local server is joined at
  // once. This server handed down no pipe link: the join cannot connect,
  // and the start dialog comes instead.
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= 1; }));
  tk.onModal = [](HeadlessDialog& d) { d.Command(CStartDlg::kQuit); };
  now += 3000;
  // The failed join and the start dialog both happen before the start timer counts as stopped, so
  // the checks below see the two together.
  ASSERT_TRUE(Pump([&] { return !Main().StartTimerRunning(); }));
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "Could Not Connect");
  EXPECT_EQ(tk.modalsShown, std::vector<int>{kDlgStart});
}

TEST_F(ClientStart, MissingOrDamagedDataStopsWithAMessage) {
  struct Case {
    const char* file;
    std::optional<std::string> content;
    const char* says;
  };
  // Missing and damaged files must both be named in the message. The 1023-byte palette is one byte
  // short, which tests for an exact size.
  const Case cases[] = {
      {"tiles.db", std::nullopt, "tiles.db"},
      {"tiles.db", std::string("not a tile database"), "tiles.db"},
      {"tsal.pal", std::string(1023, '\0'), "exactly 1024 bytes"},
      {"tsal.pal", std::nullopt, "tsal.pal"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.content ? " damaged" : " missing"));
    const fs::path data = DataWith(c.file, c.content);
    tk.messages.clear();
    EXPECT_FALSE(Start({}, data));
    EXPECT_EQ(app->ExitCode(), 1);
    ASSERT_EQ(tk.messages.size(), 1u);
    EXPECT_NE(tk.messages[0].text.find(c.says), std::string::npos) << tk.messages[0].text;
    // The data is checked before the main window is made, so a refusal leaves no frame behind.
    EXPECT_TRUE(tk.frames.empty());
    app.reset();
    // The folder is named after the file, and tiles.db comes twice in a row; links left from the
    // first case would make the second fail.
    fs::remove_all(data);
    ++n;
  }
  EXPECT_EQ(n, 4);
}

TEST_F(ClientStart, TheDisplayCheckReportsTheDepthWePresentAt) {
  // 24 and 32 bits count as the 8-bit palette display the client wants, while other depths are
  // reported as they are.
  EXPECT_EQ(PresentedDepth(24), 8);
  EXPECT_EQ(PresentedDepth(32), 8);
  EXPECT_EQ(PresentedDepth(16), 16);
  EXPECT_EQ(PresentedDepth(4), 4);

  // 4 bits give 16 colours, fewer than the 256 needed, so the start is refused outright and not
  // just warned about.
  tk.screenDepth = 4;
  EXPECT_FALSE(Start());
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "Tessalt\u00ae Network Edition requires at least 256 colors");
  EXPECT_EQ(tk.messages[0].caption, "Error");
  app.reset();

  // A screen we cannot serve exactly: the warning on the first start only.
  tk.screenDepth = 16;
  tk.messages.clear();
  ASSERT_TRUE(Start());
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].caption, "Video Warning");
  EXPECT_NE(tk.messages[0].text.find("This message will not appear again."), std::string::npos);
  // The default passed here is 1, so a 0 can come only from an entry the client wrote.
  EXPECT_EQ(profile.GetInt("Windows", "Color Check", 1), 0);
  app.reset();
  tk.messages.clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(tk.messages.empty());
  app.reset();

  // True colour shows every palette colour: no warning, nothing written.
  profile.WriteInt("Windows", "Color Check", 1);
  tk.screenDepth = 24;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(tk.messages.empty());
  // The default 7 differs from the stored 1, so this shows that the entry is still there and
  // unchanged.
  EXPECT_EQ(profile.GetInt("Windows", "Color Check", 7), 1);
}

TEST_F(ClientStart, TheWindowIsCentredAndFillsASmallScreen) {
  // A screen no larger than 800 by 600 is filled from corner to corner instead of giving a
  // negative origin.
  EXPECT_EQ(MainWindowRect(640, 480), (plat::ui::Rect{0, 0, 640, 480}));
  EXPECT_EQ(MainWindowRect(1024, 768), (plat::ui::Rect{112, 84, 912, 684}));
  EXPECT_EQ(MainWindowRect(800, 600), (plat::ui::Rect{0, 0, 800, 600}));
  // The screen size must be set before Start, which places the window.
  tk.screenWidth = 800;
  tk.screenHeight = 600;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().IsMaximized());
  int cw = 0, ch = 0;
  Frame().ClientSize(&cw, &ch);
  // The resize gave the view a window surface of the new size.
  EXPECT_EQ(Main().WindowSurface()->Width(), cw + 8);
  EXPECT_EQ(Main().WindowSurface()->Height(), ch + 8);
  EXPECT_EQ(Main().View()->WindowSurface(), Main().WindowSurface());
}

TEST_F(ClientStart, TheServersCommandLineIsCheckedWhereItEnters) {
  // Stands in for IsPipeOrSocket: only these three descriptors count as open, so the cases do not
  // depend on what the test process has open.
  const auto open = [](int fd) { return fd == 412 || fd == 408 || fd == 9; };
  struct Case {
    std::vector<std::string> args;
    int e, d, w;
    std::string name;
  };
  // Descriptor 1234 is not open and gives 0, while 9 passes; quotes round a name are stripped.
  // Names are cut to 31 bytes, so the two-byte letter followed by 30 letters, 32 bytes in all,
  // loses one letter.
  const Case cases[] = {
      {{"-E", "412", "-D", "408", "-W", "1234", "-P", "0", "-U", "Ann Lee"}, 412, 408, 0, "Ann Lee"},
      {{"-E", "412", "-D", "408", "-W", "9", "-U", "\"Ann Lee\""}, 412, 408, 9, "Ann Lee"},
      {{"-E", "3", "-D", "x", "-U"}, 0, 0, 0, ""},  // not open, not a number, no name
      {{"-U", std::string(40, 'a')}, 0, 0, 0, std::string(31, 'a')},
      {{"-U", "\xc3\xa9" + std::string(30, 'b')}, 0, 0, 0, "\xc3\xa9" + std::string(29, 'b')},
  };
  for (const Case& c : cases) {
    const ClientCommandLine cl = ParseClientCommandLine(c.args, open);
    EXPECT_TRUE(cl.given);
    EXPECT_EQ(cl.linkE, c.e);
    EXPECT_EQ(cl.linkD, c.d);
    EXPECT_EQ(cl.serverNotice, c.w);
    EXPECT_EQ(cl.playerName, c.name);
  }
  EXPECT_FALSE(ParseClientCommandLine({}, open).given);
  // Only open pipes and sockets of this process count.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  EXPECT_TRUE(IsPipeOrSocket(p[0]));
  // 0 is what the parser reports for a link that was not given, so it must not pass as a
  // descriptor.
  EXPECT_FALSE(IsPipeOrSocket(0));
  ::close(p[0]);
  ::close(p[1]);
  // The number was accepted while the pipe was open; after the close it must be refused.
  EXPECT_FALSE(IsPipeOrSocket(p[0]));
}

TEST_F(ClientStart, LaunchDialogsReturnTheirChoicesToTheStartDialog) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= 1; }));  // the splash
  now += 3000;
  // Counts the start dialogs and so picks the round: join by Internet, load a game, join by
  // session provider, then quit.
  int starts = 0;
  tk.onModal = [&](HeadlessDialog& d) {
    switch (d.TemplateId()) {
      case kDlgStart:
        ++starts;
        if (starts == 1) d.Command(CStartDlg::kJoinGame);
        else if (starts == 2) d.Command(CStartDlg::kLoadGame);
        else if (starts == 3) d.Command(CStartDlg::kJoinGame);
        else d.Command(CStartDlg::kQuit);
        break;
      case kDlgConnectionMethod:
        if (starts == 1) {
          // The Internet is the last entry of the list.
          d.Select(1000, d.ItemCount(1000) - 1);  // Internet
          d.Command(kIdOk);
        } else {
          d.Command(kIdOk);  // our session provider, listed first
        }
        break;
      case kDlgLogIn:
        d.Type(1014, "192.0.2.1");
        d.Type(1015, "Ann");
        // This address must be in the profile at the end although the attempt leads back to the
        // start dialog.
        d.Command(kIdOk);
        break;
      case kDlgEnterText:
        EXPECT_EQ(d.GetText(1014), "Your Name");
        d.Command(kIdCancel);
        break;
      // A dialog the script does not expect is recorded as a failure together with its template
      // id.
      default: ADD_FAILURE() << d.TemplateId();
    }
  };
  EXPECT_EQ(RunBounded(), 0);
  // Four start dialogs, one for each round. The second and third stand side by side because
  // loading uses a file dialog, which is recorded apart from the modals.
  EXPECT_EQ(tk.modalsShown, (std::vector<int>{kDlgStart, kDlgConnectionMethod, kDlgLogIn, kDlgStart, kDlgStart,
                                              kDlgConnectionMethod, kDlgEnterText, kDlgStart}));
  // Load Game asked for a network save; cancelled, it came back.
  ASSERT_EQ(tk.fileDialogs.size(), 1u);
  EXPECT_EQ(tk.fileDialogs[0].defaultExt, "qvx");
  EXPECT_EQ(tk.fileDialogs[0].defaultName, "*.qvx");
  EXPECT_EQ(profile.GetString("Paths", "Server IP", ""), "192.0.2.1");
}

// Notes each mouse call in order with its position and flags, so a test can compare the whole
// sequence at once.
class RecordingController : public CIdleController {
 public:
  int32_t OnMouseDown(int32_t x, int32_t y, int32_t flags) override {
    seen.push_back({'d', x, y, flags});
    return 0;
  }
  int32_t OnMouseUp(int32_t x, int32_t y, int32_t flags) override {
    seen.push_back({'u', x, y, flags});
    return 0;
  }
  int32_t OnMouseMove(int32_t x, int32_t y, int32_t flags) override {
    seen.push_back({'m', x, y, flags});
    return 0;
  }
  struct Event {
    char what;
    int32_t x, y, flags;
    // The defaulted comparison covers all four fields and lets EXPECT_EQ compare whole vectors.
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> seen;
};

TEST_F(ClientStart, TheMouseGoesToTheActiveControllerWithItsFlags) {
  ASSERT_TRUE(Start());
  RecordingController c;
  Main().View()->SetController(&c);
  using plat::ui::MouseKind;
  // The toolkit's modifiers reach the controller as other bits: Shift as 1 and Ctrl as 8, so both
  // together give 9.
  Frame().Mouse({MouseKind::kLeftDown, 10, 20, plat::ui::kModShift | plat::ui::kModCtrl, true});
  // The capture lasts from press to release, so a drag that leaves the window still reaches the
  // controller.
  EXPECT_TRUE(Frame().HasCapture());
  Frame().Mouse({MouseKind::kMove, 11, 21, plat::ui::kModShift, true});
  Frame().Mouse({MouseKind::kLeftUp, 12, 22, plat::ui::kModCtrl, false});
  EXPECT_FALSE(Frame().HasCapture());
  EXPECT_EQ(c.seen, (std::vector<RecordingController::Event>{{'d', 10, 20, 9}, {'m', 11, 21, 1}, {'u', 12, 22, 8}}));
  // The cursor of the view is the one each move shows.
  Main().View()->SetCursor(kLoadedCursor + kCursorMagnify);
  Frame().Mouse({MouseKind::kMove, 1, 1, 0, false});
  EXPECT_EQ(Frame().CurrentCursor(), Main().View()->LoadedCursor(kCursorMagnify));
  // The recorder is a local and the view keeps a pointer to it, so the idle controller goes back
  // in before the recorder is destroyed.
  Main().View()->SetController(Main().IdleController());
}

TEST_F(ClientStart, HelpKeysStartTheViewerOrSayThereIsNone) {
  ASSERT_TRUE(Start());
  // The program folder is still empty, so there is no viewer to find.
  Frame().Key('3');
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_NE(tk.messages[0].text.find("Could Not Launch Help"), std::string::npos);
  EXPECT_NE(tk.messages[0].text.find("No help viewer is installed"), std::string::npos);
  EXPECT_EQ(tk.messages[0].caption, "Error");
  // A viewer in the program folder is started, without arguments.
  const fs::path viewer = root / "program" / "orvanehelp";
  const fs::path mark = root / "help-started";
  std::ofstream(viewer) << "#!/bin/sh\necho \"$#\" > '" << mark.string() << "'\n";
  // Without the execute permission the script could not be started.
  fs::permissions(viewer, fs::perms::owner_all);
  Frame().Key(plat::ui::kKeyF1);
  // The viewer runs as a process of its own, so the file is polled; until it holds the count the
  // read fails and the loop goes on.
  ASSERT_TRUE(Pump([&] {
    std::ifstream in(mark);
    std::string args;
    return (in >> args) && args == "0";
  }));
  EXPECT_EQ(tk.messages.size(), 1u);
  Frame().Key('Q');  // other keys do nothing here
  EXPECT_EQ(tk.messages.size(), 1u);
}

TEST_F(ClientStart, TheCityInfoCommandOpensAndClosesTheWindowAfresh) {
  ASSERT_TRUE(Start());
  CInfoWindow* info = Main().InfoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->HasWindow());
  // The modeless dialog of the City Info template, if there is one.
  auto cityInfo = [&]() -> plat::ui::HeadlessModeless* {
    for (plat::ui::HeadlessModeless* m : tk.modeless)
      if (m->Headless().TemplateId() == infowin::kTemplate) return m;
    return nullptr;
  };
  // The menu offers it during a game; the command itself toggles the window.
  Main().OnCommand(Frame(), kCmdCityInfo);
  ASSERT_TRUE(info->HasWindow());
  ASSERT_NE(cityInfo(), nullptr);
  EXPECT_TRUE(cityInfo()->IsVisible());
  Frame().OpenMenus();
  EXPECT_TRUE(Frame().IsMenuItemChecked(kCmdCityInfo));
  // Its overlay reaches the city view, and closing takes it off again.
  cityInfo()->Headless().Command(infowin::kShowInCityWindow);
  cityInfo()->Headless().Command(infowin::kRoad);
  EXPECT_EQ(Main().View()->State().OverlayMode(), 5);
  Main().OnCommand(Frame(), kCmdCityInfo);
  EXPECT_FALSE(info->HasWindow());
  EXPECT_EQ(Main().View()->State().OverlayMode(), 0);
  // HasWindow turns false at once, but the dialog object leaves the toolkit's list only after the
  // loop has run.
  EXPECT_TRUE(Pump([&] { return cityInfo() == nullptr; }));
  Frame().OpenMenus();
  EXPECT_FALSE(Frame().IsMenuItemChecked(kCmdCityInfo));
  // The Close button from the window's own handler, then a fresh opening.
  Main().OnCommand(Frame(), kCmdCityInfo);
  ASSERT_NE(cityInfo(), nullptr);
  // The box was ticked in the earlier window; finding it clear shows that the state was not
  // carried over.
  EXPECT_FALSE(cityInfo()->Headless().GetCheck(infowin::kShowInCityWindow));
  cityInfo()->Headless().Command(infowin::kClose);
  EXPECT_FALSE(info->HasWindow());
  EXPECT_TRUE(Pump([&] { return cityInfo() == nullptr; }));
}

TEST_F(ClientStart, MenuRulesAndSwitches) {
  ASSERT_TRUE(Start());
  Frame().OpenMenus();
  EXPECT_FALSE(Frame().IsMenuItemEnabled(kCmdSaveCity));  // no game runs
  EXPECT_FALSE(Frame().IsMenuItemEnabled(kCmdFire));
  EXPECT_TRUE(Frame().IsMenuItemEnabled(kCmdLoadTileSet));
  EXPECT_TRUE(Frame().IsMenuItemChecked(kCmdMusic));
  EXPECT_TRUE(Frame().IsMenuItemChecked(kCmdSound));
  Frame().Command(kCmdSound);
  // Check marks are brought up to date when the menus open, so this comes before each look at one.
  Frame().OpenMenus();
  EXPECT_FALSE(Frame().IsMenuItemChecked(kCmdSound));
  Frame().Command(kCmdSound);
  Frame().OpenMenus();
  EXPECT_TRUE(Frame().IsMenuItemChecked(kCmdSound));
  Frame().Command(kCmdSaveCity);  // disabled: refused
  // The Cheat menu comes once, however often it is asked for.
  Main().AddCheatMenu();
  Main().AddCheatMenu();
  EXPECT_EQ(Frame().MenuTitles().back(), "Cheat");
  // The six standard menus and one Cheat menu, even after two calls.
  EXPECT_EQ(Frame().MenuTitles().size(), 7u);
  EXPECT_TRUE(Main().CheatMode());
  Frame().Command(kCmdShowCostDatabase);
  EXPECT_TRUE(Main().CostDatabase()->IsVisible());
  Frame().OpenMenus();
  EXPECT_TRUE(Frame().IsMenuItemChecked(kCmdShowCostDatabase));
  Frame().Command(kCmdShowCostDatabase);
  EXPECT_FALSE(Main().CostDatabase()->IsVisible());
  // Exit closes the window and ends the loop; after it no dialog is shown.
  Frame().Command(kCmdExit);
  EXPECT_EQ(RunBounded(), 0);
  EXPECT_TRUE(tk.frames.empty() || tk.FindFrame("Tessalt Network Edition") == nullptr);
  CStartDlg dlg;
  // After the end, dialogs and messages return 0 at once, so code still unwinding cannot get stuck
  // in a modal loop.
  EXPECT_EQ(app->DoModal(kDlgStart, dlg), 0);
  EXPECT_EQ(app->MessageBox("x", "y", plat::ui::Buttons::kOk), 0);
  EXPECT_FALSE(app->Running());
}

TEST_F(ClientStart, TheWaitingScreenOpensHalfASecondAfterTheDownloadAndTheCommandShowsThePaper) {
  // The profile's folder is the one the server writes into.
  profile.WriteString("Paths", "Newspaper", (root / "news").string());
  std::ofstream(root / "news" / "paper.htm") << "<html>Extra!</html>";
  ASSERT_TRUE(Start());
  // A server under the test's control: the city has arrived when `arrived` is set.
  struct Wait : INewspaperWait {
    bool arrived = false;
    bool CityArrived() override { return arrived; }
    void GiveUp() override {}
  } wait;
  Main().SetNewspaperWait(&wait);
  std::vector<std::string> seen;
  tk.onModal = [&](HeadlessDialog& d) {
    ASSERT_EQ(d.TemplateId(), kDlgNewspaper);
    const auto pages = d.Pages(CNewspaperDlg::kCtlBrowser);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].address, NewspaperAddress(root / "news"));
    seen.push_back(d.GetText(CNewspaperDlg::kCtlStatus));
    // A status text marks the waiting screen; the plain newspaper has none and skips this part.
    if (!d.GetText(CNewspaperDlg::kCtlStatus).empty()) {
      // Ok must stay disabled until the city is there and become enabled after it, without the
      // dialog being opened again.
      ASSERT_TRUE(Pump([&] { return !d.IsEnabled(kIdOk); }));
      wait.arrived = true;
      ASSERT_TRUE(Pump([&] { return d.IsEnabled(kIdOk); }));
      seen.push_back(d.GetText(CNewspaperDlg::kCtlStatus));
    }
    d.Command(kIdOk);
  };
  // The login path sets the flag; the timer takes its time, and opens the
  // waiting screen once more than 500 ms have passed.
  Main().SetNewspaperPending(true);
  const int ticks = Main().TimerTicks();
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= ticks + 3; }));
  // Exactly 500 ms is not enough. The extra ticks give the timer a chance to open the screen too
  // early, and the 1 ms added below makes it 501.
  now += 500;
  ASSERT_TRUE(Pump([&] { return Main().TimerTicks() >= ticks + 6; }));
  EXPECT_TRUE(seen.empty());
  now += 1;
  // `seen` fills while the dialog is still open, so the pending flag is awaited as well.
  ASSERT_TRUE(Pump([&] { return !seen.empty() && !Main().NewspaperPending(); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"Waiting for server (Alt-F4 to abort)", "Ready to play"}));
  // The Newspaper command (the menu, or the core when a new paper is out):
  // this month's paper, no waiting.
  seen.clear();
  Main().OnCommand(Frame(), kCmdNewspaper);
  EXPECT_EQ(seen, (std::vector<std::string>{""}));
  EXPECT_EQ(std::count(tk.modalsShown.begin(), tk.modalsShown.end(), kDlgNewspaper), 2);
}

TEST_F(ClientStart, MinimisingSilencesAndRestoringGivesBackWhatWasOn) {
  ASSERT_TRUE(Start());
  GameAudio& audio = app->Audio();
  Frame().Minimize();
  EXPECT_EQ(audio.MusicSwitch(), 0);
  EXPECT_EQ(audio.SoundSwitch(), 0);
  // Restoring must bring back the switches as they were before, which for both was on.
  Frame().Restore();
  EXPECT_EQ(audio.MusicSwitch(), 1);
  EXPECT_EQ(audio.SoundSwitch(), 1);
  EXPECT_TRUE(silent->SongPlaying());
  // Music off before: it stays off.
  audio.SetMusic(0);
  Frame().Minimize();
  Frame().Restore();
  EXPECT_EQ(audio.MusicSwitch(), 0);
  // Sound was on before the second round and comes back, so each switch is remembered by itself.
  EXPECT_EQ(audio.SoundSwitch(), 1);
}

TEST_F(ClientStart, PaletteStepsTurnBothRangesAndReachTheWindowWithoutANewPicture) {
  ASSERT_TRUE(Start());
  CMainWindow& w = Main();
  ASSERT_TRUE(Pump([&] { return w.TimerTicks() >= 1; }));  // something is on the window
  // Copies of the colours before any turn, against which the later positions are compared.
  const auto a0 = w.CyclingA();
  const auto b0 = w.CyclingB();
  const int changes = Frame().View().ColourChanges();
  for (int step = 1; step <= 30; ++step) {
    now += CMainWindow::kTimerMs;
    w.CyclePalette();
  }
  // The 49 colours turned on steps 6, 11, 16, 21 and 26; the 16 not yet.
  EXPECT_EQ(w.CyclingA()[0].red, a0[5].red);
  EXPECT_EQ(w.CyclingB()[0].red, b0[0].red);
  EXPECT_EQ(Frame().View().ColourChanges(), changes + 5);
  now += CMainWindow::kTimerMs;
  w.CyclePalette();  // step 31: both
  // One more turn of the 49 colours and the first of the 16 make 5 + 2 = 7 changes.
  EXPECT_EQ(Frame().View().ColourChanges(), changes + 7);
  EXPECT_EQ(w.CyclingB()[0].red, b0[1].red);
  // The colour pushed out at index 0 comes in again at the end, index 15.
  EXPECT_EQ(w.CyclingB()[15].red, b0[0].red);
  EXPECT_EQ(w.CyclingB()[14].red, b0[14].red);
  // Both surfaces hold the turned colours at their own indices.
  for (CSurface* s : {static_cast<CSurface*>(w.WindowSurface()), static_cast<CSurface*>(w.View()->ViewSurface())}) {
    // The 16 colours start at palette index 224 and the 49 at index 171.
    EXPECT_EQ(s->Colours()[224].red, w.CyclingB()[0].red);
    EXPECT_EQ(s->Colours()[171].red, w.CyclingA()[0].red);
  }
  // Less than 55 ms later nothing turns.
  now += 10;
  w.CyclePalette();
  EXPECT_EQ(Frame().View().ColourChanges(), changes + 7);
}

}  // namespace
