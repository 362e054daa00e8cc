// The operator's stop (the headless server's SIGTERM) while the turn waits
// for the city's lock, which a local client program may hold for long: the
// game saves and ends at once instead of waiting out the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "engine/city_file.h"
#include "net/message_types.h"
#include "platform/event_loop.h"
#include "platform/named_mutex.h"
#include "server/game_shell.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/peer_run.h"

namespace {

namespace fs = std::filesystem;

TEST(OperatorStopTest, AStopDoesNotWaitForTheCityLockAClientHolds) {
  hosttest::RecordingOperator op;
  const HostConfig config = hosttest::TestConfig();
  auto host = hosttest::MakeHost(&op, nullptr, config);
  ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
  CGameShell* shell = host->Shell();
  const fs::path save = fs::temp_directory_path() / "stop-lock.qvx";
  shell->SetSaveFileName(save.c_str());

  // A player in the game, so that the turn's commands wait for the lock.
  std::atomic<bool> played{false}, done{false};
  hosttest::PeerRun ann(*host, [&](hosttest::ScriptPeer& peer) {
    if (peer.Login("Ann") && peer.WaitFor(MSG_END_EOM_UPDATE)) played = true;
    hosttest::Msg m;
    while (!done && !peer.closed) peer.Receive(&m, 100);
  });
  // The lock is held by another thread, as a client program would hold it.
  std::promise<bool> held;
  std::promise<void> release;
  std::thread holder;
  struct Ends {
    std::function<void()> run;
    ~Ends() { run(); }
  } ends{[&] {
    if (holder.joinable()) {
      release.set_value();
      holder.join();
    }
    done = true;
    ann.Join();
  }};
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return played.load(); }));
  ASSERT_TRUE(hosttest::RunUntil(*host, [&] { return shell->State() == kStateResolve; }));
  holder = std::thread([&, freed = release.get_future()] {
    auto lock = plat::NamedMutex::Create(config.cityDataMutexName, false);
    const bool got = lock && lock->Wait(10000) == plat::WaitResult::Signalled;
    held.set_value(got);
    freed.wait();
    if (got) lock->Release();
  });
  ASSERT_TRUE(held.get_future().get());

  // The stop comes while the turn is waiting for the lock.
  host->Loop()->AddTimer(200, false, [&] {
    shell->RequestSave();
    shell->RequestQuit();
  });
  const auto start = std::chrono::steady_clock::now();
  shell->RunTurnLoop();
  const auto spent = std::chrono::steady_clock::now() - start;

  // The lock's own limit is 30 s.
  EXPECT_LT(spent, std::chrono::seconds(10));
  EXPECT_TRUE(shell->Closing());
  EXPECT_EQ(GetSaveFileType(save.c_str()), 3) << "saved as asked";
  fs::remove(save);
}

}  // namespace
