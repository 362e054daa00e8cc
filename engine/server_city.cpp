#include "engine/server_city.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "engine/byte_order.h"
#include "engine/city_layers.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/shared_city_block.h"
#include "platform/shared_memory.h"

// The published city block, the checksum, validation and name blocks, every
// shared layer of the city's table, then the labels and micro records.
const std::array<NamedBlock, 23> kServerCityBlocks = [] {
  std::array<NamedBlock, 23> blocks{};
  size_t n = 0;
  blocks[n++] = {"SharedMemoryCity", shared_city::kSize};
  blocks[n++] = {"CityCheckSum", kChecksumBlockSize};
  blocks[n++] = {"CityValidation", kValidationBlockSize};
  blocks[n++] = {"CityName", kCityNameBlock};
  for (const CityLayerEntry& layer : kCityLayers) {
    if (layer.blockName) blocks[n++] = {layer.blockName, uint32_t(layer.bytes)};
  }
  blocks[n++] = {"LabelArray", uint32_t(kLabelEntries * kLabelEntrySize)};
  blocks[n++] = {"MicroRecords", uint32_t(kMicroRecords * sizeof(FiveWordRecord))};
  return blocks;
}();

namespace {

void StoreU32(uint8_t* block, uint32_t offset, uint32_t v) {
  v = byteorder::SwapLong(v);
  std::memcpy(block + offset, &v, 4);
}
void StoreU16(uint8_t* block, uint32_t offset, uint16_t v) {
  v = byteorder::SwapShort(v);
  std::memcpy(block + offset, &v, 2);
}
void StoreU32s(uint8_t* block, uint32_t offset, const uint32_t* values, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) StoreU32(block, offset + 4 * i, values[i]);
}

bool IsStationRailTile(uint8_t t) { return (t >= 44 && t <= 62) || (t >= 69 && t <= 72) || (t >= 108 && t <= 111); }
bool IsCountedUnderPiece(uint8_t p) { return (p >= 1 && p <= 15) || p == 31 || p == 32 || p == 34 || p == 35; }

constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

}  // namespace

CServerCity::CServerCity() {
  m_pSharedCity = nullptr;
  std::memset(m_nVotes, 0, sizeof m_nVotes);
  m_nProposedOrdinances = 0;
}

CServerCity::~CServerCity() {
  CServerCity::FreeLayers();
  m_sharedCityView.reset();
  m_pSharedCity = nullptr;
}

uint8_t* CServerCity::Provide(const char* name, size_t bytes) {
  auto view = plat::SharedMemory::Create(SharedBlockName(name), bytes);
  if (!view) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(view->Data());
  m_views.push_back(std::move(view));
  return data;
}

int32_t CServerCity::MapSharedCity() {
  m_sharedCityView.reset();
  m_pSharedCity = nullptr;
  m_sharedCityView = plat::SharedMemory::Create(SharedBlockName(shared_city::kBlockName), shared_city::kSize);
  if (!m_sharedCityView) return 0;
  m_pSharedCity = static_cast<uint8_t*>(m_sharedCityView->Data());
  return 1;
}

