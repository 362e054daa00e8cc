// Labels on tiles and the micro-simulation records of the special buildings,
// with the yearly pass that brings the records up to date.
#include <algorithm>
#include <cstring>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulator.h"

using cityedit::InRange;

namespace {

// Keeps the text and yearly figures that hang on map tiles through one number per tile, the text
// index: 0 means nothing, 1 to kMapLabels a free-text label, and MICRO_BASE upward a building
// record. PlaceLabel and ClearTextIndexAt change the index and its label together, while
// CreateMicroRecord picks and fills a record and leaves writing the returned index to its caller.
// Records below slot 10 are shared by a whole kind of building, later ones belong to a single
// building. RunMicroPass then refreshes the records from the tile counts, budgets and population,
// and carries some totals over to its next run.
constexpr int kFirstOwnSlot = 10;
constexpr int kLabelTextMax = 23;  // characters a label keeps of its 24-byte field
constexpr uint8_t kFirstRecordBuilding = 198;

// Rows are matched to building ids by position alone: index 0 is id 198 and index 57 is id 255. An
// id without a record still needs its {0, nullptr} row, or the later ids would take the wrong
// entries.
struct MicroKindEntry {
  uint8_t kind;
  // Null exactly where kind is 0, so test the kind before copying the name, as CreateMicroRecord
  // does.
  const char* name;
};

// Record kind and name by building tile id 198..255; kind 0 has no record.
constexpr MicroKindEntry kMicroKinds[256 - kFirstRecordBuilding] = {
    {21, "Hydro Power"},     {21, "Hydro Power"},   {20, "Wind Power"},    {1, "Gas Power"},
    {1, "Oil Power"},        {1, "Nuclear Power"},  {1, "Solar Power"},    {1, "Microwave Power"},
    {1, "Fusion Power"},     {1, "Coal Power"},     {2, "City Hall"},      {3, "Hospital"},
    {4, "Police Station"},   {5, "Fire Station"},   {23, "Museum"},        {22, "VelPark System"},
    {6, "School"},           {7, "Stadium"},        {8, "Prison"},         {9, "College"},
    {10, "Zoo"},             {11, "Statue"},        {0, nullptr},          {0, nullptr},  // 220, 221
    {0, nullptr},            {0, nullptr},          {0, nullptr},          {0, nullptr},  // 222..225
    {0, nullptr},            {0, nullptr},          {0, nullptr},          {0, nullptr},  // 226..229
    {0, nullptr},            {0, nullptr},          {0, nullptr},          {19, "VelSubway"},
    {0, nullptr},            {0, nullptr},          {17, "VelBus System"}, {18, "VelRail System"},
    {0, nullptr},            {0, nullptr},          {0, nullptr},          {0, nullptr},  // 238..241
    {0, nullptr},            {12, "Mayor's House"}, {13, "Water Treatment"}, {24, "Library System"},
    {0, nullptr},            {0, nullptr},          {25, "Marina"},        {0, nullptr},
    {14, "Desalinization"},  {15, "Dozidore Arco"}, {15, "Forest Arco"},   {15, "Varad"},
    {15, "Launch Arco"},     {16, "Llama Dome"},
};
static_assert(sizeof(kMicroKinds) / sizeof(kMicroKinds[0]) == 58);

// Takes an int so that ids outside the byte range reach the check instead of wrapping into the
// table. Ids without a row get the static kNone entry, so callers can read .kind without a test of
// their own.
const MicroKindEntry& MicroKindOf(int id) {
  static constexpr MicroKindEntry kNone = {0, nullptr};
  if (id < kFirstRecordBuilding || id > 255) return kNone;
  return kMicroKinds[id - kFirstRecordBuilding];
}

// Kinds 17 to 25 have one record for the whole city. CreateMicroRecord maps them to slots by kind
// - 16, so kind 17 uses slot 1 and kind 25 slot 9, just below kFirstOwnSlot. A further shared kind
// would need that constant raised.
constexpr bool IsSharedKind(int kind) { return kind >= 17; }

// Price that RunMicroPass charges to renew an aged plant, indexed from id 201: id 203 costs 15000.
// Other ids give 0.
int32_t PlantRebuildCost(int id) {
  static constexpr int32_t kCost[7] = {2000, 6600, 15000, 1300, 28000, 40000, 4000};
  return InRange(id, 201, 207) ? kCost[id - 201] : 0;
}

// The entry counts from 0 while label numbers count from 1, so label t lives at entry t - 1.
// Record names are stored at MICRO_BASE + slot without that shift. Callers check m_pLabels and the
// range first.
char* LabelEntry(CCity& c, int entry) { return c.m_pLabels + static_cast<size_t>(entry) * kLabelEntrySize; }

// Grade from a ratio: top grade below lo, none above hi, else steps of div.
uint8_t Grade(int32_t r, int32_t lo, int32_t hi, int32_t div) {
  // With lo 50, hi 110 and div 5, a ratio of 50 gives (110 - 50) / 5 = 12, 80 gives 6 and 110
  // gives 0, so the steps meet both fixed ends without a jump. Other arguments should keep (hi -
  // lo) / div at 12.
  if (r < lo) return 12;
  if (r > hi) return 0;
  return static_cast<uint8_t>((hi - r) / div);
}

// Guards divisors: a count of buildings can be 0 even while a record for one exists.
int32_t AtLeast1(int32_t v) { return v < 1 ? 1 : v; }

}  // namespace

