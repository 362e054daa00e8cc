// The server's turn overhead with four scripted players, and the time to send
// a grown city to a player who joins; all on loopback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/random.h"
#include "net/message_types.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::ScriptPeer;

// A player that keeps answering until told to stop.
struct BusyPeer {
  ScriptPeer peer;
  std::atomic<bool> in{false};
  std::atomic<bool> stop{false};
  std::thread thread;
  void Start(uint16_t port, const std::string& name) {
    thread = std::thread([this, port, name] {
      if (!peer.Connect(port) || !peer.Login(name)) return;
      in = true;
      hosttest::Msg msg;
      while (!stop && !peer.closed) {
        peer.Receive(&msg, 100);
        if (peer.transcript.size() > 1000) peer.transcript.clear();
      }
    });
  }
  ~BusyPeer() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

void GrowCity(CServerCity& city) {
  SetRandSeed(7);
  for (int16_t x = 0; x < 128; ++x) {
    for (int16_t y = 0; y < 128; ++y) {
      city.SetTile(x, y, uint8_t(Rand(256)));
      city.SetZoneByte(x, y, uint8_t(Rand(16)));
      city.SetOwner(x, y, uint8_t(Rand(5)));
    }
  }
}

void BM_TurnWithFourPlayers(benchmark::State& state) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op);
  if (!host) {
    state.SkipWithError("no game");
    return;
  }
  BusyPeer peers[4];
  int joined = 0;
  for (BusyPeer& p : peers) {
    p.Start(host->ListenPort(), "player" + std::to_string(joined++));
    hosttest::RunUntil(*host, [&] { return p.in.load(); });
  }
  CGameShell& shell = *host->Shell();
  // Everyone announced and given the city before timing starts.
  hosttest::RunUntil(*host, [&] { return shell.CountConnectedPlayers() == 4 && shell.State() == kStateGetInput; });
  for (auto _ : state) {
    hosttest::RunUntil(*host, [&] { return shell.State() == kStateResolve; });
    const auto start = std::chrono::steady_clock::now();
    hosttest::RunUntil(*host, [&] { return shell.State() == kStateCheckPlayers; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_TurnWithFourPlayers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TransferGrownCity(benchmark::State& state) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op);
  if (!host) {
    state.SkipWithError("no game");
    return;
  }
  GrowCity(*host->City());
  int n = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    double seconds = 0;
    std::thread joiner([&] {
      ScriptPeer peer;
      if (peer.Connect(host->ListenPort()) && peer.Login("joiner" + std::to_string(n))) {
        peer.WaitFor(MSG_CITY_DOWNLOAD_START);
        const auto start = std::chrono::steady_clock::now();
        peer.WaitFor(MSG_CITY_DOWNLOAD_END);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      done = true;
    });
    hosttest::RunUntil(*host, [&] { return done.load(); });
    joiner.join();
    state.SetIterationTime(seconds);
    ++n;
  }
}
BENCHMARK(BM_TransferGrownCity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
