// The harbour city the desktop checks and the benchmarks play on: every kind
// of vehicle finds its place there and moves, and its save file reads back.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/core/thing_table.h"
#include "client/view/map_things.h"
#include "engine/tile_info.h"
#include "tests/support/grown_save.h"

namespace {

TEST(HarbourCity, EveryKindOfVehicleStartsAndMoves) {
  CTileInfo tiles;  // the building sizes and the places' kinds
  ASSERT_NE(tiles.Load(std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db"), 0u);
  simtest::Game g(1, 7);
  EXPECT_EQ(testsupport::GrowHarbourCity(g, 24), 4);
  // It grew: the plant powers the districts.
  EXPECT_GT(simtest::CountTiles(g.m_city, 112, 200), 200);
  g.m_city.UpdateMonthly();
  MapThingKinds kinds;
  CThingTable table(&g.m_city, &kinds);
  for (int month = 0; month < 4; ++month) table.SpawnThings(g.m_city);
  for (int32_t kind : {kThingPlane, kThingHelicopter, kThingFreighter, kThingBoat, kThingTrain})
    EXPECT_GT(table.Context().Live(kind), 0) << "kind " << kind;
  int changed = 0;
  for (int frame = 0; frame < 40; ++frame) changed += table.StepThings().changed;
  EXPECT_GT(changed, 30);
}

}  // namespace
