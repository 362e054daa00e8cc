/*
 * Plays the game in a separate process started from the test program itself. StartBot passes the
 * options as key=value words to a new copy of the program, where a test environment sees the flag,
 * calls RunBot and exits before any test runs. PlayBot then drives a client core in a loop of
 * waits and update passes, sends scripted commands when a month has ended, and writes a line for
 * every finished turn. WaitForTurns and FinishBot read that report in the parent, so the two sides
 * must agree on the order of the fields.
 */
#include "tests/client/core/support/bot.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what is in use (its header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "client/core/client_core.h"
#include "client/core/dp_client_mgr.h"
#include "client/core/game_save.h"
#include "client/core/game_controller.h"
#include "client/core/local_server.h"
#include "client/core/np_client_mgr.h"
#include "client/core/recording_main_window.h"
#include "engine/city_edit.h"
#include "engine/contract.h"
#include "engine/edit_price.h"
#include "engine/random.h"
#include "engine/simulator.h"
#include "net/message_types.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "tests/client/core/support/whole_script.h"
#include "tests/server/support/command_bodies.h"

namespace coretest {

namespace {

using hosttest::Body;

// The environment hook is handed no arguments, so they come from the kernel, which separates them
// with zero bytes. An empty argument is kept as an empty string.
std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
  return args;
}

// The test program started as a bot plays instead of running the tests;
// by then every global of the program is made.
class BotEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::vector<std::string> args = CommandLine();
    // The flag has to be the first argument, which is where StartBot puts it. In a normal test run
    // nothing happens here.
    if (args.size() > 1 && args[1] == kBotFlag) {
      const int status = RunBot(args);
      // _exit skips the usual flush of the C streams as well as the destructors and the tests, so
      // what is still buffered must go out first.
      std::fflush(nullptr);
      ::_exit(status);
    }
  }
};
// Registered while globals are being made, so the hook is in place before the tests start. The
// test framework owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kBotEnvironment =
    ::testing::AddGlobalTestEnvironment(new BotEnvironment);

// The 32-bit FNV-1a hash: xor first, then multiply, with the product wrapping at 32 bits. Without
// input the starting value comes back.
uint32_t Hash(const uint8_t* data, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// The table is stale until ComputeChecksums has run. The copy lets callers compare after releasing
// the lock, but they must hold the city's lock during the call.
std::vector<uint8_t> Table(CCity& c) {
  c.ComputeChecksums();
  return std::vector<uint8_t>(c.GetChecksumTable(), c.GetChecksumTable() + 456);
}

BotOptions Parse(const std::vector<std::string>& args) {
  std::map<std::string, std::string> kv;
  // Skips the program's name and the flag. Splitting at the first equals sign lets a path contain
  // another one.
  for (size_t i = 2; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq != std::string::npos) kv[args[i].substr(0, eq)] = args[i].substr(eq + 1);
  }
  // Looking up a key that wasn't given makes an empty string, which becomes 0 or false, so an
  // option left out is switched off. The keys must match the ones StartBot writes.
  BotOptions o;
  o.link = kv["link"];
  o.port = uint16_t(std::atoi(kv["port"].c_str()));
  o.name = kv["name"];
  o.turns = std::atoi(kv["turns"].c_str());
  o.quietTurns = std::atoi(kv["quiet"].c_str());
  o.corruptAtTurn = std::atoi(kv["corrupt"].c_str());
  o.dieAtTurn = std::atoi(kv["die"].c_str());
  o.dieAsNumber = std::atoi(kv["dieas"].c_str());
  o.report = kv["report"];
  o.serverProgram = kv["server"];
  o.script = kv["script"];
  o.corruptEachTurn = kv["corrupteach"] == "1";
  o.dieInDownload = kv["diedownload"] == "1";
  o.stopReadingAtTurn = std::atoi(kv["stop"].c_str());
  o.killServerAtTurn = std::atoi(kv["killserver"].c_str());
  o.floodAtTurn = std::atoi(kv["flood"].c_str());
  o.serverPid = pid_t(std::atoi(kv["serverpid"].c_str()));
  o.saveAs = kv["save"];
  return o;
}

// The scripted commands of one turn, for the player whose land starts at (ox, oy).
struct Command {
  uint32_t type;
  std::vector<uint8_t> body;
};
// A cycle of nine turns: turn 9 takes the default branch and turn 10 buys the land again. The
// leading zero in each body is the place of the cost, which PlayBot fills in just before sending.
std::vector<Command> Script(int turn, int ox, int oy, const std::string& name) {
  auto rect = [](int x1, int y1, int x2, int y2, int extra) {
    return std::vector<uint8_t>(Body().I32(0).I16(int16_t(x1)).I16(int16_t(y1)).I16(int16_t(x2)).I16(int16_t(y2)).I16(int16_t(extra)));
  };
  auto cell = [](int x, int y) { return std::vector<uint8_t>(Body().I32(0).I16(int16_t(x)).I16(int16_t(y))); };
  switch (turn % 9) {
    case 1: return {{MSG_BUY_LAND, rect(ox, oy, ox + 23, oy + 23, 0)}};
    case 2: return {{MSG_ADD_ROAD, rect(ox, oy + 5, ox + 23, oy + 5, 0)}, {MSG_ADD_ROAD, rect(ox + 5, oy, ox + 5, oy + 23, 0)}};
    case 3: return {{MSG_ZONE_AREA, rect(ox, oy, ox + 4, oy + 4, 1)}, {MSG_ZONE_AREA, rect(ox + 6, oy, ox + 11, oy + 4, 3)}};
    case 4: return {{MSG_ADD_WIRE, rect(ox, oy + 11, ox + 23, oy + 11, 0)}, {MSG_ZONE_AREA, rect(ox + 6, oy + 6, ox + 11, oy + 10, 5)}};
    case 5: {
      std::vector<uint8_t> label = Body().I32(0).I16(int16_t(ox + 1)).I16(int16_t(oy + 1)).Text(name + "'s", 24);
      return {{MSG_ADD_TREES, cell(ox + 20, oy + 20)}, {MSG_ADD_LABEL, label}};
    }
    // Hits the road that turn 2 laid along oy + 5, so there is something to demolish. Here the
    // cell stands behind a second 32-bit field and a 16-bit one, unlike in the rectangle bodies.
    case 6: return {{MSG_DEMOLISH, Body().I32(0).I32(1).I16(0).I16(int16_t(ox + 10)).I16(int16_t(oy + 5))}};
    case 7: return {{MSG_ADD_RAIL, rect(ox, oy + 17, ox + 23, oy + 17, 0)}, {MSG_ZONE_AREA, rect(ox, oy + 6, ox + 4, oy + 10, 2)}};
    case 8: return {{MSG_ADD_BUILDING, Body().I32(0).I16(int16_t(ox + 14)).I16(int16_t(oy + 13)).I16(201).I16(3).I16(0)},
                    {MSG_ZONE_AREA, rect(ox + 12, oy, ox + 17, oy + 4, 4)}};
    default: return {{MSG_ZONE_AREA, rect(ox + 18, oy, ox + 23, oy + 4, 6)}, {MSG_RAISE_LAND, Body().I32(0).I32(1).I16(0).I16(int16_t(ox + 22)).I16(int16_t(oy + 22))}};
  }
}

