// Disasters and disaster demolition: placeholder bodies until the family is built.
// CCity: Earthquake, StartFire, StartFlood, StartHurricane, StartSpill, BurnTile, SpreadDisaster,
//   UpdateDisaster, DemolishBuilding, DemolishTile.
#include "engine/city.h"

int32_t CCity::Earthquake() { return 1; }
int32_t CCity::StartFire() { return 0; }
int32_t CCity::StartFlood() { return 0; }
int32_t CCity::StartHurricane() { return 1; }
void CCity::StartSpill(int16_t, int16_t) {}
int32_t CCity::BurnTile(int16_t, int16_t, int32_t) { return 0; }
void CCity::SpreadDisaster(int16_t, int16_t, int32_t) {}
int32_t CCity::UpdateDisaster() { return 0; }
void CCity::DemolishBuilding(int16_t, int16_t, int32_t) {}
void CCity::DemolishTile(int16_t, int16_t) {}
