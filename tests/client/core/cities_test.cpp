// The client city's cost-checked edits, the mirror and its copies, and the
// server's sections on the server's machine.
#include <cstring>

#include "engine/city_edit.h"
#include "engine/server_city.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;

class CitiesTest : public CoreTest {
 protected:
  void SetUp() override {
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) {
        city().m_altitude.rows[x][y] = 10;
        mirror().m_altitude.rows[x][y] = 10;
      }
  }
  void Own(CCity& c, int x1, int y1, int x2, int y2, uint8_t owner) {
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) c.m_owner.rows[x][y] = owner;
  }
};

TEST_F(CitiesTest, CostCheckedEdits) {
  CClientCity& c = city();
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) c.m_landValue.rows[x][y] = 40;
  // Buying 2 x 2 unowned cells at land value 40: 4 x (20 + 20).
  c.SetFunds(1000);
  ASSERT_EQ(c.BuyLand(10, 10, 11, 11, 3, 1), 1);
  EXPECT_EQ(c.GetLastCost(), 160);
  EXPECT_EQ(c.GetFunds(), 840);
  EXPECT_EQ(c.GetOwner(11, 11), 3);
  // With no money: refused, nothing changes.
  c.SetFunds(0);
  EXPECT_EQ(c.BuyLand(20, 20, 21, 21, 3, 1), 0);
  EXPECT_EQ(c.m_nLastError, uint32_t(kCityErrorFunds));
  EXPECT_EQ(c.GetOwner(20, 20), 0);
  // Selling land of which one cell is in escrow: refused, nothing refunded.
  Own(c, 30, 30, 31, 31, 3);
  c.m_owner.rows[31][31] = 255;
  EXPECT_EQ(c.SellLand(30, 30, 31, 31, 3, 1), 0);
  EXPECT_EQ(c.m_nLastError, uint32_t(kCityErrorNotOwned));
  EXPECT_EQ(c.GetFunds(), 0);
  // Zoning cells that are all zoned already: free, and a success.
  Own(c, 40, 40, 41, 41, 3);
  for (int x = 40; x <= 41; ++x)
    for (int y = 40; y <= 41; ++y) c.m_zone.rows[x][y] = 1;
  c.SetFunds(100);
  EXPECT_EQ(c.ZoneArea(40, 40, 41, 41, 1, 3, 1), 1);
  EXPECT_EQ(c.GetLastCost(), 0);
  // A building costs more than the funds must be: funds equal to the cost refuse it.
  Own(c, 50, 50, 52, 52, 3);
  c.SetFunds(400);
  EXPECT_EQ(c.PlaceBuilding(50, 50, 198, 3, 1), 0);
  EXPECT_EQ(c.m_nLastError, uint32_t(kCityErrorFunds));
  // A tunnel whose route leaves the map.
  Own(c, 120, 60, 120, 60, 3);
  c.m_terrain.rows[120][60] = 3;
  for (int x = 121; x < kMapSize; ++x) c.m_altitude.rows[x][60] = 14;
  EXPECT_EQ(c.CheckTunnelRoute(120, 60, 3), 0);
  EXPECT_EQ(c.m_nLastError, uint32_t(kCityErrorEdge));
  EXPECT_EQ(c.GetCost(CostKey(27, 108)), 250);
  EXPECT_EQ(c.GetCost(CostKey(28, 0)), -1);
}

TEST_F(CitiesTest, AConfirmedCommandIsNeverRefusedForMoney) {
  CClientCity& c = city();
  Own(c, 0, 5, 20, 5, 2);
  c.SetFunds(-5000);  // in debt
  struct Case {
    const char* what;
    std::function<int32_t(int32_t apply)> edit;
  } cases[] = {
      {"road", [&](int32_t a) { return c.BuildNetworkLine(0, 5, 4, 5, kNetRoad, 2, a); }},
      {"buy", [&](int32_t a) { return c.BuyLand(60, 60, 61, 61, 2, a); }},
      {"demolish", [&](int32_t a) { return c.Demolish(2, 5, 2, 0, a); }},
      {"zone", [&](int32_t a) { return c.ZoneArea(10, 5, 12, 5, 3, 2, a); }},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.edit(1), 0) << k.what << ": the player cannot pay";
    EXPECT_NE(k.edit(0), 0) << k.what << ": the server's command goes through";
    EXPECT_EQ(c.GetFunds(), -5000) << k.what << ": and charges nothing";
  }
  EXPECT_NE(c.GetTile(3, 5), 0);
}

TEST_F(CitiesTest, TheWorthOfAnEmptyCityAndTheBondAdvice) {
  CClientCity& c = city();
  // Nine hospital tiles alone: (9 / 9) x C(51, 0), a key the table lacks: -1.
  std::fill(std::begin(c.m_nTileCount), std::end(c.m_nTileCount), 0u);
  c.m_nTileCount[209] = 9;
  c.UpdateCityWorth();
  EXPECT_EQ(c.GetCityWorthValue(), -1);
  CPlayer p(1);
  p.SetFunds(100);
  p.SetBondCount(2);
  BudgetRecord rows[16] = {};
  // The divisor is worth + 1 = 0: kept at 1, no division by zero.
  EXPECT_NE(c.GetBondAdvice(&p, rows), 0);
  EXPECT_STREQ(CClientCity::AdviceText(60003), "Rates are good right now.  Float a bond to take advantage.");
}

