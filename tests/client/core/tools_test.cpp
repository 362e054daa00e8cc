// The tools on the client city: what choosing a tool sets, the body of every
// tool command, the refusals and their texts, the drag rules, the highway's
// even corners, the neighbour connection, bridges, labels and gifts.
#include <cstring>

#include "client/core/tool_names.h"
#include "client/core/tool_payloads.h"
#include "net/message_types.h"
#include "tests/client/core/support/tool_fixture.h"

namespace {

using coretest::Body;
using tooltest::ToolTest;

class ToolsTest : public ToolTest {
 protected:
  // Player 1 owns the columns x 0 to 99 over the full height. Tests that buy land or need a cell
  // the player does not own use x from 100 on, such as (110, 60).
  ToolsTest() { Own(0, 0, 99, 127, 1); }
};

// The action is not always the id: 30 and 52 both give action 27 and are told apart by the
// building, 214 and 207.
TEST_F(ToolsTest, SelectingAToolSetsItsActionSoundBuildingCursorAndLayer) {
  struct Case {
    int32_t id;
    int32_t action, sound, building, cursor;  // cursor -1: none set
    bool underground;
  } cases[] = {
      {1, 1, 200, 206, 284, false},   {6, 6, 214, 206, 271, false},  {22, 22, 200, 206, 282, true},
      {26, 27, 200, 108, 285, true},  {30, 27, 223, 214, 270, false}, {52, 27, 200, 207, 271, false},
      {65, 27, 213, 255, -1, false},  {66, 66, 230, 255, 264, false}, {64, 66, 230, 255, -1, false},
      {21, 21, 200, 255, 285, true},  {7, 7, 204, 255, 265, true},    {68, 68, 205, 255, 274, true},
  };
  for (const Case& c : cases) {
    // Only the cursors are cleared between rows. Action, sound, building and layer carry over, so
    // a row may depend on the one before it, and the rows should keep their order.
    port.cursors.clear();
    controller().SelectTool(c.id);
    EXPECT_EQ(controller().Action(), c.action) << c.id;
    EXPECT_EQ(controller().ToolSound(), c.sound) << c.id;
    EXPECT_EQ(controller().Building(), c.building) << c.id;
    EXPECT_EQ(port.cursors, c.cursor < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.cursor}) << c.id;
    EXPECT_EQ(port.underground, c.underground) << c.id;
  }
}

TEST_F(ToolsTest, PaletteButtonsToggleLayersAndDiscontinuedOnesOnlySaySo) {
  controller().SelectTool(TOOL_ROAD);
  // Taken after the road is chosen, because choosing it writes a panel line of its own.
  const auto lines = port.lines.size();
  controller().SelectTool(201);
  controller().SelectTool(201);
  // Each press is passed on as a toggle, also when the same button is pressed twice.
  EXPECT_EQ(port.toggles, (std::vector<int32_t>{201, 201}));
  controller().SelectTool(205);
  controller().SelectTool(206);
  controller().SelectTool(207);
  ASSERT_EQ(port.boxes.size(), 3u);
  EXPECT_EQ(port.boxes[0].text, "Newspaper Layer - if you see this, report a bug");
  EXPECT_EQ(port.boxes[1].text, "Agreements - if you see this, report a bug");
  EXPECT_EQ(port.boxes[2].text, "Budget Button - if you see this, report a bug");
  for (const auto& b : port.boxes) EXPECT_EQ(b.caption, "Discontinued");
  // The road is still the tool, and its line was not written again.
  EXPECT_EQ(controller().Action(), TOOL_ROAD);
  EXPECT_EQ(controller().ToolSound(), 200);
  EXPECT_EQ(port.lines.size(), lines);
}

// A price of zero is still a price: the dome shows $0, while a tool without a price shows its name
// alone, with no colon. Thousands are set off by a comma.
TEST_F(ToolsTest, ThePanelLineNamesTheToolAndItsPriceWhenItHasOne) {
  struct Case {
    int32_t id;
    const char* line;
  } cases[] = {
      {TOOL_ROAD, "Road:  $10"},
      {TOOL_COAL_POWER, "Coal Power:  $4,000"},
      {TOOL_QUERY, "Query"},  // no price
      {TOOL_CENTER, "Center"},
      {TOOL_LLAMA_DOME, "Tovar Llama Dome:  $0"},
      {TOOL_AIR_PORT, "Air Port:  $250"},
  };
  for (const Case& c : cases) {
    controller().SelectTool(c.id);
    ASSERT_FALSE(port.lines.empty());
    EXPECT_EQ(port.lines.back(), c.line);
  }
}