// The first bridge from the player's land that the city's check takes as sent.
std::optional<std::vector<uint8_t>> FindBridge(CCity& c, int ox, int oy, uint8_t player) {
  // Tries every cell of the 24 by 24 square in four directions and stops at the first that passes.
  // The caller holds the city's lock, since the check reads the live city.
  for (int x = ox; x < ox + 24; ++x) {
    for (int y = oy; y < oy + 24; ++y) {
      for (uint16_t d = 0; d < 4; ++d) {
        BridgeRecord r;
        r.x = int16_t(x);
        r.y = int16_t(y);
        r.direction = d;
        r.kind = 0x1F;
        // The check writes its answer into the record, so it gets a copy and the answer can be
        // compared with what was asked.
        BridgeRecord checked = r;
        bool owned = false;
        // At least one cell in the 3 by 3 block around the start must be the player's. IsOnMap has
        // to come first, as the block reaches over the edge for cells on the border.
        for (int i = x - 1; i <= x + 1; ++i)
          for (int j = y - 1; j <= y + 1; ++j) owned = owned || (IsOnMap(i, j) && c.GetOwner(int16_t(i), int16_t(j)) == player);
        // A start that the check moved is no use, because the server would be sent a different
        // cell from the one examined.
        if (!owned || !c.CheckBridge(&checked) || checked.x != r.x || checked.y != r.y || checked.kind == 0) continue;
        // Keeps the lowest bit that is set, since a command builds one kind: 0x1C becomes 0x04.
        // The length comes from the check.
        r.kind = uint16_t(checked.kind & -checked.kind);
        r.length = checked.length;
        std::vector<uint8_t> body(sizeof r);
        std::memcpy(body.data(), &r, sizeof r);
        return body;
      }
    }
  }
  // No place was found. EveryKind then simply sends no bridge.
  return std::nullopt;
}

// One of every kind, on the player's 24 by 24 square at (o, o).
std::vector<Command> EveryKind(int turn, int o, CClientCity& city, uint8_t me, const std::string& name) {
  auto rect = [](int x1, int y1, int x2, int y2, int extra = 0) {
    return std::vector<uint8_t>(Body().I32(0).I16(int16_t(x1)).I16(int16_t(y1)).I16(int16_t(x2)).I16(int16_t(y2)).I16(int16_t(extra)));
  };
  auto cell = [](int x, int y) { return std::vector<uint8_t>(Body().I32(0).I16(int16_t(x)).I16(int16_t(y))); };
  auto point = [](int16_t field, int x, int y) {
    return std::vector<uint8_t>(Body().I32(0).I32(1).I16(field).I16(int16_t(x)).I16(int16_t(y)));
  };
  // The land must be owned before anything can be built, so the purchase has a turn of its own and
  // the rest follows together in turn 2.
  if (turn == 1) return {{MSG_BUY_LAND, rect(o, o, o + 23, o + 23)}};
  if (turn != 2) return {};
  // The height of the cell that the levelling command names further down. Asking for one step more
  // makes a real change, and the cap keeps it at 31: 10 becomes 11, 31 stays 31.
  const int height = city.GetAltitudeRows()[o + 21][o + 1] & kAltLandMask;
  // The order matters. The ramp at (o + 5, o + 17) comes after the highway along o + 18 and the
  // road along o + 6 that it touches, and the two demolitions hit the road and the pipe laid
  // earlier in the list.
  std::vector<Command> all = {
      {MSG_ADD_ROAD, rect(o + 2, o + 4, o + 20, o + 4)},
      {MSG_ADD_RAIL, rect(o + 2, o + 8, o + 20, o + 8)},
      {MSG_ADD_WIRE, rect(o + 2, o + 10, o + 20, o + 10)},
      {MSG_ADD_PIPE, rect(o + 2, o + 12, o + 20, o + 12)},
      {MSG_ADD_SUBWAY, rect(o + 2, o + 14, o + 20, o + 14)},
      {MSG_ADD_HIWAY, rect(o + 2, o + 18, o + 16, o + 18)},
      {MSG_ADD_ROAD, rect(o + 6, o + 15, o + 6, o + 17)},
      {MSG_ADD_ON_RAMP, cell(o + 5, o + 17)},
      {MSG_ZONE_AREA, rect(o + 2, o + 20, o + 8, o + 23, 1)},
      {MSG_ADD_BUILDING, Body().I32(0).I16(int16_t(o + 12)).I16(int16_t(o + 20)).I16(210).I16(3).I16(0)},
      {MSG_ADD_TREES, cell(o + 20, o + 20)},
      {MSG_ADD_WATER, cell(o + 22, o + 22)},
      {MSG_RAISE_LAND, point(0, o + 18, o + 21)},
      {MSG_LOWER_LAND, point(0, o + 21, o + 15)},
      {MSG_LEVEL_LAND, point(int16_t(std::min(height + 1, 31)), o + 21, o + 1)},
      {MSG_DEMOLISH, point(0, o + 10, o + 4)},
      {MSG_DEMOLISH, point(1, o + 11, o + 12)},
      {MSG_SELL_LAND, rect(o + 23, o, o + 23, o, me)},
      {MSG_ADD_LABEL, Body().I32(0).I16(int16_t(o + 1)).I16(int16_t(o + 1)).Text(name + "'s", 24)},
      {MSG_SET_BUDGET, hosttest::BudgetBody(0, 7)},
      {MSG_TRANSFER_FUNDS, Body().U32(me).U32(me == 1 ? 2 : 1).I32(100)},
  };
  if (std::optional<std::vector<uint8_t>> bridge = FindBridge(city, o, o, me)) all.push_back({MSG_ADD_BRIDGE, *bridge});
  for (int x = o; x < o + 24; ++x) {
    for (int y = o; y < o + 24; ++y) {
      // Reset for every cell, so an error from the last one can't hide a good place. The first
      // cell without an error gets the tunnel and ends the search.
      uint32_t error = 0;
      price::Tunnel(city, city.Costs(), int16_t(x), int16_t(y), me, &error);
      if (error == 0) {
        all.push_back({MSG_ADD_TUNNEL, cell(x, y)});
        return all;
      }
    }
  }
  return all;
}