TEST_F(CitiesTest, TheMirrorCopiesItsMapAndSharesTheRest) {
  CMirrorCity& m = mirror();
  for (int x = 0; x < kMapSize; ++x)
    for (int y = 0; y < kMapSize; ++y) {
      m.m_tile.rows[x][y] = uint8_t(x + y);
      m.m_bits.rows[x][y] = uint8_t(x);
      m.m_altitude.rows[x][y] = uint16_t(y);
      m.m_textIndex.rows[x][y] = uint8_t(y);
    }
  std::memset(m.GetLabelArray(), 'm', 256 * 25);
  std::memset(city().GetLabelArray(), 'c', 256 * 25);
  m.SetCityFlags(0x12345);
  // Nothing reaches the client city before the copy.
  EXPECT_EQ(city().GetTile(5, 7), 0);
  m.CopyToLocal();
  for (int x = 0; x < kMapSize; x += 9)
    for (int y = 0; y < kMapSize; y += 7) {
      EXPECT_EQ(city().GetTile(x, y), m.GetTile(x, y));
      EXPECT_EQ(city().GetAltitudeRows()[x][y], m.GetAltitudeRows()[x][y]);
      EXPECT_EQ(city().GetTextIndex(x, y), m.GetTextIndex(x, y));
    }
  EXPECT_EQ(city().GetLabelArray()[49 * 25], 'm');
  EXPECT_EQ(city().GetLabelArray()[50 * 25], 'c') << "labels 51 and above keep theirs";
  EXPECT_EQ(city().TestCityFlags(0xFFFFFFFFu), 0x12345u);
  // The small layers, the work layer and the contracts are the client city's.
  EXPECT_EQ(m.GetPollutionRows()[0], city().GetPollutionRows()[0]);
  EXPECT_EQ(m.GetTMapRows()[0], city().GetTMapRows()[0]);
  EXPECT_EQ(m.GetContracts(), city().GetContracts());
  EXPECT_NE(m.GetTileRows()[0], city().GetTileRows()[0]);
  // The budget slots the mirror adds reach the client city's table.
  m.SetLocalBudgetFieldB(7, 42);
  EXPECT_EQ(city().GetBudgetFieldB(7), 42u);
  EXPECT_EQ(m.GetBudgetTable(), city().GetBudgetTable());
}

TEST_F(CitiesTest, OnTheServersMachineTheMirrorIsTheServersCity) {
  // The server's city, in this process, under the tag the client shares.
  const std::string tag = core->Config().sharedTag;
  CServerCity server;
  server.SetSharedBlockTag(tag);
  ASSERT_EQ(server.MapSharedCity(), 1);
  ASSERT_EQ(server.InitNewCity(), 1);
  server.SetCityName("Host Town");
  ASSERT_TRUE(mirror().MapSharedSections());
  EXPECT_TRUE(city().SharesServerCity());
  // The title and the paper name the server's city (a client the server
  // started has no name of its own for it).
  EXPECT_STREQ(mirror().GetCityName(), "Host Town");
  server.m_tile.rows[12][34] = 240;
  server.m_pollution.rows[3][4] = 77;
  EXPECT_EQ(mirror().GetTile(12, 34), 240) << "at once";
  EXPECT_EQ(city().GetTile(12, 34), 0);
  EXPECT_EQ(city().GetPollution(3, 4), 77) << "the small layers are the server's, read-only";
  core->RefreshCityFromMirror();
  EXPECT_EQ(city().GetTile(12, 34), 240) << "after the refresh";

  // What the server sent for a remote client never writes the server's
  // layers here; the read-only ones would fault if it did.
  Connect(true);
  LogIn(1);
  const uint8_t before = server.m_pollution.rows[0][0];
  Serve(MSG_MAP_BANDS, Body().U8(1).U8(0).Zeros(256));
  Serve(17, std::vector<uint8_t>(4096, 9));
  Serve(9, std::vector<uint8_t>(100, 9));
  Serve(MSG_CITY_DOWNLOAD_START, Body().U32(1));
  Serve(MSG_CITY_DOWNLOAD_CHUNK, std::vector<uint8_t>(128, 1));
  Serve(MSG_CITY_DOWNLOAD_END, Body().U32(1));
  Serve(MSG_ADD_ROAD, Body().I32(0).I16(0).I16(0).I16(5).I16(0).I16(0));
  EXPECT_EQ(server.m_pollution.rows[0][0], before);
  EXPECT_EQ(server.m_tile.rows[0][0], 0);
  EXPECT_EQ(server.m_tile.rows[3][0], 0);
  EXPECT_TRUE(window.boxes.empty());
  mirror().FreeLayers();
  city().FreeLayers();
  server.FreeLayers();
}

}  // namespace
