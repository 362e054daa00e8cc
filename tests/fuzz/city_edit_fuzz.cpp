// libs: engine platform
// Bytes as a list of city edits (operation, two corners, a value): whatever
// the coordinates, the edits stay inside the layers and keep every cell within
// the values the engine has tables for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/tile_info.h"
#include "tools/assetgen/hostiles_db.h"

namespace {

// One edit: an operation byte, four 16-bit coordinates, a value and an owner byte, 1 + 8 + 1 + 1.
constexpr size_t kRecord = 11;
constexpr size_t kMaxEdits = 200;

// Low byte first and signed: FF FF is -1, so coordinates far off the map and negative ones both
// occur.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Decodes one record and makes one kind of edit. The owner is 0 to 3, where 1 to 3 are the players
// registered below and 0 has no player. The coordinates go through unchecked, since the edits
// themselves must refuse bad ones.
void Edit(CCity& c, const uint8_t* r) {
  const int16_t x = I16(r + 1), y = I16(r + 3), x2 = I16(r + 5), y2 = I16(r + 7);
  const uint8_t v = r[9], owner = static_cast<uint8_t>(r[10] & 3);
  switch (r[0] % 18) {
    case 0: c.PlaceBuilding(x, y, v, owner); break;
    case 1: c.Demolish(x, y, v & 1, v & 2); break;
    case 2: c.AddNetworkRun(x, y, x2, y2, v % 7, owner); break;
    case 3: c.AddHighwayRun(x, y, x2, y2, owner); break;
    case 4: c.PlaceOnRamp(x, y, owner); break;
    case 5: c.BuildTunnel(x, y, owner); break;
    case 6: c.RaiseLand(x, y, owner); break;
    case 7: c.LowerLand(x, y, owner); break;
    case 8: c.AddWater(x, y); break;
    case 9: c.AddTrees(x, y); break;
    case 10: c.ZoneArea(x, y, x2, y2, v, owner); break;
    case 11: c.SellLandArea(x, y, x2, y2, owner); break;
    case 12: {
      // Six bytes are copied into 24 zeroed ones, so the text is terminated whatever the input.
      char text[24] = {};
      std::memcpy(text, r + 5, 6);
      c.PlaceLabel(x, y, text);
      break;
    }
    case 13: {
      BridgeRecord b;
      b.x = x;
      b.y = y;
      // Sets a single bit, from 1 to 64.
      b.kind = static_cast<uint16_t>(1u << (v % 7));
      b.direction = static_cast<uint16_t>(r[10] % 6);
      // A negative x2 turns into a large length: -1 becomes 65535.
      b.length = static_cast<uint16_t>(x2);
      c.BuildBridge(&b);
      b.kind = kBridgeHighway;
      c.BuildHighwayBridge(&b);
      break;
    }
    case 14: c.MarkTile(x, y, v & 1); break;
    case 15: {
      int32_t count = x;
      // Only 16 of the 256 values of v lead to this pass over the map; the same test guards
      // RunMicroPass.
      if ((v & 15) == 0) c.RotateMap(&count);
      break;
    }
    case 16:
      if ((v & 15) == 0) c.RunMicroPass();
      break;
    case 17: c.CreateMicroRecord(x, y, v); break;
  }
}

}  // namespace

// Each input gets a new player list and city, so its result does not depend on the inputs before
// it. Only the tile table is kept, and it is never deleted, because the footprints last no longer
// than the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTileInfo* tiles = [] {
    auto* t = new CTileInfo;
    const auto bytes = assetgen::HostilesDbBytes();
    if (t->LoadFromMemory(bytes.data(), bytes.size()) == 0) std::abort();
    return t;
  }();
  (void)tiles;
  if (size > kRecord * kMaxEdits) return 0;
  auto players = std::make_unique<PlayerList>();
  g_pPlayerList = players.get();
  for (uint8_t n = 1; n <= 3; ++n) {
    auto* p = new CPlayer(n);
    players->AddPlayer(p);
    players->MapPlayerNumber(n, p);
  }
  auto city = std::make_unique<CCity>();
  if (!city->CreateLayers()) std::abort();
  players->SetCity(city.get());
  g_nSeaLevel = 4;
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      // Heights run from 2 to 7 around a sea level of 4, so edits meet land below, at and above
      // the sea. At (16, 10) the height is 2 + (2 + 2) % 6 = 6.
      city->m_altitude.rows[x][y] = static_cast<uint16_t>(2 + (x / 8 + y / 5) % 6);
      city->m_owner.rows[x][y] = static_cast<uint8_t>((x / 40 + y / 40) % 4);
    }
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) city->UpdateTileTerrain(static_cast<int16_t>(x), static_cast<int16_t>(y));

  // A tail shorter than a record is ignored: 25 bytes make two edits.
  for (size_t off = 0; off + kRecord <= size; off += kRecord) Edit(*city, data + off);

  city->UpdateMonthly();
  uint32_t total = 0;
  for (uint32_t n : city->m_nTileCount) total += n;
  // Each cell must be counted under exactly one tile id, so the counts add up to the size of the
  // map.
  if (total != static_cast<uint32_t>(kMapTiles)) std::abort();
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y)
      if (city->GetTerrain(x, y) >= kTerrainCodes || city->GetUnder(x, y) >= kUnderPieces) std::abort();
  // Each label needs its terminating zero inside its own entry, or reading it would run into the
  // next.
  for (int i = 0; i < kLabelEntries; ++i)
    if (!std::memchr(city->m_pLabels + i * kLabelEntrySize, 0, kLabelEntrySize)) std::abort();
  // The city goes before the player list, which was given a pointer to it.
  city->FreeLayers();
  city.reset();
  players.reset();
  return 0;
}
