// Network placement, auto-connection, underground pieces, tunnels and network runs: placeholder
//   bodies until the family is built.
// CCity: AddNetworkRun, PlacePieceByKind, PlaceRoad, FixRoad, PlacePipe, FixPipe, PlaceSubway,
//   FixSubway, PlaceRail, FixRail, PlaceWire, FixWire, GetDominantDirection, GetMinorDirection,
//   FixNetworkNeighbours, FixUnderNeighbours, BuildTunnel, BeginPieceRun, NextPieceInRun,
//   CanRunEnter, BeginHighwayRun, NextHighwayStep.
// CServerCity: FixSubway, GetDominantDirection, GetMinorDirection, FixNetworkNeighbours,
//   FixUnderNeighbours, RefixRoad, RefixRail, RefixWire, AddRoad, AddRail, AddWire, AddPipe,
//   AddSubway, AddTunnel, AddOnRampForOwner.
#include "engine/city.h"
#include "engine/server_city.h"

int32_t CCity::AddNetworkRun(int16_t, int16_t, int16_t, int16_t, int32_t, uint8_t) { return 1; }
void CCity::PlacePieceByKind(int16_t, int16_t, int32_t) {}
void CCity::PlaceRoad(int16_t, int16_t) {}
void CCity::FixRoad(int16_t, int16_t) {}
void CCity::PlacePipe(int16_t, int16_t) {}
void CCity::FixPipe(int16_t, int16_t) {}
void CCity::PlaceSubway(int16_t, int16_t) {}
void CCity::FixSubway(int16_t, int16_t) {}
void CCity::PlaceRail(int16_t, int16_t) {}
void CCity::FixRail(int16_t, int16_t) {}
void CCity::PlaceWire(int16_t, int16_t) {}
void CCity::FixWire(int16_t, int16_t) {}
int32_t CCity::GetDominantDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CCity::GetMinorDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
void CCity::FixNetworkNeighbours(int16_t, int16_t) {}
void CCity::FixUnderNeighbours(int16_t, int16_t) {}
int32_t CCity::BuildTunnel(int16_t, int16_t, uint8_t) { return 0; }
int32_t CCity::BeginPieceRun(NetworkRun*) { return 0; }
int32_t CCity::NextPieceInRun(NetworkRun*) { return 0; }
int32_t CCity::CanRunEnter(NetworkRun*, int16_t, int16_t) { return 0; }
int32_t CCity::BeginHighwayRun(NetworkRun*) { return 0; }
int32_t CCity::NextHighwayStep(NetworkRun*) { return 0; }

void CServerCity::FixSubway(int16_t, int16_t) {}
int32_t CServerCity::GetDominantDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CServerCity::GetMinorDirection(int16_t, int16_t, int16_t, int16_t) { return 0; }
void CServerCity::FixNetworkNeighbours(int16_t, int16_t) {}
void CServerCity::FixUnderNeighbours(int16_t, int16_t) {}
void CServerCity::RefixRoad(int16_t, int16_t) {}
void CServerCity::RefixRail(int16_t, int16_t) {}
void CServerCity::RefixWire(int16_t, int16_t) {}
int32_t CServerCity::AddRoad(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CServerCity::AddRail(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CServerCity::AddWire(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CServerCity::AddPipe(int16_t, int16_t, int16_t, int16_t) { return 0; }
int32_t CServerCity::AddSubway(int16_t, int16_t, int16_t, int16_t) { return 1; }
int32_t CServerCity::AddTunnel(int16_t, int16_t) { return 0; }
int32_t CServerCity::AddOnRampForOwner(int16_t, int16_t) { return 0; }