// The money game: both buy land; player 1 builds a power plant and player 2
// offers to pay for its power; once the contract stands, player 2 gives all
// but a little more than a month's payment to player 1 (the budget change
// goes with it, below). The contract holds one month more, then fails. Each
// step is asked again until this copy sees it done: under load a command
// may come a turn late, or a spot may not take the plant.
std::vector<Command> MoneyTurn(int turn, int o, uint8_t me, int32_t funds, bool hasPlant, bool contract) {
  if (turn == 1) return {{MSG_BUY_LAND, Body().I32(0).I16(int16_t(o)).I16(int16_t(o)).I16(int16_t(o + 23)).I16(int16_t(o + 23)).I16(0)}};
  if (turn < 2) return {};
  if (me == 1 && !hasPlant) {
    // Moves the plant each turn so that a bad spot isn't tried for ever: turn 2 gives o + 2, turn
    // 3 gives o + 14, turn 4 gives o + 8.
    const int x = o + 14 - 6 * (turn % 3);
    return {{MSG_ADD_BUILDING, Body().I32(0).I16(int16_t(x)).I16(int16_t(o + 13)).I16(201).I16(3).I16(0)}};
  }
  if (me == 2 && !contract) {
    return {{MSG_PROPOSE_CONTRACT, hosttest::ContractBody(2, kContractMoney, kMoneyContractAmount, 1, kContractPower, 0)}};
  }
  // Sends the whole surplus at once. When the transfer has been applied the funds equal this
  // amount and the condition turns false, so the step ends by itself.
  const int32_t keep = kMoneyContractAmount + 1000;
  if (me == 2 && funds > keep) return {{MSG_TRANSFER_FUNDS, Body().U32(2).U32(1).I32(funds - keep)}};
  return {};
}

// FinishBot reads these words back in the same order, so a field added here must be added there.
// The row and rate lists carry no counts and rely on both sides using the same view.
std::string PlayerLine(const PlayerView& v) {
  std::ostringstream out;
  out << "player " << v.months << " " << v.number << " " << v.own << " " << v.funds << " " << v.bonds;
  for (int32_t r : v.rows) out << " " << r;
  for (int32_t r : v.rates) out << " " << r;
  out << " " << v.turnSeed;
  return out.str();
}

// The bytes of the twelve band maps.
std::vector<std::vector<uint8_t>> Layers(CCity& c) {
  std::vector<std::vector<uint8_t>> out;
  for (int map = 0; map < 12; ++map) {
    // Bytes per map: 4096 for 0 to 3, 1024 for 4 and 5, 16384 for 6 to 10 and 32768 for 11, which
    // has two bytes a cell. The cell arithmetic in PlayBot repeats these widths.
    const size_t n = map < 4 ? 64 * 64 : map < 6 ? 32 * 32 : map < 11 ? 128 * 128 : 2 * 128 * 128;
    const uint8_t* b = c.BandLayer(map);
    // A map without a layer adds an empty entry rather than none, so the index in the result stays
    // the map's number.
    out.emplace_back(b, b + (b ? n : 0));
  }
  return out;
}

// VmRSS of a process in KiB, 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // Matches at the start of the line only. Six characters are skipped, and atol passes over the
    // blanks and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The bytes the allocator has handed out and not had back.
long HeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // With the sanitizer malloc is replaced, so the C library's own figures would not show these
  // allocations.
  return long(__sanitizer_get_current_allocated_bytes());
#else
  return long(::mallinfo2().uordblks);
#endif
}

}  // namespace

// Declared ahead because RunBot calls it first. The server object is passed in so that it outlives
// the client core made inside.
int PlayBot(const BotOptions& o, LocalServer& local);

// Gives the exit status of the bot's process. The folder is changed before the report is opened,
// so a report path that names a folder has to be absolute.
int RunBot(const std::vector<std::string>& args) {
  const BotOptions o = Parse(args);
  // Whatever a server it starts saves lands beside the report.
  if (!o.report.parent_path().empty() && ::chdir(o.report.parent_path().c_str()) != 0) return 2;
  LocalServer local;
  // PlayBot has many early returns. Stopping the server after the call covers them all, and by
  // then the client core is gone.
  const int status = PlayBot(o, local);
  // A server this bot started ends with it.
  local.Stop(20000);
  return status;
}

