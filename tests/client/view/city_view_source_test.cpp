/*
 * Checks that CityViewSource hands a CCity's altitude words, tile ids and changed rectangle on to
 * the view code, and answers zeros when the city has no layers or the pointer is null.
 */
#include "client/view/city_view_source.h"

#include <gtest/gtest.h>

#include "engine/city.h"

namespace {

TEST(CityViewSource, ReadsTheCityModel) {
  CCity city;
  ASSERT_NE(city.CreateLayers(), 0);
  city.SetAltitudeWord(127, 0, 3 | (5 << 5));  // land 3 under water 5
  city.SetTile(127, 0, 150);
  city.m_changedRect[0] = 4;
  city.m_changedRect[1] = 5;
  city.m_changedRect[2] = 6;
  city.m_changedRect[3] = 7;

  const CityViewSource source(&city);
  EXPECT_EQ(source.GetTileId(127, 0), 150);
  EXPECT_EQ(source.GetChangedCellsRect(), (ViewRect{4, 5, 6, 7}));

  CityViewState view;
  view.SetCity(&source);
  view.SetRotation(1);
  EXPECT_EQ(view.GetCellHeight(0, 0), 5);  // view (0,0) shows map (127,0)
  // Underground the land height counts, not the water surface, so the same word (3 + 160 = 163)
  // gives 3.
  view.undergroundLayer = true;
  EXPECT_EQ(view.GetCellHeight(0, 0), 3);
  city.FreeLayers();
}

TEST(CityViewSource, CityWithoutLayersIsFlatAndEmpty) {
  CCity city;
  const CityViewSource source(&city);
  EXPECT_EQ(source.GetAltitudeWord(3, 3), 0);
  EXPECT_EQ(source.GetTileId(3, 3), 0);
  const CityViewSource none(nullptr);
  EXPECT_EQ(none.GetAltitudeWord(0, 0), 0);
  EXPECT_EQ(none.GetChangedCellsRect(), ViewRect{});
}

}  // namespace
