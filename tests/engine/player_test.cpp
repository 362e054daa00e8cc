/*
 * Pins down the player record: its defaults, its treatment of bad indexes, its saved byte layout
 * and the order of citizen wants. Serialize writes with 0 and reads with 1; SavedBytes and
 * ReadInto wrap the two directions so that a test can alter the bytes in between. Served sets up a
 * player whose early wants are met, and the demand tests then change one setting at a time. The
 * player numbers and the run-time random generator are shared outside the record, so tests that
 * need a known state reset or seed them first.
 */
#include "engine/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/player_list.h"
#include "engine/stream.h"
#include "platform/crt_rand.h"

namespace {

TEST(Player, NewRecordStartsFromTheDefaults) {
  CPlayer p(3);
  EXPECT_EQ(p.GetNumber(), 3);
  EXPECT_EQ(p.GetFunds(), 0);
  EXPECT_STREQ(p.GetName(), "old player returning");
  EXPECT_EQ(p.GetBuildingCount(0), 16384);
  EXPECT_EQ(p.GetBuildingCount(1), 0);
  for (int i = 0; i < kBudgetRates; ++i) EXPECT_EQ(p.GetBudgetTableAddress()->m_rates[i], 7);
  const int32_t defaults[kBudgetRows] = {7, 7, 7, 1, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  for (int r = 0; r < kBudgetRows; ++r) {
    EXPECT_EQ(p.GetBudgetFieldB(r), defaults[r]) << r;
    EXPECT_EQ(p.GetBudgetMonthB(r, 0), defaults[r]) << r;
  }
  for (int s = 0; s < kGraphSeries; ++s) {
    const int32_t expected = s == 8 || s == 9 ? 100 : s == 10 ? 90 : s == 11 ? 150 : 1;
    EXPECT_EQ(p.GetStatistic(s), expected) << s;
    // The history is one continuous block, so a series starts kGraphPoints entries after the one
    // before it. With 52 points, series 2 starts at entry 104.
    EXPECT_EQ(p.GetHistoryTable()[s], p.GetHistoryTable()[0] + kGraphPoints * s);
  }
  EXPECT_EQ(p.IsReady(), 1);
  EXPECT_EQ(p.IsLoggedIn(), 0);
  EXPECT_EQ(CPlayer().GetNumber(), 0);
}

// A name keeps at most 254 characters, which leaves room for the terminator in the 255 bytes it
// takes in the saved record. Null text becomes an empty name.
TEST(Player, NamesAreNeverNullAndBoundedByTheirField) {
  const std::string longName(300, 'n');
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"Mayor Quill", "Mayor Quill"},
      {longName.c_str(), std::string(254, 'n')},
  };
  for (const Case& c : cases) {
    CPlayer p;
    p.SetName(c.text);
    ASSERT_NE(p.GetName(), nullptr);
    EXPECT_EQ(p.GetName(), c.expected) << (c.text ? c.text : "(null)");
  }
  CPlayer p;
  p.SetNameN(4, "Tessaly");
  EXPECT_STREQ(p.GetName(), "Tess");
  p.SetNameN(500, "short");  // a length beyond the text reads no further than the text
  EXPECT_STREQ(p.GetName(), "short");
  p.SetNameN(0, "ignored");
  EXPECT_STREQ(p.GetName(), "");
  // A length of 0 or less gives an empty name without reading the text, so null is accepted here.
  p.SetNameN(-3, nullptr);
  EXPECT_STREQ(p.GetName(), "");
}

TEST(Player, BondIndexesAreClampedToTheFiftyBonds) {
  struct Case {
    int32_t index;
    // The bond the index must end up at: above 49 it becomes 49, below 0 it becomes 0. A bad index
    // therefore changes a real bond instead of being dropped.
    int32_t slot;
  } cases[] = {{0, 0}, {17, 17}, {49, 49}, {50, 49}, {1000, 49}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    CPlayer p;
    p.SetBond(c.index, 11);
    p.AddBond(c.index, 4);
    // 11 set plus 4 added. Reading by the slot and by the raw index shows that setter, adder and
    // getter clamp alike.
    EXPECT_EQ(p.GetBond(c.slot), 15) << c.index;
    EXPECT_EQ(p.GetBond(c.index), 15) << c.index;
  }
}