uint8_t MicroRecordKind(int32_t id) { return MicroKindOf(id).kind; }

namespace {

// Gives an empty string instead of null when there is no player list or no player with that
// number, so the result can go straight into a story.
const char* NameOfNumber(uint8_t number) {
  CPlayer* p = g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(number) : nullptr;
  return p ? p->GetName() : "";
}

}  // namespace

// A label is free when its first character is 0, which is the test FindFreeLabel makes. The tile's
// text index is not touched here, so the caller must clear it too, or the tile would later show
// whatever text reuses the number.
void CCity::DeleteLabel(int32_t label) {
  if (!m_pLabels || label < 1 || label > kMapLabels) return;
  LabelEntry(*this, label - 1)[0] = 0;
}

// Returns the lowest free number, or 0 when the table is full or absent; 0 can't be mistaken for a
// label because numbering starts at 1. Nothing is reserved: the entry stays free until text is
// written to it.
int32_t CCity::FindFreeLabel() {
  if (!m_pLabels) return 0;
  for (int t = 1; t <= kMapLabels; ++t) {
    if (LabelEntry(*this, t - 1)[0] == 0) return t;
  }
  return 0;
}

// Sets, replaces or removes the label of a tile and reports the outcome in m_nLastError. A tile
// that already has a label keeps its number, and empty or null text deletes the label.
void CCity::PlaceLabel(int16_t x, int16_t y, const char* text) {
  m_nLastError = kCityErrorNone;
  if (!IsOnMap(x, y) || !m_pLabels) {
    m_nLastError = kCityErrorEdge;
    return;
  }
  int t = GetTextIndex(x, y);
  // The index already points to a building record; overwriting it would cut the building off from
  // its record.
  if (t >= MICRO_BASE) {
    m_nLastError = kCityErrorCannotPlace;
    return;
  }
  if (t == 0) {
    t = FindFreeLabel();
    if (t == 0) {
      m_nLastError = kCityErrorCannotPlace;
      return;
    }
  }
  // The scan stops at 23 characters, leaving room for the closing 0: a text of 30 characters is
  // cut to its first 23.
  size_t length = 0;
  if (text) {
    while (length < kLabelTextMax && text[length] != 0) ++length;
  }
  if (length == 0) {
    DeleteLabel(t);
    SetTextIndex(x, y, 0);
    return;
  }
  SetTextIndex(x, y, static_cast<uint8_t>(t));
  char* entry = LabelEntry(*this, t - 1);
  std::memcpy(entry, text, length);
  entry[length] = 0;
}

