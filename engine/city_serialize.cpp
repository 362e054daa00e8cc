// The city's section of a saved or transferred game. Every multi-byte value is
// little-endian. A read goes into a scratch image first and reaches the city
// only when the whole section was read and is well formed, so a short or
// malformed stream leaves the city as it was.
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/byte_order.h"
#include "engine/city.h"
#include "engine/city_layers.h"
#include "engine/contract.h"
#include "engine/stream.h"

namespace {

// Bytes of the section after the contracts.
constexpr uint32_t kTailBytes = 175680;

// Writes in the stream's byte order and remembers the first short write. After that Bytes skips
// further output, so callers can issue a long series of writes and test Ok once at the end. Its
// method names match those of StreamReader, which lets the Stream templates below serve both
// directions.
class StreamWriter {
 public:
  explicit StreamWriter(DataStream* stream) : m_stream(stream) {}
  void Bytes(const void* data, uint32_t n) {
    if (m_ok && m_stream->Write(data, n) != n) m_ok = false;
  }
  void U16(const uint16_t& v) {
    // The conversion goes into a local copy, so saving does not disturb the value held by the
    // city.
    const uint16_t le = byteorder::SwapShort(v);
    Bytes(&le, 2);
  }
  void I16(const int16_t& v) { U16(reinterpret_cast<const uint16_t&>(v)); }
  void U32(const uint32_t& v) {
    const uint32_t le = byteorder::SwapLong(v);
    Bytes(&le, 4);
  }
  void I32(const int32_t& v) { U32(reinterpret_cast<const uint32_t&>(v)); }
  void U16s(const uint16_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) U16(v[i]);
  }
  void I16s(const int16_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) I16(v[i]);
  }
  void U32s(const uint32_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) U32(v[i]);
  }
  bool Ok() const { return m_ok; }

 private:
  DataStream* m_stream;
  bool m_ok = true;
};

// The reading counterpart of StreamWriter, with the same sticky failure: after a short read or a
// call to Fail, later reads do nothing. A failed number read leaves its target unchanged, but a
// short raw read may have filled part of its buffer, which is why reads go into a CityImage.
class StreamReader {
 public:
  explicit StreamReader(DataStream* stream) : m_stream(stream) {}
  void Bytes(void* data, uint32_t n) {
    if (!m_ok) return;
    if (m_stream->Read(data, n) != n) {
      m_ok = false;
      return;
    }
    // Counts complete reads only, for the estimate in BytesLeftAtMost.
    m_consumed += n;
  }
  void U16(uint16_t& v) {
    uint16_t le = 0;
    Bytes(&le, 2);
    if (m_ok) v = byteorder::SwapShort(le);
  }
  void I16(int16_t& v) { U16(reinterpret_cast<uint16_t&>(v)); }
  void U32(uint32_t& v) {
    uint32_t le = 0;
    Bytes(&le, 4);
    if (m_ok) v = byteorder::SwapLong(le);
  }
  void I32(int32_t& v) { U32(reinterpret_cast<uint32_t&>(v)); }
  void U16s(uint16_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n && m_ok; ++i) U16(v[i]);
  }
  void I16s(int16_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n && m_ok; ++i) I16(v[i]);
  }
  void U32s(uint32_t* v, uint32_t n) {
    for (uint32_t i = 0; i < n && m_ok; ++i) U32(v[i]);
  }
  // Lets a caller reject content that was read in full but is not acceptable.
  void Fail() { m_ok = false; }
  bool Ok() const { return m_ok; }
  // An upper bound of what is left: the stream may have been read before the
  // city's section began.
  uint32_t BytesLeftAtMost() const {
    const uint32_t length = m_stream->Length();
    // The comparison keeps the unsigned subtraction from wrapping to a huge remainder.
    return length > m_consumed ? length - m_consumed : 0;
  }

 private:
  DataStream* m_stream;
  uint32_t m_consumed = 0;
  bool m_ok = true;
};

