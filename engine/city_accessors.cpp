// The accessor families of the interface: city values, layer cells, bits and
// the altitude and zone fields, and the changed flags. The plain cell
// operations test no bounds (the simulation walks every tile many times a
// month); the field setters ignore coordinates off the map.
#include <cstdint>
#include <cstring>

#include "engine/city.h"

namespace {
// Widens through int32_t so that a negative amount keeps its sign in the unsigned neighbour
// fields: -3 becomes 0xFFFFFFFD, and adding that to 10 wraps round to 7. A direct reading of the
// 16 bits as unsigned would add 65533 instead.
uint32_t SignExtend(int16_t value) { return static_cast<uint32_t>(static_cast<int32_t>(value)); }
}  // namespace

// Copies at most 32 characters and zero-fills the rest of the 33-byte block,
// so that saves of equal cities are equal byte for byte.
static void CopyNameBlock(char* block, const char* name) {
  // A null name leaves n at 0 and so gives an empty block. The length test comes before the read,
  // so a name without a terminator is read for kCityNameMax characters at the most.
  size_t n = 0;
  if (name)
    while (n < kCityNameMax && name[n]) ++n;
  // Clearing first supplies the terminator as well as the padding, since the copy fills no more
  // than kCityNameMax bytes. The name must not lie inside the block itself, because it would be
  // wiped here before it is copied.
  std::memset(block, 0, kCityNameBlock);
  // The test keeps a null name away from memcpy, which needs valid pointers even for a length of
  // zero.
  if (n) std::memcpy(block, name, n);
}

// The characters are copied, so the caller keeps ownership of its string. Without a name block the
// call does nothing, while a null name with a block present empties it.
void CCity::SetCityName(const char* name) {
  if (m_pName) CopyNameBlock(m_pName, name);
}

