// Water level and terrain generation: placeholder bodies until the family is built.
// CCity: UpdateWaterTiles, SetWaterLevel, RaiseWaterLevel, LowerWaterLevel, CarveCreek,
//   LimitSlopes, LimitSlopeAt, SmoothAltitudeBlock, PlantForests, SeedHeightField, MakeHeightField,
//   GetAltitudeSafe, SmoothTerrain, MakeCoast, MakeRiver, MarkSaltWater, GenerateTerrain.
#include "engine/city.h"

void CCity::UpdateWaterTiles(int16_t, int16_t) {}
void CCity::SetWaterLevel(int32_t) {}
void CCity::RaiseWaterLevel() {}
void CCity::LowerWaterLevel() {}
void CCity::CarveCreek(int16_t, int16_t, int32_t) {}
void CCity::LimitSlopes() {}
void CCity::LimitSlopeAt(int16_t, int16_t) {}
void CCity::SmoothAltitudeBlock(int16_t, int16_t) {}
void CCity::PlantForests(int32_t) {}
void CCity::SeedHeightField(int32_t) {}
void CCity::MakeHeightField(int32_t, int32_t) {}
uint16_t CCity::GetAltitudeSafe(int16_t, int16_t) { return 0; }
void CCity::SmoothTerrain() {}
void CCity::MakeCoast(int32_t) {}
void CCity::MakeRiver(int32_t) {}
void CCity::MarkSaltWater() {}
void CCity::GenerateTerrain(int32_t, int32_t, int32_t, int32_t, int32_t) {}