TEST_F(ToolsTest, ViewCellsTurnIntoMapCellsByTheRotation) {
  // The map runs from 0 to 127, so a turn mirrors a coordinate as 127 minus its value. Rotation 1
  // maps (x, y) to (127 - y, x): 127 - 20 = 107, and 10.
  port.rotation = 1;
  EXPECT_EQ(controller().RotateX(10, 20), 107);
  EXPECT_EQ(controller().RotateY(10, 20), 10);
  // Half a turn mirrors both axes: 127 - 10 = 117 and 127 - 20 = 107.
  port.rotation = 2;
  EXPECT_EQ(controller().RotateX(10, 20), 117);
  EXPECT_EQ(controller().RotateY(10, 20), 107);
  // Rotation 3 maps (x, y) to (y, 127 - x), which undoes rotation 1.
  port.rotation = 3;
  EXPECT_EQ(controller().RotateX(10, 20), 20);
  EXPECT_EQ(controller().RotateY(10, 20), 117);
}

// Every tool command as the player makes it: the body waiting for the
// server, byte for byte.
TEST_F(ToolsTest, EveryToolCommandCarriesItsBody) {
  // Action and expected body are functions, so the map is prepared and the command given only when
  // the row's turn comes. All rows share one city and therefore work on separate cells.
  struct Case {
    const char* what;
    std::function<void()> act;
    uint16_t type;
    std::function<std::vector<uint8_t>()> body;
  };
  // Size and value are read from the building tables, so the expected body follows them; the price
  // of 4000 is fixed in the row.
  const auto size207 = GetBuildingSize(207);
  const auto value207 = int16_t(GetBuildingTableValue(207));
  // Each body starts with the total cost in 32 bits, followed by 16-bit fields. Lines are charged
  // per cell, 5 * 10 for a road from 20 to 24. A highway is charged per two-cell step: 20, 22, 24
  // and 26 make 4 * 100. A sale carries a negative cost, -2 * 10 for two cells.
  const Case cases[] = {
      {"coal plant", [&] { controller().PlaceBuilding(40, 40, 207, 1, &city(), 1); }, MSG_ADD_BUILDING,
       [&] { return Body().I32(4000).I16(40).I16(40).I16(207).I16(size207).I16(value207).bytes; }},
      {"buy 3 by 2, drawn upward",
       [&] {
         // The drag runs from (112, 11) back to (110, 10), yet the body must name the lower corner
         // first. Three by two cells at 20 make 120.
         controller().SelectTool(TOOL_BUY_LAND);
         Drag(112, 11, 110, 10);
       },
       MSG_BUY_LAND, [&] { return Body().I32(6 * 20).I16(110).I16(10).I16(112).I16(11).I16(0).bytes; }},
      {"demolish a road",
       [&] {
         Tile(5, 5, 29);
         controller().Demolish(5, 5, 1, &city(), 0, 1);
       },
       MSG_DEMOLISH, [&] { return Body().I32(1).I32(1).I16(0).I16(5).I16(5).bytes; }},
      {"level toward 3", [&] { controller().LevelLand(6, 6, 3, 1, &city(), 1); }, MSG_LEVEL_LAND,
       [&] { return Body().I32(25).I32(1).I16(3).I16(6).I16(6).bytes; }},
      {"raise", [&] { controller().RaiseLand(7, 7, 1, &city(), 1); }, MSG_RAISE_LAND,
       [&] { return Body().I32(25).I32(1).I16(0).I16(7).I16(7).bytes; }},
      {"lower",
       [&] {
         // The ground is raised first so that there is something to lower.
         Height(8, 8, 2);
         controller().LowerLand(8, 8, 1, &city(), 1);
       },
       MSG_LOWER_LAND, [&] { return Body().I32(5).I32(1).I16(0).I16(8).I16(8).bytes; }},
      {"sell 2 by 1", [&] { controller().SellLand(50, 50, 51, 50, 1, &city(), 1); }, MSG_SELL_LAND,
       [&] { return Body().I32(-2 * 10).I16(50).I16(50).I16(51).I16(50).I16(1).bytes; }},
      {"water", [&] { controller().AddWater(90, 9, 1, &city(), 1); }, MSG_ADD_WATER,
       [&] { return Body().I32(100).I16(90).I16(9).bytes; }},
      {"trees", [&] { controller().AddTrees(92, 9, 1, &city(), 1); }, MSG_ADD_TREES,
       [&] { return Body().I32(3).I16(92).I16(9).bytes; }},
      {"pipe", [&] { controller().BuildNetwork(20, 30, 24, 30, kNetPipe, 1, &city(), 1); }, MSG_ADD_PIPE,
       [&] { return Body().I32(5 * 3).I16(20).I16(30).I16(24).I16(30).I16(0).bytes; }},
      {"road", [&] { controller().BuildNetwork(20, 31, 24, 31, kNetRoad, 1, &city(), 1); }, MSG_ADD_ROAD,
       [&] { return Body().I32(5 * 10).I16(20).I16(31).I16(24).I16(31).I16(0).bytes; }},
      {"highway", [&] { controller().BuildNetwork(20, 40, 26, 40, kNetHighway, 1, &city(), 1); }, MSG_ADD_HIWAY,
       [&] { return Body().I32(4 * 100).I16(20).I16(40).I16(26).I16(40).I16(0).bytes; }},
      {"rail", [&] { controller().BuildNetwork(20, 33, 24, 33, kNetRail, 1, &city(), 1); }, MSG_ADD_RAIL,
       [&] { return Body().I32(5 * 25).I16(20).I16(33).I16(24).I16(33).I16(0).bytes; }},
      {"subway", [&] { controller().BuildNetwork(20, 34, 24, 34, kNetSubway, 1, &city(), 1); }, MSG_ADD_SUBWAY,
       [&] { return Body().I32(5 * 100).I16(20).I16(34).I16(24).I16(34).I16(0).bytes; }},
      {"wire", [&] { controller().BuildNetwork(20, 35, 24, 35, kNetWire, 1, &city(), 1); }, MSG_ADD_WIRE,
       [&] { return Body().I32(5 * 2).I16(20).I16(35).I16(24).I16(35).I16(0).bytes; }},
      {"on-ramp",
       [&] {
         // The ramp cell (60, 5) needs its two neighbours in place: tile 73 at (60, 4) and the
         // road, tile 29, at (61, 5).
         Tile(60, 4, 73);
         Tile(61, 5, 29);
         controller().AddOnRamp(60, 5, 1, &city(), 1);
       },
       MSG_ADD_ON_RAMP, [&] { return Body().I32(25).I16(60).I16(5).bytes; }},
      {"tunnel",
       [&] {
         // A hill over x 71 to 73 with a slope at each end, 70 and 74. Entrance and exit count
         // too, so five cells at 150 are charged. The player's yes is queued beforehand, since
         // without it no command is made.
         for (int x = 71; x <= 73; ++x) Height(x, 20, 14);
         city().m_terrain.rows[70][20] = 3;
         city().m_terrain.rows[74][20] = 1;
         port.answers = {client::kAnswerYes};
         controller().BuildTunnel(70, 20, 1, &city(), 1);
       },
       MSG_ADD_TUNNEL, [&] { return Body().I32(5 * 150).I16(70).I16(20).bytes; }},
      {"label",
       [&] {
         port.text = "Town Hall";
         controller().AddLabel(12, 13);
       },
       MSG_ADD_LABEL, [&] { return Body().I32(0).I16(12).I16(13).Text("Town Hall", 24).bytes; }},
      {"light residential 2 by 2",
       [&] {
         controller().SelectTool(TOOL_LIGHT_RESIDENTIAL);
         Drag(80, 80, 81, 81);
       },
       MSG_ZONE_AREA, [&] { return Body().I32(4 * 5).I16(80).I16(80).I16(81).I16(81).I16(1).bytes; }},
  };
  for (const Case& c : cases) {
    // Commands pile up over the rows, so a row is judged by the growth of the queue by exactly one
    // and by the last entry.
    const size_t before = Pending().size();
    c.act();
    ASSERT_EQ(Pending().size(), before + 1) << c.what;
    EXPECT_EQ(LastType(), c.type) << c.what;
    EXPECT_EQ(LastBody(), c.body()) << c.what;
  }
  // The server is told the price of one cell of a purchase.
  Serve(MSG_END_OF_COMMANDS, Body().U32(0));
  for (const coretest::Sent& s : TakeSent()) {
    if (s.type != MSG_COMMAND_BUNDLE) continue;
    uint32_t n;
    // A bundle is a 32-bit count followed by that many records. A record has its type at byte 0,
    // its length at byte 8 and its body from byte 12. Bodies vary in length, so a record can begin
    // at an unaligned offset, and the values are copied out with memcpy.
    std::memcpy(&n, s.body.data(), 4);
    size_t at = 4;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t type, length;
      std::memcpy(&type, s.body.data() + at, 4);
      std::memcpy(&length, s.body.data() + at + 8, 4);
      if (type == MSG_BUY_LAND) {
        int32_t cost;
        std::memcpy(&cost, s.body.data() + at + 12, 4);
        // The waiting command held the total of 120 for six cells. The one sent must hold the
        // price of a single cell instead.
        EXPECT_EQ(cost, Cost(costcat::kBuyLand));
      }
      // Steps over the 12 header bytes and the body, also for records of other types, to reach the
      // next record.
      at += 12 + length;
    }
  }
}

