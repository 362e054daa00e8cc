// Every copy of the city stays equal: each player command is executed by the
// real game shell on a server city and replayed through the client's real
// replay path (an echo relayed after a PlayerNumber, or the sender's own
// command confirmed by VerifyCommands) on a client's mirror and client city
// that started as copies of it. The layers and band checksums must then be
// equal, for commands the server accepts and for those it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/mirror_city.h"
#include "engine/city_edit.h"
#include "engine/contract.h"
#include "engine/edit_price.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "engine/tile_info.h"
#include "engine/server_city.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/client/core/support/shell_side.h"

namespace {

using hosttest::Body;

// The engine has one player list per process: the server's roster while
// the shell executes, the client's while it replays.
class ListScope {
 public:
  explicit ListScope(PlayerList* list) : m_saved(g_pPlayerList) { g_pPlayerList = list; }
  ~ListScope() { g_pPlayerList = m_saved; }
  ListScope(const ListScope&) = delete;
  ListScope& operator=(const ListScope&) = delete;

 private:
  PlayerList* m_saved;
};

// Land: player 1 west (x 0..60), player 2 east (x 64..127), both for y 0..60;
// nobody's south of that. A river, a ridge and the networks are player 1's.
constexpr int kSplitX = 62;
constexpr int kNorth = 60;
constexpr int kBase = 6;
constexpr int kSea = 3;
constexpr int kRiverX0 = 30, kRiverX1 = 33;

struct Step {
  uint8_t actor;
  uint32_t type;
  std::vector<uint8_t> body;
  // A body found on the start city (a bridge's span, a tunnel's slope).
  std::function<std::vector<uint8_t>(CCity&)> make = nullptr;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  // What the server must decide for the last step (nullopt: either).
  std::optional<bool> accepted;
};

std::vector<uint8_t> Rect(int x1, int y1, int x2, int y2, int extra = 0) {
  return Body().I32(0).I16(int16_t(x1)).I16(int16_t(y1)).I16(int16_t(x2)).I16(int16_t(y2)).I16(int16_t(extra));
}
std::vector<uint8_t> Cell(int x, int y) { return Body().I32(0).I16(int16_t(x)).I16(int16_t(y)); }
std::vector<uint8_t> Points(int16_t field, std::initializer_list<std::pair<int, int>> points) {
  Body b;
  b.I32(0).I32(int32_t(points.size())).I16(field);
  for (auto [x, y] : points) b.I16(int16_t(x)).I16(int16_t(y));
  return b;
}
std::vector<uint8_t> Building(int x, int y, int id) {
  return Body().I32(0).I16(int16_t(x)).I16(int16_t(y)).I16(int16_t(id)).I16(int16_t(GetBuildingSize(id))).I16(
      int16_t(GetBuildingTableValue(id)));
}
std::vector<uint8_t> Bridge(const BridgeRecord& r) {
  std::vector<uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}
std::vector<uint8_t> Label(int x, int y, const std::string& text) {
  return Body().I32(0).I16(int16_t(x)).I16(int16_t(y)).Text(text, 24);
}
std::vector<uint8_t> Contract(uint8_t a, int16_t kindA, int32_t amountA, uint8_t b, int16_t kindB, int32_t amountB) {
  return hosttest::ContractBody(a, kindA, amountA, b, kindB, amountB);
}

// The first bridge over the river from player 1's bank that the city's own
// check accepts as sent, of the kind asked for (or the check's own kinds).
std::vector<uint8_t> FindBridge(CCity& c, uint16_t kind) {
  const bool highway = kind == kBridgeHighway;
  for (int y = 10; y < kNorth - 4; ++y) {
    for (int x = kRiverX0 - 1; x <= kRiverX1 + 1; ++x) {
      for (uint16_t d = 0; d < 4; ++d) {
        BridgeRecord r;
        r.x = int16_t(x);
        r.y = int16_t(y);
        r.direction = d;
        r.kind = highway ? kBridgeHighway : 0x1F;
        BridgeRecord checked = r;
        const int32_t fits = highway ? c.CheckHighwayBridge(&checked) : c.CheckBridge(&checked);
        if (!fits || checked.x != r.x || checked.y != r.y) continue;
        if (!highway && (checked.kind & kind) == 0) continue;
        r.kind = kind;
        r.length = checked.length;
        return Bridge(r);
      }
    }
  }
  ADD_FAILURE() << "no bridge of kind " << kind;
  return Bridge(BridgeRecord{});
}

// A tunnel entrance on the ridge that the client's route check accepts.
std::vector<uint8_t> FindTunnel(CCity& c) {
  const CostTable costs = CostTable::Shipped();
  for (int x = 38; x <= 52; ++x) {
    for (int y = 12; y <= 22; ++y) {
      uint32_t error = 0;
      price::Tunnel(c, costs, int16_t(x), int16_t(y), 1, &error);
      if (error == 0) return Cell(x, y);
    }
  }
  ADD_FAILURE() << "no tunnel";
  return Cell(0, 0);
}

// The first differing cell of each layer, the band table and the counters.
// The client city (withRecords false) is a prediction: it holds no micro
// records or labels of its own, its counters come with the mirror, a line
// waits for the mirror's power pass and land it bought is in escrow (255)
// until the server's echo names the buyer.
std::string Differences(CCity& server, CCity& client, bool withRecords, uint8_t buyer = 0) {
  std::ostringstream out;
  auto layer = [&](const char* name, const uint8_t* a, const uint8_t* b, int element) {
    for (int i = 0; i < kMapSize * kMapSize; ++i) {
      if (std::memcmp(a + i * element, b + i * element, size_t(element)) == 0) continue;
      int va = a[i * element], vb = b[i * element];
      if (!withRecords && a == server.GetBitsRows()[0] && ((va ^ vb) & ~(kBitPowered | kBitVisited)) == 0) continue;
      if (!withRecords && a == server.GetOwnerRows()[0] && buyer != 0 && va == buyer && vb == 255) continue;
      if (element == 2) {
        va |= a[i * element + 1] << 8;
        vb |= b[i * element + 1] << 8;
      }
      out << name << " at (" << i / kMapSize << ", " << i % kMapSize << "): server " << va << ", client " << vb
          << "; ";
      return;
    }
  };
  layer("bits", server.GetBitsRows()[0], client.GetBitsRows()[0], 1);
  layer("tile", server.GetTileRows()[0], client.GetTileRows()[0], 1);
  layer("owner", server.GetOwnerRows()[0], client.GetOwnerRows()[0], 1);
  layer("zone", server.GetZoneByteRows()[0], client.GetZoneByteRows()[0], 1);
  layer("terrain", server.GetTerrainRows()[0], client.GetTerrainRows()[0], 1);
  layer("under", server.GetUnderRows()[0], client.GetUnderRows()[0], 1);
  layer("altitude", reinterpret_cast<const uint8_t*>(server.GetAltitudeRows()[0]),
        reinterpret_cast<const uint8_t*>(client.GetAltitudeRows()[0]), 2);
  if (withRecords) {
    layer("text index", server.GetTextIndexRows()[0], client.GetTextIndexRows()[0], 1);
    if (std::memcmp(server.GetLabelArray(), client.GetLabelArray(), size_t(kMapLabels) * kLabelEntrySize) != 0)
      out << "labels differ; ";
  }
  if (!withRecords) return out.str();
  server.ComputeChecksums();
  client.ComputeChecksums();
  for (int i = 0; i < kBandTableSize; ++i) {
    if (server.GetChecksumTable()[i] != client.GetChecksumTable()[i]) {
      out << "band table entry " << i << " differs; ";
      break;
    }
  }
  if (server.m_nSubwayCount != client.m_nSubwayCount) out << "subway counts differ; ";
  for (int k = 0; k < 2; ++k) {
    if (server.m_nEdgeLinkCount[k] != client.m_nEdgeLinkCount[k]) out << "edge links " << k << " differ; ";
  }
  auto contracts = [](CCity& c) {
    std::vector<std::vector<uint8_t>> all;
    if (c.GetContracts() == nullptr) return all;
    for (CContract* k : *c.GetContracts()) {
      std::vector<uint8_t> r(kContractRecordSize);
      k->Flatten(r.data());
      std::memset(r.data(), 0, 4);
      all.push_back(r);
    }
    return all;
  };
  if (contracts(server) != contracts(client)) out << "contracts differ; ";
  return out.str();
}

// Builds the start on the server city; the client copies it.
void BuildScene(CServerCity& c) {
  g_nSeaLevel = kSea;
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      const int16_t sx = int16_t(x), sy = int16_t(y);
      int h = kBase;
      if (x >= kRiverX0 && x <= kRiverX1 && y <= kNorth) h = 1;
      // A ridge for tunnels, running along y.
      if (x >= 40 && x <= 50 && y >= 10 && y <= 24) h = kBase + 5 - std::abs(x - 45);
      c.SetAltitudeWord(sx, sy, uint16_t(h | (kSea << 5)));
      c.SetBits(sx, sy, 0);
      c.SetTile(sx, sy, 0);
      c.SetZoneByte(sx, sy, 0);
      c.SetTerrain(sx, sy, 0);
      c.SetUnder(sx, sy, 0);
      c.SetTextIndex(sx, sy, 0);
      uint8_t owner = 0;
      if (y <= kNorth) owner = x < kSplitX ? 1 : (x > kSplitX + 1 ? 2 : 0);
      c.SetOwner(sx, sy, owner);
    }
  }
  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) c.UpdateTileTerrain(int16_t(x), int16_t(y));
  }
  c.m_nSubwayCount = 0;
  c.m_nEdgeLinkCount[0] = c.m_nEdgeLinkCount[1] = 0;
  // Player 1's networks.
  c.AddNetworkRun(2, 25, 28, 25, kNetRoad, 1);
  c.AddNetworkRun(10, 2, 10, 22, kNetRail, 1);
  c.AddNetworkRun(2, 27, 28, 27, kNetWire, 1);
  c.AddNetworkRun(2, 29, 28, 29, kNetPipe, 0);
  c.AddNetworkRun(2, 31, 28, 31, kNetSubway, 0);
  c.AddHighwayRun(2, 54, 20, 54, 1);
  c.AddNetworkRun(10, 48, 10, 53, kNetRoad, 1);
  c.AddNetworkRun(0, 35, 12, 35, kNetRoad, 1);  // to the west edge
  c.PlaceBuilding(15, 40, 210, 1);               // a police station, 3 by 3
  c.PlaceBuilding(5, 8, 201, 1);                 // a plant, 4 by 4
  for (int x = 5; x <= 8; ++x) c.AddTrees(int16_t(x), 45);
  c.ZoneArea(20, 2, 26, 6, 1, 1);
  c.PlaceLabel(20, 50, "Old Mill");
  // Player 2's.
  c.AddNetworkRun(66, 25, 90, 25, kNetRoad, 2);
  c.ZoneArea(70, 2, 76, 6, 3, 2);
  c.PlaceBuilding(80, 40, 210, 2);
}

