// Labels and the micro-simulation records with their yearly pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/random.h"
#include "engine/simulator.h"
#include "tests/support/grown_city.h"
#include "tests/engine/support/edit_city.h"

using edittest::EditWorld;

namespace {

// Label ids start at 1 because a text index of 0 means that the tile has none; id 2 is therefore
// the second entry.
const char* LabelText(CCity& c, int id) { return c.m_pLabels + (id - 1) * kLabelEntrySize; }

// The 24-byte text field of a label command.
struct Field {
  char bytes[24] = {};
  // Shorter texts are padded with zeros, while one of 24 characters or more fills the field and
  // leaves no terminator. The temporary lives until the end of the call it is passed to.
  explicit Field(const std::string& s) { std::memcpy(bytes, s.data(), std::min<size_t>(s.size(), 24)); }
};

// A non-zero first byte marks an entry as used, so with label 1 taken the tile gets id 2. New text
// on the same tile reuses that id, and empty text frees both the entry and the tile's index.
TEST(PlaceLabel, TakesReplacesAndFreesIds) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.m_pLabels[0] = 'x';  // label 1 in use elsewhere
  c.PlaceLabel(10, 10, Field("Harbour").bytes);
  EXPECT_EQ(c.m_nLastError, kCityErrorNone);
  EXPECT_EQ(c.GetTextIndex(10, 10), 2);
  EXPECT_STREQ(LabelText(c, 2), "Harbour");
  c.PlaceLabel(10, 10, Field("Old Town").bytes);
  EXPECT_EQ(c.GetTextIndex(10, 10), 2);
  EXPECT_STREQ(LabelText(c, 2), "Old Town");
  c.PlaceLabel(10, 10, Field("").bytes);
  EXPECT_EQ(c.GetTextIndex(10, 10), 0);
  EXPECT_EQ(LabelText(c, 2)[0], 0);
}

TEST(PlaceLabel, Status) {
  struct Case {
    const char* name;
    int x, y;
    uint8_t index;
    bool allLabelsUsed;
    uint32_t status;
  };
  const Case cases[] = {
      {"free tile", 5, 5, 0, false, kCityErrorNone},
      {"a micro record on the tile", 5, 5, 60, false, kCityErrorCannotPlace},
      {"an edge-link marker", 5, 5, EDGE_LINK_MARK, false, kCityErrorCannotPlace},
      {"all fifty in use", 5, 5, 0, true, kCityErrorCannotPlace},
      {"off the map", 128, 5, 0, false, kCityErrorEdge},
      {"negative", 5, -1, 0, false, kCityErrorEdge},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    // The tile's index is set before the call so that a refusal can be shown to leave it alone.
    // Tiles off the map have no index to set.
    if (IsOnMap(k.x, k.y)) c.SetTextIndex(static_cast<int16_t>(k.x), static_cast<int16_t>(k.y), k.index);
    if (k.allLabelsUsed)
      for (int i = 0; i < kMapLabels; ++i) c.m_pLabels[i * kLabelEntrySize] = 'a';
    c.PlaceLabel(static_cast<int16_t>(k.x), static_cast<int16_t>(k.y), Field("Pier").bytes);
    EXPECT_EQ(c.m_nLastError, k.status);
    if (IsOnMap(k.x, k.y) && k.status != kCityErrorNone) {
      EXPECT_EQ(c.GetTextIndex(static_cast<int16_t>(k.x), static_cast<int16_t>(k.y)), k.index);
    }
  }
}

TEST(PlaceLabel, LongTextsAreCutAndTerminated) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  std::memset(c.m_pLabels, 'Z', kLabelEntrySize);  // a free entry with stale bytes
  // Only the first byte is cleared, which makes the entry free while the old letters stay behind
  // it. If PlaceLabel did not write its own terminator, they would show up after the 23 characters
  // kept.
  c.m_pLabels[0] = 0;
  const std::string thirty(30, 'q');
  c.PlaceLabel(3, 3, thirty.c_str());
  EXPECT_EQ(std::string(LabelText(c, 1)), std::string(23, 'q'));
  // Exactly 24 bytes without a zero: the copy has to stop by count, not by looking for the end of
  // the string.
  char unterminated[24];
  std::memset(unterminated, 'k', sizeof unterminated);
  c.PlaceLabel(4, 4, unterminated);
  EXPECT_EQ(std::string(LabelText(c, 2)), std::string(23, 'k'));
}

// Building 214 has a record of its own, which is freed with the index; building 236 uses a shared
// one, which must survive because other buildings may still count in it.
TEST(ClearTextIndexAt, FreesOwnRecordsAndKeepsSharedOnes) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(10, 10, 214, 1), 1);
  ASSERT_EQ(c.PlaceBuilding(30, 30, 236, 1), 1);
  const uint8_t school = c.GetTextIndex(10, 10), bus = c.GetTextIndex(30, 30);
  EXPECT_EQ(bus, MICRO_BASE + 1);
  // Clears through a different tile than the one the index was read from; the building covers
  // both.
  c.ClearTextIndexAt(11, 11);
  EXPECT_EQ(c.m_pMicroRecords[school - MICRO_BASE].building, 0);
  EXPECT_EQ(c.GetTextIndex(11, 11), 0);
  c.ClearTextIndexAt(30, 30);
  EXPECT_EQ(c.m_pMicroRecords[1].building, 236);
  EXPECT_EQ(c.GetTextIndex(30, 30), 0);
}

