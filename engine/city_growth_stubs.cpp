// Zone growth steps: placeholder bodies until the family is built.
// CCity: ZoneGrowStep, DevelopZone, ClearBigBuildingTile, PlaceZoneBuilding, AbandonBuilding,
//   BreakUpBuilding, CanJoinBuilding, PlaceChurch (HasPowerNearby is in city_build.cpp).
#include "engine/city.h"

void CCity::ZoneGrowStep(int16_t, int16_t, int32_t, int32_t) {}
int32_t CCity::DevelopZone(int16_t, int16_t, uint8_t, int32_t) { return 0; }
void CCity::ClearBigBuildingTile(int16_t, int16_t) {}
void CCity::PlaceZoneBuilding(int16_t, int16_t, int32_t, int32_t) {}
void CCity::AbandonBuilding(int16_t, int16_t, int32_t, int32_t) {}
void CCity::BreakUpBuilding(int16_t, int16_t) {}
int32_t CCity::CanJoinBuilding(int16_t, int16_t, int32_t, int32_t, int32_t) { return 0; }
void CCity::PlaceChurch(int16_t, int16_t) {}