void CCity::ClearTextIndexAt(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int t = GetTextIndex(x, y);
  if (InRange(t, 1, kMapLabels)) {
    DeleteLabel(t);
  } else if (InRange(t, MICRO_BASE, 200) && m_pMicroRecords) {
    FiveWordRecord& r = m_pMicroRecords[t - MICRO_BASE];
    // A shared record stays in use because tiles of other buildings may still point to it. A
    // building's own record is freed by setting building to 0, the mark CreateMicroRecord searches
    // for.
    if (!IsSharedKind(MicroKindOf(r.building).kind)) r.building = 0;
  }
  SetTextIndex(x, y, 0);
}

// Finds a slot for the building, fills it and returns its text index, or 0 when the building has
// no record kind or no slot can be had. The tile itself is not updated, so the caller has to store
// the result with SetTextIndex.
int32_t CCity::CreateMicroRecord(int16_t x, int16_t y, uint8_t tile) {
  if (!m_pMicroRecords || !m_pLabels || !IsOnMap(x, y)) return 0;
  const MicroKindEntry& entry = MicroKindOf(tile);
  if (tile < kFirstRecordBuilding || entry.kind == 0) return 0;
  int s = -1;
  if (IsSharedKind(entry.kind)) {
    s = entry.kind - 16;
  } else {
    const int t = GetTextIndex(x, y);
    // Only a slot of a single building's own is taken over from the tile.
    if (InRange(t, MICRO_BASE + kFirstOwnSlot, 200)) {
      s = t - MICRO_BASE;
    } else {
      for (int i = kFirstOwnSlot; i < kMicroRecords; ++i) {
        if (m_pMicroRecords[i].building == 0) {
          s = i;
          break;
        }
      }
    }
  }
  if (s < 0) {
    // With the slots full, only ids 251 to 255 may push out another record, and they take the
    // first one whose building is below 251. Records of 251 and above are never displaced.
    if (tile < 251) return 0;
    for (int i = kFirstOwnSlot; i < kMicroRecords; ++i) {
      if (m_pMicroRecords[i].building < 251) {
        s = i;
        break;
      }
    }
    if (s < 0) return 0;
    // The displaced building's tiles still hold the slot's index. They are cleared so that they
    // don't show the new building's record.
    for (int i = 0; i < kMapSize; ++i) {
      for (int j = 0; j < kMapSize; ++j) {
        if (GetTextIndex(i, j) == MICRO_BASE + s) SetTextIndex(i, j, 0);
      }
    }
  }
  FiveWordRecord& r = m_pMicroRecords[s];
  r.building = tile;
  r.owner = GetOwner(x, y);
  InitMicroRecord(s, tile, x, y);
  char* name = LabelEntry(*this, MICRO_BASE + s);
  // A shared name is written only the first time, so a changed name survives further buildings of
  // the kind. An own slot may hold the name of its previous building and is always overwritten.
  if (!IsSharedKind(entry.kind) || name[0] == 0) {
    std::strncpy(name, entry.name, kLabelEntrySize - 1);
    name[kLabelEntrySize - 1] = 0;
  }
  return MICRO_BASE + s;
}