void CServerCity::SyncSharedCity() {
  uint8_t* b = m_pSharedCity;
  if (!b) return;
  namespace o = shared_city;
  StoreU32s(b, o::kTotalA, m_nTotalA, kPollCategories);
  StoreU32s(b, o::kTotalB, m_nTotalB, kPollCategories);
  StoreU32(b, o::kCounter, m_nCounter);
  for (int i = 0; i < kInventions; ++i) StoreU16(b, o::kInventionYear + 2 * i, m_nInventionYear[i]);
  StoreU32(b, o::kValueA, m_nValueA);
  StoreU32(b, o::kValueC, m_nValueC);
  StoreU32(b, o::kPopulation, m_nPopulation);
  StoreU32(b, o::kSubwayCount, m_nSubwayCount);
  StoreU32s(b, o::kStat, m_nStat, kCityStats);
  StoreU32(b, o::kValueI, m_nValueI);
  StoreU16(b, o::kStartYear, m_nStartYear);
  StoreU16(b, o::kMonth, m_nMonth);
  StoreU16(b, o::kSeason, m_nSeason);
  StoreU16(b, o::kYearsElapsed, m_nYearsElapsed);
  StoreU16(b, o::kGrowthLevel, m_nGrowthLevel);
  StoreU32(b, o::kValueF, m_nValueF);
  StoreU32(b, o::kValueG, m_nValueG);
  StoreU32(b, o::kValueH, m_nValueH);
  StoreU32s(b, o::kSimValue, m_nSimValue, 4);
  StoreU32s(b, o::kSavedValue, m_nSavedValue, 3);
  StoreU32(b, o::kWaterTreated, m_bWaterTreated);
  StoreU32(b, o::kValueM, m_nValueM);
  b[o::kDisasterRiskA] = m_nDisasterRiskA;
  b[o::kWind] = m_nWind;
  b[o::kHumidity] = m_nHumidity;
  b[o::kDisasterRiskB] = m_nDisasterRiskB;
  StoreU32s(b, o::kPollValue, m_nPollValue, 4);
  StoreU32(b, o::kSeaLevel, static_cast<uint32_t>(g_nSeaLevel));
  for (int t = 0; t < kEconomyTables; ++t)
    StoreU32s(b, o::kEconomyTable + 80 * t, m_nEconomyTable[t], kEconomyTableLength);
  if (m_pGraph[0]) StoreU32s(b, o::kGraphs, m_pGraph[0], kGraphSeries * kGraphPoints);
  if (m_pGraphMax) StoreU32s(b, o::kGraphMaxima, m_pGraphMax, kGraphMaxima);
}

int32_t CServerCity::CreateLayers() {
  const int32_t ok = BuildLayers(this);
  if (!ok) m_views.clear();
  return ok;
}

void CServerCity::FreeLayers() {
  CCity::FreeLayers();
  m_views.clear();
}

int32_t CServerCity::InitNewCity() {
  if (!CreateLayers()) return 0;
  ResetNewCity();
  // The server draws the neighbour cities a second time; that draw stays.
  ResetNewCity();
  return 1;
}

int32_t CServerCity::AddRailStation(int16_t x, int16_t y) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  const uint8_t tile = GetTile(x, y);
  if (tile > 12 || tile == 5 || GetTerrain(x, y) != 0) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  int direction = -1;
  int16_t nx = 0, ny = 0;
  for (int d = 0; d < 4 && direction < 0; ++d) {
    const int ax = x + kDx[d], ay = y + kDy[d];
    if (IsOnMap(ax, ay) && IsStationRailTile(GetTile(static_cast<int16_t>(ax), static_cast<int16_t>(ay)))) {
      direction = d;
      nx = static_cast<int16_t>(ax);
      ny = static_cast<int16_t>(ay);
    }
  }
  for (int d = 0; d < 4 && direction < 0; ++d) {
    const int ax = x + kDx[d], ay = y + kDy[d];
    if (IsOnMap(ax, ay) && IsCountedUnderPiece(GetUnder(static_cast<int16_t>(ax), static_cast<int16_t>(ay)))) {
      direction = (d + 2) % 4;
      nx = static_cast<int16_t>(ax);
      ny = static_cast<int16_t>(ay);
    }
  }
  if (direction < 0) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  PlaceSubway(x, y);
  SetUnderPiece(x, y, 35);
  ClearBitsMask(x, y, kBitCarriesWater);
  SetTileAt(x, y, static_cast<uint16_t>(108 + direction));
  SetFace(x, y, 0xF0);
  Reserved404(x, y);
  RefixRail(nx, ny);
  return 1;
}

