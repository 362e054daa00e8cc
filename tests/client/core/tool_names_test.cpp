/*
 * Checks the tool name table against a full list indexed by tool id, including the ids without a
 * name and those out of range, and then checks that the named constants and the picture keys agree
 * with the same numbering.
 */
#include "client/core/tool_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The position is the id, so an entry added or dropped in the middle shifts every later name. Null
// marks an id without a name, and spellings are compared exactly as they stand.
const char* const kExpected[] = {
    nullptr,  // 0
    "Road", "Highway", "Tunnel", "Onramp", "Rail", "Wires", "Demolish", "Level", "Raise",
    "Lower", "Water", "Trees", "Buy Land", "Sell Land", "Light Residential",
    "Dense Residential", "Light Commercial", "Dense Commercial", "Light Industrial",
    "Dense Industrial", "Subways", "Pipes", "Air Port", "Sea Port", "Dezone", "Sub<->Rail",
    nullptr,  // 27
    "Police", "Fire", "School", "College", "Library", "Museum", "Small Park", "Large Park",
    "Zoo", "Stadium", "Marina", "Water Tower", "Water Pump", "Prison", "Commisioner's House",
    "Statue", "City Hall", "Dozidore Arcology", "Water Treatment", "Desalinization Plant",
    "Bus Station", "Rail Station", "Subway Station", "Hospital", "Coal Power", "Hydro Power",
    "Oil Power", "Gas Power", "Nuclear Power", "Wind Power", "Solar Power", "Microwave Power",
    "Fusion Power", "Forest Arcology", "Varad", "Launch Arcology",
    nullptr,  // 64
    "Tovar Llama Dome", "Query", "Sign", "Center",
};
static_assert(sizeof kExpected / sizeof kExpected[0] == kLastToolId + 1);

TEST(ToolNames, EveryIdHasItsName) {
  const ToolNameTable table;
  // Runs one id past the last, where the table must answer null.
  for (int32_t id = 0; id <= kLastToolId + 1; ++id) {
    const char* want = id <= kLastToolId ? kExpected[id] : nullptr;
    const char* got = table.GetToolName(id);
    if (want == nullptr) {
      EXPECT_EQ(got, nullptr) << id;
    } else {
      ASSERT_NE(got, nullptr) << id;
      EXPECT_STREQ(got, want) << id;
    }
  }
  EXPECT_EQ(table.GetToolName(-1), nullptr);
  EXPECT_EQ(table.GetToolName(100), nullptr);  // palette buttons are not tools
}

TEST(ToolNames, NamedIdsMatchTheirEntries) {
  const ToolNameTable table;
  EXPECT_STREQ(table.GetToolName(TOOL_LLAMA_DOME), "Tovar Llama Dome");
  EXPECT_STREQ(table.GetToolName(TOOL_SUB_TO_RAIL), "Sub<->Rail");
  EXPECT_STREQ(table.GetToolName(TOOL_CENTER), "Center");
  // The key is 1000 plus the tool id: 1 gives 1001 and 68 gives 1068.
  EXPECT_EQ(ToolPictureKey(TOOL_ROAD), 1001);
  EXPECT_EQ(ToolPictureKey(TOOL_CENTER), 1068);
}

}  // namespace