// Gives a new building its starting figures. Shared records are added to, since they already count
// other buildings; own records are wiped first, because a reused slot still holds old values.
void CCity::InitMicroRecord(int32_t record, uint8_t tile, int16_t, int16_t) {
  if (!m_pMicroRecords || record < 0 || record >= kMicroRecords) return;
  FiveWordRecord& r = m_pMicroRecords[record];
  const uint16_t year = static_cast<uint16_t>(GetStartYear() + GetYearsElapsed());
  if (IsSharedKind(MicroKindOf(tile).kind)) {
    switch (tile) {
      // Uses the same proportions as RunMicroPass, 20 per tile here and 4 for id 200, so the
      // record is consistent until the pass recomputes it from the tile counts. Three tiles of id
      // 200 give valueA 3 and valueB 12.
      case 198: case 199: r.valueA += 1; r.valueB += 20; break;
      case 200: r.valueA += 1; r.valueB += 4; break;
      case 213: r.valueB += 9; break;
      case 233: case 236: case 237: r.valueA += 1; break;
      default: break;
    }
    return;
  }
  r.third = 0;
  r.valueA = r.valueB = r.valueC = 0;
  switch (tile) {
    case 201: r.valueA = 50; break;
    case 202: r.valueA = 220; break;
    case 203: r.valueA = 500; break;
    case 204: r.valueA = 50; break;
    case 205: r.valueA = 1600; break;
    case 206: r.valueA = 2500; break;
    case 207: r.valueA = 200; break;
    case 208:
      r.valueA = ScaledCitySize(200, 900);
      r.valueB = year;
      break;
    // Starts the grade in the middle of its 0 to 12 range; the first pass reads it back as the
    // previous grade.
    case 209: case 214: case 217: r.third = 6; break;
    case 210: r.valueA = ScaledCitySize(static_cast<int16_t>(2 * GetBudgetFieldB(5)), 90); break;
    case 211:
      r.valueA = ScaledCitySize(static_cast<int16_t>(GetBudgetFieldB(6) / 2), 70);
      r.valueB = 4;
      break;
    case 219: r.valueA = year; break;
    case 243: {
      r.valueA = year;
      r.valueB = static_cast<uint16_t>(10 + Rand(30));
      r.valueC = static_cast<uint16_t>(Rand(60));
      break;
    }
    // For ids 251 to 254 the pass reads valueA and third but doesn't change them, so these numbers
    // steer the building for as long as it stands: valueA 55 limits valueB to about 55 * 1000.
    case 251: r.valueA = 55; r.third = 5; r.valueC = year; break;
    case 252: r.valueA = 30; r.third = 5; r.valueC = year; break;
    case 253: r.valueA = 45; r.third = 5; r.valueC = year; break;
    case 254: r.valueA = 65; r.third = 5; r.valueC = year; break;
    case 255: r.valueC = year; break;
    default: break;
  }
}

// Returns the first matching tile, lowest x and then lowest y, packed as x + 256 * y: tile (5, 3)
// gives 773, and & 0xFF and >> 8 take it apart again. The result 0 means either tile (0, 0) or no
// tile, so a caller that must know checks tile (0, 0) itself.
int32_t CCity::FindMicroRecordTile(int32_t record) {
  if (record < 0 || record >= kMicroRecords) return 0;
  const int wanted = MICRO_BASE + record;
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      if (GetTextIndex(x, y) == wanted) return x + 256 * y;
    }
  }
  return 0;
}

namespace {

uint32_t ArcologyBonus(CCity& c) {
  // The counts are in tiles and these buildings cover 16 each. The first 140 buildings add
  // nothing; 150 of them add 20000 * 10 = 200000. The comparison also keeps the unsigned
  // subtraction from wrapping.
  const uint32_t a = (c.m_nTileCount[251] + c.m_nTileCount[252] + c.m_nTileCount[253] + c.m_nTileCount[254]) / 16;
  return a > 140 ? 20000 * (a - 140) : 0;
}

}  // namespace

// Adds population, the players' tax bases and the arcology bonus, divides by the divisor and
// limits the result to cap. A sum of 27000 with cap 200 and divisor 900 gives 30; a sum of 270000
// would give 300 and returns 200. A divisor of 0 counts as 100.
uint16_t CCity::ScaledCitySize(int16_t cap, int16_t divisor) {
  const uint32_t d = divisor == 0 ? 100u : static_cast<uint32_t>(static_cast<int32_t>(divisor));
  const uint32_t q = (GetPopulation() + SumPlayerTaxBase() + ArcologyBonus(*this)) / d;
  // Widened to 64 bits so that the unsigned quotient and the signed cap compare by value.
  return static_cast<uint16_t>(static_cast<int64_t>(q) < cap ? q : static_cast<uint32_t>(cap));
}