class ReplayAgreementTest : public coretest::CoreTest,
                            public testing::WithParamInterface<std::tuple<Case, uint8_t>> {
 protected:
  void SetUp() override {
    m_clientList = g_pPlayerList;
    server = std::make_unique<coretest::ShellSide>();
    ASSERT_TRUE(server->Ready()) << server->Error();
    m_serverList = server->Players();
    {
      ListScope scope(m_serverList);
      BuildScene(server->City());
    }
    me = std::get<1>(GetParam());
    const uint8_t other = me == 1 ? 2 : 1;
    ListScope scope(m_clientList);
    Connect();
    controller().SetPlayerName(me == 1 ? "Ann" : "Bob");
    LogIn(me, me == 1 ? "Ann" : "Bob");
    Serve(MSG_PLAYER_JOINED, PlayerRecord(other, other == 1 ? "Ann" : "Bob", true, 1000000));
    // The client's copies start as the server's city, as a download leaves them.
    MemoryStream image;
    ASSERT_EQ(server->City().Serialize(0, &image), 1);
    image.Rewind();
    std::lock_guard<std::recursive_mutex> cityLock(core->CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror().Mutex());
    ASSERT_EQ(mirror().Serialize(1, &image), 1);
    mirror().CopyToLocal();
    ASSERT_EQ(Differences(server->City(), mirror(), true), "");
  }
  void TearDown() override {
    // The shell's roster goes with the host, under its own list.
    ListScope scope(m_serverList);
    server.reset();
  }

  bool Execute(const Step& s, uint32_t id) {
    ListScope scope(m_serverList);
    return server->Execute(s.actor, s.type, id, s.body);
  }

  // The client's side of the turn's exchange for one step, then the checks.
  void Replay(const Step& s, bool accepted, const std::string& what) {
    ListScope scope(m_clientList);
    int32_t id = -1;
    if (s.actor == me) {
      // The player's own command waits in the pending list; after a refresh
      // the client city has it re-applied on top of the confirmed city.
      id = controller().SendCommand(s.type, uint32_t(s.body.size()), s.body.data());
      ASSERT_GE(id, 0);
      std::lock_guard<std::recursive_mutex> cityLock(core->CityLock());
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror().Mutex());
      core->RefreshCityFromMirror();
      core->ReapplyPending();
    }
    // The executed land purchases go to everybody, the buyer at offset 12.
    if (s.type == MSG_BUY_LAND && accepted) {
      std::vector<uint8_t> echo = s.body;
      echo[12] = s.actor;
      echo[13] = 0;
      Serve(MSG_COMMAND_BUNDLE, hosttest::BundleBody({{s.type, uint32_t(id), echo}}));
    }
    Serve(MSG_PLAYER_NUMBER, {s.actor});
    // Another player's command is relayed only when the server accepted it.
    if (s.actor != me && accepted) {
      Serve(MSG_COMMAND_BUNDLE, hosttest::BundleBody({{s.type, 77, s.body}}));
    }
    Serve(MSG_END_RESEND, Body().U32(1));
    // The sender's own command is confirmed whether it was accepted or not.
    if (s.actor == me) Serve(MSG_VERIFY_COMMANDS, Body().I32(id));

    std::lock_guard<std::recursive_mutex> cityLock(core->CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror().Mutex());
    EXPECT_EQ(Differences(server->City(), mirror(), true), "") << what << ": the mirror";
    // The prediction holds no micro records or labels of its own.
    if (s.actor == me) {
      const uint8_t buyer = s.type == MSG_BUY_LAND ? s.actor : 0;
      EXPECT_EQ(Differences(server->City(), city(), false, buyer), "") << what << ": the client city";
    }
    core->RefreshCityFromMirror();
  }

  std::unique_ptr<coretest::ShellSide> server;
  PlayerList* m_serverList = nullptr;
  PlayerList* m_clientList = nullptr;
  uint8_t me = 1;
};

