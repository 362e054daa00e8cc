// libs: engine platform
// Reads arbitrary bytes as a single-player city file into a new city: the
// reader must stop cleanly on anything malformed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/city.h"
#include "engine/random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<CCity> city = [] {
    SetRandSeed(1);
    auto c = std::make_unique<CCity>();
    c->InitNewCity();
    return c;
  }();
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  city->LoadCityFile(f, nullptr);
  std::fclose(f);
  return 0;
}