// Everything the section holds, with the city's own field names so that one
// description of the order serves the city (writing) and the image (reading).
struct CityImage {
  BudgetTable m_budget;
  NeighbourTable m_neighbours;
  // The image owns the contracts until ApplyImage hands them over, so a refused read frees those
  // already built.
  std::vector<std::unique_ptr<CContract>> contracts;
  // Needs room for more than kCityNameMax bytes, because ReadImage writes a terminator at that
  // index.
  char name[kCityNameBlock] = {};
  uint32_t m_nCounter = 0;
  int16_t m_nDemand[kDemandValues] = {};
  uint16_t m_nInventionYear[kInventions] = {};
  uint32_t m_nValueA = 0, m_nValueC = 0, m_nPopulation = 0;
  uint32_t m_nStat[kCityStats] = {};
  uint32_t m_nValueI = 0;
  uint16_t m_nStartYear = 0, m_nMonth = 0, m_nSeason = 0, m_nYearsElapsed = 0, m_nGrowthLevel = 0;
  // These arrays must hold at least the kLayerBytes of their stream slot, since StreamTail reads
  // that many bytes into them.
  uint8_t traffic[4096], pollution[4096], landValue[4096], crime[4096];
  uint8_t police[1024], fire[1024], popDensity[1024], growth[1024];
  uint8_t bits[16384], tile[16384], owner[16384], zone[16384], terrain[16384], under[16384], textIndex[16384];
  uint16_t altitude[16384];
  uint32_t m_nDisastersStarted = 0, m_nDisastersRequested = 0, m_nDisasterX = 0, m_nDisasterY = 0;
  uint32_t m_nTileCount[kTileIds] = {};
  uint32_t m_nEconomy[4] = {};
  uint32_t m_nEconomyTable[kEconomyTables][kEconomyTableLength] = {};
  int32_t seaLevel = 0;
  char labels[kMapLabels * kLabelEntrySize] = {};
  FiveWordRecord micro[kMicroRecords] = {};
  uint8_t m_nHumidity = 0, m_nWind = 0, m_nDisasterRiskA = 0, m_nDisasterRiskB = 0;
  uint32_t m_nEdgeLinkCount[2] = {};
  uint32_t m_nSubwayCount = 0;
  uint32_t m_nValueD = 0, m_nValueE = 0, m_nValueF = 0, m_nValueG = 0, m_nValueH = 0;
  uint32_t m_nSavedValue[3] = {};
  uint32_t m_bWaterTreated = 0;
  uint32_t economyA[kEconomyModuleValues] = {};
  uint32_t economyB[kEconomyModuleValues] = {};
  uint32_t graphMax[kGraphMaxima] = {};
  uint32_t graphs[kGraphSeries * kGraphPoints] = {};
};

// Where the tail's blocks live in a city or an image.
struct TailBlocks {
  char* name;
  uint8_t* layers[kStreamedByteLayers];  // Traffic .. TextIndex, in stream order
  uint16_t* altitude;
  int32_t* seaLevel;
  char* labels;
  FiveWordRecord* micro;
  uint32_t* economyA;
  uint32_t* economyB;
  uint32_t* graphMax;
  uint32_t* graphs;
};

// Sea level and both economy blocks are globals, not members, so loading one city replaces them
// for the whole program. The graphs are handed on as one run starting at m_pGraph[0], so the
// series must lie one after another in memory.
TailBlocks BlocksOf(CCity& c) {
  TailBlocks b{c.m_pName,
          {},
          c.m_altitude.Block(),
          &g_nSeaLevel,
          c.m_pLabels,
          c.m_pMicroRecords,
          g_nEconomyA,
          g_nEconomyB,
          c.m_pGraphMax,
          c.m_pGraph[0]};
  // A negative slot marks a layer that is not part of the stream.
  for (const CityLayerEntry& layer : kCityLayers) {
    if (layer.streamSlot >= 0) b.layers[layer.streamSlot] = layer.block(c);
  }
  return b;
}

// The layers are listed by position, so their order here must agree with the streamSlot numbers in
// kCityLayers; a mismatch would load one layer into another.
TailBlocks BlocksOf(CityImage& m) {
  return {m.name,
          {m.traffic, m.pollution, m.landValue, m.crime, m.police, m.fire, m.popDensity, m.growth, m.bits, m.tile,
           m.owner, m.zone, m.terrain, m.under, m.textIndex},
          m.altitude,
          &m.seaLevel,
          m.labels,
          m.micro,
          m.economyA,
          m.economyB,
          m.graphMax,
          m.graphs};
}

// Worked out at compile time from the same table that fills the city's slots, so sizes and
// pointers share one index.
constexpr std::array<uint32_t, kStreamedByteLayers> kLayerBytes = [] {
  std::array<uint32_t, kStreamedByteLayers> bytes{};
  for (const CityLayerEntry& layer : kCityLayers) {
    if (layer.streamSlot >= 0) bytes[size_t(layer.streamSlot)] = uint32_t(layer.bytes);
  }
  return bytes;
}();

