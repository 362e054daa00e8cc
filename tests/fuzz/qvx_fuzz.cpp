// libs: server net engine platform
// Loads arbitrary bytes as a network save into a fresh game: every count and
// number must be checked before it is trusted, and a failed load must leave
// nothing behind that a later load trips over.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/server_city.h"
#include "server/game_shell.h"
#include "server/server_options.h"
#include "server/shell_simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tessalt-qvx-fuzz-" + std::to_string(getpid()) + ".qvx";
  static const std::string tag = "fuzz-qvx-" + std::to_string(getpid()) + "-";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  ResetPlayerNumbers();
  SetRandSeed(1);
  CServerCity city;
  city.SetSharedBlockTag(tag);
  if (city.InitNewCity() != 1) return 0;
  ServerSimulator simulator(&city);
  PlayerList players;
  players.SetCity(&city);
  g_pPlayerList = &players;
  {
    CGameShell shell(std::make_unique<ServerOptions>());
    ShellWiring wiring;
    wiring.city = &city;
    wiring.simulator = &simulator;
    wiring.sharedTag = tag;
    shell.Wire(wiring);
    shell.LoadNetworkSave(path);
  }
  g_pPlayerList = nullptr;
  return 0;
}
