// The pictures of the City Info window's pages, drawn into its 256 by 256
// page picture (and the Graph page's time axis into the axis picture) from
// the city and the players. Nothing here knows a window: the window chooses
// the page and its settings and shows what these draw.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/view/view_geometry.h"
#include "client/windows/page_canvas.h"

class CBitmapSurface;
class CCity;
class COverlayMap;
class CPlayer;
class CityViewState;
class Font;

namespace infopage {

constexpr int kPictureSize = 256;

// ---- Map page -------------------------------------------------------------

// The overlay map stretched to 256 by 256 pixels: each cell 2 by 2, map x to
// the right and map y downward, whatever the view's rotation.
void DrawMap(CSurface& page, COverlayMap& map);
// The city view's visible area as a white rhombus, with a mark near its top corner.
void DrawViewFrame(PageCanvas& page, const CityViewState& view);
// The map cell under picture point (x, y), or false off the map.
bool PictureToCell(int x, int y, int width, int height, ViewPoint* cell);
// Centres the view on the cell under (x, y); false (nothing moves) off the map.
bool CentreViewOnClick(CityViewState& view, int x, int y, int width, int height);

// ---- Graph page -----------------------------------------------------------

struct Series {
  const char* label;
  char letter;
  uint32_t colour;
};
constexpr int kSeriesCount = 16;
extern const Series kSeries[kSeriesCount];

enum Span : int { kSpan1Year = 0, kSpan10Years = 1, kSpan100Years = 2 };

// Wide arithmetic: the national population and the GNP pass 2^23 and would
// overflow a 32-bit product. A maximum below 1 counts as 1.
int64_t ValueToY(int64_t v, int64_t max, int height = kPictureSize);
int64_t SampleToX(int64_t j, int64_t n, int width = kPictureSize);
// "%c:%ld %c": the series letter, the value in millions ("M") above 1000000,
// in thousands ("k") above 1000, else as it is with a blank for the letter.
std::string LegendText(int series, int64_t value);

// Where a series' samples come from: the city's graph table ("Citywide") or
// one player's history.
struct GraphScope {
  CCity* city = nullptr;
  CPlayer* player = nullptr;  // null: the city
  int64_t Sample(int series, int index) const;
  int64_t Maximum(int series) const;
};

// The first sample of the span's run, its count and its legend sample.
struct SpanSamples {
  int oldest, newest;
};
SpanSamples SamplesOf(int span);

struct AxisTick {
  int x;
  std::string label;  // empty: a tick without a label
};
// The ticks of the time axis of a strip `width` pixels wide. The labels count
// from the city's start year (a city started in 1900 labels the ten-year axis
// from 1891 + years elapsed and the hundred-year axis from decade 1810 + years).
std::vector<AxisTick> AxisTicks(int span, int width, int month, int yearsElapsed, int startYear);
void DrawAxis(PageCanvas& axis, int span, int month, int yearsElapsed, int startYear);
// White, then every series of the mask as a polyline over the span with its
// legend; the axis only when a series is shown.
void DrawGraphPage(PageCanvas& page, PageCanvas& axis, const GraphScope& scope, uint32_t mask, int span);

// ---- Neighbor page --------------------------------------------------------

// Picture 0 to 4 of a city of this population.
int NeighbourPicture(int64_t population);
// Neighbour 0 to 3 and the own city (4): where its picture goes.
extern const ViewPoint kNeighbourPictureAt[5];
// The background with the five city pictures pasted on it (index 0 shows through).
void ComposeNeighbourBackground(CSurface& into, const CBitmapSurface& background,
                                const std::array<const CBitmapSurface*, 5>& pictures, CCity& city);
void DrawNeighbourPage(PageCanvas& page, const CSurface& background, CCity& city, const Font* pageFont);

// ---- Population page ------------------------------------------------------

enum PopulationChoice : int { kPopulationShare = 0, kPopulationHealth = 1, kPopulationEducation = 2 };
// Height of a bar of value v over maximum m (0 counts as 1) in a plot of
// `plotHeight` pixels: at most one pixel short of it.
int64_t PyramidBarHeight(int64_t v, int64_t m, int64_t plotHeight);
void DrawPopulationPage(PageCanvas& page, CCity& city, int choice);

// ---- Industry page --------------------------------------------------------

enum IndustryChoice : int { kIndustryRatios = 0, kIndustryTaxRates = 1, kIndustryDemand = 2 };
constexpr int kIndustries = 11;
extern const char* const kIndustryNames[kIndustries];
// The economy's ratio and demand of an industry, in percent.
int32_t IndustryRatio(int industry);
int32_t IndustryDemand(int industry);
// The scope player's rate, or the weighted city-wide rate with no player.
int32_t IndustryTaxRate(CPlayer* scope, int industry);
void DrawIndustryPage(PageCanvas& page, CPlayer* scope, int choice);
// The row and rate a press at (x, y) of a width x height picture sets; false
// below the last row or above the first.
bool IndustryRateAt(int x, int y, int width, int height, int* row, int* rate);
// Sets the own player's rate of that row and its industrial tax rate (the
// average of the eleven). False when (x, y) names no row.
bool SetIndustryRateAt(CPlayer& own, int x, int y, int width = kPictureSize, int height = kPictureSize);

// ---- Players page ---------------------------------------------------------

// Name, log-in state, population, funds and bonds; nothing with no player.
void DrawPlayersPage(PageCanvas& page, CPlayer* player);

}  // namespace infopage
