/*
 * Checks the verdict CheckCommand gives on a message type and its raw bytes: drop it, execute it,
 * or execute it and relay it. A table of named cases feeds one parameterized test, with bodies put
 * together field by field so that a single value, length or count can be made wrong. Many rows
 * come in pairs on either side of a limit. Separate tests cover the set of relayed type numbers
 * and a body pointer that is null.
 */
#include "server/command_check.h"

#include <gtest/gtest.h>

#include "net/message_types.h"
#include "tests/server/support/command_bodies.h"

namespace {

using hosttest::Body;
using hosttest::BundleBody;
using hosttest::ContractBody;
using hosttest::PointsBody;
using hosttest::RectBody;

// One row of the table. The name appears in failure texts and also becomes the gtest name, so two
// names must still differ once their spaces have turned into underscores.
struct CheckCase {
  const char* name;
  // A plain number rather than a named constant, so that rows can also try types such as 117 and
  // 126.
  uint32_t type;
  std::vector<uint8_t> body;
  CommandUse expected;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CommandCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CommandCheckTest, Verdict) {
  const CheckCase& c = GetParam();
  // The length comes from the vector itself, so short and long rows differ from good ones only in
  // what was put into the body.
  const CommandCheck check = CheckCommand(c.type, c.body.data(), uint32_t(c.body.size()));
  EXPECT_EQ(check.use, c.expected) << c.name << ": " << check.reason;
}

const CommandUse kDrop = CommandUse::kDrop;
const CommandUse kRelay = CommandUse::kExecuteAndRelay;
const CommandUse kLocal = CommandUse::kExecute;

// The text goes into a field of 24: "Main Street" leaves room for its closing zero, while 24
// letters fill the field and must be dropped.
std::vector<uint8_t> Label(const std::string& text) { return Body().I32(5).I16(3).I16(4).Text(text, 24); }
// Gives 4 + 5 * 2 = 14 bytes. The "bridge long body" row builds 4 + 2 + 2 + 8 = 16 by hand and is
// dropped for its length.
std::vector<uint8_t> Bridge(uint16_t kind, uint16_t direction, uint16_t span) {
  return Body().I32(100).I16(10).I16(10).I16(int16_t(kind)).I16(int16_t(direction)).I16(int16_t(span));
}

// Limits are tried from both sides: coordinate 127 passes and 128 does not, level 31 passes and 32
// does not, 50 bonds pass and 51 do not. Costs are bounded in both directions, so a huge refund is
// dropped like a huge price. A count of zero is allowed for points and for bundles. A bundle
// stands or falls as a whole: one bad record drops it, as does a bundle inside it. In "bundle
// record past end" the record claims 9 bytes where 4 + 2 + 2 = 8 follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandCheckTest,
    testing::Values(
        CheckCase{"road", MSG_ADD_ROAD, RectBody(50, 1, 1, 5, 1), kRelay},
        // An edit's stated cost is not the price: its sign does not count.
        CheckCase{"road negative cost", MSG_ADD_ROAD, RectBody(-1, 1, 1, 5, 1), kRelay},
        CheckCase{"sale with its refund", MSG_SELL_LAND, RectBody(-4000, 1, 1, 5, 1), kRelay},
        CheckCase{"road huge cost", MSG_ADD_ROAD, RectBody(kMaxCommandCost + 1, 1, 1, 5, 1), kDrop},
        CheckCase{"sale huge refund", MSG_SELL_LAND, RectBody(-kMaxCommandCost - 1, 1, 1, 5, 1), kDrop},
        CheckCase{"road off the map", MSG_ADD_ROAD, RectBody(50, 1, 1, 128, 1), kDrop},
        CheckCase{"road negative coordinate", MSG_ADD_ROAD, RectBody(50, -1, 1, 5, 1), kDrop},
        CheckCase{"road short", MSG_ADD_ROAD, Body().I32(50).I16(1).I16(1).I16(5), kDrop},
        CheckCase{"buy land", MSG_BUY_LAND, RectBody(0, 0, 0, 127, 127), kRelay},
        CheckCase{"demolish one point", MSG_DEMOLISH, PointsBody(10, 1, 0, {{4, 4}}), kRelay},
        CheckCase{"demolish no points", MSG_DEMOLISH, PointsBody(10, 0, 0, {}), kRelay},
        CheckCase{"demolish count past body", MSG_DEMOLISH, PointsBody(10, 2, 0, {{4, 4}}), kDrop},
        CheckCase{"demolish negative count", MSG_DEMOLISH, PointsBody(10, -1, 0, {{4, 4}}), kDrop},
        CheckCase{"demolish huge count", MSG_DEMOLISH, PointsBody(10, kMaxCommandPoints + 1, 0, {}), kDrop},
        CheckCase{"raise point off map", MSG_RAISE_LAND, PointsBody(10, 1, 0, {{4, 200}}), kDrop},
        CheckCase{"level to 31", MSG_LEVEL_LAND, PointsBody(10, 1, 31, {{4, 4}}), kRelay},
        CheckCase{"level to 32", MSG_LEVEL_LAND, PointsBody(10, 1, 32, {{4, 4}}), kDrop},
        CheckCase{"water", MSG_ADD_WATER, Body().I32(1).I16(127).I16(0), kRelay},
        CheckCase{"trees off map", MSG_ADD_TREES, Body().I32(1).I16(3).I16(128), kDrop},
        CheckCase{"label", MSG_ADD_LABEL, Label("Main Street"), kRelay},
        CheckCase{"label not terminated", MSG_ADD_LABEL, Label(std::string(24, 'x')), kDrop},
        CheckCase{"bridge", MSG_ADD_BRIDGE, Bridge(4, 1, 6), kRelay},
        CheckCase{"bridge long body", MSG_ADD_BRIDGE, Body().I32(100).I16(1).I16(1).Zeros(8), kDrop},
        CheckCase{"bridge bad direction", MSG_ADD_BRIDGE, Bridge(4, 4, 6), kDrop},
        CheckCase{"bridge unknown kind", MSG_ADD_BRIDGE, Bridge(128, 1, 6), kDrop},
        CheckCase{"budget", MSG_SET_BUDGET, hosttest::BudgetBody(50), kRelay},
        CheckCase{"budget too many bonds", MSG_SET_BUDGET, hosttest::BudgetBody(51), kDrop},
        CheckCase{"budget long", MSG_SET_BUDGET, Body(hosttest::BudgetBody(1)).Zeros(1), kDrop},
        CheckCase{"contract", MSG_PROPOSE_CONTRACT, ContractBody(1, 2, 0, 2, 7, 500), kRelay},
        CheckCase{"contract with itself", MSG_ACCEPT_CONTRACT, ContractBody(1, 2, 0, 1, 7, 500), kDrop},
        CheckCase{"contract kind 1", MSG_ACCEPT_CONTRACT, ContractBody(1, 1, 0, 2, 7, 500), kDrop},
        CheckCase{"contract negative amount", MSG_TERMINATE_CONTRACT, ContractBody(1, 2, 0, 2, 7, -1), kDrop},
        CheckCase{"contract player 5", MSG_REFUSE_CONTRACT, ContractBody(1, 2, 0, 5, 7, 1), kDrop},
        CheckCase{"transfer", MSG_TRANSFER_FUNDS, Body().U32(1).U32(2).I32(100), kRelay},
        CheckCase{"transfer zero", MSG_TRANSFER_FUNDS, Body().U32(1).U32(2).I32(0), kDrop},
        CheckCase{"transfer to self", MSG_TRANSFER_FUNDS, Body().U32(2).U32(2).I32(10), kDrop},
        CheckCase{"disaster", MSG_DISASTER, Body().U32(1).Zeros(12), kRelay},
        CheckCase{"ballot", MSG_CAST_VOTE, Body().U32(5), kLocal},
        CheckCase{"proposal short", MSG_PROPOSE_ORDINANCES, Body().U8(1), kDrop},
        CheckCase{"logout", MSG_LOGOUT, Body().U32(1).U32(0), kLocal},
        CheckCase{"login", MSG_LOGIN, hosttest::LoginBody("Ann"), kLocal},
        CheckCase{"login unterminated", MSG_LOGIN, Body().Text(std::string(256, 'a'), 256).U32(0), kDrop},
        CheckCase{"type 117", 117, Body().U32(0), kDrop},
        CheckCase{"type 126", 126, Body().U32(0), kDrop},
        CheckCase{"chat is not a command", MSG_CHAT_LINE, Body().U32(1).U32(0xFFFFFFFF).U8(0), kDrop},
        CheckCase{"bundle", MSG_COMMAND_BUNDLE,
                  BundleBody({{MSG_ADD_ROAD, 7, RectBody(5, 1, 1, 2, 1)}, {MSG_CAST_VOTE, 8, Body().U32(1)}}),
                  kRelay},
        CheckCase{"empty bundle", MSG_COMMAND_BUNDLE, BundleBody({}), kRelay},
        CheckCase{"bundle with a bad record", MSG_COMMAND_BUNDLE,
                  BundleBody({{MSG_ADD_ROAD, 7, RectBody(5, 1, 1, 2, 1)}, {MSG_ADD_ROAD, 8, RectBody(5, 1, 1, 128, 1)}}),
                  kDrop},
        CheckCase{"nested bundle", MSG_COMMAND_BUNDLE,
                  BundleBody({{MSG_COMMAND_BUNDLE, 7, BundleBody({})}}), kDrop},
        CheckCase{"bundle record past end", MSG_COMMAND_BUNDLE,
                  Body().U32(1).U32(MSG_ADD_WATER).U32(1).U32(9).I32(1).I16(1).I16(1), kDrop},
        CheckCase{"bundle count too high", MSG_COMMAND_BUNDLE,
                  Body().U32(1000).U32(MSG_ADD_WATER).U32(1).U32(8).I32(1).I16(1).I16(1), kDrop}),
    [](const testing::TestParamInfo<CheckCase>& info) {
      // gtest takes only letters, digits and underscores in parameter names: "level to 31" becomes
      // "level_to_31".
      std::string name = info.param.name;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(CommandCheckTest, RelayedTypesAreThePlayerCommands) {
  // Written as numbers rather than MSG_ names, so the test pins the values themselves.
  for (uint32_t t : {100u, 116u, 118u, 119u, 123u, 124u, 127u, 128u, 129u, 137u, 138u, 140u, 144u}) {
    EXPECT_TRUE(IsRelayedCommandType(t)) << t;
  }
  // Several of these lie between relayed numbers, such as 117 between 116 and 118 or 139 between
  // 138 and 140, so a simple range test in IsRelayedCommandType would fail here.
  for (uint32_t t : {1u, 2u, 33u, 117u, 120u, 126u, 131u, 132u, 139u, 141u, 142u, 143u, 200u}) {
    EXPECT_FALSE(IsRelayedCommandType(t)) << t;
  }
}

TEST(CommandCheckTest, NullBodyIsDropped) {
  // The length claims 14 bytes that do not exist, so the pointer has to be looked at before any
  // field is read.
  EXPECT_FALSE(CheckCommand(MSG_ADD_ROAD, nullptr, 14).Passed());
}

}  // namespace
