// The identities of the tools and placeable buildings: the command id of a
// palette menu item, the case of the controller's tool selection and, plus
// 1000, the key of the tool's picture. 27 and 64 are unused.
#pragma once
#include <cstdint>
#include <map>
#include <string>

enum ToolId : int32_t {
  TOOL_ROAD = 1,
  TOOL_HIGHWAY = 2,
  TOOL_TUNNEL = 3,
  TOOL_ONRAMP = 4,
  TOOL_RAIL = 5,
  TOOL_WIRES = 6,
  TOOL_DEMOLISH = 7,
  TOOL_LEVEL = 8,
  TOOL_RAISE = 9,
  TOOL_LOWER = 10,
  TOOL_WATER = 11,
  TOOL_TREES = 12,
  TOOL_BUY_LAND = 13,
  TOOL_SELL_LAND = 14,
  TOOL_LIGHT_RESIDENTIAL = 15,
  TOOL_DENSE_RESIDENTIAL = 16,
  TOOL_LIGHT_COMMERCIAL = 17,
  TOOL_DENSE_COMMERCIAL = 18,
  TOOL_LIGHT_INDUSTRIAL = 19,
  TOOL_DENSE_INDUSTRIAL = 20,
  TOOL_SUBWAYS = 21,
  TOOL_PIPES = 22,
  TOOL_AIR_PORT = 23,
  TOOL_SEA_PORT = 24,
  TOOL_DEZONE = 25,
  TOOL_SUB_TO_RAIL = 26,
  TOOL_POLICE = 28,
  TOOL_FIRE = 29,
  TOOL_SCHOOL = 30,
  TOOL_COLLEGE = 31,
  TOOL_LIBRARY = 32,
  TOOL_MUSEUM = 33,
  TOOL_SMALL_PARK = 34,
  TOOL_LARGE_PARK = 35,
  TOOL_ZOO = 36,
  TOOL_STADIUM = 37,
  TOOL_MARINA = 38,
  TOOL_WATER_TOWER = 39,
  TOOL_WATER_PUMP = 40,
  TOOL_PRISON = 41,
  TOOL_COMMISSIONERS_HOUSE = 42,
  TOOL_STATUE = 43,
  TOOL_CITY_HALL = 44,
  TOOL_DOZIDORE_ARCOLOGY = 45,
  TOOL_WATER_TREATMENT = 46,
  TOOL_DESALINIZATION_PLANT = 47,
  TOOL_BUS_STATION = 48,
  TOOL_RAIL_STATION = 49,
  TOOL_SUBWAY_STATION = 50,
  TOOL_HOSPITAL = 51,
  TOOL_COAL_POWER = 52,
  TOOL_HYDRO_POWER = 53,
  TOOL_OIL_POWER = 54,
  TOOL_GAS_POWER = 55,
  TOOL_NUCLEAR_POWER = 56,
  TOOL_WIND_POWER = 57,
  TOOL_SOLAR_POWER = 58,
  TOOL_MICROWAVE_POWER = 59,
  TOOL_FUSION_POWER = 60,
  TOOL_FOREST_ARCOLOGY = 61,
  TOOL_VARAD = 62,
  TOOL_LAUNCH_ARCOLOGY = 63,
  TOOL_LLAMA_DOME = 65,
  TOOL_QUERY = 66,
  TOOL_SIGN = 67,
  TOOL_CENTER = 68,
};

constexpr int32_t kFirstToolId = TOOL_ROAD;
constexpr int32_t kLastToolId = TOOL_CENTER;

// Key of a tool's picture (and of every palette button: 1000 + command id).
constexpr int32_t ToolPictureKey(int32_t commandId) { return 1000 + commandId; }

// The status-line name of every tool, kept by the game controller for its
// whole life. Names never change once built.
class ToolNameTable {
 public:
  ToolNameTable();
  // The stored name, or null for an id without a tool (27, 64, outside 1..68).
  const char* GetToolName(int32_t id) const;
  const std::map<int32_t, std::string>& Entries() const { return m_names; }

 private:
  std::map<int32_t, std::string> m_names;
};
