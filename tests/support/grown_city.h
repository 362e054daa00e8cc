// A simulated game built in code: a city, its two players and a simulator,
// with the turn step of the game host (seed the generators, set the counter
// from the date, 25 cycles). GrowCity lays out roads, zones and a power plant
// as a player would and lets the city grow for some months.
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/city.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"
#include "engine/simulator.h"
#include "tests/support/contract_record.h"

namespace simtest {

inline NewspaperConfig QuietNews() {
  static std::atomic<int> counter{0};
  const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter++);
  NewspaperConfig config;
  config.folder = std::filesystem::temp_directory_path() / ("tessalt-sim-none-" + suffix);
  config.lockName = "sim-test-lock-" + suffix;
  config.semaphoreName.clear();
  return config;
}

// One engine of a game. The engine's globals (the player list, the passes'
// values) are the process's: one game at a time, made current by Activate.
class Game {
 public:
  explicit Game(int players = 2, uint32_t seed = 1) : m_sim(QuietNews()) {
    // The new city draws its neighbours.
    SetRandSeed(seed);
    SetShiftSeed(seed);
    m_city.InitNewCity();
    m_list.SetCity(&m_city);
    for (int n = 1; n <= players; ++n) {
      auto* p = new CPlayer(static_cast<uint8_t>(n));
      p->SetFunds(200000);
      m_list.AddPlayer(p);
      m_list.MapPlayerNumber(static_cast<uint8_t>(n), p);
    }
    m_city.m_nGrowthFactor[0] = 3;
    m_city.m_nGrowthFactor[1] = 1;
    m_city.m_nGrowthFactor[2] = 15;
    m_sim.m_ptheCity = &m_city;
    m_city.m_pSimulator = &m_sim;
    Activate();
  }
  ~Game() {
    if (g_pPlayerList == &m_list) g_pPlayerList = nullptr;
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void Activate() { g_pPlayerList = &m_list; }

  // One turn: the seeds, the counter from the date, the cycles, the census.
  void RunMonth(uint32_t seed, int cycles = 25) {
    SetRandSeed(seed);
    SetShiftSeed(seed * 2654435761u + 1u);
    m_sim.SetCycle(25 * (12 * m_city.GetYearsElapsed() + m_city.GetMonth()));
    for (int i = 0; i < cycles; ++i) m_sim.SimCycle();
    m_city.UpdateMonthly();  // the census that ends every turn
  }

  CPlayer* Player(int n) { return m_list.FindPlayerByNumber(static_cast<uint8_t>(n)); }

  CCity m_city;
  PlayerList m_list;
  CSimulator m_sim;
};

// Direct layer writes stand in for the placement tools.
inline void PutTile(CCity& c, int x, int y, uint8_t tile, uint8_t owner, uint8_t bits = kBitConducts) {
  c.SetTileAt(static_cast<int16_t>(x), static_cast<int16_t>(y), tile);
  c.SetOwner(static_cast<int16_t>(x), static_cast<int16_t>(y), owner);
  c.SetBitsMask(static_cast<int16_t>(x), static_cast<int16_t>(y), bits);
}

inline void ZoneTile(CCity& c, int x, int y, uint8_t zone, uint8_t owner) {
  c.SetZone(static_cast<int16_t>(x), static_cast<int16_t>(y), zone);
  c.SetOwner(static_cast<int16_t>(x), static_cast<int16_t>(y), owner);
  c.SetBitsMask(static_cast<int16_t>(x), static_cast<int16_t>(y), kBitConducts);
}

// A road grid over [x0, x1] by [y0, y1] every `pitch` tiles; the blocks in
// between are zoned residential, commercial and industrial in turn, dense in
// every other row of blocks. Crossings are four-way pieces.
inline void LayOutDistrict(CCity& c, int x0, int y0, int x1, int y1, int pitch, uint8_t owner) {
  int block = 0;
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) {
      const bool roadX = (x - x0) % pitch == 0, roadY = (y - y0) % pitch == 0;
      if (roadX && roadY) PutTile(c, x, y, 43, owner);
      else if (roadX) PutTile(c, x, y, 30, owner);
      else if (roadY) PutTile(c, x, y, 29, owner);
    }
  }
  for (int bx = x0 + 1; bx + pitch - 1 <= x1; bx += pitch) {
    for (int by = y0 + 1; by + pitch - 1 <= y1; by += pitch, ++block) {
      const int cls = block % 3;
      const bool dense = ((bx - x0) / pitch) % 2 == 1;
      const uint8_t zone = static_cast<uint8_t>(1 + 2 * cls + (dense ? 1 : 0));
      for (int x = bx; x < bx + pitch - 1; ++x)
        for (int y = by; y < by + pitch - 1; ++y) ZoneTile(c, x, y, zone, owner);
    }
  }
}

