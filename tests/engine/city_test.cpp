/*
 * Checks a city through its accessors: the state a new one starts in, how setters pack, cut or
 * refuse their arguments, and how counters, names and contracts follow a change. Each test builds
 * its own city with MakeNewCity, so edits never carry over from one test to the next. Several
 * cases write a raw byte or word and read it back through another accessor, which pins the bit
 * layout as well as the call. The subway test also needs a global player list, which it installs
 * before the city exists and clears again at the end.
 */
#include "engine/city.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "support/city_fixture.h"
#include "tests/support/contract_record.h"

namespace {

using citytest::MakeNewCity;

TEST(NewCity, LayersDateAndNeighbours) {
  auto city = MakeNewCity(7);
  for (int16_t x = 0; x < 128; ++x)
    for (int16_t y = 0; y < 128; ++y) {
      // The eight layers are ORed together so that a stray bit in one of them fails a single
      // comparison.
      ASSERT_EQ(city->GetTile(x, y) | city->GetBits(x, y) | city->GetOwner(x, y) | city->GetZoneByte(x, y) |
                    city->GetTerrain(x, y) | city->GetUnder(x, y) | city->GetTextIndex(x, y) | city->GetThing(x, y),
                0);
      ASSERT_EQ(city->GetAltitudeRows()[x][y], 0);
    }
  for (int16_t x = 0; x < 32; ++x)
    for (int16_t y = 0; y < 32; ++y) ASSERT_EQ(city->GetGrowth(x, y), 127);
  // All 128 x 128 = 16384 tiles start as tile 0, so that tile's counter must hold the whole map.
  EXPECT_EQ(city->m_nTileCount[0], 16384u);
  EXPECT_EQ(city->GetStartYear(), 1900);
  EXPECT_EQ(city->GetMonth(), 0);
  EXPECT_EQ(g_nSeaLevel, 4);
  EXPECT_EQ(city->GetInventionYear(0), 1950);
  EXPECT_EQ(city->GetInventionYear(16), 2200);
  EXPECT_EQ(city->m_pGraphMax[8], 100u);
  EXPECT_EQ(city->m_pGraphMax[10], 90u);
  EXPECT_EQ(city->m_pGraphMax[11], 150u);
  EXPECT_EQ(city->m_pGraphMax[0], 1u);
  EXPECT_EQ(city->GetBudgetFieldB(3), 1u);
  EXPECT_EQ(city->GetBudgetFieldB(15), 100u);
  EXPECT_TRUE(city->IsGrowthChanged());

  // Four insertions that leave four entries prove that no two neighbours share a name index.
  std::set<uint16_t> indexes;
  for (int i = 0; i < 4; ++i) {
    const uint16_t n = city->GetNeighbourWord(i);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 36);
    indexes.insert(n);
    EXPECT_GE(city->GetNeighbourPopulation(i), 100u);
    EXPECT_LE(city->GetNeighbourPopulation(i), 7499u);
    EXPECT_GT(std::strlen(city->GetNeighbourName(i)), 0u);
    EXPECT_LE(city->GetNeighbourValueA(i), city->GetNeighbourPopulation(i));
  }
  EXPECT_EQ(indexes.size(), 4u);
}

TEST(NeighbourCityName, OnlyTable1000AndIndexes1To36) {
  auto city = MakeNewCity();
  char name[kCityNameBlock];
  GetNeighbourCityName(name, 1000, 1);
  EXPECT_GT(std::strlen(name), 0u);
  GetNeighbourCityName(name, 1000, 36);
  EXPECT_GT(std::strlen(name), 0u);
  // The buffer still holds the name for index 36 here, so an empty result shows that a refused
  // lookup overwrites the old text.
  for (auto [table, index] : {std::pair{999u, 1}, {1000u, 0}, {1000u, 37}}) {
    GetNeighbourCityName(name, table, index);
    EXPECT_STREQ(name, "") << table << " " << index;
  }
}