// Walks the used records once and recomputes each by building id. Several cases build on the
// figures of the last pass, saved in oldV0 to oldV2 before they are overwritten, so running it
// twice in a year would age plants and shift grades twice.
void CCity::RunMicroPass() {
  if (!m_pMicroRecords) return;
  RandomStateGuard keepDraws;
  // Between passes m_nSavedValue[2] is a flag, 1 when the prisons had room. It is read here first,
  // because during the pass the same field sums up how full the prisons are.
  const int32_t lastRoom = static_cast<int16_t>(m_nSavedValue[2] & 0xFFFF);
  m_nSavedValue[2] = 0;
  uint32_t arrests = 0;
  int32_t lastPrisonCount = 0;
  bool visited = false;
  const uint32_t cityPop = GetPopulation();
  auto story = [this](const char* key, const char* player, const char* what, bool signal) {
    if (!m_pSimulator) return;
    m_pSimulator->AddStory(key, player, what, {}, {});
    if (signal) m_pSimulator->SignalNews();
  };
  bool teachersPoor = false, prisonFull = false;
  auto T = [this](int32_t cap, int32_t d) {
    return ScaledCitySize(static_cast<int16_t>(cap), static_cast<int16_t>(d));
  };

  // Slot 0 is skipped: shared kinds start at slot 1.
  for (int i = 1; i < kMicroRecords; ++i) {
    FiveWordRecord& r = m_pMicroRecords[i];
    if (r.building == 0) continue;
    visited = true;
    // A record made on unowned land takes the owner its tile has now, before the figures below are
    // looked up by owner.
    if (r.owner == 0) {
      const int32_t at = FindMicroRecordTile(i);
      r.owner = GetOwner(static_cast<int16_t>(at & 0xFF), static_cast<int16_t>(at >> 8));
    }
    CPlayer* pl = g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(r.owner) : nullptr;
    const bool owned = r.owner != 0 && pl != nullptr;
    // Budget row and building count come from the owning player if there is one, otherwise from
    // the city as a whole.
    auto fund = [&](int row) -> int32_t {
      return owned ? pl->GetBudgetFieldB(row) : static_cast<int32_t>(GetBudgetFieldB(row));
    };
    auto count = [&](int id) -> int32_t {
      return owned ? pl->GetBuildingCount(id) : static_cast<int32_t>(m_nTileCount[id]);
    };
    const int32_t p50 = owned ? pl->GetPopulation() / 50 : static_cast<int32_t>(cityPop / 50);
    // Counts are in tiles, so they are divided by the building's area: 32 tiles of id 216 are 2
    // prisons, 18 tiles of id 214 are 2 schools.
    const int32_t arcos = (count(251) + count(252) + count(253) + count(254)) / 16;
    const int32_t prisons = count(216) / 16;
    const int32_t schools = count(214) / 9;
    const int32_t colleges = count(217) / 16;
    const int32_t hospitals = count(209) / 9;
    lastPrisonCount = prisons;
    const uint8_t oldV0 = r.third;
    const uint16_t oldV1 = r.valueA;
    const uint16_t oldV2 = r.valueB;

    switch (r.building) {
      case 198: case 199:
        r.valueA = static_cast<uint16_t>(m_nTileCount[198] + m_nTileCount[199]);
        r.valueB = static_cast<uint16_t>(20 * r.valueA);
        break;
      case 200:
        r.valueA = static_cast<uint16_t>(m_nTileCount[200]);
        r.valueB = static_cast<uint16_t>(4 * r.valueA);
        break;
      case 201: case 202: case 203: case 204: case 205: case 206: case 207: {
        r.third = static_cast<uint8_t>(r.third + 1);
        r.valueB = static_cast<uint16_t>((pl ? pl->GetPowerLoad() : 0) + Rand(8));
        const int32_t at = FindMicroRecordTile(i);
        // Tells a plant standing on tile (0, 0) from a record with no tile, as both give 0;
        // without a tile nothing is demolished.
        const bool found = at != 0 || GetTextIndex(0, 0) == MICRO_BASE + i;
        const int16_t px = static_cast<int16_t>(at & 0xFF), py = static_cast<int16_t>(at >> 8);
        // third is the plant's age in passes. The story runs at 49, 50 and 51; at 51 the plant is
        // either renewed and its age set to 0, or demolished and its record freed.
        if (r.third > 48) story("oldpower", NameOfNumber(GetOwner(px, py)), "power plant", true);
        if (r.third > 50) {
          const int32_t cost = PlantRebuildCost(r.building);
          // Renewal needs disasters turned off and funds strictly above the cost: a plant of id
          // 201 needs more than 2000.
          if (m_bDisastersEnabled == 0 && pl && pl->GetFunds() > cost) {
            r.third = 0;
            pl->AddFunds(-cost);
          } else {
            if (found) Demolish(px, py, 0, 0);
            r.building = 0;
          }
        }
        break;
      }
      case 208: r.valueA = T(200, 900); break;
      case 209: {
        r.valueC = static_cast<uint16_t>(fund(7) / 2);
        const int32_t s = Rand(8) + fund(7);
        uint32_t c = static_cast<uint32_t>(Rand(16));
        c += cityPop / static_cast<uint32_t>(AtLeast1(25 * hospitals));
        if (c > 1000) c = 1000 + static_cast<uint32_t>(Rand(128));
        r.valueA = T(static_cast<int32_t>(c), 30);
        // The previous grade feeds back: 12 takes nothing off the budget figure, 6 takes off 12,
        // and 0 takes off 24, so a poor grade holds down valueB for the next one. The floor of 0
        // keeps a negative cap out of T.
        r.valueB = T(std::max(s + 2 * oldV0 - 24, 0), 120);
        // With valueA 800 and valueB 100 the ratio is 80 and the grade 6; at 500 or below it is
        // the full 12.
        r.third = Grade(10 * r.valueA / AtLeast1(r.valueB), 50, 110, 5);
        break;
      }
      case 210: {
        r.third = static_cast<uint8_t>(fund(5));
        r.valueA = T(2 * fund(5), 90);
        const int32_t n = AtLeast1(owned ? pl->GetBuildingTotal(210) : static_cast<int32_t>(m_nTileCount[210]));
        const uint32_t q = m_nSimValue[3] / static_cast<uint32_t>(n);
        r.valueB = static_cast<uint16_t>(q);
        // Prisons with room raise this share: for q = 100 it is 100 / 4 = 25 instead of 100 / 5 =
        // 20, plus the random part.
        r.valueC = static_cast<uint16_t>(Rand(16) + static_cast<int32_t>(q / static_cast<uint32_t>(AtLeast1(5 - lastRoom))));
        arrests = std::min<uint32_t>(arrests + r.valueC, 65535);
        break;
      }
      case 211:
        r.third = static_cast<uint8_t>(fund(6));
        r.valueA = T(fund(6) / 2, 70);
        r.valueB = static_cast<uint16_t>(r.valueA / 16 + 1);
        r.valueC = static_cast<uint16_t>(2 + Rand(20));
        break;
      case 212:
        r.valueA = T(static_cast<int16_t>(count(212) * 4 * fund(9)), 20);
        r.valueB = static_cast<uint16_t>((fund(9) / 10) * count(212));
        break;
      case 213: {
        // Uses last pass's valueB: with 18 tiles then and a population of 60000, the least of
        // 7416, 10000 and 65000 is 7416. The fixed limit keeps the value within 16 bits.
        const uint32_t a = std::min<uint32_t>({412u * oldV2, cityPop / 6, 65000u});
        r.valueA = static_cast<uint16_t>(a);
        r.valueB = static_cast<uint16_t>(m_nTileCount[13] + m_nTileCount[213]);
        r.valueC = T(r.valueB / 9, 120);
        break;
      }
      case 214: {
        r.valueC = static_cast<uint16_t>(fund(8) / 4);
        const int32_t s = 6 * fund(8) / 10 + Rand(8);
        // A quarter of the funding below 20 means a funding below 80. This story names the owner
        // at once, whereas a grade below 4 only sets a flag that is reported after the loop.
        if (r.valueC < 20) story("poored##", pl ? pl->GetName() : "", "teachers", false);
        uint32_t c = (m_nEconomyTable[0][1] + m_nEconomyTable[0][2]) / static_cast<uint32_t>(AtLeast1(schools));
        c += static_cast<uint32_t>(Rand(16));
        if (c > 1500) c = 1500 + static_cast<uint32_t>(Rand(256));
        r.valueA = T(static_cast<int32_t>(c), 20);
        r.valueB = T(std::max(s + oldV0 - 12, 0), 100);
        r.third = Grade(r.valueA / AtLeast1(r.valueB), 15, 51, 3);
        if (r.third < 4) teachersPoor = true;
        break;
      }
      case 215: {
        const uint32_t n = std::max<uint32_t>(m_nTileCount[215], 1);
        uint32_t v = (cityPop + SumPlayerTaxBase() + ArcologyBonus(*this)) / n;
        if (v > 25000) v = 25000 - static_cast<uint32_t>(Rand(256));
        r.valueA = static_cast<uint16_t>(T(static_cast<int32_t>(v), 5) + Rand(256));
        r.third = static_cast<uint8_t>(9 + Rand(32));
        break;
      }
      case 216: {
        // A quarter of last pass's number leaves and an equal share of the previous pass's arrests
        // comes in; this pass's arrests are stored only after the loop, so record order doesn't
        // matter. From 8000, with 4000 arrests and 2 prisons, v is 8000 - 2000 + 2000 = 8000,
        // which makes p 80.
        uint32_t v = oldV1 - oldV1 / 4 + m_nMicroPassValue / static_cast<uint32_t>(AtLeast1(prisons));
        if (v > 10000) v = 10000 + static_cast<uint32_t>(Rand(1024));
        r.valueA = T(static_cast<int32_t>(v), 20);
        r.valueB = T(3 * static_cast<int32_t>(GetBudgetFieldB(5)), 120);
        const int32_t p = static_cast<int32_t>(v / 100);
        r.valueC = static_cast<uint16_t>(p);
        m_nSavedValue[2] += static_cast<uint32_t>(p);
        if (p > 105) prisonFull = true;
        if (p > 90) {
          // Above 90 percent, crowding and missing funding set the random limit: p 96 with funding
          // 80 gives 6 + 2 = 8. The test for at least 1 keeps Rand from a zero or negative limit
          // when funding is above 100.
          const int32_t e = (p - 90) + (100 - fund(5)) / 10;
          r.third = e >= 1 ? static_cast<uint8_t>(Rand(e)) : 0;
        } else {
          r.third = 0;
        }
        break;
      }
      case 217: {
        r.valueC = static_cast<uint16_t>(fund(9));
        const int32_t s = 2 * fund(9) + Rand(16);
        uint32_t c = m_nEconomyTable[0][3] / static_cast<uint32_t>(AtLeast1(colleges));
        c += static_cast<uint32_t>(Rand(32));
        if (c > 5000) c = 5000 + static_cast<uint32_t>(Rand(512));
        r.valueA = T(static_cast<int32_t>(c), 30);
        r.valueB = T(std::max(s + 4 * oldV0 - 48, 0), 100);
        r.third = Grade(4 * r.valueA / AtLeast1(r.valueB), 50, 110, 5);
        break;
      }
      case 218:
        r.third = static_cast<uint8_t>(Rand(100));
        r.valueA = static_cast<uint16_t>(Rand(100));
        r.valueB = static_cast<uint16_t>(Rand(100));
        r.valueC = static_cast<uint16_t>(Rand(100));
        break;
      case 219: r.valueB = static_cast<uint16_t>(Rand(42)); break;
      case 233:
        r.valueA = static_cast<uint16_t>(m_nTileCount[233]);
        r.valueC = static_cast<uint16_t>(m_nValueH);
        break;
      case 236:
        r.valueA = static_cast<uint16_t>(m_nTileCount[236] / 4);
        r.valueB = static_cast<uint16_t>(m_nTileCount[236]);
        r.valueC = static_cast<uint16_t>(m_nValueF);
        break;
      case 237:
        r.valueA = static_cast<uint16_t>(m_nTileCount[237] / 4);
        r.valueC = static_cast<uint16_t>(m_nValueG);
        break;
      case 243:
        r.valueB = static_cast<uint16_t>(m_nCounter);
        // valueC counts down as third counts up, one a pass, and both stop when valueC reaches 0.
        if (r.valueC != 0) {
          r.valueC = static_cast<uint16_t>(r.valueC - 1);
          r.third = static_cast<uint8_t>(r.third + 1);
        }
        break;
      case 244: case 250: {
        r.third = static_cast<uint8_t>(m_nWaterLoad + static_cast<uint32_t>(Rand(8)));
        r.valueA = static_cast<uint16_t>(Rand(100));
        const int32_t treated = 135 + Rand(32);
        r.valueB = static_cast<uint16_t>(std::min(treated, p50));
        break;
      }
      case 245: {
        r.valueA = T(static_cast<int16_t>(count(245) * 4 * fund(8)), 18);
        // Funding above 50 lets valueB grow and below 50 shrinks it: 1000 with funding 80 and a
        // count of 4 becomes 1120. A result outside 1 to 31999 is dropped and the old value kept.
        const int32_t t = oldV2 + (fund(8) - 50) * count(245);
        if (t > 0 && t < 32000) r.valueB = static_cast<uint16_t>(t);
        // Computed in 64 bits because the product can get large, and divided by at least 1 for an
        // empty city. A count of 4, funding 80 and population 20000 give 96000 / 20000 = 4.
        const int64_t g = static_cast<int64_t>(count(245)) * fund(8) * 300 / std::max<uint32_t>(cityPop, 1);
        r.third = static_cast<uint8_t>(std::min<int64_t>(g, 12));
        break;
      }
      case 248:
        r.valueA = T(static_cast<int32_t>(ShiftRand(20) + 8 * m_nTileCount[248]), 150);
        break;
      case 251: case 252: case 253: case 254: {
        int32_t res = T(100 * r.valueA, 20 * AtLeast1(arcos));
        const int32_t t = 60 - fund(0) - fund(1) - fund(2);
        // The three rates act against growth: with third at 5 and rates summing to 21, t is 39 and
        // v is 200 * (6 + 5) - 2000 = 200. At a sum of 30 v is 0, and above that it turns negative
        // and pulls valueB down.
        const int32_t v = 200 * (t / 6 + r.third) - 2000;
        if (v < res) res = v;
        res = res + oldV2 / 50 + oldV2;
        res = std::min<int32_t>(res, 1000 * r.valueA);
        r.valueB = static_cast<uint16_t>(res + static_cast<int32_t>(ShiftRand6()));
        if (CPlayer* owner = g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(r.owner) : nullptr) {
          owner->AddTaxBase(r.valueB);
        }
        break;
      }
      case 255:
        r.third = static_cast<uint8_t>(Rand(256));
        r.valueA = static_cast<uint16_t>(cityPop / 8 + static_cast<uint32_t>(Rand(1024)));
        r.valueB = static_cast<uint16_t>(r.valueA / 8 + Rand(128));
        r.valueC = static_cast<uint16_t>(r.valueA / 16 + Rand(64));
        break;
      default: break;
    }
  }

  // Saved for the prisons of the next pass. The three counters below were copied into the shared
  // records above and start again from 0.
  m_nMicroPassValue = arrests;
  m_nValueF = m_nValueG = m_nValueH = 0;
  const uint32_t fill = m_nSavedValue[2];
  // Turns the sum back into the flag the next pass reads: fills of 70 and 80 in 2 prisons give 150
  // / 2 = 75, below 80, so 1.
  m_nSavedValue[2] = (visited && lastPrisonCount > 0 && fill / static_cast<uint32_t>(lastPrisonCount) < 80) ? 1 : 0;

  // The pass does not keep which school or prison it was: the stories name
  // the owner of the map's first tile.
  if (teachersPoor) story("poored##", NameOfNumber(GetOwner(0, 0)), "teachers", false);
  if (prisonFull) story("prison##", NameOfNumber(GetOwner(0, 0)), "prison", false);

  // Takes at least 50 buildings of id 254, that is 800 tiles, and tax bases above 1000000. The
  // tile id is read afresh for each cell, so cells an earlier Demolish has changed are passed over
  // and not paid for.
  if (m_nTileCount[254] / 16 >= 50 && SumPlayerTaxBase() > 1000000) {
    for (int x = 0; x < kMapSize; ++x) {
      for (int y = 0; y < kMapSize; ++y) {
        if (GetTileId(x, y) != 254) continue;
        Demolish(static_cast<int16_t>(x), static_cast<int16_t>(y), 0, 0);
        if (g_pPlayerList) {
          if (CPlayer* p = g_pPlayerList->GetPlayerByNumber(GetOwner(x, y))) p->AddFunds(100000);
        }
      }
    }
    story("launch##", "", "", true);
  }
}
