// What a load of a single-player city file (".qvt") leaves beside the city.
#pragma once
#include <cstdint>
#include <string>

// The message of the last failed load (empty after a load without one).
const std::string& CityFileMessage();
// The simulator's cycle counter stored in the last file read, rounded down to
// the start of a month; the caller hands it to its simulator.
uint32_t CityFileCycle();
