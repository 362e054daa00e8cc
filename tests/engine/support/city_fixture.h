// Helpers for the city tests: a populated city, its serialised bytes, names
// unique to this process.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/city.h"
#include "engine/stream.h"

namespace citytest {

// A city after construction and InitNewCity, with the program's neighbour names.
std::unique_ptr<CCity> MakeNewCity(uint32_t seed = 1);

// The city's serialised section.
std::vector<uint8_t> Save(CCity& city);

// Reads bytes into the city; the result of Serialize.
int32_t Load(CCity& city, const std::vector<uint8_t>& bytes);

// A tag that keeps this process's named blocks apart from other tests'.
inline std::string ProcessTag(const char* what) { return std::string("test-") + what + "-" + std::to_string(getpid()) + "-"; }

}  // namespace citytest
