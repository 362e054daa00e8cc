// A running game's frames on the grown harbour city, in a 1280 x 1024 view at
// each zoom: the render thread's pass (the dirty part rendered, put on the
// window surface and presented) and the picture turned into RGB as the
// desktop's view does on its thread. Scrolling redraws the whole view each
// frame; a frame timer tick steps the vehicles, draws what they changed and
// turns both animated colour ranges. Last, the CPU an idle game takes: a
// client joined to a real server on loopback, nobody touching anything.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "client/app/client_app.h"
#include "client/app/game_session.h"
#include "client/app/main_window.h"
#include "client/app/startup.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/thing_table.h"
#include "client/view/city_view.h"
#include "client/view/map_things.h"
#include "client/view/tile_shapes.h"
#include "client/windows/launch_dialogs.h"
#include "client/windows/newspaper_dlg.h"
#include "engine/tile_info.h"
#include "platform/audio_output.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/server_e2e/support/server_process.h"
#include "tests/support/grown_save.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = TESSALT_DATA_DIR;

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A folder of the benchmark's own, its runtime objects and profile included.
const fs::path& Folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("tessalt-frame-bench-" + std::to_string(::getpid()));
    for (const char* sub : {"run", "server-run", "config", "news"}) {
      fs::create_directories(d / sub);
      fs::permissions(d / sub, fs::perms::owner_all);
    }
    ::setenv("XDG_RUNTIME_DIR", (d / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    ::unsetenv("TESSALT_PROFILE");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return d;
  }();
  return dir;
}

// The turning tables of the two animated ranges (the main window's).
constexpr int kRotateA[49] = {1,  2,  3,  4,  5,  6,  7,  0,  9,  10, 11, 12, 13, 14, 15, 8,  17,
                              18, 19, 20, 21, 22, 23, 16, 25, 26, 27, 24, 28, 36, 29, 30, 31, 32,
                              33, 34, 35, 40, 37, 38, 39, 48, 41, 42, 43, 44, 45, 46, 47};
constexpr int kRotateB[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 14, 0};

// The harbour city grown for two years with its vehicles out, in a city view
// of a headless 1280 x 1024 window.
struct Game {
  Game() : tk(loop, res), g(1, 7) {
    hostiles.Load(kData / "hostiles.db");
    tiles.LoadShapes((kData / "tiles.db").string());
    testsupport::GrowHarbourCity(g, 24);
    g.m_city.UpdateMonthly();
    things = std::make_unique<CThingTable>(&g.m_city, &kinds);
    for (int month = 0; month < 4; ++month) things->SpawnThings(g.m_city);
    sprites = std::make_unique<MovingObjectSprites>(*things);
    palette = *ReadPaletteFile(kData / "tsal.pal", nullptr);
    plat::ui::FrameSpec spec;
    spec.title = "bench";
    spec.rect = {0, 0, 1280, 1024};
    frame = tk.CreateFrame(spec, handler);
    view = std::make_unique<CCityView>(&tk, frame.get(), palette.data(), kData);
    view->SetCity(&g.m_city, &tiles);
    view->SetMovingObjects(sprites.get());
    int cw = 0, ch = 0;
    frame->ClientSize(&cw, &ch);
    std::array<PaletteEntry, 256> entries{};
    for (int i = 0; i < 256; ++i) entries[i] = PaletteEntry{palette[i].red, palette[i].green, palette[i].blue, 0};
    window = std::make_unique<CBitmapSurface>(*view, cw + 4, ch, entries.data(), view->Palette());
    view->AttachWindowSurface(window.get());
    view->OnSize(cw, ch);
    view->State().shown = true;
    for (int i = 0; i < 49; ++i) rangeA[i] = palette[171 + i];
    for (int i = 0; i < 16; ++i) rangeB[i] = palette[224 + i];
  }
  ~Game() { things.reset(); }
  CityViewState& State() { return view->State(); }
  void Zoom(int zoom) {
    while (State().Zoom() < zoom) view->ZoomIn();
    while (State().Zoom() > zoom) view->ZoomOut();
    const ViewPoint p = view->MapToScreen(64, 64);
    view->CenterOn(p.x, p.y);
  }
  // The render thread's pass: the dirty part rendered and presented.
  void DrawFrame() {
    view->Render();
    ViewRect dirty = State().DirtyRect();
    view->PaintRect(dirty);
    State().SetDirtyFlag(false);
    State().ClearDirtyRect();
  }
  // What the desktop's view does with a presented picture: every pixel
  // through the colour table into RGB.
  size_t ToRgb() {
    const plat::ui::IndexedFrame f = static_cast<plat::ui::HeadlessFrame*>(frame.get())->View().Last();
    rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    for (size_t i = 0; i < size_t(f.width) * size_t(f.height) && i < f.pixels.size(); ++i) {
      const plat::ui::Rgb& c = f.colours[f.pixels[i]];
      rgb[3 * i] = c.r;
      rgb[3 * i + 1] = c.g;
      rgb[3 * i + 2] = c.b;
    }
    return rgb.size();
  }
  // One palette step with both ranges turning (the timer turns the first
  // range every 5th step and the second every 30th: this is the most a step does).
  void TurnPalette() {
    auto turn = [&](PaletteQuad* range, const int* table, int count, int first) {
      std::array<PaletteQuad, 49> old{}, scratch{};
      std::copy(range, range + count, old.begin());
      for (int i = 0; i < count; ++i) {
        range[i] = old[table[i]];
        scratch[i] = PaletteQuad{range[i].blue, range[i].green, range[i].red, 0};
      }
      window->SetColours(first, count, scratch.data());
      view->ViewSurface()->SetColours(first, count, scratch.data());
      view->AnimatePalette(first, count, scratch.data());
    };
    turn(rangeA, kRotateA, 49, 171);
    turn(rangeB, kRotateB, 16, 224);
  }

