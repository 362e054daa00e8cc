// The server on loopback: a whole turn of four players with the engine's
// simulator (their commands in, the confirmations and checksums out), split
// into the server's own work (its thread's CPU time) and the rest; a join
// from connect to the decoded city, of a fresh and of a grown city; and the
// CPU an idle dedicated server burns per second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/lzari.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "tests/server/support/command_bodies.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"
#include "tests/support/grown_city.h"

namespace {

using hosttest::ScriptPeer;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

HostConfig EngineConfig() {
  HostConfig config = hosttest::TestConfig();
  config.engineSimulator = true;
  return config;
}

// A player that answers as a client does and sends a command every turn.
struct BusyPeer {
  ScriptPeer peer;
  std::atomic<bool> in{false};
  std::atomic<bool> stop{false};
  std::thread thread;
  void Start(uint16_t port, const std::string& name, int16_t x) {
    thread = std::thread([this, port, name, x] {
      if (!peer.Connect(port) || !peer.Login(name)) return;
      in = true;
      hosttest::Msg msg;
      uint32_t id = 1;
      while (!stop && !peer.closed) {
        if (peer.Receive(&msg, 100) && msg.type == MSG_END_EOM_UPDATE) {
          peer.QueueCommand(MSG_ADD_TREES, hosttest::Body().I32(0).I16(x).I16(int16_t(10 + id % 8)), id);
          ++id;
        }
        if (peer.transcript.size() > 1000) peer.transcript.clear();
      }
    });
  }
  ~BusyPeer() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

void BM_TurnWithFourPlayers(benchmark::State& state) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, nullptr, EngineConfig());
  if (!host) {
    state.SkipWithError("no game");
    return;
  }
  for (int16_t x = 10; x < 18; ++x)
    for (int16_t y = 10; y < 18; ++y) host->City()->SetOwner(x, y, uint8_t(1 + (x - 10) / 2));
  BusyPeer peers[4];
  for (int i = 0; i < 4; ++i) {
    peers[i].Start(host->ListenPort(), "player" + std::to_string(i), int16_t(10 + 2 * i));
    hosttest::RunUntil(*host, [&] { return peers[i].in.load(); });
  }
  CGameShell& shell = *host->Shell();
  // Everyone announced and given the city before timing starts.
  hosttest::RunUntil(*host, [&] { return shell.CountConnectedPlayers() == 4 && shell.State() == kStateGetInput; });
  double cpu = 0;
  for (auto _ : state) {
    hosttest::RunUntil(*host, [&] { return shell.State() == kStateResolve; });
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    hosttest::RunUntil(*host, [&] { return shell.State() == kStateCheckPlayers; });
    cpu += ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["server_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TurnWithFourPlayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The grown test city put into the server's own city.
void Grow(CServerCity& city) {
  static const std::vector<uint8_t> bytes = [] {
    simtest::Game g;
    simtest::GrowCity(g, 36);
    MemoryStream s;
    g.m_city.Serialize(0, &s);
    std::vector<uint8_t> out(s.Length());
    s.Rewind();
    s.Read(out.data(), uint32_t(out.size()));
    return out;
  }();
  MemoryStream s;
  s.Write(bytes.data(), uint32_t(bytes.size()));
  s.Rewind();
  city.Serialize(1, &s);
}

// From connect to the decoded city, as a client takes it in.
void Join(benchmark::State& state, bool grown) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, nullptr, EngineConfig());
  if (!host) {
    state.SkipWithError("no game");
    return;
  }
  if (grown) {
    auto* saved = g_pPlayerList;
    Grow(*host->City());
    g_pPlayerList = saved;
  }
  int n = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    double seconds = 0;
    std::thread joiner([&] {
      ScriptPeer peer;
      const auto start = std::chrono::steady_clock::now();
      if (peer.Connect(host->ListenPort()) && peer.Login("joiner" + std::to_string(n))) {
        peer.WaitFor(MSG_CITY_DOWNLOAD_END);
        MemoryStream packed, image;
        for (const hosttest::Msg& m : peer.transcript) {
          if (m.type == MSG_CITY_DOWNLOAD_CHUNK) packed.Write(m.body.data(), uint32_t(m.body.size()));
        }
        packed.Rewind();
        if (LzariDecode(&packed, &image, 1u << 24) == LZARI_OK && image.Length() > 0) {
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
      }
      done = true;
    });
    hosttest::RunUntil(*host, [&] { return done.load(); });
    joiner.join();
    if (seconds == 0) state.SkipWithError("the join failed");
    state.SetIterationTime(seconds);
    ++n;
  }
}

void BM_JoinFreshCity(benchmark::State& state) { Join(state, false); }
BENCHMARK(BM_JoinFreshCity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_JoinGrownCity(benchmark::State& state) { Join(state, true); }
BENCHMARK(BM_JoinGrownCity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A dedicated server with nobody playing, turns of 5 seconds: the CPU it
// uses per second of wall time.
void BM_IdleServerCpuPerSecond(benchmark::State& state) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, nullptr, EngineConfig());
  if (!host) {
    state.SkipWithError("no game");
    return;
  }
  CGameShell& shell = *host->Shell();
  shell.m_dTurnSeconds = 5;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) shell.RunState();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(cpu / wall);  // seconds of CPU per second
  }
}
BENCHMARK(BM_IdleServerCpuPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
