// The city model shared by both programs: a 128 by 128 map held in separate
// layers, the city-wide state beside it, and the one wide virtual interface
// through which the rest of the engine reads and changes it. The order of the
// virtual operations is fixed: the server's and the client's city classes
// override slots of it and add their own after the last one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "engine/budget.h"
#include "engine/tile_info.h"

// These types appear below only as pointers, so a declaration is enough here. A file that calls
// into one of them has to include its full header itself.
class CContract;
class CPlayer;
class CSimulator;
class DataStream;
struct BridgeRecord;
struct NetworkRun;
namespace plat {
// Held through a std::unique_ptr in CCity while still incomplete here. Deleting it needs the full
// type, so the constructor and destructor of CCity have to be defined in a source file that
// includes the real definition, not in this header.
class SharedMemory;
}

// The layers further down spell their widths as the literals 128, 64 and 32, so changing this
// constant would move the bounds tests without resizing any layer.
constexpr int kMapSize = 128;
constexpr int kMapTiles = kMapSize * kMapSize;

// Tile id ranges that the simulation tests: ROADBASE and HOUSEBASE come
// from the tile class table.
// TextIndex values: 1..50 labels, 51..200 micro records, 201..249 moving objects.
constexpr uint8_t MICRO_BASE = 51;
// Follows directly on the micro records: MICRO_BASE 51 plus 150 records gives 201. The records
// fill 51..200 with no gap, so raising kMicroRecords would run into the moving objects unless this
// base moves too.
constexpr uint8_t THINGS_BASE = 201;
// First value above the moving-object range 201..249, so a test for moving objects needs an upper
// bound as well as THINGS_BASE.
constexpr uint8_t EDGE_LINK_MARK = 250;

// Bits byte.
constexpr uint8_t kBitSalt = 0x01;
constexpr uint8_t kBitRampSide = 0x02;
// Read together with kBitSalt when the kind of water matters: water alone is fresh, water with
// salt is salt water, and the salt bit without this one counts as neither. See IsFreshWater and
// IsSaltWater.
constexpr uint8_t kBitWater = 0x04;
// Working mark for passes over the map, used through IsMarked, SetMarked and ClearMarked. It lives
// in the same byte as the lasting flags, so a mark stays in the layer until it is cleared.
constexpr uint8_t kBitVisited = 0x08;
constexpr uint8_t kBitWatered = 0x10;
constexpr uint8_t kBitCarriesWater = 0x20;
constexpr uint8_t kBitPowered = 0x40;
constexpr uint8_t kBitConducts = 0x80;

// Altitude word: land height, water height, a 5-bit field and a flag.
constexpr uint16_t kAltLandMask = 0x001F;
// The water height sits in bits 5..9 and has to be shifted right by 5 to be compared with a land
// height. The word 0x00C5 holds land 0x05 = 5 and water 0xC0 >> 5 = 6. Both heights have the range
// 0..31.
constexpr uint16_t kAltWaterMask = 0x03E0;
constexpr uint16_t kAltExtraMask = 0x7C00;
// The four masks do not overlap and together cover all 16 bits, so a change to one field has to
// carry the other three over.
constexpr uint16_t kAltFlag = 0x8000;

// Values of m_nLastError.
enum CityError : uint32_t {
  // Zero has to stay the "no error" value, since m_nLastError starts out as 0.
  kCityErrorNone = 0,
  kCityErrorEdge = 1,
  kCityErrorCannotPlace = 2,
  kCityErrorFunds = 3,
  kCityErrorNotOwned = 4,
  kCityErrorShoreTooSteep = 5,
  kCityErrorCrossingBlocked = 6,
};

// The changed flags, one per layer.
enum ChangedFlag : int {
  // The values index m_bChanged, and their order is that of the layer fields from m_traffic to
  // m_extra. m_tmap and m_thing have no flag, so a write to either leaves no trace here.
  kTrafficChanged = 0,
  kPollutionChanged,
  kLandValueChanged,
  kCrimeChanged,
  kPoliceChanged,
  kFireChanged,
  kPopDensityChanged,
  kGrowthChanged,
  kBitsChanged,
  kTileChanged,
  kOwnerChanged,
  kZoneChanged,
  kTerrainChanged,
  kUnderChanged,
  kTextIndexChanged,
  kAltitudeChanged,
  kExtraChanged,
  // Sizes m_bChanged and therefore has to stay last. With traffic at 0 and the extra layer at 16
  // it comes to 17.
  kChangedFlagCount
};

constexpr int kCityNameBlock = 33;  // 32 characters and a terminating zero
constexpr int kCityNameMax = 32;
constexpr int kNeighbours = 4;
constexpr int kNeighbourNames = 36;         // string ids 548..583
constexpr uint32_t kNeighbourNameTable = 1000;
// A neighbour's name index starts at 1, so its string id is 547 + index: index 1 gives 548 and
// index 36 gives 583, the last of the 36 names.
constexpr uint32_t kFirstNeighbourNameId = 548;
constexpr int kLabelEntries = 256;
constexpr int kLabelEntrySize = 25;
constexpr int kMapLabels = 50;  // entries 0..49 belong to text indexes 1..50
constexpr int kMicroRecords = 150;
constexpr int kInventions = 17;
constexpr int kDemandValues = 8;
constexpr int kCityStats = 50;
constexpr int kPollCategories = 7;
constexpr int kEconomyTables = 3;
constexpr int kEconomyTableLength = 20;
constexpr int kEconomyModuleValues = 11;
constexpr int kVoteCounters = 32;
constexpr int kChecksumBlockSize = 912;
// Half of the 912-byte checksum block, since 2 * 456 = 912. VerifyBandChecksums expects a received
// table of exactly this many bytes.
constexpr int kBandTableSize = 456;
constexpr int kValidationBlockSize = 916;
// Equal to the number of bytes in the band table, so a list of pairs has room even if every entry
// of the table were reported. It also fixes the validation block: 4 + 456 * 2 = 916 bytes.
constexpr int kMaxBandPairs = 456;
// The rotation tables cover terrain codes 0..kTerrainCodes-1 and underground
// pieces 0..kUnderPieces-1 (tile class table).

// Year of each invention; a new city gets these + 10.
extern const uint16_t kInventionTable[kInventions];

// Takes 32-bit coordinates, so a neighbour computed as x - 1 or y + 1 can be tested before it is
// used: -1 and 128 are both refused. It covers the 128-wide layers only; for a 64- or 32-wide
// layer a coordinate that passes can still lie beyond the rows.
inline bool IsOnMap(int32_t x, int32_t y) { return x >= 0 && x < kMapSize && y >= 0 && y < kMapSize; }

// One micro-simulation record.
struct FiveWordRecord {
  // Four single bytes and three 16-bit values make 4 + 3 * 2 = 10 bytes, five words in all. The
  // pad byte keeps valueA at the even offset 4, so the compiler has no gap to insert.
  uint8_t building;  // tile id; 0 = free record
  uint8_t owner;
  uint8_t third;
  uint8_t pad;
  uint16_t valueA;
  uint16_t valueB;
  uint16_t valueC;
};
// Stops the build if a field is added or widened, because code that walks the records as raw
// 10-byte blocks would then step to the wrong places.
static_assert(sizeof(FiveWordRecord) == 10);

// The validation block: a count and up to 456 (map, band) pairs. The same
// layout is a player's list of bands to resend.
struct BandList {
  // Number of valid entries in pairs; it may not exceed kMaxBandPairs. Entries from count onwards
  // carry no meaning.
  uint32_t count;
  // Each entry is the map number followed by the band number, one byte each.
  uint8_t pairs[kMaxBandPairs][2];
};
// The 4-byte count and 456 pairs of 2 bytes give 916. The bytes need no alignment, so nothing is
// padded between them or at the end.
static_assert(sizeof(BandList) == kValidationBlockSize);

// The four neighbour cities. Names are 33-byte blocks (32 characters and a zero).
struct NeighbourTable {
  uint32_t m_nCount = kNeighbours;
  char m_names[kNeighbours][kCityNameBlock] = {};
  uint16_t m_nameIndex[kNeighbours] = {};  // 1..36 in the neighbour-city name list
  uint32_t m_valueA[kNeighbours] = {};     // population divided by 1 to 3
  uint32_t m_population[kNeighbours] = {};
  uint32_t m_valueB[kNeighbours] = {};
};

// One layer: a contiguous block (cell (x, y) at x * W + y) and its row pointers.
template <typename T, int W>
struct CityLayer {
  static constexpr int kWidth = W;
  // Layers are square. The width is converted before multiplying so that the product is computed
  // as size_t.
  static constexpr size_t kCells = static_cast<size_t>(W) * W;
  static constexpr size_t kBytes = kCells * sizeof(T);
  // A cell is read as rows[x][y]: x picks the row and y runs along it, so cells that differ by one
  // in y are neighbours in memory. For the inner loop of a full pass that makes y the better
  // choice. The pointers stay null until Attach is called.
  T* rows[W] = {};

