// The citizens' poll: placeholder bodies until the family is built.
// CCity: PollCitizens.
#include "engine/city.h"

void CCity::PollCitizens() {}