// Returns 0 when the turns are played. The failures are 2 for a core that isn't ready, 3 for no
// launch or connection, 4 for a server that didn't start or a login not sent, 5 for running out of
// time, 6 for a lost link and 7 for a failed save.
int PlayBot(const BotOptions& o, LocalServer& local) {
  std::ofstream report(o.report);
  // Flushed line by line, because the process may be killed at any moment and the parent reads the
  // report while it grows.
  auto log = [&](const std::string& line) {
    report << "log " << line << "\n";
    report.flush();
  };
  // Made before the core, which holds a pointer to it, and so destroyed after it.
  client::RecordingMainWindow window;
  ClientCoreConfig config;
  config.costs = CostTable::Shipped();
  // The process id keeps bots that run side by side out of each other's folder. It is removed
  // after the session ends.
  config.news.folder = std::filesystem::temp_directory_path() / ("bot-news-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config.news.folder);
  ClientCore core(&window, config);
  if (!core.Ready()) {
    log("core: " + core.Error());
    return 2;
  }
  CGameController& controller = core.Controller();
  controller.SetPlayerName(o.name);
  // What the main window holds while it exists: the local server looks for it.
  auto process = plat::NamedMutex::Create("Quillan Process Mutex", false);
  if (o.link == "pipe") {
    // The server it starts serves nobody else: any free port.
    ::setenv("TESSALT_SERVER_PORT", "0", 1);
    // A new city: the client's terrain goes to the server it starts.
    SetRandSeed(plat::MilliClock());
    SetShiftSeed(plat::MilliClock());
    core.City().GenerateTerrain(0, 1, 10, 10, 31);
    std::string error;
    if (!local.Launch(core, {"-N", "Pipe Town", "-l", "1", "-g", std::to_string(g_nSeaLevel)}, o.serverProgram,
                      &error)) {
      log("launch: " + error);
      return 3;
    }
    // On this link the name goes in here. The socket links below have to send the login
    // themselves.
    if (!local.WaitForServerStarted(core, o.name, 60000, &error)) {
      log("server started: " + error);
      return 4;
    }
  } else {
    std::unique_ptr<ClientMgr> mgr;
    if (o.link == "peer") {
      plat::peer::PeerAddress address;
      address.host = "127.0.0.1";
      address.port = o.port;
      mgr = std::make_unique<DPClientMgr>(plat::peer::kTcpProvider, ChooseSessionByName(""), address);
    } else {
      auto tcp = std::make_unique<NPClientMgr>();
      tcp->SetPort(o.port);
      mgr = std::move(tcp);
    }
    // A failed Init skips Connect, as the second test is then never evaluated.
    const NetResult init = mgr->Init(new ClientConnectionSink(&controller), &window);
    if (init != NET_OK || mgr->Connect("127.0.0.1") != NET_OK) {
      log("connect failed: " + std::to_string(init));
      return 3;
    }
    // Set before the session starts, since messages may be handled from then on. The login comes
    // last because it needs the manager that StartSession takes over.
    controller.SetOnPipeLink(false);
    core.StartSession(std::move(mgr));
    if (!controller.SendLogin(o.name)) {
      log("login not sent");
      return 4;
    }
  }

  // A long game has the time it needs: two seconds a turn at the shortest input window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(200, 4 * o.turns + 60));
  // Both counters start at their present values, so an end that came during the login doesn't
  // count as new. The loop acts on a change, not on a value.
  uint32_t seenMonths = controller.EndsOfMonth();
  uint32_t seenEnds = controller.EndsOfCommands();
  bool wasInMonth = false;
  // Filled in over many passes and written when the turn ends, then replaced by an empty one.
  TurnReport current;
  // Counts finished turns. The turn being played is therefore turn + 1 in the tests below, until
  // the end of commands raises it.
  int turn = 0;
  // Negative until the server has given this client a number. Nothing is built before that.
  int origin = -1;
  std::unique_ptr<WholeGameScript> whole;
  size_t chatLines = 0;
  std::map<uint32_t, int> sent;  // commands by type
  std::vector<std::vector<uint8_t>> beforeRepair;
  uint32_t stepSeed = 0;  // of the turn whose month this client stepped last
  // Takes the roster's lock by itself and returns a copy, so the result may be used without the
  // lock but can be out of date.
  auto others = [&] {
    std::vector<uint8_t> numbers;
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    for (uint8_t n = 1; n <= 4; ++n) {
      if (n != core.PlayerNumber() && core.Game().HasPlayer(n)) numbers.push_back(n);
    }
    return numbers;
  };
  while (turn < o.turns) {
    // The limit is the larger of 200 and 4 * turns + 60 seconds: 10 turns get 200, 100 turns get
    // 460.
    if (std::chrono::steady_clock::now() > deadline) {
      log("out of time at turn " + std::to_string(turn));
      return 5;
    }
    if (core.ConnMgr() == nullptr || core.ConnMgr()->IsClosed() || !controller.IsConnected()) {
      log("link lost at turn " + std::to_string(turn));
      // A server that closes the link may have said why, so the texts the window received go into
      // the log before the bot gives up.
      for (const auto& n : window.notices) {
        if (std::holds_alternative<std::string>(n.payload)) log("notice " + std::get<std::string>(n.payload));
      }
      for (const auto& b : window.boxes) log("box " + b.caption + ": " + b.text);
      return 6;
    }
    core.WaitForInput(20);
    // Read before the pass, because the pass handles the request. Afterwards it could not be told
    // whether this pass stepped the month.
    const bool stepping = core.Simulator().SimulatorState == kSimulatorStepRequested;
    core.UpdatePass();
    if (stepping && o.link != "pipe") {
      // The month is replayed and the server's table is here; repairs come next.
      stepSeed = controller.TurnValue();
      // The mirror's lock is taken before the roster's further down. The money script keeps the
      // same order, which prevents a deadlock between the two.
      std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
      const std::vector<uint8_t> mine = Table(core.Mirror());
      const auto& server = controller.ValidationSummary();
      std::string differ;
      for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i] != server[i]) differ += " " + std::to_string(i);
      }
      if (!differ.empty()) {
        log("turn " + std::to_string(turn + 1) + ": the month left table entries differing:" + differ);
        // Kept so that the cells the repair changes can be listed when the turn ends. It stays
        // empty while the copies agree.
        beforeRepair = Layers(core.Mirror());
      }
      if (o.script == "money" || o.script == "whole") {
        // This copy's players and contracts as the month left them.
        std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
        CMirrorCity& m = core.Mirror();
        // One rising number for the date: two years and month 3 give 2 * 12 + 3 = 27.
        const int months = int(m.GetYearsElapsed()) * 12 + int(m.GetMonth());
        for (uint8_t n = 1; n <= 4; ++n) {
          if (!core.Game().HasPlayer(n)) continue;
          CPlayer* p = core.Game().GetPlayerByNumber(n);
          PlayerView v;
          v.months = months;
          v.turnSeed = stepSeed;
          v.number = n;
          v.own = n == core.PlayerNumber();
          v.funds = p->GetFunds();
          v.bonds = p->GetBondCount();
          for (int r = 0; r < 16; ++r) v.rows[size_t(r)] = p->GetBudgetFieldB(r);
          for (int i = 0; i < 11; ++i) v.rates[size_t(i)] = p->GetBudgetTableAddress()->m_rates[i];
          report << PlayerLine(v) << "\n";
        }
        std::vector<std::string> contracts;
        if (m.GetContracts() != nullptr) {
          for (CContract* c : *m.GetContracts()) {
            // A contract is written with both its sides, so one lacking either is passed over.
            if (c == nullptr || c->m_pTermA == nullptr || c->m_pTermB == nullptr) continue;
            contracts.push_back(ContractText(c->m_pTermA->m_nPlayer, c->m_pTermA->m_nKind, c->m_pTermA->m_nAmount,
                                             c->m_pTermB->m_nPlayer, c->m_pTermB->m_nKind, c->m_pTermB->m_nAmount,
                                             c->m_bValid != 0));
          }
        }
        // Sorted because the order in the list may differ between two clients that hold the same
        // contracts.
        std::sort(contracts.begin(), contracts.end());
        report << "contracts " << months << " " << stepSeed;
        for (const std::string& c : contracts) report << " " << c;
        report << "\n";
        report.flush();
      }
    }
    // Catches the download after it has begun and before it is half done, so the server loses the
    // client in the middle of it.
    if (o.dieInDownload && controller.GetDownloadProgress() > 0.0 && controller.GetDownloadProgress() < 0.5) {
      log("dying in the download");
      ::raise(SIGKILL);
    }
    if (origin < 0 && core.PlayerNumber() != 0) {
      // Where the player's land starts: 8 for player 1, then 64, 80 and 96 for players 2 to 4.
      origin = core.PlayerNumber() == 1 ? 8 : 64 + 16 * (core.PlayerNumber() - 2);
      if (o.script == "whole") whole = std::make_unique<WholeGameScript>(core.PlayerNumber(), o.name);
    }
    // The highest sum seen in any pass of this turn, since the number falls again as commands are
    // confirmed.
    current.maxPending = std::max(current.maxPending, core.Pending().Count() + controller.QueuedCount());

    // What a window would show and answer: offers, ballots, chat (in the
    // quiet turns nothing is answered). The records are emptied as a window
    // empties its queue.
    if (whole) {
      // With 10 turns and 2 quiet ones, offers and ballots are answered in turns 1 to 8. The quiet
      // turns let pending commands settle so that the cities can be compared.
      const bool answering = turn + 1 <= o.turns - o.quietTurns;
      for (const client::NetNotice& n : window.notices) {
        if (const auto* record = std::get_if<client::ContractRecord>(&n.payload)) {
          if (n.code == client::kNoticeContractOffer && answering) {
            const uint32_t answer = whole->AnswerOffer(*record);
            // The answer is the offer's own record sent back under another opcode. It is counted
            // only when the controller took it.
            if (controller.SendCommand(answer, uint32_t(record->size()), record->data()) >= 0) ++sent[answer];
          } else if (n.code == client::kNoticeContractAccepted) {
            // Noted in the quiet turns too, so the script's picture of the contracts stays
            // complete.
            whole->Accepted(*record, turn);
          }
        } else if (const auto* ballot = std::get_if<client::Ballot>(&n.payload)) {
          if (n.code == client::kNoticeOpenPolls && answering) {
            uint8_t body[4];
            const uint32_t mask = whole->Vote(*ballot);
            std::memcpy(body, &mask, 4);
            if (controller.SendCommand(MSG_CAST_VOTE, 4, body) >= 0) ++sent[MSG_CAST_VOTE];
          }
        } else if (const auto* text = std::get_if<std::string>(&n.payload)) {
          log("notice " + std::to_string(n.code) + " " + *text);
        }
      }
      chatLines += window.chat.size();
      // Without this the same offer would be answered again on every pass. The chat lines are
      // counted first because they go as well.
      window.Clear();
    } else if (o.script == "money") {
      // Player 1 takes every offer.
      for (const client::NetNotice& n : window.notices) {
        const auto* record = std::get_if<client::ContractRecord>(&n.payload);
        if (record == nullptr || n.code != client::kNoticeContractOffer || core.PlayerNumber() != 1) continue;
        if (controller.SendCommand(MSG_ACCEPT_CONTRACT, uint32_t(record->size()), record->data()) >= 0) {
          ++sent[MSG_ACCEPT_CONTRACT];
        }
      }
      window.Clear();
    }

    // The start of the month: the moments to damage a band, to die, to stop
    // reading or to kill the server.
    const bool inMonth = controller.InEndOfMonth();
    // True only on the pass where the month's end begins, so a kill or a damaged byte happens once
    // a turn and not on every pass.
    if (inMonth && !wasInMonth) {
      if (turn + 1 == o.dieAtTurn && (o.dieAsNumber == 0 || core.PlayerNumber() == o.dieAsNumber)) {
        log("dying");
        ::raise(SIGKILL);
      }
      if (turn + 1 == o.killServerAtTurn && o.serverPid > 0) {
        log("killing the server");
        ::kill(o.serverPid, SIGKILL);
      }
      if (turn + 1 == o.stopReadingAtTurn) {
        // The socket takes little, so the server's sends fill it soon.
        if (core.ConnMgr() != nullptr && core.ConnMgr()->WaitFd() >= 0) {
          // The kernel raises so small a request to its own minimum. The size is set just before
          // reading stops.
          const int small = 1;
          ::setsockopt(core.ConnMgr()->WaitFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        log("stopped reading");
        // The process stays alive with its socket open but unread. A signal only wakes the pause
        // and the loop goes back to it, so the bot ends when it is killed.
        for (;;) ::pause();
      }
      if (turn + 1 == o.corruptAtTurn || (o.corruptEachTurn && o.corruptAtTurn > 0 && turn + 1 > o.corruptAtTurn)) {
        std::lock_guard<std::recursive_mutex> lock(core.Mirror().Mutex());
        // A byte of the tile layer, in a band that moves each turn: the server's copy is untouched.
        const int row = o.corruptEachTurn ? 4 + 8 * ((turn + 1) % 15) : 40;
        // A xor with a value other than zero always changes the byte. The row is 40, or with
        // damage every turn 4 + 8 * ((turn + 1) % 15): 12 for turn 1, 116 for turn 14, 4 for turn
        // 15. Two rows make a band, so row 40 is logged as band 20.
        core.Mirror().m_tile.rows[row][5] ^= 0x5A;
        log("corrupted band " + std::to_string(row / 2) + " of the tiles");
      }
    }
    wasInMonth = inMonth;

    // The month is over and a new turn's input begins. This is where the turn's commands are made,
    // once for each end of month.
    if (controller.EndsOfMonth() != seenMonths) {
      seenMonths = controller.EndsOfMonth();
      // Everything sent before this month has been confirmed by now.
      current.pendingAtEndOfMonth = core.Pending().Count();
      {
        std::lock_guard<std::recursive_mutex> city(core.CityLock());
        std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
        // With commands pending the client city holds their prediction.
        if (current.pendingAtEndOfMonth == 0) current.clientEqualsMirror = Table(core.City()) == Table(core.Mirror());
      }
      // This turn's commands, priced by the client city as a tool prices them.
      if (turn + 1 <= o.turns - o.quietTurns && origin >= 0) {
        std::vector<Command> commands;
        if (whole) {
          // Asked for before the city's lock is taken, as are the funds below. The roster's lock
          // is released again each time, so it is not held while waiting for the city.
          const std::vector<uint8_t> present = others();
          int64_t funds = 0;
          {
            std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
            if (CPlayer* own = core.Game().OwnPlayer()) funds = own->GetFunds();
          }
          std::lock_guard<std::recursive_mutex> city(core.CityLock());
          // Prices against the live client city, so it may be called only inside Turn, while the
          // city's lock is held.
          auto price = [&](const ScriptCommand& c) {
            return price::Command(core.City(), core.City().Costs(), c.type, c.body.data(), uint32_t(c.body.size()),
                                  core.PlayerNumber());
          };
          for (ScriptCommand& c : whole->Turn(turn + 1, core.City(), funds, present, price))
            commands.push_back({c.type, std::move(c.body)});
          if (const std::optional<int32_t> rate = whole->TaxRate(turn + 1)) {
            std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
            if (CPlayer* own = core.Game().OwnPlayer()) {
              // Changes the bot's own player first, because SendBudget takes its figures from
              // there.
              for (int row = 0; row < 3; ++row) own->SetBudgetFieldB(row, *rate);
              controller.SendBudget();
              ++sent[MSG_SET_BUDGET];
            }
          }
          for (const auto& [to, text] : whole->Chat(turn + 1, present)) {
            controller.SendChatLine(to, text);
            ++sent[MSG_CHAT_LINE];
          }
        } else if (o.script == "money") {
          // In the client's order: the mirror's lock, then the roster's.
          std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
          std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
          CPlayer* own = core.Game().OwnPlayer();
          bool hasPlant = false;
          // Any building of the types 198 to 207 counts as the plant. Without an own player the
          // loop doesn't run and the answer is no.
          for (int t = 198; t <= 207 && own != nullptr; ++t) hasPlant = hasPlant || own->GetBuildingCount(t) > 0;
          const bool contract = core.Mirror().GetContracts() != nullptr && !core.Mirror().GetContracts()->empty();
          commands = MoneyTurn(turn + 1, origin, core.PlayerNumber(), own != nullptr ? own->GetFunds() : 0, hasPlant,
                               contract);
          // The grant is the sign that the contract stands. The budget change goes with the first
          // one, and the count of budgets sent keeps it from being repeated with later grants.
          const bool grant = !commands.empty() && commands[0].type == MSG_TRANSFER_FUNDS;
          if (grant && sent[MSG_SET_BUDGET] == 0 && own != nullptr) {
            // Tax rates above what the server allows, and other service rates.
            for (int row = 0; row < 3; ++row) own->SetBudgetFieldB(row, 35);
            for (int i = 0; i < 11; ++i) own->GetBudgetTableAddress()->m_rates[i] = int16_t(60 + i);
            controller.SendBudget();
            ++sent[MSG_SET_BUDGET];
          }
        } else {
          std::lock_guard<std::recursive_mutex> city(core.CityLock());
          commands = o.script == "every" ? EveryKind(turn + 1, origin, core.City(), core.PlayerNumber(), o.name)
                                         : Script(turn + 1, origin, origin, o.name);
        }
        if (turn + 1 == o.floodAtTurn) {
          // The Disasters menu's flood.
          uint8_t body[16] = {4};
          // The first byte of the body is 4 and the other fifteen are zero. This goes out in
          // addition to the turn's script.
          if (controller.SendCommand(MSG_DISASTER, sizeof body, body) >= 0) ++sent[MSG_DISASTER];
        }
        for (Command& c : commands) {
          std::lock_guard<std::recursive_mutex> city(core.CityLock());
          if (c.type == MSG_SELL_LAND) {
            // The land tool's own command: its stated cost is the refund, negative.
            int16_t r[4];
            // The four corners stand behind the cost field. The script's body is used just for
            // them, and SellLand builds the command that is sent.
            std::memcpy(r, c.body.data() + 4, sizeof r);
            controller.SellLand(r[0], r[1], r[2], r[3], core.PlayerNumber(), &core.City(), 1);
            ++sent[MSG_SELL_LAND];
            continue;
          }
          const std::optional<int64_t> price = price::Command(core.City(), core.City().Costs(), c.type, c.body.data(),
                                                              uint32_t(c.body.size()), core.PlayerNumber());
          // A command without a price, or with a negative one, is sent with cost 0. The server may
          // still refuse it, and the bot doesn't check here.
          const int32_t cost = int32_t(std::max<int64_t>(price.value_or(0), 0));
          // Tool commands begin with their price; a budget or a grant does not.
          const bool tool = (c.type >= MSG_ADD_BUILDING && c.type <= MSG_ADD_LABEL) || c.type == MSG_ZONE_AREA;
          // Writing the price into a budget or a grant would destroy its first field, so the type
          // decides.
          if (tool) std::memcpy(c.body.data(), &cost, 4);
          if (controller.SendCommand(c.type, uint32_t(c.body.size()), c.body.data()) >= 0) ++sent[c.type];
        }
      }
    }
    // The end of commands closes the turn: the repairs have been made by now and the tables can be
    // compared for the report.
    if (controller.EndsOfCommands() != seenEnds) {
      seenEnds = controller.EndsOfCommands();
      if (controller.EndsOfMonth() == 0) continue;  // before the first month: nothing to compare yet
      // From here on turn is the number of the turn that has just ended.
      ++turn;
      CMirrorCity& m = core.Mirror();
      {
        std::lock_guard<std::recursive_mutex> mirror(m.Mutex());
        const std::vector<uint8_t> mine = Table(m);
        const auto& server = controller.ValidationSummary();
        // On the pipe there is no server table to compare with, so the result is simply true. The
        // comparison also fails when the lengths differ.
        current.mirrorEqualsServer =
            o.link == "pipe" || std::equal(mine.begin(), mine.end(), server.begin(), server.end());
        if (!current.mirrorEqualsServer) {
          std::string differ;
          for (size_t i = 0; i < mine.size(); ++i) {
            if (mine[i] != server[i]) differ += " " + std::to_string(i);
          }
          log("turn " + std::to_string(turn + 1) + ": table entries differ:" + differ + "; unreliable " +
              std::to_string(controller.UnreliableCount()) + ", clean checks " + std::to_string(controller.CleanChecks()));
        }
        // The server's table is hashed where there is one, so reports of several bots can be
        // compared with each other. On the pipe the bot's own table stands in.
        current.tableHash = o.link == "pipe" ? Hash(mine.data(), mine.size()) : Hash(server.data(), server.size());
        // The next turn's step may have been asked for already (its table is not here yet).
        current.turnSeed = o.link == "pipe" ? controller.TurnValue() : stepSeed;
        // The police and fire maps are joined and hashed as one block, so a difference in either
        // shows but not which of them it was.
        std::vector<uint8_t> services(m.m_police.Block(), m.m_police.Block() + m.m_police.kBytes);
        services.insert(services.end(), m.m_fire.Block(), m.m_fire.Block() + m.m_fire.kBytes);
        current.serviceMapsHash = Hash(services.data(), services.size());
      }
      current.turn = turn;
      if (!beforeRepair.empty()) {
        // What the repair changed: the cells where the copies had parted.
        std::lock_guard<std::recursive_mutex> mirror(m.Mutex());
        const std::vector<std::vector<uint8_t>> after = Layers(m);
        int shown = 0;
        for (size_t map = 0; map < after.size(); ++map) {
          // Turns a byte's index into a cell. In map 11 two bytes make a cell, so byte 300 is cell
          // 150, which is x 1 and y 22 at a width of 128. At most 40 changes are logged for a
          // turn.
          const size_t element = map == 11 ? 2 : 1, width = map < 4 ? 64 : map < 6 ? 32 : 128;
          for (size_t i = 0; i < after[map].size() && shown < 40; ++i) {
            if (after[map][i] == beforeRepair[map][i]) continue;
            const size_t cell = i / element;
            log("repaired map " + std::to_string(map) + " x " + std::to_string(cell / width) + " y " +
                std::to_string(cell % width) + ": " + std::to_string(beforeRepair[map][i]) + " -> " +
                std::to_string(after[map][i]));
            ++shown;
          }
        }
        // Otherwise the same cells would be reported again after the next turn.
        beforeRepair.clear();
      }
      current.month = m.GetMonth();
      current.year = m.GetYearsElapsed();
      current.bandsRepaired = controller.BandsRepaired();
      current.players = int(core.Game().GetPlayerCount());
      current.chatLines = chatLines;
      current.residentKb = ResidentKb(::getpid());
      current.heapBytes = HeapBytes();
      current.serverResidentKb = o.serverPid > 0 ? ResidentKb(o.serverPid) : 0;
      // FinishBot reads these words by position. The line is flushed at once because WaitForTurns
      // counts such lines while the bot is still playing.
      report << "turn " << current.turn << " " << current.month << " " << current.year << " "
             << current.mirrorEqualsServer << " " << current.clientEqualsMirror << " " << current.pendingAtEndOfMonth
             << " " << current.bandsRepaired << " " << current.tableHash << " " << current.players << " "
             << current.maxPending << " " << current.chatLines << " " << current.residentKb << " "
             << current.heapBytes << " " << current.serverResidentKb << " " << current.serviceMapsHash << " "
             << current.turnSeed << "\n";
      report.flush();
      current = TurnReport{};
    }
  }
  // Commands the server never confirmed are named in the log, so a test can tell which kind was
  // left.
  for (const PendingCommand& p : core.Pending().Snapshot()) {
    log("left pending: type " + std::to_string(p.opcode) + " id " + std::to_string(p.id));
  }
  if (!sent.empty()) {
    std::string line = "sent";
    // The map keeps the types in rising order, so the line looks the same whatever order the
    // commands were sent in.
    for (const auto& [type, n] : sent) line += " " + std::to_string(type) + ":" + std::to_string(n);
    log(line);
  }
  if (!o.saveAs.empty()) {
    std::string why;
    // Saved while the session still runs, since the controller's game is what gets written.
    if (!SaveGameFile(controller, o.saveAs, uint32_t(std::time(nullptr)), &why)) {
      log("not saved: " + why);
      return 7;
    }
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    log("saved " + std::to_string(core.Mirror().GetMonth()) + " " + std::to_string(core.Mirror().GetYearsElapsed()));
  }
  if (o.script == "every" && origin >= 0) {
    // The land the second turn sold: nobody's on the server, so in the mirror.
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    // The cell (origin + 23, origin) is the single one that EveryKind sells in turn 2.
    log("sold land's owner " + std::to_string(core.Mirror().GetOwner(int16_t(origin + 23), int16_t(origin))));
  }
  // The session ends before its news folder is deleted. With the error code a failed removal
  // throws nothing and leaves the result at 0.
  core.EndSession();
  std::error_code ec;
  std::filesystem::remove_all(config.news.folder, ec);
  return 0;
}

