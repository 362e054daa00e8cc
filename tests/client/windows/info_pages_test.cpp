// The City Info pages drawn headless: scaling and texts in tables, the
// pictures of a grown city pinned by checksums of their pixels. Every run
// writes the pictures to info_window/ in the build folder. After a deliberate
// change of a page: look at the pictures, then copy the printed checksums here.
#include "client/windows/info_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "client/view/city_view_source.h"
#include "client/view/city_view_state.h"
#include "client/view/font.h"
#include "client/view/overlay_map.h"
#include "engine/city.h"
#include "engine/player.h"
#include "tests/client/windows/support/info_fixture.h"

namespace {

using namespace infopage;
using infotest::Fnv1a;

// The result is 256 - v * 256 / max in whole numbers. For -10 over 100 the quotient -25.6 is cut
// to -25, giving 281, where rounding down would give 282. Values outside 0 to max are not clipped.
TEST(InfoGraph, ValueToYScalesInSixtyFourBits) {
  struct Row {
    int64_t v, max, y;
  } rows[] = {
      {100, 100, 0},                     // the maximum at the top
      {0, 100, 256},                     // zero at the bottom
      {50, 100, 128},
      {200, 100, -256},                  // above the maximum: above the picture
      {-10, 100, 281},                   // truncated toward zero
      {5, 0, 256 - 5 * 256},             // a maximum below 1 counts as 1
      {5, -7, 256 - 5 * 256},
      {10000000, 20000000, 128},         // past 2^23: a 32-bit product would overflow
      {2147483647, 2147483647, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ValueToY(r.v, r.max), r.y) << r.v << " over " << r.max;
}

// A sample lies at 216 - i * 216 / n, with n the second argument: higher numbers go further left,
// and sample n falls on 0.
TEST(InfoGraph, SamplesLieOnTheSpansColumns) {
  // One year: samples 10 to 0 at 36, 54, ..., 216.
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(SampleToX(i, 12), 216 - 18 * i) << i;
  EXPECT_EQ(SampleToX(18, 18), 0);  // ten years: sample 30 at 0 as well
  EXPECT_EQ(SampleToX(0, 18), 216);
  EXPECT_EQ(SampleToX(7, 18), 216 - 7 * 216 / 18);
}

// A unit is used only above its limit: 1000 stays plain and 1001 becomes "1 k", 1000000 is "1000
// k" and 1000001 is "1 M". The remainder is cut off, not rounded (25999999 gives 25), and plain
// numbers end in two spaces where the unit would stand.
TEST(InfoGraph, LegendTexts) {
  struct Row {
    int series;
    int64_t v;
    const char* text;
  } rows[] = {
      {0, 1000000, "C:1000 k"},  {0, 1000001, "C:1 M"},   {0, 1000, "C:1000  "},
      {0, 1001, "C:1 k"},        {13, 25999999, "G:25 M"}, {15, 3, "%:3  "},
      {8, -5, "P:-5  "},         {14, 4000000000LL, "N:4000 M"},
  };
  for (const Row& r : rows) EXPECT_EQ(LegendText(r.series, r.v), r.text) << r.v;
  EXPECT_EQ(LegendText(16, 5), "");
  EXPECT_EQ(LegendText(-1, 5), "");
  const std::string letters = "CRCITPLCPWHEUGN%";
  for (int k = 0; k < kSeriesCount; ++k) EXPECT_EQ(kSeries[k].letter, letters[static_cast<size_t>(k)]);
}

// Joins the labels into one line for comparison. A tick without a label becomes a dot, and each
// tick is followed by a space, hence the trailing space in the expected texts.
std::string Labels(const std::vector<AxisTick>& ticks) {
  std::string out;
  for (const AxisTick& t : ticks) out += (t.label.empty() ? "." : t.label) + " ";
  return out;
}

// Years show their last two digits with the current year last: 1900 plus 12 gives 1903 to 1912, so
// "3" to "12". On the hundred-year span the labels are decades: 1925 begins with 1830 as "30" and
// ends with 1920 as "20". The labelled ticks shift by one place with the month on the ten-year
// span and with the year on the hundred-year span.
TEST(InfoGraph, AxisLabelsFollowTheDateAndTheStartYear) {
  struct Row {
    int span, month, years, start;
    const char* labels;
  } rows[] = {
      // The oldest month on the left.
      {kSpan1Year, 0, 0, 1900, "F M A M J J A S O N D J "},
      {kSpan1Year, 11, 0, 1900, "J F M A M J J A S O N D "},
      // Ten years: the odd ticks labelled up to the sixth month, then the even ones.
      {kSpan10Years, 5, 0, 1900, ". 91 . 92 . 93 . 94 . 95 . 96 . 97 . 98 . 99 . 0 "},
      {kSpan10Years, 6, 0, 1900, "91 . 92 . 93 . 94 . 95 . 96 . 97 . 98 . 99 . 0 . "},
      {kSpan10Years, 6, 12, 1900, "3 . 4 . 5 . 6 . 7 . 8 . 9 . 10 . 11 . 12 . "},
      // A city founded in 1950 labels from its own start.
      {kSpan10Years, 6, 0, 1950, "41 . 42 . 43 . 44 . 45 . 46 . 47 . 48 . 49 . 50 . "},
      {kSpan100Years, 0, 0, 1900, ". 10 . 20 . 30 . 40 . 50 . 60 . 70 . 80 . 90 . 0 "},
      {kSpan100Years, 0, 25, 1900, "30 . 40 . 50 . 60 . 70 . 80 . 90 . 0 . 10 . 20 . "},
      {kSpan100Years, 0, 0, 2050, ". 60 . 70 . 80 . 90 . 0 . 10 . 20 . 30 . 40 . 50 "},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Labels(AxisTicks(r.span, 256, r.month, r.years, r.start)), r.labels)
        << "span " << r.span << " month " << r.month << " years " << r.years << " from " << r.start;
}

// The position keeps its fraction and is cut to whole pixels only in the result. The step for one
// year is 254 * 5 / 66 = 19.24, so the twelfth tick is at 1 + 11 * 19.24 = 212; whole steps of 19
// would end at 210.
TEST(InfoGraph, AxisTicksAreTheRunningSumOfTheStep) {
  const auto year = AxisTicks(kSpan1Year, 256, 0, 0, 1900);
  ASSERT_EQ(year.size(), 12u);
  EXPECT_EQ(year[0].x, 1);
  EXPECT_EQ(year[1].x, 20);    // 1 + 254 * 5 / 66
  EXPECT_EQ(year[11].x, 212);
  const auto decade = AxisTicks(kSpan10Years, 256, 0, 0, 1900);
  ASSERT_EQ(decade.size(), 20u);
  EXPECT_EQ(decade[0].x, 0);
  EXPECT_EQ(decade[1].x, 11);  // 254 * 5 / 114
  EXPECT_EQ(decade[19].x, 211);
}

// A limit belongs to the higher picture: 1999 still gives 0 and 2000 gives 1, likewise at 10000,
// 50000 and 100000. Above that the picture stays 4, and a negative population gets picture 0.
TEST(InfoNeighbour, PictureByPopulation) {
  struct Row {
    int64_t population;
    int picture;
  } rows[] = {{0, 0}, {1999, 0}, {2000, 1}, {9999, 1}, {10000, 2}, {49999, 2},
              {50000, 3}, {99999, 3}, {100000, 4}, {5000000, 4}, {-1, 0}};
  for (const Row& r : rows) EXPECT_EQ(NeighbourPicture(r.population), r.picture) << r.population;
}

// The height is value * plot / maximum, held between 0 and plot - 1: 50 of 100 on 208 pixels gives
// 104, while 100 of 100 would give 208 and is held at 207. The last row has values that need 64
// bits.
TEST(InfoPopulation, BarsStopOnePixelShortOfThePlot) {
  EXPECT_EQ(PyramidBarHeight(50, 100, 208), 104);
  EXPECT_EQ(PyramidBarHeight(100, 100, 208), 207);
  EXPECT_EQ(PyramidBarHeight(1000, 100, 208), 207);
  EXPECT_EQ(PyramidBarHeight(7, 0, 208), 207);  // a maximum of 0 counts as 1
  EXPECT_EQ(PyramidBarHeight(0, 0, 208), 0);
  EXPECT_EQ(PyramidBarHeight(-5, 100, 208), 0);
  EXPECT_EQ(PyramidBarHeight(7LL * 3000000000LL, 3000000000LL, 208), 207);
}

// The row is y * 11 / 256 and the rate (x - 128) * 20 / 128, both cut to whole numbers, the rate
// held between 0 and 20. So x 255 gives 127 * 20 / 128 = 19: the full 20 is reached only from x
// 256 on, past the last pixel.
TEST(InfoIndustry, ARateByPosition) {
  struct Row {
    int x, y;
    bool acts;
    int row, rate;
  } rows[] = {
      {192, 0, true, 0, 10},     // half the half-width right of the centre
      {128, 30, true, 1, 0},     // the centre
      {20, 30, true, 1, 0},      // left of the centre
      {255, 255, true, 10, 19},  // the last pixel
      {400, 100, true, 4, 20},   // dragged past the right edge
      {191, 23, true, 0, 9},     // truncated toward zero
      {200, 256, false, 0, 0},   // below the eleventh row
      {200, -1, false, 0, 0},
  };
  for (const Row& r : rows) {
    int row = -1, rate = -1;
    EXPECT_EQ(IndustryRateAt(r.x, r.y, 256, 256, &row, &rate), r.acts) << r.x << "," << r.y;
    if (!r.acts) continue;
    EXPECT_EQ(row, r.row) << r.x << "," << r.y;
    EXPECT_EQ(rate, r.rate) << r.x << "," << r.y;
  }
}

TEST(InfoIndustry, SettingARateSetsTheIndustrialTaxRate) {
  CPlayer own(1);
  for (int16_t& r : own.GetBudgetTableAddress()->m_rates) r = 7;
  // 3 * 256 / 11 is cut to 69, which still lies in row 2 (69 * 11 / 256 = 2.96); the added 2 moves
  // the point into row 3.
  ASSERT_TRUE(SetIndustryRateAt(own, 256, 3 * 256 / 11 + 2));  // row 3, 20
  EXPECT_EQ(own.GetBudgetTableAddress()->m_rates[3], 20);
  EXPECT_EQ(own.GetBudgetFieldB(kIndustrialTaxRow), (10 * 7 + 20) / 11);
  EXPECT_FALSE(SetIndustryRateAt(own, 256, 256));
  EXPECT_EQ(own.GetBudgetFieldB(kIndustrialTaxRow), 8);
}

// A flat empty map and a view of it.
struct FlatMap {
  FlatMap() {
    city.CreateLayers();
    view.SetCity(&source);
    view.SetWindowSurfaceSize(648, 540);
    view.OnSize(640, 480);
  }
  ~FlatMap() { city.FreeLayers(); }
  // Goes through screen coordinates, which depend on zoom and rotation, so both must be set before
  // this call.
  void Centre(int mx, int my) {
    const ViewPoint s = view.MapToScreen(mx, my);
    view.CenterOn(s.x, s.y);
  }
  // ScreenToMap answers in cells of the turned map, so the rotation is undone to get a cell
  // comparable with the one given to Centre.
  ViewPoint CentreCell() const {
    const ViewPoint v = view.ScreenToMap(view.ViewWidth() / 2, view.ViewHeight() / 2);
    return ViewToMap(view.Rotation(), v.x, v.y);
  }
  CCity city;
  CityViewSource source{&city};
  CityViewState view;
};

TEST(InfoMap, TheFrameSurroundsTheViewsCentreCellInEveryRotation) {
  FlatMap flat;
  const auto colours = infotest::GameColours();
  flat.view.SetZoom(2);
  for (int rotation = 0; rotation < 4; ++rotation) {
    flat.view.SetRotation(rotation);
    flat.Centre(90, 40);
    const ViewPoint cell = flat.CentreCell();  // near (90, 40)
    ASSERT_LE(std::abs(cell.x - 90) + std::abs(cell.y - 40), 4) << rotation;
    CDIBSurface page(kPictureSize, kPictureSize, colours.data());
    page.FillRect(128, 0, 0, kPictureSize, kPictureSize);
    PageCanvas canvas(page);
    DrawViewFrame(canvas, flat.view);
    const uint8_t white = page.NearestIndex(kWhite);
    // The limits start outside the picture, so the first white pixel sets all four. If no frame is
    // drawn, right - left stays at -1000 and the width check fails.
    int left = 999, right = -1, top = 999, bottom = -1;
    for (int y = 0; y < kPictureSize; ++y)
      for (int x = 0; x < kPictureSize; ++x)
        if (page.At(x, y) == white) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // A rhombus 128 wide and high at zoom 2, about the cell's pixel on the unturned map.
    EXPECT_NEAR((left + right) / 2.0, 2 * cell.x, 1) << rotation;
    // The page has two pixels per cell, so a cell near 90, 40 puts the middle of the frame near
    // 180, 80, whichever way the view is turned.
    EXPECT_NEAR((top + bottom) / 2.0, 2 * cell.y, 1) << rotation;
    EXPECT_NEAR(right - left, 128, 1) << rotation;
  }
}

// One map is clicked, the other is centred directly on the expected cell, and their origins must
// agree. Two pixels make a cell, so 81, 181 is cell 40, 90. Rotation 3 would expose a click taken
// in turned coordinates.
TEST(InfoMap, AClickCentresTheViewOnTheCellUnderIt) {
  FlatMap clicked, direct;
  for (FlatMap* f : {&clicked, &direct}) {
    f->view.SetZoom(1);
    f->view.SetRotation(3);
  }
  struct Row {
    int x, y;
    bool moves;
    ViewPoint cell;
  } rows[] = {
      {81, 181, true, {40, 90}},  {0, 0, true, {0, 0}},     {255, 255, true, {127, 127}},
      {256, 10, false, {}},       {10, 256, false, {}},     {-1, 10, false, {}},
  };
  for (const Row& r : rows) {
    clicked.Centre(64, 64);
    direct.Centre(64, 64);
    if (r.moves) direct.Centre(r.cell.x, r.cell.y);
    EXPECT_EQ(CentreViewOnClick(clicked.view, r.x, r.y, kPictureSize, kPictureSize), r.moves) << r.x << "," << r.y;
    EXPECT_EQ(clicked.view.OriginX(), direct.view.OriginX()) << r.x << "," << r.y;
    EXPECT_EQ(clicked.view.OriginY(), direct.view.OriginY()) << r.x << "," << r.y;
  }
}

// ---- pictures -------------------------------------------------------------

class InfoPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { grown = new infotest::GrownGame(30); }
  static void TearDownTestSuite() {
    delete grown;
    grown = nullptr;
  }
  void SetUp() override { grown->game.Activate(); }

  CDIBSurface NewPicture() { return CDIBSurface(kPictureSize, kPictureSize, colours.data()); }
  // The picture is written before the comparison, so a failing one can still be looked at, and the
  // message gives the new checksum in the form the tables use.
  void Pin(const CSurface& s, const std::string& name, uint32_t checksum) {
    infotest::WritePicture(s, name);
    char got[16];
    std::snprintf(got, sizeof got, "0x%08X", Fnv1a(s));
    EXPECT_EQ(Fnv1a(s), checksum) << name << ": now " << got;
  }

  static infotest::GrownGame* grown;
  std::vector<PaletteQuad> colours = infotest::GameColours();
};
infotest::GrownGame* InfoPictures::grown = nullptr;

TEST_F(InfoPictures, MapPageWithTheViewFrame) {
  CCity& city = grown->city();
  COverlayMap map(&city, 128, 128, colours.data());
  CityViewSource source(&city);
  CityViewState view;
  view.SetCity(&source);
  view.SetWindowSurfaceSize(648, 540);
  view.OnSize(640, 480);
  struct Row {
    const char* name;
    int mode, zoom, rotation;
    int mx, my;
    uint32_t checksum;
  } rows[] = {
      {"map_zones", kOverlayZones, 1, 0, 40, 40, 0x2198FA2C},
      {"map_traffic_turned", kOverlayTraffic, 2, 1, 90, 30, 0x1B7ACB0C},
      {"map_power", kOverlayPower, 0, 0, 64, 64, 0x6BBD12A1},
  };
  for (const Row& r : rows) {
    view.SetZoom(r.zoom);
    view.SetRotation(r.rotation);
    const ViewPoint s = view.MapToScreen(r.mx, r.my);
    view.CenterOn(s.x, s.y);
    map.Draw(r.mode);
    CDIBSurface page = NewPicture();
    DrawMap(page, map);
    PageCanvas canvas(page);
    // The frame goes on after the map, which would otherwise paint over it. The view's rotation
    // reaches the page only here, as DrawMap is not given the view.
    DrawViewFrame(canvas, view);
    Pin(page, r.name, r.checksum);
  }
}

TEST_F(InfoPictures, GraphPages) {
  CCity& city = grown->city();
  struct Row {
    const char* name;
    int player;  // 0: Citywide
    uint32_t mask;
    int span;
    uint32_t page, axis;
  } rows[] = {
      {"graph_city_year", 0, 0xF, kSpan1Year, 0xE4ABCCA1, 0x614C4D41},
      {"graph_city_decade", 0, 0xF | 1u << 13 | 1u << 14, kSpan10Years, 0xEC5B433E, 0xDB1F0025},
      {"graph_player_century", 1, 0xFFFF, kSpan100Years, 0xA3123982, 0x3248E1E9},
  };
  for (const Row& r : rows) {
    CDIBSurface page = NewPicture(), axis = NewPicture();
    PageCanvas p(page), a(axis);
    // Player 0 becomes a null pointer, which selects the whole city. The second row's mask is
    // 0x600F, since shifts bind before the ors: series 0 to 3, 13 and 14.
    DrawGraphPage(p, a, GraphScope{&city, r.player ? grown->game.Player(r.player) : nullptr}, r.mask, r.span);
    Pin(page, r.name, r.page);
    Pin(axis, std::string(r.name) + "_axis", r.axis);
  }
}

TEST_F(InfoPictures, NeighbourPage) {
  CCity& city = grown->city();
  auto load = [](const char* name) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen((infotest::DataDir() / "bitmaps" / name).c_str(), "rb")) {
      uint8_t buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
      std::fclose(f);
    }
    return std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
  };
  auto background = load("neighbrb.bmp");
  ASSERT_TRUE(background->HasBitmap());
  // This vector owns the surfaces, while shown holds plain pointers to them for the composing
  // call. They stay valid as the vector grows, since only the unique_ptrs move.
  std::vector<std::unique_ptr<CBitmapSurface>> pictures;
  std::array<const CBitmapSurface*, 5> shown{};
  for (int k = 0; k < 5; ++k) {
    pictures.push_back(load(("neighbr" + std::to_string(k) + ".bmp").c_str()));
    shown[static_cast<size_t>(k)] = pictures.back().get();
  }
  CDIBSurface composed = NewPicture();
  ComposeNeighbourBackground(composed, *background, shown, city);
  std::string error;
  auto font = Font::Create({"Times New Roman Bold", 15, 0, 500}, &error);
  ASSERT_TRUE(font) << error;
  CDIBSurface page = NewPicture();
  PageCanvas canvas(page);
  DrawNeighbourPage(canvas, composed, city, font.get());
  Pin(page, "neighbour", 0x79BD9075);
}