TEST(CityFields, SettersIgnoreTilesOffTheMap) {
  auto city = MakeNewCity();
  // Flags are cleared first because a new city can already have some set; one found set afterwards
  // must come from the setters below.
  city->ClearBitsChanged();
  city->ClearZoneByteChanged();
  city->ClearAltitudeChanged();
  city->ClearTileChanged();
  for (auto [x, y] : {std::pair<int16_t, int16_t>{128, 5}, {5, -1}, {-1, 0}}) {
    city->SetBitsMask(x, y, 0xFF);
    city->SetZone(x, y, 3);
    city->SetFace(x, y, 0x10);
    city->SetLandHeight(x, y, 5);
    city->SetTileAt(x, y, 30);
  }
  EXPECT_EQ(city->IsBitsChanged(), 0u);
  EXPECT_EQ(city->IsZoneByteChanged(), 0u);
  EXPECT_EQ(city->IsAltitudeChanged(), 0u);
  EXPECT_EQ(city->IsTileChanged(), 0u);
}

TEST(CityFields, AltitudeAndZoneFields) {
  auto city = MakeNewCity();
  uint16_t** alt = city->GetAltitudeRows();
  // Bits 10 to 15 are the extra field, 5 to 9 the water height, 0 to 4 the land height. Writing 3
  // gives 3 << 10 = 0x0C00 and leaves the low 0x1F alone.
  alt[3][4] = 0x8000 | 0x001F;
  city->SetAltitudeExtra(3, 4, 3);
  EXPECT_EQ(alt[3][4], 0x0C1F);  // bit 15 cleared by the 6-bit write
  city->SetWaterHeight(3, 4, 7);
  EXPECT_EQ((alt[3][4] >> 5) & 0x1F, 7);
  city->SetAltitudeFlag(3, 4);
  EXPECT_TRUE(alt[3][4] & 0x8000);
  city->SetLandHeight(3, 4, 2);
  EXPECT_EQ(city->GetSurfaceHeight(3, 4), 7);
  EXPECT_EQ(city->GetSurfaceHeight(-1, 4), 0);

  // The face is the high half of the byte and the zone the low half. Face 0x30 turns 0x42 into
  // 0x32, and zone 0x1F loses its upper bit, giving 0x3F.
  city->SetZoneByte(9, 9, 0x42);
  city->SetFace(9, 9, 0x30);
  EXPECT_EQ(city->GetZoneByte(9, 9), 0x32);
  city->SetZone(9, 9, 0x1F);
  EXPECT_EQ(city->GetZoneByte(9, 9), 0x3F);

  struct Water {
    uint8_t bits;
    // Bit 0x04 is water and bit 0x01 makes it salt; 0x02 changes neither answer.
    int fresh, salt;
  } cases[] = {{0x04, 1, 0}, {0x06, 1, 0}, {0x05, 0, 1}, {0x00, 0, 0}};
  for (const Water& c : cases) {
    city->SetBits(1, 1, c.bits);
    EXPECT_EQ(city->IsFreshWater(1, 1), c.fresh) << int(c.bits);
    EXPECT_EQ(city->IsSaltWater(1, 1), c.salt) << int(c.bits);
  }
  city->SetTileAt(5, 5, 0x1FF);
  EXPECT_EQ(city->GetTile(5, 5), 0xFF);
  // No range check applies here: -1 comes back as the largest unsigned value.
  city->SetNeighbourPopulation(2, -1);
  EXPECT_EQ(city->GetNeighbourPopulation(2), 0xFFFFFFFFu);
}

TEST(CityFields, EdgeLinkMarkerMovesToTheOutermostRow) {
  struct Case {
    int16_t x, y, mx, my;
  } cases[] = {{126, 1, 127, 0}, {1, 126, 0, 127}, {64, 64, 64, 64}};
  for (const Case& c : cases) {
    auto city = MakeNewCity();
    city->MarkTile(c.x, c.y, 1);
    EXPECT_EQ(city->GetTextIndex(c.mx, c.my), EDGE_LINK_MARK) << c.x << "," << c.y;
    EXPECT_EQ(city->m_nEdgeLinkCount[1], 1u);
    EXPECT_EQ(city->m_nEdgeLinkCount[0], 0u);
  }
}