TEST(Player, MessageCountersIgnoreTypesOutsideTheTable) {
  CPlayer p;
  for (int32_t type : {0, 141, 199, 199}) p.IncCounter(type);
  for (int32_t type : {200, 201, 255, -1, 100000}) p.IncCounter(type);
  EXPECT_EQ(p.GetCounter(0), 1);
  EXPECT_EQ(p.GetCounter(141), 1);
  EXPECT_EQ(p.GetCounter(199), 2);
  EXPECT_EQ(p.GetCounter(200), 0);
  EXPECT_EQ(p.GetCounter(-1), 0);
  int32_t total = 0;
  for (int t = 0; t < 200; ++t) total += p.GetCounter(t);
  // The four calls of the first loop, with 199 counted twice. Anything more would mean that a type
  // from the second loop had landed in the table.
  EXPECT_EQ(total, 4);
}

// Unlike the bonds, these tables do not clamp: a bad index is dropped on writing and reads as 0.
TEST(Player, IndexedAccessorsOutsideTheirTablesReadZeroAndWriteNothing) {
  CPlayer p;
  p.SetBuildingCount(256, 5);
  p.AddBuildingCountB(-1, 5);
  p.SetSpareValue(26, 5);
  p.SetBudgetFieldA(16, 5);
  p.AddBudgetMonthA(0, 12, 5);
  p.SetMonthlyCount(8, 5);
  p.AddZonePopulation(3, 5);
  p.SetHistory(16, 0, 5);
  p.AddHistory(0, 52, 5);
  p.SetStatistic(-1, 5);
  EXPECT_EQ(p.GetBuildingCount(256), 0);
  EXPECT_EQ(p.GetBudgetFieldA(16), 0);
  EXPECT_EQ(p.GetHistory(0, 52), 0);
  EXPECT_EQ(p.GetMonthlyCount(-1), 0);
  // Nothing next to the tables was touched either.
  EXPECT_EQ(p.GetBuildingCount(255), 0);
  // Series follow each other in memory, so point 52 of series 0 would be point 0 of series 1. This
  // catches a write that ran over.
  EXPECT_EQ(p.GetHistory(1, 0), 0);
  EXPECT_EQ(p.GetStatistic(0), 1);
}

TEST(Player, SixteenBitSettersSignExtend) {
  CPlayer p;
  // -2 and then -1 must give -3. Widened without its sign, a 16-bit -2 would turn into 65534.
  p.SetSpareValue(3, -2);
  p.AddSpareValue(3, -1);
  p.SetMonthlyCount(7, -5);
  EXPECT_EQ(p.GetSpareValue(3), -3);
  EXPECT_EQ(p.GetMonthlyCount(7), -5);
}

