// The tools in a running game, on a virtual X display, used with the mouse
// as a player uses them: fenmoor joins a real server over TCP as a player
// who owns land with a river; the player zooms, rotates and toggles layers
// from the palette, picks tools from the pop-up menus, drags a road into the
// river (and chooses the bridge it offers), a residential zone and power
// lines, places a coal plant, tears down two cells of the road and queries
// a cell. Pictures of the screen go
// into the build folder. A second client that joins afterwards receives the
// server's city and finds everything built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/np_client_mgr.h"
#include "client/core/recording_main_window.h"
#include "client/view/city_view_state.h"
#include "client/view/media_tables.h"
#include "client/view/surface.h"
#include "engine/city_edit.h"
#include "engine/tile_info.h"
#include "net/message_types.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server_e2e/support/server_process.h"
#include "tests/support/grown_save.h"
#include "tests/ui_smoke/support/desktop.h"
#include "tests/ui_smoke/support/screen.h"

namespace {

namespace fs = std::filesystem;
using hosttest::Body;
using Clock = std::chrono::steady_clock;

const fs::path kBin = fs::path(TESSALT_BINARY_DIR) / "bin";
const fs::path kOut = TESSALT_BINARY_DIR;
const fs::path kData = TESSALT_DATA_DIR;

// ---- A player of our own over TCP, in this process ----

class Player {
 public:
  Player(const std::string& name, uint16_t port) {
    ClientCoreConfig config;
    config.costs = CostTable::Shipped();
    config.news.folder = fs::temp_directory_path() / ("tools-news-" + name);
    fs::create_directories(config.news.folder);
    m_news = config.news.folder;
    core = std::make_unique<ClientCore>(&window, config);
    auto tcp = std::make_unique<NPClientMgr>();
    tcp->SetPort(port);
    ok = core->Ready() && tcp->Init(new ClientConnectionSink(&core->Controller()), &window) == NET_OK &&
         tcp->Connect("127.0.0.1") == NET_OK;
    if (!ok) return;
    core->Controller().SetPlayerName(name);
    core->Controller().SetOnPipeLink(false);
    core->StartSession(std::move(tcp));
    ok = core->Controller().SendLogin(name);
  }
  ~Player() {
    if (core) core->EndSession();
    core.reset();
    std::error_code ec;
    fs::remove_all(m_news, ec);
  }
  // Plays until the condition holds (true) or the time is up (false).
  bool PlayUntil(const std::function<bool()>& done, int seconds = 120) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (core->ConnMgr() == nullptr || core->ConnMgr()->IsClosed()) return false;
      core->WaitForInput(20);
      core->UpdatePass();
      std::lock_guard<std::recursive_mutex> mirror(core->Mirror().Mutex());
      if (done()) return true;
    }
    return false;
  }
  void Send(uint32_t type, std::vector<uint8_t> body) { core->Controller().SendCommand(type, uint32_t(body.size()), body.data()); }
  CMirrorCity& Mirror() { return core->Mirror(); }

  client::RecordingMainWindow window;
  std::unique_ptr<ClientCore> core;
  bool ok = false;

 private:
  fs::path m_news;
};

// The heights and tiles the view measures with, copied from a city.
class MapCopy : public IViewCity {
 public:
  MapCopy() = default;  // flat land at height 0: the client city before the download
  explicit MapCopy(CCity& c) {
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 128; ++y) {
        m_alt[size_t(y) * 128 + size_t(x)] = c.GetAltitudeRows()[x][y];
        m_tile[size_t(y) * 128 + size_t(x)] = c.GetTile(int16_t(x), int16_t(y));
        m_terrain[size_t(y) * 128 + size_t(x)] = c.GetTerrain(int16_t(x), int16_t(y));
      }
  }
  // Flat dry land, on which a building may stand.
  bool Flat(int mx, int my) const { return m_terrain[size_t(my) * 128 + size_t(mx)] == 0; }
  uint16_t GetAltitudeWord(int32_t mx, int32_t my) const override { return m_alt[size_t(my) * 128 + size_t(mx)]; }
  uint8_t GetTileId(int32_t mx, int32_t my) const override { return m_tile[size_t(my) * 128 + size_t(mx)]; }
  ViewRect GetChangedCellsRect() const override { return {}; }

 private:
  std::vector<uint16_t> m_alt = std::vector<uint16_t>(128 * 128);
  std::vector<uint8_t> m_tile = std::vector<uint8_t>(128 * 128);
  std::vector<uint8_t> m_terrain = std::vector<uint8_t>(128 * 128);
};

