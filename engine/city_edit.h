// Shared vocabulary of the city's edit operations: network kinds, neighbour
// masks and direction numbers, the run and bridge records, and the tile sets
// the placement tests use.
#pragma once
#include <cstdint>

#include "engine/city.h"

// Network kinds of a run.
enum NetworkKind : uint32_t {
  kNetRoad = 0,
  kNetRail = 1,
  kNetHighway = 2,
  kNetWire = 3,
  kNetPipe = 4,
  kNetSubway = 5,
};

// Neighbour masks of the whole engine: one bit per side.
constexpr int kSideYMinus = 1;  // (x, y-1)
constexpr int kSideXPlus = 2;   // (x+1, y)
constexpr int kSideYPlus = 4;   // (x, y+1)
constexpr int kSideXMinus = 8;  // (x-1, y)

// Direction numbers of the whole engine and their steps.
constexpr int kDirYMinus = 0;
constexpr int kDirXPlus = 1;
constexpr int kDirYPlus = 2;
constexpr int kDirXMinus = 3;
constexpr int kDirStepX[4] = {0, 1, 0, -1};
constexpr int kDirStepY[4] = {-1, 0, 1, 0};

// The state of one network run.
struct NetworkRun {
  int16_t startX = 0;
  int16_t startY = 0;
  int16_t endX = 0;
  int16_t endY = 0;
  uint16_t axis = 0;  // 0: the next step goes along x, 1: along y
  int16_t curX = 0;
  int16_t curY = 0;
  uint16_t direction = 0;  // of the last step
  int16_t owner = 0;       // 0: any tile
  uint32_t kind = 0;
};

// Bridge kinds, one bit each.
constexpr uint16_t kBridgeWire = 1;
constexpr uint16_t kBridgeRail = 2;
constexpr uint16_t kBridgeCauseway = 4;
constexpr uint16_t kBridgeSuspension = 8;
constexpr uint16_t kBridgeRaised = 16;
constexpr uint16_t kBridgeHighway = 32;

// The body of the bridge command, 14 bytes little-endian.
#pragma pack(push, 2)
struct BridgeRecord {
  uint32_t cost = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t kind = 0;
  uint16_t direction = 0;
  uint16_t length = 0;  // water tiles spanned; blocks for a highway bridge
};
#pragma pack(pop)
static_assert(sizeof(BridgeRecord) == 14);

// Micro-record kind of a building tile id (0: no record; 17 and more: the
// shared record in slot kind - 16).
uint8_t MicroRecordKind(int32_t id);

// Weighted average of one budget rate over the players (weights by expense).
int16_t TotalOverPlayers(int32_t rate);

namespace cityedit {

inline bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

inline bool IsRoadConnected(int t) {
  return InRange(t, 29, 43) || InRange(t, 63, 70) || t == 75 || t == 76 || InRange(t, 93, 96);
}
// Rails as the placement and the rail fixer see them.
inline bool IsRailPlaced(int t) {
  return InRange(t, 44, 63) || InRange(t, 69, 72) || t == 77 || t == 78 || InRange(t, 108, 111);
}
// Rails as the run test and the slope-entry rule see them.
inline bool IsRailRun(int t) {
  return InRange(t, 44, 62) || InRange(t, 69, 72) || t == 77 || t == 78 || t == 90 || t == 91 ||
         InRange(t, 108, 111);
}
inline bool IsPowerCarrying(int t) { return InRange(t, 14, 28) || t == 67 || t == 68 || t == 71 || t == 72; }
inline bool IsHighwayPiece(int t) { return InRange(t, 97, 107) || InRange(t, 73, 80); }
inline bool IsHighwayBlockTile(int t) { return InRange(t, 63, 80) || InRange(t, 97, 107); }
inline bool IsBridgePiece(int t) { return InRange(t, 81, 92); }

// Whether a network may join a neighbour of this terrain code from an x side
// (x-1, x+1) or a y side (y-1, y+1).
bool JoinsFromXSide(int terrain);
bool JoinsFromYSide(int terrain);
// Slope shapes 1-4 and 9-12.
inline bool IsSlopeShape(int shape) { return InRange(shape, 1, 4) || InRange(shape, 9, 12); }

// The server's choice of a subway piece (no height comparison, slope pieces
// for shapes 1-4 only). The server city fixes subways with it, and so do the
// client's copies, which must show the pieces the server laid.
void FixSubwayAsServer(CCity& city, int16_t x, int16_t y);

}  // namespace cityedit
