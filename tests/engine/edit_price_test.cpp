// The one price function of both programs: the cost table and each edit's
// price on a small city, and the command-level price the server asks for.
#include "engine/edit_price.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/player.h"
#include "tests/engine/support/edit_city.h"

namespace {

using World = edittest::EditWorld<CCity>;

std::vector<uint8_t> Body(std::initializer_list<int> i16s, int first32 = 0) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &first32, 4);
  for (int v : i16s) {
    const int16_t s = int16_t(v);
    b.push_back(uint8_t(s));
    b.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return b;
}

// A multi-cell body: cost, n, a 16-bit field, then n cells.
std::vector<uint8_t> Cells(int field, std::initializer_list<std::pair<int, int>> cells,
                           std::optional<int32_t> n = std::nullopt) {
  std::vector<uint8_t> b(10, 0);
  const int32_t count = n.value_or(int32_t(cells.size()));
  std::memcpy(b.data() + 4, &count, 4);
  const int16_t f = int16_t(field);
  std::memcpy(b.data() + 8, &f, 2);
  for (auto [x, y] : cells) {
    const int16_t c[2] = {int16_t(x), int16_t(y)};
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(c), reinterpret_cast<const uint8_t*>(c) + 4);
  }
  return b;
}

TEST(CostTableTest, ShippedFileAndItsFallbacks) {
  const CostTable shipped = CostTable::Shipped();
  struct Case {
    uint32_t category, id;
    int32_t cost;
  } cases[] = {{1, 0, 10},     {2, 0, 100},     {13, 0, 20},   {14, 0, 10},    {26, 0, 250},
               {27, 198, 400}, {27, 254, 200000}, {27, 13, 20}, {27, 250, 1000}, {27, 108, 250},
               {28, 0, -1},    {27, 112, -1},   {0, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(shipped.Get(c.category, c.id), c.cost) << c.category << "/" << c.id;
  EXPECT_EQ(shipped.Entries().size(), CostTable::kFileValues + 1);

  // The file the generator makes reads back as the table this program carries.
  CostTable file;
  std::string error;
  ASSERT_TRUE(file.LoadFile(std::filesystem::path(TESSALT_DATA_DIR) / "COST.DB", &error)) << error;
  EXPECT_EQ(file.Entries(), shipped.Entries());

  // A file of the wrong size: every key at 0, (27, 108) still 250.
  const auto dir = std::filesystem::temp_directory_path() / ("price-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "short.db", std::ios::binary) << "abc";
  CostTable bad;
  EXPECT_FALSE(bad.LoadFile(dir / "short.db", &error));
  EXPECT_NE(error.find("3 bytes"), std::string::npos) << error;
  EXPECT_EQ(bad.Get(1, 0), 0);
  EXPECT_EQ(bad.Get(27, 254), 0);
  EXPECT_EQ(bad.Get(27, 108), 250);
  CostTable missing;
  EXPECT_FALSE(missing.LoadFile(dir / "none.db"));
  EXPECT_EQ(missing.Get(13, 0), 0);
  std::filesystem::remove_all(dir);

  // Loading keeps a key the table holds already; Set replaces it.
  CostTable edited;
  edited.Set(CostKey(27, 108), 99);
  edited.LoadBytes(nullptr, 0);
  EXPECT_EQ(edited.Get(27, 108), 99);
}

TEST(EditPriceTest, LandPurchaseAndSale) {
  World w;
  const CostTable costs = CostTable::Shipped();
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) w.c().m_landValue.rows[x][y] = 40;
  // 2 x 2 unowned cells at land value 40: 4 x (20 + 20).
  EXPECT_EQ(price::BuyLand(w.c(), costs, 10, 10, 11, 11), 160);
  // Owned cells are not bought; either corner order; clipped at the map edge.
  w.Own(10, 10, 10, 10, 1);
  EXPECT_EQ(price::BuyLand(w.c(), costs, 11, 11, 10, 10), 120);
  EXPECT_EQ(price::BuyLand(w.c(), costs, 126, 126, 140, 140), 4 * 40);
  // The sale refunds the seller's cells only, as a negative price.
  w.Own(20, 20, 22, 20, 2);
  EXPECT_EQ(price::SellLand(w.c(), costs, 20, 20, 23, 21, 2), -3 * (20 + 10));
  EXPECT_EQ(price::SellLand(w.c(), costs, 20, 20, 23, 21, 3), 0);
}

TEST(EditPriceTest, ZoningCountsTheCellsItChanges) {
  World w;
  const CostTable costs = CostTable::Shipped();
  w.Own(0, 0, 9, 0, 1);  // ten cells of player 1
  w.Tile(1, 0, 29);      // a road: not zonable
  w.Tile(2, 0, 13);      // a park piece
  w.c().m_terrain.rows[3][0] = 2;  // a slope
  w.c().m_bits.rows[4][0] |= kBitWater;
  w.c().m_zone.rows[5][0] = 1;  // zoned already
  w.c().m_owner.rows[8][0] = 255;
  w.c().m_owner.rows[9][0] = 2;
  bool escrow = false;
  EXPECT_EQ(price::ZonableCells(w.c(), 0, 0, 9, 0, 1, 1, &escrow), 3);  // cells 0, 6, 7
  EXPECT_TRUE(escrow);
  struct Case {
    int zone;
    int64_t price;
  } cases[] = {{1, 3 * 5}, {2, 4 * 10}, {6, 4 * 10}, {8, 4 * 250}, {9, 4 * 150}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(price::Zone(w.c(), costs, 0, 0, 9, 0, c.zone, 1), c.price) << c.zone;
  EXPECT_FALSE(price::Zone(w.c(), costs, 0, 0, 9, 0, 7, 1));
}

TEST(EditPriceTest, NetworkLinesCountTheStepsOnTheOwnersLand) {
  World w;
  const CostTable costs = CostTable::Shipped();
  w.Own(10, 10, 19, 10, 1);
  // A road of 10 cells, all owned: 10 x 10.
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 10, 10, 19, 10, kNetRoad, 1), 100);
  // The run stops where the owner's land ends.
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 10, 10, 25, 10, kNetRail, 1), 10 * 25);
  // Pipes and subways belong to nobody: every step counts.
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 30, 30, 30, 35, kNetPipe, 0), 6 * 3);
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 30, 30, 33, 30, kNetSubway, 0), 4 * 100);
  // A line along both axes walks the builder's staircase: (0,0)-(2,2) is 5 cells.
  EXPECT_EQ(price::RunSteps(w.c(), 0, 0, 2, 2, kNetWire, 0), 5);
  // Highways count the owner's 2 by 2 blocks.
  w.Own(40, 40, 47, 41, 2);
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 40, 40, 46, 40, kNetHighway, 2), 4 * 100);
  EXPECT_EQ(price::NetworkLine(w.c(), costs, 40, 40, 46, 40, kNetHighway, 1), 0);
  EXPECT_FALSE(price::NetworkLine(w.c(), costs, 0, 0, 1, 1, 9, 1));
  // Nothing in the city changed.
  EXPECT_EQ(w.Tile(10, 10), 0);
  EXPECT_EQ(w.c().m_nLastError, 0u);
}