// Buildings 198 and 199 both go to record 5, where valueA counts the two of them and valueB grows
// by 20 for each, giving 40.
TEST(CreateMicroRecord, SharedFamiliesAddUp) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  EXPECT_EQ(c.CreateMicroRecord(10, 10, 198), MICRO_BASE + 5);
  EXPECT_EQ(c.CreateMicroRecord(20, 10, 199), MICRO_BASE + 5);
  EXPECT_EQ(c.m_pMicroRecords[5].valueA, 2);
  EXPECT_EQ(c.m_pMicroRecords[5].valueB, 40);
  // The names of records are found by the plain index, without the minus one that LabelText
  // applies to label ids.
  EXPECT_STREQ(c.m_pLabels + (MICRO_BASE + 5) * kLabelEntrySize, "Hydro Power");
  EXPECT_EQ(c.CreateMicroRecord(10, 10, 140), 0);  // no record kind
  EXPECT_EQ(c.CreateMicroRecord(10, 10, 220), 0);
}

// With the slots from 10 up taken, a 214 gets nothing, but a 252 may take over a slot. Slot 10
// already holds a 251 and is passed over, so slot 11 is the one replaced.
TEST(CreateMicroRecord, FullSlotsAndTheArcologyTakeover) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  for (int i = 10; i < kMicroRecords; ++i) c.m_pMicroRecords[i].building = static_cast<uint8_t>(i == 10 ? 251 : 209);
  c.SetTextIndex(50, 50, MICRO_BASE + 11);
  c.SetTextIndex(50, 51, MICRO_BASE + 12);
  EXPECT_EQ(c.CreateMicroRecord(5, 5, 214), 0);
  EXPECT_EQ(c.CreateMicroRecord(5, 5, 252), MICRO_BASE + 11);
  EXPECT_EQ(c.m_pMicroRecords[11].building, 252);
  EXPECT_EQ(c.m_pMicroRecords[11].third, 5);
  // The tile that pointed to the replaced record loses its index, or it would now show the
  // newcomer's data; the tile of slot 12 is untouched.
  EXPECT_EQ(c.GetTextIndex(50, 50), 0);
  EXPECT_EQ(c.GetTextIndex(50, 51), MICRO_BASE + 12);
}

// 90000 / 900 gives 100, and 900000 / 900 gives 1000, cut to the cap of 200. A divisor of 0 acts
// like 100, so 5000 gives 50. Arcologies take 16 tiles each: 140 of them add nothing, while 150
// yield 2000 at a divisor of 100.
TEST(ScaledCitySize, DividesAndCaps) {
  struct Case {
    uint32_t population;
    uint32_t arcologyTiles;
    int16_t cap, divisor;
    uint16_t expected;
  };
  const Case cases[] = {
      {90000, 0, 200, 900, 100}, {900000, 0, 200, 900, 200}, {5000, 0, 1000, 0, 50},
      {0, 150 * 16, 30000, 100, 2000}, {0, 140 * 16, 30000, 100, 0},
  };
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    c.SetPopulation(k.population);
    c.m_nTileCount[252] = k.arcologyTiles;
    EXPECT_EQ(c.ScaledCitySize(k.cap, k.divisor), k.expected) << k.population << " " << k.arcologyTiles;
  }
}

