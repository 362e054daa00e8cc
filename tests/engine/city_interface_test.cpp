// The interface's slot order is fixed: the client's city classes and the
// server city override slots by position. A few anchors along it catch an
// operation inserted, dropped or moved.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/city.h"

namespace {

// The vtable index of a virtual member function (Itanium ABI: the pointer
// holds 1 + the byte offset into the table).
template <typename F>
size_t VtableIndex(F f) {
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
  uintptr_t raw[2];
  std::memcpy(raw, &f, sizeof raw);
  EXPECT_EQ(raw[0] & 1, 1u) << "not virtual";
  return (raw[0] - 1) / sizeof(void*);
}

// Slot n of the interface (0 is the destructor, which takes two entries here).
size_t Slot(size_t n) { return n == 0 ? 0 : n + 1; }

TEST(CityInterface, OperationsSitInTheirSlots) {
  struct Anchor {
    const char* name;
    size_t index;
    size_t slot;
  } anchors[] = {
      {"MapSharedCity", VtableIndex(&CCity::MapSharedCity), 1},
      {"GetCityName", VtableIndex(&CCity::GetCityName), 2},
      {"AddCityValueI", VtableIndex(&CCity::AddCityValueI), 94},
      {"IsFreshWater", VtableIndex(&CCity::IsFreshWater), 95},
      {"SetOwnerCell", VtableIndex(&CCity::SetOwnerCell), 248},
      {"Serialize", VtableIndex(&CCity::Serialize), 249},
      {"HasValidContract", VtableIndex(&CCity::HasValidContract), 254},
      {"SetUnderAt", VtableIndex(&CCity::SetUnderAt), 268},
      {"MarkTile", VtableIndex(&CCity::MarkTile), 287},
      {"GenerateTerrain", VtableIndex(&CCity::GenerateTerrain), 319},
      {"CreateLayers", VtableIndex(&CCity::CreateLayers), 325},
      {"GetStepDirection", VtableIndex(&CCity::GetStepDirection), 362},
      {"ZoneArea", VtableIndex(&CCity::ZoneArea), 375},
      {"LoadCityFile", VtableIndex(&CCity::LoadCityFile), 386},
      {"RotateMap", VtableIndex(&CCity::RotateMap), 400},
      {"GetChecksumTable", VtableIndex(&CCity::GetChecksumTable), 406},
      {"BuildTunnel", VtableIndex(&CCity::BuildTunnel), 410},
      {"NextHighwayStep", VtableIndex(&CCity::NextHighwayStep), 417},
  };
  for (const Anchor& a : anchors) EXPECT_EQ(a.index, Slot(a.slot)) << a.name;
}

}  // namespace
