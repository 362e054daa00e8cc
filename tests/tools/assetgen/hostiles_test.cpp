/*
 * Checks the table of building sizes and the database file built from it. The file is compared
 * byte for byte with what the generator gives now, then loaded with the engine's own reader, so
 * that table and loaded records must agree for all 256 ids. The last two tests need no file: they
 * hold the table to fixed footprints and to a relation between footprint and sprite size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/tile_info.h"
#include "tools/assetgen/building_sizes.h"
#include "tools/assetgen/hostiles_db.h"

namespace {

const std::filesystem::path kBuiltFile = std::filesystem::path(TESSALT_DATA_DIR) / "hostiles.db";

TEST(HostilesDb, BuiltFileIsTheGeneratorsOutput) {
  std::ifstream in(kBuiltFile, std::ios::binary);
  ASSERT_TRUE(in) << kBuiltFile;
  const std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(built, assetgen::HostilesDbBytes());
  // Four bytes, then eight for each of 256 ids: 2052 in all.
  EXPECT_EQ(built.size(), 4u + 256u * 8u);
}

TEST(HostilesDb, ServerFootprintsAreTheBuildingSizeTable) {
  CTileInfo info;
  // A failed load ends the test here, before the loop below follows the pointers that Record
  // gives.
  ASSERT_EQ(info.Load(kBuiltFile), 4u + 256u * 8u) << info.LastErrorText();
  for (int id = 0; id < 256; ++id) {
    const assetgen::BuildingSizeInfo size = assetgen::BuildingSize(id);
    EXPECT_EQ(GetBuildingSize(id), size.footprint) << id;
    EXPECT_EQ(info.Record(id)->width, assetgen::Zoom0SpriteWidth(id)) << id;
    EXPECT_EQ(info.Record(id)->height, size.height) << id;
  }
}

// The sizes that the building placement, the zone growth and the budget
// tallies take for granted.
TEST(HostilesDb, FootprintsFitTheBuildingsOfTheCity) {
  struct Run {
    int first, last, footprint;
  } runs[] = {
      {0, 111, 1},    {112, 139, 1},  {140, 173, 2}, {174, 197, 3}, {198, 200, 1}, {201, 207, 4},
      {208, 214, 3},  {215, 218, 4},  {219, 234, 1}, {235, 247, 2}, {248, 250, 3}, {251, 255, 4},
  };
  // The runs join without a gap or an overlap from 0 to 255, so each id is checked once.
  for (const Run& r : runs)
    for (int id = r.first; id <= r.last; ++id) EXPECT_EQ(assetgen::BuildingSize(id).footprint, r.footprint) << id;
}

TEST(HostilesDb, SpritesAreAtLeastTheirGroundDiamond) {
  for (int id = 0; id < 256; ++id) {
    const assetgen::BuildingSizeInfo size = assetgen::BuildingSize(id);
    EXPECT_GE(size.height, 4 * size.footprint) << id;
    // The width must match exactly while the height is only a minimum: footprint 3 needs a width
    // of 24 and a height of at least 12.
    EXPECT_EQ(assetgen::Zoom0SpriteWidth(id), 8 * size.footprint) << id;
  }
}

}  // namespace