int32_t CServerCity::GetDerivedValue(int32_t kind) {
  const int32_t a0 = static_cast<int32_t>(m_budget.m_rows[0].fieldA);
  const int32_t a1 = static_cast<int32_t>(m_budget.m_rows[1].fieldA);
  const int32_t a2 = static_cast<int32_t>(m_budget.m_rows[2].fieldA);
  switch (kind) {
    case 0: return a1;
    case 1: return a0;
    case 2: return 2 * a1;
    case 3: return a0 / 2;
    case 4: return a0 / -3;
    case 5: return a1 / -6;
    case 6: return -(a0 / 2);
    case 7: return -(a0 / 4);
    case 8: return a0 / -6;
    case 9: return a0 / -5;
    case 10: return a0 / -6;
    case 11: return a0 / -3;
    case 12: return -a1;
    case 13: return -a2;
    case 14: return -(a0 / 4);
    case 15: return a1 / -3;
    case 16: return -static_cast<int32_t>(m_nPopulation + SumPlayerTaxBase());
    case 18: return -(a0 / 2);
    case 19: return -a2;
    default: return 0;
  }
}

int32_t CServerCity::AddBuildingForOwner(int16_t x, int16_t y, int32_t building, int32_t, int32_t) {
  CPlayer* owner = g_pPlayerList ? g_pPlayerList->GetTileOwner(x, y) : nullptr;
  AddBuilding(x, y, building, owner ? owner->GetNumber() : 0);
  return 1;
}

int32_t CServerCity::AddOnRampForOwner(int16_t x, int16_t y) {
  CPlayer* owner = g_pPlayerList ? g_pPlayerList->GetTileOwner(x, y) : nullptr;
  return PlaceOnRamp(x, y, owner ? owner->GetNumber() : 0);
}

uint32_t CServerCity::SendMapBands(CPlayer* player, const uint8_t* list, size_t length, MapBandSink* sink) {
  uint32_t sent = 0;
  if (list && length >= 4 && sink && HasLayers()) {
    uint32_t count;
    std::memcpy(&count, list, 4);
    count = byteorder::SwapLong(count);
    count = std::min<uint32_t>({count, kMaxBandPairs, static_cast<uint32_t>((length - 4) / 2)});
    uint8_t body[kMapBandBodySize];
    // Each band half goes once, and the whole resend stays within its bytes:
    // a list naming everything, or one band many times, costs no more.
    std::bitset<13 * 256> done;
    uint32_t bytesLeft = kMaxResendBytesPerTurn;
    auto send = [&](uint8_t map, uint8_t band, const uint8_t* bytes) {
      if (done.test(size_t(map) * 256 + band)) return true;
      if (bytesLeft < kMapBandBodySize) return false;
      done.set(size_t(map) * 256 + band);
      bytesLeft -= kMapBandBodySize;
      body[0] = map;
      body[1] = band;
      std::memcpy(body + 2, bytes, 256);
      if (!sink->SendBand(player, body)) return false;
      // The client acknowledges every band message, each half of an altitude
      // band too: one wait for each, or a spare answer would end a later wait.
      sink->WaitForAcknowledgement(player);
      return true;
    };
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t map = list[4 + 2 * k];
      const uint8_t band = list[5 + 2 * k];
      if (map > 12 || band >= kBandMapTable[map == 12 ? 11 : map].bands) continue;
      const bool again = map == 11 ? done.test(11u * 256 + band) && done.test(12u * 256 + band)
                                   : done.test(size_t(map) * 256 + band);
      if (again) continue;
      bool reached;
      if (map < 11) {
        reached = send(map, band, BandLayer(map) + band * 256);
      } else {
        const uint8_t* bytes = BandLayer(11) + band * 512;
        reached = map == 11 ? send(11, band, bytes) && send(12, band, bytes + 256) : send(12, band, bytes + 256);
      }
      if (!reached) break;
      ++sent;
    }
  }
  if (player) player->SetFlag1C();
  return sent;
}