// ---- The virtual display ----

using uitest::Screen;

// The game's colours, from the palette file (blue, green, red, flags).
std::vector<uint32_t> GameColours() {
  std::ifstream in(kData / "tsal.pal", std::ios::binary);
  std::vector<uint8_t> q(1024);
  in.read(reinterpret_cast<char*>(q.data()), 1024);
  std::vector<uint32_t> c(256);
  for (int i = 0; i < 256; ++i) c[size_t(i)] = uint32_t(q[4 * i + 2]) << 16 | uint32_t(q[4 * i + 1]) << 8 | q[4 * i];
  return c;
}

// The colours the game turns by itself (its palette entries 171-219 and
// 224-239: the water): a pixel that only turns from one to another is no
// change a step made.
std::set<uint32_t> TurningColours() {
  const std::vector<uint32_t> c = GameColours();
  std::set<uint32_t> turning(c.begin() + 171, c.begin() + 220);
  turning.insert(c.begin() + 224, c.begin() + 240);
  return turning;
}

// A palette button as the view draws it: the frame with its picture at (2, 2).
std::vector<uint32_t> ButtonPixels(const MediaTables& media, const char* frameFile, int32_t key) {
  std::ifstream in(kData / "bitmaps" / frameFile, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  CBitmapSurface frame(bytes.data(), bytes.size());
  const CBitmapSurface* pic = media.GetUiBitmap(key);
  const std::vector<uint32_t> colours = GameColours();
  std::vector<uint32_t> out(24 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t i = frame.HasBitmap() ? frame.At(x, y) : 0;
      if (pic && pic->HasBitmap() && x >= 2 && y >= 2 && x - 2 < pic->Width() && y - 2 < pic->Height())
        i = pic->At(x - 2, y - 2);
      out[size_t(y) * 24 + x] = colours[i];
    }
  return out;
}

// Where a 24 by 24 block stands in a column of the screen (x fixed, y searched).
std::optional<int> FindBlock(const Screen& s, const std::vector<uint32_t>& block, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    int same = 0;
    for (int j = 0; j < 24; ++j)
      for (int i = 0; i < 24; ++i) same += s.At(x + i, y + j) == block[size_t(j) * 24 + i];
    if (same >= 24 * 24 * 9 / 10) return y;
  }
  return std::nullopt;
}