  // The first row begins at the start of the block, so no separate pointer to the whole is kept.
  // Copying kBytes from here is valid only because Attach lays the rows out without gaps.
  T* Block() const { return rows[0]; }
  // Testing one row is enough, since Attach sets all of them or clears all of them.
  bool Present() const { return rows[0] != nullptr; }
  // Only points the rows into the block; it neither owns nor frees anything, and the block has to
  // hold kCells elements and outlive its use. In a 64-wide layer row 3 starts at element 192, so
  // cell (3, 5) is element 197. A null block clears every row and so detaches the layer; whoever
  // owns the earlier block still has to release it.
  void Attach(T* block) {
    for (int x = 0; x < W; ++x) rows[x] = block ? block + static_cast<size_t>(x) * W : nullptr;
  }
};

// Band maps 0..11 (12 is the second half of an altitude band on the wire).
struct BandMap {
  int tableEntry;
  int bands;
  int bandBytes;
};
constexpr int kBandMaps = 12;
extern const BandMap kBandMapTable[kBandMaps];

// Module-wide values that belong to the city all the same. The economy arrays
// are static: the client holds two cities, so no city allocates or frees them.
extern int32_t g_nSeaLevel;
// One set of values for the whole process: where two cities exist, both see the same numbers, and
// a change made for one is visible to the other.
extern uint32_t g_nEconomyA[kEconomyModuleValues];
extern uint32_t g_nEconomyB[kEconomyModuleValues];
extern int32_t g_nOriginVariant;
extern uint32_t g_bCoast;
extern uint32_t g_bRiver;

// GetNeighbourCityName's name list: the strings 548..583 of the program's
// string table. Until it is set the names are empty.
class StringTable;
void SetNeighbourNameTable(const StringTable* table);
// Reads the names from a string file (the data folder's
// "strings/neighbours.str") into a table of the engine's own and uses it.
bool LoadNeighbourCityNames(const std::string& path, std::string* error = nullptr);

// Copies the name with id 547 + index into buffer (33 bytes, zero-filled); an
// empty name for any table other than 1000 or an index outside 1..36.
void GetNeighbourCityName(char* buffer, uint32_t table, int32_t index);

// Every pass works on one object of this class: the layers as grids of cells, the other fields as
// totals and settings. The single-cell accessors index the rows directly, so layers have to exist
// first, which HasLayers tells. Most cell writers also raise the layer's entry in m_bChanged, and
// whoever consumes a change clears it. The fields are public, so code that writes them or the rows
// directly has to raise the flag itself.
class CCity {
 public:
  CCity();
  // A copy would duplicate row pointers and raw block pointers that lead into the first city's
  // memory, leaving two objects tied to the same blocks.
  CCity(const CCity&) = delete;
  CCity& operator=(const CCity&) = delete;

  // ---- The virtual interface, in slot order ----
  // 0: the destructor. A base-class city's owner calls FreeLayers first;
  // whatever is left is released here all the same.
  virtual ~CCity();

  // 1: Shared-block mapping (1, or 0 when the block cannot be had)
  virtual int32_t MapSharedCity();

  // 2: City values
  virtual char* GetCityName();
  virtual uint32_t GetCityTotalA(int32_t i);
  virtual void SetCityTotalA(int32_t i, uint32_t value);
  virtual void AddCityTotalA(int32_t i, uint32_t amount);
  virtual uint32_t GetCityTotalB(int32_t i);
  virtual void SetCityTotalB(int32_t i, uint32_t value);
  virtual void AddCityTotalB(int32_t i, uint32_t amount);
  virtual uint32_t GetCityCounter();
  virtual void SetCityCounter(uint32_t value);
  virtual void AddCityCounter(uint32_t amount);
  virtual BudgetTable* GetBudgetTableAddress();
  virtual BudgetRecord* GetBudgetTable();
  virtual uint32_t GetBudgetMonthA(int32_t row, int32_t month);
  virtual void SetBudgetMonthA(int32_t row, int32_t month, uint32_t value);
  virtual void AddBudgetMonthA(int32_t row, int32_t month, uint32_t amount);
  virtual uint32_t GetBudgetMonthB(int32_t row, int32_t month);
  virtual void SetBudgetMonthB(int32_t row, int32_t month, uint32_t value);
  virtual void AddBudgetMonthB(int32_t row, int32_t month, uint32_t amount);
  virtual uint32_t GetBudgetFieldA(int32_t row);
  virtual void SetBudgetFieldA(int32_t row, uint32_t value);
  virtual void AddBudgetFieldA(int32_t row, uint32_t amount);
  virtual uint32_t GetBudgetFieldB(int32_t row);
  virtual void SetBudgetFieldB(int32_t row, uint32_t value);
  virtual void AddBudgetFieldB(int32_t row, uint32_t amount);
  virtual uint32_t GetBudgetFieldC(int32_t row);
  virtual void SetBudgetFieldC(int32_t row, uint32_t value);
  virtual void AddBudgetFieldC(int32_t row, uint32_t amount);
  virtual uint32_t GetBudgetFieldD(int32_t row);
  virtual void SetBudgetFieldD(int32_t row, uint32_t value);
  virtual void AddBudgetFieldD(int32_t row, uint32_t amount);
  virtual uint32_t TestCityFlags(uint32_t mask);
  virtual void SetCityFlags(uint32_t value);
  // An unused slot still takes its place in the table. Removing it would shift every later virtual
  // function by one and put the slot numbers in the comments below out of step.
  virtual void NoOp34(int32_t);
  virtual char* GetNeighbourName(int32_t i);
  virtual void SetNeighbourName(int32_t i, const char* name);
  virtual uint16_t GetNeighbourWord(int32_t i);
  virtual void SetNeighbourWord(int32_t i, uint16_t value);
  virtual uint32_t GetNeighbourValueA(int32_t i);
  virtual void SetNeighbourValueA(int32_t i, int16_t value);
  virtual void AddNeighbourValueA(int32_t i, int16_t amount);
  virtual uint32_t GetNeighbourPopulation(int32_t i);
  virtual void SetNeighbourPopulation(int32_t i, int16_t value);
  virtual void AddNeighbourPopulation(int32_t i, int16_t amount);
  virtual uint32_t GetNeighbourValueB(int32_t i);
  virtual void SetNeighbourValueB(int32_t i, int16_t value);
  virtual int16_t GetDemand(int32_t i);
  virtual void SetDemand(int32_t i, int16_t value);
  virtual void AddDemand(int32_t i, int16_t amount);
  virtual uint16_t GetInventionYear(int32_t i);
  virtual void SetInventionYear(int32_t i, uint16_t value);
  virtual void AddInventionYear(int32_t i, uint16_t amount);
  virtual uint32_t GetCityValueA();
  virtual void SetCityValueA(uint32_t value);
  virtual void AddCityValueA(uint32_t amount);
  virtual uint32_t GetPopulation();
  virtual void SetPopulation(uint32_t value);
  virtual void AddPopulation(uint32_t amount);
  virtual uint32_t GetCityValueB();
  virtual void SetCityValueB(uint32_t value);
  virtual void AddCityValueB(uint32_t amount);
  virtual uint32_t GetCityValueC();
  virtual void SetCityValueC(uint32_t value);
  virtual void AddCityValueC(uint32_t amount);
  virtual uint32_t GetCityStat(int32_t i);
  virtual void SetCityStat(int32_t i, uint32_t value);
  virtual void AddCityStat(int32_t i, uint32_t amount);
  virtual uint16_t GetStartYear();
  virtual void SetStartYear(uint16_t value);
  virtual uint16_t GetMonth();
  virtual void SetMonth(uint16_t value);
  virtual void AddMonth(uint16_t amount);
  virtual uint16_t GetSeason();
  virtual void SetSeason(uint16_t value);
  virtual void AddSeason(uint16_t amount);
  virtual uint16_t GetYearsElapsed();
  virtual void SetYearsElapsed(uint16_t value);
  virtual void AddYearsElapsed(uint16_t amount);
  virtual uint16_t GetGrowthLevel();
  virtual void SetGrowthLevel(uint16_t value);
  virtual void SetCityValueD(uint32_t value);
  virtual uint32_t GetCityValueD();
  virtual void SetCityValueE(uint32_t value);
  virtual uint32_t GetCityValueE();
  virtual uint32_t GetCityValueF();
  virtual void SetCityValueF(uint32_t value);
  virtual uint32_t GetCityValueG();
  virtual void SetCityValueG(uint32_t value);
  virtual uint32_t GetCityValueH();
  virtual void SetCityValueH(uint32_t value);
  virtual void AddGrowthLevel(uint16_t amount);
  virtual uint32_t GetCityValueI();
  virtual void SetCityValueI(uint32_t value);
  virtual void AddCityValueI(uint32_t amount);

