// The "SharedMemoryCity" block: a client city maps it read-only and copies it
// into its fields; the server city writes it (server_city.cpp).
#include <algorithm>
#include <cstring>

#include "engine/byte_order.h"
#include "engine/city.h"
#include "engine/shared_city_block.h"
#include "platform/shared_memory.h"

namespace {

// The offset need not be aligned for a uint32_t, because memcpy moves the bytes before SwapLong
// reorders them. Nothing here checks the offset, so it has to lie inside the mapped block.
uint32_t LoadU32(const uint8_t* block, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return byteorder::SwapLong(v);
}
uint16_t LoadU16(const uint8_t* block, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, block + offset, 2);
  return byteorder::SwapShort(v);
}
void LoadU32s(const uint8_t* block, uint32_t offset, uint32_t* values, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) values[i] = LoadU32(block, offset + 4 * i);
}

}  // namespace

// Drops the old view and pointer before opening, so a failed open leaves m_pSharedCity null and
// SyncSharedCity then copies nothing. The pointer is good only while m_sharedCityView holds the
// mapping.
int32_t CCity::MapSharedCity() {
  m_sharedCityView.reset();
  m_pSharedCity = nullptr;
  // The mirror only reads the server's block.
  m_sharedCityView = plat::SharedMemory::OpenReadOnly(SharedBlockName(shared_city::kBlockName), shared_city::kSize);
  if (!m_sharedCityView) return 0;
  m_pSharedCity = static_cast<uint8_t*>(m_sharedCityView->Data());
  return 1;
}

void CCity::SyncSharedCity() {
  const uint8_t* b = m_pSharedCity;
  if (!b) return;
  namespace o = shared_city;
  LoadU32s(b, o::kTotalA, m_nTotalA, kPollCategories);
  LoadU32s(b, o::kTotalB, m_nTotalB, kPollCategories);
  m_nCounter = LoadU32(b, o::kCounter);
  // The years are 16-bit values in the block, hence the stride of 2 where LoadU32s steps by 4.
  for (int i = 0; i < kInventions; ++i) m_nInventionYear[i] = LoadU16(b, o::kInventionYear + 2 * i);
  m_nValueA = LoadU32(b, o::kValueA);
  m_nValueC = LoadU32(b, o::kValueC);
  m_nPopulation = LoadU32(b, o::kPopulation);
  m_nSubwayCount = LoadU32(b, o::kSubwayCount);
  LoadU32s(b, o::kStat, m_nStat, kCityStats);
  m_nValueI = LoadU32(b, o::kValueI);
  m_nStartYear = LoadU16(b, o::kStartYear);
  m_nMonth = LoadU16(b, o::kMonth);
  m_nSeason = LoadU16(b, o::kSeason);
  m_nYearsElapsed = LoadU16(b, o::kYearsElapsed);
  m_nGrowthLevel = LoadU16(b, o::kGrowthLevel);
  m_nValueF = LoadU32(b, o::kValueF);
  m_nValueG = LoadU32(b, o::kValueG);
  m_nValueH = LoadU32(b, o::kValueH);
  LoadU32s(b, o::kSimValue, m_nSimValue, 4);
  LoadU32s(b, o::kSavedValue, m_nSavedValue, 3);
  m_bWaterTreated = LoadU32(b, o::kWaterTreated);
  m_nValueM = LoadU32(b, o::kValueM);
  m_nDisasterRiskA = b[o::kDisasterRiskA];
  m_nWind = b[o::kWind];
  m_nHumidity = b[o::kHumidity];
  m_nDisasterRiskB = b[o::kDisasterRiskB];
  LoadU32s(b, o::kPollValue, m_nPollValue, 4);
  // Tables start 80 bytes apart, which is room for 20 words each.
  for (int t = 0; t < kEconomyTables; ++t)
    LoadU32s(b, o::kEconomyTable + 80 * t, m_nEconomyTable[t], kEconomyTableLength);
  // All series are read in one run, so the memory at m_pGraph[0] must hold kGraphSeries *
  // kGraphPoints words in a row.
  if (m_pGraph[0]) LoadU32s(b, o::kGraphs, m_pGraph[0], kGraphSeries * kGraphPoints);
  if (m_pGraphMax) LoadU32s(b, o::kGraphMaxima, m_pGraphMax, kGraphMaxima);
  // The limit is applied while the value is still unsigned: 0xFFFFFFFF becomes 31, where a signed
  // comparison would see -1 and let it through.
  g_nSeaLevel = static_cast<int32_t>(std::min<uint32_t>(LoadU32(b, o::kSeaLevel), 31));
}
