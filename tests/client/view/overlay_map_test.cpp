/*
 * Draws overlay maps of small hand-made cities and checks the palette index each map cell
 * receives. A test prepares the city's layers, binds a COverlayMap to the city, calls Draw with a
 * mode and reads pixels back with At. Most of the rules sit in one table of cases, each run on a
 * fresh city, while separate tests cover plain land and water, orientation, unknown modes, and
 * small pictures or absent layers. The layers must be created before anything is written to them.
 */
#include "client/view/overlay_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/city.h"

namespace {

// An empty, flat city with no growth anywhere.
struct EmptyCity {
  // The growth layer has one entry for each 4 x 4 block of cells, hence 32 x 32 for a 128 x 128
  // map. 127 lies between the tested values 124, which shows as shrinking, and 131, which shows as
  // growing, so the growth mode paints plain ground here.
  EmptyCity() {
    city.CreateLayers();
    for (int x = 0; x < 32; ++x)
      for (int y = 0; y < 32; ++y) city.m_growth.rows[x][y] = 127;
  }
  // Pairs with CreateLayers and also runs when a failed ASSERT leaves the test early.
  ~EmptyCity() { city.FreeLayers(); }
  CCity city;
};

// GoogleTest builds a new fixture for each test, so cells changed by one test do not reach the
// next.
class OverlayMapTest : public ::testing::Test {
 protected:
  EmptyCity empty;
  CCity* city = &empty.city;
};

TEST_F(OverlayMapTest, EmptyLandAndWaterInEveryMode) {
  COverlayMap map(city, 128, 128, nullptr);
  for (int mode = 0; mode < kOverlayModeCount; ++mode) {
    // 7 is not the expected colour, so a mode that skips a cell is caught instead of passing on
    // the 128 left by the mode before it.
    map.FillRect(7, 0, 0, 128, 128);
    map.Draw(mode);
    // Wrong cells are counted, giving one message per mode rather than up to 16384.
    int other = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) other += map.At(x, y) != 128;
    EXPECT_EQ(other, 0) << "mode " << mode;
  }
  // The map was made before the water was added, so Draw has to read the city's present state on
  // each call.
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) city->SetBits(static_cast<int16_t>(x), static_cast<int16_t>(y), kBitWater);
  for (int mode = 0; mode < kOverlayModeCount; ++mode) {
    map.Draw(mode);
    EXPECT_EQ(map.At(0, 0), 98) << mode;
    EXPECT_EQ(map.At(127, 127), 98) << mode;
  }
}

// One row of the table below: setup changes an otherwise empty city, and colour is the palette
// index then expected at the test cell.
struct Case {
  const char* what;
  int mode;
  std::function<void(CCity&)> setup;  // at cell (5, 9) unless it says otherwise
  uint8_t colour;
};

