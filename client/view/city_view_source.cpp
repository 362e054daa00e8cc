/*
 * Answers the view's questions from the city's own arrays, turning a missing city, a missing layer
 * or a cell off the map into 0 or an empty rectangle.
 */
#include "client/view/city_view_source.h"

#include "engine/city.h"

// A city without layers reads as flat, empty land.
uint16_t CityViewSource::GetAltitudeWord(int32_t mx, int32_t my) const {
  uint16_t** rows = m_city ? m_city->GetAltitudeRows() : nullptr;
  // The first row is tested too, since a row table can exist without cells.
  if (!rows || !rows[0] || !IsOnMap(mx, my)) return 0;
  return rows[mx][my];
}

uint8_t CityViewSource::GetTileId(int32_t mx, int32_t my) const {
  uint8_t** rows = m_city ? m_city->GetTileRows() : nullptr;
  if (!rows || !rows[0] || !IsOnMap(mx, my)) return 0;
  return m_city->GetTileId(static_cast<int16_t>(mx), static_cast<int16_t>(my));
}

ViewRect CityViewSource::GetChangedCellsRect() const {
  if (!m_city) return {};
  const int32_t* r = m_city->m_changedRect;
  return {r[0], r[1], r[2], r[3]};
}