  // 95: Layers, bits and changed flags
  virtual int32_t IsFreshWater(int16_t x, int16_t y) final;
  virtual int32_t IsSaltWater(int16_t x, int16_t y) final;
  // Final functions keep their slots but cannot be overridden, so a derived class cannot intercept
  // reads or writes of single cells. Coordinates are cells of the layer itself; nothing here
  // scales map tiles down to the smaller layers.
  virtual uint8_t GetTraffic(int16_t x, int16_t y) final;
  // Hands out the layer's own row array, not a copy. Writes through it go straight into the layer
  // without raising the changed flag, so a pass that works this way calls the matching
  // Set...Changed function afterwards. The array is useless once the layer is detached.
  virtual uint8_t** GetTrafficRows() final;
  virtual uint8_t GetPollution(int16_t x, int16_t y) final;
  virtual uint8_t** GetPollutionRows() final;
  virtual uint8_t GetLandValue(int16_t x, int16_t y) final;
  virtual uint8_t** GetLandValueRows() final;
  virtual uint8_t GetCrime(int16_t x, int16_t y) final;
  virtual uint8_t** GetCrimeRows() final;
  virtual uint8_t GetPolice(int16_t x, int16_t y) final;
  virtual uint8_t** GetPoliceRows() final;
  virtual uint8_t GetFire(int16_t x, int16_t y) final;
  virtual uint8_t** GetFireRows() final;
  virtual uint8_t GetPopDensity(int16_t x, int16_t y) final;
  virtual uint8_t** GetPopDensityRows() final;
  virtual uint8_t GetGrowth(int16_t x, int16_t y) final;
  virtual uint8_t** GetGrowthRows() final;
  virtual uint8_t TestBits(int16_t x, int16_t y, uint8_t mask) final;
  virtual uint8_t GetBits(int16_t x, int16_t y) final;
  virtual uint8_t** GetBitsRows() final;
  virtual uint8_t GetTile(int16_t x, int16_t y) final;
  virtual uint8_t** GetTileRows() final;
  virtual uint8_t GetOwner(int16_t x, int16_t y) final;
  virtual uint8_t** GetOwnerRows() final;
  virtual uint8_t GetZoneByte(int16_t x, int16_t y) final;
  virtual uint8_t** GetZoneByteRows() final;
  virtual uint8_t GetTerrain(int16_t x, int16_t y) final;
  virtual uint8_t** GetTerrainRows() final;
  virtual uint8_t GetUnder(int16_t x, int16_t y) final;
  virtual uint8_t** GetUnderRows() final;
  virtual uint8_t GetTextIndex(int16_t x, int16_t y) final;
  virtual uint8_t** GetTextIndexRows() final;
  virtual uint16_t GetTMap(int16_t x, int16_t y) final;
  virtual uint16_t** GetTMapRows() final;
  // This group has no function that reads a single altitude word. Callers index these rows and
  // apply the kAlt masks, or use GetAltitudeSafe further down.
  virtual uint16_t** GetAltitudeRows() final;
  virtual uint16_t GetExtraCell(int16_t x, int16_t y) final;
  virtual uint8_t** GetExtraRows() final;
  virtual void SetTMap(int16_t x, int16_t y, uint16_t value) final;
  virtual void AddTMap(int16_t x, int16_t y, uint16_t amount) final;
  virtual void SetPolice(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddPolice(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetFire(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddFire(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetPopDensity(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddPopDensity(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetGrowth(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddGrowth(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetCrime(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddCrime(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetPollution(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddPollution(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetLandValue(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddLandValue(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetTraffic(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddTraffic(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetTile(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddTile(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetOwner(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddOwner(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetZoneByte(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddZoneByte(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetTerrain(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddTerrain(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetUnder(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddUnder(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetTextIndex(int16_t x, int16_t y, uint8_t value) final;
  virtual void AddTextIndex(int16_t x, int16_t y, uint8_t amount) final;
  virtual void SetAltitudeWord(int16_t x, int16_t y, uint16_t value) final;
  virtual void AddAltitudeWord(int16_t x, int16_t y, uint16_t amount) final;
  virtual void SetExtraCell(int16_t x, int16_t y, uint16_t value) final;
  virtual void AddExtraCell(int16_t x, int16_t y, uint16_t amount) final;
  virtual uint8_t IsMarked(int16_t x, int16_t y) final;
  virtual void SetMarked(int16_t x, int16_t y) final;
  virtual void ClearMarked(int16_t x, int16_t y) final;
  virtual uint8_t IsWater(int16_t x, int16_t y) final;
  virtual void SetWater(int16_t x, int16_t y) final;
  virtual void ClearWater(int16_t x, int16_t y) final;
  virtual uint8_t IsPowered(int16_t x, int16_t y) final;
  virtual void SetPowered(int16_t x, int16_t y) final;
  virtual void ClearPowered(int16_t x, int16_t y) final;
  // Three runs of 17 functions follow, to set, clear and test a flag, each in the order of
  // ChangedFlag. They can be overridden, but the inline cell writers at the end of this header
  // store into m_bChanged directly. An override of a Set...Changed function is therefore not
  // called for single-cell writes.
  virtual void SetTrafficChanged();
  virtual void SetPollutionChanged();
  virtual void SetLandValueChanged();
  virtual void SetCrimeChanged();
  virtual void SetPoliceChanged();
  virtual void SetFireChanged();
  virtual void SetPopDensityChanged();
  virtual void SetGrowthChanged();
  virtual void SetBitsChanged();
  virtual void SetTileChanged();
  virtual void SetOwnerChanged();
  virtual void SetZoneByteChanged();
  virtual void SetTerrainChanged();
  virtual void SetUnderChanged();
  virtual void SetTextIndexChanged();
  virtual void SetAltitudeChanged();
  virtual void SetExtraChanged();
  // Clearing is a separate step because the writers only ever raise a flag. Cells written after
  // the clear raise it again.
  virtual void ClearTrafficChanged();
  virtual void ClearPollutionChanged();
  virtual void ClearLandValueChanged();
  virtual void ClearCrimeChanged();
  virtual void ClearPoliceChanged();
  virtual void ClearFireChanged();
  virtual void ClearPopDensityChanged();
  virtual void ClearGrowthChanged();
  virtual void ClearBitsChanged();
  virtual void ClearTileChanged();
  virtual void ClearOwnerChanged();
  virtual void ClearZoneByteChanged();
  virtual void ClearTerrainChanged();
  virtual void ClearUnderChanged();
  virtual void ClearTextIndexChanged();
  virtual void ClearAltitudeChanged();
  virtual void ClearExtraChanged();
  virtual uint32_t IsTrafficChanged();
  virtual uint32_t IsPollutionChanged();
  virtual uint32_t IsLandValueChanged();
  virtual uint32_t IsCrimeChanged();
  virtual uint32_t IsPoliceChanged();
  virtual uint32_t IsFireChanged();
  virtual uint32_t IsPopDensityChanged();
  virtual uint32_t IsGrowthChanged();
  virtual uint32_t IsBitsChanged();
  virtual uint32_t IsTileChanged();
  virtual uint32_t IsOwnerChanged();
  virtual uint32_t IsZoneByteChanged();
  virtual uint32_t IsTerrainChanged();
  virtual uint32_t IsUnderChanged();
  virtual uint32_t IsTextIndexChanged();
  virtual uint32_t IsAltitudeChanged();
  virtual uint32_t IsExtraChanged();
  virtual uint8_t GetThing(int16_t x, int16_t y) final;
  virtual void SetThing(int16_t x, int16_t y, uint8_t value) final;
  virtual char* GetLabelArray();
  virtual FiveWordRecord* GetMicroRecords();
  virtual int32_t GetCityWorth(int32_t player);
  virtual void UpdateCityWorth();
  virtual void SetBits(int16_t x, int16_t y, uint8_t value) final;
  virtual void SetBitsMask(int16_t x, int16_t y, uint8_t mask) final;
  virtual void ClearBitsMask(int16_t x, int16_t y, uint8_t mask) final;
  // The altitude word gives each height five bits, so only 0..31 can be represented. These
  // functions can be overridden, unlike SetAltitudeWord, which stores the whole word as given.
  virtual void SetLandHeight(int16_t x, int16_t y, uint16_t height);
  virtual void SetWaterHeight(int16_t x, int16_t y, uint16_t height);
  virtual void SetAltitudeExtra(int16_t x, int16_t y, uint16_t value);
  virtual void SetAltitudeFlag(int16_t x, int16_t y);
  virtual void ClearAltitudeFlag(int16_t x, int16_t y);
  virtual uint8_t GetTileId(int16_t x, int16_t y) final;
  virtual uint8_t GetZone(int16_t x, int16_t y) final;
  virtual void SetZone(int16_t x, int16_t y, uint8_t zone) final;
  virtual uint8_t GetFace(int16_t x, int16_t y) final;
  virtual void SetFace(int16_t x, int16_t y, uint8_t face) final;
  virtual uint8_t GetUnderPiece(int16_t x, int16_t y) final;
  virtual void SetUnderPiece(int16_t x, int16_t y, uint8_t piece) final;
  // Open to overriding, while SetOwner is final. A call here may run a derived class's version; a
  // call to SetOwner just stores the byte and raises the flag.
  virtual void SetOwnerCell(int16_t x, int16_t y, uint8_t owner);

  // 249: Whole-city operations
  virtual int32_t Serialize(int32_t reading, DataStream* stream);
  virtual void SyncSharedCity();
  virtual void SetCityName(const char* name);
  virtual uint32_t SumPlayerTaxBase();
  virtual void UpdateMonthly();
  virtual int32_t HasValidContract(uint8_t supplier, uint8_t receiver, int32_t kind);

  // 255: Edit entry points of the command execution
  virtual int32_t AddTrees(int16_t x, int16_t y);
  virtual void NoOp256();
  virtual int32_t BuyLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t value);
  virtual int32_t SellLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner);
  virtual int32_t AddBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner);
  virtual int32_t PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner);
  virtual int32_t CanPlaceBuilding(int16_t x, int16_t y, int32_t size, uint8_t owner);
  virtual int32_t EditHook262(int32_t, int32_t);
  virtual int32_t EditHook263(int32_t, int32_t, int32_t);
  virtual void EditHook264(int32_t, int32_t, int32_t);
  virtual int32_t AddRailStation(int16_t x, int16_t y);
  virtual int32_t AddWater(int16_t x, int16_t y);
  virtual void SetTileAt(int16_t x, int16_t y, uint16_t tile);
  virtual void SetUnderAt(int16_t x, int16_t y, uint8_t piece);

  // 269: Citizens' poll
  virtual void PollCitizens();

  // 270: Water level and terrain generation
  virtual void UpdateWaterTiles(int16_t x, int16_t y);
  virtual void SetWaterLevel(int32_t level);
  virtual void RaiseWaterLevel();
  virtual void LowerWaterLevel();
  virtual void CarveCreek(int16_t x, int16_t y, int32_t steps);
  virtual void LimitSlopes();
  virtual void LimitSlopeAt(int16_t x, int16_t y);
  virtual void UpdateTileTerrain(int16_t x, int16_t y);
  virtual void SmoothAltitudeBlock(int16_t x, int16_t y);
  virtual void PlantForests(int32_t clusters);
  virtual void SeedHeightField(int32_t range);
  virtual void MakeHeightField(int32_t step, int32_t mask);
  virtual uint16_t GetAltitudeSafe(int16_t x, int16_t y);
  virtual void SmoothTerrain();
  virtual void MakeCoast(int32_t level);
  virtual void MakeRiver(int32_t level);
  virtual void MarkSaltWater();

  // 287: Edge-link marker
  virtual void MarkTile(int16_t x, int16_t y, int32_t kind);

  // 288: Network placement and underground pieces
  virtual int32_t AddNetworkRun(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t owner);
  virtual void PlacePieceByKind(int16_t x, int16_t y, int32_t kind);
  virtual void PlaceRoad(int16_t x, int16_t y);
  virtual void FixRoad(int16_t x, int16_t y);
  virtual void PlacePipe(int16_t x, int16_t y);
  virtual void FixPipe(int16_t x, int16_t y);
  virtual void PlaceSubway(int16_t x, int16_t y);
  virtual void FixSubway(int16_t x, int16_t y);
  virtual void PlaceRail(int16_t x, int16_t y);
  virtual void FixRail(int16_t x, int16_t y);
  virtual void PlaceWire(int16_t x, int16_t y);
  virtual void FixWire(int16_t x, int16_t y);
  virtual int32_t GetDominantDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  virtual int32_t GetMinorDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  virtual void FixNetworkNeighbours(int16_t x, int16_t y);
  virtual void FixUnderNeighbours(int16_t x, int16_t y);

  // 304: Labels, micro records, building origin
  virtual void NoOp304();
  virtual void DeleteLabel(int32_t label);
  virtual int32_t CreateMicroRecord(int16_t x, int16_t y, uint8_t tile);
  virtual void InitMicroRecord(int32_t record, uint8_t tile, int16_t x, int16_t y);
  virtual void RunMicroPass();
  virtual int32_t FindMicroRecordTile(int32_t record);
  virtual int32_t GetBuildingOrigin(int16_t* x, int16_t* y, uint8_t tile);

  // 311: Reserved
  virtual uint16_t Reserved311();
  virtual int32_t Reserved312();
  virtual void Reserved313();
  virtual void Reserved314();
  virtual void Reserved315();
  virtual uint16_t Reserved316();
  virtual uint16_t Reserved317();
  virtual uint16_t Reserved318();

  // 319: Terrain generation
  virtual void GenerateTerrain(int32_t coast, int32_t river, int32_t hills, int32_t water, int32_t trees);

  // 320: Bridges
  virtual int32_t CheckBridge(BridgeRecord* record);
  virtual int32_t BuildBridge(BridgeRecord* record);
  virtual int32_t BuildHighwayBridge(BridgeRecord* record);
  virtual int32_t CheckHighwayBridge(BridgeRecord* record);

  // 324: Derived values
  virtual int32_t GetDerivedValue(int32_t kind);

  // 325: Layer lifecycle. CreateLayers and InitNewCity return 0 when a block
  // cannot be had; the city then has no layers.
  virtual int32_t CreateLayers();
  // Virtual, yet it cannot be left to the destructor where a derived class has its own version:
  // inside ~CCity a virtual call reaches only the CCity body. That is why the owner calls it while
  // the object is still whole.
  virtual void FreeLayers();
  virtual int32_t InitNewCity();
  virtual int32_t CreateGraphs();

  // 329: Zone growth steps
  virtual void ZoneGrowStep(int16_t x, int16_t y, int32_t density, int32_t kind);
  virtual int32_t DevelopZone(int16_t x, int16_t y, uint8_t tile, int32_t zone);
  virtual void ClearBigBuildingTile(int16_t x, int16_t y);
  virtual void PlaceZoneBuilding(int16_t x, int16_t y, int32_t density, int32_t zone);
  virtual void AbandonBuilding(int16_t x, int16_t y, int32_t density, int32_t variant);
  virtual void BreakUpBuilding(int16_t x, int16_t y);
  virtual int32_t CanJoinBuilding(int16_t x, int16_t y, int32_t height, int32_t zone, int32_t limit);
  virtual int32_t HasPowerNearby(int16_t x, int16_t y);
  virtual void PlaceChurch(int16_t x, int16_t y);

  // 338: Altitude and land editing, view-point mapping
  virtual void Reserved338();
  virtual int32_t EditHook339(int32_t, int32_t);
  virtual int32_t EditHook340(int32_t, int32_t, int32_t);
  virtual void SinkLandPointsRandom(int32_t count, const int16_t* points);
  virtual void Reserved342();
  virtual int32_t RaiseLand(int16_t x, int16_t y, uint8_t owner);
  virtual int32_t RaiseLandPoints(int32_t count, const int16_t* points);
  virtual int32_t EditHook345(int32_t, int32_t);
  virtual int32_t RaiseStep(int16_t x, int16_t y, uint8_t owner);
  virtual int32_t LowerLand(int16_t x, int16_t y, uint8_t owner);
  virtual int32_t LowerLandPoints(int32_t count, const int16_t* points);
  virtual void Reserved349();
  virtual void Reserved350();
  virtual int32_t NoHigherNeighbour(int16_t x, int16_t y);
  virtual int32_t NoLowerNeighbour(int16_t x, int16_t y);
  virtual void RaiseTileAndNeighbours(int16_t x, int16_t y);
  virtual void LowerTileAndNeighbours(int16_t x, int16_t y);
  virtual void RaiseTile(int16_t x, int16_t y);
  virtual void LowerTile(int16_t x, int16_t y);
  virtual int32_t PointToTileZoom0(int32_t px, int32_t py, int16_t* x, int16_t* y);
  virtual int32_t PointToTileZoom1(int32_t px, int32_t py, int16_t* x, int16_t* y);
  virtual int32_t PointToTileZoom2(int32_t px, int32_t py, int16_t* x, int16_t* y);
  virtual int16_t GetSurfaceHeight(int16_t x, int16_t y);
  virtual void SpreadAltitude(int16_t x, int16_t y);
  virtual int32_t GetStepDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

  // 363: Road access, traffic trips and traffic decay
  virtual int32_t FindTransportTile(int16_t x, int16_t y);
  virtual int32_t SpawnTraffic(int16_t x, int16_t y, int32_t zone, int32_t density, int32_t length);
  virtual void DecayTraffic();

  // 366: Water, power, multi-map pass and overlays
  virtual void UpdateWater();
  virtual void FloodWater(int16_t x, int16_t y);
  virtual void UpdatePower();
  virtual void FloodPower(int16_t x, int16_t y);
  virtual void UpdateMaps();
  // The four overlay functions take any row array, for example the one from GetPoliceRows. Such an
  // array carries neither the width of its layer nor its changed flag, so caller and callee have
  // to agree on which layer is meant.
  virtual void AddOverlayCellOwned(uint8_t** rows, int16_t x, int16_t y, int32_t delta, uint8_t owner, int32_t kind);
  virtual void AddOverlayCell(uint8_t** rows, int16_t x, int16_t y, int32_t delta);
  virtual void SpreadOverlayOwned(uint8_t** rows, int16_t x, int16_t y, int32_t value, uint8_t owner, int32_t kind);
  virtual void SpreadOverlay(uint8_t** rows, int16_t x, int16_t y, int32_t value);

  // 375: Zoning
  virtual int32_t ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t owner);

  // 376: Disasters
  virtual int32_t Earthquake();
  virtual int32_t StartFire();
  virtual int32_t StartFlood();
  virtual int32_t StartHurricane();
  virtual void StartSpill(int16_t x, int16_t y);
  virtual int32_t BurnTile(int16_t x, int16_t y, int32_t force);
  virtual void SpreadDisaster(int16_t x, int16_t y, int32_t height);
  virtual int32_t UpdateDisaster();
  virtual void DemolishBuilding(int16_t x, int16_t y, int32_t mode);
  virtual void DemolishTile(int16_t x, int16_t y);

  // 386: Single-player city file reader
  virtual int32_t LoadCityFile(std::FILE* file, const char* path);
  virtual int32_t ReadFileBytes(std::FILE* file, uint32_t n, void* destination);
  virtual int32_t ReadChunkData(std::FILE* file, uint32_t n, void* destination, uint32_t size);
  virtual int32_t SkipBytes(std::FILE* file, uint32_t n);
  virtual int32_t ReadFileHeader(std::FILE* file, const char* path, uint32_t* formSize, int32_t testOldFormat);
  virtual int32_t ReadMiscChunk(std::FILE* file, uint32_t n);
  virtual void ComputeGraphMaxima();
  virtual int32_t AllocReadBuffer();
  virtual void FixLabels();
  virtual void ClearLabels();
  virtual int32_t IsOldCityFile(const char* path);
  virtual void AfterCityLoad();
  virtual void SwapLongs(uint32_t* data, uint32_t n);
  virtual void SwapMicroRecords(FiveWordRecord* records, uint32_t n);

  // 400: Rotation
  virtual void RotateMap(int32_t* count);
  virtual void RotateSmallMaps();

  // 402: Reserved
  virtual void Reserved402();
  virtual void Reserved403();
  virtual void Reserved404(int16_t x, int16_t y);
  virtual void Reserved405();

  // 406: Band checksums. VerifyBandChecksums takes a whole received table of
  // 456 bytes and returns the validation block (pairs in its own order).
  virtual uint8_t* GetChecksumTable();
  virtual BandList* VerifyBandChecksums(const uint8_t* received);
  virtual uint8_t* ComputeBandChecksum(const uint8_t* data, int32_t width, int32_t height, int32_t elementSize, int32_t bands, uint8_t* output);
  virtual void ComputeChecksums();

  // 410: Tunnel builder
  virtual int32_t BuildTunnel(int16_t x, int16_t y, uint8_t owner);

  // 411: Empty
  virtual void NoOp411();
  virtual void NoOp412();

  // 413: Network runs
  virtual int32_t BeginPieceRun(NetworkRun* run);
  virtual int32_t NextPieceInRun(NetworkRun* run);
  virtual int32_t CanRunEnter(NetworkRun* run, int16_t x, int16_t y);
  virtual int32_t BeginHighwayRun(NetworkRun* run);
  virtual int32_t NextHighwayStep(NetworkRun* run);

  // ---- Non-virtual operations ----

  // 1 when the tile lies on the outermost row or column of the map.
  static int32_t IsEdgeCell(int32_t x, int32_t y) { return x == 0 || y == 0 || x == kMapSize - 1 || y == kMapSize - 1; }

  // Of the editing families (bodies beside their virtual operations).
  int32_t Demolish(int16_t x, int16_t y, int32_t underground, int32_t mode);
  void FindBuildingAnchor(int16_t* x, int16_t* y);
  void PlaceLabel(int16_t x, int16_t y, const char* text);
  int32_t AddHighwayRun(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner);
  int32_t PlaceOnRamp(int16_t x, int16_t y, uint8_t owner);

  // Removes and destroys every contract one of whose terms names the player.
  void RemovePlayerContracts(uint8_t player);
  // Appends the contract unless an equal one (players, kinds, amounts) is
  // listed; true when the list took it, false when it stays with the caller.
  bool AddContract(CContract* contract);
  // Removes the first contract matching a 20-byte contract record (either
  // order of its sides), then runs the census; 1, or 0 when none matches.
  int32_t RemoveContract(const uint8_t* record);
  // Gives access to the live list, not a copy. The city owns the contracts in it, so an entry
  // taken out by hand has to be destroyed by whoever took it, and an iterator held across
  // RemoveContract or RemovePlayerContracts may no longer be valid.
  std::list<CContract*>* GetContracts() { return m_pContracts; }

  // Writes one received band (the 258-byte body of a band message: map, band,
  // 256 bytes) into its layer. False, changing nothing, for a body that is too
  // short or names a map or band outside the band table.
  bool ApplyMapBand(const uint8_t* body, size_t length);

  // Named shared blocks are called tag + name ("SharedMemoryCity", "BitsMap",
  // ...). The tag is empty in the programs; tests set one of their own.
  void SetSharedBlockTag(std::string tag) { m_sharedTag = std::move(tag); }
  // Plain concatenation with no separator: the tag "T1_" and the name "BitsMap" give "T1_BitsMap".
  // Two processes reach the same block only if their tags are equal. Changing the tag later
  // affects new names only, not blocks already obtained.
  std::string SharedBlockName(const char* name) const { return m_sharedTag + name; }
  // The pointer is lent, and null as long as no shared block has been mapped.
  uint8_t* GetSharedCityBlock() const { return m_pSharedCity; }

  // Further helpers of the editing families.
  int32_t CheckHighwaySite(int16_t x, int16_t y, uint8_t* piece);
  void PlaceHighwayBlock(int16_t x, int16_t y);
  void FixHighwayBlock(int16_t x, int16_t y);
  void PrepareNetworkTerrain(int16_t x, int16_t y);
  int32_t LowerStep(int16_t x, int16_t y, uint8_t owner);
  void UpdateTerrainAround(int16_t x, int16_t y);
  int32_t GetHigherNeighbourMask(int16_t x, int16_t y);
  void FixWaterEdge(int16_t x, int16_t y);
  int32_t FindFreeLabel();
  void ClearTextIndexAt(int16_t x, int16_t y);
  uint16_t ScaledCitySize(int16_t cap, int16_t divisor);

  // One layer stands for all of them. This holds because BuildLayers leaves the city with no
  // layers at all when a block cannot be had, so the tile layer is never present beside missing
  // companions that should have been created with it.
  bool HasLayers() const { return m_tile.Present(); }
  // The bytes of band map 0..11 (11: the altitude words), null without layers.
  uint8_t* BandLayer(int map);

  // One entry of the index of micro-record buildings, ordered by kind only, so
  // entries of one kind keep their insertion order.
  struct MicroIndexEntry {
    // The only field that takes part in the ordering. Changing it in a stored entry would break
    // the multiset, whose elements are const for that reason; take the entry out and insert it
    // again.
    int32_t kind;
    int16_t x;
    int16_t y;
    // Entries of one kind are equal to the multiset whatever their x and y. A lookup with any
    // coordinates finds the whole group, and erasing by value removes every building of that kind.
    // To drop a single building, walk equal_range, compare x and y, and erase by iterator.
    bool operator<(const MicroIndexEntry& other) const { return kind < other.kind; }
  };

  // Where BuildLayers takes the blocks that a server keeps in named shared
  // memory; null from Provide is a failure.
  class NamedBlockProvider {
   public:
    // Has to return a block of at least the requested number of bytes, since the layer's rows are
    // spread over all of it.
    virtual uint8_t* Provide(const char* name, size_t bytes) = 0;

   protected:
    // Protected and not virtual, so nobody can delete a provider through this interface.
    // BuildLayers only borrows it, and the caller keeps it alive for the call.
    ~NamedBlockProvider() = default;
  };

  // ---- City state. The passes of the engine work on these fields directly. ----
  uint32_t m_bDisastersEnabled = 1;
  uint32_t m_nLastError = 0;
  int32_t m_changedRect[4] = {};
  // Entry e starts at byte e * 25. Text index 1 belongs to entry 0, so a map label with text index
  // 3 is entry 2 and starts at byte 50. Only the first 50 entries belong to map labels.
  char* m_pLabels = nullptr;  // 256 entries of 25 bytes
  FiveWordRecord* m_pMicroRecords = nullptr;
  BudgetTable m_budget;
  std::list<CContract*>* m_pContracts = nullptr;  // owns its contracts
  uint32_t m_nProposedOrdinances = 0;
  uint8_t* m_pSharedCity = nullptr;  // the "SharedMemoryCity" block
  int32_t m_nVotes[kVoteCounters] = {};
  char* m_pName = nullptr;  // 33 bytes
  uint32_t m_nTotalA[kPollCategories] = {};
  uint32_t m_nTotalB[kPollCategories] = {};
  uint32_t m_nCounter = 0;
  int16_t m_nDemand[kDemandValues] = {};
  uint16_t m_nInventionYear[kInventions] = {};
  uint32_t m_nValueA = 0;
  uint32_t m_nValueC = 0;
  uint32_t m_nPopulation = 0;
  uint32_t m_nSubwayCount = 0;
  uint32_t m_nStat[kCityStats] = {};
  uint32_t m_nValueI = 0;
  uint16_t m_nStartYear = 1900;
  uint16_t m_nMonth = 0;
  uint16_t m_nSeason = 0;
  uint16_t m_nYearsElapsed = 0;
  uint16_t m_nGrowthLevel = 0;
  uint32_t m_nValueD = 0;
  uint32_t m_nValueE = 0;
  uint32_t m_nValueF = 0;
  uint32_t m_nValueG = 0;
  uint32_t m_nValueH = 0;
  uint32_t m_nSimValue[4] = {};
  uint32_t m_nSavedValue[3] = {};
  uint32_t m_bWaterTreated = 0;
  uint32_t m_nValueM = 0;
  uint8_t m_nDisasterRiskA = 150;
  uint8_t m_nWind = 10;
  uint8_t m_nHumidity = 15;
  uint8_t m_nDisasterRiskB = 4;
  uint32_t m_nPollValue[4] = {};
  // The entries point into one shared block, so they may not be freed one by one: the block is
  // released as a whole, and all rows become invalid with it.
  uint32_t* m_pGraph[kGraphSeries] = {};  // rows of one 3328-byte block
  uint32_t* m_pGraphMax = nullptr;        // 16 maxima

  // Each layer is only a set of row pointers; the cells live in separate blocks. A 64-wide byte
  // layer needs 4096 bytes, a 32-wide one 1024 and a 128-wide one 16384, while the 16-bit layers
  // need 32768. Valid coordinates run from 0 to the layer's own width minus one.
  CityLayer<uint8_t, 64> m_traffic;
  CityLayer<uint8_t, 64> m_pollution;
  CityLayer<uint8_t, 64> m_landValue;
  CityLayer<uint8_t, 64> m_crime;
  CityLayer<uint8_t, 32> m_police;
  CityLayer<uint8_t, 32> m_fire;
  CityLayer<uint8_t, 32> m_popDensity;
  CityLayer<uint8_t, 32> m_growth;  // 127 means no growth
  CityLayer<uint8_t, 128> m_bits;
  CityLayer<uint8_t, 128> m_tile;
  CityLayer<uint8_t, 128> m_owner;
  // Two values share the byte: the zone in the low four bits and the face in the high four.
  CityLayer<uint8_t, 128> m_zone;
  CityLayer<uint8_t, 128> m_terrain;
  CityLayer<uint8_t, 128> m_under;
  CityLayer<uint8_t, 128> m_textIndex;
  CityLayer<uint16_t, 128> m_altitude;
  // One byte per cell although its accessors pass 16-bit values, so only the low eight bits of a
  // value are stored.
  CityLayer<uint8_t, 128> m_extra;
  CityLayer<uint16_t, 128> m_tmap;
  CityLayer<uint8_t, 128> m_thing;  // client program only

  NeighbourTable m_neighbours;
  // Indexed by ChangedFlag. One flag stands for a whole layer: it tells that something was
  // written, not where, and not that the value really differs.
  uint32_t m_bChanged[kChangedFlagCount] = {};
  uint32_t m_nDisastersStarted = 0;
  uint32_t m_nDisastersRequested = 0;
  uint32_t m_nDisasterX = 0;
  uint32_t m_nDisasterY = 0;
  uint16_t m_nLastRunDirection = 0;
  uint8_t* m_pChecksums = nullptr;     // 912 bytes; the band table is the first 456
  BandList* m_pValidation = nullptr;  // 916 bytes
  CSimulator* m_pSimulator = nullptr;
  CPlayer* m_pActingPlayer = nullptr;
  uint32_t m_nTileCount[kTileIds] = {};
  uint32_t* m_pEconomyA = nullptr;  // 9 values, 8 used
  uint32_t* m_pEconomyB = nullptr;  // 3 values
  uint32_t m_nEconomy[6] = {7, 0, 10000000, 0, 0, 0};
  uint32_t m_nEconomyTable[kEconomyTables][kEconomyTableLength] = {};
  uint32_t m_nGrowthFactor[3] = {};
  uint32_t m_nValueN = 0;
  uint32_t m_nPowerLoad = 0;
  uint32_t m_nWaterLoad = 0;
  uint32_t m_nEdgeLinkCount[2] = {};
  uint32_t m_nMicroPassValue = 0;
  uint32_t m_bSharedLayers = 0;
  // With 256 entries any value of a tile byte is a valid index, so a lookup needs no range test.
  uint32_t* m_pMicroKind = nullptr;  // 256 entries, by tile id
  // Buildings grouped by kind, each group in insertion order. Comparison ignores the position, so
  // the notes on MicroIndexEntry apply to every search and removal.
  std::multiset<MicroIndexEntry> m_microIndex;
  uint16_t m_nLastRunY = 0;
  uint16_t m_nLastRunX = 0;

 protected:
  // The allocation of CreateLayers. Blocks that a server keeps in named shared
  // memory come from provider (null: everything on the heap). 1, or 0 when a
  // block could not be had (the city is then left without layers).
  int32_t BuildLayers(NamedBlockProvider* provider);
  // Steps 2 to 11 of InitNewCity: everything after the layers exist.
  void ResetNewCity();

 private:
  uint8_t* HeapBlock(size_t bytes);
  uint8_t* Block(NamedBlockProvider* provider, const char* name, size_t bytes);

  // Dropping an entry frees its block, and destroying the city frees whatever is left. Layer rows
  // are plain pointers and do not notice, so detach the layers that point into a block before
  // letting it go.
  std::list<std::unique_ptr<uint8_t[]>> m_ownedBlocks;
  std::string m_sharedTag;

 protected:
  // The owning side of a shared mapping. As the last member declared it is destroyed first, before
  // the tag and the heap blocks, so nothing that runs while those are released may still read
  // through the mapping.
  std::unique_ptr<plat::SharedMemory> m_sharedCityView;
};

// The accessors of single cells, defined here so that the passes that call
// them at every tile inline them: they are final, so a call through a CCity
// binds directly.
inline uint8_t** CCity::GetTrafficRows() { return m_traffic.rows; }
inline uint8_t** CCity::GetPollutionRows() { return m_pollution.rows; }
inline uint8_t** CCity::GetLandValueRows() { return m_landValue.rows; }
inline uint8_t** CCity::GetCrimeRows() { return m_crime.rows; }
inline uint8_t** CCity::GetPoliceRows() { return m_police.rows; }
inline uint8_t** CCity::GetFireRows() { return m_fire.rows; }
inline uint8_t** CCity::GetPopDensityRows() { return m_popDensity.rows; }
inline uint8_t** CCity::GetGrowthRows() { return m_growth.rows; }
inline uint8_t** CCity::GetBitsRows() { return m_bits.rows; }
inline uint8_t** CCity::GetTileRows() { return m_tile.rows; }
inline uint8_t** CCity::GetOwnerRows() { return m_owner.rows; }
inline uint8_t** CCity::GetZoneByteRows() { return m_zone.rows; }
inline uint8_t** CCity::GetTerrainRows() { return m_terrain.rows; }
inline uint8_t** CCity::GetUnderRows() { return m_under.rows; }
inline uint8_t** CCity::GetTextIndexRows() { return m_textIndex.rows; }
inline uint16_t** CCity::GetTMapRows() { return m_tmap.rows; }
inline uint16_t** CCity::GetAltitudeRows() { return m_altitude.rows; }
inline uint8_t** CCity::GetExtraRows() { return m_extra.rows; }
// No test of the coordinates or of the layer: an x outside 0..127 reads past the row array, and
// without layers the row is null. Callers check IsOnMap and HasLayers first. The other plain cell
// getters here work the same way.
inline uint8_t CCity::GetTile(int16_t x, int16_t y) { return m_tile.rows[x][y]; }
inline uint8_t CCity::GetOwner(int16_t x, int16_t y) { return m_owner.rows[x][y]; }
inline uint8_t CCity::GetZoneByte(int16_t x, int16_t y) { return m_zone.rows[x][y]; }
inline uint8_t CCity::GetTerrain(int16_t x, int16_t y) { return m_terrain.rows[x][y]; }
// Returns the selected bits in place, not 0 or 1. With a mask of several bits a nonzero result
// means that at least one is set; to ask for all of them compare with the mask. The byte 0x54
// tested with 0x05 gives 0x04.
inline uint8_t CCity::TestBits(int16_t x, int16_t y, uint8_t mask) { return static_cast<uint8_t>(m_bits.rows[x][y] & mask); }
inline uint16_t CCity::GetTMap(int16_t x, int16_t y) { return m_tmap.rows[x][y]; }
// This layer has no changed flag, so code that depends on new values has to be told in another
// way.
inline void CCity::SetTMap(int16_t x, int16_t y, uint16_t value) { m_tmap.rows[x][y] = value; }
// Yields 0 or 8, so test it for nonzero and do not compare it with 1.
inline uint8_t CCity::IsMarked(int16_t x, int16_t y) { return TestBits(x, y, kBitVisited); }
// Goes through SetBitsMask, so marking a tile off the map does nothing, while marking one on the
// map also raises the changed flag of the bits layer.
inline void CCity::SetMarked(int16_t x, int16_t y) { SetBitsMask(x, y, kBitVisited); }
inline void CCity::ClearMarked(int16_t x, int16_t y) { ClearBitsMask(x, y, kBitVisited); }
// Yields 0 or 0x40, so it should be tested for nonzero.
inline uint8_t CCity::IsPowered(int16_t x, int16_t y) { return TestBits(x, y, kBitPowered); }
inline uint8_t CCity::GetTileId(int16_t x, int16_t y) { return GetTile(x, y); }
// Drops the face bits: a zone byte of 0x93 gives zone 3, while GetFace returns 0x90 for the same
// cell.
inline uint8_t CCity::GetZone(int16_t x, int16_t y) { return static_cast<uint8_t>(m_zone.rows[x][y] & 0x0F); }
inline void CCity::SetBitsMask(int16_t x, int16_t y, uint8_t mask) {
  // Tiles off the map are ignored without any report, so a pass can set bits on all neighbours of
  // an edge tile without testing each one. Only the coordinates are checked; the layer itself has
  // to exist.
  if (!IsOnMap(x, y)) return;
  m_bits.rows[x][y] = static_cast<uint8_t>(m_bits.rows[x][y] | mask);
  m_bChanged[kBitsChanged] = 1;
}
// Clears just the bits in mask and keeps the rest: 0xD4 with mask 0x40 becomes 0x94. The flag goes
// up even when the bits were already clear.
inline void CCity::ClearBitsMask(int16_t x, int16_t y, uint8_t mask) {
  if (!IsOnMap(x, y)) return;
  m_bits.rows[x][y] = static_cast<uint8_t>(m_bits.rows[x][y] & ~mask);
  m_bChanged[kBitsChanged] = 1;
}
// The mask 5 is kBitWater | kBitSalt. A result of 4 means that water is set and salt is not, so
// 0x54 is fresh water: 0x54 & 5 = 4.
inline int32_t CCity::IsFreshWater(int16_t x, int16_t y) { return TestBits(x, y, 5) == 4 ? 1 : 0; }
// Needs both bits: 0x55 & 5 = 5 is salt water. A tile with only the salt bit gives 1 and is
// neither fresh nor salt water.
inline int32_t CCity::IsSaltWater(int16_t x, int16_t y) { return TestBits(x, y, 5) == 5 ? 1 : 0; }
// Coordinates are cells of the 64-wide layer, 0..63. A map tile's own x of 64 or more would
// already lie beyond the row array.
inline uint8_t CCity::GetTraffic(int16_t x, int16_t y) { return m_traffic.rows[x][y]; }
inline uint8_t CCity::GetPollution(int16_t x, int16_t y) { return m_pollution.rows[x][y]; }
inline uint8_t CCity::GetLandValue(int16_t x, int16_t y) { return m_landValue.rows[x][y]; }
inline uint8_t CCity::GetCrime(int16_t x, int16_t y) { return m_crime.rows[x][y]; }
// A 32-wide layer, as are fire, population density and growth: both coordinates have to be in
// 0..31.
inline uint8_t CCity::GetPolice(int16_t x, int16_t y) { return m_police.rows[x][y]; }
inline uint8_t CCity::GetFire(int16_t x, int16_t y) { return m_fire.rows[x][y]; }
inline uint8_t CCity::GetPopDensity(int16_t x, int16_t y) { return m_popDensity.rows[x][y]; }
inline uint8_t CCity::GetGrowth(int16_t x, int16_t y) { return m_growth.rows[x][y]; }
inline uint8_t CCity::GetBits(int16_t x, int16_t y) { return m_bits.rows[x][y]; }
inline uint8_t CCity::GetUnder(int16_t x, int16_t y) { return m_under.rows[x][y]; }
inline uint8_t CCity::GetTextIndex(int16_t x, int16_t y) { return m_textIndex.rows[x][y]; }
inline uint16_t CCity::GetExtraCell(int16_t x, int16_t y) { return m_extra.rows[x][y]; }
// Wraps at 65536, so adding 0xFFFF takes one away. No changed flag is raised, as with SetTMap.
inline void CCity::AddTMap(int16_t x, int16_t y, uint16_t amount) { m_tmap.rows[x][y] = static_cast<uint16_t>(m_tmap.rows[x][y] + amount); }
// The pattern of the flagged setters that follow: store the cell, then raise the layer's flag,
// even if the value was already there. Neither the coordinates nor the layer are checked.
inline void CCity::SetTraffic(int16_t x, int16_t y, uint8_t value) {
  m_traffic.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kTrafficChanged] = 1;
}
// The sum is cut to eight bits and wraps instead of stopping at 255: 250 + 10 becomes 4. A caller
// that wants a ceiling has to apply it first. The amount is unsigned, so to subtract n pass 256 -
// n: 20 + 246 = 266 becomes 10. The other byte-layer Add functions behave alike.
inline void CCity::AddTraffic(int16_t x, int16_t y, uint8_t amount) {
  m_traffic.rows[x][y] = static_cast<uint8_t>(m_traffic.rows[x][y] + amount);
  m_bChanged[kTrafficChanged] = 1;
}
inline void CCity::SetPollution(int16_t x, int16_t y, uint8_t value) {
  m_pollution.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kPollutionChanged] = 1;
}
inline void CCity::AddPollution(int16_t x, int16_t y, uint8_t amount) {
  m_pollution.rows[x][y] = static_cast<uint8_t>(m_pollution.rows[x][y] + amount);
  m_bChanged[kPollutionChanged] = 1;
}
inline void CCity::SetLandValue(int16_t x, int16_t y, uint8_t value) {
  m_landValue.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kLandValueChanged] = 1;
}
inline void CCity::AddLandValue(int16_t x, int16_t y, uint8_t amount) {
  m_landValue.rows[x][y] = static_cast<uint8_t>(m_landValue.rows[x][y] + amount);
  m_bChanged[kLandValueChanged] = 1;
}
inline void CCity::SetCrime(int16_t x, int16_t y, uint8_t value) {
  m_crime.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kCrimeChanged] = 1;
}
inline void CCity::AddCrime(int16_t x, int16_t y, uint8_t amount) {
  m_crime.rows[x][y] = static_cast<uint8_t>(m_crime.rows[x][y] + amount);
  m_bChanged[kCrimeChanged] = 1;
}
inline void CCity::SetPolice(int16_t x, int16_t y, uint8_t value) {
  m_police.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kPoliceChanged] = 1;
}
inline void CCity::AddPolice(int16_t x, int16_t y, uint8_t amount) {
  m_police.rows[x][y] = static_cast<uint8_t>(m_police.rows[x][y] + amount);
  m_bChanged[kPoliceChanged] = 1;
}
inline void CCity::SetFire(int16_t x, int16_t y, uint8_t value) {
  m_fire.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kFireChanged] = 1;
}
inline void CCity::AddFire(int16_t x, int16_t y, uint8_t amount) {
  m_fire.rows[x][y] = static_cast<uint8_t>(m_fire.rows[x][y] + amount);
  m_bChanged[kFireChanged] = 1;
}
inline void CCity::SetPopDensity(int16_t x, int16_t y, uint8_t value) {
  m_popDensity.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kPopDensityChanged] = 1;
}
inline void CCity::AddPopDensity(int16_t x, int16_t y, uint8_t amount) {
  m_popDensity.rows[x][y] = static_cast<uint8_t>(m_popDensity.rows[x][y] + amount);
  m_bChanged[kPopDensityChanged] = 1;
}
// The layer is stored as unsigned bytes with 127 as the neutral value, so a cell without growth is
// written as 127, not 0.
inline void CCity::SetGrowth(int16_t x, int16_t y, uint8_t value) {
  m_growth.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kGrowthChanged] = 1;
}
// Moving below the neutral value relies on the wrap: 127 + 255 = 382 becomes 126. No stop is
// applied at either end of the byte.
inline void CCity::AddGrowth(int16_t x, int16_t y, uint8_t amount) {
  m_growth.rows[x][y] = static_cast<uint8_t>(m_growth.rows[x][y] + amount);
  m_bChanged[kGrowthChanged] = 1;
}
// Changes the tile layer alone. Zone, owner and bits of the cell, the counts in m_nTileCount and
// the entries of m_microIndex stay as they are, so a caller that replaces a building has to see to
// those as well.
inline void CCity::SetTile(int16_t x, int16_t y, uint8_t value) {
  m_tile.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kTileChanged] = 1;
}
inline void CCity::AddTile(int16_t x, int16_t y, uint8_t amount) {
  m_tile.rows[x][y] = static_cast<uint8_t>(m_tile.rows[x][y] + amount);
  m_bChanged[kTileChanged] = 1;
}
// Stores directly and does not pass through SetOwnerCell, so an override of that function does not
// see this write.
inline void CCity::SetOwner(int16_t x, int16_t y, uint8_t value) {
  m_owner.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kOwnerChanged] = 1;
}
inline void CCity::AddOwner(int16_t x, int16_t y, uint8_t amount) {
  m_owner.rows[x][y] = static_cast<uint8_t>(m_owner.rows[x][y] + amount);
  m_bChanged[kOwnerChanged] = 1;
}
// Replaces zone and face together. To change only the zone, carry the high four bits over: 0x93
// with new zone 5 has to be written as 0x95.
inline void CCity::SetZoneByte(int16_t x, int16_t y, uint8_t value) {
  m_zone.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kZoneChanged] = 1;
}
// Works on the whole byte, so an overflow of the zone half carries into the face half: 0x9F + 1
// gives 0xA0.
inline void CCity::AddZoneByte(int16_t x, int16_t y, uint8_t amount) {
  m_zone.rows[x][y] = static_cast<uint8_t>(m_zone.rows[x][y] + amount);
  m_bChanged[kZoneChanged] = 1;
}
inline void CCity::SetTerrain(int16_t x, int16_t y, uint8_t value) {
  m_terrain.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kTerrainChanged] = 1;
}
inline void CCity::AddTerrain(int16_t x, int16_t y, uint8_t amount) {
  m_terrain.rows[x][y] = static_cast<uint8_t>(m_terrain.rows[x][y] + amount);
  m_bChanged[kTerrainChanged] = 1;
}
inline void CCity::SetUnder(int16_t x, int16_t y, uint8_t value) {
  m_under.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kUnderChanged] = 1;
}
inline void CCity::AddUnder(int16_t x, int16_t y, uint8_t amount) {
  m_under.rows[x][y] = static_cast<uint8_t>(m_under.rows[x][y] + amount);
  m_bChanged[kUnderChanged] = 1;
}
// The cell has room for one reference, be it a label, a micro record or a moving object, and the
// new value replaces whatever was there. The label text or record that the old value pointed to is
// not touched.
inline void CCity::SetTextIndex(int16_t x, int16_t y, uint8_t value) {
  m_textIndex.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kTextIndexChanged] = 1;
}
// The number decides what the cell refers to, so an addition can cross from one range into
// another: 50 + 1 = 51 turns the last label into the first micro record.
inline void CCity::AddTextIndex(int16_t x, int16_t y, uint8_t amount) {
  m_textIndex.rows[x][y] = static_cast<uint8_t>(m_textIndex.rows[x][y] + amount);
  m_bChanged[kTextIndexChanged] = 1;
}
// Overwrites land height, water height, extra field and flag at once. To set land height 7 in
// 0x00C5 and keep the rest, write (0x00C5 & ~kAltLandMask) | 7 = 0x00C7.
inline void CCity::SetAltitudeWord(int16_t x, int16_t y, uint16_t value) {
  m_altitude.rows[x][y] = static_cast<uint16_t>(value);
  m_bChanged[kAltitudeChanged] = 1;
}
// Adds to the word as one number. Adding 0x20 raises the water height by one, but a field that
// overflows carries into the next: 0x001F + 1 = 0x0020 turns land 31 into land 0 with water 1.
inline void CCity::AddAltitudeWord(int16_t x, int16_t y, uint16_t amount) {
  m_altitude.rows[x][y] = static_cast<uint16_t>(m_altitude.rows[x][y] + amount);
  m_bChanged[kAltitudeChanged] = 1;
}
// Keeps the low eight bits only: 0x0134 is stored as 0x34, and GetExtraCell then returns 0x0034.
inline void CCity::SetExtraCell(int16_t x, int16_t y, uint16_t value) {
  m_extra.rows[x][y] = static_cast<uint8_t>(value);
  m_bChanged[kExtraChanged] = 1;
}
// The sum is cut to a byte as well: 200 + 100 = 300 is stored as 44.
inline void CCity::AddExtraCell(int16_t x, int16_t y, uint16_t amount) {
  m_extra.rows[x][y] = static_cast<uint8_t>(m_extra.rows[x][y] + amount);
  m_bChanged[kExtraChanged] = 1;
}
// Yields 0 or 4 and does not tell fresh water from salt water.
inline uint8_t CCity::IsWater(int16_t x, int16_t y) { return TestBits(x, y, kBitWater); }
// Leaves the salt bit as it is, so a tile that already carries it becomes salt water. To make
// fresh water, clear kBitSalt too.
inline void CCity::SetWater(int16_t x, int16_t y) { SetBitsMask(x, y, kBitWater); }
// A salt bit may stay behind; IsSaltWater still answers 0 then, because it asks for both bits. If
// water is set again later, the tile is salt water once more.
inline void CCity::ClearWater(int16_t x, int16_t y) { ClearBitsMask(x, y, kBitWater); }
inline void CCity::SetPowered(int16_t x, int16_t y) { SetBitsMask(x, y, kBitPowered); }
inline void CCity::ClearPowered(int16_t x, int16_t y) { ClearBitsMask(x, y, kBitPowered); }
// Valid only where the layer has been attached, which is in the client program. Elsewhere the row
// pointers are null, and this function does not test for that.
inline uint8_t CCity::GetThing(int16_t x, int16_t y) { return m_thing.rows[x][y]; }
// No changed flag belongs to this layer, so none is raised.
inline void CCity::SetThing(int16_t x, int16_t y, uint8_t value) { m_thing.rows[x][y] = value; }
// Replaces all eight flags at once, including power, water and the visited mark. Unlike
// SetBitsMask it checks no coordinates and leaves kBitsChanged alone, so a caller that wants the
// change noticed calls SetBitsChanged.
inline void CCity::SetBits(int16_t x, int16_t y, uint8_t value) { m_bits.rows[x][y] = value; }
// The bits stay in their high position and are not shifted down, so results are multiples of 0x10
// from 0x00 to 0xF0, and comparisons need constants in that form.
inline uint8_t CCity::GetFace(int16_t x, int16_t y) { return static_cast<uint8_t>(m_zone.rows[x][y] & 0xF0); }
// The whole byte is the piece number, with no flag bits to mask off, so this equals GetUnder.
inline uint8_t CCity::GetUnderPiece(int16_t x, int16_t y) { return GetUnder(x, y); }

