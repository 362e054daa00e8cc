// Construction, the layer lifecycle and a new city.
#include "engine/city.h"
#include "engine/city_layers.h"

#include <algorithm>
#include <cstring>

#include "engine/contract.h"
#include "engine/misc/string_table.h"
#include "engine/random.h"
#include "platform/shared_memory.h"

int32_t g_nSeaLevel = 4;
uint32_t g_nEconomyA[kEconomyModuleValues] = {};
uint32_t g_nEconomyB[kEconomyModuleValues] = {};
int32_t g_nOriginVariant = 0;
uint32_t g_bCoast = 0;
uint32_t g_bRiver = 0;

const uint16_t kInventionTable[kInventions] = {1940, 1950, 1980, 1970, 2020, 2050, 1920, 1920, 1910,
                                               1900, 1925, 1980, 1990, 2040, 2090, 2140, 2190};

// In each entry the first number is the sum of the second numbers before it (64 + 4 = 68, 72 + 64
// = 136), so resizing one entry moves all that follow.
const BandMap kBandMapTable[kBandMaps] = {
    {0, 16, 256},   {16, 16, 256},  {32, 16, 256},  {48, 16, 256},  {64, 4, 256},   {68, 4, 256},
    {72, 64, 256},  {136, 64, 256}, {200, 64, 256}, {264, 64, 256}, {328, 64, 256}, {392, 64, 512},
};

namespace {

// Not owned: it points to a caller's table or to the static one in LoadNeighbourCityNames. While
// it is null, names come out empty.
const StringTable* g_neighbourNames = nullptr;

// Micro-record kind by tile id.
struct MicroKind {
  uint8_t tile;
  uint32_t kind;
};
// BuildLayers spreads these pairs into an array indexed by tile id; ids not listed keep kind 0.
constexpr MicroKind kMicroKinds[] = {{248, 9}, {223, 3}, {221, 1}, {222, 2}, {237, 10}};

}  // namespace

// The pointer is kept, not the contents, so the table must outlive its use here.
void SetNeighbourNameTable(const StringTable* table) { g_neighbourNames = table; }

bool LoadNeighbourCityNames(const std::string& path, std::string* error) {
  static StringTable names;
  // Loading into a temporary means a failed load leaves the earlier names in use.
  StringTable loaded;
  if (!loaded.LoadFile(path, error)) return false;
  names = std::move(loaded);
  g_neighbourNames = &names;
  return true;
}

void GetNeighbourCityName(char* buffer, uint32_t table, int32_t index) {
  // Clearing comes before the checks, so a refused lookup gives an empty name. The buffer must
  // hold kCityNameBlock bytes.
  std::memset(buffer, 0, kCityNameBlock);
  if (table != kNeighbourNameTable || index < 1 || index > kNeighbourNames || !g_neighbourNames) return;
  // The index counts from 1, so index 1 reads the id kFirstNeighbourNameId itself.
  const std::string& name = g_neighbourNames->Get(kFirstNeighbourNameId - 1 + static_cast<uint32_t>(index));
  std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), kCityNameMax));
}

CCity::CCity() {
  // Scalars start at their construction values through the member initialisers;
  // the module-wide values are reset here as every new city object does.
  g_nOriginVariant = 0;
  g_nSeaLevel = 4;
  // Each year starts 10 after its table entry: 1940 becomes 1950.
  for (int i = 0; i < kInventions; ++i) m_nInventionYear[i] = static_cast<uint16_t>(kInventionTable[i] + 10);
}

CCity::~CCity() { CCity::FreeLayers(); }

// Returns a zeroed block that m_ownedBlocks owns; the pointer is valid until FreeLayers clears
// that list.
uint8_t* CCity::HeapBlock(size_t bytes) {
  m_ownedBlocks.emplace_back(new uint8_t[bytes]());
  return m_ownedBlocks.back().get();
}

uint8_t* CCity::Block(NamedBlockProvider* provider, const char* name, size_t bytes) {
  // A provider's block is not added to m_ownedBlocks, so the city does not free it. It may arrive
  // with old contents, hence the clearing below.
  uint8_t* block = provider ? provider->Provide(name, bytes) : HeapBlock(bytes);
  if (block) std::memset(block, 0, bytes);
  return block;
}

