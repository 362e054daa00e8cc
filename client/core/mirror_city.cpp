/*
 * Sets up the confirmed city's storage and moves whole maps between it and the local city. The
 * storage comes about in one of two ways: CreateLayers allocates it and then swaps in the local
 * city's shared parts, while MapSharedSections attaches named sections. Both go through
 * ShareWithLocal, so the local city must have its layers first. FreeLayers drops borrowed pointers
 * before the base class cleans up, and the budget calls pass straight through to the local city.
 */
#include "client/core/mirror_city.h"

#include <cstring>

#include "engine/contract.h"

// Indexed by invention number and not in rising order: index 2 is 1980 and index 3 is 1970, so a
// search by year has to look at the whole table.
const uint16_t CMirrorCity::kInventionYears[kInventions] = {1940, 1950, 1980, 1970, 2020, 2050, 1920, 1920, 1910,
                                                            1900, 1925, 1980, 1990, 2040, 2090, 2140, 2190};

// The local city is borrowed: nothing here deletes it, and it must outlive the mirror, because the
// budget calls follow the pointer without a null check.
CMirrorCity::CMirrorCity(CClientCity* local) : m_pLocal(local) {
  for (int i = 0; i < kInventions; ++i) SetInventionYear(i, kInventionYears[i]);
}

CMirrorCity::CMirrorCity(CClientCity* local, const CostTable& costs) : CClientCity(costs), m_pLocal(local) {
  for (int i = 0; i < kInventions; ++i) SetInventionYear(i, kInventionYears[i]);
}

// Once the base destructor runs, this class's override is out of reach, so the borrowed pointers
// have to be dropped here.
CMirrorCity::~CMirrorCity() { CMirrorCity::FreeLayers(); }

// Both cities hand out the same records, so a change made through one shows in the other.
BudgetRecord* CMirrorCity::GetBudgetTable() { return m_pLocal->GetBudgetTable(); }

int32_t CMirrorCity::CreateMicroRecord(int16_t x, int16_t y, uint8_t tile) {
  return CCity::CreateMicroRecord(x, y, tile);
}

// Takes the addresses the local city's blocks have at this moment. If those blocks are replaced
// later, this has to run again, or the mirror goes on using the old ones.
void CMirrorCity::ShareWithLocal() {
  CClientCity& l = *m_pLocal;
  m_tmap.Attach(l.m_tmap.Block());
  m_traffic.Attach(l.m_traffic.Block());
  m_pollution.Attach(l.m_pollution.Block());
  m_landValue.Attach(l.m_landValue.Block());
  m_crime.Attach(l.m_crime.Block());
  m_police.Attach(l.m_police.Block());
  m_fire.Attach(l.m_fire.Block());
  m_popDensity.Attach(l.m_popDensity.Block());
  m_growth.Attach(l.m_growth.Block());
  m_pEconomyA = l.m_pEconomyA;
  m_pEconomyB = l.m_pEconomyB;
}

int32_t CMirrorCity::CreateLayers() {
  // Tested before anything is allocated, so this refusal leaves nothing to undo.
  if (!m_pLocal || !m_pLocal->HasLayers()) return 0;
  if (!CCity::CreateLayers()) return 0;
  // One contract list for both cities.
  for (CContract* c : *m_pContracts) delete c;
  // The mirror's own list and its contracts go before the pointer is replaced. From then on the
  // list belongs to the local city.
  delete m_pContracts;
  m_pContracts = m_pLocal->GetContracts();
  ShareWithLocal();
  SetDemands(-2000, -2000, 2000);
  return 1;
}

void CMirrorCity::FreeLayers() {
  // What the local city owns is left to it.
  m_pContracts = nullptr;
  m_pEconomyA = nullptr;
  m_pEconomyB = nullptr;
  // Runs last: with the three pointers already null, the base class is given no address of the
  // local city's contracts or economy blocks.
  CClientCity::FreeLayers();
}