pid_t StartBot(const BotOptions& o) {
  // The flag must stay first, as the child looks for it there. The other words may come in any
  // order, but their keys must be the ones Parse knows.
  std::vector<std::string> args = {kBotFlag,
                                   "link=" + o.link,
                                   "port=" + std::to_string(o.port),
                                   "name=" + o.name,
                                   "turns=" + std::to_string(o.turns),
                                   "quiet=" + std::to_string(o.quietTurns),
                                   "corrupt=" + std::to_string(o.corruptAtTurn),
                                   "die=" + std::to_string(o.dieAtTurn),
                                   "dieas=" + std::to_string(o.dieAsNumber),
                                   "report=" + o.report.string(),
                                   "server=" + o.serverProgram.string(),
                                   "script=" + o.script,
                                   "save=" + o.saveAs.string(),
                                   std::string("corrupteach=") + (o.corruptEachTurn ? "1" : "0"),
                                   std::string("diedownload=") + (o.dieInDownload ? "1" : "0"),
                                   "stop=" + std::to_string(o.stopReadingAtTurn),
                                   "killserver=" + std::to_string(o.killServerAtTurn),
                                   "flood=" + std::to_string(o.floodAtTurn),
                                   "serverpid=" + std::to_string(o.serverPid)};
  std::string error;
  // The link is resolved to the path of the running test program, so the bot is the same build as
  // the test. A failed start fails the test but still returns, and the caller gets a pid that
  // isn't positive.
  const pid_t pid = plat::StartProgramAt(std::filesystem::read_symlink("/proc/self/exe"), args, {}, &error);
  EXPECT_GT(pid, 0) << error;
  return pid;
}

