// Random edits at random coordinates, on and off the map: nothing may write
// outside a layer (the sanitizers watch), every layer keeps to the values the
// rest of the engine has tables for, and the census stays consistent.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// An xorshift generator: the same seed replays the same edits, so a failing seed can be run again.
// A state of zero would stay zero for good, so s has to start non-zero.
struct Gen {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Both ends are included, so In(-3, 2) draws from six values. hi must be at least lo, since hi
  // == lo - 1 would take the remainder by zero.
  int In(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  int16_t Coord() {
    // Three draws in sixteen go to special ranges: any 16-bit value, the low edge and the far edge
    // around 127. The rest overshoot the map by up to eight tiles on either side.
    switch (Next() % 16) {
      case 0: return static_cast<int16_t>(Next());  // anything at all
      case 1: return static_cast<int16_t>(In(-3, 2));
      case 2: return static_cast<int16_t>(In(125, 130));
      default: return static_cast<int16_t>(In(-8, 135));
    }
  }
};

// Returns void because the ASSERT macros return from the function they stand in; the caller has to
// look at HasFatalFailure. The census is rebuilt first and then compared with a count taken tile
// by tile.
void CheckCity(CServerCity& c) {
  c.UpdateMonthly();
  uint32_t counts[256] = {};
  size_t microTiles = 0;
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      const uint8_t t = c.GetTile(x, y);
      ++counts[t];
      if (c.m_pMicroKind[t] != 0) ++microTiles;
      ASSERT_LT(c.GetTerrain(x, y), kTerrainCodes) << x << "," << y;
      ASSERT_LT(c.GetUnder(x, y), kUnderPieces) << x << "," << y;
    }
  uint32_t total = 0;
  for (int t = 0; t < 256; ++t) {
    ASSERT_EQ(c.m_nTileCount[t], counts[t]) << t;
    total += c.m_nTileCount[t];
  }
  ASSERT_EQ(total, static_cast<uint32_t>(kMapTiles));
  // The server player's land is added apart from the listed players', and together they must cover
  // the map exactly once.
  int32_t land = g_pPlayerList->GetServerPlayer()->GetLand();
  for (CPlayer* p : g_pPlayerList->GetPlayers()) land += p->GetLand();
  ASSERT_EQ(land, kMapTiles);
  ASSERT_EQ(c.m_microIndex.size(), microTiles);
  for (int i = 0; i < kLabelEntries; ++i) {
    const char* e = c.m_pLabels + i * kLabelEntrySize;
    ASSERT_NE(std::memchr(e, 0, kLabelEntrySize), nullptr) << "label entry " << i;
  }
}

