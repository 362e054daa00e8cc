// A grown city by the sea with the places the client's vehicles start from
// (a marina and a seaport on the shore, an airport, a railway with its
// station), and the network save file of it, as the server and the client
// read it. Header-only: tests, benchmarks and the desktop checks share it.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/lzari.h"
#include "engine/stream.h"
#include "tests/support/grown_city.h"

namespace testsupport {

inline bool Dry(CCity& c, int x, int y) {
  return IsOnMap(x, y) && !c.IsWater(int16_t(x), int16_t(y)) && c.GetTerrain(int16_t(x), int16_t(y)) == 0 &&
         c.GetTile(int16_t(x), int16_t(y)) == 0;
}
inline bool Wet(CCity& c, int x, int y) { return IsOnMap(x, y) && c.IsWater(int16_t(x), int16_t(y)); }

// Roads every `pitch` cells and zoned blocks between them, on dry flat land only.
inline void LayOutDryDistrict(CCity& c, int x0, int y0, int x1, int y1, int pitch, uint8_t owner) {
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      if (!Dry(c, x, y)) continue;
      const bool roadX = (x - x0) % pitch == 0, roadY = (y - y0) % pitch == 0;
      if (roadX && roadY) simtest::PutTile(c, x, y, 43, owner);
      else if (roadX) simtest::PutTile(c, x, y, 30, owner);
      else if (roadY) simtest::PutTile(c, x, y, 29, owner);
      else simtest::ZoneTile(c, x, y, uint8_t(1 + 2 * (((x - x0) / pitch + (y - y0) / pitch) % 3)), owner);
    }
}

// A block of single-cell buildings of one tile.
inline int PutBlock(CCity& c, int x0, int y0, int w, int h, uint8_t tile, uint8_t owner) {
  int n = 0;
  for (int x = x0; x < x0 + w; ++x)
    for (int y = y0; y < y0 + h; ++y) {
      if (!Dry(c, x, y)) continue;
      simtest::PutPlant(c, x, y, 1, tile, owner);
      ++n;
    }
  return n;
}

// The first dry cell, row by row, with water to the east and open water
// (nine cells of it) two cells further.
inline bool FindShore(CCity& c, int* sx, int* sy) {
  for (int y = 4; y < kMapSize - 4; ++y)
    for (int x = 4; x < kMapSize - 4; ++x) {
      if (!Dry(c, x, y) || !Wet(c, x + 1, y)) continue;
      bool open = true;  // the 3 x 3 cells around (x + 3, y)
      for (int wx = x + 2; wx <= x + 4 && open; ++wx)
        for (int wy = y - 1; wy <= y + 1 && open; ++wy) open = Wet(c, wx, wy);
      if (!open) continue;
      *sx = x;
      *sy = y;
      return true;
    }
  return false;
}