BotResult FinishBot(pid_t pid, const BotOptions& o, int timeoutSeconds) {
  BotResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  // The process's descriptor is readable once it has ended.
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  while (true) {
    // Asks without blocking, so the time limit holds. The sleeping is done by the poll below,
    // which wakes when the process ends.
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      // This is the raw status from waitpid, to be taken apart with the wait macros. A bot that
      // killed itself shows its signal here.
      r.exitStatus = status;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Time is up, or the process can't be waited for or watched. It is killed and reaped so that
    // none is left behind, and -1 tells the caller.
    if (w < 0 || pidfd < 0 || left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.exitStatus = -1;
      break;
    }
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, int(left.count()));
  }
  if (pidfd >= 0) ::close(pidfd);
  // Read after the process has ended, so no line is still being written. A report that was never
  // made gives empty lists.
  std::ifstream in(o.report);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "turn") {
      TurnReport t;
      // The same order as the turn line in PlayBot. A field put in on one side only would shift
      // those behind it.
      words >> t.turn >> t.month >> t.year >> t.mirrorEqualsServer >> t.clientEqualsMirror >> t.pendingAtEndOfMonth >>
          t.bandsRepaired >> t.tableHash >> t.players >> t.maxPending >> t.chatLines >> t.residentKb >> t.heapBytes >>
          t.serverResidentKb >> t.serviceMapsHash >> t.turnSeed;
      r.turns.push_back(t);
    } else if (kind == "player") {
      PlayerView v;
      words >> v.months >> v.number >> v.own >> v.funds >> v.bonds;
      for (int32_t& x : v.rows) words >> x;
      for (int32_t& x : v.rates) words >> x;
      words >> v.turnSeed;
      r.players.push_back(v);
    } else if (kind == "contracts") {
      ContractView v;
      words >> v.months >> v.turnSeed;
      // Stops when the line has no more words, so a line without contracts gives an empty list.
      for (std::string c; words >> c;) {
        std::string rest;
        // "a/kind/amount b/kind/amount valid": three words each.
        words >> rest;
        c += " " + rest;
        words >> rest;
        c += " " + rest;
        v.contracts.push_back(c);
      }
      r.contracts.push_back(v);
    } else {
      // Whatever isn't one of the three known kinds is kept whole, with its first word, for the
      // test to search.
      r.log += line + "\n";
    }
  }
  return r;
}

