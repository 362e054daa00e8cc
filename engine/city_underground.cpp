// Pipes and subways in the underground layer, each piece chosen from its
// underground neighbours; a pipe and a subway crossing on one tile share a
// crossing piece that the fixers never re-choose.
#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/server_city.h"
#include "engine/tile_info.h"

using cityedit::InRange;
using cityedit::IsSlopeShape;

namespace {

// The crossing pieces 31 and 32 count for both networks, so pipes and subways each connect through
// them. Pieces 34 and 35 join subways only.
bool PipeJoins(int p) { return InRange(p, 16, 30) || p == 31 || p == 32; }
bool SubwayJoins(int p) { return InRange(p, 1, 15) || p == 31 || p == 32 || p == 34 || p == 35; }

// Masks off the other altitude bits, which would otherwise upset the height comparisons.
uint16_t LandHeight(CCity& c, int x, int y) { return c.m_altitude.rows[x][y] & kAltLandMask; }

constexpr int kNeighbourOrder[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// The centre goes first and off-map neighbours are skipped. The centre's piece must already be
// stored, because the neighbours' masks read it.
template <typename F>
void ForTileAndNeighbours(int x, int y, F&& f) {
  f(x, y);
  for (const auto& n : kNeighbourOrder) {
    if (IsOnMap(x + n[0], y + n[1])) f(x + n[0], y + n[1]);
  }
}

// Slope from the joining neighbours' heights (each later rule wins).
int SlopeFromHeights(CCity& c, int x, int y, int s, bool (*joins)(int)) {
  struct Rule {
    int dx, dy, lower, higher;
  };
  // Shapes 1 and 3 rise towards x - 1 and x + 1, shapes 2 and 4 towards y - 1 and y + 1. With own
  // height 4, a joining neighbour of height 5 at x - 1 gives 1; another of height 6 at y + 1 then
  // changes it to 4. Equal heights leave s alone.
  static constexpr Rule kRules[4] = {{-1, 0, 3, 1}, {1, 0, 1, 3}, {0, -1, 4, 2}, {0, 1, 2, 4}};
  const int h = LandHeight(c, x, y);
  for (const Rule& r : kRules) {
    const int nx = x + r.dx, ny = y + r.dy;
    if (!IsOnMap(nx, ny) || !joins(c.GetUnder(nx, ny))) continue;
    const int n = LandHeight(c, nx, ny);
    if (n < h) s = r.lower;
    if (n > h) s = r.higher;
  }
  return s;
}

// A side's bit needs both a joining piece there and terrain on that neighbour that accepts a join
// from this axis.
int UnderMask(CCity& c, int x, int y, bool (*joins)(int)) {
  struct Side {
    int dx, dy, bit;
    bool xSide;
  };
  static constexpr Side kSides[4] = {
      {0, -1, kSideYMinus, false}, {1, 0, kSideXPlus, true}, {0, 1, kSideYPlus, false}, {-1, 0, kSideXMinus, true}};
  int mask = 0;
  for (const Side& s : kSides) {
    const int nx = x + s.dx, ny = y + s.dy;
    if (!IsOnMap(nx, ny) || !joins(c.GetUnder(nx, ny))) continue;
    const int code = c.GetTerrain(nx, ny);
    if (s.xSide ? cityedit::JoinsFromXSide(code) : cityedit::JoinsFromYSide(code)) mask |= s.bit;
  }
  return mask;
}

// Codes below 49 keep their shape in the low four bits, so 18 gives shape 2; higher codes count as
// flat.
int ShapeOf(int terrain) { return terrain < 49 ? (terrain & 15) : 0; }

}  // namespace

void CCity::PlacePipe(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int p = GetUnder(x, y);
  if (PipeJoins(p)) return;
  int piece;
  // A crossing is made only over the straight subway pieces 1 and 2. Any other occupied tile is
  // refused before a piece or bit changes.
  switch (p) {
    case 0: piece = 16; break;
    case 1: piece = 31; break;
    case 2: piece = 32; break;
    default: return;
  }
  SetUnderAt(x, y, static_cast<uint8_t>(piece));
  // FloodWater follows this bit, not the piece number, so a pipe without it would carry nothing.
  SetBitsMask(x, y, kBitCarriesWater);
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixPipe(i, j); });
}

void CCity::PlaceSubway(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return;
  const int p = GetUnder(x, y);
  if (SubwayJoins(p)) return;
  int piece;
  // Mirrors PlacePipe: pipe 16 gives the same crossing as subway 2, and pipe 17 the same as subway
  // 1.
  switch (p) {
    case 0: piece = 1; break;
    case 16: piece = 32; break;
    case 17: piece = 31; break;
    default: return;
  }
  SetUnderAt(x, y, static_cast<uint8_t>(piece));
  ForTileAndNeighbours(x, y, [this](int i, int j) { FixSubway(i, j); });
}

void CCity::FixPipe(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || !InRange(GetUnder(x, y), 16, 30)) return;
  int s = ShapeOf(GetTerrain(x, y));
  // Shapes from 5 up do not name a single direction, so the neighbours' heights choose one. If
  // none differs, the shape is kept.
  if (s >= 5) s = SlopeFromHeights(*this, x, y, s, PipeJoins);
  if (IsSlopeShape(s)) {
    SetUnderAt(x, y, static_cast<uint8_t>(GetPipeSlopePiece(s & 7)));
    return;
  }
  int mask = UnderMask(*this, x, y, PipeJoins);
  if (mask == 0) mask = 15;  // an unconnected pipe is a cross
  SetUnderAt(x, y, static_cast<uint8_t>(GetPipePiece(mask)));
}

void CCity::FixSubway(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || !InRange(GetUnder(x, y), 1, 15)) return;
  int s = ShapeOf(GetTerrain(x, y));
  if (s >= 5) s = SlopeFromHeights(*this, x, y, s, SubwayJoins);
  if (IsSlopeShape(s)) {
    SetUnderAt(x, y, static_cast<uint8_t>(GetSubwaySlopePiece(s & 7)));
    return;
  }
  // An empty mask is passed on as it is, unlike in FixPipe.
  SetUnderAt(x, y, static_cast<uint8_t>(GetSubwayPiece(UnderMask(*this, x, y, SubwayJoins))));
}

// Differs from CCity::FixSubway in that only shapes 1 to 4 give slope pieces. Higher shapes go
// straight to the neighbour mask, without comparing heights.
void cityedit::FixSubwayAsServer(CCity& c, int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || !InRange(c.GetUnder(x, y), 1, 15)) return;
  const int s = ShapeOf(c.GetTerrain(x, y));
  if (InRange(s, 1, 4)) {
    c.SetUnderAt(x, y, static_cast<uint8_t>(GetSubwaySlopePiece(s)));
    return;
  }
  c.SetUnderAt(x, y, static_cast<uint8_t>(GetSubwayPiece(UnderMask(c, x, y, SubwayJoins))));
}

void CServerCity::FixSubway(int16_t x, int16_t y) { cityedit::FixSubwayAsServer(*this, x, y); }

// Leaves the centre tile alone, so it also suits a tile whose piece has just been removed.
// Crossings and empty tiles match neither range.
void CServerCity::FixUnderNeighbours(int16_t x, int16_t y) {
  for (const auto& n : kNeighbourOrder) {
    const int nx = x + n[0], ny = y + n[1];
    if (!IsOnMap(nx, ny)) continue;
    const int p = GetUnder(nx, ny);
    if (InRange(p, 1, 15)) FixSubway(nx, ny);
    else if (InRange(p, 16, 30)) FixPipe(nx, ny);
  }
}
