/*
 * Range lists and cycle lists are expanded into id-indexed tables at compile time, so the free
 * lookups need no CTileInfo object. Footprints are the exception: Load reads the file,
 * LoadFromMemory checks the bytes and stores the records, then derives g_buildingSizes from them
 * through RecordFor and Record. That table is shared by the whole process: the first successful
 * load fills it, GetBuildingSize reads it and any CTileInfo destructor empties it. Real footprints
 * are therefore available only after a load has succeeded and while no CTileInfo has been
 * destroyed since.
 */
#include "engine/tile_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/byte_order.h"
#include "platform/byte_io.h"

namespace {

// ---------------------------------------------------------------- building table

// Zone kind of each tile id that has a building-table entry.
constexpr int16_t GroupOfId(int id) {
  auto in = [id](int lo, int hi) { return id >= lo && id <= hi; };
  if (in(1, 12)) return 256;  // rubble, radioactivity and trees
  if (in(112, 123)) return 1;
  if (in(140, 147) || in(174, 177)) return 2;
  if (in(124, 131)) return 3;
  if (in(148, 157) || in(178, 187)) return 4;
  if (in(132, 135) || in(164, 165)) return 5;
  if (in(158, 163) || in(188, 193)) return 6;
  if (id == 226 || id == 231 || id == 239 || id == 241 || id == 249) return 7;  // military
  if (id == 225 || id == 230 || id == 238) return 8;                            // airport
  if (id == 224 || id == 227 || id == 240 || id == 242) return 9;               // seaport
  if (id == 136 || id == 137 || id == 173 || id == 196 || id == 197) return 257;
  if (in(138, 139) || in(166, 172) || in(194, 195)) return 258;
  if (id == 228 || id == 229 || id == 232 || id == 234 || id == 246) return 264;
  // Ids with a table entry can end here too, such as 13 and the power plants 198 to 207, so group
  // 0 does not prove that an id has no entry.
  return 0;
}

// The entries in table order. The player tallies rely on it: residential
// buildings are entries 0-23, commercial 24-51, industrial 52-69 and the power
// plants 96-105.
constexpr std::array<int16_t, kBuildingTableEntries> EntryIds() {
  std::array<int16_t, kBuildingTableEntries> ids{};
  // Next free index, advanced by each range call. The ranges must add up to exactly
  // kBuildingTableEntries: one id too many fails constant evaluation, one too few leaves trailing
  // entries with id 0.
  int n = 0;
  auto range = [&](int lo, int hi) {
    for (int id = lo; id <= hi; ++id) ids[n++] = static_cast<int16_t>(id);
  };
  // The comma operator runs the calls left to right, so the written order is the entry order. The
  // residential ranges give 12 + 8 + 4 = 24 entries, indexes 0 to 23.
  range(112, 123), range(140, 147), range(174, 177);                              // residential
  range(124, 131), range(148, 157), range(178, 187);                              // commercial
  range(132, 135), range(164, 165), range(158, 163), range(188, 193);             // industrial
  range(1, 13), range(136, 139), range(166, 173), range(194, 194);                // land, sites
  range(198, 207);                                                                // power plants
  range(195, 197), range(208, 220);                                               // sites, civic
  range(221, 255);                                                                // ports, arcologies
  // The ranges above fill 157 entries, which is kFirstSpriteEntry; the remaining 184 - 157 = 27
  // take sprite ids 359 to 385. Adding or removing a tile id above means changing that constant as
  // well.
  range(kFirstTableSprite, kFirstTableSprite + (kBuildingTableEntries - kFirstSpriteEntry) - 1);
  return ids;
}

constexpr std::array<BuildingTableEntry, kBuildingTableEntries> MakeBuildingTable() {
  std::array<BuildingTableEntry, kBuildingTableEntries> table{};
  const auto ids = EntryIds();
  for (int i = 0; i < kBuildingTableEntries; ++i) {
    table[i].id = ids[i];
    // Each entry owns two consecutive string ids, so reordering entries also reassigns their
    // names. Entry 0 (tile 112) gets 32001 and 32002, entry 1 gets 32003 and 32004.
    table[i].nameId = static_cast<uint16_t>(kFirstBuildingStringId + 2 * i);
    table[i].shortNameId = static_cast<uint16_t>(kFirstBuildingStringId + 2 * i + 1);
    // GroupOfId is written for tile ids only; sprite entries take group 0.
    table[i].group = ids[i] < kTileIds ? GroupOfId(ids[i]) : 0;
  }
  return table;
}

// Inverts the table to be indexed by tile id. Ids without an entry, 0 and 14 to 111, keep the
// initial 0.
constexpr std::array<int32_t, kTileIds> MakeGroupTable(const std::array<BuildingTableEntry, kBuildingTableEntries>& t) {
  std::array<int32_t, kTileIds> groups{};
  for (const auto& e : t)
    if (e.id >= 0 && e.id < kTileIds) groups[e.id] = e.group;
  return groups;
}

// ---------------------------------------------------------------- rotation maps

template <size_t N>
struct RotationMaps {
  // turn[r][v] is the value v after r quarter turns; turn[0] is the identity.
  std::array<std::array<uint8_t, N>, 4> turn{};
};

// cycles: each value maps to the next of its cycle; a cycle of one value x
// written as {x, 0} maps x to 0 (values that have no rotated form).
template <size_t N, size_t C>
constexpr RotationMaps<N> MakeRotation(const std::array<std::array<int, 4>, C>& cycles) {
  // One quarter turn for each value. It starts as the identity, so values named in no cycle, such
  // as tile 43, stay as they are under any turn.
  std::array<uint8_t, N> step{};
  for (size_t v = 0; v < N; ++v) step[v] = static_cast<uint8_t>(v);
  for (const auto& c : cycles) {
    int len = 0;
    while (len < 4 && c[len] >= 0) ++len;
    // Treated as a real cycle, {14, 0} would also turn 0 into 14. Here only 14 changes and 0 stays
    // 0, so the step cannot be undone by turning further.
    if (len == 2 && c[1] == 0) {
      step[c[0]] = 0;
      continue;
    }
    // The modulo closes the cycle: {16, 19, 18, 17} gives 16 to 19, 19 to 18, 18 to 17 and 17 back
    // to 16.
    for (int i = 0; i < len; ++i) step[c[i]] = static_cast<uint8_t>(c[(i + 1) % len]);
  }
  RotationMaps<N> maps;
  for (size_t v = 0; v < N; ++v) {
    uint8_t x = static_cast<uint8_t>(v);
    // x is stored before it is stepped, so row r holds r applications of step. For v = 16 the rows
    // are 16, 19, 18, 17; for v = 14 in the two-cycle {14, 15} they are 14, 15, 14, 15.
    for (int r = 0; r < 4; ++r) {
      maps.turn[r][v] = x;
      x = step[x];
    }
  }
  return maps;
}

using Cycle = std::array<int, 4>;
// Filler that ends a short cycle. It has to be negative because 0 is a legal member, as in {14, 0,
// _, _}.
constexpr int _ = -1;

// A value may appear in one cycle only, since a later cycle would overwrite its step. The order
// inside a row is the direction of turning and must agree with the neighbour masks: road 35 joins
// y-1 and x+1 (mask 3), and one turn makes it 38, which joins y-1 and x-1 (mask 9).
constexpr std::array<Cycle, 26> kTileCycles = {{
    {14, 15, _, _},     {16, 19, 18, 17},  {20, 23, 22, 21},   {24, 27, 26, 25},   {29, 30, _, _},
    {31, 34, 33, 32},   {35, 38, 37, 36},  {39, 42, 41, 40},   {44, 45, _, _},     {46, 49, 48, 47},
    {50, 53, 52, 51},   {54, 57, 56, 55},  {59, 62, 61, 60},   {63, 66, 65, 64},   {67, 68, _, _},
    {69, 70, _, _},     {71, 72, _, _},    {73, 74, _, _},     {75, 76, _, _},     {77, 78, _, _},
    {79, 80, _, _},     {81, 85, _, _},    {82, 84, _, _},     {97, 100, 99, 98},  {101, 104, 103, 102},
    {108, 111, 110, 109},
}};

// The three four-cycles of codes 1 to 12 recur at +16, +32 and +48, so a change to one group
// normally belongs in all four.
constexpr std::array<Cycle, 20> kTerrainCycles = {{
    {1, 4, 3, 2},     {5, 8, 7, 6},     {9, 12, 11, 10},  {17, 20, 19, 18}, {21, 24, 23, 22},
    {25, 28, 27, 26}, {33, 36, 35, 34}, {37, 40, 39, 38}, {41, 44, 43, 42}, {49, 52, 51, 50},
    {53, 56, 55, 54}, {57, 60, 59, 58}, {64, 65, _, _},   {66, 69, 68, 67}, {14, 0, _, _},
    {15, 0, _, _},    {30, 0, _, _},    {31, 0, _, _},    {47, 0, _, _},    {63, 0, _, _},
}};

// The cycles from 16 to 29 are those of 1 to 14 moved up by 15, the distance between kSubwayBase
// and kPipeBase.
constexpr std::array<Cycle, 11> kUnderCycles = {{
    {1, 2, _, _},
    {3, 6, 5, 4},
    {7, 10, 9, 8},
    {11, 14, 13, 12},
    {16, 17, _, _},
    {18, 21, 20, 19},
    {22, 25, 24, 23},
    {26, 29, 28, 27},
    {31, 32, _, _},
    {36, 0, _, _},
    {37, 0, _, _},
}};

constexpr RotationMaps<kTileIds> kTileRotation = MakeRotation<kTileIds>(kTileCycles);
constexpr RotationMaps<kTerrainCodes> kTerrainRotation = MakeRotation<kTerrainCodes>(kTerrainCycles);
constexpr RotationMaps<kUnderPieces> kUnderRotation = MakeRotation<kUnderPieces>(kUnderCycles);

// ---------------------------------------------------------------- network pieces

constexpr std::array<int16_t, 16> kPieceOffset = {0, 0, 1, 6, 0, 0, 7, 11, 1, 9, 1, 10, 8, 13, 12, 14};
// Indexed by the mask of neighbouring highway blocks. One neighbour or two opposite ones give a
// straight block (73 or 74), two adjacent ones a corner (101 to 104), three or four the junction
// 105.
constexpr std::array<int16_t, 16> kHighwayPiece = {0,   73, 74, 101, 73, 73,  102, 105,
                                                   74, 104, 74, 105, 103, 105, 105, 105};
constexpr std::array<int16_t, 5> kSlopeOffset = {0, 2, 3, 4, 5};

// Each network uses 15 consecutive ids in the same order, offsets 0 to 14, which is why one offset
// table serves them all. Wires are 14 to 28, roads 29 to 43 and rails 44 to 58.
constexpr int16_t kWireBase = 14, kRoadBase = ROADBASE, kRailBase = 44, kSubwayBase = 1, kPipeBase = 16;

// The mask picks an offset from the network's base. For roads, mask 10 (x+1 and x-1) gives 29 + 1
// = 30, mask 3 gives 29 + 6 = 35 and mask 15 gives 29 + 14 = 43.
int16_t Piece(int16_t base, int32_t mask) {
  return static_cast<int16_t>(base + (mask >= 0 && mask < 16 ? kPieceOffset[mask] : 0));
}
// Offsets 2 to 5 are the sloped pieces, so a road on terrain 1 is 29 + 2 = 31. Code 0 and codes
// from 5 up fall back to the base, the flat piece along y.
int16_t SlopePiece(int16_t base, int32_t terrain) {
  return static_cast<int16_t>(base + (terrain >= 0 && terrain < 5 ? kSlopeOffset[terrain] : 0));
}

// ---------------------------------------------------------------- footprints

// Built by the first successful load; forgotten by a destructor so that the
// next load builds it again.
std::optional<std::array<int16_t, kTileIds>> g_buildingSizes;

// An inclusive id range and its class word. The ranges below cover 1 to 255 without gaps or
// overlaps; id 0 is in none of them and keeps class word 0.
struct ClassRange {
  int lo, hi;
  uint32_t flag;
};
constexpr ClassRange kClassRanges[] = {
    {1, 4, kTileRubble},       {5, 5, kTileRadioactive},    {6, 12, kTileTrees},      {13, 13, kTilePark},
    {14, 28, kTilePower},      {29, 43, kTileRoad},         {44, 62, kTileRail},      {63, 80, kTileCrossing},
    {81, 96, kTileBridge},     {97, 107, kTileHighway},     {108, 111, kTileRailPiece}, {112, 197, kTileZoneBuilding},
    {198, 255, kTileLargeBuilding},
};


}  // namespace