// All ten blocks are fetched before the first is attached, so a missing section leaves the
// mirror's map layers as they were.
bool CMirrorCity::MapSharedSections() {
  if (m_bSharedSections) return true;
  if (!HasLayers() || MapSharedCity() != 1) return false;
  // The local city goes first, because ShareWithLocal below copies the addresses that this call
  // may change.
  if (!m_pLocal->MapSharedSections()) return false;
  struct Section {
    const char* name;
    size_t bytes;
  };
  // The row order is tied to block[0] to block[9] below; a row added or moved here needs the same
  // change there.
  const Section sections[] = {{"AltMap", m_altitude.kBytes},   {"TerrainMap", m_terrain.kBytes},
                              {"BitsMap", m_bits.kBytes},      {"BuildMap", m_tile.kBytes},
                              {"ZoneMap", m_zone.kBytes},      {"OwnerMap", m_owner.kBytes},
                              {"UnderMap", m_under.kBytes},    {"TextMap", m_textIndex.kBytes},
                              {"MicroRecords", kMicroRecords * sizeof(FiveWordRecord)},
                              {"LabelArray", size_t(kLabelEntries) * kLabelEntrySize}};
  uint8_t* block[std::size(sections)] = {};
  for (size_t i = 0; i < std::size(sections); ++i) {
    block[i] = MapSection(sections[i].name, sections[i].bytes, true);
    if (!block[i]) return false;
  }
  m_altitude.Attach(reinterpret_cast<uint16_t*>(block[0]));
  m_terrain.Attach(block[1]);
  m_bits.Attach(block[2]);
  m_tile.Attach(block[3]);
  m_zone.Attach(block[4]);
  m_owner.Attach(block[5]);
  m_under.Attach(block[6]);
  m_textIndex.Attach(block[7]);
  m_pMicroRecords = reinterpret_cast<FiveWordRecord*>(block[8]);
  m_pLabels = reinterpret_cast<char*>(block[9]);
  ShareWithLocal();
  // The server's name for its city (the client city reads the published one).
  SetCityName(m_pLocal->GetCityName());
  // Set only at the end, so a failed attempt is tried again in full on the next call.
  m_bSharedSections = true;
  return true;
}

// The third argument is ignored, and the qualified name runs CCity's own Demolish, not an
// override.
void CMirrorCity::ClearCell(int16_t x, int16_t y, int32_t) { CCity::Demolish(x, y, 0, 0); }

// Each layer is copied in one piece from its first row, which needs the rows to lie back to back
// in one block of kBytes. The layers attached by ShareWithLocal are left out because both cities
// already use the same memory.
void CMirrorCity::CopyToLocal() {
  CClientCity& l = *m_pLocal;
  if (!HasLayers() || !l.HasLayers()) return;
  std::memcpy(l.GetBitsRows()[0], GetBitsRows()[0], m_bits.kBytes);
  std::memcpy(l.GetTileRows()[0], GetTileRows()[0], m_tile.kBytes);
  std::memcpy(l.GetZoneByteRows()[0], GetZoneByteRows()[0], m_zone.kBytes);
  std::memcpy(l.GetTerrainRows()[0], GetTerrainRows()[0], m_terrain.kBytes);
  std::memcpy(l.GetAltitudeRows()[0], GetAltitudeRows()[0], m_altitude.kBytes);
  std::memcpy(l.GetOwnerRows()[0], GetOwnerRows()[0], m_owner.kBytes);
  std::memcpy(l.GetUnderRows()[0], GetUnderRows()[0], m_under.kBytes);
  std::memcpy(l.GetTextIndexRows()[0], GetTextIndexRows()[0], m_textIndex.kBytes);
  std::memcpy(l.GetMicroRecords(), GetMicroRecords(), kMicroRecords * sizeof(FiveWordRecord));
  std::memcpy(l.GetLabelArray(), GetLabelArray(), size_t(kMapLabels) * kLabelEntrySize);
  // The all-ones mask asks for every bit of the flag word.
  l.SetCityFlags(TestCityFlags(0xFFFFFFFFu));
}

