// The query box's report for a table of tiles, its picture, the hidden
// phrase, and the choice of a bridge.
#include <gtest/gtest.h>

#include "client/core/thing_table.h"
#include "client/view/hot_spot.h"
#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "client/windows/query_dialog.h"
#include "client/windows/select_bridge.h"
#include "engine/city_edit.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

using plat::ui::HeadlessDialog;

// The build defines the macro; the tile database and the bitmaps are read from below this folder.
const std::filesystem::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

// (row, text) of a report, and whether it is red.
struct Row {
  // The line's y divided by the text height, so the expected tables do not depend on the font's
  // pixel size.
  int row;
  std::string text;
  bool red = false;
  friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where a red
// value reads as 11:No (red).
void PrintTo(const Row& r, std::ostream* os) { *os << r.row << ":" << r.text << (r.red ? " (red)" : ""); }

// Logs in player 1 as Ann, so a cell whose owner is set to 1 reports that name, while a cell left
// alone reports None.
class QueryTest : public coretest::CoreTest {
 protected:
  static constexpr int kWidth = 385;
  QueryTest() : metrics(8, 8, colours) {
    Connect();
    LogIn(1, "Ann");
  }
  // Builds a new box for each call and takes the sources afresh, so a test can change the city
  // between two calls and compare the reports. A label and its value come out as two entries with
  // the same row number.
  std::vector<Row> Rows(int16_t x, int16_t y) {
    CQueryDlg box(x, y, Sources());
    std::vector<Row> out;
    const int rh = metrics.TextExtent("").cy;
    for (const QueryLine& l : box.Report(kWidth, metrics)) out.push_back({l.y / rh, l.text, l.red});
    return out;
  }
  // Things is null until a test creates the table, so most reports here run without one.
  QuerySources Sources() {
    QuerySources s;
    s.city = &city();
    s.roster = &core->Game();
    s.things = things.get();
    return s;
  }
  // Writes the tile layer only; owner, zone, power and water keep their values and must be set
  // separately.
  void Tile(int x, int y, uint8_t t) { city().m_tile.rows[x][y] = t; }
  // Must stay declared before the surface, which is built from these colours.
  PaletteQuad colours[256] = {};
  CBitmapSurface metrics;
  std::unique_ptr<CThingTable> things;
};

TEST_F(QueryTest, TheReportOfATableOfTiles) {
  // Open land of the player's, with a little land value.
  city().SetOwnerCell(10, 10, 1);
  // Land value, traffic and crime are addressed at half the map's resolution: the cell for tile
  // (10, 10) is (5, 5). Tiles, zones, altitude and the bits use full coordinates.
  city().m_landValue.rows[5][5] = 40;
  // Deep fresh water and salt water.
  city().m_bits.rows[20][20] |= kBitWater;
  city().m_altitude.rows[20][20] = uint16_t((6 << 5) | 2);
  city().m_bits.rows[21][20] |= kBitWater | kBitSalt;
  // A highway on the map's edge with traffic around it.
  Tile(0, 30, 97);
  // Tile (0, 30) falls in traffic cell (0, 15), the first in x, so it has no neighbour on that
  // side; the two other cells are its neighbours in y.
  city().m_traffic.rows[0][15] = 40;
  city().m_traffic.rows[0][14] = 40;
  city().m_traffic.rows[0][16] = 40;
  // A road with the same traffic, not on the edge, and crime.
  Tile(40, 30, 29);
  city().m_traffic.rows[19][15] = 40;
  city().m_traffic.rows[20][14] = 40;
  // Tile (40, 30) falls in traffic cell (20, 15); the two cells set above are its neighbours at
  // one less in x and in y. The crime cell has the same indexes.
  city().m_traffic.rows[20][15] = 40;
  city().m_crime.rows[20][15] = 130;
  // A zone byte with only its face bits.
  city().m_zone.rows[50][50] = 0x20;
  // An unpowered wire, a powered watered house.
  Tile(60, 60, 16);
  Tile(61, 61, 112);
  city().m_bits.rows[61][61] |= kBitPowered | kBitWatered;
  city().m_zone.rows[61][61] = 1;

  // The rows are compared as a whole, so an extra, missing or shifted line fails. Row 5 belongs to
  // the zone and stays blank where the zone byte is 0, and water leaves row 7 blank because it has
  // no land value. A traffic line takes row 6 and moves everything after it down by one.
  struct Case {
    const char* what;
    int16_t x, y;
    std::vector<Row> rows;
  } cases[] = {
      {"open land",
       10,
       10,
       {{2, "Clear Terrain"},
        {4, "Owner:"},
        {4, "Ann"},
        {6, "Altitude:"},
        {6, "0 ft"},
        {7, "Land Value:"},
        {7, "$30"},
        {8, "Crime:"},
        {8, "None"},
        {9, "Pollution:"},
        {9, "None"}}},
      {"deep fresh water",
       20,
       20,
       {{2, "Fresh Water"},
        {4, "Owner:"},
        {4, "None"},
        {6, "Altitude:"},
        {6, "200 ft deep"},
        {8, "Crime:"},
        {8, "None"},
        {9, "Pollution:"},
        {9, "None"}}},
      {"highway on the edge, doubled",
       0,
       30,
       {{2, "Highway"},
        {4, "Owner:"},
        {4, "None"},
        {6, "Traffic:"},
        {6, "30 cars/minute"},
        {7, "Altitude:"},
        {7, "0 ft"},
        {8, "Land Value:"},
        {8, "$20"},
        {9, "Crime:"},
        {9, "None"},
        {10, "Pollution:"},
        {10, "None"},
        {11, "Powered:"},
        {11, "No", true},
        {12, "Watered:"},
        {12, "No", true}}},
      {"road",
       40,
       30,
       {{2, "Roads"},
        {4, "Owner:"},
        {4, "None"},
        {6, "Traffic:"},
        {6, "20 cars/minute"},
        {7, "Altitude:"},
        {7, "0 ft"},
        {8, "Land Value:"},
        {8, "$20"},
        {9, "Crime:"},
        {9, "High"},
        {10, "Pollution:"},
        {10, "None"},
        {11, "Powered:"},
        {11, "No", true},
        {12, "Watered:"},
        {12, "No", true}}},
      {"zoned, no zone",
       50,
       50,
       {{2, "Clear Terrain"},
        {4, "Owner:"},
        {4, "None"},
        {5, "Zoned as:"},
        {5, "none"},
        {6, "Altitude:"},
        {6, "0 ft"},
        {7, "Land Value:"},
        {7, "$20"},
        {8, "Crime:"},
        {8, "None"},
        {9, "Pollution:"},
        {9, "None"}}},
      {"a house",
       61,
       61,
       {{2, "Cottage"},
        {4, "Owner:"},
        {4, "None"},
        {5, "Zoned as:"},
        {5, "Light Residential"},
        {6, "Altitude:"},
        {6, "0 ft"},
        {7, "Land Value:"},
        {7, "$20"},
        {8, "Crime:"},
        {8, "None"},
        {9, "Pollution:"},
        {9, "None"},
        {10, "Powered:"},
        {10, "Yes"},
        {11, "Watered:"},
        {11, "Yes"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(c.x, c.y), c.rows) << c.what;
  EXPECT_EQ(Rows(21, 20)[0].text, "Salt Water");
  EXPECT_EQ(Rows(60, 60)[0].text, "Wires");
}

// With a width of 385 the quarter is 96 by integer division. Labels are set flush right to end at
// 96, and the title and the values start at 100.
TEST_F(QueryTest, LabelsEndAtAQuarterOfTheWidthAndValuesStartBeyondIt) {
  CQueryDlg box(10, 10, Sources());
  const auto lines = box.Report(kWidth, metrics);
  const int c = kWidth / 4;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].x, c + 4);
  EXPECT_EQ(lines[1].text, "Owner:");
  EXPECT_EQ(lines[1].x + metrics.TextExtent("Owner:").cx, c);
  EXPECT_EQ(lines[2].x, c + 4);
}

TEST_F(QueryTest, ThePumpAndTheTowerReportTheirWater) {
  Tile(70, 70, 220);
  city().m_bits.rows[70][70] |= kBitPowered;
  city().m_bits.rows[71][70] |= kBitWater;  // fresh water beside it
  city().m_bits.rows[69][70] |= kBitWater | kBitSalt;
  city().m_nHumidity = 15;
  // The halving is an integer division, 15 / 2 = 7, so s is 17 plus five times the sea level.
  // Reading the sea level here keeps the expected amount right if its starting value changes.
  const int s = 15 / 2 + 5 * g_nSeaLevel + 10;
  EXPECT_EQ(Rows(70, 70).back().text, std::to_string(720 * s) + " Gallons per Month");
  // Without power the same pump with the same water beside it yields nothing. The cast is needed
  // because ~ widens its operand to int.
  city().m_bits.rows[70][70] &= uint8_t(~kBitPowered);
  EXPECT_EQ(Rows(70, 70).back().text, "0 Gallons per Month");
  // A tower in the map's top row: the cells above it are off the map.
  for (int x = 10; x <= 11; ++x)
    for (int y = 0; y <= 1; ++y) {
      Tile(x, y, 235);
      city().m_bits.rows[x][y] |= kBitWatered;
    }
  const std::string tower = Rows(10, 0).back().text;
  // Only the wording is checked; the point is that a report reaching past row 0 still completes.
  EXPECT_NE(tower.find(" Stored Gallons"), std::string::npos);
}

// A text index of 51 + n ties a tile to record n, so 51 + 3 leads to records[3]. These reports put
// label and value into one line, unlike the ones for plain tiles.
TEST_F(QueryTest, BuildingsWithARecordShowTheirStatistics) {
  FiveWordRecord* records = city().GetMicroRecords();
  ASSERT_NE(records, nullptr);
  // A stadium (kind 7) with byte 2 zero, and a police station not open yet.
  Tile(80, 80, 215);
  city().SetOwnerCell(80, 80, 1);
  city().m_textIndex.rows[80][80] = 51 + 3;
  // The fifth value is the attendance. The zero in the third place leaves the Wins-Losses line
  // without figures.
  records[3] = {215, 1, 0, 0, 1234, 0, 0};
  Tile(90, 90, 210);
  city().m_textIndex.rows[90][90] = 51 + 4;
  // The first value is 100 and not the building's own tile 210, whereas the two open buildings
  // repeat their tile there.
  records[4] = {100, 0, 0, 0, 0, 0, 0};
  Tile(100, 100, 209);
  city().m_textIndex.rows[100][100] = 51 + 5;
  // Three of these values can be traced in the report: 11 is the grade A, 40 the patients and 900
  // the annual cost.
  records[5] = {209, 2, 11, 0, 40, 7, 900};
  const std::vector<Row> stadium = Rows(80, 80);
  ASSERT_EQ(stadium.size(), 5u);
  EXPECT_EQ(stadium[1], (Row{3, "Owner: Ann"}));
  EXPECT_EQ(stadium[2], (Row{5, "Capacity : 25000"}));
  EXPECT_EQ(stadium[3], (Row{6, "Attendance : 1234"}));
  EXPECT_EQ(stadium[4], (Row{7, "Wins-Losses : "}));
  // Uses the box directly because Rows drops the x position, which is needed to check that the
  // notice is centred.
  CQueryDlg closed(90, 90, Sources());
  const auto lines = closed.Report(kWidth, metrics);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, "Owner: None");
  EXPECT_EQ(lines[2].text, "Not yet open");
  EXPECT_EQ(lines[2].x, (kWidth - metrics.TextExtent("Not yet open").cx) / 2);
  const std::vector<Row> hospital = Rows(100, 100);
  ASSERT_EQ(hospital.size(), 7u);
  EXPECT_EQ(hospital[3].text, "Patients : 40");
  EXPECT_EQ(hospital[5].text, "Grade : A");
  EXPECT_EQ(hospital[6].text, "Annual Cost : $900");
}

// The first argument is the report kind and the second the line within it, counted from 0. Wins
// and losses both come from the one number 25, and for kind 15 a stored 12 is printed as 12000.
TEST(QueryLines, TemplatesExpandEveryMark) {
  EXPECT_EQ(QueryGradeLine(7, 2, 25, 0, 0, 0), "Wins-Losses : 25-15");
  EXPECT_EQ(QueryGradeLine(1, 0, 0, 500, 0, 0), "Max. Output : 500 MWatts");
  EXPECT_EQ(QueryGradeLine(16, 4, 3, 0, 0, 0), "Bungee Jumps : 3");
  EXPECT_EQ(QueryGradeLine(15, 0, 0, 12, 0, 0), "Design Capacity : 12000");
  // A single space and an empty string are different results and must not be merged.
  EXPECT_EQ(QueryGradeLine(2, 2, 0, 0, 0, 0), " ");
  EXPECT_EQ(QueryGradeLine(0, 0, 0, 0, 0, 0), "");
  // The grades run from 0 to 12; 13 is past the end and must give an empty string, not a read
  // beyond the table.
  EXPECT_STREQ(QueryGrade(0), "F");
  EXPECT_STREQ(QueryGrade(12), "A+");
  EXPECT_STREQ(QueryGrade(13), "");
  // The second number is the kind that QueryGradeLine takes: tile 203 is kind 1, whose first line
  // is the maximum output. Tile 221 gives 0, for which the line comes out empty.
  const std::pair<int, int> kinds[] = {{198, 21}, {200, 20}, {203, 1}, {252, 15}, {255, 16}, {221, 0}};
  for (auto [b, k] : kinds) EXPECT_EQ(QueryReportKind(b), k) << b;
}

TEST_F(QueryTest, ABoatOnTheWaterIsNamed) {
  // Rows takes the sources anew at each call, so the table made here is seen by both reports
  // below.
  things = std::make_unique<CThingTable>(&city());
  city().m_bits.rows[30][30] |= kBitWater;
  EXPECT_EQ(Rows(30, 30)[0].text, "Fresh Water");
  // A thing value naming no object counts as none.
  city().m_thing.rows[30][30] = 230;
  EXPECT_EQ(Rows(30, 30)[0].text, "Fresh Water");
}

TEST_F(QueryTest, APictureStandsOnlyForTilesWithARecord) {
  CTileShapes tiles;
  // Stops here if no shapes were loaded, as otherwise the pixel count below would fail for an
  // unrelated reason.
  ASSERT_GT(tiles.LoadShapes((kData / "tiles.db").string()), 0u);
  Tile(40, 40, 207);
  QuerySources s = Sources();
  s.tiles = &tiles;
  CQueryDlg plant(40, 40, s);
  auto picture = plant.MakePicture(385, 262);
  EXPECT_EQ(picture->Width(), 388);  // the next multiple of 4 above
  // The background is compared by palette index, so a pixel counts as drawn when its index differs
  // from the one nearest to this grey.
  const uint8_t grey = picture->NearestIndex(0xC0C0C0);
  int drawn = 0;
  for (int y = 0; y < picture->Height(); ++y)
    for (int x = 0; x < picture->Width(); ++x) drawn += picture->At(x, y) != grey;
  // A loose lower bound: it proves that something was drawn without tying the test to the artwork.
  EXPECT_GT(drawn, 100);
  // Trees get no picture; an empty tile database gives none either.
  Tile(41, 41, 8);
  CQueryDlg trees(41, 41, s);
  picture = trees.MakePicture(385, 262);
  for (int y = 0; y < picture->Height(); ++y)
    for (int x = 0; x < picture->Width(); ++x) ASSERT_EQ(picture->At(x, y), grey);
  CTileShapes empty;
  s.tiles = &empty;
  CQueryDlg nothing(40, 40, s);
  EXPECT_NO_FATAL_FAILURE(nothing.Paint(385, 262));
}

TEST_F(QueryTest, TheHiddenPhraseIsHeardAcrossBoxes) {
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk(loop, ClientResources());
  tk.quiet = true;
  std::vector<std::string> shown;
  QuerySources s = Sources();
  s.phraseBox = [&](const std::string& text) { shown.push_back(text); };
  // The progress through the phrase belongs to the class and not to a box, so whatever an earlier
  // test typed has to be cleared first.
  CQueryDlg::ForgetPhrase();
  const std::string phrase = "TESSALT LIVES";
  tk.onModal = [&](HeadlessDialog& d) {
    // The first box hears TESSAL and closes; the second hears the remaining T LIVES. The phrase
    // box must open only once the last letter has come, and it shows its own spelling, not the
    // capitals typed.
    d.TypeChars(phrase.substr(0, 6));
    d.Command(plat::ui::kIdOk);
  };
  CQueryDlg::Run([&](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); }, 10, 10, s);
  EXPECT_TRUE(shown.empty());
  tk.onModal = [&](HeadlessDialog& d) {
    d.TypeChars(phrase.substr(6));
    d.Command(plat::ui::kIdOk);
  };
  CQueryDlg::Run([&](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); }, 10, 10, s);
  EXPECT_EQ(shown, std::vector<std::string>{"Tessalt Lives"});
  // Twelve characters of it are not enough.
  CQueryDlg::ForgetPhrase();
  // The characters go straight to the class without a box. The first letter is left out, so no
  // character may report the phrase as complete.
  for (char ch : std::string("essalt lives")) EXPECT_FALSE(CQueryDlg::TypePhraseCharacter(ch));
}