namespace {
// Being constexpr, this copy can feed kGroupById and kEntryById at compile time, which the plain
// const BuildingTable could not.
constexpr auto kBuildingTableData = MakeBuildingTable();
constexpr std::array<int32_t, kTileIds> kGroupById = MakeGroupTable(kBuildingTableData);
}  // namespace

const std::array<BuildingTableEntry, kBuildingTableEntries> BuildingTable = kBuildingTableData;

namespace {
// The first entry of each tile id, made once: the month's scan asks for
// every tile it visits.
constexpr std::array<int16_t, kTileIds> kEntryById = [] {
  std::array<int16_t, kTileIds> entries{};
  // -1 marks an id without an entry, because 0 is a valid index.
  entries.fill(-1);
  // Runs backwards so that the lowest index is written last and wins if an id occurs twice.
  for (int i = kBuildingTableEntries - 1; i >= 0; --i) {
    const int id = kBuildingTableData[size_t(i)].id;
    if (id >= 0 && id < kTileIds) entries[size_t(id)] = int16_t(i);
  }
  return entries;
}();
}  // namespace

int FindBuildingTableEntry(int32_t id) {
  if (id >= 0 && id < kTileIds) return kEntryById[size_t(id)];
  // Sprite ids past the tile ids: a few entries at the table's end.
  for (int i = 0; i < kBuildingTableEntries; ++i)
    if (BuildingTable[size_t(i)].id == id) return i;
  return -1;
}

