// The view's reads of a city model: its altitude words, tile ids and the
// rectangle of cells changed since the view last took them.
#pragma once
#include "client/view/city_view_state.h"

class CCity;

class CityViewSource : public IViewCity {
 public:
  explicit CityViewSource(CCity* city) : m_city(city) {}

  uint16_t GetAltitudeWord(int32_t mx, int32_t my) const override;
  uint8_t GetTileId(int32_t mx, int32_t my) const override;
  ViewRect GetChangedCellsRect() const override;

 private:
  CCity* m_city;  // not owned
};