// The city: a coast and a river, two districts on the dry land, a plant, the
// vehicles' places, then `months` turns. Returns how many places were laid.
inline int GrowHarbourCity(simtest::Game& g, int months, uint32_t seedBase = 2000) {
  CCity& c = g.m_city;
  c.GenerateTerrain(1, 1, 0, 20, 0);
  int places = 0;
  LayOutDryDistrict(c, 8, 8, 60, 60, 6, 1);
  LayOutDryDistrict(c, 62, 8, 110, 60, 6, g.m_list.GetPlayerCount() > 1 ? 2 : 1);
  // The plant, touching the first district's last row (zones and roads conduct).
  for (int x = 10; x < 56; x += 2) {
    bool dry = true;
    for (int i = 0; i < 4 && dry; ++i)
      for (int j = 61; j < 65 && dry; ++j) dry = Dry(c, x + i, j);
    if (dry && c.GetTile(int16_t(x), 60) != 0) {
      simtest::PutPlant(c, x, 61, 4, 203, 1);
      g.Player(1)->SetBuildingCount(203, 16);
      c.m_nTileCount[203] = 16;
      break;
    }
  }
  // The airport: helicopters and planes.
  places += PutBlock(c, 20, 72, 6, 4, 221, 1) > 0;
  // A railway along a row with its station at the west end: trains.
  bool railway = false;
  for (int y = 66; y < kMapSize - 4 && !railway; ++y)
    for (int x0 = 4; x0 < kMapSize - 40 && !railway; ++x0) {
      bool dry = true;
      for (int x = x0; x < x0 + 32 && dry; ++x) dry = Dry(c, x, y) && Dry(c, x, y + 1);
      if (!dry) continue;
      simtest::PutPlant(c, x0, y, 2, 237, 1);
      for (int x = x0 + 2; x < x0 + 32; ++x) c.PlaceRail(int16_t(x), int16_t(y));
      railway = true;
    }
  places += railway;
  // On the shore: a seaport (freighters) and a marina (boats) beside it.
  int sx = 0, sy = 0;
  if (FindShore(c, &sx, &sy)) {
    simtest::PutPlant(c, sx, sy, 1, 223, 1);
    ++places;
    for (int y = sy + 3; y < sy + 40 && y < kMapSize - 2; ++y) {
      int x = 2;
      while (x < kMapSize - 2 && !(Dry(c, x, y) && Wet(c, x + 1, y))) ++x;
      if (x >= kMapSize - 2) continue;
      simtest::PutPlant(c, x, y, 1, 248, 1);
      ++places;
      break;
    }
  }
  for (int m = 0; m < months; ++m) g.RunMonth(seedBase + static_cast<uint32_t>(m));
  return places;
}

// The game as the bytes of a network save: the 44-byte header, then the
// players, the city and the simulator, compressed.
inline std::vector<uint8_t> SaveFileBytes(simtest::Game& g, const std::string& title) {
  MemoryStream image;
  const uint32_t n = g.m_list.SwapLong(g.m_list.GetPlayerCount());
  image.Write(&n, 4);
  for (CPlayer* p : g.m_list.GetPlayers()) p->Serialize(0, &image);
  g.m_city.Serialize(0, &image);
  g.m_sim.Serialize(0, &image);
  image.Rewind();
  MemoryStream packed;
  uint32_t length = 0;
  LzariEncode(&image, &packed, &length);
  std::vector<uint8_t> bytes(44 + packed.Length(), 0);
  std::memcpy(bytes.data(), "QVX ", 4);
  std::memcpy(bytes.data() + 4, title.data(), std::min<size_t>(title.size(), 31));
  const uint32_t version = 10042;
  std::memcpy(bytes.data() + 36, &version, 4);
  packed.Rewind();
  packed.Read(bytes.data() + 44, uint32_t(packed.Length()));
  return bytes;
}

// "Harbour" grown for `months`, player 1 "Ann", written to path.
inline bool WriteHarbourSave(const std::filesystem::path& path, int months = 24) {
  simtest::Game g(1, 7);
  g.Player(1)->SetName("Ann");
  g.m_city.SetCityName("Harbour");
  GrowHarbourCity(g, months);
  const std::vector<uint8_t> bytes = SaveFileBytes(g, "Harbour");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The city of GrowCity (two districts, a plant) with a police and a fire
// station in each district, grown for `months` with one player, "Ann",
// written to path: the second district's owner is a player the save does not
// hold.
inline bool WriteGrownSave(const std::filesystem::path& path, int months = 24) {
  simtest::Game g(1);
  g.Player(1)->SetName("Ann");
  simtest::GrowCity(g, 0);
  for (const auto& [x, owner] : {std::pair{13, uint8_t(1)}, std::pair{61, uint8_t(2)}}) {
    simtest::PutPlant(g.m_city, x, 13, 1, 210, owner);
    simtest::PutPlant(g.m_city, x, 19, 1, 211, owner);
  }
  for (int m = 0; m < months; ++m) g.RunMonth(1000 + static_cast<uint32_t>(m));
  const std::vector<uint8_t> bytes = SaveFileBytes(g, "Grown");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace testsupport