// A bounded wait: the condition is looked at every tenth of a second.
bool Until(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// How much of the view changes (in percent of its pixels; seen: 30-67 %)
// when it is drawn anew (zoomed, centred, rotated), when the zone layer goes
// (the plant shows its plate: 1.3 %), when its water turns (1.4 %).
constexpr double kRedrawn = 5, kLayer = 0.5, kTurned = 0.5;

// An area of the screen as it showed when looked at, for WaitChanged.
struct Look {
  int x = 0, y = 0, w = 0, h = 0;
  Screen then;
};

// Every step waits, with a bound, on what shows it was taken: a window, the
// view's picture changing in the area the step draws, the window that has
// the keys. A step that fails keeps the screen as tools_failed.png.
class ToolsWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_fenmoor > 0) {
      ::kill(m_fenmoor, SIGTERM);
      if (!Ended(m_fenmoor, 5)) ::kill(m_fenmoor, SIGKILL);
      ::waitpid(m_fenmoor, nullptr, 0);
    }
    if (m_server) {
      m_server->Signal(SIGTERM);
      m_server->WaitForExit();
    }
  }
  // Until the child has ended (not reaped), at most that many seconds.
  static bool Ended(pid_t pid, int seconds) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, seconds * 1000) == 1;
    ::close(fd);
    return ended;
  }

  std::string Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return uitest::OutputOn(*m_display, argv);
  }
  // The visible windows of that name (a pattern), each with its geometry.
  std::vector<std::pair<std::string, std::string>> Shown(const std::string& pattern) {
    std::vector<std::pair<std::string, std::string>> found;
    std::stringstream ids(Xdo({"search", "--onlyvisible", "--name", pattern}));
    for (std::string id; ids >> id;) found.emplace_back(id, Xdo({"getwindowgeometry", id}));
    return found;
  }
  // The newest visible window of that name, other than the main window (or the main window).
  std::string FindWindow(const std::string& name, bool main = false) {
    std::string found;
    for (const auto& [id, geometry] : Shown("^" + name + "$"))
      if ((geometry.find("800x600") != std::string::npos) == main) found = id;
    return found;
  }
  // Every visible window without a name (a message box) but the main window.
  std::set<std::string> Unnamed() {
    std::set<std::string> found;
    for (const auto& [id, geometry] : Shown("^$"))
      if (geometry.find("800x600") == std::string::npos) found.insert(id);
    return found;
  }
  std::string WaitWindow(const std::string& name, bool main = false, int seconds = 60) {
    std::string w;
    Until([&] { return !(w = FindWindow(name, main)).empty(); }, seconds);
    return w;
  }
  bool WaitGone(const std::string& name, const std::string& window, int seconds = 30) {
    return Until([&] { return FindWindow(name) != window; }, seconds);
  }
  // The keys go to that window.
  bool Focus(const std::string& window) {
    Xdo({"windowfocus", window});
    return Until([&] { return Xdo({"getwindowfocus"}) == window + "\n"; }, 5);
  }
  // A step's outcome; a failed one keeps the screen as it found it.
  ::testing::AssertionResult Step(bool ok, const std::string& what) {
    if (ok) return ::testing::AssertionSuccess();
    uitest::RunOn(*m_display, {(kBin / "xgrab").string(), (kOut / "tools_failed.png").string()});
    return ::testing::AssertionFailure() << what << " (the screen: tools_failed.png)";
  }
  // A refusal ("Place Error", "Build Error", ...) would stop the game's input.
  void ExpectNoErrorBox(const char* after) {
    for (const auto& [id, geometry] : Shown(" Error$"))
      ADD_FAILURE() << "after " << after << ": " << Xdo({"getwindowname", id});
  }
  // A control of a dialog, at the centre of its place in dialog units.
  void ClickControl(const std::string& window, int x, int y, int w, int h) {
    const int px = x * 7 / 4 + w * 7 / 8, py = y * 15 / 8 + h * 15 / 16;
    Xdo({"mousemove", "--window", window, std::to_string(px), std::to_string(py), "click", "1"});
  }
  // A picture once two grabs in a row agree (the window has finished
  // drawing), or after twenty: the water turns by itself.
  void Shot(const std::string& name) {
    const std::string file = (kOut / ("tools_" + name + ".png")).string();
    const std::string grab = (kBin / "xgrab").string();
    uitest::RunOn(*m_display, {grab, file});
    for (int i = 0; i < 20; ++i) {
      const uitest::RunResult same = uitest::RunOn(*m_display, {grab, "-d", file, "0"});
      if (WIFEXITED(same.status) && WEXITSTATUS(same.status) == 3) break;
      uitest::RunOn(*m_display, {grab, file});
    }
  }

  // The newspaper the game opens with (and any later one) is closed: its
  // Close is refused until the city has come.
  ::testing::AssertionResult CloseNewspaper(int seconds = 0) {
    const std::string paper = WaitWindow("Newspaper", false, seconds);
    if (paper.empty()) return ::testing::AssertionSuccess();
    for (int i = 0; i < 20; ++i) {
      ClickControl(paper, 340, 220, 50, 14);
      if (WaitGone("Newspaper", paper, 2)) return ::testing::AssertionSuccess();
    }
    return Step(false, "the newspaper stays");
  }

  // ---- The view inside the main window ----
  // A window point of the view (its top-left corner is the view's).
  std::string X(int vx) const { return std::to_string(vx + m_viewX); }
  std::string Y(int vy) const { return std::to_string(vy + m_viewY); }
  void Move(int vx, int vy) { Xdo({"mousemove", "--window", m_main, X(vx), Y(vy)}); }
  void Press(int vx, int vy) { Xdo({"mousemove", "--window", m_main, X(vx), Y(vy), "mousedown", "1"}); }
  void Release(int vx, int vy) { Xdo({"mousemove", "--window", m_main, X(vx), Y(vy), "mouseup", "1"}); }
  void ClickView(int vx, int vy) { Xdo({"mousemove", "--window", m_main, X(vx), Y(vy), "click", "1"}); }
  void ClickView(ViewPoint p) { ClickView(p.x, p.y); }

  // What an area of the view (x, y, w, h in its pixels) shows now.
  Look LookAt(int vx, int vy, int w, int h) {
    return {m_winX + m_viewX + vx, m_winY + m_viewY + vy, w, h, uitest::GrabScreen(m_display->Name())};
  }
  Look LookAtView() { return LookAt(0, 0, 800, m_viewHeight); }
  // The panel's line that names the tool, and the one with the funds (which
  // a tool's use pays from).
  Look LookAtTool() { return LookAt(0, 73, 200, 18); }
  Look LookAtFunds() { return LookAt(0, 98, 200, 18); }
  // The share of the area's pixels, in percent, that show something else
  // now; with `turning`, also those that only turned from one water colour
  // to another.
  double Changed(const Look& look, const Screen& now, bool turning) const {
    int differ = 0;
    for (int y = look.y; y < look.y + look.h; ++y)
      for (int x = look.x; x < look.x + look.w; ++x) {
        const uint32_t a = look.then.At(x, y), b = now.At(x, y);
        differ += a != b && (turning || !m_turning.count(a) || !m_turning.count(b));
      }
    return 100.0 * differ / std::max(1, look.w * look.h);
  }
  // Until more than `percent` % of the looked-at area shows something else.
  ::testing::AssertionResult WaitChanged(const Look& look, double percent, const std::string& what,
                                         bool turning = false, int seconds = 30) {
    double seen = 0;
    const bool changed = Until(
        [&] {
          seen = Changed(look, uitest::GrabScreen(m_display->Name()), turning);
          return seen > percent;
        },
        seconds);
    return Step(changed, what + ": " + std::to_string(seen) + " % of the area changed, not more than " +
                             std::to_string(percent) + " %");
  }

  // A press on a group button's arrow, a release on its item (the item's
  // row in the menu): the menu opens, the item lights under the pointer, the
  // menu closes and the panel names the tool.
  ::testing::AssertionResult Choose(ViewPoint arrow, ViewPoint item, const std::string& what) {
    const auto row = [&] { return LookAt(item.x - 24, item.y - 5, 200, 24); };
    const Look tool = LookAtTool();
    const Look closed = row();
    Press(arrow.x, arrow.y);
    if (auto r = WaitChanged(closed, 20, what + ": the menu opened"); !r) return r;
    const Look open = row();
    Move((arrow.x + item.x) / 2, arrow.y);
    Move(item.x, item.y);
    if (auto r = WaitChanged(open, 20, what + ": the item lit"); !r) return r;
    const Look lit = row();
    Release(item.x, item.y);
    if (auto r = WaitChanged(lit, 20, what + ": the menu closed"); !r) return r;
    return WaitChanged(tool, 1, what + ": the panel names the tool");
  }
  // The window point of a map cell, as the view's geometry finds it.
  // The middle of the points that show it.
  ViewPoint PointOf(int mx, int my) {
    const ViewPoint base = m_view.MapToScreen(mx, my);
    const ViewPoint want = MapToView(m_view.Rotation(), mx, my);
    int sx = 0, sy = 0, n = 0;
    for (int dy = -96; dy <= 96; ++dy)
      for (int dx = -16; dx <= 24; ++dx) {
        const ViewPoint c = m_view.ScreenToMap(base.x + dx, base.y + dy);
        if (c.x == want.x && c.y == want.y) sx += base.x + dx, sy += base.y + dy, ++n;
      }
    if (n == 0) {
      ADD_FAILURE() << "no point shows cell " << mx << "," << my;
      return base;
    }
    return {sx / n, sy / n};
  }
  // A press, the pointer through the way in tenths, a release: the view
  // takes the events in their order.
  void Drag(ViewPoint a, ViewPoint b) {
    Press(a.x, a.y);
    for (int i = 1; i <= 10; ++i) Move(a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10);
    Release(b.x, b.y);
  }

  std::unique_ptr<uitest::VirtualDisplay> m_display;
  std::unique_ptr<e2etest::ServerProcess> m_server;
  pid_t m_fenmoor = -1;
  std::string m_main;
  int m_winX = 0, m_winY = 0, m_viewX = 0, m_viewY = 0, m_viewHeight = 0;
  CityViewState m_view;
  const std::set<uint32_t> m_turning = TurningColours();
};

