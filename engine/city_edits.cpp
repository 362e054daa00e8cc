// The edit entry points that belong to the model itself, the edge-link
// marker, and the empty and reserved slots of the interface. Entry points that
// read a cell test the coordinates first and refuse with status 1 off the map.
#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"

namespace {

// Carries the cell edits of the model that need no building logic: writing a tile, replacing an
// Under piece, marking an edge link and reading a surface height. Each of these tests the map
// bounds before it touches a cell; SetUnderAt and MarkTile also leave kCityErrorEdge in
// m_nLastError. Those two keep running totals, so their counts stay right only while Under pieces
// and link marks change through them. The remaining methods have empty bodies or return a
// constant.
bool IsCountedUnderPiece(uint8_t piece) {
  return (piece >= 1 && piece <= 15) || piece == 31 || piece == 32 || piece == 34 || piece == 35;
}

bool IsMarkerRailTile(uint8_t t) {
  return (t >= 44 && t <= 62) || (t >= 69 && t <= 72) || t == 77 || t == 78 || t == 90 || t == 91 ||
         (t >= 108 && t <= 111);
}

bool IsMarkerRoadTile(uint8_t t) {
  return (t >= 29 && t <= 43) || (t >= 63 && t <= 70) || t == 75 || t == 76 || (t >= 93 && t <= 96);
}

}  // namespace

void CCity::SetTileAt(int16_t x, int16_t y, uint16_t tile) {
  if (!IsOnMap(x, y)) return;
  // Tile ids are stored in one byte, so only the low eight bits count: 0x1FF is written as 255.
  SetTile(x, y, static_cast<uint8_t>(tile & 0xFF));
}

void CCity::SetUnderAt(int16_t x, int16_t y, uint8_t piece) {
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return;
  }
  // In zone 7 the piece is still written, but neither the city's count nor the owner's changes.
  if (GetZone(x, y) != 7) {
    CPlayer* owner = g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(GetOwner(x, y)) : nullptr;
    // The old piece is taken off the count before SetUnder overwrites it. Replacing piece 5 with
    // 31 therefore nets zero, and replacing it with 0 nets minus one. Without an owner only the
    // city total moves.
    if (IsCountedUnderPiece(GetUnder(x, y))) {
      --m_nSubwayCount;
      if (owner) owner->AddRow14Extra(-1);
    }
    if (IsCountedUnderPiece(piece)) {
      ++m_nSubwayCount;
      if (owner) owner->AddRow14Extra(1);
    }
  }
  SetUnder(x, y, piece);
}

int32_t CCity::AddRailStation(int16_t, int16_t) { return 1; }

void CCity::MarkTile(int16_t x, int16_t y, int32_t kind) {
  // A cell one step in from the border stands for the border cell itself, so (126, 40) marks (127,
  // 40).
  if (x == 126) x = 127;
  if (x == 1) x = 0;
  if (y == 126) y = 127;
  if (y == 1) y = 0;
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return;
  }
  SetTextIndex(x, y, EDGE_LINK_MARK);
  // Any other kind places the mark without changing either count.
  if (kind == 0) ++m_nEdgeLinkCount[0];
  if (kind == 1) ++m_nEdgeLinkCount[1];
  // Tiles 69 and 70 are in both the rail and the road list, so both fixers run for them.
  const uint8_t tile = GetTile(x, y);
  if (IsMarkerRailTile(tile)) FixRail(x, y);
  if (IsMarkerRoadTile(tile)) FixRoad(x, y);
}

int16_t CCity::GetSurfaceHeight(int16_t x, int16_t y) {
  if (!IsOnMap(x, y)) return 0;
  const uint16_t word = m_altitude.rows[x][y];
  const int16_t land = static_cast<int16_t>(word & kAltLandMask);
  // The water level sits above the land bits in the same word and is shifted down to the same
  // scale. Land 4 with water 6 gives 6, and dry land gives its own height.
  const int16_t water = static_cast<int16_t>((word & kAltWaterMask) >> 5);
  return land > water ? land : water;
}

int32_t CCity::GetDerivedValue(int32_t) { return 0; }

void CCity::NoOp256() {}
int32_t CCity::EditHook262(int32_t, int32_t) { return 1; }
int32_t CCity::EditHook263(int32_t, int32_t, int32_t) { return 1; }
void CCity::EditHook264(int32_t, int32_t, int32_t) {}
void CCity::NoOp304() {}
uint16_t CCity::Reserved311() { return 0; }
int32_t CCity::Reserved312() { return 1; }
void CCity::Reserved313() {}
void CCity::Reserved314() {}
void CCity::Reserved315() {}
uint16_t CCity::Reserved316() { return 0; }
uint16_t CCity::Reserved317() { return 0; }
uint16_t CCity::Reserved318() { return 0; }
void CCity::Reserved338() {}
int32_t CCity::EditHook339(int32_t, int32_t) { return 1; }
int32_t CCity::EditHook340(int32_t, int32_t, int32_t) { return 1; }
void CCity::Reserved342() {}
int32_t CCity::EditHook345(int32_t, int32_t) { return 1; }
void CCity::Reserved349() {}
void CCity::Reserved350() {}
void CCity::Reserved402() {}
void CCity::Reserved403() {}
void CCity::Reserved404(int16_t, int16_t) {}
void CCity::Reserved405() {}
void CCity::NoOp411() {}
void CCity::NoOp412() {}