TEST_F(ToolsTest, ARoadIntoWaterOffersABridgeAndSendsTheChosenKind) {
  River(30, 33);
  BridgeRecord offered;
  port.bridge = [&](BridgeRecord& r) {
    // The offer is copied before the record is changed, so the checks below see what the game
    // proposed and not the answer.
    offered = r;
    // The answer is written into the same record: the kind, and a cost of 25 * 4 = 100, which the
    // command and the funds must both show.
    r.kind = kBridgeCauseway;
    r.cost = 25u * r.length;
    return true;
  };
  const int32_t funds = city().GetFunds();
  controller().BuildNetwork(24, 50, 29, 50, kNetRoad, 1, &city(), 1);
  // Causeway, suspension and raised are a road's bridges; four cells allow a causeway only.
  EXPECT_EQ(offered.kind, kBridgeCauseway);
  EXPECT_EQ(offered.length, 4);
  EXPECT_EQ(LastType(), MSG_ADD_BRIDGE);
  // After the cost come the first water cell (30, 50), the kind, the direction and the length.
  EXPECT_EQ(LastBody(), Body().I32(100).I16(30).I16(50).I16(kBridgeCauseway).I16(kDirXPlus).I16(4).bytes);
  // The road's command names the end it reached, short of the water.
  ASSERT_EQ(Pending().size(), 2u);
  EXPECT_EQ(Pending()[0].data, Body().I32(6 * 10).I16(24).I16(50).I16(29).I16(50).I16(0).bytes);
  EXPECT_EQ(TileAt(31, 50), 87);
  // Six road cells at 10 and the bridge at 100 take 160 in all, and the window must have been told
  // the final amount.
  EXPECT_EQ(city().GetFunds(), funds - 6 * 10 - 100);
  EXPECT_EQ(window.funds.back(), city().GetFunds());

  // Cancelled: nothing is built or sent.
  port.bridge = [](BridgeRecord&) { return false; };
  // The road up to the shore is kept when the bridge is turned down, so exactly one command is
  // added and the water cell stays as it was.
  const size_t before = Pending().size();
  controller().BuildNetwork(24, 60, 29, 60, kNetRoad, 1, &city(), 1);
  EXPECT_EQ(Pending().size(), before + 1);
  EXPECT_EQ(LastType(), MSG_ADD_ROAD);
  EXPECT_EQ(TileAt(31, 60), 0);
}

