// The client core on a grown city: joining a real server on loopback (the
// whole download), and one client turn (the bundle out, the other players'
// commands, the confirmations, the month replayed and the band check in).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/client_step.h"
#include "client/core/game_controller.h"
#include "client/core/np_client_mgr.h"
#include "engine/lzari.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "tests/client/core/support/session_links.h"
#include "tests/server_e2e/support/server_process.h"
#include "bench/client/bench_support.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::Config;
using benchsupport::Folder;
using benchsupport::GrownSave;

// One server serves all the iterations, while each iteration builds a fresh ClientCore. The clock
// starts after the core is built and stops before EndSession, so setup and teardown stay out of
// the figure.
void BM_JoinGrownCity(benchmark::State& state) {
  e2etest::ServerProcess server;
  const uint16_t port = benchsupport::StartServer(state, server, {"-s", GrownSave().string(), "-l", "1"});
  if (port == 0) return;
  for (auto _ : state) {
    ClientCore core(nullptr, Config());
    const auto start = std::chrono::steady_clock::now();
    if (!coretest::JoinOnLoopback(core, port, "Ann")) {
      state.SkipWithError("no connection");
      return;
    }
    // The download ends with the month's end of the new player.
    const auto limit = start + std::chrono::seconds(60);
    // A new core starts with no month ended, so the first one counted marks the city as arrived.
    // The loop also ends at the deadline, which is why the count is looked at again below.
    while (core.Controller().EndsOfMonth() == 0 && std::chrono::steady_clock::now() < limit) {
      core.WaitForInput(5);
      core.UpdatePass();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (core.Controller().EndsOfMonth() == 0) state.SkipWithError("the city did not arrive");
    core.EndSession();
  }
  server.Signal(SIGKILL);
  server.WaitForExit();
}
// Manual time makes the library report what SetIterationTime was given.
BENCHMARK(BM_JoinGrownCity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An empty body still asks the factory for one byte of room, but nothing is appended to it. The
// caller passes the raw pointer on to the controller.
RLEConnBuf* Message(uint32_t type, const std::vector<uint8_t>& body) {
  RLEConnBuf* m = GlobalMessageFactory().NewMessage(uint32_t(std::max<size_t>(body.size(), 1)));
  m->m_nType = type;
  m->Append(body.data(), uint32_t(body.size()));
  return m;
}

// Lowest byte first, four bytes a value: 0xFF becomes FF 00 00 00.
std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> b;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

// A 14-byte body: a zero 32-bit cost, the four coordinates and a closing zero, each of these 16
// bits with the low byte first. An x1 of 60 is stored as 3C 00.
std::vector<uint8_t> Road(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  std::vector<uint8_t> b = U32s({0});
  for (int16_t v : {x1, y1, x2, y2, int16_t(0)}) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

// No server runs here: the grown game is loaded straight into the controller, and the loop plays
// the server's part by handing over its messages in turn order.
void BM_ClientTurn(benchmark::State& state) {
  ClientCore core(nullptr, Config());
  CGameController& controller = core.Controller();
  controller.SetPlayerName("Ann");
  // What the client sends is dropped.
  coretest::StartSessionOn(core);
  {
    std::ifstream in(GrownSave(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream packed;
    packed.Write(bytes.data() + 44, uint32_t(bytes.size() - 44));
    // Writing left the position at the end, so the stream goes back to its start before the load.
    packed.Rewind();
    if (controller.SerializeGame(1, &packed) != 1) {
      state.SkipWithError("the grown game could not be read");
      return;
    }
  }
  core.SetPlayerNumber(1);
  auto serve = [&](uint32_t type, const std::vector<uint8_t>& body) {
    controller.DispatchServerCommand(Message(type, body));
  };
  uint32_t seed = 1;
  for (auto _ : state) {
    // Three commands of the player leave in the bundle.
    std::vector<int32_t> ids;
    // Three parallel roads, from (12, 11)-(12, 15) to (14, 11)-(14, 15). The returned ids are kept
    // for the confirmation below.
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> body = Road(int16_t(12 + i), 11, int16_t(12 + i), 15);
      ids.push_back(controller.SendCommand(MSG_ADD_ROAD, uint32_t(body.size()), body.data()));
    }
    serve(MSG_END_OF_COMMANDS, U32s({0}));
    serve(MSG_START_EOM_UPDATE, U32s({0}));
    serve(MSG_PLAYER_NUMBER, {2});
    serve(MSG_ADD_ROAD, Road(60, 11, 64, 11));
    serve(MSG_END_RESEND, U32s({1}));
    std::vector<uint8_t> verify;
    // The ids go into one body in sending order, four bytes each, so 12 bytes confirm the three
    // commands.
    for (int32_t id : ids) {
      const std::vector<uint8_t> v = U32s({uint32_t(id)});
      verify.insert(verify.end(), v.begin(), v.end());
    }
    serve(MSG_VERIFY_COMMANDS, verify);
    // The first turn gets 1 and every later turn the next number.
    serve(MSG_SIMULATE_STEP, U32s({seed++}));
    // Queued, not dispatched like the others, and before the step runs: nothing else would bring
    // this message once the step has begun.
    controller.EnqueueReceived(Message(MSG_CITY_CHECK, std::vector<uint8_t>(456, 0)));
    RunClientSimulationStep(core);
    serve(MSG_END_EOM_UPDATE, U32s({0xFF}));
  }
}
BENCHMARK(BM_ClientTurn)->Unit(benchmark::kMillisecond);

}  // namespace