TEST(Player, OrdinanceValuesFromTheTaxRows) {
  // The three rows, the tax base and the population all differ in size, so a value worked out from
  // the wrong input is likely to miss its expected number. The ends 20 and -1 give 0.
  CPlayer p;
  p.SetBudgetFieldA(0, 100);
  p.SetBudgetFieldA(1, 60);
  p.SetBudgetFieldA(2, -45);
  p.SetTaxBase(50);
  p.SetPopulation(20);
  struct Case {
    int32_t ordinance, value;
  } cases[] = {{0, 60},   {1, 100},  {2, 120},  {3, 50},  {4, -33},  {5, -10}, {6, -50},
               {7, -25},  {8, -16},  {9, -20},  {10, -16}, {11, -33}, {12, -60}, {13, 45},
               {14, -25}, {15, -20}, {16, -70}, {17, 0},  {18, -50}, {19, 45}, {20, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(p.GetOrdinanceValue(c.ordinance), c.value) << c.ordinance;
}

TEST(Player, TimerFiresOnceAfterItsTime) {
  CPlayer p;
  EXPECT_EQ(p.TimerExpired(), 0);
  p.StartTimer(std::time(nullptr) + 100, 5.0);
  EXPECT_EQ(p.TimerExpired(), 0);
  // Started 10 seconds ago with 5 to run, so it is due. Firing also disarms it, which is why the
  // second call gives 0; the timer above started 100 seconds in the future and is not due yet.
  p.StartTimer(std::time(nullptr) - 10, 5.0);
  EXPECT_EQ(p.TimerExpired(), 1);
  EXPECT_EQ(p.TimerExpired(), 0);
}

TEST(Player, AckCountIsTakenOnce) {
  CPlayer p;
  EXPECT_EQ(p.TakeMessage200Count(), 0);
  p.CountMessage200();
  p.CountMessage200();
  // Two messages were counted but the answer is 1: taking reports whether there were any and
  // clears them all.
  EXPECT_EQ(p.TakeMessage200Count(), 1);
  EXPECT_EQ(p.TakeMessage200Count(), 0);
  // 256 counts would wrap an 8-bit counter to 0 and lose the pending state, yet the take must
  // still give 1.
  for (int i = 0; i < 256; ++i) p.CountMessage200();
  EXPECT_EQ(p.TakeMessage200Count(), 1);
}

// A fresh player is ready. Flag18 alone takes that away, Flag1C on top of it gives it back, and
// clearing Flag1C takes it away again.
TEST(Player, ReadyOnceTheValidationFollowsTheChecksum) {
  CPlayer p;
  p.SetFlag18();
  EXPECT_EQ(p.IsReady(), 0);
  p.SetFlag1C();
  EXPECT_EQ(p.IsReady(), 1);
  p.ClearFlag1C();
  EXPECT_EQ(p.IsReady(), 0);
}

TEST(Player, ExpenseTalliesByBuildingKind) {
  struct Case {
    int32_t id;
    int32_t a, b, c;
  } cases[] = {
      {112, 1, 0, 0}, {174, 1, 0, 0}, {124, 0, 1, 0}, {187, 0, 1, 0}, {132, 0, 0, 1},
      {193, 0, 0, 1}, {201, 0, 0, 1}, {198, 0, 0, 1}, {208, 0, 0, 0}, {6, 0, 0, 0},
      {0, 0, 0, 0},   {29, 0, 0, 0},  {-4, 0, 0, 0},  {9999, 0, 0, 0},
  };
  // An id adds the amount to one total at most. 208, 6, 0 and 29 belong to none, and neither do -4
  // and 9999, which lie far from the other ids.
  for (const Case& c : cases) {
    CPlayer p;
    p.AddExpenseByTool(c.id, 1);
    EXPECT_EQ(p.GetExpenseTotalA(), c.a) << c.id;
    EXPECT_EQ(p.GetExpenseTotalB(), c.b) << c.id;
    EXPECT_EQ(p.GetExpenseTotalC(), c.c) << c.id;
  }
}

TEST(Player, SavedRecordRoundTripsAndLeavesUnsavedFieldsAtTheirDefaults) {
  CPlayer a(2);
  a.SetName("Rill Harrow");
  a.SetFunds(-12345);
  a.SetPopulation(4200);
  a.SetBondCount(3);
  a.SetBond(0, 5);
  a.SetBond(49, 9);
  a.SetBondAux(17);
  a.SetSpareValue(0, 1), a.SetSpareValue(8, 2), a.SetSpareValue(24, 3), a.SetSpareValue(25, 4);
  a.SetBudgetFieldC(15, -8);
  a.SetBudgetMonthA(3, 11, 31);
  a.GetBudgetTableAddress()->m_rates[10] = -2;
  a.SetOrdinances(0x10001);
  a.SetStatistic(15, 999);
  a.SetHistory(15, 51, 77);
  a.SetHistory(0, 0, -6);
  a.Login();
  // The four values set from here on are not saved, so b must show its constructor's values for
  // them, such as 16384 for building 0. The login just above is saved.
  a.SetLand(40);
  a.SetBuildingCount(112, 6);
  a.SetPollutionTotal(8);
  a.IncCounter(5);

  MemoryStream s;
  ASSERT_EQ(a.Serialize(0, &s), 1);
  EXPECT_EQ(s.Length(), kPlayerStreamSize);
  // The parts add up to 5794 bytes. Among them are 26 spare values (104), 50 bonds (200), 16
  // statistics (64) and 16 series of 52 points (3328), at 4 bytes a value. Changing a table's size
  // changes the saved format.
  EXPECT_EQ(kPlayerStreamSize, 1818u + 1 + 255 + 8 + 104 + 200 + 16 + 64 + 3328);

  s.Rewind();
  // Built with number 4 so that reading back 2 proves the number comes from the record.
  CPlayer b(4);
  ASSERT_EQ(b.Serialize(1, &s), 1);
  EXPECT_EQ(b.GetNumber(), 2);
  EXPECT_STREQ(b.GetName(), "Rill Harrow");
  EXPECT_EQ(b.GetFunds(), -12345);
  EXPECT_EQ(b.GetPopulation(), 4200);
  EXPECT_EQ(b.GetBondCount(), 3);
  EXPECT_EQ(b.GetBond(0), 5);
  EXPECT_EQ(b.GetBond(49), 9);
  EXPECT_EQ(b.GetBondAux(), 17);
  EXPECT_EQ(b.GetSpareValue(8), 2);
  EXPECT_EQ(b.GetSpareValue(25), 4);
  EXPECT_EQ(b.GetBudgetFieldC(15), -8);
  EXPECT_EQ(b.GetBudgetMonthA(3, 11), 31);
  EXPECT_EQ(b.GetBudgetTableAddress()->m_rates[10], -2);
  EXPECT_EQ(b.TestOrdinances(0xFFFFFFFF), 0x10001u);
  EXPECT_EQ(b.GetStatistic(15), 999);
  EXPECT_EQ(b.GetHistory(15, 51), 77);
  EXPECT_EQ(b.GetHistory(0, 0), -6);
  EXPECT_EQ(b.IsLoggedIn(), 1);
  EXPECT_EQ(b.GetLand(), 0);
  EXPECT_EQ(b.GetBuildingCount(112), 0);
  EXPECT_EQ(b.GetBuildingCount(0), 16384);
  EXPECT_EQ(b.GetPollutionTotal(), 0);
  EXPECT_EQ(b.GetCounter(5), 0);
}

// Saves p and returns the whole record as bytes. Writing leaves the stream at its end, so it is
// rewound before the copy.
std::vector<uint8_t> SavedBytes(CPlayer& p) {
  MemoryStream s;
  p.Serialize(0, &s);
  s.Rewind();
  std::vector<uint8_t> bytes(s.Length());
  s.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Loads p from the bytes and returns true only if Serialize reports 1. On failure p may already
// hold part of the record.
bool ReadInto(CPlayer& p, const std::vector<uint8_t>& bytes) {
  MemoryStream s;
  s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Rewind();
  return p.Serialize(1, &s) == 1;
}

TEST(Player, SavedNameIsZeroPaddedAndReadBackTerminated) {
  CPlayer a;
  // The long name fills the field with x first, so any x left behind "Ada" would show up in the
  // zero check below.
  a.SetName(std::string(300, 'x').c_str());
  a.SetName("Ada");
  std::vector<uint8_t> bytes = SavedBytes(a);
  // The name block starts after the budget table and the single byte that follows it.
  const size_t name = kBudgetTableStreamSize + 1;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[name])), "Ada");
  for (size_t i = name + 3; i < name + kPlayerNameBlock; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // With all 255 bytes set to z the reader has to end the name itself, which costs the last
  // character and leaves 254.
  std::fill(bytes.begin() + name, bytes.begin() + name + kPlayerNameBlock, 'z');  // no terminator
  CPlayer b;
  ASSERT_TRUE(ReadInto(b, bytes));
  EXPECT_EQ(std::string(b.GetName()), std::string(254, 'z'));
}

TEST(Player, ReadBondCountIsKeptWithinTheBonds) {
  CPlayer a;
  std::vector<uint8_t> bytes = SavedBytes(a);
  // The bond count comes right after the 50 bonds, at byte 2386. Stored values are forced into 0
  // to 50 on reading, so 0x7FFFFFFF becomes 50 and -1 becomes 0.
  const size_t bondCount = kBudgetTableStreamSize + 1 + 255 + 8 + 104 + 200;
  for (auto [stored, expected] : {std::pair{0x7FFFFFFF, 50}, std::pair{-1, 0}, std::pair{50, 50}}) {
    std::memcpy(&bytes[bondCount], &stored, 4);
    CPlayer b;
    ASSERT_TRUE(ReadInto(b, bytes));
    EXPECT_EQ(b.GetBondCount(), expected) << stored;
  }
}

TEST(Player, ShortSavedRecordFailsToRead) {
  CPlayer a;
  a.SetFunds(5);
  std::vector<uint8_t> bytes = SavedBytes(a);
  // One missing byte makes the last read fall short. The failure is reported but not rolled back,
  // so b keeps the fields read up to then.
  bytes.pop_back();
  CPlayer b;
  EXPECT_FALSE(ReadInto(b, bytes));
  EXPECT_EQ(b.GetFunds(), 5);  // read before the end
}

TEST(Player, NumbersOneToFourAreHandedOutLowestFirst) {
  // The numbers are shared by the whole process, so the test resets them before it starts and
  // again when it ends.
  ResetPlayerNumbers();
  EXPECT_EQ(GetNextPlayerNumber(), 1);
  EXPECT_EQ(GetNextPlayerNumber(), 2);
  EXPECT_EQ(GetNextPlayerNumber(), 3);
  EXPECT_EQ(GetNextPlayerNumber(), 4);
  // 255 means that no number is free. Releasing 255 or 0 below has no effect: only the released 2
  // is handed out again.
  EXPECT_EQ(GetNextPlayerNumber(), 255);
  ReleasePlayerNumber(2);
  ReleasePlayerNumber(255);
  ReleasePlayerNumber(0);
  EXPECT_EQ(GetNextPlayerNumber(), 2);
  EXPECT_EQ(GetNextPlayerNumber(), 255);
  ResetPlayerNumbers();
}

// A player of 10000 citizens with every service the early steps ask for.
CPlayer& Served(CPlayer& p) {
  p.SetPopulation(10000);
  p.SetBudgetFieldA(10, 200);  // road tiles
  p.SetBuildingCount(210, 9);  // police
  p.SetBuildingCount(216, 16);
  p.SetBuildingCount(211, 9);  // fire
  p.SetHistory(9, 0, 5);
  p.SetBuildingCount(209, 9);  // hospital
  p.SetBuildingCount(214, 9);  // school
  // Returned by reference so that a test can chain the one setting that takes a service away.
  return p;
}

// Wants are checked in a fixed order and the first unmet one is returned, with -1 for none.
// Starting from Served keeps the other early wants from answering first.
TEST(Player, CitizenDemandNamesTheFirstUnmetWant) {
  {
    CPlayer p;
    Served(p).SetPowerLoad(99);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), 7);
  }
  {
    CPlayer p;
    Served(p).SetBudgetFieldA(10, 0);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), 6);
  }
  {
    CPlayer p;
    Served(p).SetPopulation(999);
    p.SetBudgetFieldA(10, 200);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), -1);
  }
  {
    CPlayer p;
    Served(p).SetBuildingCount(211, 0);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), 4);
  }
  {
    CPlayer p;
    Served(p);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), -1);  // every want met, no tax pressure
  }
}