TEST(EditPriceTest, TunnelRoute) {
  World w;
  const CostTable costs = CostTable::Shipped();
  // A hill across x = 11..13 at row 20; the entrance at (10, 20) slopes up toward +x
  // (terrain 3: the route runs in direction (3 + 2) % 4 = 1, +x) and the exit
  // at (14, 20) slopes the other way (terrain (3 + 1) % 4 + 1 = 1).
  w.Own(10, 20, 10, 20, 1);
  for (int x = 11; x <= 13; ++x) w.Height(x, 20, 14);
  w.c().m_terrain.rows[10][20] = 3;
  w.c().m_terrain.rows[14][20] = 1;
  uint32_t error = 99;
  // Entrance, three cells under the hill, and the exit: 5 x 150.
  EXPECT_EQ(price::Tunnel(w.c(), costs, 10, 20, 1, &error), 5 * 150);
  EXPECT_EQ(error, 0u);
  struct Case {
    const char* what;
    uint8_t owner;
    uint8_t exitTerrain;
    uint8_t entranceTerrain;
    uint32_t error;
  } cases[] = {
      {"not the owner's entrance", 2, 1, 3, kCityErrorNotOwned},
      {"flat entrance", 1, 1, 0, kCityErrorCannotPlace},
      {"exit slopes the wrong way", 1, 3, 3, kCityErrorEdge},
  };
  for (const Case& c : cases) {
    w.c().m_terrain.rows[10][20] = c.entranceTerrain;
    w.c().m_terrain.rows[14][20] = c.exitTerrain;
    EXPECT_EQ(price::Tunnel(w.c(), costs, 10, 20, c.owner, &error), 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A hill that runs off the map.
  w.Own(120, 30, 120, 30, 1);
  w.c().m_terrain.rows[120][30] = 3;
  for (int x = 121; x < kMapSize; ++x) w.Height(x, 30, 14);
  EXPECT_EQ(price::Tunnel(w.c(), costs, 120, 30, 1, &error), 0);
  EXPECT_EQ(error, uint32_t(kCityErrorEdge));
}

TEST(EditPriceTest, CommandsPricedForTheServer) {
  World w;
  const CostTable costs = CostTable::Shipped();
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) w.c().m_landValue.rows[x][y] = 10;
  w.Own(0, 0, 31, 31, 1);
  w.c().m_owner.rows[5][5] = 2;
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> body;
    std::optional<int64_t> price;
  } cases[] = {
      {"building", 100, Body({3, 3, 203, 3, 0}), 15000},
      {"building without a price", 100, Body({3, 3, 112, 1, 0}), std::nullopt},
      {"buy 2 x 1 unowned", 101, Body({40, 40, 41, 40, 0}), 2 * (5 + 20)},
      {"buy ignores the stated cost", 101, Body({40, 40, 41, 40, 0}, 999999), 2 * (5 + 20)},
      {"sell", 106, Body({0, 0, 1, 0, 1}), -2 * (5 + 10)},
      {"demolish counts own cells", 102, Cells(0, {{1, 1}, {5, 5}, {2, 2}}), 2 * 1},
      {"raise", 104, Cells(0, {{1, 1}}), 25},
      {"lower", 105, Cells(0, {{1, 1}, {2, 1}}), 2 * 5},
      {"level up and down", 103, Cells(12, {{1, 1}}), 25},
      {"level to the same height", 103, Cells(10, {{1, 1}}), 0},
      {"level height out of range", 103, Cells(40, {{1, 1}}), std::nullopt},
      {"water", 107, Body({1, 1}), 100},
      {"trees", 108, Body({1, 1}), 3},
      {"road", 110, Body({0, 10, 4, 10, 0}), 5 * 10},
      {"road to a neighbour", 110, Body({0, 10, 0, 10, 1}), 10 + 1000},
      {"wire", 118, Body({0, 10, 4, 10, 0}), 5 * 2},
      {"pipe for nobody", 109, Body({40, 40, 42, 40, 0}), 3 * 3},
      {"on-ramp", 114, Body({1, 1}), 25},
      {"label", 119, std::vector<uint8_t>(32, 0), 0},
      {"zone", 124, Body({0, 0, 1, 1, 3}), 4 * 5},
      {"zone that no tool sets", 124, Body({0, 0, 1, 1, 7}), std::nullopt},
      {"budget is no edit", 123, std::vector<uint8_t>(332, 0), 0},
      {"short body", 110, Body({0, 10}), std::nullopt},
      {"cell off the map", 107, Body({128, 1}), std::nullopt},
      {"count beyond the body", 102, Cells(0, {{1, 1}}, 2), std::nullopt},
      {"negative count", 102, Cells(0, {}, -1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(price::Command(w.c(), costs, c.type, c.body.data(), uint32_t(c.body.size()), 1), c.price) << c.what;
  }
  // Another table gives other prices: the server's table is its own.
  CostTable dear = costs;
  dear.Set(CostKey(costcat::kRoad), 1000);
  const std::vector<uint8_t> road = Body({0, 10, 4, 10, 0});
  EXPECT_EQ(price::Command(w.c(), dear, 110, road.data(), uint32_t(road.size()), 1), 5000);
}

TEST(EditPriceTest, BridgeUnitCosts) {
  struct Case {
    uint32_t kind;
    int32_t span;
    int64_t price;
  } cases[] = {{kBridgeWire, 3, 30},   {kBridgeRail, 2, 150},    {kBridgeCauseway, 6, 150},
               {kBridgeSuspension, 4, 300}, {kBridgeRaised, 5, 250}, {kBridgeHighway, 2, 400},
               {64, 1, 300},           {3, 4, 0},                {kBridgeRail, -2, 0}};
  for (const Case& c : cases) EXPECT_EQ(price::Bridge(c.kind, c.span), c.price) << c.kind;
}

}  // namespace

namespace {

TEST(EditPriceTest, WorthAndTheBondRule) {
  const CostTable costs = CostTable::Shipped();
  CPlayer p;
  EXPECT_EQ(price::PlayerWorth(costs, p), 0);
  p.SetRow14Extra(4);                    // 4 x the rail cost
  p.SetBuildingCount(29, 10);            // ten roads
  p.SetBuildingCount(210, 18);           // two police stations of 9 cells
  const int64_t want = 4 * costs.Get(5) + 10 * costs.Get(1) + 2 * int64_t(costs.Get(28));
  EXPECT_EQ(price::PlayerWorth(costs, p), want);

  struct Case {
    int32_t count, worth, issuable;
  } cases[] = {
      {0, 0, 1},          // the first bond is always offered, a second not on nothing
      {1, 0, 0},
      {0, 4165, 10},      // 2500 x 9 / 4166 = 5, 2500 x 10 / 4166 = 6
      {2, 832, 0},        // 5000 / 833 = 6
      {0, -100, 1},       // a worth below 0 counts as 0
      {45, INT32_MAX, 5}, // never past 50
      {50, INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(price::BondsIssuable(c.count, c.worth), c.issuable) << c.count << " bonds, worth " << c.worth;
    if (c.count < 50) {
      EXPECT_EQ(price::MayIssueBond(c.count, c.worth), c.issuable > 0) << c.count;
    }
  }
}

}  // namespace