TEST_F(InfoPictures, PopulationPages) {
  CCity& city = grown->city();
  const uint32_t sums[3] = {0xE0E3C097, 0x3A047C37, 0xC1C7CEFD};
  const char* names[3] = {"population_share", "population_health", "population_education"};
  for (int choice = 0; choice < 3; ++choice) {
    CDIBSurface page = NewPicture();
    PageCanvas canvas(page);
    DrawPopulationPage(canvas, city, choice);
    Pin(page, names[choice], sums[choice]);
  }
}

TEST_F(InfoPictures, IndustryPages) {
  struct Row {
    const char* name;
    int player, choice;
    uint32_t checksum;
  } rows[] = {
      {"industry_ratios", 0, kIndustryRatios, 0xF6D3B0B5},
      {"industry_rates_own", 1, kIndustryTaxRates, 0x2485AA67},
      {"industry_rates_city", 0, kIndustryTaxRates, 0xDB850195},
      {"industry_demand", 0, kIndustryDemand, 0x73AECED5},
  };
  for (const Row& r : rows) {
    CDIBSurface page = NewPicture();
    PageCanvas canvas(page);
    // Player 0 is handed on as null, for the whole city, so the Tax Rates choice is pinned once
    // for a player and once for the city.
    DrawIndustryPage(canvas, r.player ? grown->game.Player(r.player) : nullptr, r.choice);
    Pin(page, r.name, r.checksum);
  }
}

TEST_F(InfoPictures, PlayersPage) {
  CDIBSurface page = NewPicture();
  PageCanvas canvas(page);
  DrawPlayersPage(canvas, grown->game.Player(2));
  Pin(page, "players", 0x07A453D9);
  // Drawn over the picture of player 2 on the same surface: without a player the page must come
  // out entirely white, so nothing of the old picture may remain.
  DrawPlayersPage(canvas, nullptr);
  int other = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) other += page.At(x, y) != page.NearestIndex(kWhite);
  EXPECT_EQ(other, 0);
}

}  // namespace
