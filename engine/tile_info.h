// What is known about each tile id apart from any city: its class word, its
// building-table group, its footprint (from "hostiles.db"), the network pieces
// for a neighbour mask or a slope, and the quarter-turn maps of tile ids,
// terrain codes and underground pieces.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

constexpr int ROADBASE = 29;
constexpr int HOUSEBASE = 112;

constexpr int kTileIds = 256;
constexpr int kTerrainCodes = 70;
constexpr int kUnderPieces = 38;
constexpr int kTileInfoShapes = 1510;
constexpr int kBuildingTableEntries = 184;
constexpr int kBuildingNameBytes = 100;
constexpr int kMinHostileRecords = 256;  // one per tile id
constexpr uint16_t kFirstBuildingStringId = 32001;

// Class words of the tile ids (TileFlag).
enum TileFlag : uint32_t {
  kTileRadioactive = 0x0002,
  kTileTrees = 0x0004,
  kTilePark = 0x0008,
  kTilePower = 0x0010,
  kTileRoad = 0x0020,
  kTileRail = 0x0040,
  kTileCrossing = 0x0080,  // tunnels, one-tile crossings, highway blocks
  kTileBridge = 0x0100,    // bridges and on-ramps
  kTileHighway = 0x0200,   // sloped, corner and junction highway blocks
  kTileRailPiece = 0x0400,
  kTileZoneBuilding = 0x0800,
  kTileLargeBuilding = 0x1000,
  kTileStraightX = 0x2000,  // the straight road and rail along x
  kTileRubble = 0x4000,
};

// One building-table entry: a tile id (or, from kFirstSpriteEntry on, a
// sprite id no tile reaches), its name and short-name string ids and its group
// (the zone kind of the building; 256 and above mark kinds drawn on the
// cell's own zone plate).
struct BuildingTableEntry {
  int16_t id;
  uint16_t nameId;
  uint16_t shortNameId;
  int16_t group;
};
static_assert(sizeof(BuildingTableEntry) == 8);

constexpr int kFirstSpriteEntry = 157;
constexpr int16_t kFirstTableSprite = 359;
extern const std::array<BuildingTableEntry, kBuildingTableEntries> BuildingTable;

// Index of the first entry whose id is the given id, or -1.
int FindBuildingTableEntry(int32_t id);

// One tile record; the loader fills height and width (the zoom-0 sprite size,
// 8 pixels a tile).
struct TileRecord {
  uint16_t field0 = 0;
  uint16_t field2 = 0;
  uint16_t field4 = 0;
  uint16_t height = 0;  // byte 6
  uint16_t width = 0;   // byte 8
};
static_assert(sizeof(TileRecord) == 10);

class CTileInfo {
 public:
  enum class LoadError { kNone, kCannotOpen, kTooShort, kTooFewRecords, kReadError };

  CTileInfo();
  ~CTileInfo();
  CTileInfo(const CTileInfo&) = delete;
  CTileInfo& operator=(const CTileInfo&) = delete;

  // Reads "hostiles.db" (little-endian: u32 count N, then N pairs of i32
  // height, width) and, on the first success in the process, builds the
  // footprint table. Returns the file size, or 0 when the file is missing,
  // unreadable, holds fewer than 256 records or is shorter than its count
  // says; a failed load changes nothing and leaves the reason in LastError.
  uint32_t Load(const std::filesystem::path& path);
  // The same from the file's bytes; returns size on success.
  uint32_t LoadFromMemory(const uint8_t* data, size_t size);
  LoadError LastError() const { return m_lastError; }
  const std::string& LastErrorText() const { return m_lastErrorText; }

  uint32_t ClassWord(int32_t id) const;  // 0 for ids outside 0..255
  uint32_t RecordCount() const { return m_nRecordCount; }
  const TileRecord* Record(int32_t index) const;  // null outside the loaded records
  uint32_t RecordFor(int32_t sprite) const;       // the record map; 0 outside it
  uint32_t BuildingId(int32_t entry) const;       // entry's id + 1000; 0 outside
  // Client-side tables, filled by the sprite loader; indexes are checked.
  std::unique_ptr<uint8_t[]>* Shape(int32_t sprite);
  uint32_t* SecondTable(int32_t sprite);
  char* BuildingName(int32_t entry);  // a 100-byte buffer, or null
  uint32_t* BuildingNameFlag(int32_t entry);
  std::string& NameText() { return m_nameText; }

 private:
  uint32_t Fail(LoadError error, const std::string& where, const char* why);

  std::array<uint32_t, kTileIds> m_classWords{};
  std::vector<std::unique_ptr<uint8_t[]>> m_shapes;
  std::vector<TileRecord> m_records;
  std::vector<uint32_t> m_recordMap;
  std::vector<uint32_t> m_secondTable;
  std::array<uint32_t, kBuildingTableEntries> m_buildingIds{};
  std::vector<std::array<char, kBuildingNameBytes>> m_names;
  std::array<uint32_t, kBuildingTableEntries> m_nameFlags{};
  uint32_t m_nRecordCount = 0;
  std::string m_nameText;
  LoadError m_lastError = LoadError::kNone;
  std::string m_lastErrorText;
};

// Process-wide lookups. Every index is checked: values outside a table give
// the neutral answer named with the function.

// Footprint edge in tiles, 1 to 4; 1 before any load and for ids outside 0..255.
int16_t GetBuildingSize(int32_t id);
// Whether a load has built the footprint table yet.
bool HasBuildingSizes();
// Building-table group of a tile id; 0 for none.
int32_t GetBuildingTableValue(int32_t id);

// Network piece for a neighbour mask (bit 1 y-1, 2 x+1, 4 y+1, 8 x-1); masks
// outside 0..15 give the straight piece along y.
int16_t GetWirePiece(int32_t mask);
int16_t GetRoadPiece(int32_t mask);
int16_t GetRailPiece(int32_t mask);
int16_t GetSubwayPiece(int32_t mask);
int16_t GetPipePiece(int32_t mask);
int16_t GetHighwayPiece(int32_t mask);  // by block mask; 0 for mask 0 and outside 0..15

// Piece on a slope of terrain code 1 to 4; other codes give the flat piece.
int16_t GetWireSlopePiece(int32_t terrain);
int16_t GetRoadSlopePiece(int32_t terrain);
int16_t GetRailSlopePiece(int32_t terrain);
int16_t GetSubwaySlopePiece(int32_t terrain);
int16_t GetPipeSlopePiece(int32_t terrain);

// The piece for a network laid over the piece id (the plain piece when there
// is no crossing).
int16_t GetRoadCrossing(int32_t id);
int16_t GetRailCrossing(int32_t id);
int16_t GetWireCrossing(int32_t id);

// The value demolition writes into a cleared land tile.
int32_t TileQueryStub();

// Quarter-turn maps: turn (taken modulo 4) quarter turns applied to a value.
// A value outside its table comes back unchanged.
uint8_t RotateTile(int32_t turns, int32_t id);
uint8_t RotateTerrain(int32_t turns, int32_t code);
uint8_t RotateUnder(int32_t turns, int32_t piece);
// The whole maps of one turn count (0 to 3), for the renderer.
const std::array<uint8_t, kTileIds>& TileRotationMap(int32_t turns);
const std::array<uint8_t, kTerrainCodes>& TerrainRotationMap(int32_t turns);
const std::array<uint8_t, kUnderPieces>& UnderRotationMap(int32_t turns);