// IO decides the direction: the same sequence of calls writes with a StreamWriter and reads with a
// StreamReader. The sequence is the saved layout, so reordering it makes existing saves
// unreadable.
template <class IO, class Budget>
void StreamBudget(IO& io, Budget& budget) {
  for (BudgetRecord& row : budget.m_rows) {
    io.U32s(row.monthA, kBudgetMonths);
    io.U32s(row.monthB, kBudgetMonths);
    io.U32(row.fieldA);
    io.U32(row.fieldB);
    io.U32(row.fieldC);
    io.U32(row.fieldD);
  }
  io.I16s(budget.m_rates, kBudgetRates);
  io.U32(budget.m_nOrdinances);
}

// The count comes first and must equal kNeighbours when reading, because the tables that follow
// have a fixed length.
template <class IO>
void StreamNeighbours(IO& io, NeighbourTable& n) {
  io.U32(n.m_nCount);
  if (n.m_nCount != kNeighbours) {
    // StreamWriter has no Fail, so the call has to be dropped at compile time for it; a plain if
    // would not build.
    if constexpr (std::is_same_v<IO, StreamReader>) io.Fail();
    return;
  }
  // The names travel without a guaranteed terminator; ReadImage adds one afterwards.
  for (auto& name : n.m_names) io.Bytes(name, kCityNameMax);
  io.U16s(n.m_nameIndex, kNeighbours);
  io.U32s(n.m_valueA, kNeighbours);
  io.U32s(n.m_population, kNeighbours);
  io.U32s(n.m_valueB, kNeighbours);
}

// BlocksOf picks the overload for a city or an image, and the shared member names do the rest. A
// new scalar has to be added to CityImage, here and in CopyScalars, and any change of size must
// also be made in kTailBytes, which ReadImage relies on. After a failure the remaining calls run
// through without effect.
template <class IO, class T>
void StreamTail(IO& io, T& t) {
  TailBlocks b = BlocksOf(t);
  io.Bytes(b.name, kCityNameMax);
  io.U32(t.m_nCounter);
  io.I16s(t.m_nDemand, kDemandValues);
  io.U16s(t.m_nInventionYear, kInventions);
  io.U32(t.m_nValueA);
  io.U32(t.m_nValueC);
  io.U32(t.m_nPopulation);
  io.U32s(t.m_nStat, kCityStats);
  io.U32(t.m_nValueI);
  io.U16(t.m_nStartYear);
  io.U16(t.m_nMonth);
  io.U16(t.m_nSeason);
  io.U16(t.m_nYearsElapsed);
  io.U16(t.m_nGrowthLevel);
  for (int i = 0; i < kStreamedByteLayers; ++i) io.Bytes(b.layers[i], kLayerBytes[i]);
  // Altitudes are 16-bit words and need byte-order conversion, so they cannot go through the byte
  // layers above.
  io.U16s(b.altitude, kMapTiles);
  io.U32(t.m_nDisastersStarted);
  io.U32(t.m_nDisastersRequested);
  io.U32(t.m_nDisasterX);
  io.U32(t.m_nDisasterY);
  io.U32s(t.m_nTileCount, kTileIds);
  io.U32s(t.m_nEconomy, 4);
  for (auto& table : t.m_nEconomyTable) io.U32s(table, kEconomyTableLength);
  io.I32(*b.seaLevel);
  io.Bytes(b.labels, kMapLabels * kLabelEntrySize);
  // Written field by field, 3 single bytes and 3 words, so a record takes 9 bytes in the stream
  // whatever its size and padding in memory.
  for (int i = 0; i < kMicroRecords; ++i) {
    FiveWordRecord& r = b.micro[i];
    io.Bytes(&r.building, 1);
    io.Bytes(&r.owner, 1);
    io.Bytes(&r.third, 1);
    io.U16(r.valueA);
    io.U16(r.valueB);
    io.U16(r.valueC);
  }
  io.Bytes(&t.m_nHumidity, 1);
  io.Bytes(&t.m_nWind, 1);
  io.Bytes(&t.m_nDisasterRiskA, 1);
  io.Bytes(&t.m_nDisasterRiskB, 1);
  io.U32(t.m_nEdgeLinkCount[0]);
  io.U32(t.m_nEdgeLinkCount[1]);
  io.U32(t.m_nSubwayCount);
  io.U32(t.m_nValueD);
  io.U32(t.m_nValueE);
  io.U32(t.m_nValueF);
  io.U32(t.m_nValueG);
  io.U32(t.m_nValueH);
  io.U32s(t.m_nSavedValue, 3);
  io.U32(t.m_bWaterTreated);
  io.U32s(b.economyA, kEconomyModuleValues);
  io.U32s(b.economyB, kEconomyModuleValues);
  io.U32s(b.graphMax, kGraphMaxima);
  io.U32s(b.graphs, kGraphSeries * kGraphPoints);
}