TEST_P(ReplayAgreementTest, CopiesStayEqual) {
  const Case& c = std::get<0>(GetParam());
  // Bodies found on the city are found on the start, before any step.
  std::vector<Step> steps = c.steps;
  for (Step& s : steps) {
    ListScope scope(m_serverList);
    if (s.make) s.body = s.make(server->City());
  }
  uint32_t id = 1000;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const bool accepted = Execute(s, ++id);
    if (i + 1 == c.steps.size() && c.accepted) {
      EXPECT_EQ(accepted, *c.accepted) << "the server's decision";
    }
    Replay(s, accepted, c.name + ", step " + std::to_string(i + 1) + (accepted ? " (accepted)" : " (refused)"));
    if (HasFatalFailure()) return;
  }
}

// A building id of a zone group: the server accepts it and builds nothing.
int ZoneBuilding() {
  for (int id = 112; id < 256; ++id) {
    const int g = coretest::ShellSide::BuildingGroup(id);
    if (g >= 1 && g <= 6 && GetBuildingSize(id) == 1) return id;
  }
  return 0;
}

std::vector<Case> Cases() {
  return {
      // Buildings.
      {"building on own land", {{1, MSG_ADD_BUILDING, Building(20, 10, 210)}}, true},
      {"building over own road", {{1, MSG_ADD_BUILDING, Building(12, 24, 210)}}, std::nullopt},
      {"building on another's land", {{1, MSG_ADD_BUILDING, Building(70, 10, 210)}}, false},
      {"building partly on nobody's land", {{1, MSG_ADD_BUILDING, Building(20, 59, 210)}}, std::nullopt},
      {"building of a zone group", {{1, MSG_ADD_BUILDING, Building(22, 12, ZoneBuilding())}}, std::nullopt},
      {"building at the map's edge", {{1, MSG_ADD_BUILDING, Building(0, 12, 210)}}, std::nullopt},
      {"small building over trees", {{1, MSG_ADD_BUILDING, Building(6, 45, 220)}}, std::nullopt},
      {"station beside the rail", {{1, MSG_ADD_BUILDING, Building(11, 12, 108)}}, std::nullopt},
      // Land.
      {"buy nobody's land", {{1, MSG_BUY_LAND, Rect(20, 70, 25, 75)}}, true},
      {"buy across owners", {{2, MSG_BUY_LAND, Rect(58, 58, 70, 66)}}, true},
      {"buy with reversed corners", {{1, MSG_BUY_LAND, Rect(30, 80, 26, 76)}}, true},
      {"sell own land with buildings", {{1, MSG_SELL_LAND, Rect(12, 38, 20, 44, 1)}}, std::nullopt},
      {"sell a rectangle across owners", {{2, MSG_SELL_LAND, Rect(55, 20, 70, 22, 2)}}, std::nullopt},
      // Demolition.
      {"demolish own road", {{1, MSG_DEMOLISH, Points(0, {{12, 25}})}}, true},
      {"demolish own pipe underground", {{1, MSG_DEMOLISH, Points(1, {{12, 29}})}}, true},
      {"demolish a building with field 2", {{1, MSG_DEMOLISH, Points(2, {{16, 41}})}}, true},
      {"demolish with field 8", {{1, MSG_DEMOLISH, Points(8, {{6, 9}})}}, true},
      {"demolish three points, one not owned", {{1, MSG_DEMOLISH, Points(0, {{5, 45}, {70, 25}, {6, 45}})}}, true},
      {"demolish another's road", {{1, MSG_DEMOLISH, Points(0, {{70, 25}})}}, false},
      {"demolish the label and the river", {{1, MSG_DEMOLISH, Points(0, {{20, 50}, {31, 40}})}}, true},
      {"demolish a highway block", {{1, MSG_DEMOLISH, Points(0, {{7, 55}})}}, true},
      // Land shaping.
      {"raise own land", {{1, MSG_RAISE_LAND, Points(0, {{20, 15}})}}, true},
      {"raise at the edge of own land", {{1, MSG_RAISE_LAND, Points(0, {{60, 15}})}}, std::nullopt},
      {"lower the ridge", {{1, MSG_LOWER_LAND, Points(0, {{45, 15}})}}, true},
      {"lower two points, one not owned", {{1, MSG_LOWER_LAND, Points(0, {{22, 15}, {80, 15}})}}, true},
      {"level up one step", {{1, MSG_LEVEL_LAND, Points(kBase + 3, {{24, 15}})}}, true},
      {"level at the same height", {{1, MSG_LEVEL_LAND, Points(kBase, {{24, 15}})}}, true},
      {"water on own land", {{1, MSG_ADD_WATER, Cell(22, 18)}}, true},
      {"water on a slope", {{1, MSG_ADD_WATER, Cell(42, 15)}}, true},
      {"water on water", {{1, MSG_ADD_WATER, Cell(31, 15)}}, true},
      {"water on another's land", {{1, MSG_ADD_WATER, Cell(70, 15)}}, false},
      {"trees on own land", {{1, MSG_ADD_TREES, Cell(22, 18)}}, true},
      {"trees grow", {{1, MSG_ADD_TREES, Cell(5, 45)}}, true},
      {"trees on a road", {{1, MSG_ADD_TREES, Cell(12, 25)}}, true},
      // Lines.
      {"road bent over own land", {{1, MSG_ADD_ROAD, Rect(14, 12, 24, 18)}}, true},
      {"road into another's land", {{1, MSG_ADD_ROAD, Rect(50, 20, 75, 20)}}, true},
      {"road across the rail", {{1, MSG_ADD_ROAD, Rect(5, 20, 15, 20)}}, true},
      {"road to the edge, connected", {{1, MSG_ADD_ROAD, Rect(0, 35, 0, 35, 1)}}, true},
      {"road from another's land", {{1, MSG_ADD_ROAD, Rect(70, 20, 40, 20)}}, false},
      {"rail over own land", {{1, MSG_ADD_RAIL, Rect(14, 5, 26, 9)}}, true},
      {"wire over own land", {{1, MSG_ADD_WIRE, Rect(9, 12, 9, 22)}}, true},
      {"wire across the road", {{1, MSG_ADD_WIRE, Rect(14, 20, 14, 30)}}, true},
      {"pipe across owners", {{1, MSG_ADD_PIPE, Rect(50, 33, 80, 33)}}, true},
      {"subway across owners", {{2, MSG_ADD_SUBWAY, Rect(90, 37, 40, 37)}}, true},
      {"subway over the ridge's end", {{1, MSG_ADD_SUBWAY, Rect(38, 10, 52, 10)}}, true},
      {"pipe over the ridge's end", {{1, MSG_ADD_PIPE, Rect(38, 24, 52, 24)}}, true},
      {"highway over own land", {{1, MSG_ADD_HIWAY, Rect(2, 58, 20, 58)}}, true},
      {"highway bent", {{1, MSG_ADD_HIWAY, Rect(14, 2, 24, 12)}}, true},
      {"highway to the edge, connected", {{1, MSG_ADD_HIWAY, Rect(0, 42, 0, 42, 1)}}, true},
      // Underground and crossings.
      {"on-ramp", {{1, MSG_ADD_ON_RAMP, Cell(9, 53)}}, true},
      {"on-ramp on land just sold",
       {{1, MSG_SELL_LAND, Rect(9, 53, 9, 53, 1)}, {1, MSG_ADD_ON_RAMP, Cell(9, 53)}},
       false},
      {"on-ramp where it cannot go", {{1, MSG_ADD_ON_RAMP, Cell(22, 22)}}, true},
      {"road bridge", {{1, MSG_ADD_BRIDGE, {}, [](CCity& c) { return FindBridge(c, kBridgeRaised); }}}, true},
      {"rail bridge", {{1, MSG_ADD_BRIDGE, {}, [](CCity& c) { return FindBridge(c, kBridgeRail); }}}, true},
      {"wire bridge", {{1, MSG_ADD_BRIDGE, {}, [](CCity& c) { return FindBridge(c, kBridgeWire); }}}, true},
      {"highway bridge", {{1, MSG_ADD_BRIDGE, {}, [](CCity& c) { return FindBridge(c, kBridgeHighway); }}}, true},
      {"bridge by another player", {{2, MSG_ADD_BRIDGE, {}, [](CCity& c) { return FindBridge(c, kBridgeRail); }}},
       false},
      {"tunnel through the ridge", {{1, MSG_ADD_TUNNEL, {}, FindTunnel}}, true},
      {"tunnel on flat land", {{1, MSG_ADD_TUNNEL, Cell(22, 22)}}, std::nullopt},
      {"tunnel demolished",
       {{1, MSG_ADD_TUNNEL, {}, FindTunnel}, {1, MSG_DEMOLISH, {}, [](CCity& c) {
          const std::vector<uint8_t> at = FindTunnel(c);
          return Points(0, {{at[4], at[6]}});
        }}},
       true},
      {"label", {{1, MSG_ADD_LABEL, Label(25, 50, "Ann's")}}, true},
      {"label on another's land", {{1, MSG_ADD_LABEL, Label(75, 50, "Here")}}, true},
      // Zones.
      {"zone own land", {{1, MSG_ZONE_AREA, Rect(20, 8, 26, 12, 2)}}, true},
      {"zone across owners", {{2, MSG_ZONE_AREA, Rect(55, 8, 70, 12, 5)}}, true},
      {"dezone over buildings", {{1, MSG_ZONE_AREA, Rect(14, 39, 26, 45, 0)}}, true},
      {"airport zone", {{1, MSG_ZONE_AREA, Rect(20, 14, 24, 18, 8)}}, true},
      // Between the players.
      {"contract proposed and accepted",
       {{1, MSG_PROPOSE_CONTRACT, Contract(1, kContractPower, 0, 2, kContractMoney, 100)},
        {2, MSG_ACCEPT_CONTRACT, Contract(1, kContractPower, 0, 2, kContractMoney, 100)}},
       true},
      {"contract terminated",
       {{1, MSG_PROPOSE_CONTRACT, Contract(1, kContractPower, 0, 2, kContractMoney, 100)},
        {2, MSG_ACCEPT_CONTRACT, Contract(1, kContractPower, 0, 2, kContractMoney, 100)},
        {1, MSG_TERMINATE_CONTRACT, Contract(1, kContractPower, 0, 2, kContractMoney, 100)}},
       true},
  };
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Case, uint8_t>>& info) {
  std::string name;
  for (char ch : std::get<0>(info.param).name) name += std::isalnum(uint8_t(ch)) ? ch : '_';
  return name + (std::get<1>(info.param) == 1 ? "_seen_by_1" : "_seen_by_2");
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplayAgreementTest,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Values(uint8_t(1), uint8_t(2))),
                         CaseName);