// Hands out the stored block itself, not a copy, and gives null while m_pName is null. Text
// written through the pointer bypasses CopyNameBlock, so the caller then has to keep the length
// limit and the zero fill.
char* CCity::GetCityName() { return m_pName; }
// The index goes straight into the array, so the caller must keep it in range. The same holds for
// the other indexed values below.
uint32_t CCity::GetCityTotalA(int32_t i) { return m_nTotalA[i]; }
void CCity::SetCityTotalA(int32_t i, uint32_t value) { m_nTotalA[i] = value; }
// Unsigned addition wraps modulo 2^32, which lets a caller subtract by passing a negated amount:
// 100 plus 0xFFFFFFFF gives 99. Taking away more than is stored gives a very large number, not
// zero.
void CCity::AddCityTotalA(int32_t i, uint32_t amount) { m_nTotalA[i] = static_cast<uint32_t>(m_nTotalA[i] + amount); }
uint32_t CCity::GetCityTotalB(int32_t i) { return m_nTotalB[i]; }
void CCity::SetCityTotalB(int32_t i, uint32_t value) { m_nTotalB[i] = value; }
void CCity::AddCityTotalB(int32_t i, uint32_t amount) { m_nTotalB[i] = static_cast<uint32_t>(m_nTotalB[i] + amount); }
uint32_t CCity::GetCityCounter() { return m_nCounter; }
void CCity::SetCityCounter(uint32_t value) { m_nCounter = value; }
void CCity::AddCityCounter(uint32_t amount) { m_nCounter = static_cast<uint32_t>(m_nCounter + amount); }
// Gives the live table inside the city, so changes made through it show at once in the row
// accessors below. The pointer is good only as long as the city object exists.
BudgetTable* CCity::GetBudgetTableAddress() { return &m_budget; }
BudgetRecord* CCity::GetBudgetTable() { return m_budget.Rows(); }
// The row picks the record and the month picks the slot in its monthA array. Both count from zero
// and neither is tested.
uint32_t CCity::GetBudgetMonthA(int32_t row, int32_t month) { return m_budget.m_rows[row].monthA[month]; }
void CCity::SetBudgetMonthA(int32_t row, int32_t month, uint32_t value) { m_budget.m_rows[row].monthA[month] = value; }
// Changes one month of one row and nothing else. The fields A to D of the row are stored
// separately and are not recomputed from the months, so a caller that needs them to agree must
// update them too.
void CCity::AddBudgetMonthA(int32_t row, int32_t month, uint32_t amount) { m_budget.m_rows[row].monthA[month] = static_cast<uint32_t>(m_budget.m_rows[row].monthA[month] + amount); }
uint32_t CCity::GetBudgetMonthB(int32_t row, int32_t month) { return m_budget.m_rows[row].monthB[month]; }
void CCity::SetBudgetMonthB(int32_t row, int32_t month, uint32_t value) { m_budget.m_rows[row].monthB[month] = value; }
// Works on monthB alone; the monthA slot for the same row and month stays as it was.
void CCity::AddBudgetMonthB(int32_t row, int32_t month, uint32_t amount) { m_budget.m_rows[row].monthB[month] = static_cast<uint32_t>(m_budget.m_rows[row].monthB[month] + amount); }
uint32_t CCity::GetBudgetFieldA(int32_t row) { return m_budget.m_rows[row].fieldA; }
void CCity::SetBudgetFieldA(int32_t row, uint32_t value) { m_budget.m_rows[row].fieldA = value; }
void CCity::AddBudgetFieldA(int32_t row, uint32_t amount) { m_budget.m_rows[row].fieldA = static_cast<uint32_t>(m_budget.m_rows[row].fieldA + amount); }
uint32_t CCity::GetBudgetFieldB(int32_t row) { return m_budget.m_rows[row].fieldB; }
void CCity::SetBudgetFieldB(int32_t row, uint32_t value) { m_budget.m_rows[row].fieldB = value; }
void CCity::AddBudgetFieldB(int32_t row, uint32_t amount) { m_budget.m_rows[row].fieldB = static_cast<uint32_t>(m_budget.m_rows[row].fieldB + amount); }
uint32_t CCity::GetBudgetFieldC(int32_t row) { return m_budget.m_rows[row].fieldC; }
void CCity::SetBudgetFieldC(int32_t row, uint32_t value) { m_budget.m_rows[row].fieldC = value; }
void CCity::AddBudgetFieldC(int32_t row, uint32_t amount) { m_budget.m_rows[row].fieldC = static_cast<uint32_t>(m_budget.m_rows[row].fieldC + amount); }
uint32_t CCity::GetBudgetFieldD(int32_t row) { return m_budget.m_rows[row].fieldD; }
void CCity::SetBudgetFieldD(int32_t row, uint32_t value) { m_budget.m_rows[row].fieldD = value; }
void CCity::AddBudgetFieldD(int32_t row, uint32_t amount) { m_budget.m_rows[row].fieldD = static_cast<uint32_t>(m_budget.m_rows[row].fieldD + amount); }
// Returns the masked bits, not 0 or 1: flags 0x0C with mask 0x04 give 0x04. With several bits in
// the mask, a nonzero result means that at least one is set, so compare with the mask to require
// them all.
uint32_t CCity::TestCityFlags(uint32_t mask) { return m_budget.m_nOrdinances & mask; }
// Replaces the whole word. To change one flag, read the present word with a full mask, alter the
// bit and store the result, or the other flags are lost. The word lives in the budget table, so it
// is also reachable through GetBudgetTableAddress.
void CCity::SetCityFlags(uint32_t value) { m_budget.m_nOrdinances = value; }
void CCity::NoOp34(int32_t) {}
// Points into the city's own storage, so a later SetNeighbourName for the same index changes the
// text the caller is holding.
char* CCity::GetNeighbourName(int32_t i) { return m_neighbours.m_names[i]; }
// Uses the same cut and zero fill as the city's name, and a null name empties the entry.
void CCity::SetNeighbourName(int32_t i, const char* name) { CopyNameBlock(m_neighbours.m_names[i], name); }
uint16_t CCity::GetNeighbourWord(int32_t i) { return m_neighbours.m_nameIndex[i]; }
void CCity::SetNeighbourWord(int32_t i, uint16_t value) { m_neighbours.m_nameIndex[i] = value; }
uint32_t CCity::GetNeighbourValueA(int32_t i) { return m_neighbours.m_valueA[i]; }
// The parameter is signed and 16 bits wide but the field is unsigned and 32 bits wide, so -1 is
// stored as 0xFFFFFFFF. A single set reaches no higher than 32767.
void CCity::SetNeighbourValueA(int32_t i, int16_t value) { m_neighbours.m_valueA[i] = SignExtend(value); }
// A negative amount subtracts through the wrap described at SignExtend. The stored value can grow
// past 32767 by repeated adds, although each step is limited to 16 bits.
void CCity::AddNeighbourValueA(int32_t i, int16_t amount) { m_neighbours.m_valueA[i] += SignExtend(amount); }
uint32_t CCity::GetNeighbourPopulation(int32_t i) { return m_neighbours.m_population[i]; }
void CCity::SetNeighbourPopulation(int32_t i, int16_t value) { m_neighbours.m_population[i] = SignExtend(value); }
// Follows the same signed step rule as value A: 500 with an amount of -20 becomes 480. There is no
// floor at zero, so the caller must not take away more than is there.
void CCity::AddNeighbourPopulation(int32_t i, int16_t amount) { m_neighbours.m_population[i] += SignExtend(amount); }
uint32_t CCity::GetNeighbourValueB(int32_t i) { return m_neighbours.m_valueB[i]; }
void CCity::SetNeighbourValueB(int32_t i, int16_t value) { m_neighbours.m_valueB[i] = SignExtend(value); }
// Demand is signed, unlike the neighbour values, so a negative result is a real negative and can
// be compared with zero directly.
int16_t CCity::GetDemand(int32_t i) { return m_nDemand[i]; }
void CCity::SetDemand(int32_t i, int16_t value) { m_nDemand[i] = value; }
// The sum is formed as int and then narrowed to 16 bits without a clamp. Callers that want demand
// held within limits must apply them before or after this call.
void CCity::AddDemand(int32_t i, int16_t amount) { m_nDemand[i] = static_cast<int16_t>(m_nDemand[i] + amount); }
uint16_t CCity::GetInventionYear(int32_t i) { return m_nInventionYear[i]; }
void CCity::SetInventionYear(int32_t i, uint16_t value) { m_nInventionYear[i] = value; }
// Wraps at 16 bits, so 65535 plus 1 gives 0.
void CCity::AddInventionYear(int32_t i, uint16_t amount) { m_nInventionYear[i] = static_cast<uint16_t>(m_nInventionYear[i] + amount); }
uint32_t CCity::GetCityValueA() { return m_nValueA; }
void CCity::SetCityValueA(uint32_t value) { m_nValueA = value; }
void CCity::AddCityValueA(uint32_t amount) { m_nValueA = static_cast<uint32_t>(m_nValueA + amount); }
uint32_t CCity::GetPopulation() { return m_nPopulation; }
void CCity::SetPopulation(uint32_t value) { m_nPopulation = value; }
void CCity::AddPopulation(uint32_t amount) { m_nPopulation = static_cast<uint32_t>(m_nPopulation + amount); }
// The value B accessors work on m_nSubwayCount, so a search for a field called m_nValueB in the
// city finds nothing here. The neighbours' value B is a separate array.
uint32_t CCity::GetCityValueB() { return m_nSubwayCount; }
void CCity::SetCityValueB(uint32_t value) { m_nSubwayCount = value; }
void CCity::AddCityValueB(uint32_t amount) { m_nSubwayCount = static_cast<uint32_t>(m_nSubwayCount + amount); }
uint32_t CCity::GetCityValueC() { return m_nValueC; }
void CCity::SetCityValueC(uint32_t value) { m_nValueC = value; }
void CCity::AddCityValueC(uint32_t amount) { m_nValueC = static_cast<uint32_t>(m_nValueC + amount); }
uint32_t CCity::GetCityValueD() { return m_nValueD; }
void CCity::SetCityValueD(uint32_t value) { m_nValueD = value; }
uint32_t CCity::GetCityValueE() { return m_nValueE; }
void CCity::SetCityValueE(uint32_t value) { m_nValueE = value; }
uint32_t CCity::GetCityValueF() { return m_nValueF; }
void CCity::SetCityValueF(uint32_t value) { m_nValueF = value; }
uint32_t CCity::GetCityValueG() { return m_nValueG; }
void CCity::SetCityValueG(uint32_t value) { m_nValueG = value; }
uint32_t CCity::GetCityValueH() { return m_nValueH; }
void CCity::SetCityValueH(uint32_t value) { m_nValueH = value; }
uint32_t CCity::GetCityValueI() { return m_nValueI; }
void CCity::SetCityValueI(uint32_t value) { m_nValueI = value; }
void CCity::AddCityValueI(uint32_t amount) { m_nValueI = static_cast<uint32_t>(m_nValueI + amount); }
uint32_t CCity::GetCityStat(int32_t i) { return m_nStat[i]; }
void CCity::SetCityStat(int32_t i, uint32_t value) { m_nStat[i] = value; }
// Adds to one slot modulo 2^32. No total or other statistic is adjusted along with it.
void CCity::AddCityStat(int32_t i, uint32_t amount) { m_nStat[i] = static_cast<uint32_t>(m_nStat[i] + amount); }
uint16_t CCity::GetStartYear() { return m_nStartYear; }
void CCity::SetStartYear(uint16_t value) { m_nStartYear = value; }
uint16_t CCity::GetMonth() { return m_nMonth; }
void CCity::SetMonth(uint16_t value) { m_nMonth = value; }
// Does not carry: month 11 plus 2 is stored as 13, and the season and elapsed years stay put. The
// code that advances the calendar has to wrap the month and step the other counters itself.
void CCity::AddMonth(uint16_t amount) { m_nMonth = static_cast<uint16_t>(m_nMonth + amount); }
uint16_t CCity::GetSeason() { return m_nSeason; }
void CCity::SetSeason(uint16_t value) { m_nSeason = value; }
void CCity::AddSeason(uint16_t amount) { m_nSeason = static_cast<uint16_t>(m_nSeason + amount); }
uint16_t CCity::GetYearsElapsed() { return m_nYearsElapsed; }
void CCity::SetYearsElapsed(uint16_t value) { m_nYearsElapsed = value; }
void CCity::AddYearsElapsed(uint16_t amount) { m_nYearsElapsed = static_cast<uint16_t>(m_nYearsElapsed + amount); }
uint16_t CCity::GetGrowthLevel() { return m_nGrowthLevel; }
void CCity::SetGrowthLevel(uint16_t value) { m_nGrowthLevel = value; }
void CCity::AddGrowthLevel(uint16_t amount) { m_nGrowthLevel = static_cast<uint16_t>(m_nGrowthLevel + amount); }

