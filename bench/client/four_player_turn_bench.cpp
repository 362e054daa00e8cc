// A whole turn of four players end to end on loopback: the real server on the
// grown city, three players each in a process of its own (bench_turn_player)
// and this one, every player sending a command each turn. Timed from the
// first message of the turn (the input window has closed and the commands
// are applied) to the next end of commands in this client: the month on the
// server, the four end-of-month exchanges one after another, each with its
// client's replay of the month and band check. "bands_repaired" counts the
// bands of this client sent again while timed: 0 when the copies are in step.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/client/bench_support.h"
#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/np_client_mgr.h"
#include "client/core/recording_main_window.h"
#include "engine/edit_price.h"
#include "engine/player.h"
#include "net/message_types.h"
#include "platform/process.h"
#include "tests/client/core/support/session_links.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server_e2e/support/server_process.h"

namespace {

namespace fs = std::filesystem;

void BM_FourPlayerTurn(benchmark::State& state) {
  const fs::path bin = fs::path(TESSALT_DATA_DIR).parent_path();
  e2etest::ServerProcess server;
  // The grown save the join's benchmark loads: Ann's, whose contract names
  // Bob before he joins.
  const uint16_t port = benchsupport::StartServer(state, server, {"-s", benchsupport::GrownSave().string(), "-l", "1"});
  if (port == 0) return;
  client::RecordingMainWindow window;
  ClientCore core(&window, benchsupport::Config());
  CGameController& controller = core.Controller();
  if (!coretest::JoinOnLoopback(core, port, "Ann")) {
    state.SkipWithError("no connection");
    return;
  }
  auto alive = [&] { return core.ConnMgr() != nullptr && !core.ConnMgr()->IsClosed(); };
  // Until the next end of commands; false when the link ended or a minute passed.
  auto untilEndOfCommands = [&] {
    const uint32_t seen = controller.EndsOfCommands();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (controller.EndsOfCommands() == seen && alive() && std::chrono::steady_clock::now() < limit) {
      core.WaitForInput(20);
      core.UpdatePass();
    }
    return controller.EndsOfCommands() != seen;
  };
  // Ann's land and a road on it every turn.
  int turn = 0;
  auto command = [&] {
    ++turn;
    std::vector<uint8_t> body = hosttest::Body().I32(0).I16(10).I16(int16_t(60 + turn % 8)).I16(30).I16(
        int16_t(60 + turn % 8)).I16(0);
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    const int32_t cost = int32_t(std::max<int64_t>(
        price::Command(core.City(), core.City().Costs(), MSG_ADD_ROAD, body.data(), uint32_t(body.size()), 1).value_or(0),
        0));
    std::memcpy(body.data(), &cost, 4);
    controller.SendCommand(MSG_ADD_ROAD, uint32_t(body.size()), body.data());
  };
  std::vector<pid_t> players;
  // The players end with this benchmark, however it ends.
  plat::EndChildrenWithThisProcess();
  const int turns = int(state.max_iterations) + 8;
  for (const char* name : {"Bob", "Cyd", "Dee"}) {
    std::string error;
    players.push_back(plat::StartProgramAt(bin / "bench_turn_player", {std::to_string(port), name, std::to_string(turns)},
                                           {}, &error));
    if (players.back() < 0) {
      state.SkipWithError(("no player: " + error).c_str());
      return;
    }
  }
  // Everyone has joined and played a turn before timing starts.
  for (int i = 0; i < 30 && alive(); ++i) {
    untilEndOfCommands();
    size_t in = 0;
    {
      std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
      for (uint8_t n = 1; n <= 4; ++n) in += core.Game().HasPlayer(n) && core.Game().GetPlayerByNumber(n)->IsLoggedIn();
    }
    if (in == 4 && controller.EndsOfMonth() > 0) break;
  }
  untilEndOfCommands();
  const uint32_t repairedBefore = controller.BandsRepaired();
  for (auto _ : state) {
    command();
    // The input window: nothing comes until it closes.
    while (alive() && controller.ReceivedCount() == 0 && !core.WaitForInput(50)) {
    }
    const auto start = std::chrono::steady_clock::now();
    if (!untilEndOfCommands()) {
      std::string why = alive() ? "the turn did not end within a minute" : "the link ended";
      for (const std::string& text : window.NoticeTexts(client::kNoticeNetworkMessage)) why += ": " + text;
      why += " after " + std::to_string(controller.EndsOfMonth()) + " months, " + std::to_string(controller.BandsRepaired()) + " bands";
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["bands_repaired"] = double(controller.BandsRepaired() - repairedBefore);
  core.EndSession();
  for (pid_t p : players) {
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
  }
  server.Signal(SIGKILL);
  server.WaitForExit();
}
BENCHMARK(BM_FourPlayerTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