// Player, kind and amount of both sides, as in "2/7/300 1/4/0 valid". It must stay three words,
// because FinishBot puts the text together again by counting them.
std::string ContractText(int a, int kindA, int32_t amountA, int b, int kindB, int32_t amountB, bool valid) {
  return std::to_string(a) + "/" + std::to_string(kindA) + "/" + std::to_string(amountA) + " " + std::to_string(b) +
         "/" + std::to_string(kindB) + "/" + std::to_string(amountB) + " " + (valid ? "valid" : "invalid");
}

bool WaitForTurns(pid_t pid, const BotOptions& o, int turns, int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // The report's folder tells of every write to the report.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // The watch is set before the first count, so a write between counting and waiting still wakes
  // the poll. The folder is watched because the report may not exist yet.
  if (watch < 0 || ::inotify_add_watch(watch, o.report.parent_path().c_str(), IN_MODIFY | IN_CREATE) < 0) {
    if (watch >= 0) ::close(watch);
    return false;
  }
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  auto played = [&] {
    int seen = 0;
    std::ifstream in(o.report);
    // Counts from the start of the file each time. Only lines that begin with the word are turns,
    // so a log line that mentions one doesn't count.
    for (std::string line; std::getline(in, line);) seen += line.rfind("turn ", 0) == 0 ? 1 : 0;
    return seen;
  };
  bool reached = false;
  while (!(reached = played() >= turns)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pidfd < 0) break;
    // Waits for a write or for the end of the process, whichever comes first. The process isn't
    // reaped here, so FinishBot can still collect its status.
    pollfd p[2] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (::poll(p, 2, int(left.count())) < 0) break;
    if (p[1].revents & POLLIN) {
      // Ended: one last read of what it wrote.
      reached = played() >= turns;
      break;
    }
    char events[4096];
    // Empties the queue of events, whose content doesn't matter. Events left there would make the
    // next poll return at once, and the descriptor doesn't block, so the loop ends when it is
    // empty.
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  ::close(watch);
  return reached;
}

uint16_t FreeLoopbackPort() {
  // The address is zeroed, so the port asked for is 0 and the kernel picks a free one, which
  // getsockname then reports. The socket is closed before returning so that a server can bind the
  // port, and nothing reserves it in between.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace coretest