// ---------------------------------------------------------------- CTileInfo

CTileInfo::CTileInfo()
    : m_shapes(kTileInfoShapes),
      m_records(kTileInfoShapes),
      m_recordMap(kTileInfoShapes),
      m_secondTable(kTileInfoShapes, 0),
      m_names(kBuildingTableEntries) {
  // Plain assignment replaces the whole word, so the extra flags for 30 and 45 have to be added
  // after this loop.
  for (const ClassRange& r : kClassRanges)
    for (int id = r.lo; id <= r.hi; ++id) m_classWords[id] = r.flag;
  m_classWords[30] |= kTileStraightX;
  m_classWords[45] |= kTileStraightX;
  // Identity map: sprite n uses record n. The footprint loop relies on it to find tile id n in
  // record n.
  for (int i = 0; i < kTileInfoShapes; ++i) m_recordMap[i] = static_cast<uint32_t>(i);
  for (int i = 0; i < kBuildingTableEntries; ++i) {
    m_buildingIds[i] = static_cast<uint32_t>(BuildingTable[i].id + 1000);
    m_names[i].fill(0);
  }
}

// The footprint table belongs to the process and not to this object, so destroying any instance
// makes GetBuildingSize answer 1 until the next successful load.
CTileInfo::~CTileInfo() { g_buildingSizes.reset(); }

