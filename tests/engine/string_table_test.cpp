/*
 * Tests StringTable, which maps numeric ids to texts read from lines of the form id, tab, text.
 * Loading either takes a whole text or refuses it with a message and leaves the table as it was.
 * The last test loads the real building names and checks them against BuildingTable.
 */
#include "engine/misc/string_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/tile_info.h"

namespace {

TEST(StringTable, ReadsIdsTextsAndEscapes) {
  StringTable t;
  std::string error;
  ASSERT_TRUE(t.LoadText("# comment\n"
                         "\n"
                         "1\tplain text\n"
                         "2\ttwo\\nlines\\tand a tab \\\\ done\r\n"
                         "3\t\n"
                         "40000\ttabs\tinside stay\n"
                         "1\treplaced",
                         "t", &error))
      << error;
  // A later line with the same id wins, which is why five entry lines leave a Size of 4.
  EXPECT_EQ(t.Get(1), "replaced");
  EXPECT_EQ(t.Get(2), "two\nlines\tand a tab \\ done");
  EXPECT_TRUE(t.Has(3));
  // Get returns an empty text both for id 3, stored empty, and for the absent id 4; only Has tells
  // them apart.
  EXPECT_EQ(t.Get(3), "");
  EXPECT_EQ(t.Get(40000), "tabs\tinside stay");
  EXPECT_FALSE(t.Has(4));
  EXPECT_EQ(t.Get(4), "");
  EXPECT_EQ(t.Size(), 4u);
}

TEST(StringTable, MalformedTextIsRefusedWithItsLineAndKeepsTheTable) {
  const char* bad[] = {
      "12 no tab\n",      "\tno id\n",        "x1\tnot a number\n",
      "1\tbad \\q escape\n", "1\ttrailing \\\n", "99999999999\ttoo large\n",
  };
  for (const char* text : bad) {
    StringTable t;
    ASSERT_TRUE(t.LoadText("7\tkept\n"));
    std::string error;
    EXPECT_FALSE(t.LoadText(std::string("# first\n5\tfine\n") + text, "bad.str", &error)) << text;
    EXPECT_NE(error.find("bad.str:3:"), std::string::npos) << error;
    EXPECT_EQ(t.Get(7), "kept");
    EXPECT_FALSE(t.Has(5)) << "a refused text adds nothing";
  }
}

TEST(StringTable, MissingFileIsAnError) {
  StringTable t;
  std::string error;
  const auto path = std::filesystem::temp_directory_path() / ("no_such_" + std::to_string(getpid()) + ".str");
  EXPECT_FALSE(t.LoadFile(path, &error));
  EXPECT_NE(error.find(path.string()), std::string::npos);
  EXPECT_EQ(t.Size(), 0u);
}

TEST(StringTable, EveryBuildingHasANameAndAShortName) {
  StringTable t;
  std::string error;
  ASSERT_TRUE(t.LoadFile(std::filesystem::path(TESSALT_DATA_DIR) / "strings" / "buildings.str", &error)) << error;
  for (const BuildingTableEntry& e : BuildingTable) {
    EXPECT_FALSE(t.Get(e.nameId).empty()) << e.id;
    EXPECT_FALSE(t.Get(e.shortNameId).empty()) << e.id;
    // 99 characters leave one byte for the terminator.
    EXPECT_LE(t.Get(e.nameId).size(), 99u) << "names fit the table's 100-byte buffers";
  }
  EXPECT_EQ(t.Get(BuildingTable[FindBuildingTableEntry(209)].nameId), "Hospital");
  EXPECT_FALSE(t.Get(32369).empty());
}

}  // namespace
