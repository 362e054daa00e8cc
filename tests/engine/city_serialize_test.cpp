/*
 * Checks that a city saved to bytes and loaded into another city saves to the same bytes again,
 * and that damaged bytes are refused without changing anything. The stream is a head ending in the
 * contract count, then the contract records, then a tail of fixed size, and the tests cut or patch
 * it at known offsets. Load answers 1 when it accepts the bytes and 0 when it refuses them. The
 * sea level and the economy arrays are globals outside the city object, so they carry over from
 * one city to the next and tests set them before a load to see what it did.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/city.h"
#include "engine/contract.h"
#include "support/city_fixture.h"
#include "tests/support/contract_record.h"

namespace {

using citytest::Load;
using citytest::MakeNewCity;
using citytest::Save;

constexpr size_t kHeadEmpty = 2010;  // budget, neighbours and a contract count of 0
constexpr size_t kTail = 175680;
// The count takes the last four bytes of the head: 2006 + 4 = 2010. Records follow it, so the
// tail's start moves with the number of contracts.
constexpr size_t kContractCountAt = 2006;

// A city with something in every saved field family.
void Furnish(CCity& city) {
  city.SetCityName("Riverside");
  city.SetBudgetFieldA(3, 77);
  city.SetBudgetMonthB(15, 11, 9);
  city.m_budget.m_rates[10] = -3;
  city.SetCityFlags(0x10005);
  city.SetDemand(2, -1500);
  city.SetStartYear(1950);
  city.SetMonth(7);
  city.SetTile(127, 127, 200);
  city.SetTerrain(4, 5, 33);
  city.SetUnder(6, 7, 16);
  city.GetAltitudeRows()[100][3] = 0xBEEF;
  city.SetTraffic(63, 63, 9);
  city.SetGrowth(31, 0, 3);
  city.m_nTileCount[200] = 1;
  city.m_nEconomyTable[2][19] = 42;
  city.m_pGraph[15][51] = 1234;
  city.m_pGraphMax[3] = 5000;
  // Labels sit in slots of 25 bytes, so this writes the last of the 50.
  std::strcpy(city.GetLabelArray() + 25 * 49, "Old Mill");
  city.GetMicroRecords()[149] = {221, 2, 7, 0xAA, 300, 400, 500};
  city.m_nEdgeLinkCount[1] = 2;
  city.m_nHumidity = 33;
  g_nSeaLevel = 9;
  g_nEconomyA[10] = 5;
  g_nEconomyB[0] = 6;
  const auto record = testsupport::ContractRecord(1, kContractPower, 0, 3, kContractMoney, 200);
  city.AddContract(new CContract(record.data()));
}

TEST(CitySerialize, NewCityHasTheKnownSizeAndRoundTripsByteForByte) {
  auto a = MakeNewCity(3);
  const auto bytes = Save(*a);
  ASSERT_EQ(bytes.size(), kHeadEmpty + kTail);
  uint32_t contracts;
  // Copied rather than read through a pointer, because 2006 is not a multiple of four.
  std::memcpy(&contracts, &bytes[kContractCountAt], 4);
  EXPECT_EQ(contracts, 0u);
  uint32_t neighbours;
  std::memcpy(&neighbours, &bytes[1818], 4);
  EXPECT_EQ(neighbours, 4u);

  auto b = MakeNewCity(99);
  ASSERT_EQ(Load(*b, bytes), 1);
  EXPECT_EQ(Save(*b), bytes);
}

TEST(CitySerialize, FurnishedCityRoundTripsWithoutTouchingWhatIsNotSaved) {
  auto a = MakeNewCity(3);
  Furnish(*a);
  const auto bytes = Save(*a);
  EXPECT_EQ(bytes.size(), kHeadEmpty + kContractRecordSize + kTail);

  // Changed after the save, so the 9 and 5 expected below can only come from the load.
  g_nSeaLevel = 4;
  g_nEconomyA[10] = 0;
  auto b = MakeNewCity(5);
  b->ClearTileChanged();
  b->m_nValueM = 77;  // not in the stream
  b->SetTMap(1, 1, 9);
  ASSERT_EQ(Load(*b, bytes), 1);
  EXPECT_EQ(Save(*b), bytes);
  EXPECT_STREQ(b->GetCityName(), "Riverside");
  EXPECT_EQ(b->GetAltitudeRows()[100][3], 0xBEEF);
  EXPECT_EQ(b->GetTerrain(4, 5), 33);
  EXPECT_EQ(g_nSeaLevel, 9);
  EXPECT_EQ(g_nEconomyA[10], 5u);
  EXPECT_EQ(b->GetMicroRecords()[149].valueC, 500);
  EXPECT_EQ(b->GetContracts()->size(), 1u);
  EXPECT_EQ(b->IsTileChanged(), 0u);
  EXPECT_EQ(b->m_nValueM, 77u);
  EXPECT_EQ(b->GetTMap(1, 1), 9);

  // Reading the same section again keeps one copy of the equal contract.
  ASSERT_EQ(Load(*b, bytes), 1);
  EXPECT_EQ(b->GetContracts()->size(), 1u);
}

TEST(CitySerialize, LongNamesAndLabelsComeBackTerminated) {
  auto a = MakeNewCity();
  a->SetCityName(std::string(32, 'n').c_str());
  // Fills all 50 slots. The load has to end each one inside its own 25 bytes, which leaves 24
  // characters of text.
  std::memset(a->GetLabelArray(), 'L', 25 * 50);  // no terminator anywhere
  auto bytes = Save(*a);
  auto b = MakeNewCity();
  ASSERT_EQ(Load(*b, bytes), 1);
  EXPECT_EQ(std::string(b->GetCityName()), std::string(32, 'n'));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(std::strlen(b->GetLabelArray() + 25 * i), 24u) << i;
}

// Out-of-range cells do not fail the load; they become the highest valid code, while 69 is in
// range and stays as it is.
TEST(CitySerialize, CellsBeyondTheRotationTablesAreClamped) {
  auto a = MakeNewCity();
  a->SetTerrain(1, 2, 200);
  a->SetUnder(3, 4, 255);
  a->SetTerrain(5, 6, 69);
  auto b = MakeNewCity();
  ASSERT_EQ(Load(*b, Save(*a)), 1);
  EXPECT_EQ(b->GetTerrain(1, 2), kTerrainCodes - 1);
  EXPECT_EQ(b->GetUnder(3, 4), kUnderPieces - 1);
  EXPECT_EQ(b->GetTerrain(5, 6), 69);
}

TEST(CitySerialize, MalformedSectionsAreRefusedAndLeaveTheCityAsItWas) {
  auto source = MakeNewCity(3);
  Furnish(*source);
  const auto good = Save(*source);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // The cuts fall after one byte, just before the neighbour count, shortly after it, halfway
  // through the contract count, ten bytes past that count, inside the tail and one byte before the
  // end.
  for (size_t cut : {size_t{1}, size_t{1818}, size_t{1830}, kContractCountAt + 2, kContractCountAt + 14,
                     good.size() - kTail + 40000, good.size() - 1})
    cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
  for (uint32_t count : {0u, 3u, 5u, 0xFFFFFFFFu}) {
    auto bytes = good;
    std::memcpy(&bytes[1818], &count, 4);
    cases.push_back({"neighbour count", bytes});
  }
  // The bytes hold one contract, so a count of 2 already asks for more than is there. The largest
  // values also catch size arithmetic that overflows or turns negative.
  for (uint32_t count : {2u, 100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    auto bytes = good;
    std::memcpy(&bytes[kContractCountAt], &count, 4);
    cases.push_back({"contract count", bytes});
  }

  const size_t tail = good.size() - kTail;
  struct Value {
    const char* what;
    size_t offset;
    uint32_t value;
    // Offsets count from the start of the tail. Month 12, season 4, sea level 32 and coordinate
    // 128 are each the first value past the range; the two with the top bit set are negative as
    // signed numbers.
    int bytes;
  } values[] = {{"month", 304, 12, 2}, {"season", 306, 4, 2}, {"sea level", 169544, 32, 4},
                {"negative sea level", 169544, 0xFFFFFFFF, 4}, {"disaster x", 168256, 128, 4},
                {"disaster y", 168260, 0x80000000, 4}};
  for (const Value& v : values) {
    auto bytes = good;
    // Copying only the first two bytes of a 32-bit value keeps its low half on a little-endian
    // machine, which the month and season rows rely on.
    std::memcpy(&bytes[tail + v.offset], &v.value, v.bytes);
    cases.push_back({v.what, bytes});
  }

  for (const Case& c : cases) {
    // The good bytes carry sea level 9, so a refused load that had already written its globals
    // would show up against this 4.
    g_nSeaLevel = 4;
    auto city = MakeNewCity(11);
    city->SetCityName("Before");
    city->SetTile(9, 9, 44);
    const auto before = Save(*city);
    EXPECT_EQ(Load(*city, c.bytes), 0) << c.what << " " << c.bytes.size();
    EXPECT_EQ(Save(*city), before) << c.what << " " << c.bytes.size();
    EXPECT_EQ(g_nSeaLevel, 4) << c.what;
  }
}

}  // namespace