// Returns 0, the failure value of both loaders, so that a caller can record the reason and leave
// in one statement.
uint32_t CTileInfo::Fail(LoadError error, const std::string& where, const char* why) {
  m_lastError = error;
  m_lastErrorText = where + ": " + why;
  return 0;
}

uint32_t CTileInfo::Load(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Fail(LoadError::kCannotOpen, path.string(), "cannot be opened");
  // A count and at most 65535 records are read; anything after them is ignored.
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t got;
  // 4 + 8 * 65535 = 524284 bytes. The size is tested before each chunk, so the buffer can pass
  // this by less than one chunk.
  const size_t limit = 4 + 8 * size_t{0xFFFF};
  while (bytes.size() < limit && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  const bool readError = std::ferror(file) != 0;
  long fileSize = -1;
  // The return value is the size of the whole file, which can exceed the bytes read, so it is
  // taken from the end position.
  if (!readError && std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
  std::fclose(file);
  if (readError || fileSize < 0) return Fail(LoadError::kReadError, path.string(), "read error");
  if (!LoadFromMemory(bytes.data(), bytes.size())) {
    // LoadFromMemory fails with an empty location, so its text starts with ": " and the path fits
    // in front.
    m_lastErrorText = path.string() + m_lastErrorText;
    return 0;
  }
  return static_cast<uint32_t>(fileSize);
}

uint32_t CTileInfo::LoadFromMemory(const uint8_t* data, size_t size) {
  if (!data || size < 4) return Fail(LoadError::kTooShort, "", "too short for its record count");
  // Only the low 16 bits count: a stored 0x00010100 is read as 256 records.
  const uint32_t count = bytes::LoadLE32(data) & 0xFFFFu;
  // With at least 256 records, each tile id finds its own record in the footprint loop.
  if (count < kMinHostileRecords) return Fail(LoadError::kTooFewRecords, "", "holds fewer than 256 records");
  if (size < 4 + 8 * size_t{count}) return Fail(LoadError::kTooShort, "", "shorter than its record count says");

  std::vector<TileRecord> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 4 + 8 * size_t{i};
    records[i].height = static_cast<uint16_t>(bytes::LoadLE32(p));
    records[i].width = static_cast<uint16_t>(bytes::LoadLE32(p + 4));
  }
  // Nothing is stored until all checks have passed, which keeps the earlier records after a failed
  // load. Replacing the vector invalidates pointers that Record handed out before.
  m_records = std::move(records);
  m_nRecordCount = count;

  // Must follow the assignment of m_records, which Record reads. A later load replaces the records
  // but leaves an existing footprint table alone.
  if (!g_buildingSizes) {
    std::array<int16_t, kTileIds> sizes{};
    for (int id = 0; id < kTileIds; ++id) {
      const TileRecord* r = Record(static_cast<int32_t>(RecordFor(id)));
      const int16_t width = r ? static_cast<int16_t>(r->width) : 8;
      // Eight pixels make one tile: width 24 gives 3. The clamp turns widths below 8 into 1 and,
      // for example, 40 into 4.
      sizes[id] = static_cast<int16_t>(std::clamp(width / 8, 1, 4));
    }
    g_buildingSizes = sizes;
  }
  m_lastError = LoadError::kNone;
  m_lastErrorText.clear();
  return static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
}

uint32_t CTileInfo::ClassWord(int32_t id) const { return id >= 0 && id < kTileIds ? m_classWords[id] : 0; }

// The bound is the vector's size: 1510 zeroed records before the first load, then the loaded
// count. RecordCount, in contrast, is 0 until a load succeeds.
const TileRecord* CTileInfo::Record(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= m_records.size()) return nullptr;
  return &m_records[index];
}

