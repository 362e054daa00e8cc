// Power and water connectivity, the multi-map pass and the overlays: placeholder bodies until the
//   family is built.
// CCity: UpdateWater, FloodWater, UpdatePower, FloodPower, UpdateMaps, AddOverlayCellOwned,
//   AddOverlayCell, SpreadOverlayOwned, SpreadOverlay.
#include "engine/city.h"

void CCity::UpdateWater() {}
void CCity::FloodWater(int16_t, int16_t) {}
void CCity::UpdatePower() {}
void CCity::FloodPower(int16_t, int16_t) {}
void CCity::UpdateMaps() {}
void CCity::AddOverlayCellOwned(uint8_t**, int16_t, int16_t, int32_t, uint8_t, int32_t) {}
void CCity::AddOverlayCell(uint8_t**, int16_t, int16_t, int32_t) {}
void CCity::SpreadOverlayOwned(uint8_t**, int16_t, int16_t, int32_t, uint8_t, int32_t) {}
void CCity::SpreadOverlay(uint8_t**, int16_t, int16_t, int32_t) {}
