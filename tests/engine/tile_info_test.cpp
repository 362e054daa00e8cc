/*
 * Tests the tile tables: the footprints read from a file and the fixed lookups for pieces,
 * crossings, turns, names and groups. HostilesFile writes a small file, CTileInfo loads it, and
 * the free function GetBuildingSize then answers from state shared by the whole process. The first
 * good load fixes that state and destroying the table clears it, so a test that leaves a loaded
 * table alive would disturb the next. The fixed lookups need no load.
 */
#include "engine/tile_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A hostiles.db in a file of this process's own.
class HostilesFile {
 public:
  // Only the path is made here. A file appears with the first write, so an object never written to
  // stands for a missing file.
  explicit HostilesFile(const std::string& tag)
      : m_path(fs::temp_directory_path() / ("tile_info_" + tag + "_" + std::to_string(getpid()) + ".db")) {}
  // Removing a file that was never written is not an error for fs::remove.
  ~HostilesFile() { fs::remove(m_path); }

  // count, then (height, width) per record; widths[i] for record i, 8 after.
  const fs::path& Write(uint32_t count, const std::vector<int32_t>& widths, size_t records) {
    std::vector<uint8_t> bytes;
    // Stores the lowest byte first, so 256 becomes 00 01 00 00. Negative widths arrive here as
    // their two's complement bits.
    auto put = [&bytes](uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(count);
    for (size_t i = 0; i < records; ++i) {
      // Heights rise with the index, so record 1 has height 21 and a read from the wrong record
      // shows.
      put(static_cast<uint32_t>(20 + i));
      put(static_cast<uint32_t>(i < widths.size() ? widths[i] : 8));
    }
    return WriteBytes(bytes);
  }
  const fs::path& WriteBytes(const std::vector<uint8_t>& bytes) {
    // The stream is a temporary: it closes at the end of this statement, so the bytes are in the
    // file before the path is returned.
    std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return m_path;
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

TEST(TileInfo, FootprintsComeFromTheWidthsClampedToOneToFour) {
  HostilesFile file("widths");
  // The footprint is the width divided by 8, cut to a whole number and held within 1 to 4. So 31
  // gives 3, 72 gives 9 and then 4, and both 4 and -40 give 1.
  const std::vector<int32_t> widths = {8, 16, 24, 32, 15, -8, 0, 72, -40, 40, 4, 31};
  const int16_t expected[] = {1, 2, 3, 4, 1, 1, 1, 4, 1, 4, 1, 3};
  CTileInfo info;
  // Holds only while no loaded table from an earlier test is alive.
  EXPECT_FALSE(HasBuildingSizes());
  EXPECT_EQ(GetBuildingSize(3), 1);  // before any load
  const uint32_t size = info.Load(file.Write(256, widths, 256));
  // Load returns the number of bytes in the file: a 4-byte count and 256 records of 8, 2052 in
  // all.
  EXPECT_EQ(size, 4u + 8u * 256u);
  EXPECT_EQ(info.LastError(), CTileInfo::LoadError::kNone);
  EXPECT_EQ(info.RecordCount(), 256u);
  for (size_t id = 0; id < widths.size(); ++id) EXPECT_EQ(GetBuildingSize(static_cast<int32_t>(id)), expected[id]) << id;
  EXPECT_EQ(GetBuildingSize(255), 1);
  ASSERT_NE(info.Record(1), nullptr);
  EXPECT_EQ(info.Record(1)->height, 21);
  EXPECT_EQ(info.Record(1)->width, 16);
  // Past the last record the table gives null, while the footprint lookup falls back to 1.
  EXPECT_EQ(info.Record(256), nullptr);
  EXPECT_EQ(GetBuildingSize(256), 1);
  EXPECT_EQ(GetBuildingSize(-1), 1);
}

TEST(TileInfo, FirstLoadFixesTheFootprintsUntilTheTableIsDestroyed) {
  HostilesFile first("first"), second("second");
  {
    CTileInfo info;
    ASSERT_NE(info.Load(first.Write(256, {32}, 256)), 0u);
    // The second load succeeds and replaces the records, but width 16 would mean footprint 2 and
    // the lookup still answers 4, from the first file's 32.
    ASSERT_NE(info.Load(second.Write(256, {16}, 256)), 0u);
    EXPECT_EQ(GetBuildingSize(0), 4);
    EXPECT_EQ(info.Record(0)->width, 16);  // the records are the latest file's
  }
  // The inner block has destroyed the table, and the footprints with it, so the next load sets
  // them afresh.
  EXPECT_FALSE(HasBuildingSizes());
  CTileInfo info;
  ASSERT_NE(info.Load(second.Path()), 0u);
  EXPECT_EQ(GetBuildingSize(0), 2);
}

TEST(TileInfo, MalformedFilesFailAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool missing;
    CTileInfo::LoadError error;
  };
  // The count in the header and the number of records are separate, so a file can claim 300
  // records and hold 256.
  auto file = [](uint32_t count, size_t records) {
    std::vector<uint8_t> b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(count >> (8 * i)));
    b.resize(4 + 8 * records, 0);
    return b;
  };
  std::vector<uint8_t> partial = file(256, 256);
  // One byte short of the full 2052.
  partial.pop_back();
  const Case cases[] = {
      {"missing", {}, true, CTileInfo::LoadError::kCannotOpen},
      {"empty", {}, false, CTileInfo::LoadError::kTooShort},
      {"three bytes", {0, 1, 0}, false, CTileInfo::LoadError::kTooShort},
      {"count 255", file(255, 255), false, CTileInfo::LoadError::kTooFewRecords},
      {"count 0", file(0, 0), false, CTileInfo::LoadError::kTooFewRecords},
      {"count beyond 16 bits", file(0x10000 + 10, 300), false, CTileInfo::LoadError::kTooFewRecords},
      {"count 300, 256 records", file(300, 256), false, CTileInfo::LoadError::kTooShort},
      {"last record cut", partial, false, CTileInfo::LoadError::kTooShort},
  };
  HostilesFile good("good");
  for (const Case& c : cases) {
    // A new table for each case. The good load before the bad one gives the failure something to
    // damage: 256 records, width 24 and footprint 3 must all survive it.
    CTileInfo info;
    ASSERT_NE(info.Load(good.Write(256, {24}, 256)), 0u);
    HostilesFile bad("bad");
    if (!c.missing) bad.WriteBytes(c.bytes);
    EXPECT_EQ(info.Load(bad.Path()), 0u) << c.name;
    EXPECT_EQ(info.LastError(), c.error) << c.name;
    // The error text has to name the file that failed.
    EXPECT_NE(info.LastErrorText().find(bad.Path().string()), std::string::npos) << c.name;
    EXPECT_EQ(info.RecordCount(), 256u) << c.name;
    EXPECT_EQ(info.Record(0)->width, 24) << c.name;
    EXPECT_EQ(GetBuildingSize(0), 3) << c.name;
  }
}

TEST(TileInfo, ALoadAfterAFailureWorks) {
  HostilesFile bad("retry_bad"), good("retry_good");
  CTileInfo info;
  // 100 records are too few. The failed load must not count as the first one, or the footprints of
  // the good file would never be taken.
  EXPECT_EQ(info.Load(bad.Write(100, {}, 100)), 0u);
  EXPECT_FALSE(HasBuildingSizes());
  EXPECT_NE(info.Load(good.Write(256, {16}, 256)), 0u);
  EXPECT_EQ(info.LastError(), CTileInfo::LoadError::kNone);
  EXPECT_EQ(GetBuildingSize(0), 2);
}

TEST(TileInfo, ClassWordsByRange) {
  CTileInfo info;
  // Mostly the first and last ids of each range. Ids 30 and 45 carry 0x2000 on top of their
  // neighbours' word, and ids outside 0 to 255 have no class.
  struct Case {
    int32_t id;
    uint32_t word;
  } cases[] = {{0, 0},        {1, 0x4000},   {5, 0x0002},   {12, 0x0004},  {13, 0x0008},  {28, 0x0010},
               {29, 0x0020},  {30, 0x2020},  {44, 0x0040},  {45, 0x2040},  {63, 0x0080},  {80, 0x0080},
               {81, 0x0100},  {96, 0x0100},  {97, 0x0200},  {107, 0x0200}, {108, 0x0400}, {112, 0x0800},
               {197, 0x0800}, {198, 0x1000}, {255, 0x1000}, {256, 0},      {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(info.ClassWord(c.id), c.word) << c.id;
}

TEST(TileInfo, PiecesByNeighbourMask) {
  // mask: offset, highway piece
  const int16_t offset[16] = {0, 0, 1, 6, 0, 0, 7, 11, 1, 9, 1, 10, 8, 13, 12, 14};
  const int16_t highway[16] = {0, 73, 74, 101, 73, 73, 102, 105, 74, 104, 74, 105, 103, 105, 105, 105};
  for (int m = 0; m < 16; ++m) {
    EXPECT_EQ(GetWirePiece(m), 14 + offset[m]) << m;
    EXPECT_EQ(GetRoadPiece(m), 29 + offset[m]) << m;
    EXPECT_EQ(GetRailPiece(m), 44 + offset[m]) << m;
    EXPECT_EQ(GetSubwayPiece(m), 1 + offset[m]) << m;
    EXPECT_EQ(GetPipePiece(m), 16 + offset[m]) << m;
    EXPECT_EQ(GetHighwayPiece(m), highway[m]) << m;
  }
  // A mask outside 0 to 15 gives the same piece as mask 0.
  EXPECT_EQ(GetRoadPiece(16), 29);
  EXPECT_EQ(GetRoadPiece(-1), 29);
  EXPECT_EQ(GetHighwayPiece(99), 0);
}

TEST(TileInfo, PiecesOnSlopes) {
  // The four slopes take offsets 2 to 5. Index 0, like an index out of range, gives the flat
  // piece.
  const int16_t offset[] = {0, 2, 3, 4, 5};
  for (int t = 0; t < 5; ++t) {
    EXPECT_EQ(GetWireSlopePiece(t), 14 + offset[t]);
    EXPECT_EQ(GetRoadSlopePiece(t), 29 + offset[t]);
    EXPECT_EQ(GetRailSlopePiece(t), 44 + offset[t]);
    EXPECT_EQ(GetSubwaySlopePiece(t), 1 + offset[t]);
    EXPECT_EQ(GetPipeSlopePiece(t), 16 + offset[t]);
  }
  EXPECT_EQ(GetRoadSlopePiece(5), 29);
  EXPECT_EQ(GetRailSlopePiece(-2), 44);
}

TEST(TileInfo, Crossings) {
  // The order of building does not matter: a road over wire 14 and a wire over road 30 both give
  // 68. Where nothing can be crossed, the result is the network's own first piece, as with 29 for
  // a road over 0.
  struct Case {
    int16_t (*fn)(int32_t);
    int32_t under;
    int16_t result;
  } cases[] = {
      {GetRoadCrossing, 14, 68}, {GetRoadCrossing, 15, 67}, {GetRoadCrossing, 44, 70}, {GetRoadCrossing, 45, 69},
      {GetRoadCrossing, 73, 75}, {GetRoadCrossing, 74, 76}, {GetRoadCrossing, 0, 29},  {GetRoadCrossing, 29, 29},
      {GetRailCrossing, 14, 72}, {GetRailCrossing, 15, 71}, {GetRailCrossing, 29, 69}, {GetRailCrossing, 30, 70},
      {GetRailCrossing, 73, 77}, {GetRailCrossing, 74, 78}, {GetRailCrossing, 112, 44}, {GetWireCrossing, 29, 67},
      {GetWireCrossing, 30, 68}, {GetWireCrossing, 44, 71}, {GetWireCrossing, 45, 72}, {GetWireCrossing, 73, 79},
      {GetWireCrossing, 74, 80}, {GetWireCrossing, 14, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.under), c.result) << c.under;
  EXPECT_EQ(TileQueryStub(), 1);
}

TEST(TileInfo, QuarterTurns) {
  EXPECT_EQ(RotateTile(1, 29), 30);
  EXPECT_EQ(RotateTile(1, 30), 29);
  EXPECT_EQ(RotateTile(1, 35), 38);
  EXPECT_EQ(RotateTile(2, 35), 37);
  EXPECT_EQ(RotateTile(1, 1), 1);
  EXPECT_EQ(RotateTile(1, 81), 85);
  EXPECT_EQ(RotateTile(1, 200), 200);
  EXPECT_EQ(RotateTerrain(1, 1), 4);
  EXPECT_EQ(RotateTerrain(1, 17), 20);
  EXPECT_EQ(RotateTerrain(3, 66), 67);
  EXPECT_EQ(RotateUnder(1, 3), 6);
  EXPECT_EQ(RotateUnder(1, 31), 32);
  EXPECT_EQ(RotateTile(5, 29), 30);  // turns count modulo 4

  // Codes that one turn sends to 0. They cannot be turned back, so the round trip below leaves
  // them out.
  const std::set<int> terrainToZero = {14, 15, 30, 31, 47, 63}, underToZero = {36, 37};
  // Three turns and then one make a full circle, so each tile id must come back to itself.
  for (int v = 0; v < kTileIds; ++v) EXPECT_EQ(RotateTile(1, RotateTile(3, v)), v) << v;
  for (int v = 0; v < kTerrainCodes; ++v) {
    if (terrainToZero.count(v)) {
      EXPECT_EQ(RotateTerrain(1, v), 0) << v;
    } else {
      EXPECT_EQ(RotateTerrain(1, RotateTerrain(3, v)), v) << v;
      if (v != 0) {
        // Guards the list above: a further code that turned to 0 would fail here.
        EXPECT_NE(RotateTerrain(1, v), 0) << v;
      }
    }
  }
  for (int v = 0; v < kUnderPieces; ++v) {
    if (underToZero.count(v)) {
      EXPECT_EQ(RotateUnder(1, v), 0) << v;
    } else {
      EXPECT_EQ(RotateUnder(1, RotateUnder(3, v)), v) << v;
    }
  }
  // Values beyond the tables come back unchanged.
  EXPECT_EQ(RotateTerrain(1, 70), 70);
  EXPECT_EQ(RotateUnder(2, 200), 200);
  EXPECT_EQ(TileRotationMap(1)[29], 30);
  EXPECT_EQ(TileRotationMap(0)[29], 29);
}

TEST(TileInfo, BuildingTableHoldsEachBuildingIdOnce) {
  std::set<int> ids;
  for (int i = 0; i < kBuildingTableEntries; ++i) {
    const BuildingTableEntry& e = BuildingTable[i];
    // insert reports false for an id already present, which catches duplicates.
    EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    if (i < kFirstSpriteEntry)
      EXPECT_TRUE((e.id >= 1 && e.id <= 13) || (e.id >= 112 && e.id <= 255)) << e.id;
    else
      EXPECT_GE(e.id, 359);
    // Each entry owns two consecutive text ids: entry 0 has 32001 and 32002, entry 1 has 32003 and
    // 32004.
    EXPECT_EQ(e.nameId, 32001 + 2 * i);
    EXPECT_EQ(e.shortNameId, 32002 + 2 * i);
  }
  // The loop above rejects wrong ids; these two find missing ones.
  for (int id = 1; id <= 13; ++id) EXPECT_TRUE(ids.count(id)) << id;
  for (int id = 112; id <= 255; ++id) EXPECT_TRUE(ids.count(id)) << id;
  // -1 means not found, as entry 0 is a valid result.
  EXPECT_EQ(FindBuildingTableEntry(0), -1);
  EXPECT_EQ(FindBuildingTableEntry(50), -1);
  EXPECT_EQ(FindBuildingTableEntry(112), 0);
}

TEST(TileInfo, GroupsByTileId) {
  // Group 0 means no group. It is the answer for ids outside the table, such as 300 and -5, and
  // also for some inside it, such as 201.
  struct Case {
    int32_t id, group;
  } cases[] = {{1, 256},   {12, 256},  {13, 0},    {112, 1},   {123, 1},   {140, 2},   {177, 2},  {124, 3},
               {150, 4},   {187, 4},   {132, 5},   {165, 5},   {158, 6},   {193, 6},   {226, 7},  {249, 7},
               {225, 8},   {238, 8},   {224, 9},   {242, 9},   {136, 257}, {197, 257}, {138, 258}, {170, 258},
               {195, 258}, {228, 264}, {246, 264}, {201, 0},   {248, 0},   {0, 0},     {29, 0},   {300, 0},
               {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetBuildingTableValue(c.id), c.group) << c.id;
}

TEST(TileInfo, TablesForTheClientAreBoundsChecked) {
  CTileInfo info;
  // Each table is tried at its last index and one past it: 1509 and 1510, or 183 and 184. Past the
  // end a number reads as 0 and a pointer as null.
  EXPECT_EQ(info.RecordFor(1509), 1509u);
  EXPECT_EQ(info.RecordFor(1510), 0u);
  EXPECT_EQ(info.BuildingId(0), 1112u);
  EXPECT_EQ(info.BuildingId(184), 0u);
  EXPECT_NE(info.Shape(0), nullptr);
  // Shape returns the address of a slot. The slot exists, but without a load it holds null.
  EXPECT_EQ(*info.Shape(0), nullptr);
  EXPECT_EQ(info.Shape(1510), nullptr);
  ASSERT_NE(info.BuildingName(183), nullptr);
  EXPECT_STREQ(info.BuildingName(183), "");
  EXPECT_EQ(info.BuildingName(-1), nullptr);
  EXPECT_EQ(info.BuildingNameFlag(184), nullptr);
  EXPECT_EQ(info.SecondTable(1509) != nullptr && *info.SecondTable(1509) == 0, true);
  EXPECT_EQ(info.NameText(), "");
}

}  // namespace