// 0 is also a valid record index, so the result alone does not show that the sprite was out of
// range.
uint32_t CTileInfo::RecordFor(int32_t sprite) const {
  return sprite >= 0 && sprite < kTileInfoShapes ? m_recordMap[sprite] : 0;
}

uint32_t CTileInfo::BuildingId(int32_t entry) const {
  return entry >= 0 && entry < kBuildingTableEntries ? m_buildingIds[entry] : 0;
}

// Hands out the slot itself, so the caller can fill or replace the buffer while this object keeps
// ownership. The slot's address holds for the object's lifetime, as the vector is never resized.
std::unique_ptr<uint8_t[]>* CTileInfo::Shape(int32_t sprite) {
  return sprite >= 0 && sprite < kTileInfoShapes ? &m_shapes[sprite] : nullptr;
}

uint32_t* CTileInfo::SecondTable(int32_t sprite) {
  return sprite >= 0 && sprite < kTileInfoShapes ? &m_secondTable[sprite] : nullptr;
}

// The buffer starts zeroed and holds kBuildingNameBytes, including the terminator; whoever writes
// it must stay within that length.
char* CTileInfo::BuildingName(int32_t entry) {
  return entry >= 0 && entry < kBuildingTableEntries ? m_names[entry].data() : nullptr;
}

