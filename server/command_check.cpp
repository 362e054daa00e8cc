/*
 * Decides what becomes of a command body before it is acted on. CheckCommand finds the type's
 * minimum length, tests the cost and the rectangle or point list that groups of types share, then
 * the fields peculiar to the type; the first failed test ends it with a reason. Reads at fixed
 * offsets rely on the length test having come first. A bundle is taken apart and its records go
 * back through CheckCommand. No state is kept between calls.
 */
#include "server/command_check.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/command_bundle.h"
#include "net/message_types.h"

namespace {

// Land commands hold the cost at 0, the point count at 4, a 16-bit value at 8 and then 4 bytes per
// point.
constexpr uint32_t kPointsOffset = 10;
// The text takes bytes 8 to 31 of the body: at most 23 characters and the closing zero.
constexpr uint32_t kLabelTextOffset = 8;
constexpr uint32_t kLabelBodySize = 32;
constexpr uint32_t kBridgeBodySize = 14;
constexpr uint32_t kBondCountOffset = 278;

CommandCheck Drop(const char* why) { return CommandCheck{CommandUse::kDrop, why}; }

bool OnMap(int32_t x, int32_t y) { return x >= 0 && x < 128 && y >= 0 && y < 128; }

// A point is two signed 16-bit values, x then y, so a negative coordinate stays negative and is
// refused.
bool PointOnMap(const uint8_t* p) { return OnMap(bytes::LoadLE16s(p), bytes::LoadLE16s(p + 2)); }

// Bodies with a rectangle x1, y1, x2, y2 at 4..11.
bool RectOnMap(const uint8_t* body) { return PointOnMap(body + 4) && PointOnMap(body + 8); }

// The 14-byte minimum of these types covers the rectangle. MSG_ADD_BRIDGE has the same minimum but
// another layout, so it is left out here and checked on its own.
bool IsRectType(uint32_t type) {
  switch (type) {
    case MSG_BUY_LAND:
    case MSG_SELL_LAND:
    case MSG_ADD_PIPE:
    case MSG_ADD_ROAD:
    case MSG_ADD_HIWAY:
    case MSG_ADD_RAIL:
    case MSG_ADD_SUBWAY:
    case MSG_ADD_WIRE:
    case MSG_ZONE_AREA:
      return true;
    default:
      return false;
  }
}

// Relies on the numbering of the message types: whatever is numbered between these two is read as
// a point list.
bool IsPointListType(uint32_t type) { return type >= MSG_DEMOLISH && type <= MSG_LOWER_LAND; }

bool IsContractType(uint32_t type) {
  return type == MSG_PROPOSE_CONTRACT || type == MSG_ACCEPT_CONTRACT || type == MSG_TERMINATE_CONTRACT ||
         type == MSG_REFUSE_CONTRACT;
}

// A contract record: cost, then two terms {u8 player, u8 spare, i16 kind, i32 amount}.
bool ContractTermsValid(const uint8_t* body) {
  const uint8_t a = body[4];
  const uint8_t b = body[12];
  if (a < 1 || a > 4 || b < 1 || b > 4 || a == b) return false;
  // The terms start at 4 and 12 and take 8 bytes each, ending exactly at the 20 bytes that
  // CheckCommand demands before it calls this.
  for (const uint8_t* term : {body + 4, body + 12}) {
    const int16_t kind = bytes::LoadLE16s(term + 2);
    if (kind < 2 || kind > 7) return false;
    if (bytes::LoadLE32s(term + 4) < 0) return false;
  }
  return true;
}

// One bad record drops the whole bundle. Refusing a nested bundle before its record reaches
// CheckCommand keeps the recursion between the two functions one level deep.
CommandCheck CheckBundle(const uint8_t* body, uint32_t length) {
  std::vector<BundleRecord> records;
  if (ParseCommandBundle(body, length, &records) != 1) return Drop("malformed bundle");
  for (const BundleRecord& r : records) {
    if (r.type == MSG_COMMAND_BUNDLE) return Drop("nested bundle");
    if (r.type == MSG_LOGIN) return Drop("login inside a bundle");
    if (!CheckCommand(r.type, r.body, r.length).Passed()) return Drop("bad record in bundle");
  }
  return CommandCheck{CommandUse::kExecuteAndRelay, ""};
}

}  // namespace