TEST_F(ToolsTest, HighwayBridgeRefusalsSayWhy) {
  // Each case on rows of its own.
  struct Case {
    // Each river spans ten rows around its own, 6 to 15, 26 to 35 and 46 to 55, so the shapes do
    // not overlap. The first one reaches the map edge at 127 and leaves no land opposite.
    const char* what;
    int row;
    std::function<void(int row)> shape;
    const char* text;
  } cases[] = {
      {"no far shore", 10, [&](int r) { River(30, 127, r - 4, r + 5); },
       "Engineer's Report:\nYou Can't Build Bridge Across Ocean"},
      {"steep far shore", 30,
       [&](int r) {
         // The water ends at x 35, so the slope is put on column 36, the first land beyond it.
         River(30, 35, r - 4, r + 5);
         for (int y = r - 4; y <= r + 5; ++y) city().m_terrain.rows[36][y] = 2;
       },
       "Engineer's Report:\nOpposite Shore Too Steep."},
      {"a crossing in the way", 50,
       [&](int r) {
         River(30, 35, r - 4, r + 5);
         for (int y = r - 4; y <= r + 5; ++y) Tile(32, y, 90);
       },
       "Engineer's Report:\nBlocked by Another Crossing."},
  };
  for (const Case& c : cases) {
    c.shape(c.row);
    port.boxes.clear();
    port.sounds.clear();
    // BuildBridge is given no direction, so the heading of the last run is set by hand to make it
    // look toward higher x.
    city().m_nLastRunDirection = kDirXPlus;
    controller().BuildBridge(28, int16_t(c.row), kNetHighway);
    ASSERT_EQ(port.boxes.size(), 1u) << c.what;
    EXPECT_EQ(port.boxes[0].text, c.text) << c.what;
    EXPECT_EQ(port.boxes[0].caption, "Bridge Error") << c.what;
    EXPECT_EQ(port.sounds, std::vector<int32_t>{201}) << c.what;
    EXPECT_TRUE(Pending().empty()) << c.what;
  }
}