uint32_t* CTileInfo::BuildingNameFlag(int32_t entry) {
  return entry >= 0 && entry < kBuildingTableEntries ? &m_nameFlags[entry] : nullptr;
}

// ---------------------------------------------------------------- lookups

int16_t GetBuildingSize(int32_t id) {
  if (!g_buildingSizes || id < 0 || id >= kTileIds) return 1;
  return (*g_buildingSizes)[id];
}

bool HasBuildingSizes() { return g_buildingSizes.has_value(); }

int32_t GetBuildingTableValue(int32_t id) { return id >= 0 && id < kTileIds ? kGroupById[id] : 0; }

int16_t GetWirePiece(int32_t mask) { return Piece(kWireBase, mask); }
int16_t GetRoadPiece(int32_t mask) { return Piece(kRoadBase, mask); }
int16_t GetRailPiece(int32_t mask) { return Piece(kRailBase, mask); }
int16_t GetSubwayPiece(int32_t mask) { return Piece(kSubwayBase, mask); }
int16_t GetPipePiece(int32_t mask) { return Piece(kPipeBase, mask); }
int16_t GetHighwayPiece(int32_t mask) { return mask >= 0 && mask < 16 ? kHighwayPiece[mask] : 0; }

int16_t GetWireSlopePiece(int32_t terrain) { return SlopePiece(kWireBase, terrain); }
int16_t GetRoadSlopePiece(int32_t terrain) { return SlopePiece(kRoadBase, terrain); }
int16_t GetRailSlopePiece(int32_t terrain) { return SlopePiece(kRailBase, terrain); }
int16_t GetSubwaySlopePiece(int32_t terrain) { return SlopePiece(kSubwayBase, terrain); }
int16_t GetPipeSlopePiece(int32_t terrain) { return SlopePiece(kPipeBase, terrain); }

// Only straight pieces can be crossed; curves, slopes and junctions take the default. The three
// crossing functions must agree whichever network came first: a road over wire 14 gives 68, and so
// does a wire over road 30.
int16_t GetRoadCrossing(int32_t id) {
  switch (id) {
    case 14: return 68;
    case 15: return 67;
    case 44: return 70;
    case 45: return 69;
    case 73: return 75;
    case 74: return 76;
    default: return 29;
  }
}

int16_t GetRailCrossing(int32_t id) {
  switch (id) {
    case 14: return 72;
    case 15: return 71;
    case 29: return 69;
    case 30: return 70;
    case 73: return 77;
    case 74: return 78;
    default: return 44;
  }
}

int16_t GetWireCrossing(int32_t id) {
  switch (id) {
    case 29: return 67;
    case 30: return 68;
    case 44: return 71;
    case 45: return 72;
    case 73: return 79;
    case 74: return 80;
    default: return 14;
  }
}

int32_t TileQueryStub() { return 1; }

uint8_t RotateTile(int32_t turns, int32_t id) {
  if (id < 0 || id >= kTileIds) return static_cast<uint8_t>(id);
  // The mask also handles negative turns: -1 selects row 3, which undoes one turn within a full
  // cycle, so tile 19 goes back to 16.
  return kTileRotation.turn[turns & 3][id];
}
uint8_t RotateTerrain(int32_t turns, int32_t code) {
  if (code < 0 || code >= kTerrainCodes) return static_cast<uint8_t>(code);
  return kTerrainRotation.turn[turns & 3][code];
}
uint8_t RotateUnder(int32_t turns, int32_t piece) {
  if (piece < 0 || piece >= kUnderPieces) return static_cast<uint8_t>(piece);
  return kUnderRotation.turn[turns & 3][piece];
}

// The returned reference points to a compile-time table and stays valid for the whole run.
const std::array<uint8_t, kTileIds>& TileRotationMap(int32_t turns) { return kTileRotation.turn[turns & 3]; }
const std::array<uint8_t, kTerrainCodes>& TerrainRotationMap(int32_t turns) {
  return kTerrainRotation.turn[turns & 3];
}
const std::array<uint8_t, kUnderPieces>& UnderRotationMap(int32_t turns) { return kUnderRotation.turn[turns & 3]; }