// This is also the list of accepted types, since CheckCommand drops a type that gets 0. The length
// given for a new type must cover the fields CheckCommand reads from it without a further length
// test.
uint32_t MinimumCommandLength(uint32_t type) {
  switch (type) {
    case MSG_LOGIN: return kLoginBodySize;
    case MSG_LOGOUT: return 8;
    case MSG_ADD_BUILDING: return 14;
    case MSG_BUY_LAND:
    case MSG_SELL_LAND:
    case MSG_ADD_PIPE:
    case MSG_ADD_ROAD:
    case MSG_ADD_BRIDGE:
    case MSG_ADD_HIWAY:
    case MSG_ADD_RAIL:
    case MSG_ADD_SUBWAY:
    case MSG_ADD_WIRE:
    case MSG_ZONE_AREA: return 14;
    case MSG_DEMOLISH:
    case MSG_LEVEL_LAND:
    case MSG_RAISE_LAND:
    // Just the fixed part; CheckCommand measures the points themselves against the count.
    case MSG_LOWER_LAND: return kPointsOffset;
    case MSG_ADD_WATER:
    case MSG_ADD_TREES:
    case MSG_ADD_TUNNEL:
    case MSG_ADD_ON_RAMP: return 8;
    case MSG_ADD_LABEL: return kLabelBodySize;
    case MSG_SET_BUDGET: return kSetBudgetBodySize;
    case MSG_PROPOSE_CONTRACT:
    case MSG_ACCEPT_CONTRACT:
    case MSG_TERMINATE_CONTRACT:
    case MSG_REFUSE_CONTRACT: return 20;
    case MSG_PROPOSE_ORDINANCES:
    case MSG_CAST_VOTE: return 4;
    case MSG_DISASTER: return 16;
    case MSG_TRANSFER_FUNDS: return 12;
    case MSG_COMMAND_BUNDLE: return 4;
    default: return 0;
  }
}

// A type numbered from MSG_ADD_BUILDING to MSG_ADD_SUBWAY counts as relayed without being listed,
// so inserting one there changes the answer.
bool IsRelayedCommandType(uint32_t type) {
  if (type >= MSG_ADD_BUILDING && type <= MSG_ADD_SUBWAY) return true;
  switch (type) {
    case MSG_ADD_WIRE:
    case MSG_ADD_LABEL:
    case MSG_SET_BUDGET:
    case MSG_ZONE_AREA:
    case MSG_PROPOSE_CONTRACT:
    case MSG_ACCEPT_CONTRACT:
    case MSG_TERMINATE_CONTRACT:
    case MSG_DISASTER:
    case MSG_TRANSFER_FUNDS:
    case MSG_REFUSE_CONTRACT:
    case MSG_COMMAND_BUNDLE:
      return true;
    default:
      return false;
  }
}

bool HasCost(uint32_t type) {
  if (type >= MSG_ADD_BUILDING && type <= MSG_ADD_LABEL) return true;
  return type == MSG_ZONE_AREA || IsContractType(type);
}

bool IsPricedEdit(uint32_t type) {
  return (type >= MSG_ADD_BUILDING && type <= MSG_ADD_LABEL) || type == MSG_ZONE_AREA;
}