TEST(Player, CitizenDemandForPortsAndParksComparesSigned) {
  {
    CPlayer p;
    Served(p).SetBudgetFieldA(2, 50000);
    EXPECT_EQ(p.CitizenDemandFrom(0, 4, 0), 1);  // 0 cranes + 4 links < 5
    EXPECT_EQ(p.CitizenDemandFrom(0, 5, 0), -1);
  }
  {
    // A city-wide tax base far above the player's rows gives no want.
    CPlayer p;
    Served(p);
    // Comparing signed matters here: a difference such as 0 - 1200000000 would be 3094967296 if
    // taken as unsigned and would look like a huge want.
    EXPECT_EQ(p.CitizenDemandFrom(1200000000u, 0, 0), -1);
  }
  {
    CPlayer p;
    Served(p).SetBudgetFieldA(1, 20000);
    // The third argument meets this want from 10 on, so 9 still leaves want 0.
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 9), 0);
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 10), -1);
  }
  {
    CPlayer p;
    Served(p).SetBudgetFieldA(0, 5000);
    // This want is drawn at random from 9 to 12; a fixed seed makes the 50 draws the same in each
    // run.
    plat::CrtSrand(1);
    for (int i = 0; i < 50; ++i) {
      const int32_t want = p.CitizenDemandFrom(0, 0, 0);
      EXPECT_GE(want, 9);
      EXPECT_LE(want, 12);
    }
    p.SetBuildingCount(248, 5);  // marinas meet it
    EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), -1);
  }
}

TEST(Player, CitizenDemandRandomPickFollowsTheRunTimeGenerator) {
  CPlayer p;
  Served(p).SetBudgetFieldA(0, 5000);
  plat::CrtSrand(12345);
  std::vector<int32_t> expected;
  // With draws up to 32767, 16384 gives 2 + 9 = 11, while 32767 itself gives 4 + 9 = 13, hence the
  // cap at 12.
  for (int i = 0; i < 8; ++i) expected.push_back(std::min(plat::CrtRand() * 4 / 32767 + 9, 12));
  // Seeding again replays the same sequence. The match holds only if each demand call takes
  // exactly one draw.
  plat::CrtSrand(12345);
  for (int32_t e : expected) EXPECT_EQ(p.CitizenDemandFrom(0, 0, 0), e);
}

}  // namespace
