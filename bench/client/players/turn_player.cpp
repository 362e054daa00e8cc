// A player of the four-player turn benchmark, in a process of its own (the
// engine's process-wide values belong to one client per process): it joins
// the server on loopback, buys a square of land and lays a road on it every
// turn, replaying every month as a client does, until the link ends or it has
// played its turns. Each month whose band check sent bands again is said on
// stderr (the copies were not in step).
//   bench_turn_player PORT NAME TURNS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <filesystem>
#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/np_client_mgr.h"
#include "engine/edit_price.h"
#include "net/message_types.h"
#include "tests/client/core/support/session_links.h"
#include "tests/server/support/command_bodies.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_turn_player PORT NAME TURNS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string name = argv[2];
  const int turns = std::atoi(argv[3]);
  if (port < 1 || port > 65535 || turns < 1) return 2;
  // The benchmark's settings, with a newspaper folder of this process's own.
  ClientCoreConfig config;
  config.costs = CostTable::Shipped();
  config.hostilesPath = std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db";
  config.news.folder = std::filesystem::temp_directory_path() / ("bench-turn-player-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config.news.folder);
  struct Remove {
    std::filesystem::path folder;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } remove{config.news.folder};
  ClientCore core(nullptr, config);
  CGameController& controller = core.Controller();
  if (!coretest::JoinOnLoopback(core, uint16_t(port), name)) return 3;
  uint32_t months = 0, repaired = 0;
  while (int(controller.EndsOfMonth()) < turns) {
    if (core.ConnMgr() == nullptr || core.ConnMgr()->IsClosed()) return 5;
    core.WaitForInput(50);
    core.UpdatePass();
    if (controller.EndsOfMonth() == months || core.PlayerNumber() == 0) continue;
    months = controller.EndsOfMonth();
    if (controller.BandsRepaired() != repaired) {
      std::fprintf(stderr, "%s: %u bands repaired by month %u\n", name.c_str(), controller.BandsRepaired() - repaired,
                   months);
      repaired = controller.BandsRepaired();
    }
    // The player's square, apart from the others'.
    const int o = 8 + 28 * (core.PlayerNumber() - 1), step = int(months % 20);
    const std::vector<uint8_t> body =
        months == 1 ? hosttest::Body().I32(0).I16(int16_t(o)).I16(100).I16(int16_t(o + 19)).I16(119).I16(0)
                    : hosttest::Body().I32(0).I16(int16_t(o)).I16(int16_t(100 + step)).I16(int16_t(o + 19)).I16(
                          int16_t(100 + step)).I16(0);
    std::vector<uint8_t> priced = body;
    {
      std::lock_guard<std::recursive_mutex> city(core.CityLock());
      const uint32_t type = months == 1 ? MSG_BUY_LAND : MSG_ADD_ROAD;
      const int32_t cost = int32_t(std::max<int64_t>(
          price::Command(core.City(), core.City().Costs(), type, priced.data(), uint32_t(priced.size()),
                         core.PlayerNumber())
              .value_or(0),
          0));
      std::memcpy(priced.data(), &cost, 4);
      controller.SendCommand(type, uint32_t(priced.size()), priced.data());
    }
  }
  core.EndSession();
  return 0;
}
