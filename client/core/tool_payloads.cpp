/*
 * Builds the message bodies of the tool commands: each builder starts an empty Body and appends
 * fixed-width fields through Put16 and Put32, so the order of the calls is the layout of the
 * record. Signed costs and coordinates pass through unsigned casts that keep their bits, so -1 as
 * a 16-bit field becomes FF FF.
 */
#include "client/core/tool_payloads.h"

#include <algorithm>
#include <cstring>

#include "engine/city_edit.h"
#include "net/message_types.h"

namespace toolcmd {

namespace {

void Put16(Body& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Body& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

Body AddBuilding(int32_t cost, int16_t x, int16_t y, uint16_t building, int16_t size, int16_t tableValue) {
  Body b;
  Put32(b, uint32_t(cost));
  Put16(b, uint16_t(x));
  Put16(b, uint16_t(y));
  Put16(b, building);
  Put16(b, uint16_t(size));
  Put16(b, uint16_t(tableValue));
  return b;
}

Body Rectangle(int32_t cost, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t last) {
  Body b;
  Put32(b, uint32_t(cost));
  // A drag from (9, 4) to (3, 7) is sent as 3, 4, 9, 7; each axis is sorted on its own.
  Put16(b, uint16_t(std::min(x1, x2)));
  Put16(b, uint16_t(std::min(y1, y2)));
  Put16(b, uint16_t(std::max(x1, x2)));
  Put16(b, uint16_t(std::max(y1, y2)));
  Put16(b, last);
  return b;
}

Body OneCell(int32_t cost, uint16_t field, int16_t x, int16_t y) {
  Body b;
  Put32(b, uint32_t(cost));
  // This 32-bit 1 fills bytes 4 to 7, which puts the field at 8, x at 10 and y at 12.
  Put32(b, 1);
  Put16(b, field);
  Put16(b, uint16_t(x));
  Put16(b, uint16_t(y));
  return b;
}

Body Cell(int32_t cost, int16_t x, int16_t y) {
  Body b;
  Put32(b, uint32_t(cost));
  Put16(b, uint16_t(x));
  Put16(b, uint16_t(y));
  return b;
}

Body Line(int32_t cost, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t neighbour) {
  Body b;
  Put32(b, uint32_t(cost));
  Put16(b, uint16_t(x1));
  Put16(b, uint16_t(y1));
  Put16(b, uint16_t(x2));
  Put16(b, uint16_t(y2));
  Put16(b, neighbour);
  return b;
}

Body Bridge(const BridgeRecord& record) {
  Body b;
  Put32(b, record.cost);
  Put16(b, uint16_t(record.x));
  Put16(b, uint16_t(record.y));
  Put16(b, record.kind);
  Put16(b, record.direction);
  Put16(b, record.length);
  return b;
}

Body Label(int16_t x, int16_t y, const std::string& text) {
  Body b;
  Put32(b, 0);
  Put16(b, uint16_t(x));
  Put16(b, uint16_t(y));
  char field[24] = {};
  // Copying at most 23 bytes into the zeroed field leaves its last byte NUL, and the body is 32
  // bytes long whatever the text.
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), 23));
  b.insert(b.end(), field, field + 24);
  return b;
}

uint32_t NetworkType(int32_t kind) {
  switch (kind) {
    case kNetRoad: return MSG_ADD_ROAD;
    case kNetRail: return MSG_ADD_RAIL;
    case kNetHighway: return MSG_ADD_HIWAY;
    case kNetWire: return MSG_ADD_WIRE;
    case kNetPipe: return MSG_ADD_PIPE;
    case kNetSubway: return MSG_ADD_SUBWAY;
    // No network kind maps to 0, so a caller can tell an unknown kind from a message type.
    default: return 0;
  }
}

}  // namespace toolcmd