CommandCheck CheckCommand(uint32_t type, const uint8_t* body, uint32_t length) {
  const uint32_t minimum = MinimumCommandLength(type);
  if (minimum == 0) return Drop("not a command type");
  // Extra bytes pass here; the types with a fixed size test for equality further down.
  if (body == nullptr || length < minimum) return Drop("body too short");
  if (HasCost(type)) {
    // The server prices every edit itself: an edit's stated cost is never
    // charged, so neither its value nor its sign counts (a sale states its
    // refund as a negative cost); only its size is bounded.
    const int64_t stated = bytes::LoadLE32s(body);
    // An edit stating -500 counts as 500, while a contract stating -500 is dropped. The value is
    // 64 bits wide, so the lowest 32-bit number, -2147483648, has a positive counterpart and is
    // refused as too high.
    const int64_t cost = IsPricedEdit(type) ? std::abs(stated) : stated;
    if (cost < 0 || cost > kMaxCommandCost) return Drop("cost out of range");
  }

  if (IsRectType(type) && !RectOnMap(body)) return Drop("coordinates off the map");
  if (IsPointListType(type)) {
    const int32_t n = bytes::LoadLE32s(body + 4);
    if (n < 0 || n > kMaxCommandPoints) return Drop("point count out of range");
    // Three points need 10 + 12 = 22 bytes. The count was limited first, and the sum is done in 64
    // bits, so it cannot wrap.
    if (uint64_t(kPointsOffset) + 4u * uint64_t(n) > length) return Drop("points past the body");
    for (int32_t i = 0; i < n; ++i) {
      if (!PointOnMap(body + kPointsOffset + 4 * i)) return Drop("point off the map");
    }
    if (type == MSG_LEVEL_LAND) {
      const int16_t target = bytes::LoadLE16s(body + 8);
      if (target < 0 || target > 31) return Drop("target height out of range");
    }
  }

  switch (type) {
    case MSG_LOGIN:
      // The search stays within the 256 bytes of name room, which the 260-byte minimum covers.
      if (std::memchr(body, 0, kLoginNameRoom) == nullptr) return Drop("login name not terminated");
      return CommandCheck{CommandUse::kExecute, ""};
    case MSG_LOGOUT:
    case MSG_PROPOSE_ORDINANCES:
    case MSG_CAST_VOTE:
      return CommandCheck{CommandUse::kExecute, ""};
    case MSG_ADD_BUILDING:
      if (!PointOnMap(body + 4)) return Drop("coordinates off the map");
      if (bytes::LoadLE16s(body + 8) < 0) return Drop("building id out of range");
      break;
    case MSG_ADD_WATER:
    case MSG_ADD_TREES:
    case MSG_ADD_TUNNEL:
    case MSG_ADD_ON_RAMP:
      if (!PointOnMap(body + 4)) return Drop("coordinates off the map");
      break;
    case MSG_ADD_BRIDGE: {
      if (length != kBridgeBodySize) return Drop("bridge record of the wrong size");
      if (!PointOnMap(body + 4)) return Drop("coordinates off the map");
      const uint16_t kind = bytes::LoadLE16(body + 8);
      const uint16_t direction = bytes::LoadLE16(body + 10);
      const uint16_t span = bytes::LoadLE16(body + 12);
      // At least one of the low seven bits must be set and no higher one: 1 to 127 pass, 0 and 128
      // do not.
      if (kind == 0 || (kind & ~0x7Fu) != 0) return Drop("unknown bridge kind");
      if (direction > 3) return Drop("bridge direction out of range");
      if (span > 127) return Drop("bridge span out of range");
      break;
    }
    case MSG_ADD_LABEL:
      if (!PointOnMap(body + 4)) return Drop("coordinates off the map");
      if (std::memchr(body + kLabelTextOffset, 0, kLabelBodySize - kLabelTextOffset) == nullptr) {
        return Drop("label text not terminated");
      }
      break;
    case MSG_SET_BUDGET: {
      if (length != kSetBudgetBodySize) return Drop("budget of the wrong size");
      const uint32_t bonds = bytes::LoadLE32(body + kBondCountOffset);
      // Read unsigned, so a negative count appears as a huge one and fails the same test; 50 still
      // passes.
      if (bonds > uint32_t(kMaxBonds)) return Drop("bond count out of range");
      break;
    }
    case MSG_PROPOSE_CONTRACT:
    case MSG_ACCEPT_CONTRACT:
    case MSG_TERMINATE_CONTRACT:
    case MSG_REFUSE_CONTRACT:
      if (length != 20) return Drop("contract record of the wrong size");
      if (!ContractTermsValid(body)) return Drop("contract terms out of range");
      break;
    case MSG_TRANSFER_FUNDS: {
      const uint32_t from = bytes::LoadLE32(body);
      const uint32_t to = bytes::LoadLE32(body + 4);
      // Both sides must be different player numbers from 1 to 4.
      if (from < 1 || from > 4 || to < 1 || to > 4 || from == to) return Drop("transfer between bad numbers");
      if (bytes::LoadLE32s(body + 8) <= 0) return Drop("transfer amount not positive");
      break;
    }
    case MSG_COMMAND_BUNDLE:
      return CheckBundle(body, length);
    // Rectangle and land commands have had their tests above; MSG_DISASTER is checked for length
    // alone.
    default:
      break;
  }
  return CommandCheck{CommandUse::kExecuteAndRelay, ""};
}
