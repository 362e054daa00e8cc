// The single-player city file reader: an IFF "FORM" of type "QVDH" whose
// chunks fill the layers and values of a new city. Numbers are big-endian.
// Every length from the file is bounded before anything is read for it, and
// Terrain and Under cells are kept inside the rotation tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/city.h"
#include "engine/city_file.h"
#include "platform/byte_io.h"

namespace {

// Reads a saved city into a CCity. LoadCityFile checks the header, then walks the chunks in file
// order and sends each by its four-letter id to a layer, to the MISC values or to a decoder of its
// own. The message, cycle and rotation are shared through the variables here, which each load
// resets; ReadMiscChunk fills the last two. A step that returns 0 ends the load. Only after the
// last chunk are cells bounded, derived values rebuilt, labels unpacked, the map turned and the
// water levels set, in that order.
std::string g_message;
uint32_t g_cycle = 0;
// MISC value 2: quarter turns to undo after the read.
uint32_t g_rotation = 0;

constexpr uint32_t kMiscValues = 1200;
// Size of the MISC chunk after decoding: 1200 values of four bytes, 4800 bytes.
constexpr uint32_t kMiscBytes = kMiscValues * 4;
constexpr uint32_t kMiscVersion = 290;
constexpr uint32_t kAltitudeBytes = 32768;
constexpr uint32_t kMicroFileBytes = kMicroRecords * 8;
constexpr uint32_t kThingBytes = 480;
constexpr uint32_t kGraphBytes = kGraphSeries * kGraphPoints * 4;
constexpr uint32_t kLabelBytes = kLabelEntries * kLabelEntrySize;
// The older format is recognised by this exact file size alone; see IsOldCityFile.
constexpr uint32_t kOldFormatSize = 27248;
constexpr uint32_t kMaxNameChunk = 4096;
constexpr uint8_t kLabelMaxLength = 23;


// Compares exactly four bytes, because ids in the file have no terminator.
bool Is(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

void Fail(const std::string& text) { g_message = text; }

// Largest compressed body that can still decode to size bytes: every control
// byte produces at least one byte, so more than twice the output is malformed.
uint32_t MaxPackedBody(uint32_t size) { return 2 * size + 256; }

bool IsRoadPiece(uint8_t tile) {
  return (tile >= 29 && tile <= 43) || (tile >= 63 && tile <= 70) || tile == 75 || tile == 76 ||
         (tile >= 93 && tile <= 96);
}

}  // namespace

const std::string& CityFileMessage() { return g_message; }
uint32_t CityFileCycle() { return g_cycle; }

int32_t CCity::ReadFileBytes(std::FILE* file, uint32_t n, void* destination) {
  // An empty chunk may pass a null pointer from an empty vector, so a read of zero bytes succeeds
  // without touching file or destination.
  if (n == 0) return 1;
  return std::fread(destination, 1, n, file) == n ? 1 : 0;
}

// Reads and discards instead of seeking, because a seek past the end can succeed and would hide a
// truncated file.
int32_t CCity::SkipBytes(std::FILE* file, uint32_t n) {
  uint8_t buffer[4096];
  while (n > 0) {
    const uint32_t step = std::min<uint32_t>(n, sizeof(buffer));
    if (std::fread(buffer, 1, step, file) != step) return 0;
    n -= step;
  }
  return 1;
}

// Decodes a run-length body. A control byte with the high bit set repeats the next byte (c & 0x7F)
// + 1 times; otherwise c literal bytes follow. For example 03 0A 0B 0C 84 00 gives 0A 0B 0C and
// then five zeros, since 0x84 holds 4.
int32_t CCity::ReadChunkData(std::FILE* file, uint32_t n, void* destination, uint32_t size) {
  if (n > MaxPackedBody(size)) {
    Fail("Failed Decompression in CompGameRead");
    return 0;
  }
  std::vector<uint8_t> in(n);
  if (!ReadFileBytes(file, n, in.data())) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t pos = 0;
  uint32_t made = 0;
  while (pos < n && made < size) {
    const uint8_t c = in[pos++];
    if (c & 0x80) {
      if (pos >= n) {
        // Putting pos past n makes the test after the loop fail, so both kinds of broken input end
        // in the same error.
        pos = n + 1;  // the run's byte is missing
        break;
      }
      const uint8_t value = in[pos++];
      // A run that crosses the end of the destination is cut to the room left, though its input
      // bytes are still consumed.
      const uint32_t count = std::min<uint32_t>((c & 0x7F) + 1u, size - made);
      std::memset(out + made, value, count);
      made += count;
    } else {
      // Since pos never exceeds n here, the subtraction cannot wrap.
      if (c > n - pos) {
        pos = n + 1;  // asks for more than remains
        break;
      }
      const uint32_t count = std::min<uint32_t>(c, size - made);
      std::memcpy(out + made, in.data() + pos, count);
      made += count;
      pos += c;
    }
  }
  // Success means that the input was used up exactly, not that the destination was filled. Input
  // left over after a full output is an error; a short output passes and leaves the rest of the
  // destination as it was.
  if (pos != n) {
    Fail("Failed Decompression in CompGameRead");
    return 0;
  }
  return 1;
}

int32_t CCity::IsOldCityFile(const char* path) {
  if (path == nullptr) return 0;
  // Opens a second handle by path, so the caller's position in its own file does not move.
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  return size == long(kOldFormatSize) ? 1 : 0;
}

int32_t CCity::ReadFileHeader(std::FILE* file, const char* path, uint32_t* formSize, int32_t testOldFormat) {
  uint8_t word[4];
  if (!ReadFileBytes(file, 4, word)) {
    Fail("Error Reading File");
    return 0;
  }
  if (!Is(word, "FORM")) {
    // An old-format file fails without setting a message, which lets the caller tell it apart from
    // a file that is no city at all.
    if (testOldFormat && IsOldCityFile(path)) return 0;
    Fail("This is not an IFF File");
    return 0;
  }
  if (!ReadFileBytes(file, 4, word)) {
    Fail("Error Reading File");
    return 0;
  }
  *formSize = bytes::LoadBE32(word);
  if (!ReadFileBytes(file, 4, word)) {
    Fail("Error Reading File");
    return 0;
  }
  if (!Is(word, "QVDH")) {
    Fail("This is not a Tessalt File");
    return 0;
  }
  return 1;
}

// ReadChunkData allocates its own input buffer on each call, so there is nothing to prepare and
// this reports success.
int32_t CCity::AllocReadBuffer() { return 1; }

// n counts bytes, not values. Each value is replaced in place by its native form.
void CCity::SwapLongs(uint32_t* data, uint32_t n) {
  for (uint32_t i = 0; i < n / 4; ++i) data[i] = bytes::LoadBE32(reinterpret_cast<const uint8_t*>(&data[i]));
}

void CCity::SwapMicroRecords(FiveWordRecord* records, uint32_t n) {
  // In the file each record is {u8, u8, u16, u16, u16}: swap the three words.
  auto* bytes = reinterpret_cast<uint8_t*>(records);
  // n counts bytes here too, and a trailing partial record is left alone. The swap puts the low
  // byte first, as LoadCityFile expects: 01 2C becomes 2C 01, which it assembles to 300.
  for (uint32_t r = 0; r + 8 <= n; r += 8) {
    for (uint32_t w = 2; w < 8; w += 2) std::swap(bytes[r + w], bytes[r + w + 1]);
  }
}

int32_t CCity::ReadMiscChunk(std::FILE* file, uint32_t n) {
  // The vector starts zeroed, so values beyond the end of a short chunk read as 0.
  std::vector<uint32_t> v(kMiscValues);
  if (!ReadChunkData(file, n, v.data(), kMiscBytes)) return 0;
  SwapLongs(v.data(), kMiscBytes);
  // Tested before any value is handed to the city, so a file of another version changes nothing
  // through this method.
  if (v[0] != kMiscVersion) {
    Fail("Unable To Load. Old File Version = \r\n" + std::to_string(v[0]));
    return 0;
  }
  g_rotation = v[2];
  SetStartYear(uint16_t(v[3]));
  // A month is 25 cycles: a stored 1234 becomes 1225.
  g_cycle = v[4] - v[4] % 25;
  SetCityValueA(v[5]);
  SetCityValueC(v[6]);
  SetGrowthLevel(uint16_t(v[8]));
  m_nValueN = v[9];
  m_nSimValue[2] = v[10];
  m_nSimValue[3] = v[11];
  m_nSimValue[1] = v[12];
  m_nSimValue[0] = v[13];
  m_nPollValue[0] = v[14];
  m_nValueM = v[16];
  m_nPollValue[1] = v[17];
  m_nPollValue[2] = v[18];
  m_nPollValue[3] = v[19];
  m_nEconomy[2] = v[20];
  m_nEconomy[3] = v[21];
  m_nEconomy[0] = v[22];
  m_nEconomy[1] = v[23];
  m_nDisasterRiskA = uint8_t(v[24]);
  m_nWind = uint8_t(v[25]);
  m_nHumidity = uint8_t(v[26]);
  m_nDisasterRiskB = uint8_t(v[27]);
  for (int i = 0; i < kEconomyTableLength; ++i) {
    // The tables are interleaved in the file, three values to an entry: table 1, entry 4 is value
    // 31 + 12 + 1 = 44.
    for (int r = 0; r < kEconomyTables; ++r) m_nEconomyTable[r][i] = v[size_t(31 + 3 * i + r)];
  }
  for (int i = 0; i < kEconomyModuleValues; ++i) {
    // Three values belong to each module, with the budget rate in the middle: module 2 uses values
    // 97, 98 and 99.
    g_nEconomyA[i] = v[size_t(91 + 3 * i)];
    m_budget.m_rates[i] = int16_t(v[size_t(92 + 3 * i)]);
    g_nEconomyB[i] = v[size_t(93 + 3 * i)];
  }
  for (int i = 0; i < kTileIds; ++i) m_nTileCount[i] = v[size_t(124 + i)];
  if (m_pEconomyA != nullptr) {
    for (int i = 0; i < 8; ++i) m_pEconomyA[i] = v[size_t(380 + i)];
  }
  for (int i = 0; i < kCityStats; ++i) SetCityStat(i, v[size_t(388 + i)]);
  for (int i = 0; i < kNeighbours; ++i) {
    const size_t at = size_t(438 + 4 * i);
    SetNeighbourWord(i, uint16_t(v[at]));
    SetNeighbourPopulation(i, int16_t(v[at + 1]));
    SetNeighbourValueA(i, int16_t(v[at + 2]));
    SetNeighbourValueB(i, int16_t(v[at + 3]));
    char name[kCityNameBlock] = {};
    // The name the city already holds decides here, not the file: an empty one becomes "Ocean",
    // and any other is looked up again by the file's first word for that neighbour.
    if (GetNeighbourName(i)[0] == 0) {
      std::strcpy(name, "Ocean");
    } else {
      GetNeighbourCityName(name, kNeighbourNameTable, int32_t(v[at]));
    }
    SetNeighbourName(i, name);
  }
  for (int i = 0; i < kDemandValues; ++i) SetDemand(i, int16_t(v[size_t(454 + i)]));
  for (int i = 0; i < kInventions; ++i) SetInventionYear(i, uint16_t(v[size_t(462 + i)]));
  for (int row = 0; row < kBudgetRows; ++row) {
    // A row takes 27 values: three fields, then an A and B pair for each month. Row 1 starts at
    // 506, so its month 2 is at 513 and 514.
    const size_t at = size_t(479 + 27 * row);
    SetBudgetFieldA(row, v[at]);
    SetBudgetFieldB(row, v[at + 1]);
    SetBudgetFieldC(row, v[at + 2]);
    for (int m = 0; m < kBudgetMonths; ++m) {
      SetBudgetMonthA(row, m, v[at + 3 + 2 * size_t(m)]);
      SetBudgetMonthB(row, m, v[at + 4 + 2 * size_t(m)]);
    }
  }
  // The minimum is taken unsigned, so a huge stored value becomes 31 and cannot turn into a
  // negative level.
  g_nSeaLevel = int32_t(std::min<uint32_t>(v[912], 31));
  g_bCoast = v[913];
  g_bRiver = v[914];
  SetCityFlags(v[1000]);
  SetCityValueB(v[1018]);
  m_bDisastersEnabled = v[1024];
  SetCityValueD(v[1030]);
  SetCityValueE(v[1031]);
  SetPopulation(v[1035]);
  m_nSavedValue[1] = v[1036];
  m_nSavedValue[0] = v[1037];
  m_nSavedValue[2] = v[1039];
  m_bWaterTreated = v[1043];
  return 1;
}

void CCity::ComputeGraphMaxima() {
  // Lowest maximum for each series. A flat or empty graph keeps a scale above zero: series 8 stays
  // at 100 until a point exceeds that.
  static const uint32_t kFloor[kGraphSeries] = {1, 1, 1, 1, 1, 1, 1, 1, 100, 100, 150, 90, 15, 1, 1, 15};
  if (m_pGraph[0] == nullptr || m_pGraphMax == nullptr) return;
  for (int s = 0; s < kGraphSeries; ++s) {
    uint32_t top = kFloor[s];
    for (int i = 0; i < kGraphPoints; ++i) top = std::max(top, m_pGraph[s][i]);
    m_pGraphMax[s] = top;
  }
  // Series 1 to 3 take over the maximum of series 0, which replaces the ones just found for them.
  for (int s = 1; s <= 3; ++s) m_pGraphMax[s] = m_pGraphMax[0];
}

// Turns the file's labels, a length byte followed by text, into zero-terminated text one entry
// lower: entry 5 holding 3 and "Abc" becomes "Abc" in entry 4. It must run once per load, because
// a second pass would take first letters for lengths.
void CCity::FixLabels() {
  if (m_pLabels == nullptr) return;
  // Going upwards matters: entry i - 1 has already been read when entry i is written over it.
  for (int i = 1; i < kLabelEntries; ++i) {
    char* from = m_pLabels + i * kLabelEntrySize;
    char* to = from - kLabelEntrySize;
    // The length byte comes from the file, so it is capped before it sizes a copy.
    const uint8_t length = std::min<uint8_t>(uint8_t(from[0]), kLabelMaxLength);
    char text[kLabelEntrySize] = {};
    std::memcpy(text, from + 1, length);
    std::memset(to, 0, kLabelEntrySize);
    std::memcpy(to, text, length);
  }
  // Nothing moves into the last entry, which would otherwise keep its length byte form.
  std::memset(m_pLabels + (kLabelEntries - 1) * kLabelEntrySize, 0, kLabelEntrySize);
}

void CCity::ClearLabels() {
  if (m_pLabels != nullptr) std::memset(m_pLabels, 0, kLabelBytes);
}

void CCity::AfterCityLoad() {
  // The road link count is not read from the file but recounted from the marked cells that hold a
  // road tile. Slot 0 is not touched here.
  m_nEdgeLinkCount[1] = 0;
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      if (m_textIndex.rows[x][y] == EDGE_LINK_MARK && IsRoadPiece(m_tile.rows[x][y])) ++m_nEdgeLinkCount[1];
    }
  }
  SetCityValueF(0);
  SetCityValueG(0);
  SetCityValueH(0);
  UpdatePower();
  UpdateWater();
  uint32_t sum = 0;
  // The number of stats to add up is a value from the file, so it is capped at the size of the
  // table.
  const uint32_t stats = std::min<uint32_t>(GetCityValueC(), kCityStats);
  for (uint32_t i = 0; i < stats; ++i) sum += GetCityStat(int32_t(i));
  SetCityValueI(sum);
  if (m_tmap.Present()) std::memset(m_tmap.Block(), 0, m_tmap.kBytes);
  // Removes the visited mark that the file's bits may carry, in every cell.
  for (size_t i = 0; i < m_bits.kCells; ++i) m_bits.Block()[i] &= uint8_t(~kBitVisited);
}