TEST_F(ToolsTest, RefusedPlacementsSayWhyAndSendNothing) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* text;  // null: nothing shown
    const char* caption;
  } cases[] = {
      {"the edge", [&] { controller().PlaceBuilding(127, 60, 207, 1, &city(), 1); },
       "You can't place things on the edge of the city", "Place Error"},
      {"a road under it",
       [&] {
         // The road lies at (41, 41), not on the placed cell (40, 40), so the check has to cover
         // the whole footprint.
         Tile(41, 41, 29);
         controller().PlaceBuilding(40, 40, 207, 1, &city(), 1);
       },
       "You can't place Coal Power Plant here.", "Place Error"},
      {"a building without a name", [&] { controller().PlaceBuilding(60, 60, 100, 1, &city(), 1); },
       "You can't place buildings here.", "Place Error"},
      {"another's land", [&] { controller().PlaceBuilding(110, 60, 207, 1, &city(), 1); },
       "You don't own this land", "Place Error"},
      {"no money",
       [&] {
         // Less than the plant's 4000. This refusal shows no box at all, which the null text
         // stands for.
         city().SetFunds(100);
         controller().PlaceBuilding(20, 20, 207, 1, &city(), 1);
       },
       nullptr, nullptr},
      {"selling land in escrow",
       [&] {
         // Owner 255 marks land in escrow. One such cell among the four is enough to refuse the
         // whole sale.
         Own(70, 70, 70, 70, 255);
         controller().SellLand(70, 70, 71, 71, 1, &city(), 1);
       },
       "Accountant's Report:\nYou Can't Sell Land in Escrow", "Tessalt Network Edition"},
      {"zoning land in escrow",
       [&] {
         // Here the escrow cell is the far corner of the rectangle, so looking at its first cell
         // alone would miss it.
         Own(72, 72, 72, 72, 255);
         controller().ZoneArea(71, 71, 72, 72, 1, 1, &city(), 1);
       },
       "Accountant's Report:\nYou Can't Zone Land in Escrow", "Tessalt Network Edition"},
      {"a flat tunnel entrance", [&] { controller().BuildTunnel(30, 30, 1, &city(), 1); },
       "Engineer's Report:\nTunnel Must Start and Stop on a Hillside.", "Tunnel Error"},
      {"a tunnel entrance of another", [&] { controller().BuildTunnel(110, 30, 1, &city(), 1); },
       "Engineer's Report:\nYou Must Own the Entrance to the Tunnel", "Tunnel Error"},
      {"a tunnel without an exit",
       [&] {
         // The hill covers x 1 to 5 and the entrance at 6 has its slope, but (0, 90) on the other
         // side has been given none, so there is no place to come out.
         for (int x = 1; x <= 5; ++x) Height(x, 90, 9);
         city().m_terrain.rows[6][90] = 1;
         controller().BuildTunnel(6, 90, 1, &city(), 1);
       },
       "Engineer's Report:\nUnstable Terrain at Exit Point.", "Tunnel Error"},
  };
  for (const Case& c : cases) {
    port.boxes.clear();
    // The row without money leaves 100 behind. Unless the funds are set again, later rows could be
    // refused for money, without a box, before reaching the check they are about.
    city().SetFunds(20000);
    const size_t before = Pending().size();
    c.act();
    EXPECT_EQ(Pending().size(), before) << c.what;
    if (c.text == nullptr) {
      EXPECT_TRUE(port.boxes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(port.boxes.size(), 1u) << c.what;
    EXPECT_EQ(port.boxes[0].text, c.text) << c.what;
    EXPECT_EQ(port.boxes[0].caption, c.caption) << c.what;
    EXPECT_EQ(port.boxes[0].flags, uint32_t(client::kBoxExclamation)) << c.what;
  }
}

TEST_F(ToolsTest, TheTunnelIsBuiltOnlyWhenThePlayerSaysYes) {
  for (int x = 71; x <= 73; ++x) Height(x, 20, 14);
  city().m_terrain.rows[70][20] = 3;
  city().m_terrain.rows[74][20] = 1;
  port.answers = {client::kAnswerNo};
  controller().BuildTunnel(70, 20, 1, &city(), 1);
  ASSERT_EQ(port.boxes.size(), 1u);
  // The price covers the cells 70 to 74, 5 * 150 = 750, and is stated before anything is charged
  // or built.
  EXPECT_EQ(port.boxes[0].text, "Engineer's Report:\nConstruction Costs will $750\nShould We Build the Tunnel?");
  EXPECT_EQ(port.boxes[0].caption, "Tessalt Network Edition");
  EXPECT_EQ(port.boxes[0].flags, uint32_t(client::kBoxYesNo));
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(TileAt(70, 20), 0);
}

TEST_F(ToolsTest, AHighwayIsBuiltBetweenEvenCorners) {
  struct Case {
    int rotation;
    int32_t x1, y1, x2, y2;  // view cells of the drag
    int16_t mx1, my1;        // the map corner it starts from
  } cases[] = {
      {0, 3, 5, 8, 9, 2, 4},
      {0, 9, 9, 3, 5, 8, 8},
      {1, 5, 3, 9, 8, 124, 4},  // view (5, 3) is map (124, 5), rounded to (124, 4)
  };
  controller().SelectTool(TOOL_HIGHWAY);
  for (const Case& c : cases) {
    // The rotated drag ends up near x 124, outside the columns the fixture gives the player, so
    // the whole map is made his.
    Own(0, 0, 127, 127, 1);
    port.rotation = c.rotation;
    Drag(c.x1, c.y1, c.x2, c.y2);
    ASSERT_EQ(LastType(), MSG_ADD_HIWAY);
    const auto body = LastBody();
    int16_t f[4];
    // Skips the four cost bytes and reads the two corners as x, y, x, y.
    std::memcpy(f, body.data() + 4, 8);
    EXPECT_EQ(f[0], c.mx1);
    EXPECT_EQ(f[1], c.my1);
    for (int16_t v : f) EXPECT_EQ(v % 2, 0) << v;
  }
  // Not rotated, (3, 5) to (8, 9) runs from (2, 4) to (8, 8).
  port.rotation = 0;
  Drag(3, 5, 8, 9);
  int16_t f[4];
  const auto body = LastBody();
  std::memcpy(f, body.data() + 4, 8);
  EXPECT_EQ(std::vector<int16_t>(f, f + 4), (std::vector<int16_t>{2, 4, 8, 8}));
}

TEST_F(ToolsTest, ALineDragDoesNotStartOnAnotherNetworksBend) {
  // Tiles 29 and 31 show the rule: a rail may start on 29 but not on 31, where a road may. In the
  // same way a wire may start on 16 where a road may not, and on 45 but not on 46. Tile 69 turns
  // away all three tools.
  struct Case {
    uint8_t tile;
    int32_t tool;
    bool starts;
  } cases[] = {
      {31, TOOL_ROAD, true},  {31, TOOL_RAIL, false}, {31, TOOL_WIRES, false}, {29, TOOL_RAIL, true},
      {69, TOOL_ROAD, false}, {69, TOOL_RAIL, false}, {69, TOOL_WIRES, false}, {16, TOOL_ROAD, false},
      {14, TOOL_ROAD, true},  {46, TOOL_WIRES, false}, {45, TOOL_WIRES, true}, {16, TOOL_WIRES, true},
  };
  for (const Case& c : cases) {
    Tile(10, 10, c.tile);
    controller().SelectTool(c.tool);
    controller().OnToolClick(10, 10);
    EXPECT_EQ(controller().DragRunning(), c.starts) << int(c.tile) << " " << c.tool;
    // Ends a drag that did start, so that the next row does not find it still running.
    controller().OnDragEnd(1);
  }
}

TEST_F(ToolsTest, AShiftReleaseEndsTheDragWithoutBuilding) {
  controller().SelectTool(TOOL_ROAD);
  Drag(10, 12, 15, 12, 1);
  EXPECT_FALSE(controller().DragRunning());
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(TileAt(12, 12), 0);
  // The priority is raised when the drag starts and must be lowered again at its end, even though
  // nothing was built.
  EXPECT_EQ(port.priorities, (std::vector<bool>{true, false}));
}

TEST_F(ToolsTest, ARoadToTheOwnEdgeAsksOnceForANeighbourConnection) {
  port.answers = {client::kAnswerYes};
  controller().SelectTool(TOOL_ROAD);
  Drag(5, 60, 0, 60);
  ASSERT_EQ(port.boxes.size(), 1u);
  EXPECT_EQ(port.boxes[0].text, "Connect to neighbor ($1000)?");
  EXPECT_EQ(port.boxes[0].caption, "Connection");
  const auto p = Pending();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].opcode, MSG_ADD_ROAD);
  // The connection is a second road command with both ends on the edge cell (0, 60), a cost of
  // 1000 and a last field of 1, where an ordinary road has 0.
  EXPECT_EQ(p[1].data, Body().I32(1000).I16(0).I16(60).I16(0).I16(60).I16(1).bytes);
  EXPECT_EQ(city().GetTextIndex(0, 60), 250);

  // A wire to the edge asks nothing; the player's "No" sends no second command.
  port.boxes.clear();
  controller().SelectTool(TOOL_WIRES);
  Drag(5, 70, 0, 70);
  EXPECT_TRUE(port.boxes.empty());
  port.answers = {client::kAnswerNo};
  controller().SelectTool(TOOL_ROAD);
  Drag(5, 80, 0, 80);
  EXPECT_EQ(port.boxes.size(), 1u);
  // Two commands from the first road, one for the wire and one for the refused road make four.
  EXPECT_EQ(Pending().size(), 4u);
}