void RandomEdit(CServerCity& c, EditWorld<CServerCity>& w, Gen& g) {
  const int16_t x = g.Coord(), y = g.Coord(), x2 = g.Coord(), y2 = g.Coord();
  // The owner and the acting player are drawn separately, so edits also arrive for an owner who is
  // not acting.
  const uint8_t owner = static_cast<uint8_t>(g.In(0, 3));
  c.m_pActingPlayer = w.player[g.In(1, 3)];
  c.m_nLastCost = static_cast<uint32_t>(g.In(0, 100));
  switch (g.In(0, 27)) {
    case 0: c.PlaceBuilding(x, y, g.In(-5, 300), owner); break;
    // Only 58 of the 306 kinds drawn in the case above lie in 198 to 255, so this case visits them
    // more often.
    case 1: c.PlaceBuilding(x, y, g.In(198, 255), owner); break;
    case 2: c.Demolish(x, y, g.In(0, 1), g.In(0, 1) * 2); break;
    case 3: c.AddNetworkRun(x, y, x2, y2, g.In(0, 6), owner); break;
    case 4: c.AddHighwayRun(x, y, x2, y2, owner); break;
    case 5: c.PlaceOnRamp(x, y, owner); break;
    case 6: c.BuildTunnel(x, y, owner); break;
    case 7: c.AddTunnel(x, y); break;
    case 8: c.RaiseLand(x, y, owner); break;
    case 9: c.LowerLand(x, y, owner); break;
    case 10: c.AddWater(x, y); break;
    case 11: c.AddTrees(x, y); break;
    case 12: c.ZoneArea(x, y, x2, y2, g.In(0, 20), owner); break;
    case 13: c.BuyLandArea(x, y, x2, y2, 0); break;
    case 14: c.SellLandArea(x, y, x2, y2, c.m_pActingPlayer->GetNumber()); break;
    case 15: {
      char text[24];
      // One byte in four is zero on average, so a text can end early or, now and then, have no
      // terminator in its 24 bytes.
      for (char& ch : text) ch = static_cast<char>(g.In(0, 3) == 0 ? 0 : g.In(1, 255));
      c.PlaceLabel(x, y, text);
      break;
    }
    case 16:
    case 17: {
      BridgeRecord r;
      r.x = x;
      r.y = y;
      r.kind = static_cast<uint16_t>(1u << g.In(0, 6));
      r.direction = static_cast<uint16_t>(g.In(0, 5));
      r.length = static_cast<uint16_t>(g.In(0, 200));
      // Half of the records go to BuildBridge without having passed CheckBridge.
      if (g.In(0, 1)) c.CheckBridge(&r);
      c.BuildBridge(&r);
      r.kind = kBridgeHighway;
      c.BuildHighwayBridge(&r);
      break;
    }
    case 18: {
      // Two points as x, y pairs; the 2 passed below counts points, not array elements.
      const int16_t points[4] = {x, y, x2, y2};
      if (g.In(0, 1)) {
        c.RaiseLandPoints(2, points);
      } else {
        c.LowerLandPoints(2, points);
      }
      break;
    }
    case 19: c.AddRoad(x, y, x2, y2); break;
    case 20: c.AddRail(x, y, x2, y2); break;
    case 21: c.AddWire(x, y, x2, y2); break;
    case 22: c.AddPipe(x, y, x2, y2); break;
    case 23: c.AddSubway(x, y, x2, y2); break;
    case 24: c.MarkTile(x, y, g.In(0, 1)); break;
    case 25: c.ZoneAreaForPlayer(x, y, x2, y2, g.In(0, 9)); break;
    case 26: {
      int32_t count = static_cast<int32_t>(g.Next());
      if (g.In(0, 20) == 0) c.RotateMap(&count);
      break;
    }
    case 27:
      if (g.In(0, 20) == 0) c.RunMicroPass();
      break;
  }
}

TEST(EditFuzz, RandomEditsStayInsideTheMapAndKeepTheCensus) {
  for (uint32_t seed : {1u, 77u, 4099u}) {
    SCOPED_TRACE(seed);
    EditWorld<CServerCity> w("edit_fuzz_" + std::to_string(getpid()) + "_");
    CServerCity& c = w.c();
    // Adding 1 keeps the state non-zero even for a seed of 0.
    Gen g{seed * 2654435761u + 1};
    g_nSeaLevel = 4;
    // Hills, a river and owned land to work on.
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) {
        // Heights run from 5 to 8, above the sea level of 4, while the river bed at 2 lies below
        // it.
        w.Height(x, y, 5 + ((x / 9 + y / 7) % 4));
        // Owners 0 to 3 alternate in blocks of 32 by 32 tiles: tile (40, 70) gives 1 + 2 and
        // belongs to player 3.
        c.m_owner.rows[x][y] = static_cast<uint8_t>((x / 32 + y / 32) % 4);
        if (x >= 60 && x <= 64) {
          w.Height(x, y, 2);
          c.SetWater(static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
      }
    // Runs as a second pass so that every height is in place before the first tile's terrain is
    // worked out.
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) c.UpdateTileTerrain(static_cast<int16_t>(x), static_cast<int16_t>(y));
    for (int round = 0; round < 60; ++round) {
      for (int i = 0; i < 60; ++i) RandomEdit(c, w, g);
      CheckCity(c);
      // A failed ASSERT only leaves CheckCity, so without this the loop would go on editing a
      // broken city.
      if (HasFatalFailure()) return;
    }
    // The edits did build something.
    EXPECT_LT(c.m_nTileCount[0] + c.m_nTileCount[1], static_cast<uint32_t>(kMapTiles - 100));
  }
}

}  // namespace