// Renewal at age 50 costs 2000 and needs more than that in hand: 2001 leaves 1, but exactly 2000
// loses the plant without a charge. With disasters enabled the plant goes even though the owner
// could pay.
TEST(MicroPass, OldPowerPlantsAreRenewedOrDemolished) {
  struct Case {
    const char* name;
    uint8_t age;
    uint32_t disasters;
    int32_t funds;
    bool standing;
    uint8_t newAge;
    int32_t fundsAfter;
  };
  const Case cases[] = {
      {"age 48", 48, 1, 5000, true, 49, 5000},
      {"age 50 with disasters", 50, 1, 5000, false, 0, 5000},
      {"age 50 renewed", 50, 0, 2001, true, 0, 1},
      {"age 50 cannot pay", 50, 0, 2000, false, 0, 2000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EditWorld<CCity> w;
    CCity& c = w.c();
    w.Own(0, 0, 127, 127, 1);
    ASSERT_EQ(c.PlaceBuilding(20, 20, 201, 1), 1);
    const int slot = c.GetTextIndex(20, 20) - MICRO_BASE;
    // For a power plant the field third holds its age.
    c.m_pMicroRecords[slot].third = k.age;
    c.m_bDisastersEnabled = k.disasters;
    w.player[1]->SetFunds(k.funds);
    c.RunMicroPass();
    // Looks at an inner tile rather than the one placed at, so the whole building must have gone,
    // not just its corner.
    EXPECT_EQ(w.Tile(21, 21) == 201, k.standing);
    EXPECT_EQ(c.m_pMicroRecords[slot].building != 0, k.standing);
    if (k.standing) {
      EXPECT_EQ(c.m_pMicroRecords[slot].third, k.newAge);
    }
    EXPECT_EQ(w.player[1]->GetFunds(), k.fundsAfter);
  }
}

TEST(MicroPass, DrawsInOrderAndLeavesTheGeneratorsAsTheyWere) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  c.m_pMicroRecords[20] = {218, 0, 0, 0, 0, 0, 0};        // zoo
  c.m_pMicroRecords[21] = {216, 0, 0, 0, 12668, 0, 0};    // prison filled to 95 percent
  c.SetBudgetFieldB(5, 100);
  SetRandSeed(777);
  SetShiftSeed(4242);
  // The expected values are drawn from the same seed in the order the pass must use: four for the
  // zoo in slot 20, then one for the prison in slot 21. A braced list is evaluated from left to
  // right, so the order is fixed.
  const int32_t zoo[4] = {Rand(100), Rand(100), Rand(100), Rand(100)};
  const int32_t escapes = Rand(5);
  // The draws above moved the generator on, so it is set back before the pass.
  SetRandSeed(777);
  c.RunMicroPass();
  EXPECT_EQ(GetRandSeed(), 777u);
  EXPECT_EQ(GetShiftSeed(), 4242u);
  const FiveWordRecord& z = c.m_pMicroRecords[20];
  EXPECT_EQ(z.third, zoo[0]);
  EXPECT_EQ(z.valueA, zoo[1]);
  EXPECT_EQ(z.valueB, zoo[2]);
  EXPECT_EQ(z.valueC, zoo[3]);
  const FiveWordRecord& p = c.m_pMicroRecords[21];
  EXPECT_EQ(p.valueC, 95);
  EXPECT_EQ(p.third, escapes);
}

bool HasStory(CSimulator& sim, const char* key) {
  for (const auto& story : sim.GetNewspaper().Stories())
    if (story->key == key) return true;
  return false;
}

// The launch needs a tax base above 1000000, so exactly that amount keeps everything in place.
// Fifty arcologies of 16 tiles make the 800 tiles, and the server player receives 100000 for each,
// 5000000 in all.
TEST(MicroPass, FiftyLaunchArcosLeaveTheCity) {
  struct Case {
    int32_t taxBase;
    bool launched;
  };
  const Case cases[] = {{1000001, true}, {1000000, false}};
  for (const Case& k : cases) {
    EditWorld<CCity> w;
    CCity& c = w.c();
    CSimulator sim(simtest::QuietNews());
    c.m_pSimulator = &sim;
    int placed = 0;
    // Both loops test the count, since 31 fit in one column of x and the fifty end partway through
    // the second.
    for (int x = 1; x + 4 <= 126 && placed < 50; x += 4)
      for (int y = 1; y + 4 <= 126 && placed < 50; y += 4, ++placed) ASSERT_EQ(c.PlaceBuilding(x, y, 254, 0), 1);
    // The pass relies on the census for its tile counts, so it has to be brought up to date after
    // the placing.
    c.UpdateMonthly();
    ASSERT_EQ(c.m_nTileCount[254], 800u);
    w.player[2]->SetTaxBase(k.taxBase);
    CPlayer* builtIn = g_pPlayerList->GetServerPlayer();
    const int32_t funds = builtIn->GetFunds();
    c.RunMicroPass();
    int left = 0;
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) left += c.GetTile(x, y) == 254;
    EXPECT_EQ(left, k.launched ? 0 : 800);
    EXPECT_EQ(builtIn->GetFunds(), funds + (k.launched ? 50 * 100000 : 0));
    EXPECT_EQ(HasStory(sim, "launch##"), k.launched);
    // sim is destroyed before w, so the city must let go of the pointer first.
    c.m_pSimulator = nullptr;
  }
}

TEST(MicroPass, AgeingPlantsAndPoorSchoolsMakeTheNews) {
  EditWorld<CCity> w;
  CCity& c = w.c();
  CSimulator sim(simtest::QuietNews());
  c.m_pSimulator = &sim;
  w.Own(0, 0, 127, 127, 1);
  ASSERT_EQ(c.PlaceBuilding(20, 20, 207, 1), 1);
  ASSERT_EQ(c.PlaceBuilding(40, 40, 214, 1), 1);
  c.m_pMicroRecords[c.GetTextIndex(20, 20) - MICRO_BASE].third = 48;
  w.player[1]->SetBudgetFieldB(8, 40);  // school funding 40: a quarter is below 20
  c.RunMicroPass();
  EXPECT_TRUE(HasStory(sim, "oldpower"));
  EXPECT_TRUE(HasStory(sim, "poored##"));
  // No prison was built, so its story must stay away even though the school's appears.
  EXPECT_FALSE(HasStory(sim, "prison##"));
  c.m_pSimulator = nullptr;
}

}  // namespace