int32_t CCity::CreateGraphs() {
  // All series share one block, each kGraphPoints long, so with 52 points series 2 starts at
  // element 104.
  uint32_t* block = reinterpret_cast<uint32_t*>(HeapBlock(sizeof(uint32_t) * kGraphSeries * kGraphPoints));
  m_pGraphMax = reinterpret_cast<uint32_t*>(HeapBlock(sizeof(uint32_t) * kGraphMaxima));
  for (int i = 0; i < kGraphSeries; ++i) {
    m_pGraph[i] = block + i * kGraphPoints;
    m_pGraphMax[i] = 1;
  }
  m_pGraphMax[8] = 100;
  m_pGraphMax[9] = 100;
  m_pGraphMax[11] = 150;
  m_pGraphMax[10] = 90;
  return 1;
}

// Builds everything on the heap when provider is null; otherwise the named blocks come from the
// provider and the rest from the heap. Existing layers are freed first, so pointers into them
// become invalid. Returns 0 with everything released if a named block cannot be had.
int32_t CCity::BuildLayers(NamedBlockProvider* provider) {
  if (HasLayers()) FreeLayers();
  m_pContracts = new std::list<CContract*>();
  m_microIndex.clear();
  m_pMicroKind = reinterpret_cast<uint32_t*>(HeapBlock(sizeof(uint32_t) * kTileIds));
  for (const MicroKind& k : kMicroKinds) m_pMicroKind[k.tile] = k.kind;
  CreateGraphs();
  m_bSharedLayers = provider ? 1 : 0;

  bool ok = true;
  auto take = [&](const char* name, size_t bytes) -> uint8_t* {
    // After the first failure no more blocks are requested and the remaining pointers become null,
    // so one test of ok after the last request is enough.
    if (!ok) return nullptr;
    uint8_t* block = Block(provider, name, bytes);
    if (!block) ok = false;
    return block;
  };
  m_pChecksums = take("CityCheckSum", kChecksumBlockSize);
  m_pValidation = reinterpret_cast<BandList*>(take("CityValidation", kValidationBlockSize));
  m_pName = reinterpret_cast<char*>(take("CityName", kCityNameBlock));
  for (const CityLayerEntry& layer : kCityLayers) {
    if (layer.blockName) layer.attach(*this, take(layer.blockName, layer.bytes));
  }
  m_pLabels = reinterpret_cast<char*>(take("LabelArray", kLabelEntries * kLabelEntrySize));
  m_pMicroRecords = reinterpret_cast<FiveWordRecord*>(take("MicroRecords", kMicroRecords * sizeof(FiveWordRecord)));
  if (!ok) {
    FreeLayers();
    return 0;
  }
  // Never shared: the Extra layer, the Thing layer (only a city without
  // named blocks has one) and the economy blocks.
  for (const CityLayerEntry& layer : kCityLayers) {
    // A layer marked onlyUnshared gets no block when there is a provider.
    if (!layer.blockName && (provider == nullptr || !layer.onlyUnshared)) {
      layer.attach(*this, HeapBlock(layer.bytes));
    }
  }
  m_pEconomyA = reinterpret_cast<uint32_t*>(HeapBlock(sizeof(uint32_t) * 9));
  m_pEconomyB = reinterpret_cast<uint32_t*>(HeapBlock(sizeof(uint32_t) * 3));
  return 1;
}

int32_t CCity::CreateLayers() { return BuildLayers(nullptr); }

// Also used to undo a half-finished BuildLayers, so it must accept null pointers and layers that
// were not attached.
void CCity::FreeLayers() {
  m_microIndex.clear();
  if (m_pContracts) {
    // The list holds plain pointers, so its contracts must be deleted before the list itself.
    for (CContract* contract : *m_pContracts) delete contract;
    delete m_pContracts;
    m_pContracts = nullptr;
  }
  // Every view is detached before m_ownedBlocks is cleared, so no member is left pointing into
  // freed memory.
  for (const CityLayerEntry& layer : kCityLayers) layer.attach(*this, nullptr);
  m_pLabels = nullptr;
  m_pMicroRecords = nullptr;
  m_pName = nullptr;
  m_pChecksums = nullptr;
  m_pValidation = nullptr;
  m_pEconomyA = nullptr;
  m_pEconomyB = nullptr;
  m_pMicroKind = nullptr;
  m_pGraphMax = nullptr;
  // The reference makes the loop null the array's own entries rather than copies.
  for (uint32_t*& row : m_pGraph) row = nullptr;
  m_ownedBlocks.clear();
  m_nEdgeLinkCount[0] = 0;
  m_nEdgeLinkCount[1] = 0;
}

int32_t CCity::InitNewCity() {
  // The layers must exist first, because ResetNewCity writes through them without checking.
  if (!CreateLayers()) return 0;
  ResetNewCity();
  return 1;
}