// Overwrites the confirmed state with whatever the local city holds, including the effects of
// commands still waiting for confirmation.
void CMirrorCity::CopyFromLocal() {
  CClientCity& l = *m_pLocal;
  if (!HasLayers() || !l.HasLayers()) return;
  std::memcpy(GetBitsRows()[0], l.GetBitsRows()[0], m_bits.kBytes);
  std::memcpy(GetTileRows()[0], l.GetTileRows()[0], m_tile.kBytes);
  std::memcpy(GetZoneByteRows()[0], l.GetZoneByteRows()[0], m_zone.kBytes);
  std::memcpy(GetTerrainRows()[0], l.GetTerrainRows()[0], m_terrain.kBytes);
  std::memcpy(GetAltitudeRows()[0], l.GetAltitudeRows()[0], m_altitude.kBytes);
  std::memcpy(GetOwnerRows()[0], l.GetOwnerRows()[0], m_owner.kBytes);
  std::memcpy(GetUnderRows()[0], l.GetUnderRows()[0], m_under.kBytes);
  std::memcpy(GetTextIndexRows()[0], l.GetTextIndexRows()[0], m_textIndex.kBytes);
  std::memcpy(GetMicroRecords(), l.GetMicroRecords(), kMicroRecords * sizeof(FiveWordRecord));
  std::memcpy(GetLabelArray(), l.GetLabelArray(), size_t(kMapLabels) * kLabelEntrySize);
  SetCityFlags(l.TestCityFlags(0xFFFFFFFFu));
}

// Writes the forwarders that return nothing; the getters are spelled out because they return a
// value. Call is pasted after m_pLocal->, so its argument names must match those in Sig.
#define MIRROR_FORWARD(Name, Sig, Call) \
  void CMirrorCity::Name Sig { m_pLocal->Call; }
uint32_t CMirrorCity::GetLocalBudgetMonthA(int32_t row, int32_t month) { return m_pLocal->GetBudgetMonthA(row, month); }
MIRROR_FORWARD(SetLocalBudgetMonthA, (int32_t row, int32_t month, uint32_t v), SetBudgetMonthA(row, month, v))
MIRROR_FORWARD(AddLocalBudgetMonthA, (int32_t row, int32_t month, uint32_t v), AddBudgetMonthA(row, month, v))
uint32_t CMirrorCity::GetLocalBudgetMonthB(int32_t row, int32_t month) { return m_pLocal->GetBudgetMonthB(row, month); }
MIRROR_FORWARD(SetLocalBudgetMonthB, (int32_t row, int32_t month, uint32_t v), SetBudgetMonthB(row, month, v))
MIRROR_FORWARD(AddLocalBudgetMonthB, (int32_t row, int32_t month, uint32_t v), AddBudgetMonthB(row, month, v))
uint32_t CMirrorCity::GetLocalBudgetFieldA(int32_t row) { return m_pLocal->GetBudgetFieldA(row); }
MIRROR_FORWARD(SetLocalBudgetFieldA, (int32_t row, uint32_t v), SetBudgetFieldA(row, v))
MIRROR_FORWARD(AddLocalBudgetFieldA, (int32_t row, uint32_t v), AddBudgetFieldA(row, v))
uint32_t CMirrorCity::GetLocalBudgetFieldB(int32_t row) { return m_pLocal->GetBudgetFieldB(row); }
MIRROR_FORWARD(SetLocalBudgetFieldB, (int32_t row, uint32_t v), SetBudgetFieldB(row, v))
MIRROR_FORWARD(AddLocalBudgetFieldB, (int32_t row, uint32_t v), AddBudgetFieldB(row, v))
uint32_t CMirrorCity::GetLocalBudgetFieldC(int32_t row) { return m_pLocal->GetBudgetFieldC(row); }
MIRROR_FORWARD(SetLocalBudgetFieldC, (int32_t row, uint32_t v), SetBudgetFieldC(row, v))
MIRROR_FORWARD(AddLocalBudgetFieldC, (int32_t row, uint32_t v), AddBudgetFieldC(row, v))
uint32_t CMirrorCity::GetLocalBudgetFieldD(int32_t row) { return m_pLocal->GetBudgetFieldD(row); }
MIRROR_FORWARD(SetLocalBudgetFieldD, (int32_t row, uint32_t v), SetBudgetFieldD(row, v))
MIRROR_FORWARD(AddLocalBudgetFieldD, (int32_t row, uint32_t v), AddBudgetFieldD(row, v))
#undef MIRROR_FORWARD