// Both players act on the same cells in one turn. The server applies the
// turn's commands in its list order (player 1's, then player 2's); each
// client's mirror must come out of the exchange as the server's city, with
// its own commands in their place among the others'.
class ReplayTurnTest : public ReplayAgreementTest {
 protected:
  // The client's side of one turn's exchange, as the server sends it.
  void ReplayTurn(const std::vector<Step>& steps, const std::vector<bool>& accepted, const std::string& what) {
    ListScope scope(m_clientList);
    std::vector<int32_t> own;
    for (const Step& s : steps) {
      if (s.actor != me) continue;
      own.push_back(controller().SendCommand(s.type, uint32_t(s.body.size()), s.body.data()));
      ASSERT_GE(own.back(), 0);
    }
    {
      std::lock_guard<std::recursive_mutex> cityLock(core->CityLock());
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror().Mutex());
      core->RefreshCityFromMirror();
      core->ReapplyPending();
    }
    // The executed purchases first, in execution order, each with its buyer.
    std::vector<hosttest::Record> purchases;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].type != MSG_BUY_LAND || !accepted[i]) continue;
      std::vector<uint8_t> echo = steps[i].body;
      echo[12] = steps[i].actor;
      echo[13] = 0;
      purchases.push_back({steps[i].type, uint32_t(100 + i), echo});
    }
    if (!purchases.empty()) Serve(MSG_COMMAND_BUNDLE, hosttest::BundleBody(purchases));
    Serve(MSG_START_EOM_UPDATE, Body().U32(0));
    for (uint8_t n = 1; n <= 2; ++n) {
      Serve(MSG_PLAYER_NUMBER, {n});
      if (n == me) continue;
      std::vector<hosttest::Record> relayed;
      for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].actor == n && accepted[i]) relayed.push_back({steps[i].type, uint32_t(100 + i), steps[i].body});
      }
      if (!relayed.empty()) Serve(MSG_COMMAND_BUNDLE, hosttest::BundleBody(relayed));
    }
    Serve(MSG_END_RESEND, Body().U32(uint32_t(steps.size())));
    if (!own.empty()) {
      Body ids;
      for (int32_t id : own) ids.I32(id);
      Serve(MSG_VERIFY_COMMANDS, ids);
    }
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror().Mutex());
    EXPECT_EQ(Differences(server->City(), mirror(), true), "") << what << ": the mirror";
  }
};