// Fills and checks the image without touching the city. Values that are refused end the read with
// false; others are pulled into range so that the load can go on.
bool ReadImage(StreamReader& in, CityImage& m) {
  StreamBudget(in, m.m_budget);
  StreamNeighbours(in, m.m_neighbours);
  if (!in.Ok()) return false;
  for (auto& name : m.m_neighbours.m_names) name[kCityNameMax] = 0;
  uint32_t count = 0;
  in.U32(count);
  if (!in.Ok()) return false;
  // Each contract takes 20 bytes and the tail follows them: a count that
  // cannot fit in what is left is refused before anything is made of it.
  const uint32_t left = in.BytesLeftAtMost();
  // The first test keeps left - kTailBytes from wrapping, and dividing avoids the overflow that
  // count * 20 could have. With 50 bytes to spare beyond the tail, 50 / 20 allows 2 contracts and
  // a count of 3 is refused.
  if (left < kTailBytes || count > (left - kTailBytes) / kContractRecordSize) return false;
  m.contracts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[kContractRecordSize];
    in.Bytes(record, kContractRecordSize);
    if (!in.Ok()) return false;
    m.contracts.push_back(std::make_unique<CContract>(record));
  }
  StreamTail(in, m);
  if (!in.Ok()) return false;
  // Values that later passes use as indexes or tile coordinates.
  if (m.m_nMonth > 11 || m.m_nSeason > 3 || m.seaLevel < 0 || m.seaLevel > 31 || m.m_nDisasterX >= kMapSize ||
      m.m_nDisasterY >= kMapSize)
    return false;
  m.name[kCityNameMax] = 0;
  // Ends each label entry at its last byte, so text that fills the entry loses its final character
  // instead of running into the next one.
  for (int i = 0; i < kMapLabels; ++i) m.labels[i * kLabelEntrySize + kLabelEntrySize - 1] = 0;
  // The economy draws from 25 times the federal rate and indexes its tables by the climate.
  if (m.m_nEconomy[0] < 1) m.m_nEconomy[0] = 1;
  // Holds the index to 0..3.
  if (m.m_nEconomy[1] > 3) m.m_nEconomy[1] = 3;
  // Cells outside what the rotation tables cover are kept inside them.
  for (uint8_t& v : m.terrain)
    if (v >= kTerrainCodes) v = kTerrainCodes - 1;
  for (uint8_t& v : m.under)
    if (v >= kUnderPieces) v = kUnderPieces - 1;
  return true;
}

// Copies the plain members that StreamTail reaches by name; the blocks behind TailBlocks are left
// to ApplyImage. The memcpy sizes come from the image's arrays, so the city's arrays need the same
// element type and length.
void CopyScalars(const CityImage& m, CCity& c) {
  c.m_nCounter = m.m_nCounter;
  std::memcpy(c.m_nDemand, m.m_nDemand, sizeof m.m_nDemand);
  std::memcpy(c.m_nInventionYear, m.m_nInventionYear, sizeof m.m_nInventionYear);
  c.m_nValueA = m.m_nValueA;
  c.m_nValueC = m.m_nValueC;
  c.m_nPopulation = m.m_nPopulation;
  std::memcpy(c.m_nStat, m.m_nStat, sizeof m.m_nStat);
  c.m_nValueI = m.m_nValueI;
  c.m_nStartYear = m.m_nStartYear;
  c.m_nMonth = m.m_nMonth;
  c.m_nSeason = m.m_nSeason;
  c.m_nYearsElapsed = m.m_nYearsElapsed;
  c.m_nGrowthLevel = m.m_nGrowthLevel;
  c.m_nDisastersStarted = m.m_nDisastersStarted;
  c.m_nDisastersRequested = m.m_nDisastersRequested;
  c.m_nDisasterX = m.m_nDisasterX;
  c.m_nDisasterY = m.m_nDisasterY;
  std::memcpy(c.m_nTileCount, m.m_nTileCount, sizeof m.m_nTileCount);
  std::memcpy(c.m_nEconomy, m.m_nEconomy, sizeof m.m_nEconomy);
  std::memcpy(c.m_nEconomyTable, m.m_nEconomyTable, sizeof m.m_nEconomyTable);
  c.m_nHumidity = m.m_nHumidity;
  c.m_nWind = m.m_nWind;
  c.m_nDisasterRiskA = m.m_nDisasterRiskA;
  c.m_nDisasterRiskB = m.m_nDisasterRiskB;
  c.m_nEdgeLinkCount[0] = m.m_nEdgeLinkCount[0];
  c.m_nEdgeLinkCount[1] = m.m_nEdgeLinkCount[1];
  c.m_nSubwayCount = m.m_nSubwayCount;
  c.m_nValueD = m.m_nValueD;
  c.m_nValueE = m.m_nValueE;
  c.m_nValueF = m.m_nValueF;
  c.m_nValueG = m.m_nValueG;
  c.m_nValueH = m.m_nValueH;
  std::memcpy(c.m_nSavedValue, m.m_nSavedValue, sizeof m.m_nSavedValue);
  c.m_bWaterTreated = m.m_bWaterTreated;
}

