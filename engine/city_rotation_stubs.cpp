// Map rotation: placeholder bodies until the family is built.
// CCity: RotateMap, RotateSmallMaps.
// RotateMap takes the caller's count modulo 4 (a count from a file or a
// message may be anything).
#include "engine/city.h"

void CCity::RotateMap(int32_t*) {}
void CCity::RotateSmallMaps() {}
