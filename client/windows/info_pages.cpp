/*
 * Draws the Info window's pages into a canvas and turns mouse positions on the picture back into
 * map cells and tax rates. No state is kept between calls: each page reads the city, the player or
 * the global economy tables afresh. Small helpers do the scaling, and the mouse functions run the
 * same scaling backwards. Font, text colour and background mode stay set on the surface, so a page
 * that writes text sets its own first. DrawViewFrame belongs on top of DrawMap, and
 * DrawNeighbourPage needs a background already composed by ComposeNeighbourBackground. Nothing
 * here takes a lock, so the caller must hold the month's locks.
 */
#include "client/windows/info_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/core/picture_number.h"
#include "client/view/city_view_state.h"
#include "client/view/overlay_map.h"
#include "client/view/surface.h"
#include "engine/city.h"
#include "engine/player.h"
#include "engine/simulation_state.h"

namespace infopage {

namespace {

// Keeps a far-off y within the range of int before it is narrowed; a value well above its maximum
// can give a very large negative y.
int Clamp32(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -100000, 100000)); }

// Text beyond 511 characters is cut off, and the result still ends properly, because snprintf
// writes the terminating zero within the buffer.
std::string Format(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// ---- Map page -------------------------------------------------------------

void DrawMap(CSurface& page, COverlayMap& map) {
  const int w = page.Width(), h = page.Height();
  // The target is a fixed 256 by 256 square centred on the page, so on a 256 pixel page it starts
  // at 0, 0 and fills it.
  map.StretchTo(page, 0, 0, map.Width(), map.Height(), w / 2 - 128, h / 2 - 128, 256, 256);
}

// Outlines on the map picture the part of the city that the view shows. The view's middle point
// goes from screen to map cell to picture pixel, and the rectangle, turned by 45 degrees, is built
// around it.
void DrawViewFrame(PageCanvas& page, const CityViewState& view) {
  const int w = page.Width(), h = page.Height();
  const ViewPoint centre = view.ScreenToMap(view.ViewWidth() / 2, view.ViewHeight() / 2);
  const ViewPoint cell = ViewToMap(view.Rotation(), centre.x, centre.y);
  int32_t px = Wrap16(w * cell.x / kMapCells);
  int32_t py = Wrap16(h * cell.y / kMapCells);
  // Each zoom step halves the sides. On a 256 pixel page at zoom 2 both are 64, so a centre of
  // 128, 128 gives the left corner 64, 128, the bottom 128, 192, the right 192, 128 and the top
  // 128, 64.
  const int32_t a = w >> view.Zoom(), b = h >> view.Zoom();
  // Moves from the centre to the left corner, where both halves of the outline begin.
  px = Wrap16(px - (a + b) / 2);
  py = Wrap16(py + (b - a) / 2);
  page.SetPen(kWhite);
  page.MoveTo(px, py);
  page.LineTo(px + a, py + a);
  page.LineTo(px + a + b, py + a - b);
  page.MoveTo(px, py);
  page.LineTo(px + b, py - b);
  page.LineTo(px + a + b + 1, py + a - b + 1);
  // A small mark outside the middle of the upper left edge shows which side is the top of the
  // view: a stem pointing away from the edge and a bar parallel to it.
  const int32_t c = b / 2, x0 = px + c - 2, y0 = py - c - 2;
  page.Line(x0, y0, x0 - 6, y0 - 6);
  page.Line(x0 - 3, y0 + 3, x0 + 6, y0 - 6);
}

// The cell is written before the final IsMapCell test, so the caller may use it only when the
// result is true. The size test comes first and also keeps the divisions from dividing by zero.
bool PictureToCell(int x, int y, int width, int height, ViewPoint* cell) {
  if (width < 1 || height < 1 || x < 0 || y < 0 || x >= width || y >= height) return false;
  *cell = {x * kMapCells / width, y * kMapCells / height};
  return IsMapCell(cell->x, cell->y);
}

// Goes the opposite way to DrawViewFrame, from picture pixel to cell to screen point. A click
// outside the map returns false and leaves the view where it was.
bool CentreViewOnClick(CityViewState& view, int x, int y, int width, int height) {
  ViewPoint cell;
  if (!PictureToCell(x, y, width, height, &cell)) return false;
  const ViewPoint s = view.MapToScreen(cell.x, cell.y);
  view.CenterOn(s.x, s.y);
  return true;
}

// ---- Graph page -----------------------------------------------------------

const Series kSeries[kSeriesCount] = {
    {"City Size", 'C', Rgb(0, 0, 0)},        {"Residents", 'R', Rgb(0, 176, 0)},
    {"Commerce", 'C', Rgb(0, 0, 176)},       {"Industry", 'I', Rgb(160, 160, 0)},
    {"Traffic", 'T', Rgb(128, 128, 128)},    {"Pollution", 'P', Rgb(64, 64, 64)},
    {"Value", 'L', Rgb(0, 128, 0)},          {"Crime", 'C', Rgb(80, 80, 0)},
    {"Power%", 'P', Rgb(176, 0, 0)},         {"Water%", 'W', Rgb(0, 96, 176)},
    {"Health", 'H', Rgb(128, 128, 128)},     {"Education", 'E', Rgb(176, 0, 176)},
    {"Unemployment", 'U', Rgb(255, 0, 255)}, {"GNP", 'G', Rgb(0, 0, 255)},
    {"National Pop.", 'N', Rgb(0, 0, 0)},    {"Federal Rate", '%', Rgb(0, 255, 255)},
};

// Zero lies at the bottom and the maximum at y 0: 50 of 200 on a height of 256 gives 256 - 64 =
// 192. A value above the maximum gives a negative y. A maximum below 1 counts as 1, which avoids
// dividing by zero.
int64_t ValueToY(int64_t v, int64_t max, int height) {
  if (max < 1) max = 1;
  return height - v * height / max;
}

// Counts j samples back from the newest, which sits 40 pixels from the right edge to leave room
// for the legend. With a width of 256 and n 12, j 0 gives 216 and j 6 gives 108.
int64_t SampleToX(int64_t j, int64_t n, int width) {
  if (n < 1) n = 1;
  return (width - 40) - j * (width - 40) / n;
}

// Whole units only, rounded down: 1500 in the first series reads "C:1 k". The comparisons are
// strict, so 1000 stays as it is and 1000000 reads "1000 k".
std::string LegendText(int series, int64_t value) {
  if (series < 0 || series >= kSeriesCount) return {};
  char suffix = ' ';
  if (value > 1000000) {
    value /= 1000000;
    suffix = 'M';
  } else if (value > 1000) {
    value /= 1000;
    suffix = 'k';
  }
  return Format("%c:%lld %c", kSeries[series].letter, static_cast<long long>(value), suffix);
}

// A player in scope takes precedence over the city. A bad index, or a city without that series,
// reads as 0, so the curve is flat instead of failing.
int64_t GraphScope::Sample(int series, int index) const {
  if (series < 0 || series >= kSeriesCount || index < 0 || index >= kGraphPoints) return 0;
  if (player) return player->GetHistory(series, index);
  if (!city || !city->m_pGraph[series]) return 0;
  return static_cast<int32_t>(city->m_pGraph[series][index]);
}

// The fallback is 1, not 0, because the result is used as a divisor.
int64_t GraphScope::Maximum(int series) const {
  if (series < 0 || series >= kSeriesCount) return 1;
  if (player) return player->GetStatistic(series);
  if (!city || !city->m_pGraphMax) return 1;
  return static_cast<int32_t>(city->m_pGraphMax[series]);
}

// The three spans are separate stretches of one history: samples 0 to 11, 12 to 31 and 32 to 51.
// Within a stretch the lowest index is the newest.
SpanSamples SamplesOf(int span) {
  switch (span) {
    case kSpan10Years: return {31, 12};
    case kSpan100Years: return {51, 32};
    default: return {11, 0};
  }
}

std::vector<AxisTick> AxisTicks(int span, int width, int month, int yearsElapsed, int startYear) {
  static const char kMonths[] = "JFMAMJJASOND";
  const int left = 0, right = width - 2;
  std::vector<AxisTick> ticks;
  if (span == kSpan1Year) {
    const double step = (right - left) * 5.0 / 66.0;
    double x = left + 1;
    // The first tick is the month after the current one and the twelfth is the current month: for
    // month 0 the row runs from F to J. The doubled remainder keeps the index within 0 to 11 even
    // for a negative month.
    for (int j = 0; j < 12; ++j, x += step)
      ticks.push_back({static_cast<int>(x), std::string(1, kMonths[((j + month + 1) % 12 + 12) % 12])});
    return ticks;
  }
  const double step = (right - left) * 5.0 / 114.0;
  // Two ticks a year (ten years) or a decade (a hundred years); every other
  // one is labelled, chosen so the labels move on with the date.
  const int first = startYear + yearsElapsed - 9;
  // Rounds down to a full decade: in 2004 this is 1914 / 10 * 10 = 1910, and the ten labels run to
  // 2000.
  const int decade = (startYear + yearsElapsed - 90) / 10 * 10;
  // In the later half of the year or decade the even ticks carry the labels, so the newest label
  // moves one tick left of the end; in the earlier half it stands at the last tick.
  const bool evenLabelled = span == kSpan10Years ? month >= 6 : yearsElapsed % 10 >= 5;
  double x = left;
  for (int j = 0; j < 20; ++j, x += step) {
    AxisTick t{static_cast<int>(x), {}};
    if ((j % 2 == 0) == evenLabelled) {
      const int value = span == kSpan10Years ? first + j / 2 : decade + 10 * (j / 2);
      // Two digits at most and no leading zero: 1991 gives "91" and 2000 gives "0".
      t.label = std::to_string((value % 100 + 100) % 100);
    }
    ticks.push_back(std::move(t));
  }
  return ticks;
}

void DrawAxis(PageCanvas& axis, int span, int month, int yearsElapsed, int startYear) {
  const int right = axis.Width() - 2, bottom = axis.Height() - 1;
  axis.Fill(0, 0, right, bottom, kWhite);
  axis.SetPen(kBlack);
  CSurface& s = axis.Surface();
  s.SelectFont(nullptr);
  s.SetTextColour(kBlack);
  s.SetBackColour(kWhite);
  s.SetBackMode(kBackTransparent);
  for (const AxisTick& t : AxisTicks(span, axis.Width(), month, yearsElapsed, startYear)) {
    axis.Line(t.x, 0, t.x, 2);
    if (!t.label.empty()) axis.Text(t.x, 4, t.label, TextAlign::kCentre);
  }
}

// Draws the chosen series as curves, each scaled to its own maximum, so the heights of two curves
// cannot be compared directly; the legend gives the newest value in figures.
void DrawGraphPage(PageCanvas& page, PageCanvas& axis, const GraphScope& scope, uint32_t mask, int span) {
  const int w = page.Width(), h = page.Height();
  page.Fill(0, 0, w, h, kWhite);
  // Returns before the axis is drawn, so with no series chosen the axis picture keeps its earlier
  // contents.
  if ((mask & 0xFFFF) == 0) return;
  if (scope.city)
    DrawAxis(axis, span, scope.city->GetMonth(), scope.city->GetYearsElapsed(), scope.city->GetStartYear());
  CSurface& s = page.Surface();
  s.SelectFont(nullptr);
  s.SetBackColour(kWhite);
  // Opaque text lets a legend cover whatever was drawn under it by an earlier series.
  s.SetBackMode(kBackOpaque);
  const SpanSamples run = SamplesOf(span);
  const int64_t n = span == kSpan1Year ? 12 : 18;
  for (int k = 0; k < kSeriesCount; ++k) {
    if (!(mask >> k & 1)) continue;
    const int64_t max = scope.Maximum(k);
    page.SetPen(kSeries[k].colour);
    s.SetTextColour(kSeries[k].colour);
    // The oldest sample starts at the left edge itself; only the later ones are placed by
    // SampleToX.
    page.MoveTo(0, ValueToY(scope.Sample(k, run.oldest), max, h));
    for (int i = run.oldest - 1; i >= run.newest; --i)
      page.LineTo(SampleToX(i - run.newest, n, w), ValueToY(scope.Sample(k, i), max, h));
    const int64_t v = scope.Sample(k, run.newest);
    page.Text(w - 40, Clamp32(ValueToY(v, max, h)), LegendText(k, v));
  }
}

// ---- Neighbor page --------------------------------------------------------

int NeighbourPicture(int64_t population) {
  if (population < 2000) return 0;
  if (population < 10000) return 1;
  if (population < 50000) return 2;
  if (population < 100000) return 3;
  return 4;
}

// The first four places are the neighbours'; the fifth, in the middle, is the own city's.
const ViewPoint kNeighbourPictureAt[5] = {{0, 42}, {128, 42}, {0, 106}, {128, 106}, {64, 74}};

void ComposeNeighbourBackground(CSurface& into, const CBitmapSurface& background,
                                const std::array<const CBitmapSurface*, 5>& pictures, CCity& city) {
  const_cast<CBitmapSurface&>(background).CopyTo(into, 0, 0, 0, 0, kPictureSize, kPictureSize);
  // The own city comes last, so it lies over any neighbour picture it overlaps. A picture that is
  // null is left out.
  for (int k = 0; k < 5; ++k) {
    const int64_t population = k < 4 ? static_cast<int32_t>(city.GetNeighbourPopulation(k))
                                     : static_cast<int32_t>(city.GetPopulation());
    const CBitmapSurface* picture = pictures[static_cast<size_t>(NeighbourPicture(population))];
    if (!picture) continue;
    const_cast<CBitmapSurface*>(picture)->TransparentCopyTo(into, kNeighbourPictureAt[k].x,
                                                            kNeighbourPictureAt[k].y, 0, 0, kPictureSize,
                                                            kPictureSize);
  }
}

// Adds only the texts; the town pictures must already be in the background. The earlier font is
// put back at the end, so the surface does not keep pointing at the page font.
void DrawNeighbourPage(PageCanvas& page, const CSurface& background, CCity& city, const Font* pageFont) {
  CSurface& s = page.Surface();
  const_cast<CSurface&>(background).CopyTo(s, 0, 0, 0, 0, kPictureSize, kPictureSize);
  const Font* previous = s.SelectFont(pageFont);
  s.SetTextColour(kBlack);
  s.SetBackMode(kBackTransparent);
  static const ViewPoint kNameAt[4] = {{27, 82}, {146, 82}, {27, 146}, {146, 146}};
  for (int i = 0; i < 4; ++i) {
    const char* name = city.GetNeighbourName(i);
    // strnlen stops at kCityNameMax, so a name that fills its field without a terminating zero is
    // not read past the end.
    page.Text(kNameAt[i].x, kNameAt[i].y, name ? std::string(name, strnlen(name, kCityNameMax)) : std::string());
  }
  page.Text(70, 188, Format("%s: %ld", "Nat. Pop", static_cast<long>(static_cast<int32_t>(city.m_nEconomy[2]))));
  s.SelectFont(previous);
}

// ---- Population page ------------------------------------------------------

int64_t PyramidBarHeight(int64_t v, int64_t m, int64_t plotHeight) {
  if (m == 0) m = 1;
  return std::clamp<int64_t>(v * plotHeight / m, 0, std::max<int64_t>(plotHeight - 1, 0));
}

namespace {

void DrawPyramidBar(PageCanvas& page, int group, int64_t v, int64_t m) {
  const int w = page.Width(), h = page.Height(), t = page.TextHeight();
  const int64_t bar = PyramidBarHeight(v, m, h - 3 * t);
  // On a 256 pixel page the bars start at 54 and stand about 10 pixels apart. The age labels are
  // 20 pixels apart for ten years, so a bar covers five years.
  const int64_t x = static_cast<int64_t>(w - 50) * group / 20 + 54;
  page.Fill(x, h - 2 * t - bar, x + 6, h - 2 * t, Rgb(0, 255, 0));
  page.Frame(x, h - 2 * t - bar, x + 6, h - 2 * t, kBlack);
}

// Writes the labels from top to bottom, with a long mark for each and a short one halfway to the
// next. The last label gets no marks. Only the texts follow labelTop; the marks depend on text
// height and step.
void ScaleLabels(PageCanvas& page, const char* const* labels, int count, int step, int labelTop) {
  const int t = page.TextHeight();
  for (int n = 0; n < count; ++n) page.Text(0, labelTop + n * step, labels[n]);
  for (int n = 0; n < count - 1; ++n) {
    const int y = t - t / 2 + n * step;
    page.Line(42, y, 50, y);
    const int half = t + step / 2 - t / 2 + n * step;
    page.Line(46, half, 50, half);
  }
}

}  // namespace

void DrawPopulationPage(PageCanvas& page, CCity& city, int choice) {
  CSurface& s = page.Surface();
  s.SelectFont(nullptr);
  const int w = page.Width(), h = page.Height(), t = page.TextHeight();
  page.Fill(0, 0, w, h, kLightGrey);
  page.Frame(50, t, w - 4, h - 2 * t, kBlack);
  // One text line is kept free above the plot and two below it, the same margins DrawPyramidBar
  // uses.
  const int plot = h - 3 * t;
  s.SetTextColour(kBlack);
  s.SetBackMode(kBackTransparent);
  page.SetPen(kBlack);

  const int spacing = (w - 4 - 50) / 10;
  for (int j = 0; j < 10; ++j) {
    const std::string label = std::to_string(10 * j);
    const int x = 50 + j * spacing;
    page.Text(x - page.TextWidth(label) / 2, h - 2 * t + 4, label);
    page.Line(x, h - 2 * t, x, h - 2 * t + 2);
  }

  const uint32_t* people = city.m_nEconomyTable[0];
  const uint32_t* education = city.m_nEconomyTable[1];
  const uint32_t* health = city.m_nEconomyTable[2];
  if (choice == kPopulationHealth || choice == kPopulationEducation) {
    static const char* const kYears[7] = {"90 yrs", "75 yrs", "60 yrs", "45 yrs", "30 yrs", "15 yrs", "0 yrs"};
    static const char* const kQuotient[7] = {"150 eq", "125 eq", "100 eq", "75 eq", "50 eq", "25 eq", "0 eq"};
    const int step = plot / 6;
    ScaleLabels(page, choice == kPopulationHealth ? kYears : kQuotient, 7, step, t + t / 2);
    for (int g = 0; g < kEconomyTableLength; ++g) {
      // An empty age group gets no bar, which also prevents a division by zero below.
      if (people[g] == 0) continue;
      // Both choices end on one scale, so they share label places: a quotient is multiplied by
      // 15/25, which turns 150 into 90, the height of "90 yrs". Multiplying before dividing keeps
      // the fraction, and 64 bits keep the product from overflowing.
      const uint64_t v = choice == kPopulationHealth
                             ? uint64_t{health[g]} / people[g]
                             : uint64_t{education[g]} * 15 / (uint64_t{people[g]} * 25);
      DrawPyramidBar(page, g, static_cast<int64_t>(v), 92);
    }
  } else {
    static const char* const kShares[4] = {"15%", "10%", "5%", "0%"};
    const int step = plot / 3;
    ScaleLabels(page, kShares, 4, step, t - t / 2);
    const int64_t population = city.GetPopulation();
    // The factor 7 makes a seventh of the population, about 14.3 percent, fill the plot: a group
    // of 100 in 1000 gives 700 / 1000 of its height. PyramidBarHeight copes with a population of
    // 0.
    for (int g = 0; g < kEconomyTableLength; ++g) DrawPyramidBar(page, g, 7 * int64_t{people[g]}, population);
  }
}

// ---- Industry page --------------------------------------------------------

const char* const kIndustryNames[kIndustries] = {"Steel",      "Textiles",   "PetroChemical", "Food",
                                                 "Construction", "Automotive", "Aerospace",     "Finance",
                                                 "Media",      "Electronics", "Tourism"};

int32_t IndustryRatio(int industry) {
  if (industry < 0 || industry >= kIndustries) return 0;
  return static_cast<int32_t>(g_nEconomyB[industry]);
}

int32_t IndustryDemand(int industry) {
  if (industry < 0 || industry >= kIndustries) return 0;
  return static_cast<int32_t>(g_nEconomyA[industry]);
}

// With no player in scope the figure comes from TotalOverPlayers instead of a single budget.
int32_t IndustryTaxRate(CPlayer* scope, int industry) {
  if (industry < 0 || industry >= kIndustries) return 0;
  if (scope) return scope->GetBudgetTableAddress()->m_rates[industry];
  return TotalOverPlayers(static_cast<int16_t>(industry));
}

namespace {

// Bars grow rightwards from the middle, and 20 fills the right half. On a 256 pixel page a rate of
// 5 is 5 * 128 / 20 = 32 pixels long.
void DrawIndustryBar(PageCanvas& page, int industry, int64_t v) {
  const int w = page.Width(), h = page.Height();
  const int row = h / kIndustries, half = w / 2, centre = w - half;
  const int top = row * industry;
  page.Fill(centre, top + 4, centre + v * half / 20, top + row, Rgb(0, 0, 255));
  page.Frame(centre, top + 4, centre + v * half / 20, top + row, kBlack);
  page.Text(4, top + 4, kIndustryNames[industry]);
  page.Text(centre + half - 2, top + 4, Format("%lld%%", static_cast<long long>(v)), TextAlign::kRight);
}

}  // namespace

// The scope affects only the tax rates; ratio and demand come from global tables and look the same
// for every player.
void DrawIndustryPage(PageCanvas& page, CPlayer* scope, int choice) {
  CSurface& s = page.Surface();
  s.SelectFont(nullptr);
  const int w = page.Width(), h = page.Height();
  page.Fill(0, 0, w, h, kLightGrey);
  s.SetTextColour(kBlack);
  s.SetBackMode(kBackTransparent);
  int64_t sum = 0;
  for (int i = 0; i < kIndustries; ++i) {
    const int32_t rate = IndustryTaxRate(scope, i);
    sum += rate;
    const int64_t v = choice == kIndustryTaxRates ? rate : choice == kIndustryDemand ? IndustryDemand(i) : IndustryRatio(i);
    DrawIndustryBar(page, i, v);
  }
  if (choice == kIndustryTaxRates) {
    const int64_t average = sum / kIndustries;
    // Uses the same scale as the bars, so the line can be read against them: an average of 7 on a
    // 256 pixel page stands at 128 + 44 = 172.
    const int64_t x = w / 2 + average * (w / 2) / 20;
    page.SetPen(kBlack, true);
    page.Line(x, 0, x, h);
  }
}

// Reverses the bar scale: on a 256 by 256 page the point 160, 100 gives row 4 and rate 20 * 32 /
// 128 = 5. An x beyond either end is limited to 0 or 20, so a drag may leave the picture sideways,
// while a y outside fails and leaves row and rate unwritten. The width must be at least 2, or half
// would be 0.
bool IndustryRateAt(int x, int y, int width, int height, int* row, int* rate) {
  if (width < 2 || height < 1 || y < 0) return false;
  const int r = kIndustries * y / height;
  if (r < 0 || r >= kIndustries) return false;
  const int64_t half = width / 2;
  *row = r;
  *rate = static_cast<int>(std::clamp<int64_t>(20 * (int64_t{x} - half) / half, 0, 20));
  return true;
}

bool SetIndustryRateAt(CPlayer& own, int x, int y, int width, int height) {
  int row = 0, rate = 0;
  if (!IndustryRateAt(x, y, width, height, &row, &rate)) return false;
  BudgetTable* budget = own.GetBudgetTableAddress();
  budget->m_rates[row] = static_cast<int16_t>(rate);
  // The budget also holds one industrial rate, the rounded-down average of all industries. It is
  // computed after the new rate is stored and must follow every change, or the two would disagree.
  int32_t sum = 0;
  for (int16_t r : budget->m_rates) sum += r;
  own.SetBudgetFieldB(kIndustrialTaxRow, sum / kIndustries);
  return true;
}

// ---- Players page ---------------------------------------------------------

void DrawPlayersPage(PageCanvas& page, CPlayer* player) {
  CSurface& s = page.Surface();
  s.SelectFont(nullptr);
  page.Fill(0, 0, page.Width(), page.Height(), kWhite);
  // Without a player the page stays blank white, with any earlier text already cleared.
  if (!player) return;
  s.SetTextColour(kBlack);
  s.SetBackMode(kBackTransparent);
  const int t = page.TextHeight();
  page.Text(4, 2 * t, Format("Name: %s", player->GetName()));
  page.Text(4, 3 * t, Format("Logged in: %s", player->IsLoggedIn() ? "Yes" : "No"));
  page.Text(4, 4 * t, Format("Population: %ld", static_cast<long>(player->GetPopulation())));
  page.Text(4, 5 * t, "Funds: " + FormatMoney(player->GetFunds()));
  page.Text(4, 6 * t, Format("Bonds: %ld", static_cast<long>(player->GetBondCount())));
}

}  // namespace infopage