  plat::EventLoop loop;
  plat::ui::Resources res;
  plat::ui::HeadlessToolkit tk;
  plat::ui::FrameHandler handler;
  CTileInfo hostiles;
  CTileShapes tiles;
  simtest::Game g;
  MapThingKinds kinds;
  std::unique_ptr<CThingTable> things;
  std::unique_ptr<MovingObjectSprites> sprites;
  std::array<PaletteQuad, 256> palette{};
  std::unique_ptr<plat::ui::Frame> frame;
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> window;
  PaletteQuad rangeA[49]{}, rangeB[16]{};
  std::vector<uint8_t> rgb;
};

Game& TheGame() {
  static Game game;
  return game;
}

void Rates(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Scrolling: the view moves 32 pixels a frame (to and fro across the
// middle) and is drawn whole, as after every centring.
void BM_ScrollFrame(benchmark::State& state) {
  Game& game = TheGame();
  game.Zoom(int(state.range(0)));
  const ViewPoint middle = game.view->MapToScreen(64, 64);
  int step = 0;
  for (auto _ : state) {
    const int dx = ((step / 16) % 2 == 0 ? 1 : -1) * 32;
    ++step;
    const int cx = game.State().ViewWidth() / 2 + dx, cy = game.State().ViewHeight() / 2;
    game.view->CenterOn(cx, cy);
    game.view->InvalidateAll();
    game.DrawFrame();
    benchmark::DoNotOptimize(game.ToRgb());
  }
  game.view->CenterOn(middle.x, middle.y);
  Rates(state);
}

// A frame timer tick of a game left alone: the vehicles step, what they
// changed is drawn and presented, both colour ranges turn and the picture
// is shown in its new colours.
void BM_TimerTickWhileThePaletteCycles(benchmark::State& state) {
  Game& game = TheGame();
  game.Zoom(int(state.range(0)));
  game.view->InvalidateAll();
  game.DrawFrame();
  int64_t changed = 0;
  for (auto _ : state) {
    const ThingStep step = game.things->StepThings();
    if (step.changed) {
      InvalidateThingChanges(game.State(), step);
      ++changed;
    }
    if (game.State().DirtyFlag()) game.DrawFrame();
    game.TurnPalette();
    benchmark::DoNotOptimize(game.ToRgb());
  }
  Rates(state);
  state.counters["vehicle frames"] = double(changed) / double(state.iterations());
}

BENCHMARK(BM_ScrollFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimerTickWhileThePaletteCycles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// --- the CPU of an idle game ---------------------------------------------------

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The client program (headless windows) joined to a real server of its own
// machine over TCP; once the waiting screen is closed nobody touches
// anything. Each iteration is one second of the real clock on the client's
// event loop; the counter is the client process's CPU in percent of one core.
void BM_IdleGameCpu(benchmark::State& state) {
  const fs::path bin = ProgramFolder();
  if (!fs::exists(bin / "brackhold")) {
    state.SkipWithError("no brackhold beside the benchmark");
    return;
  }
  const fs::path& dir = Folder();
  for (const auto& e : fs::directory_iterator(bin / "html")) {
    std::error_code ec;
    fs::copy(e.path(), dir / "news" / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
  e2etest::ServerProcess server;
  // The server of another machine: a client beside a server of its own
  // runtime folder would be refused.
  if (!server.Start(bin / "brackhold", dir, {"-N", "Idle", "Town"},
                    {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1", "XDG_RUNTIME_DIR=" + (dir / "server-run").string()})) {
    state.SkipWithError("the server did not start");
    return;
  }
  const uint16_t port = server.WaitForPort();
  ::setenv("TESSALT_SERVER_PORT", std::to_string(port).c_str(), 1);

  plat::EventLoop loop;
  plat::ui::Resources res;
  std::string error;
  res.LoadFile(kData / "ui" / "client.ui", &error);
  plat::ui::HeadlessToolkit tk(loop, res);
  tk.quiet = true;
  plat::Profile profile(dir / "profile.ini");
  profile.WriteString("Paths", "Newspaper", (dir / "news").string());
  ClientConfig c;
  c.programFolder = bin;
  c.dataFolder = kData;
  c.profile = &profile;
  c.news.folder = dir / "news";
  c.news.semaphoreName.clear();
  c.introClip = dir / "no-intro.avi";
  c.audioOutput = [](plat::EventLoop& l, plat::Profile&) { return std::make_unique<plat::SilentAudioOutput>(l); };
  bool inGame = false;
  int starts = 0;
  tk.onModal = [&](plat::ui::HeadlessDialog& d) {
    switch (d.TemplateId()) {
      case kDlgStart: d.Command(++starts == 1 ? CStartDlg::kJoinGame : CStartDlg::kQuit); break;
      case kDlgConnectionMethod:
        d.Select(1000, d.ItemCount(1000) - 1);
        d.Command(plat::ui::kIdOk);
        break;
      case kDlgLogIn:
        d.Type(CLogInDlg::kCtlHost, "127.0.0.1");
        d.Type(CLogInDlg::kCtlName, "Ida");
        d.Command(plat::ui::kIdOk);
        break;
      case kDlgLoginProgress: loop.RunUntil([&] { return d.Ended(); }, 60000); break;
      case kDlgNewspaper:
        loop.RunUntil([&] { return d.IsEnabled(plat::ui::kIdOk); }, 60000);
        d.Command(plat::ui::kIdOk);
        inGame = true;
        break;
      default: d.Close(); break;  // the year's budget
    }
  };
  {
    CClientApp app(c);
    if (!app.InitInstance(tk, {}) || !loop.RunUntil([&] { return inGame; }, 90000)) {
      state.SkipWithError("the game did not start");
      return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      const double c0 = ProcessCpuSeconds();
      const auto w0 = std::chrono::steady_clock::now();
      loop.RunUntil([] { return false; }, 1000);
      const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      const double used = ProcessCpuSeconds() - c0;
      state.SetIterationTime(w);
      cpu += used;
      wall += w;
    }
    state.counters["cpu %"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["months"] = double(app.Core().Controller().EndsOfMonth());
    app.MainWindow()->Window()->Close();
    loop.RunUntil([&] { return app.MainWindow()->Closed() && app.MainWindow()->Session() == nullptr; }, 20000);
  }
  ::unsetenv("TESSALT_SERVER_PORT");
  server.Signal(SIGKILL);
  server.WaitForExit();
}

BENCHMARK(BM_IdleGameCpu)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