TEST_F(ToolsTest, ALabelIsSentWithItsTerminatingNul) {
  port.text = "";
  controller().AddLabel(20, 20);
  // An empty text counts as no label, although the prompt was shown.
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(port.prompts, std::vector<std::string>{"Enter Label Text/23"});
  port.text = std::string(23, 'x');
  controller().AddLabel(20, 20);
  const auto body = LastBody();
  // Cost 4, position 4 and text 24 bytes make 32. The text starts at byte 8, so its 23rd character
  // is at 30 and the closing zero at 31.
  ASSERT_EQ(body.size(), 32u);
  EXPECT_EQ(body[30], 'x');
  EXPECT_EQ(body[31], 0);
  // One byte longer than the field and zeroed, so the string ends even if all 24 copied bytes are
  // in use.
  char text[25] = {};
  std::memcpy(text, city().GetLabelArray(), 24);
  EXPECT_EQ(std::string(text), std::string(23, 'x'));
}

TEST_F(ToolsTest, AGiftBuildingSwitchesToTheQueryToolAndComesBackWhenDemolished) {
  controller().SelectTool(TOOL_STATUE);
  controller().SetCurrentCell({30, 30});
  controller().OnToolClick(30, 30);
  // The switch follows the placement at once, so another click does not place a second statue.
  EXPECT_EQ(controller().ToolId(), TOOL_QUERY);
  EXPECT_EQ(port.marked, std::vector<int32_t>{TOOL_QUERY});
  EXPECT_EQ(controller().RewardPresence()[2], 1);
  const int s = GetBuildingSize(219);
  // The building was centred on (30, 30), so its first corner lies half its size lower on both
  // axes. Demolishing there must also clear the presence mark.
  controller().Demolish(int16_t(30 - s / 2), int16_t(30 - s / 2), 1, &city(), 0, 1);
  EXPECT_EQ(controller().RewardPresence()[2], 0);
  EXPECT_LT(city().GetTile(int16_t(30 - s / 2), int16_t(30 - s / 2)), 13);  // rubble
}