TEST_F(QueryTest, TheQuotationNeedsTheCheatMenu) {
  Tile(12, 12, 247);
  QuerySources s = Sources();
  bool cheat = false;
  // The condition is asked anew each time, so the same box changes its answer as soon as the flag
  // does.
  s.cheatMenuAdded = [&] { return cheat; };
  CQueryDlg box(12, 12, s);
  EXPECT_FALSE(box.QuotationDue());
  cheat = true;
  EXPECT_TRUE(box.QuotationDue());
  EXPECT_NO_FATAL_FAILURE(box.Paint(385, 262));
}

// ---- Select bridge ----

class BridgeTest : public ::testing::Test {
 protected:
  // The loop has to be declared before the toolkit here as well, and the bitmap folder is set
  // before a test can open a dialog.
  BridgeTest() : tk(loop, ClientResources()) {
    tk.quiet = true;
    SetWidgetBitmapFolder(kData / "bitmaps");
  }
  ModalRunner Runner() {
    return [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
  }
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  std::vector<std::string> infos;
};

// The record is both request and answer: kind goes in as a set of allowed bridges and comes back
// as the chosen one, with the cost filled in. Run returns 1 for a choice and 0 for a cancel.
TEST_F(BridgeTest, OneKindShowsOneNarrowColumnWithItsOwnCancel) {
  BridgeRecord r;
  r.kind = kBridgeCauseway;
  r.length = 6;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_TRUE(d.IsShown(1224));
    EXPECT_FALSE(d.IsShown(1225));
    EXPECT_TRUE(d.IsShown(2));
    EXPECT_FALSE(d.IsShown(3));
    EXPECT_FALSE(d.IsShown(4));
    EXPECT_EQ(d.GetText(1221), "Causeway");
    EXPECT_EQ(d.GetText(1253), "$150");
    int w = 0, h = 0;
    d.ClientSize(&w, &h);
    // The window shrinks to the columns in use: one column is its picture's width plus 34, and
    // three are three widths plus the same 34.
    EXPECT_EQ(w, d.ControlRect(1224).Width() + 34);
    EXPECT_EQ(d.Centred(), 1);
    d.Command(1221);
  };
  EXPECT_EQ(CSelectBridgeDlg::Run(Runner(), r, nullptr), 1);
  EXPECT_EQ(r.kind, kBridgeCauseway);
  // For a length of 6 this is 25 per unit of length, and it matches the $150 shown in the column.
  EXPECT_EQ(r.cost, 150u);
}