// Empties the city but keeps its terrain: some tile ids and the salt and water bits survive, while
// zones, underground, statistics and neighbours start afresh.
void CCity::ResetNewCity() {
  m_nGrowthLevel = 0;
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      const uint8_t tile = m_tile.rows[x][y];
      // Ids 6 to 12 stay; 5 and 13, like the rest outside that range, become 0.
      if (tile < 6 || tile > 12) m_tile.rows[x][y] = 0;
      m_zone.rows[x][y] = 0;
      m_under.rows[x][y] = 0;
      m_bits.rows[x][y] &= (kBitSalt | kBitWater);
    }
  }
  std::memset(m_nTileCount, 0, sizeof m_nTileCount);
  m_nEdgeLinkCount[0] = 0;
  m_nEdgeLinkCount[1] = 0;
  m_nSubwayCount = 0;
  m_nTileCount[0] = kMapTiles;
  for (int16_t x = 0; x < 64; ++x) {
    for (int16_t y = 0; y < 64; ++y) {
      SetPollution(x, y, 0);
      SetTraffic(x, y, 0);
      SetLandValue(x, y, 0);
      SetCrime(x, y, 0);
    }
  }
  for (int16_t x = 0; x < 32; ++x) {
    for (int16_t y = 0; y < 32; ++y) {
      SetPolice(x, y, 0);
      SetFire(x, y, 0);
      SetPopDensity(x, y, 0);
      SetGrowth(x, y, 127);
    }
  }
  m_nValueN = 0;
  std::memset(m_nSimValue, 0, sizeof m_nSimValue);
  m_nWaterLoad = 0;
  m_nPowerLoad = 0;
  m_nValueM = 0;
  m_nPopulation = 0;
  m_nEconomy[4] = 0;
  m_nEconomy[5] = 0;
  std::memset(m_nPollValue, 0, sizeof m_nPollValue);
  std::memset(m_nEconomyTable, 0, sizeof m_nEconomyTable);
  std::memset(m_pEconomyA, 0, sizeof(uint32_t) * 8);
  std::memset(m_pEconomyB, 0, sizeof(uint32_t) * 3);
  m_nDisasterRiskA = 150;
  m_nWind = 10;
  m_nHumidity = 15;
  m_nDisasterRiskB = 4;

  for (int i = 0; i < kNeighbours; ++i) {
    uint16_t index;
    bool taken;
    // Draws again until the index differs from those of earlier neighbours, so no name appears
    // twice. This can end only if there are at least as many names as neighbours.
    do {
      index = static_cast<uint16_t>(Rand(kNeighbourNames) + 1);
      taken = false;
      for (int j = 0; j < i; ++j) taken = taken || m_neighbours.m_nameIndex[j] == index;
    } while (taken);
    m_neighbours.m_nameIndex[i] = index;
    GetNeighbourCityName(m_neighbours.m_names[i], kNeighbourNameTable, index);
    uint32_t population = static_cast<uint32_t>(Rand(7400) + 100);
    // Keeps the lowest of three draws, which favours small neighbours: 5000, 900 and 3100 give
    // 900.
    for (int draw = 0; draw < 2; ++draw) population = std::min(population, static_cast<uint32_t>(Rand(7400) + 100));
    m_neighbours.m_population[i] = population;
    // Adding 1 keeps a draw of 0 from dividing by zero; population 900 with a draw of 1 gives 450.
    m_neighbours.m_valueA[i] = population / static_cast<uint32_t>(Rand(3) + 1);
    m_neighbours.m_valueB[i] = 0;
  }

  m_nDemand[0] = m_nDemand[1] = m_nDemand[2] = 0;
  // These two arrays are module-wide, so resetting one city clears them for any other city in the
  // process.
  std::memset(g_nEconomyA, 0, sizeof g_nEconomyA);
  std::memset(g_nEconomyB, 0, sizeof g_nEconomyB);
  std::memset(m_nStat, 0, sizeof m_nStat);
  m_nValueI = 0;
  m_nValueC = 0;
  m_budget.ResetRowsToDefaults();
  // ResetRowsToDefaults leaves the ordinance mask alone, so it is cleared separately.
  m_budget.m_nOrdinances = 0;
  std::memset(m_nSavedValue, 0, sizeof m_nSavedValue);
  m_bWaterTreated = 0;
  m_nValueF = m_nValueG = m_nValueH = 0;
  // Step 11's two module-wide values of the simulation and the economy belong
  // to those passes; they reset them where they live.
}