TEST_F(ToolsTest, ABuildingIsCentredOnTheHighlightedCellInEveryRotation) {
  controller().SelectTool(TOOL_COAL_POWER);
  const int s = GetBuildingSize(207);
  // A building of one cell would have the same corner in every rotation, and the test would show
  // nothing.
  ASSERT_GE(s, 2);
  for (int r = 0; r < 4; ++r) {
    port.rotation = r;
    controller().SetCurrentCell({40, 40});
    controller().OnToolClick(0, 0);  // the clicked cell does not matter
    ASSERT_EQ(LastType(), MSG_ADD_BUILDING) << r;
    int16_t xy[2];
    std::memcpy(xy, LastBody().data() + 4, 4);
    // The footprint's view cells are 40 - s/2 .. 40 - s/2 + s - 1 both ways.
    int minX = 999, minY = 999;
    for (int vy = 40 - s / 2; vy < 40 - s / 2 + s; ++vy)
      for (int vx = 40 - s / 2; vx < 40 - s / 2 + s; ++vx) {
        // Turning the view makes another corner of the footprint the lowest one on the map, so the
        // lowest x and y are sought over all its cells. A footprint of view cells 38 to 41 in
        // rotation 1 would cover map x 86 to 89 and y 38 to 41, giving (86, 38).
        minX = std::min<int>(minX, controller().RotateX(vx, vy));
        minY = std::min<int>(minY, controller().RotateY(vx, vy));
      }
    EXPECT_EQ(xy[0], minX) << r;
    EXPECT_EQ(xy[1], minY) << r;
    // Clears the site and puts another command last in the queue, so the type check of the next
    // rotation cannot pass on this placement.
    controller().Demolish(xy[0], xy[1], 1, &city(), 0, 1);
  }
}