TEST_F(ToolsWindow, APlayerBuildsWithTheMouseAndTheServerAndASecondClientHaveIt) {
  if (!uitest::CanDrive()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path root = fs::temp_directory_path() / "tools-window";
  fs::create_directories(root / "server-run");
  ::chmod((root / "server-run").c_str(), 0700);

  // A flat dry city (a generated one has hills and shores, which stop a road
  // or refuse a plant somewhere), "Ann" its player, served on fast turns; the
  // server's named objects in a folder of their own, so that the client may
  // start beside it.
  {
    simtest::Game g(1, 7);
    g.Player(1)->SetName("Ann");
    g.Player(1)->SetFunds(500000);
    g.m_city.SetCityName("Tool Town");
    for (int16_t x = 0; x < 128; ++x)
      for (int16_t y = 0; y < 128; ++y) g.m_city.SetAltitudeWord(x, y, 4);
    const std::vector<uint8_t> bytes = testsupport::SaveFileBytes(g, "Tool Town");
    std::ofstream out(root / "flat.qvx", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  m_server = std::make_unique<e2etest::ServerProcess>();
  ASSERT_TRUE(m_server->Start(kBin / "brackhold", root, {"-s", (root / "flat.qvx").string(), "-l", "2"},
                              {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1",
                               "XDG_RUNTIME_DIR=" + (root / "server-run").string()}));
  const uint16_t port = m_server->WaitForPort();
  ASSERT_NE(port, 0) << m_server->Output();

  // Ann buys the land and digs a river across it, then leaves the game.
  // The river is six cells wide: a raised bridge or a causeway may cross it.
  constexpr int kX1 = 40, kY1 = 40, kX2 = 75, kY2 = 75, kRiver = 62, kRiverWidth = 6;
  std::unique_ptr<MapCopy> map;
  {
    Player ann("Ann", port);
    ASSERT_TRUE(ann.ok);
    ASSERT_TRUE(ann.PlayUntil([&] { return ann.core->Controller().LoggedIn(); })) << "Ann never logged in";
    ann.Send(MSG_BUY_LAND, Body().I32(0).I16(kX1).I16(kY1).I16(kX2).I16(kY2).I16(0));
    ASSERT_TRUE(ann.PlayUntil([&] { return ann.Mirror().GetOwner(kX2, kY2) == ann.core->PlayerNumber(); }));
    for (int y = kY1; y <= kY2; ++y)
      for (int x = kRiver; x < kRiver + kRiverWidth; ++x) ann.Send(MSG_ADD_WATER, Body().I32(0).I16(int16_t(x)).I16(int16_t(y)));
    ASSERT_TRUE(ann.PlayUntil([&] { return ann.Mirror().IsWater(kRiver + kRiverWidth - 1, kY2) != 0; }));
    map = std::make_unique<MapCopy>(ann.Mirror());
  }

  // fenmoor joins as Ann over TCP.
  m_display = std::make_unique<uitest::VirtualDisplay>();
  ASSERT_TRUE(m_display->Ok()) << "no virtual display";
  {
    const int log = ::open((kOut / "tools_run.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    m_fenmoor = uitest::StartChild({"env", "-u", "TESSALT_HEADLESS", "DISPLAY=" + m_display->Name(),
                                    "TESSALT_SERVER_PORT=" + std::to_string(port), "SDL_AUDIODRIVER=dummy",
                                    (kBin / "fenmoor").string()},
                                   log);
    ::close(log);
    ASSERT_GT(m_fenmoor, 0);
  }
  m_main = WaitWindow("Tessalt Network Edition", true);
  ASSERT_TRUE(Step(!m_main.empty(), "no main window"));
  const std::string start = WaitWindow("Tessalt Network Edition");
  ASSERT_TRUE(Step(!start.empty(), "no start dialog"));
  ClickControl(start, 4, 65, 60, 14);  // Join Game
  const std::string method = WaitWindow("Connection Method");
  ASSERT_TRUE(Step(!method.empty(), "no Connection Method"));
  // "Internet" is the last entry of the list.
  Xdo({"mousemove", "--window", method, "100", "42", "click", "1"});
  ClickControl(method, 35, 140, 50, 14);
  const std::string login = WaitWindow("Log In");
  ASSERT_TRUE(Step(!login.empty(), "no Log In"));
  ASSERT_TRUE(Step(Focus(login), "Log In did not take the keys"));
  for (auto [y, text] : {std::pair{13, std::string("127.0.0.1")}, std::pair{39, std::string("Ann")}}) {
    ClickControl(login, 7, y, 116, 12);
    Xdo({"key", "ctrl+a", "BackSpace"});
    Xdo({"type", text});
  }
  ClickControl(login, 129, 6, 50, 14);

  // The game: the palette over the view once the city has come.
  MediaTables media(kData);
  const std::vector<uint32_t> rol = ButtonPixels(media, "buttona.bmp", 1103);
  const std::vector<uint32_t> police = ButtonPixels(media, "buttona.bmp", 1028);
  std::optional<int> top, bottom;
  const bool palette = Until(
      [&] {
        std::stringstream g(Xdo({"getwindowgeometry", m_main}));
        std::string word;
        while (g >> word)
          if (word == "Position:") {
            g >> word;
            std::sscanf(word.c_str(), "%d,%d", &m_winX, &m_winY);
          }
        const Screen s = uitest::GrabScreen(m_display->Name());
        top = FindBlock(s, rol, m_winX + 124, m_winY, m_winY + 80);
        if (top) bottom = FindBlock(s, police, m_winX + 148, *top + 200, m_winY + 600);
        return top && bottom;
      },
      60);
  ASSERT_TRUE(Step(palette, "no palette in the view"));
  m_viewX = 0;
  m_viewY = *top - m_winY;
  m_viewHeight = *bottom + 24 - *top;
  ASSERT_TRUE(CloseNewspaper(15));
  Shot("joined");

  // The view as the game set it up: cell (64, 64) in the middle, centred
  // before the city came (on an empty map), then showing the city.
  const MapCopy empty;
  m_view.SetCity(&empty);
  m_view.OnSize(800, m_viewHeight);
  {
    const ViewPoint p = m_view.MapToScreen(64, 64);
    m_view.CenterOn(p.x, p.y);
  }
  m_view.SetCity(map.get());
  const int32_t bottomY = m_viewHeight - 24;

  // Zoomed in twice from the palette, about the middle of the view; the
  // right button centres the view on the land. Each draws the view anew.
  for (int i = 0; i < 2; ++i) {
    const Look view = LookAtView();
    ClickView(175, 5);
    m_view.ZoomIn();
    ASSERT_TRUE(WaitChanged(view, kRedrawn, "zoomed in"));
  }
  {
    const Look view = LookAtView();
    const ViewPoint p = PointOf(57, 58);
    Move(p.x, p.y);
    Xdo({"click", "3"});
    m_view.CenterOn(p.x, p.y);
    ASSERT_TRUE(WaitChanged(view, kRedrawn, "centred"));
  }
  Shot("zoomed");

  // A road from the west into the river: the road is paid for, then the
  // bridge it offers is taken and paid for.
  ASSERT_TRUE(CloseNewspaper());
  ASSERT_TRUE(Choose({30, 204}, {60, 192 + 5}, "Network: Road"));
  Shot("road_chosen");
  Look funds = LookAtFunds();
  Drag(PointOf(48, 50), PointOf(kRiver - 1, 50));
  ASSERT_TRUE(WaitChanged(funds, 0, "the road paid for"));
  Shot("road_dragged");
  const std::string bridge = WaitWindow("Select Bridge", false, 20);
  ASSERT_TRUE(Step(!bridge.empty(), "no bridge offered"));
  Shot("bridge");
  funds = LookAtFunds();
  ClickControl(bridge, 92, 74, 52, 11);  // the second column: Raised
  ASSERT_TRUE(Step(WaitGone("Select Bridge", bridge), "the bridge dialog stays"));
  ASSERT_TRUE(WaitChanged(funds, 0, "the bridge paid for"));
  Shot("road");
  // A residential zone, power lines and a coal plant, each paid for.
  ASSERT_TRUE(Choose({30, 252}, {60, 240 + 5}, "Zone: Light Residential"));
  funds = LookAtFunds();
  Drag(PointOf(48, 53), PointOf(54, 57));
  ASSERT_TRUE(WaitChanged(funds, 0, "the zone paid for"));
  ASSERT_TRUE(Choose({30, 204}, {60, 192 + 24 + 5}, "Network: Wires"));
  funds = LookAtFunds();
  Drag(PointOf(48, 60), PointOf(58, 60));
  ASSERT_TRUE(WaitChanged(funds, 0, "the wires paid for"));
  ExpectNoErrorBox("the road, the zone and the wires");
  // The plant on flat land south of the wires, clear of the river: the
  // cells around the one clicked are flat, wherever the footprint falls.
  int plantX = -1, plantY = -1;
  for (int y = 63; y <= kY2 - 3 && plantX < 0; ++y)
    for (int x = kX1 + 3; x <= kRiver - 3 && plantX < 0; ++x) {
      bool flat = true;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) flat = flat && map->Flat(x + i, y + j);
      if (flat) plantX = x, plantY = y;
    }
  ASSERT_GE(plantX, 0) << "no flat place for the plant";
  ASSERT_TRUE(Choose({136, bottomY - 6}, {140, bottomY - 12 - 24 + 5}, "Power: Coal Plant"));
  funds = LookAtFunds();
  ClickView(PointOf(plantX, plantY));
  ASSERT_TRUE(WaitChanged(funds, 0, "the plant paid for"));
  Shot("built");
  ExpectNoErrorBox("building");

  // Two cells of the road torn down with a drag.
  ASSERT_TRUE(Choose({30, 132}, {60, 120 + 5}, "Bulldozer: Demolish/Clear"));
  funds = LookAtFunds();
  Drag(PointOf(50, 50), PointOf(51, 50));
  ASSERT_TRUE(WaitChanged(funds, 0, "the demolition paid for"));
  Shot("demolished");
  ExpectNoErrorBox("demolishing");

  // A query of a zoned cell; its box is closed with the keyboard.
  ASSERT_TRUE(Choose({30, 276}, {60, 264 + 3 * 24 + 5}, "Owner: Query"));
  const std::set<std::string> before = Unnamed();
  ClickView(PointOf(50, 55));
  std::string query;
  Until(
      [&] {
        for (const std::string& w : Unnamed())
          if (!before.count(w)) query = w;
        return !query.empty();
      },
      10);
  ASSERT_TRUE(Step(!query.empty(), "no query box"));
  Shot("query");
  ASSERT_TRUE(Step(Focus(query), "the query box did not take the keys"));
  Xdo({"key", "Return"});
  EXPECT_TRUE(Step(Until([&] { return !Unnamed().count(query); }, 5), "the query box stays"));

  // The view from the palette: rotate, the zone layer off (the plant shows
  // its zone plate) and on, underground and back; each draws the view anew.
  struct Button {
    int x;
    const char* what;
    double percent;
    const char* picture;
  };
  for (const Button& b : {Button{127, "rotated", kRedrawn, "rotated"}, Button{270, "zone layer off", kLayer, "zone_layer_off"},
                          Button{270, "zone layer on", kLayer, ""}, Button{247, "underground", kRedrawn, "underground"},
                          Button{247, "above ground", kRedrawn, ""}}) {
    const Look view = LookAtView();
    ClickView(b.x, 5);
    ASSERT_TRUE(WaitChanged(view, b.percent, b.what));
    if (*b.picture) Shot(b.picture);
  }

  // The panel's white text keeps its colour while the palette cycles: a
  // picture each time the water has turned.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(WaitChanged(LookAtView(), kTurned, "the water turned", true));
    const Screen s = uitest::GrabScreen(m_display->Name());
    int white = 0;
    for (int y = m_winY + m_viewY + 98; y < m_winY + m_viewY + 116; ++y)
      for (int x = m_winX; x < m_winX + 200; ++x) white += s.At(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 100) << "the funds line is not white in picture " << i;
  }

  // A second client joins and receives the server's city.
  Player bob("Bob", port);
  ASSERT_TRUE(bob.ok);
  CMirrorCity& m = bob.Mirror();
  const bool seen = bob.PlayUntil(
      [&] {
        return bob.core->Controller().LoggedIn() && m.GetTile(55, 50) != 0 && m.GetZone(50, 55) == 1 &&
               m.GetTile(54, 60) != 0 && m.GetTile(51, 50) <= 4 && m.GetTile(int16_t(plantX), int16_t(plantY)) == 207 && cityedit::IsBridgePiece(m.GetTile(kRiver + 2, 50));
      },
      60);
  std::lock_guard<std::recursive_mutex> lock(m.Mutex());
  EXPECT_TRUE(seen);
  // The road, its bridge across the river, the zone, the wires and the plant.
  for (int x = 48; x < kRiver; ++x) {
    if (x == 50 || x == 51) EXPECT_LE(m.GetTile(int16_t(x), 50), 4) << x;  // demolished: rubble or clear
    else EXPECT_TRUE(cityedit::IsRoadConnected(m.GetTile(int16_t(x), 50))) << x;
  }
  // The bridge's ends rest on the banks as ramps; its middle spans the water.
  for (int x = kRiver; x < kRiver + kRiverWidth; ++x) {
    const uint8_t t = m.GetTile(int16_t(x), 50);
    EXPECT_TRUE(cityedit::IsBridgePiece(t) || cityedit::IsRoadConnected(t)) << x << ": " << int(t);
  }
  for (int x = kRiver + 1; x < kRiver + kRiverWidth - 1; ++x) EXPECT_TRUE(cityedit::IsBridgePiece(m.GetTile(int16_t(x), 50))) << x;
  for (int x = 48; x <= 54; ++x)
    for (int y = 53; y <= 57; ++y) EXPECT_EQ(m.GetZone(int16_t(x), int16_t(y)), 1) << x << "," << y;
  for (int x = 48; x <= 58; ++x) EXPECT_TRUE(cityedit::IsPowerCarrying(m.GetTile(int16_t(x), 60))) << x;
  int plant = 0;
  for (int x = plantX - 3; x <= plantX + 3; ++x)
    for (int y = plantY - 3; y <= plantY + 3; ++y) plant += m.GetTile(int16_t(x), int16_t(y)) == 207;
  EXPECT_EQ(plant, GetBuildingSize(207) * GetBuildingSize(207));
  for (const char* p : {"joined", "bridge", "built", "demolished", "query", "zoomed", "rotated", "zone_layer_off", "underground"})
    EXPECT_TRUE(fs::exists(kOut / (std::string("tools_") + p + ".png"))) << p;
}

}  // namespace
