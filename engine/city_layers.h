// The one table of the city's map layers: the name of each one's shared
// block, its size, where the city keeps it and its place in the saved stream.
// Making, mapping and freeing the layers, the server's list of shared blocks
// and the stream's order of layers all follow it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/city.h"

struct CityLayerEntry {
  const char* blockName;  // the shared block's name; null: never shared
  size_t bytes;
  uint8_t* (*block)(CCity&);
  void (*attach)(CCity&, uint8_t*);
  int streamSlot;  // place in the stream's run of byte layers; -1: streamed apart or not at all
  bool onlyUnshared = false;  // a city whose layers are shared has none
};

namespace citylayers {
template <auto Member>
uint8_t* BlockOf(CCity& c) {
  return reinterpret_cast<uint8_t*>((c.*Member).Block());
}
template <auto Member>
void AttachTo(CCity& c, uint8_t* block) {
  using Cell = std::remove_pointer_t<std::remove_reference_t<decltype((c.*Member).rows[0])>>;
  (c.*Member).Attach(reinterpret_cast<Cell*>(block));
}
template <auto Member>
constexpr CityLayerEntry Entry(const char* name, int streamSlot, bool onlyUnshared = false) {
  using Layer = std::remove_reference_t<decltype(std::declval<CCity&>().*Member)>;
  return {name, Layer::kBytes, &BlockOf<Member>, &AttachTo<Member>, streamSlot, onlyUnshared};
}
}  // namespace citylayers

// In the order of the server's shared blocks; Extra and Thing last.
inline constexpr std::array<CityLayerEntry, 19> kCityLayers = {
    citylayers::Entry<&CCity::m_bits>("BitsMap", 8),
    citylayers::Entry<&CCity::m_traffic>("TrafficMap", 0),
    citylayers::Entry<&CCity::m_tmap>("TMap", -1),
    citylayers::Entry<&CCity::m_pollution>("PolluteMap", 1),
    citylayers::Entry<&CCity::m_landValue>("ValueMap", 2),
    citylayers::Entry<&CCity::m_crime>("crimeMap", 3),
    citylayers::Entry<&CCity::m_police>("PoliceMap", 4),
    citylayers::Entry<&CCity::m_fire>("FireMap", 5),
    citylayers::Entry<&CCity::m_popDensity>("popMap", 6),
    citylayers::Entry<&CCity::m_growth>("ROGMap", 7),
    citylayers::Entry<&CCity::m_altitude>("AltMap", -1),  // 16-bit words, streamed after the bytes
    citylayers::Entry<&CCity::m_tile>("BuildMap", 9),
    citylayers::Entry<&CCity::m_owner>("OwnerMap", 10),
    citylayers::Entry<&CCity::m_zone>("ZoneMap", 11),
    citylayers::Entry<&CCity::m_terrain>("TerrainMap", 12),
    citylayers::Entry<&CCity::m_under>("UnderMap", 13),
    citylayers::Entry<&CCity::m_textIndex>("TextMap", 14),
    citylayers::Entry<&CCity::m_extra>(nullptr, -1),
    citylayers::Entry<&CCity::m_thing>(nullptr, -1, true),  // the client program's alone
};
inline constexpr int kStreamedByteLayers = 15;