TEST_F(ToolsTest, TheHighlightCoversTheFootprintOrTheDrag) {
  controller().SelectTool(TOOL_COAL_POWER);
  controller().SetCurrentCell({10, 10});
  const int s = GetBuildingSize(207);
  EXPECT_EQ(controller().ComputeToolHighlight().cells.size(), size_t(s * s));
  controller().SelectTool(TOOL_HIGHWAY);
  controller().SetCurrentCell({11, 10});
  // The cell (11, 10) is rounded down to the even corner (10, 10), and the highlight is the two by
  // two block from there.
  EXPECT_EQ(controller().ComputeToolHighlight().cells,
            (std::vector<ToolCell>{{10, 10}, {11, 10}, {10, 11}, {11, 11}}));
  controller().SelectTool(TOOL_ROAD);
  controller().SetCurrentCell({0, 0});
  EXPECT_EQ(controller().ComputeToolHighlight().cells.size(), 1u);

  // A road drag marks its cells and estimates them; a sale shows a refund.
  controller().SetCurrentCell({10, 20});
  controller().OnToolClick(10, 20);
  controller().SetCurrentCell({14, 20});
  ToolHighlight h = controller().ComputeToolHighlight();
  EXPECT_TRUE(h.dragging);
  EXPECT_EQ(h.cells.size(), 5u);
  // Five cells from x 10 to 14 at 10 each, estimated before the drag is released.
  EXPECT_EQ(h.estimate, 5 * 10);
  controller().OnDragEnd(1);
  controller().SelectTool(TOOL_SELL_LAND);
  controller().OnToolClick(10, 20);
  controller().SetCurrentCell({11, 21});
  h = controller().ComputeToolHighlight();
  EXPECT_EQ(h.cells.size(), 4u);
  // From (10, 20) to (11, 21) is two by two cells; each brings back 10, so the estimate is
  // negative.
  EXPECT_EQ(h.estimate, -4 * 10);
  controller().OnDragEnd(1);
}

TEST_F(ToolsTest, RefusedForMoneyNothingIsShownOrSent) {
  // Neither the dragged road nor the directly placed trees may leave a command or a box behind.
  city().SetFunds(0);
  controller().SelectTool(TOOL_ROAD);
  Drag(10, 12, 15, 12);
  controller().AddTrees(20, 20, 1, &city(), 1);
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(port.boxes.empty());
}

TEST(ToolPayloads, LayoutsAreLittleEndianWithTheCostFirst) {
  // The corners (9, 2) and (3, 8) are sorted on each axis into (3, 2) and (9, 8), and the last
  // argument, 6, follows them. The cost -7 becomes F9 FF FF FF, lowest byte first.
  EXPECT_EQ(toolcmd::Rectangle(-7, 9, 2, 3, 8, 6),
            (std::vector<uint8_t>{0xF9, 0xFF, 0xFF, 0xFF, 3, 0, 2, 0, 9, 0, 8, 0, 6, 0}));
  EXPECT_EQ(toolcmd::Label(1, 2, std::string(30, 'a')).size(), 32u);
  // Thirty characters are cut to the 24-byte field, whose last byte stays zero.
  EXPECT_EQ(toolcmd::Label(1, 2, std::string(30, 'a'))[31], 0);
  EXPECT_EQ(toolcmd::NetworkType(kNetPipe), 109u);
  EXPECT_EQ(toolcmd::NetworkType(kNetSubway), 116u);
  // An unknown network gives 0 and not some other command's type.
  EXPECT_EQ(toolcmd::NetworkType(7), 0u);
}

}  // namespace
