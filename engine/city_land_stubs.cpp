// Altitude, water and land editing and the tile-shape pass: placeholder bodies until the family is
//   built.
// CCity: AddTrees, AddWater, UpdateTileTerrain, SinkLandPointsRandom, RaiseLand, RaiseLandPoints,
//   RaiseStep, LowerLand, LowerLandPoints, NoHigherNeighbour, NoLowerNeighbour,
//   RaiseTileAndNeighbours, LowerTileAndNeighbours, RaiseTile, LowerTile, PointToTileZoom0,
//   PointToTileZoom1, PointToTileZoom2, SpreadAltitude, GetStepDirection.
// CServerCity: SinkLandPointsRandom, RaiseLandPoints, LowerLandPoints, NoHigherNeighbour,
//   NoLowerNeighbour, RaiseTileAndNeighbours, LowerTileAndNeighbours, RaiseTile, LowerTile,
//   PointToTileZoom0, PointToTileZoom1, PointToTileZoom2, SpreadAltitude, GetStepDirection.
// Edit entry points that read a cell test IsOnMap first and refuse with
// m_nLastError = 1.
#include "engine/city.h"
#include "engine/server_city.h"

int32_t CCity::AddTrees(int16_t, int16_t) { return 0; }
int32_t CCity::AddWater(int16_t, int16_t) { return 0; }
void CCity::UpdateTileTerrain(int16_t, int16_t) {}
void CCity::SinkLandPointsRandom(int32_t, const int16_t*) {}
int32_t CCity::RaiseLand(int16_t, int16_t, uint8_t) { return 0; }
int32_t CCity::RaiseLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CCity::RaiseStep(int16_t, int16_t, uint8_t) { return 0; }
int32_t CCity::LowerLand(int16_t, int16_t, uint8_t) { return 0; }
int32_t CCity::LowerLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CCity::NoHigherNeighbour(int16_t, int16_t) { return 0; }
int32_t CCity::NoLowerNeighbour(int16_t, int16_t) { return 0; }
void CCity::RaiseTileAndNeighbours(int16_t, int16_t) {}
void CCity::LowerTileAndNeighbours(int16_t, int16_t) {}
void CCity::RaiseTile(int16_t, int16_t) {}
void CCity::LowerTile(int16_t, int16_t) {}
int32_t CCity::PointToTileZoom0(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CCity::PointToTileZoom1(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CCity::PointToTileZoom2(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
void CCity::SpreadAltitude(int16_t, int16_t) {}
int32_t CCity::GetStepDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }

void CServerCity::SinkLandPointsRandom(int32_t, const int16_t*) {}
int32_t CServerCity::RaiseLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CServerCity::LowerLandPoints(int32_t, const int16_t*) { return 1; }
int32_t CServerCity::NoHigherNeighbour(int16_t, int16_t) { return 0; }
int32_t CServerCity::NoLowerNeighbour(int16_t, int16_t) { return 0; }
void CServerCity::RaiseTileAndNeighbours(int16_t, int16_t) {}
void CServerCity::LowerTileAndNeighbours(int16_t, int16_t) {}
void CServerCity::RaiseTile(int16_t, int16_t) {}
void CServerCity::LowerTile(int16_t, int16_t) {}
int32_t CServerCity::PointToTileZoom0(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CServerCity::PointToTileZoom1(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
int32_t CServerCity::PointToTileZoom2(int32_t, int32_t, int16_t*, int16_t*) { return 0; }
void CServerCity::SpreadAltitude(int16_t, int16_t) {}
int32_t CServerCity::GetStepDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
