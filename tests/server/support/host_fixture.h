// A real game (host, shell, city, TCP on loopback) for the protocol tests,
// with names of its own and short time limits.
#pragma once
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/game_host.h"
#include "server/server_options.h"

namespace hosttest {

inline HostConfig TestConfig() {
  HostConfig config;
  const std::string tag = "test-host-" + std::to_string(getpid()) + "-";
  config.port = 0;
  config.bindAddress = 0x7F000001;
  config.sharedTag = tag;
  config.pipeNames = PipeLinkNames::WithSuffix(tag);
  config.cityDataMutexName = tag + "City Data Mutex";
  config.clientProcessMutexName = tag + "Client Process Mutex";
  config.hostilesPath = std::string(TESSALT_DATA_DIR) + "/hostiles.db";
  config.timings.loginStageMs = 5000;
  config.timings.ackMs = 5000;
  config.timings.pollsMs = 300;
  return config;
}

class RecordingOperator : public ServerOperator {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Prepares a game; turns are as short as the clock allows.
inline std::unique_ptr<GameHost> MakeHost(RecordingOperator* op, std::unique_ptr<ServerOptions> options = nullptr,
                                          HostConfig config = TestConfig()) {
  if (!options) options = std::make_unique<ServerOptions>();
  auto host = std::make_unique<GameHost>(std::move(options), op, config);
  if (!host->PrepareGame()) return nullptr;
  host->Shell()->m_dTurnSeconds = 0;
  return host;
}

// Runs the shell's states until done() or a minute has passed.
inline bool RunUntil(GameHost& host, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    host.Shell()->RunState();
  }
  return done();
}

}  // namespace hosttest
