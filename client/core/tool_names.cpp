/*
 * Translates tool ids into the names shown on the status line. A constant table pairs each id with
 * its text, the ToolNameTable constructor copies the pairs into a lookup container, and
 * GetToolName answers from that copy.
 */
#include "client/core/tool_names.h"

#include <utility>

namespace {

// One row of the table; name points to a string literal, so it needs no owner.
struct ToolName {
  int32_t id;
  const char* name;
};

// Spelling as the status line has always shown it.
constexpr ToolName kToolNames[] = {
    {TOOL_ROAD, "Road"},
    {TOOL_HIGHWAY, "Highway"},
    {TOOL_TUNNEL, "Tunnel"},
    {TOOL_ONRAMP, "Onramp"},
    {TOOL_RAIL, "Rail"},
    {TOOL_WIRES, "Wires"},
    {TOOL_DEMOLISH, "Demolish"},
    {TOOL_LEVEL, "Level"},
    {TOOL_RAISE, "Raise"},
    {TOOL_LOWER, "Lower"},
    {TOOL_WATER, "Water"},
    {TOOL_TREES, "Trees"},
    {TOOL_BUY_LAND, "Buy Land"},
    {TOOL_SELL_LAND, "Sell Land"},
    {TOOL_LIGHT_RESIDENTIAL, "Light Residential"},
    {TOOL_DENSE_RESIDENTIAL, "Dense Residential"},
    {TOOL_LIGHT_COMMERCIAL, "Light Commercial"},
    {TOOL_DENSE_COMMERCIAL, "Dense Commercial"},
    {TOOL_LIGHT_INDUSTRIAL, "Light Industrial"},
    {TOOL_DENSE_INDUSTRIAL, "Dense Industrial"},
    {TOOL_SUBWAYS, "Subways"},
    {TOOL_PIPES, "Pipes"},
    {TOOL_AIR_PORT, "Air Port"},
    {TOOL_SEA_PORT, "Sea Port"},
    {TOOL_DEZONE, "Dezone"},
    {TOOL_SUB_TO_RAIL, "Sub<->Rail"},
    {TOOL_POLICE, "Police"},
    {TOOL_FIRE, "Fire"},
    {TOOL_SCHOOL, "School"},
    {TOOL_COLLEGE, "College"},
    {TOOL_LIBRARY, "Library"},
    {TOOL_MUSEUM, "Museum"},
    {TOOL_SMALL_PARK, "Small Park"},
    {TOOL_LARGE_PARK, "Large Park"},
    {TOOL_ZOO, "Zoo"},
    {TOOL_STADIUM, "Stadium"},
    {TOOL_MARINA, "Marina"},
    {TOOL_WATER_TOWER, "Water Tower"},
    {TOOL_WATER_PUMP, "Water Pump"},
    {TOOL_PRISON, "Prison"},
    {TOOL_COMMISSIONERS_HOUSE, "Commisioner's House"},
    {TOOL_STATUE, "Statue"},
    {TOOL_CITY_HALL, "City Hall"},
    {TOOL_DOZIDORE_ARCOLOGY, "Dozidore Arcology"},
    {TOOL_WATER_TREATMENT, "Water Treatment"},
    {TOOL_DESALINIZATION_PLANT, "Desalinization Plant"},
    {TOOL_BUS_STATION, "Bus Station"},
    {TOOL_RAIL_STATION, "Rail Station"},
    {TOOL_SUBWAY_STATION, "Subway Station"},
    {TOOL_HOSPITAL, "Hospital"},
    {TOOL_COAL_POWER, "Coal Power"},
    {TOOL_HYDRO_POWER, "Hydro Power"},
    {TOOL_OIL_POWER, "Oil Power"},
    {TOOL_GAS_POWER, "Gas Power"},
    {TOOL_NUCLEAR_POWER, "Nuclear Power"},
    {TOOL_WIND_POWER, "Wind Power"},
    {TOOL_SOLAR_POWER, "Solar Power"},
    {TOOL_MICROWAVE_POWER, "Microwave Power"},
    {TOOL_FUSION_POWER, "Fusion Power"},
    {TOOL_FOREST_ARCOLOGY, "Forest Arcology"},
    {TOOL_VARAD, "Varad"},
    {TOOL_LAUNCH_ARCOLOGY, "Launch Arcology"},
    {TOOL_LLAMA_DOME, "Tovar Llama Dome"},
    {TOOL_QUERY, "Query"},
    {TOOL_SIGN, "Sign"},
    {TOOL_CENTER, "Center"},
};

}  // namespace

ToolNameTable::ToolNameTable() {
  // A new tool needs only a new row above, since every row is copied here. Ids should be unique:
  // for a map, emplace keeps the entry it already has, so the first of two rows with the same id
  // would win.
  for (const ToolName& t : kToolNames) m_names.emplace(t.id, t.name);
}

// Returns null for an id without a row, so callers must test the result before printing it. The
// pointer refers to text held by this table and must not be used after the table is destroyed.
const char* ToolNameTable::GetToolName(int32_t id) const {
  // Uses find because the method is const and an unknown id must not add an entry.
  const auto it = m_names.find(id);
  return it == m_names.end() ? nullptr : it->second.c_str();
}
