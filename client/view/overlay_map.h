// A picture of the whole city, one pixel per map cell, in which one of the
// City Info window's map modes is drawn. Colours are palette indices.
#pragma once
#include <cstdint>

#include "client/view/surface.h"

class CCity;

enum OverlayMapMode : int {
  kOverlayStructures = 0,
  kOverlayZones,
  kOverlayRoads,
  kOverlayRails,
  kOverlayTraffic,
  kOverlayPower,
  kOverlayWaterSupply,
  kOverlayDensity,
  kOverlayGrowth,
  kOverlayCrime,
  kOverlayPolicePower,
  kOverlayPoliceDept,
  kOverlayPollution,
  kOverlayLandValue,
  kOverlayFirePower,
  kOverlayFireDept,
  kOverlaySchools,
  kOverlayColleges,
  kOverlayModeCount
};

class COverlayMap : public CDIBSurface {
 public:
  // The city is not owned; the City Info window passes the mirror city.
  COverlayMap(CCity* city, int width, int height, const PaletteQuad* colours);
  ~COverlayMap() override = default;

  // Redraws every pixel for the mode (0 to 17); any other mode leaves the
  // picture as it was. A city without layers draws nothing.
  void Draw(int mode);

  void DrawStructures();
  void DrawZones();
  void DrawRoads();
  void DrawRails();
  void DrawTraffic();
  void DrawPower();
  void DrawWater();
  void DrawPopDensity();
  void DrawGrowth();
  void DrawCrime();
  void DrawPolice();
  void DrawPollution();
  void DrawLandValue();
  void DrawFire();
  void DrawBuilding(uint8_t tileId);

 private:
  template <typename Rule>
  void Paint(Rule rule);
  uint8_t Background(int16_t x, int16_t y, bool growthMode = false) const;
  uint8_t TileColour(uint8_t tile, bool growthMode) const;
  uint8_t Level(uint8_t value, int16_t x, int16_t y) const;

  CCity* m_city;
};