TEST_F(OverlayMapTest, ModesPaintTheirCells) {
  // The coordinates differ, so swapping x and y would be noticed. They also exercise the coarser
  // layers: cell (5, 9) falls in entry (2, 4) of a half-size layer and entry (1, 2) of a
  // quarter-size one.
  const int16_t X = 5, Y = 9;
  // The inner lambda captures by value because it runs later, when the parameter t of the outer
  // one no longer exists.
  auto tile = [&](uint8_t t) { return [=](CCity& c) { c.SetTile(X, Y, t); }; };
  auto withBits = [&](uint8_t t, uint8_t bits) {
    return [=](CCity& c) {
      c.SetTile(X, Y, t);
      c.SetBits(X, Y, bits);
    };
  };
  // Higher ground gets a lower index: flat land is 128, a word of 4 gives 125 and one of 25 gives
  // 116.
  auto land = [&](uint16_t h) { return [=](CCity& c) { c.SetAltitudeWord(X, Y, h); }; };
  // The expected level colours fit 155 + level / 16 in whole numbers: 16 gives 156, 40 gives 157
  // and 255 gives 170. Below 16 the level is not shown and the ground or tile appears instead, so
  // 15 on empty land stays 128.
  auto traffic = [&](uint8_t v) { return [=](CCity& c) { c.m_traffic.rows[X / 2][Y / 2] = v; }; };
  auto growth = [&](uint8_t v, uint8_t t) {
    return [=](CCity& c) {
      c.m_growth.rows[X / 4][Y / 4] = v;
      c.SetTile(X, Y, t);
    };
  };
  // The same tile is expected to change colour with the mode: road 29 is 255 among roads but 0
  // among rails and structures, while crossing 69 is 255 in both transport modes. The lambdas
  // written inline capture X and Y by reference, which holds because they run before this test
  // returns.
  const Case cases[] = {
      {"road in structures", kOverlayStructures, tile(29), 0},
      {"road in roads", kOverlayRoads, tile(29), 255},
      {"road in rails", kOverlayRails, tile(29), 0},
      {"road in traffic without a level", kOverlayTraffic, tile(29), 255},
      {"rail in rails", kOverlayRails, tile(108), 255},
      {"crossing in both", kOverlayRoads, tile(69), 255},
      {"crossing in rails", kOverlayRails, tile(69), 255},
      {"rubble", kOverlayStructures, tile(3), 53},
      {"trees", kOverlayRoads, tile(6), 67},
      {"trees in growth", kOverlayGrowth, tile(12), 53},
      {"a building", kOverlayStructures, tile(150), 0},
      {"raised land", kOverlayStructures, land(4), 125},
      {"high land is limited", kOverlayStructures, land(25), 116},
      {"water above land", kOverlayStructures, [&](CCity& c) { c.SetBits(X, Y, kBitWater); }, 98},
      {"traffic 15", kOverlayTraffic, traffic(15), 128},
      {"traffic 16", kOverlayTraffic, traffic(16), 156},
      {"traffic 255", kOverlayTraffic, traffic(255), 170},
      {"traffic level over a road", kOverlayTraffic, [&](CCity& c) { c.SetTile(X, Y, 40); c.m_traffic.rows[X / 2][Y / 2] = 40; }, 157},
      {"light residential", kOverlayZones, [&](CCity& c) { c.SetZone(X, Y, 1); }, 59},
      {"dense commercial", kOverlayZones, [&](CCity& c) { c.SetZone(X, Y, 4); }, 92},
      {"industrial", kOverlayZones, [&](CCity& c) { c.SetZone(X, Y, 6); }, 50},
      {"seaport zone", kOverlayZones, [&](CCity& c) { c.SetZone(X, Y, 9); }, 0},
      {"wire", kOverlayPower, tile(14), 255},
      {"powered building", kOverlayPower, withBits(150, kBitPowered), 50},
      {"conducting building", kOverlayPower, withBits(150, kBitConducts), 29},
      {"unpowered trees", kOverlayPower, tile(7), 67},
      {"power bit without a tile", kOverlayPower, [&](CCity& c) { c.SetBits(X, Y, kBitPowered); }, 128},
      {"pipe", kOverlayWaterSupply, [&](CCity& c) { c.SetUnder(X, Y, 16); }, 255},
      {"subway is no pipe", kOverlayWaterSupply, [&](CCity& c) { c.SetUnder(X, Y, 36); }, 128},
      {"watered", kOverlayWaterSupply, withBits(150, kBitWatered), 50},
      {"carrying water", kOverlayWaterSupply, withBits(150, kBitCarriesWater), 29},
      {"shrinking", kOverlayGrowth, growth(124, 0), 29},
      {"growing", kOverlayGrowth, growth(131, 0), 67},
      {"steady", kOverlayGrowth, growth(125, 3), 53},
      {"density", kOverlayDensity, [&](CCity& c) { c.m_popDensity.rows[X / 4][Y / 4] = 100; }, 161},
      {"crime", kOverlayCrime, [&](CCity& c) { c.m_crime.rows[X / 2][Y / 2] = 32; }, 157},
      {"police coverage", kOverlayPolicePower, [&](CCity& c) { c.m_police.rows[X / 4][Y / 4] = 255; }, 170},
      {"pollution", kOverlayPollution, [&](CCity& c) { c.m_pollution.rows[X / 2][Y / 2] = 48; }, 158},
      {"land value", kOverlayLandValue, [&](CCity& c) { c.m_landValue.rows[X / 2][Y / 2] = 17; }, 156},
      {"fire coverage", kOverlayFirePower, [&](CCity& c) { c.m_fire.rows[X / 4][Y / 4] = 64; }, 159},
      {"low level shows the ground", kOverlayCrime, [&](CCity& c) { c.SetTile(X, Y, 2); c.m_crime.rows[X / 2][Y / 2] = 15; }, 53},
      {"police station", kOverlayPoliceDept, tile(210), 255},
      {"fire station", kOverlayFireDept, tile(211), 255},
      {"school", kOverlaySchools, tile(214), 255},
      {"college", kOverlayColleges, tile(217), 255},
      {"a school among colleges", kOverlayColleges, tile(214), 0},
  };
  for (const Case& c : cases) {
    // A new city per case keeps one setup from colouring the next result.
    EmptyCity fresh;
    c.setup(fresh.city);
    COverlayMap map(&fresh.city, 128, 128, nullptr);
    map.Draw(c.mode);
    EXPECT_EQ(map.At(X, Y), c.colour) << c.what;
  }
}

// Three corners get different tiles and the fourth stays empty. A flipped or transposed picture
// would therefore put a wrong colour in at least one of them.
TEST_F(OverlayMapTest, PixelsAreMapCells) {
  city->SetTile(0, 0, 29);
  city->SetTile(127, 127, 108);
  city->SetTile(127, 0, 3);
  COverlayMap map(city, 128, 128, nullptr);
  map.Draw(kOverlayRoads);
  EXPECT_EQ(map.At(0, 0), 255);     // top-left
  EXPECT_EQ(map.At(127, 127), 0);   // bottom-right: rail
  EXPECT_EQ(map.At(127, 0), 53);    // top-right: rubble
  EXPECT_EQ(map.At(0, 127), 128);
}

TEST_F(OverlayMapTest, UnknownModesKeepThePicture) {
  COverlayMap map(city, 128, 128, nullptr);
  // Draw must return without painting for a mode it does not know, so the fill colour has to
  // survive.
  map.FillRect(9, 0, 0, 128, 128);
  for (int mode : {18, -1, 1000}) {
    map.Draw(mode);
    EXPECT_EQ(map.At(64, 64), 9) << mode;
  }
}

TEST_F(OverlayMapTest, SmallPictureAndMissingLayersAreSafe) {
  COverlayMap small(city, 16, 8, nullptr);
  // The city has 128 x 128 cells but the picture only 16 x 8, so drawing must stop at the
  // picture's own edges. The last pixel, (15, 7), must still be painted.
  small.Draw(kOverlayStructures);  // only the pixels it has
  EXPECT_EQ(small.At(15, 7), 128);
  CCity bare;  // no layers
  COverlayMap none(&bare, 128, 128, nullptr);
  // With no layers to read, Draw leaves the picture as it was.
  none.FillRect(4, 0, 0, 128, 128);
  none.Draw(kOverlayStructures);
  EXPECT_EQ(none.At(0, 0), 4);
  COverlayMap nocity(nullptr, 128, 128, nullptr);
  nocity.Draw(kOverlayZones);
}

}  // namespace