int32_t CCity::LoadCityFile(std::FILE* file, const char* path) {
  g_message.clear();
  g_cycle = 0;
  g_rotation = 0;
  if (file == nullptr || !HasLayers()) return 0;
  uint32_t formSize = 0;
  if (!ReadFileHeader(file, path, &formSize, 1)) return 0;
  // Without this a file that has no CNAM chunk would keep the name of the former city.
  SetCityName("");

  struct LayerChunk {
    const char* id;
    uint8_t* block;
    uint32_t bytes;
  };
  // Chunks that decode straight into memory, with the size that bounds each. An entry whose block
  // is null does not match below, and its chunk is skipped like an unknown one. XGRP fills all
  // series from m_pGraph[0] on, so they must lie in one contiguous block.
  const LayerChunk layers[] = {
      {"XTER", m_terrain.Block(), uint32_t(m_terrain.kBytes)},
      {"XBLD", m_tile.Block(), uint32_t(m_tile.kBytes)},
      {"XZON", m_zone.Block(), uint32_t(m_zone.kBytes)},
      {"XUND", m_under.Block(), uint32_t(m_under.kBytes)},
      {"XTXT", m_textIndex.Block(), uint32_t(m_textIndex.kBytes)},
      {"XBIT", m_bits.Block(), uint32_t(m_bits.kBytes)},
      {"XLAB", reinterpret_cast<uint8_t*>(m_pLabels), kLabelBytes},
      {"XTRF", m_traffic.Block(), uint32_t(m_traffic.kBytes)},
      {"XPLT", m_pollution.Block(), uint32_t(m_pollution.kBytes)},
      {"XVAL", m_landValue.Block(), uint32_t(m_landValue.kBytes)},
      {"XCRM", m_crime.Block(), uint32_t(m_crime.kBytes)},
      {"XPLC", m_police.Block(), uint32_t(m_police.kBytes)},
      {"XFIR", m_fire.Block(), uint32_t(m_fire.kBytes)},
      {"XPOP", m_popDensity.Block(), uint32_t(m_popDensity.kBytes)},
      {"XROG", m_growth.Block(), uint32_t(m_growth.kBytes)},
      {"XGRP", reinterpret_cast<uint8_t*>(m_pGraph[0]), kGraphBytes},
  };

  bool labelsRead = false;
  // The FORM size includes the four-byte type that ReadFileHeader has already consumed. 64 bits
  // keep the sum from wrapping on a huge chunk length.
  uint64_t used = 4;
  while (used < formSize) {
    uint8_t header[8];
    if (!ReadFileBytes(file, 8, header)) return 0;
    const uint32_t n = bytes::LoadBE32(header + 4);
    // The next header follows the body directly, with no pad byte after an odd length: a CNAM of
    // 33 bytes adds 41.
    used += 8 + uint64_t(n);
    const LayerChunk* layer = nullptr;
    for (const LayerChunk& l : layers) {
      if (Is(header, l.id)) layer = &l;
    }
    if (layer != nullptr && layer->block != nullptr) {
      if (!ReadChunkData(file, n, layer->block, layer->bytes)) return 0;
      if (Is(header, "XLAB")) labelsRead = true;
      if (Is(header, "XGRP")) SwapLongs(m_pGraph[0], kGraphBytes);
    } else if (Is(header, "MISC")) {
      if (!ReadMiscChunk(file, n)) return 0;
    } else if (Is(header, "ALTM")) {
      // The altitude layer is stored uncompressed, so it bypasses ReadChunkData. Bytes beyond the
      // layer's size are skipped to keep the next header in step.
      const uint32_t stored = std::min(n, kAltitudeBytes);
      auto* words = reinterpret_cast<uint8_t*>(m_altitude.Block());
      if (!ReadFileBytes(file, stored, words)) return 0;
      for (uint32_t i = 0; i + 1 < stored; i += 2) std::swap(words[i], words[i + 1]);
      if (!SkipBytes(file, n - stored)) return 0;
    } else if (Is(header, "XMIC")) {
      std::vector<uint8_t> records(kMicroFileBytes);
      if (!ReadChunkData(file, n, records.data(), kMicroFileBytes)) return 0;
      SwapMicroRecords(reinterpret_cast<FiveWordRecord*>(records.data()), kMicroFileBytes);
      if (m_pMicroRecords != nullptr) {
        for (int r = 0; r < kMicroRecords; ++r) {
          const uint8_t* f = records.data() + 8 * r;
          FiveWordRecord& rec = m_pMicroRecords[r];
          // The fields are copied one by one, so the record's layout in memory need not match the
          // eight bytes in the file.
          rec.building = f[0];
          rec.third = f[1];
          rec.valueA = uint16_t(f[2] | (f[3] << 8));
          rec.valueB = uint16_t(f[4] | (f[5] << 8));
          rec.valueC = uint16_t(f[6] | (f[7] << 8));
        }
      }
    } else if (Is(header, "XTHG")) {
      std::vector<uint8_t> things(kThingBytes);
      // The contents are decoded and dropped, but a malformed chunk still fails the load.
      if (!ReadChunkData(file, n, things.data(), kThingBytes)) return 0;
    } else if (Is(header, "CNAM")) {
      if (n > kMaxNameChunk) return 0;
      // One spare zero byte terminates the text and keeps the buffer non-empty when n is 0.
      std::vector<uint8_t> text(n + 1, 0);
      if (!ReadFileBytes(file, n, text.data())) return 0;
      char name[kCityNameBlock] = {};
      // Byte 0 is not part of the name. Copying starts at byte 1 and stops at a zero byte, the end
      // of the chunk or kCityNameMax characters.
      for (uint32_t i = 1; i < n && i <= uint32_t(kCityNameMax) && text[i] != 0; ++i) name[i - 1] = char(text[i]);
      SetCityName(name);
    } else {
      if (!SkipBytes(file, n)) return 0;
    }
  }

  // Cells outside the rotation tables would index past them.
  for (size_t i = 0; i < m_terrain.kCells; ++i) {
    if (m_terrain.Block()[i] >= kTerrainCodes) m_terrain.Block()[i] = 0;
    if (m_under.Block()[i] >= kUnderPieces) m_under.Block()[i] = 0;
  }

  AfterCityLoad();
  UpdateMonthly();
  ComputeGraphMaxima();
  if (labelsRead) {
    FixLabels();
  } else {
    ClearLabels();
  }
  // Only the remainder matters, as four quarter turns restore the map: a stored 7 means three
  // turns.
  int32_t turns = int32_t(g_rotation % 4);
  // RotateMap lowers the count by one a turn; never more than three turns.
  for (int i = 0; i < 4 && turns != 0; ++i) RotateMap(&turns);
  for (int16_t x = 0; x < kMapSize; ++x) {
    // Done last, so that the sea level is what every cell is given after the rotation.
    for (int16_t y = 0; y < kMapSize; ++y) SetWaterHeight(x, y, uint16_t(g_nSeaLevel));
  }
  return 1;
}
