// A small city for the edit tests: heap layers, the real footprint table,
// flat dry land at height 10, and a player list with players 1 to 3.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/server_city.h"
#include "engine/tile_info.h"

namespace edittest {

inline const std::filesystem::path kHostiles = std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db";

// Owns the tile table, the player list and a city of class C.
template <typename C>
struct EditWorld {
  CTileInfo tiles;
  std::unique_ptr<PlayerList> players = std::make_unique<PlayerList>();
  std::unique_ptr<C> city = std::make_unique<C>();
  std::vector<CPlayer*> player;  // player[n] has number n (index 0 unused)

  explicit EditWorld(const std::string& tag = "") {
    EXPECT_NE(tiles.Load(kHostiles), 0u);
    g_pPlayerList = players.get();
    player.push_back(nullptr);
    for (uint8_t n = 1; n <= 3; ++n) {
      auto* p = new CPlayer(n);
      players->AddPlayer(p);
      players->MapPlayerNumber(n, p);
      player.push_back(p);
    }
    if (!tag.empty()) city->SetSharedBlockTag(tag);
    EXPECT_EQ(city->CreateLayers(), 1);
    players->SetCity(city.get());
    g_nSeaLevel = 0;
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) city->m_altitude.rows[x][y] = 10;
  }
  ~EditWorld() {
    city->FreeLayers();
    city.reset();
    players.reset();
    g_nSeaLevel = 4;
  }
  C& c() { return *city; }

  void Own(int x1, int y1, int x2, int y2, uint8_t owner) {
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) city->m_owner.rows[x][y] = owner;
  }
  void Tile(int x, int y, uint8_t t) { city->m_tile.rows[x][y] = t; }
  uint8_t Tile(int x, int y) const { return city->m_tile.rows[x][y]; }
  void Height(int x, int y, int h) {
    city->m_altitude.rows[x][y] = static_cast<uint16_t>((city->m_altitude.rows[x][y] & ~kAltLandMask) | h);
  }
  int Height(int x, int y) const { return city->m_altitude.rows[x][y] & kAltLandMask; }
};

}  // namespace edittest