// The kinds are joined with |, so the order written here carries no meaning; the columns follow
// the bits. With three columns the Cancel button is control 4 and not 2.
TEST_F(BridgeTest, ThreeKindsStandInBitOrderAndCancelLeavesTheRequest) {
  BridgeRecord r;
  r.kind = kBridgeCauseway | kBridgeSuspension | kBridgeRaised;
  r.length = 8;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(1221), "Causeway");
    EXPECT_EQ(d.GetText(1222), "Suspension");
    EXPECT_EQ(d.GetText(1223), "Raised");
    EXPECT_EQ(d.GetText(1255), "$400");
    EXPECT_TRUE(d.IsShown(4));
    EXPECT_FALSE(d.IsShown(2));
    int w = 0, h = 0;
    d.ClientSize(&w, &h);
    EXPECT_EQ(w, 3 * d.ControlRect(1224).Width() + 34);
    // Info calls the message callback and leaves the dialog open, so the Cancel after it still has
    // something to close.
    d.Command(1220);  // Info of the third
    d.Command(4);
  };
  const BridgeRecord before = r;
  EXPECT_EQ(CSelectBridgeDlg::Run(Runner(), r,
                                  [&](const std::string& text, const std::string& caption, uint32_t) {
                                    infos.push_back(caption + ": " + text);
                                    return 1;
                                  }),
            0);
  EXPECT_EQ(r.kind, before.kind);
  EXPECT_EQ(r.cost, before.cost);
  ASSERT_EQ(infos.size(), 1u);
  // Forty characters cover the caption and the start of the text, enough to show that Info
  // described the third column.
  EXPECT_EQ(infos[0].substr(0, 40), "Information: A raising bridge allows shi");
  // Choosing the second column.
  tk.onModal = [&](HeadlessDialog& d) { d.Command(1222); };
  // The cancelled run left the record as it was, so all three kinds are on offer again. The second
  // column is the suspension bridge, at 75 per unit for a length of 8, which is 600.
  EXPECT_EQ(CSelectBridgeDlg::Run(Runner(), r, nullptr), 1);
  EXPECT_EQ(r.kind, kBridgeSuspension);
  EXPECT_EQ(r.cost, 600u);
}

TEST_F(BridgeTest, ThePictureTakesTheFaceColourAsItsBackground) {
  // Built directly and not through Run, because the test needs the object itself to ask for a
  // picture.
  CSelectBridgeDlg dlg(kBridgeWire, 3, nullptr);
  tk.onModal = [&](HeadlessDialog& d) {
    const plat::ui::Rgb face{12, 34, 56};
    const plat::ui::IndexedFrame f = dlg.PictureOf(0, face);
    ASSERT_GT(f.width, 0);
    // The first pixel of the last row, expected to be background. The pixel holds an index, so the
    // colour has to be looked up in the frame's own table.
    const uint8_t corner = f.pixels[size_t(f.height - 1) * size_t(f.width)];
    EXPECT_EQ(f.colours[corner], face);
    d.Command(2);
  };
  tk.RunModal(CSelectBridgeDlg::kTemplate, dlg);
  EXPECT_EQ(dlg.Columns(), 1);
}

}  // namespace
