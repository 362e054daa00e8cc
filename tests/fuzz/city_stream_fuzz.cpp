// libs: engine platform
// The city-stream reader: any input is either read whole or refused with the
// city left as it was; nothing reads or writes outside the city's blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/city.h"
#include "engine/contract.h"
#include "engine/stream.h"

namespace {

CCity* TheCity() {
  static CCity* city = [] {
    auto* c = new CCity();
    c->InitNewCity();
    return c;
  }();
  return city;
}

void DropContracts(CCity* city) {
  for (CContract* c : *city->GetContracts()) delete c;
  city->GetContracts()->clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400000) return 0;
  CCity* city = TheCity();
  const uint8_t tileBefore = city->GetTile(64, 64);
  MemoryStream stream;
  if (size) stream.Write(data, static_cast<uint32_t>(size));
  stream.Rewind();
  const int32_t ok = city->Serialize(1, &stream);
  if (!ok && city->GetTile(64, 64) != tileBefore) abort();
  if (ok) {
    for (int16_t x = 0; x < 128; ++x)
      for (int16_t y = 0; y < 128; ++y)
        if (city->GetTerrain(x, y) >= kTerrainCodes || city->GetUnder(x, y) >= kUnderPieces) abort();
    if (std::strlen(city->GetCityName()) > 32) abort();
    MemoryStream again;
    if (city->Serialize(0, &again) != 1) abort();
    city->SetTile(64, 64, static_cast<uint8_t>(tileBefore + 1));
  }
  DropContracts(city);
  return 0;
}
