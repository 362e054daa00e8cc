// Band checksums: twelve layers cut into bands with a one-byte sum each, so
// that copies of a city can be compared and repaired band by band.
#include <cstring>

#include "engine/city.h"

// Sums the map layers band by band and compares the sums with a table received from another copy.
// BandLayer turns a layer number into its memory block. VerifyBandChecksums refreshes this city's
// table through ComputeChecksums and lists the layer and band pairs that differ, and ApplyMapBand
// overwrites 256 bytes of a layer with received data.
uint8_t* CCity::BandLayer(int map) {
  switch (map) {
    case 0: return m_traffic.Block();
    case 1: return m_pollution.Block();
    case 2: return m_landValue.Block();
    case 3: return m_crime.Block();
    case 4: return m_popDensity.Block();
    case 5: return m_growth.Block();
    case 6: return m_bits.Block();
    case 7: return m_tile.Block();
    case 8: return m_owner.Block();
    case 9: return m_zone.Block();
    case 10: return m_under.Block();
    case 11: return reinterpret_cast<uint8_t*>(m_altitude.Block());
    default: return nullptr;
  }
}

uint8_t* CCity::GetChecksumTable() { return m_pChecksums; }

uint8_t* CCity::ComputeBandChecksum(const uint8_t* data, int32_t width, int32_t height, int32_t elementSize,
                                    int32_t bands, uint8_t* output) {
  if (!data || !output || bands <= 0) return output;
  const int32_t length = width * height * elementSize;
  // The division rounds down, so bytes left over after the last full band are not summed.
  const int32_t size = length / bands;
  for (int32_t b = 0; b < bands; ++b) {
    uint8_t sum = 0;
    // The weight is the byte's index in the whole layer, modulo 256.
    for (int32_t i = b * size; i < (b + 1) * size; ++i) sum = static_cast<uint8_t>(sum + data[i] * (i & 0xFF));
    output[b] = sum;
  }
  return output;
}

void CCity::ComputeChecksums() {
  if (!m_pChecksums || !HasLayers()) return;
  struct Geometry {
    int width;
    int element;
  };
  // Width and bytes per element for layers 0 to 11. With 64 bands, a 128x128 layer of single bytes
  // has 256 bytes a band, and the two-byte altitude layer has 512.
  static constexpr Geometry kGeometry[kBandMaps] = {{64, 1}, {64, 1}, {64, 1}, {64, 1},   {32, 1},   {32, 1},
                                                     {128, 1}, {128, 1}, {128, 1}, {128, 1}, {128, 1}, {128, 2}};
  for (int map = 0; map < kBandMaps; ++map) {
    const Geometry& g = kGeometry[map];
    ComputeBandChecksum(BandLayer(map), g.width, g.width, g.element, kBandMapTable[map].bands,
                        m_pChecksums + kBandMapTable[map].tableEntry);
  }
}

// Null means there is no list to fill. Without a received table or an own table the list comes
// back empty, which looks the same as no differences.
BandList* CCity::VerifyBandChecksums(const uint8_t* received) {
  if (!m_pValidation) return nullptr;
  m_pValidation->count = 0;
  if (!received || !m_pChecksums) return m_pValidation;
  ComputeChecksums();
  uint32_t n = 0;
  auto compare = [&](int map, int band) {
    // Both tables share one layout: a layer's first entry plus the band number.
    const int entry = kBandMapTable[map].tableEntry + band;
    if (m_pChecksums[entry] == received[entry]) return;
    m_pValidation->pairs[n][0] = static_cast<uint8_t>(map);
    m_pValidation->pairs[n][1] = static_cast<uint8_t>(band);
    ++n;
  };
  // The most telling layers first.
  for (int b = 0; b < 64; ++b) {
    compare(7, b);
    compare(6, b);
    compare(9, b);
    compare(11, b);
  }
  for (int b = 0; b < 16; ++b) {
    compare(0, b);
    compare(1, b);
  }
  for (int b = 0; b < 64; ++b) {
    compare(8, b);
    compare(10, b);
  }
  for (int b = 0; b < 16; ++b) {
    compare(2, b);
    compare(3, b);
  }
  for (int b = 0; b < 4; ++b) {
    compare(4, b);
    compare(5, b);
  }
  m_pValidation->count = n;
  return m_pValidation;
}

bool CCity::ApplyMapBand(const uint8_t* body, size_t length) {
  if (!body || length < 258 || !HasLayers()) return false;
  const uint8_t map = body[0];
  const uint8_t band = body[1];
  // Number 12 stands for the second half of an altitude band, so it is checked against layer 11.
  // Map 12, band 3 starts at 3 * 512 + 256 = 1792.
  if (map > 12 || band >= kBandMapTable[map == 12 ? 11 : map].bands) return false;
  uint8_t* target = map < 11 ? BandLayer(map) + band * 256 : BandLayer(11) + band * 512 + (map == 12 ? 256 : 0);
  std::memcpy(target, body + 2, 256);
  return true;
}