// A plant of `side` by `side` tiles with the corner marks a placement gives
// it: each rotation of the view draws the building from its own corner.
inline void PutPlant(CCity& c, int x, int y, int side, uint8_t tile, uint8_t owner) {
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      PutTile(c, x + i, y + j, tile, owner);
      c.SetFace(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j), 0);
    }
  const auto at = [&](int i, int j, uint8_t face) {
    c.SetFace(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j), face);
  };
  if (side == 1) {
    at(0, 0, 0xF0);
    return;
  }
  at(0, 0, 0x10);
  at(side - 1, 0, 0x20);
  at(side - 1, side - 1, 0x40);
  at(0, side - 1, 0x80);
}

// The scripted session of the fixture: two districts, one per player, a
// nuclear plant of player 1 next to the first and a contract in which player 1
// supplies player 2 with power for 100 a month. Then `months` turns.
inline void GrowCity(Game& g, int months, uint32_t seedBase = 1000) {
  CCity& c = g.m_city;
  LayOutDistrict(c, 10, 10, 58, 58, 6, 1);
  LayOutDistrict(c, 58, 10, 106, 58, 6, 2);
  PutPlant(c, 4, 20, 4, 203, 1);
  for (int x = 8; x < 10; ++x) PutTile(c, x, 22, 14, 1);  // a wire to the grid
  // What the monthly census would count for the plant's owner.
  g.Player(1)->SetBuildingCount(203, 16);
  c.m_nTileCount[203] = 16;
  const auto record = testsupport::ContractRecord(1, kContractPower, 0, 2, kContractMoney, 100);
  auto* contract = new CContract(record.data());
  if (!c.AddContract(contract)) delete contract;
  for (int m = 0; m < months; ++m) g.RunMonth(seedBase + static_cast<uint32_t>(m));
}

// Districts over the whole map, one half for each player, a plant in each
// half's corner; then `months` turns.
inline void GrowWholeMap(Game& g, int months, uint32_t seedBase = 3000) {
  CCity& c = g.m_city;
  LayOutDistrict(c, 0, 0, 126, 62, 6, 1);
  LayOutDistrict(c, 0, 63, 126, 126, 6, 2);
  PutPlant(c, 1, 1, 4, 203, 1);
  PutPlant(c, 1, 64, 4, 203, 2);
  g.Player(1)->SetBuildingCount(203, 16);
  g.Player(2)->SetBuildingCount(203, 16);
  c.m_nTileCount[203] = 32;
  for (int m = 0; m < months; ++m) g.RunMonth(seedBase + static_cast<uint32_t>(m));
}

inline int CountTiles(CCity& c, int lo, int hi) {
  int n = 0;
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      const int t = c.m_tile.rows[x][y];
      if (t >= lo && t <= hi) ++n;
    }
  return n;
}

}  // namespace simtest

namespace simtest {

// The scripted turns of a replayed game: new zones, a road, disasters.
inline void ScriptedMonth(Game& g, int month) {
  CCity& c = g.m_city;
  switch (month) {
    case 12:
      for (int x = 20; x < 30; ++x)
        for (int y = 70; y < 80; ++y) ZoneTile(c, x, y, 2, 1);
      for (int y = 58; y < 82; ++y) PutTile(c, 30, y, 30, 1);
      break;
    case 40:
      c.m_nDisasterX = 30;
      c.m_nDisasterY = 30;
      if (c.StartFire()) c.m_nDisastersStarted |= 2;
      break;
    case 70:
      c.m_nDisasterX = 60;
      c.m_nDisasterY = 60;
      if (c.StartFlood()) c.m_nDisastersStarted |= 4;
      break;
    case 95:
      c.m_nDisasterX = 80;
      c.m_nDisasterY = 30;
      if (c.Earthquake()) c.m_nDisastersStarted |= 1;
      break;
    default:
      break;
  }
}

// The whole replayed game: the session of GrowCity, then `months` turns with
// their scripted edits, each seeded from `seedBase`.
inline void PlayScriptedGame(Game& g, int months, uint32_t seedBase) {
  g.Activate();
  GrowCity(g, 0);
  for (int m = 0; m < months; ++m) {
    ScriptedMonth(g, m);
    g.RunMonth(seedBase + static_cast<uint32_t>(m) * 7919u);
  }
  g.m_city.ComputeChecksums();
}

}  // namespace simtest