// Every layer has one slot in m_bChanged, and its Set, Clear and Is methods must use the same
// index. When a layer is added or moved, change all three together, or a change to one layer is
// reported for another.
void CCity::SetTrafficChanged() { m_bChanged[0] = 1; }
void CCity::SetPollutionChanged() { m_bChanged[1] = 1; }
void CCity::SetLandValueChanged() { m_bChanged[2] = 1; }
void CCity::SetCrimeChanged() { m_bChanged[3] = 1; }
void CCity::SetPoliceChanged() { m_bChanged[4] = 1; }
void CCity::SetFireChanged() { m_bChanged[5] = 1; }
void CCity::SetPopDensityChanged() { m_bChanged[6] = 1; }
void CCity::SetGrowthChanged() { m_bChanged[7] = 1; }
void CCity::SetBitsChanged() { m_bChanged[8] = 1; }
void CCity::SetTileChanged() { m_bChanged[9] = 1; }
void CCity::SetOwnerChanged() { m_bChanged[10] = 1; }
void CCity::SetZoneByteChanged() { m_bChanged[11] = 1; }
void CCity::SetTerrainChanged() { m_bChanged[12] = 1; }
void CCity::SetUnderChanged() { m_bChanged[13] = 1; }
void CCity::SetTextIndexChanged() { m_bChanged[14] = 1; }
void CCity::SetAltitudeChanged() { m_bChanged[15] = 1; }
void CCity::SetExtraChanged() { m_bChanged[16] = 1; }
// Clears one layer's slot only, so whoever handles one layer does not lose the changes still
// pending on the others.
void CCity::ClearTrafficChanged() { m_bChanged[0] = 0; }
void CCity::ClearPollutionChanged() { m_bChanged[1] = 0; }
void CCity::ClearLandValueChanged() { m_bChanged[2] = 0; }
void CCity::ClearCrimeChanged() { m_bChanged[3] = 0; }
void CCity::ClearPoliceChanged() { m_bChanged[4] = 0; }
void CCity::ClearFireChanged() { m_bChanged[5] = 0; }
void CCity::ClearPopDensityChanged() { m_bChanged[6] = 0; }
void CCity::ClearGrowthChanged() { m_bChanged[7] = 0; }
void CCity::ClearBitsChanged() { m_bChanged[8] = 0; }
void CCity::ClearTileChanged() { m_bChanged[9] = 0; }
void CCity::ClearOwnerChanged() { m_bChanged[10] = 0; }
void CCity::ClearZoneByteChanged() { m_bChanged[11] = 0; }
void CCity::ClearTerrainChanged() { m_bChanged[12] = 0; }
void CCity::ClearUnderChanged() { m_bChanged[13] = 0; }
void CCity::ClearTextIndexChanged() { m_bChanged[14] = 0; }
void CCity::ClearAltitudeChanged() { m_bChanged[15] = 0; }
void CCity::ClearExtraChanged() { m_bChanged[16] = 0; }
// Reading does not reset the flag. A reader that has dealt with the change must call the matching
// Clear method, or it will see the same change again.
uint32_t CCity::IsTrafficChanged() { return m_bChanged[0]; }
uint32_t CCity::IsPollutionChanged() { return m_bChanged[1]; }
uint32_t CCity::IsLandValueChanged() { return m_bChanged[2]; }
uint32_t CCity::IsCrimeChanged() { return m_bChanged[3]; }
uint32_t CCity::IsPoliceChanged() { return m_bChanged[4]; }
uint32_t CCity::IsFireChanged() { return m_bChanged[5]; }
uint32_t CCity::IsPopDensityChanged() { return m_bChanged[6]; }
uint32_t CCity::IsGrowthChanged() { return m_bChanged[7]; }
uint32_t CCity::IsBitsChanged() { return m_bChanged[8]; }
uint32_t CCity::IsTileChanged() { return m_bChanged[9]; }
uint32_t CCity::IsOwnerChanged() { return m_bChanged[10]; }
uint32_t CCity::IsZoneByteChanged() { return m_bChanged[11]; }
uint32_t CCity::IsTerrainChanged() { return m_bChanged[12]; }
uint32_t CCity::IsUnderChanged() { return m_bChanged[13]; }
uint32_t CCity::IsTextIndexChanged() { return m_bChanged[14]; }
uint32_t CCity::IsAltitudeChanged() { return m_bChanged[15]; }
uint32_t CCity::IsExtraChanged() { return m_bChanged[16]; }
// This and GetMicroRecords return the stored pointers themselves, so writes through them alter the
// city directly and raise no changed flag.
char* CCity::GetLabelArray() { return m_pLabels; }
FiveWordRecord* CCity::GetMicroRecords() { return m_pMicroRecords; }
int32_t CCity::GetCityWorth(int32_t) { return 0; }
void CCity::UpdateCityWorth() {}
// The bounds test comes before the row is indexed, because the reference formed next would
// otherwise point outside the layer. A call off the map also leaves the changed flag alone.
void CCity::SetLandHeight(int16_t x, int16_t y, uint16_t height) {
  if (!IsOnMap(x, y)) return;
  uint16_t& word = m_altitude.rows[x][y];
  // Swaps the land bits and keeps the rest of the packed word. The height is not masked, so it
  // must fit the land field; larger values would set bits belonging to the fields above.
  word = static_cast<uint16_t>((word & ~kAltLandMask) | height);
  // The flag is raised even when the new height equals the old one, so it means written, not
  // necessarily different.
  m_bChanged[kAltitudeChanged] = 1;
}
void CCity::SetWaterHeight(int16_t x, int16_t y, uint16_t height) {
  if (!IsOnMap(x, y)) return;
  uint16_t& word = m_altitude.rows[x][y];
  // The water height sits five bits up, so a height of 4 is stored as 0x80. The caller passes it
  // unshifted and within the field's range, as it is not masked here either.
  word = static_cast<uint16_t>((word & ~kAltWaterMask) | (height << 5));
  m_bChanged[kAltitudeChanged] = 1;
}
void CCity::SetAltitudeExtra(int16_t x, int16_t y, uint16_t value) {
  if (!IsOnMap(x, y)) return;
  uint16_t& word = m_altitude.rows[x][y];
  // Keeps the low ten bits, which hold both heights, and replaces all six above them. For example,
  // 0x0465 with value 3 becomes 0x0C65. Values over 63 lose their upper bits when the result is
  // cut to 16 bits.
  word = static_cast<uint16_t>((word & 0x03FF) | (value << 10));
  m_bChanged[kAltitudeChanged] = 1;
}
void CCity::SetAltitudeFlag(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  uint16_t& word = m_altitude.rows[x][y];
  // ORs the flag in, so repeating the call changes nothing in the word and the heights stay
  // intact.
  word = static_cast<uint16_t>(word | kAltFlag);
  m_bChanged[kAltitudeChanged] = 1;
}
void CCity::ClearAltitudeFlag(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  uint16_t& word = m_altitude.rows[x][y];
  // The inverted mask removes this flag alone; the heights share the word and must survive.
  word = static_cast<uint16_t>(word & ~kAltFlag);
  m_bChanged[kAltitudeChanged] = 1;
}
void CCity::SetZone(int16_t x, int16_t y, uint8_t zone) {
  if (!IsOnMap(x, y)) return;
  // Zone and face share one byte. The zone takes the low nibble and is masked, so stray high bits
  // cannot disturb the face: 0xF3 with zone 5 becomes 0xF5.
  m_zone.rows[x][y] = static_cast<uint8_t>((m_zone.rows[x][y] & 0xF0) | (zone & 0x0F));
  m_bChanged[kZoneChanged] = 1;
}
void CCity::SetFace(int16_t x, int16_t y, uint8_t face) {
  if (!IsOnMap(x, y)) return;
  // The face must arrive already in the high nibble, as the 0xF0 passed by BuildHighwayBridge
  // does. It is not shifted or masked, so low bits in it would mix with the zone.
  m_zone.rows[x][y] = static_cast<uint8_t>((m_zone.rows[x][y] & 0x0F) | face);
  m_bChanged[kZoneChanged] = 1;
}
// This and SetOwnerCell are plain forwards; they add no bounds test and raise no flag of their
// own.
void CCity::SetUnderPiece(int16_t x, int16_t y, uint8_t piece) { SetUnder(x, y, piece); }
void CCity::SetOwnerCell(int16_t x, int16_t y, uint8_t owner) { SetOwner(x, y, owner); }
