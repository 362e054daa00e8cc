// The bodies of the player's tool commands (message types 100 to 119 and
// 124): little-endian records that begin with the cost the client charged.
// Cells are map cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BridgeRecord;

namespace toolcmd {

using Body = std::vector<uint8_t>;

// 100 AddBuilding: cost, x, y, tile id, footprint size, building-table value.
Body AddBuilding(int32_t cost, int16_t x, int16_t y, uint16_t building, int16_t size, int16_t tableValue);
// 101 BuyLand, 106 SellLand, 124 ZoneArea: cost, the rectangle's minimum and
// maximum corners whatever order they come in, then the last field (0 for a
// purchase, the player for a sale, the zone for zoning).
Body Rectangle(int32_t cost, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t last);
// 102 Demolish, 103 LevelLand, 104 RaiseLand, 105 LowerLand: cost, one cell,
// and the field at 8 (underground flag, target height, 0).
Body OneCell(int32_t cost, uint16_t field, int16_t x, int16_t y);
// 107 AddWater, 108 AddTrees, 113 AddTunnel, 114 AddOnRamp: cost, x, y.
Body Cell(int32_t cost, int16_t x, int16_t y);
// 109, 110, 112, 115, 116, 118: cost, start, the end that was built, neighbour flag.
Body Line(int32_t cost, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t neighbour);
// 111 AddBridge: the bridge record as it stands.
Body Bridge(const BridgeRecord& record);
// 119 AddLabel: cost 0, x, y, the text in 24 bytes with its terminating NUL
// (cut to 23 characters).
Body Label(int16_t x, int16_t y, const std::string& text);

// The message type of a network kind (0 road 110, 1 rail 115, 2 highway 112,
// 3 wire 118, 4 pipe 109, 5 subway 116).
uint32_t NetworkType(int32_t kind);

}  // namespace toolcmd