TEST(CityFields, NamesAreCutAt32AndZeroFilled) {
  auto city = MakeNewCity();
  // Filling the block with 'x' makes leftovers visible, so the loop can tell full zero filling
  // from a lone terminator.
  std::memset(city->GetCityName(), 'x', kCityNameBlock);
  city->SetCityName("Avon");
  EXPECT_STREQ(city->GetCityName(), "Avon");
  for (int i = 4; i < kCityNameBlock; ++i) ASSERT_EQ(city->GetCityName()[i], 0) << i;
  const std::string longName(40, 'q');
  city->SetNeighbourName(1, longName.c_str());
  EXPECT_EQ(std::string(city->GetNeighbourName(1)), std::string(32, 'q'));
}

TEST(SetUnderAt, CountsSubwayPiecesOfNonMilitaryTiles) {
  PlayerList list;
  g_pPlayerList = &list;
  auto* owner = new CPlayer(1);
  list.AddPlayer(owner);
  list.MapPlayerNumber(1, owner);
  auto city = MakeNewCity();
  struct Case {
    // Pieces 3 and 35 count as subway and 20 does not. Going from 31 to 2 changes nothing, and in
    // zone 7 neither counter moves.
    uint8_t zone, oldPiece, newPiece;
    int delta;
  } cases[] = {{0, 3, 20, -1}, {0, 20, 35, 1}, {0, 31, 2, 0}, {7, 3, 20, 0}, {7, 20, 35, 0}};
  for (const Case& c : cases) {
    city->SetOwner(10, 10, 1);
    city->SetZone(10, 10, c.zone);
    city->SetUnder(10, 10, c.oldPiece);
    // Both counters are reset after the raw writes, so the difference from 5 is SetUnderAt's
    // alone.
    city->m_nSubwayCount = 5;
    owner->SetRow14Extra(5);
    city->SetUnderAt(10, 10, c.newPiece);
    EXPECT_EQ(city->GetUnder(10, 10), c.newPiece);
    EXPECT_EQ(static_cast<int>(city->m_nSubwayCount), 5 + c.delta) << int(c.oldPiece) << "->" << int(c.newPiece);
    EXPECT_EQ(owner->GetRow14Extra(), 5 + c.delta);
  }
  city->SetUnderAt(128, 0, 3);
  EXPECT_EQ(city->m_nLastError, kCityErrorEdge);
  // The city is destroyed while the list is still installed; then the global is cleared, because
  // it points at a local of this test.
  city.reset();
  g_pPlayerList = nullptr;
}

TEST(Contracts, AddKeepsOneOfEqualContractsAndRemoveMatchesEitherOrder) {
  auto city = MakeNewCity();
  using testsupport::ContractRecord;
  const auto power = ContractRecord(1, kContractPower, 0, 2, kContractMoney, 500);
  EXPECT_TRUE(city->AddContract(new CContract(power.data())));
  auto* twin = new CContract(power.data());
  EXPECT_FALSE(city->AddContract(twin));
  // A refused contract is not kept by the city, so the caller still has to delete it.
  delete twin;
  EXPECT_TRUE(city->AddContract(new CContract(ContractRecord(1, kContractPower, 0, 2, kContractMoney, 501).data())));
  EXPECT_EQ(city->GetContracts()->size(), 2u);

  // This is the same deal with its two sides exchanged. It matches the 500 contract once, and the
  // one for 501 stays.
  const auto swapped = ContractRecord(2, kContractMoney, 500, 1, kContractPower, 0);
  EXPECT_EQ(city->RemoveContract(swapped.data()), 1);
  EXPECT_EQ(city->RemoveContract(swapped.data()), 0);
  EXPECT_EQ(city->GetContracts()->size(), 1u);
  city->RemovePlayerContracts(2);
  EXPECT_TRUE(city->GetContracts()->empty());
}

}  // namespace