TEST_P(ReplayTurnTest, CopiesStayEqual) {
  const Case& c = std::get<0>(GetParam());
  std::vector<bool> accepted;
  uint32_t id = 100;
  for (const Step& s : c.steps) accepted.push_back(Execute(s, id++));
  if (c.accepted) {
    EXPECT_EQ(accepted.back(), *c.accepted) << "the server's decision";
  }
  ReplayTurn(c.steps, accepted, c.name);
}

// In the server's order: player 1's commands, then player 2's.
std::vector<Case> Turns() {
  return {
      {"land sold and bought in the same turn",
       {{1, MSG_SELL_LAND, Rect(50, 50, 55, 55, 1)}, {2, MSG_BUY_LAND, Rect(50, 50, 55, 55)}},
       true},
      {"the same land bought by both", {{1, MSG_BUY_LAND, Rect(20, 70, 25, 75)}, {2, MSG_BUY_LAND, Rect(22, 72, 28, 78)}},
       true},
      {"a subway and a pipe in the same cells",
       {{1, MSG_ADD_SUBWAY, Rect(55, 45, 75, 45)}, {2, MSG_ADD_PIPE, Rect(70, 45, 50, 45)}},
       true},
      {"pipes across each other's", {{1, MSG_ADD_PIPE, Rect(50, 47, 75, 47)}, {2, MSG_ADD_PIPE, Rect(70, 40, 70, 55)}},
       true},
      {"a road, then the land it runs into bought",
       {{1, MSG_ADD_ROAD, Rect(20, 58, 20, 66)}, {1, MSG_BUY_LAND, Rect(15, 61, 25, 70)}},
       true},
      {"land sold, then the other's road over it",
       {{1, MSG_SELL_LAND, Rect(55, 44, 61, 46, 1)}, {2, MSG_ADD_ROAD, Rect(66, 45, 50, 45)}},
       true},
      {"a pipe from nobody's land", {{1, MSG_ADD_PIPE, Rect(40, 80, 40, 90)}}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Turns, ReplayTurnTest,
                         testing::Combine(testing::ValuesIn(Turns()), testing::Values(uint8_t(1), uint8_t(2))),
                         CaseName);

}  // namespace
