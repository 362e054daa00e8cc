// Demolition, building placement, building origin and zoning: placeholder bodies until the family
//   is built.
// CCity: AddBuilding, PlaceBuilding, CanPlaceBuilding, GetBuildingOrigin, ZoneArea.
// Edit entry points that read a cell test IsOnMap first and refuse with
// m_nLastError = 1.
#include "engine/city.h"

int32_t CCity::AddBuilding(int16_t, int16_t, int32_t, uint8_t) { return 0; }
int32_t CCity::PlaceBuilding(int16_t, int16_t, int32_t, uint8_t) { return 0; }
int32_t CCity::CanPlaceBuilding(int16_t, int16_t, int32_t, uint8_t) { return 0; }
void CCity::GetBuildingOrigin(int16_t*, int16_t*, uint8_t) {}
int32_t CCity::ZoneArea(int16_t, int16_t, int16_t, int16_t, int32_t, uint8_t) { return 0; }
