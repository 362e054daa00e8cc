// Road access, traffic trips and traffic decay: placeholder bodies until the family is built.
// CCity: FindTransportTile, SpawnTraffic, DecayTraffic.
#include "engine/city.h"

int32_t CCity::FindTransportTile(int16_t, int16_t) { return 0; }
int32_t CCity::SpawnTraffic(int16_t, int16_t, int32_t, int32_t, int32_t) { return 0; }
void CCity::DecayTraffic() {}
