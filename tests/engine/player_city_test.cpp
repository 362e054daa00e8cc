/*
 * Checks the two player calls that depend on a city. A tile's owner goes from the city's owner
 * number through the list's number map to a player, and needs SetCity first; the misses tried here
 * end at the built-in player. Citizen demand reads the city's edge link count.
 */
#include <gtest/gtest.h>

#include "engine/city.h"
#include "engine/player.h"
#include "engine/player_list.h"

namespace {

TEST(PlayerListWithCity, TileOwnerIsTheMappedPlayerOrTheBuiltInOne) {
  CCity city;
  ASSERT_EQ(city.CreateLayers(), 1);
  PlayerList list;
  auto* p = new CPlayer(2);
  list.AddPlayer(p);
  list.MapPlayerNumber(2, p);
  city.SetOwner(5, 9, 2);
  city.SetOwner(6, 9, 3);  // a number no player has

  EXPECT_EQ(list.GetTileOwner(5, 9), list.GetServerPlayer()) << "no city yet";
  list.SetCity(&city);
  EXPECT_EQ(list.GetTileOwner(5, 9), p);
  EXPECT_EQ(list.GetTileOwner(9, 5), list.GetServerPlayer());
  EXPECT_EQ(list.GetTileOwner(6, 9), list.GetServerPlayer());
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{128, 0}, std::pair{0, 128}, std::pair{0, -40000}})
    EXPECT_EQ(list.GetTileOwner(x, y), list.GetServerPlayer()) << x << "," << y;
}

TEST(PlayerWithCity, CitizenDemandCountsTheCitysEdgeLinks) {
  CCity city;
  CPlayer p;
  p.SetPopulation(10000);
  p.SetBudgetFieldA(10, 200);
  p.SetBuildingCount(210, 9), p.SetBuildingCount(216, 16), p.SetBuildingCount(211, 9);
  p.SetBuildingCount(209, 9), p.SetBuildingCount(214, 9);
  p.SetHistory(9, 0, 5);
  p.SetBudgetFieldA(2, 50000);  // industry wants a port unless 5 links serve it
  city.m_nEdgeLinkCount[0] = 4;
  EXPECT_EQ(p.GetCitizenDemand(&city), 1);
  city.m_nEdgeLinkCount[0] = 5;
  EXPECT_EQ(p.GetCitizenDemand(&city), -1);
  // No city acts like too few links: the port is wanted again, although the city above now has the
  // 5 that satisfy it.
  EXPECT_EQ(p.GetCitizenDemand(nullptr), 1);
}

}  // namespace