// Expects an image that ReadImage has accepted, since nothing is checked again here.
void ApplyImage(CityImage& m, CCity& c) {
  c.m_budget = m.m_budget;
  c.m_neighbours = m.m_neighbours;
  // Ownership is released only when AddContract accepts the contract. One that is refused stays
  // with its unique_ptr and is destroyed by the clear below.
  for (auto& contract : m.contracts)
    if (c.AddContract(contract.get())) contract.release();
  m.contracts.clear();
  CopyScalars(m, c);
  TailBlocks from = BlocksOf(m);
  TailBlocks to = BlocksOf(c);
  // Copies the whole block, which takes along the terminator that the stream does not carry.
  std::memcpy(to.name, from.name, kCityNameBlock);
  for (int i = 0; i < kStreamedByteLayers; ++i) std::memcpy(to.layers[i], from.layers[i], kLayerBytes[i]);
  // The size is taken from the image's array because sizeof on the TailBlocks pointer would give
  // the size of a pointer.
  std::memcpy(to.altitude, from.altitude, sizeof m.altitude);
  *to.seaLevel = *from.seaLevel;
  std::memcpy(to.labels, from.labels, sizeof m.labels);
  // Covers the same six fields that StreamTail streams; a field added there must be added here
  // too.
  for (int i = 0; i < kMicroRecords; ++i) {
    FiveWordRecord& r = to.micro[i];
    const FiveWordRecord& s = from.micro[i];
    r.building = s.building;
    r.owner = s.owner;
    r.third = s.third;
    r.valueA = s.valueA;
    r.valueB = s.valueB;
    r.valueC = s.valueC;
  }
  std::memcpy(to.economyA, from.economyA, sizeof m.economyA);
  std::memcpy(to.economyB, from.economyB, sizeof m.economyB);
  std::memcpy(to.graphMax, from.graphMax, sizeof m.graphMax);
  std::memcpy(to.graphs, from.graphs, sizeof m.graphs);
}

}  // namespace

// Returns 1 on success and 0 on failure, including a null stream or a city without its layers or
// contract list. A nonzero reading loads and zero saves. A save that fails partway leaves the
// bytes already written in the stream, so the caller must discard that output.
int32_t CCity::Serialize(int32_t reading, DataStream* stream) {
  if (!stream || !HasLayers() || !m_pContracts) return 0;
  if (!reading) {
    StreamWriter out(stream);
    StreamBudget(out, m_budget);
    StreamNeighbours(out, m_neighbours);
    // ReadImage needs this count before the records to know where the tail begins.
    out.U32(static_cast<uint32_t>(m_pContracts->size()));
    uint8_t record[kContractRecordSize];
    for (const CContract* contract : *m_pContracts) {
      contract->Flatten(record);
      out.Bytes(record, kContractRecordSize);
    }
    StreamTail(out, *this);
    return out.Ok() ? 1 : 0;
  }
  // Kept on the heap because the map layers alone take 167936 bytes, a heavy load for a stack
  // frame.
  auto image = std::make_unique<CityImage>();
  StreamReader in(stream);
  if (!ReadImage(in, *image)) return 0;
  ApplyImage(*image, *this);
  return 1;
}
