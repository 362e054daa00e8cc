// The monthly census and the tax-base sum, buying and selling land: placeholder bodies until the
//   family is built.
// CCity: SumPlayerTaxBase, UpdateMonthly, BuyLandArea, SellLandArea.
// CServerCity: BuyLandArea, SellLandArea.
#include "engine/city.h"
#include "engine/server_city.h"

uint32_t CCity::SumPlayerTaxBase() { return 0; }
void CCity::UpdateMonthly() {}
int32_t CCity::BuyLandArea(int16_t, int16_t, int16_t, int16_t, int32_t) { return 1; }
int32_t CCity::SellLandArea(int16_t, int16_t, int16_t, int16_t, uint8_t) { return 0; }

int32_t CServerCity::BuyLandArea(int16_t, int16_t, int16_t, int16_t, int32_t) { return 1; }
int32_t CServerCity::SellLandArea(int16_t, int16_t, int16_t, int16_t, uint8_t) { return 0; }
