/*
 * Prices edits by multiplying unit costs from a CostTable by what the city holds at the time of
 * the call. Command takes a raw message body, checks its length and coordinates, and hands the
 * unpacked fields to the pricing function for that type, which walks the cells or the run. Failure
 * has several forms below it (nullopt, -1 from Building, an error code from Tunnel), and Command
 * turns them all into nullopt. The table has to be filled before anything is priced, because a
 * missing key reads as -1. Worth values tile counts with the same table, and its result feeds the
 * bond rule.
 */
#include "engine/edit_price.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/city.h"
#include "engine/city_edit.h"
#include "engine/player.h"

// The order is the file layout: entry i is priced by value 26 + i, so id 198 is read at byte 104
// and id 200 at byte 108. Moving an entry would give the buildings each other's prices.
const std::array<uint16_t, CostTable::kFileValues - CostTable::kCategories> CostTable::kBuildingIds = {
    198, 200, 201, 202, 203, 204, 205, 206, 207, 251, 252, 253, 254, 255, 208, 212, 243, 219, 209,
    210, 211, 213, 13,  215, 248, 218, 214, 216, 217, 245, 236, 233, 237, 244, 220, 235, 250};

namespace {

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters. The
// bytes are widened to unsigned first, so that shifting the top one cannot overflow a signed int.
int32_t LoadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
// The signed result matters for coordinates: bytes FF FF read as -1, which ValidCell then refuses.
int16_t LoadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Both ends are inclusive, so a == b is one cell and a > b is none.
struct Span {
  int a;
  int b;
};
// Both corners in ascending order, clipped to the map; empty when the span misses it.
Span Clip(int p, int q) {
  if (p > q) std::swap(p, q);
  // A span wholly off the map comes out with a > b, for example (-2, -2) gives {0, -2}, and the
  // callers' loops then run zero times.
  return {std::max(p, 0), std::min(q, kMapSize - 1)};
}

bool ValidCell(int x, int y) { return IsOnMap(x, y); }

// Keeps the city's error code as the caller left it.
class ErrorKeeper {
 public:
  // The destructor puts the code back on every way out of the scope, early returns included.
  explicit ErrorKeeper(CCity& city) : m_city(city), m_saved(city.m_nLastError) {}
  ~ErrorKeeper() { m_city.m_nLastError = m_saved; }

 private:
  CCity& m_city;
  uint32_t m_saved;
};

}  // namespace

// Works through Insert, so a key the table already holds keeps its cost; the bytes only fill keys
// that are absent.
bool CostTable::LoadBytes(const uint8_t* bytes, size_t size) {
  const bool ok = bytes != nullptr && size == kFileBytes;
  for (size_t k = 0; k < kCategories; ++k) {
    // Slots count from 0 and categories from 1: category 13 is slot 12, at byte 48.
    Insert(CostKey(uint32_t(k + 1)), ok ? LoadI32(bytes + 4 * k) : 0);
  }
  for (size_t i = 0; i < kBuildingIds.size(); ++i) {
    Insert(CostKey(costcat::kBuilding, kBuildingIds[i]), ok ? LoadI32(bytes + 4 * (kCategories + i)) : 0);
  }
  // Tile 108 has no slot in kBuildingIds, so its price cannot come from the file.
  Insert(CostKey(costcat::kBuilding, 108), 250);
  return ok;
}

// When the open fails the vector stays empty and LoadBytes takes its zero-cost path, so the table
// has its keys even on failure. The error text is written only then and left alone on success.
bool CostTable::LoadFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const bool ok = LoadBytes(bytes.data(), bytes.size());
  // The buffer iterators read beneath the stream and leave its state flags alone, so !in still
  // means that the open failed, not that the end was reached.
  if (!ok && error) {
    *error = !in ? "cannot read " + path.string()
                 : path.string() + " has " + std::to_string(bytes.size()) + " bytes, not " +
                       std::to_string(kFileBytes);
  }
  return ok;
}

// Encodes the values as file bytes and runs them through LoadBytes, so the built-in table gets the
// same key order and the same extra entry as one read from disk.
CostTable CostTable::Shipped() {
  static constexpr int32_t kValues[kFileValues] = {
      10,    100,   150,   25,     25,     2,      1,      25,     25,  5,   100,  3,    20,   10,   5,   10,
      5,     10,    5,     10,     100,    3,      250,    150,    1,   250, 400,  100,  2000, 6600, 15000, 1300,
      28000, 40000, 4000,  100000, 120000, 150000, 200000, 0,      0,   1000, 0,   0,    500,  500,  500, 150,
      20,    5000,  400,   3000,   250,    3000,   1000,   500,    250, 250, 500,  500,  100,  250,  1000};
  uint8_t bytes[kFileBytes];
  for (size_t i = 0; i < kFileValues; ++i) {
    const uint32_t v = uint32_t(kValues[i]);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(v >> (8 * b));
  }
  CostTable table;
  table.LoadBytes(bytes, sizeof(bytes));
  return table;
}

// Once LoadBytes has run, categories 1 to 26 with id 0 are all present, so for them -1 means a
// table that was not loaded.
int32_t CostTable::Get(uint32_t key) const {
  const auto it = m_costs.find(key);
  return it == m_costs.end() ? -1 : it->second;
}

namespace price {

std::optional<uint32_t> ZoneCategory(int32_t zone) {
  switch (zone) {
    case 0: return costcat::kDezone;
    case 1: case 2: case 3: case 4: case 5: case 6: return uint32_t(14 + zone);
    case 8: return costcat::kAirport;
    case 9: return costcat::kSeaport;
    default: return std::nullopt;
  }
}

// The two numberings do not line up, so no offset can replace the switch: kind 1 is category 5,
// kind 2 is category 2.
std::optional<uint32_t> NetworkCategory(int32_t kind) {
  switch (kind) {
    case kNetRoad: return costcat::kRoad;
    case kNetRail: return costcat::kRail;
    case kNetHighway: return costcat::kHighway;
    case kNetWire: return costcat::kWire;
    case kNetPipe: return costcat::kPipe;
    case kNetSubway: return costcat::kSubway;
    default: return std::nullopt;
  }
}

int64_t BuyLand(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2) {
  const int64_t cell = costs.Get(costcat::kBuyLand, 0);
  const Span xs = Clip(x1, x2), ys = Clip(y1, y2);
  int64_t total = 0;
  for (int x = xs.a; x <= xs.b; ++x) {
    for (int y = ys.a; y <= ys.b; ++y) {
      if (city.GetOwner(int16_t(x), int16_t(y)) != 0) continue;
      // Land value is kept at half the map's resolution, so cells (6, 8) and (7, 9) both read
      // entry (3, 4). With a land value of 44 and the shipped cost of 20, a cell costs 22 + 20 =
      // 42.
      total += city.GetLandValue(int16_t(x / 2), int16_t(y / 2)) / 2 + cell;
    }
  }
  return total;
}

int64_t SellLand(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2, uint8_t owner) {
  const int64_t cell = costs.Get(costcat::kSellLand, 0);
  const Span xs = Clip(x1, x2), ys = Clip(y1, y2);
  int64_t refund = 0;
  for (int x = xs.a; x <= xs.b; ++x) {
    for (int y = ys.a; y <= ys.b; ++y) {
      if (city.GetOwner(int16_t(x), int16_t(y)) != owner) continue;
      refund += city.GetLandValue(int16_t(x / 2), int16_t(y / 2)) / 2 + cell;
    }
  }
  // Negated so that a sale is a negative price: one cell of land value 44 at the shipped cost of
  // 10 returns -32.
  return -refund;
}

int32_t ZonableCells(CCity& city, int x1, int y1, int x2, int y2, int32_t zone, uint8_t owner, bool* refusedCell) {
  if (refusedCell) *refusedCell = false;
  const Span xs = Clip(x1, x2), ys = Clip(y1, y2);
  int32_t count = 0;
  for (int x = xs.a; x <= xs.b; ++x) {
    for (int y = ys.a; y <= ys.b; ++y) {
      const int16_t cx = int16_t(x), cy = int16_t(y);
      const uint8_t o = city.GetOwner(cx, cy);
      const uint8_t t = city.GetTile(cx, cy);
      // A cell already in the requested zone does not count, so repeating a zoning costs nothing.
      // A cell that fails here only raises the flag when its owner is 255; the count goes on
      // either way.
      if (o == owner && t < 29 && t != 13 && t != 5 && city.GetTerrain(cx, cy) == 0 && !city.IsWater(cx, cy) &&
          city.GetZone(cx, cy) != zone) {
        ++count;
      } else if (o == 255 && refusedCell) {
        *refusedCell = true;
      }
    }
  }
  return count;
}

std::optional<int64_t> Zone(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2, int32_t zone,
                            uint8_t owner) {
  const std::optional<uint32_t> category = ZoneCategory(zone);
  if (!category) return std::nullopt;
  // An area with nothing to change gives 0, which differs from the nullopt of an unknown zone.
  // With shipped costs, zone 1 over nine eligible cells, two of them already zone 1, is 7 x 5 =
  // 35.
  return int64_t(costs.Get(*category, 0)) * ZonableCells(city, x1, y1, x2, y2, zone, owner);
}

int32_t RunSteps(CCity& city, int x1, int y1, int x2, int y2, int32_t kind, uint8_t owner) {
  if (!IsOnMap(x1, y1)) return 0;
  NetworkRun run;
  run.startX = run.curX = int16_t(x1);
  run.startY = run.curY = int16_t(y1);
  // The end may lie one cell outside the map but no further: an end beyond the edge stays beyond
  // it, while the value fits 16 bits.
  run.endX = int16_t(std::clamp(x2, -1, kMapSize));
  run.endY = int16_t(std::clamp(y2, -1, kMapSize));
  run.owner = owner;
  run.kind = uint32_t(kind);
  city.BeginPieceRun(&run);
  int32_t steps = 0;
  // A run never takes more steps than the map has cells along both axes.
  for (int guard = 0; guard <= 2 * kMapSize; ++guard) {
    // Counted before stepping, so the start cell is included. Owner 0 means every on-map step
    // counts, whoever owns the land.
    if (IsOnMap(run.curX, run.curY) && (owner == 0 || city.GetOwner(run.curX, run.curY) == owner)) ++steps;
    if (!city.NextPieceInRun(&run)) break;
  }
  return steps;
}

int32_t HighwayBlocks(CCity& city, int x1, int y1, int x2, int y2, uint8_t owner) {
  if (!IsOnMap(x1, y1)) return 0;
  NetworkRun run;
  run.startX = run.curX = int16_t(x1);
  run.startY = run.curY = int16_t(y1);
  // Unlike RunSteps, the end is pulled onto the map itself.
  run.endX = int16_t(std::clamp(x2, 0, kMapSize - 1));
  run.endY = int16_t(std::clamp(y2, 0, kMapSize - 1));
  // The walk is made with owner 0; ownership is tested in count() against the owner argument
  // instead.
  run.owner = 0;
  run.kind = kNetHighway;
  city.BeginHighwayRun(&run);
  int32_t blocks = 0;
  int lastX = -1, lastY = -1;
  // Skips a position equal to the one just counted. The start is on the map, so the first call
  // cannot match the initial -1, -1.
  auto count = [&] {
    if (run.curX == lastX && run.curY == lastY) return;
    lastX = run.curX;
    lastY = run.curY;
    if (IsOnMap(run.curX, run.curY) && city.GetOwner(run.curX, run.curY) == owner) ++blocks;
  };
  for (int guard = 0; guard <= 2 * kMapSize; ++guard) {
    count();
    if (!city.NextHighwayStep(&run)) break;
  }
  // The last step may have moved the run before reporting the end. This counts that final block,
  // and the repeat test in count() keeps it from counting twice if the run did not move.
  count();
  return blocks;
}

std::optional<int64_t> NetworkLine(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2,
                                   int32_t kind, uint8_t owner) {
  const std::optional<uint32_t> category = NetworkCategory(kind);
  if (!category) return std::nullopt;
  const int64_t each = costs.Get(*category, 0);
  // Owner 0 has another meaning here than in RunSteps: only blocks whose owner byte is 0 would
  // count, not all of them.
  if (kind == kNetHighway) return each * HighwayBlocks(city, x1, y1, x2, y2, owner);
  return each * RunSteps(city, x1, y1, x2, y2, kind, owner);
}

int64_t Building(const CostTable& costs, int32_t tile) {
  // The id fills the high 16 bits of the key, so tile 65536 would shift out and read the price of
  // tile 0.
  if (tile < 0 || tile > 0xFFFF) return -1;
  return costs.Get(costcat::kBuilding, uint32_t(tile));
}

// Walks from the entrance into the hill until the ground is no higher than where it began, then
// requires the opposite slope there. Every failure returns 0, so a caller must look at the error
// code to tell it from a zero cost.
int64_t Tunnel(CCity& city, const CostTable& costs, int x, int y, uint8_t owner, uint32_t* error) {
  uint32_t dummy = 0;
  uint32_t& err = error ? *error : dummy;
  err = kCityErrorNone;
  const int64_t each = costs.Get(costcat::kTunnel, 0);
  if (!IsOnMap(x, y)) {
    err = kCityErrorEdge;
    return 0;
  }
  const int16_t sx = int16_t(x), sy = int16_t(y);
  if (city.GetOwner(sx, sy) != owner) {
    err = kCityErrorNotOwned;
    return 0;
  }
  const uint8_t t = city.GetTerrain(sx, sy);
  const uint8_t tile = city.GetTile(sx, sy);
  // Besides refusing occupied ground, this limits t to 1..4, which the direction and exit formulas
  // below rely on.
  if (tile > 13 || tile == 5 || city.GetUnder(sx, sy) != 0 || t < 1 || t > 4) {
    err = kCityErrorCannotPlace;
    return 0;
  }
  uint16_t** alt = city.GetAltitudeRows();
  const int32_t h0 = alt[x][y];
  // The slope decides the heading: t = 1, 2, 3, 4 gives direction 3, 0, 1, 2.
  const int d = (t + 2) % 4;
  int64_t sum = 0;
  int cx = x, cy = y;
  while (true) {
    if (!IsOnMap(cx, cy)) {
      err = kCityErrorEdge;
      return 0;
    }
    const int32_t a = alt[cx][cy];
    // The first pass tests the entrance itself, so from then on h0 is known to carry none of the
    // extra bits and the differences are plain heights.
    if ((a & kAltExtraMask) != 0 || a - h0 > 30) {
      err = kCityErrorCannotPlace;
      return 0;
    }
    const uint8_t piece = city.GetUnderPiece(int16_t(cx), int16_t(cy));
    // Pieces underground block the route only where the ground is exactly one level above the
    // entrance; deeper cover is not tested.
    if (a - h0 == 1 && ((piece >= 1 && piece <= 32) || piece == 34 || piece == 35)) {
      err = kCityErrorEdge;
      return 0;
    }
    cx += kDirStepX[d];
    cy += kDirStepY[d];
    sum += each;
    if (!IsOnMap(cx, cy) || alt[cx][cy] <= h0) break;
  }
  // The loop charges each cell it leaves, and this adds the exit. An entrance, two higher cells
  // and an exit cost 4 units, 600 at the shipped 150.
  sum += each;
  // The exit must face the other way: slope 1 pairs with 3, and 2 with 4.
  if (IsOnMap(cx, cy) && city.GetTerrain(int16_t(cx), int16_t(cy)) == ((t + 1) % 4) + 1) return sum;
  err = kCityErrorEdge;
  return 0;
}

// Unit costs are fixed here and do not come from the cost table. A rail bridge over 6 cells is 75
// x 6 = 450, and a negative span counts as 0.
int64_t Bridge(uint32_t kind, int32_t span) {
  int64_t unit = 0;
  switch (kind) {
    case kBridgeWire: unit = 10; break;
    case kBridgeRail: unit = 75; break;
    case kBridgeCauseway: unit = 25; break;
    case kBridgeSuspension: unit = 75; break;
    case kBridgeRaised: unit = 50; break;
    case kBridgeHighway: unit = 200; break;
    case 64: unit = 300; break;  // girder
    default: return 0;
  }
  return unit * std::max(span, 0);
}

int64_t Single(const CostTable& costs, uint32_t category) { return costs.Get(category, 0); }

std::optional<int64_t> Command(CCity& city, const CostTable& costs, uint32_t type, const uint8_t* body,
                               uint32_t length, uint8_t player) {
  if (body == nullptr && length > 0) return std::nullopt;
  // Does no bounds check of its own, so each case must call need() before reading; the order of
  // the || tests below depends on it.
  auto i16 = [&](uint32_t at) { return int(LoadI16(body + at)); };
  auto need = [&](uint32_t n) { return length >= n; };
  if (!city.HasLayers()) return std::nullopt;
  switch (type) {
    case 100:  // AddBuilding
      if (!need(14) || !ValidCell(i16(4), i16(6))) return std::nullopt;
      // Only a negative price, meaning no such key, is refused; a building that costs 0 is still
      // priced.
      if (const int64_t c = Building(costs, LoadU16(body + 8)); c >= 0) return c;
      return std::nullopt;
    case 101:  // BuyLand
    case 106:  // SellLand
      if (!need(14) || !ValidCell(i16(4), i16(6)) || !ValidCell(i16(8), i16(10))) return std::nullopt;
      return type == 101 ? BuyLand(city, costs, i16(4), i16(6), i16(8), i16(10))
                         : SellLand(city, costs, i16(4), i16(6), i16(8), i16(10), player);
    case 102:  // Demolish
    case 103:  // LevelLand
    case 104:  // RaiseLand
    case 105: {  // LowerLand
      if (!need(10)) return std::nullopt;
      const int32_t n = LoadI32(body + 4);
      // The cell list starts at byte 10 with 4 bytes a cell, so 3 cells need 22 bytes. Dividing
      // the remaining length avoids multiplying a count taken from the message.
      if (n < 0 || n > kMapTiles || (length - 10) / 4 < uint32_t(n)) return std::nullopt;
      const int target = i16(8);
      if (type == 103 && (target < 0 || target > 31)) return std::nullopt;
      int64_t total = 0;
      for (int32_t i = 0; i < n; ++i) {
        const int x = i16(10 + 4 * uint32_t(i)), y = i16(12 + 4 * uint32_t(i));
        // Tested before ownership, so one bad coordinate refuses the whole command even among
        // cells that would cost nothing.
        if (!ValidCell(x, y)) return std::nullopt;
        if (city.GetOwner(int16_t(x), int16_t(y)) != player) continue;
        if (type == 102) {
          total += Single(costs, costcat::kDemolish);
        } else if (type == 104) {
          total += Single(costs, costcat::kRaise);
        } else if (type == 105) {
          total += Single(costs, costcat::kLower);
        } else {
          // Levelling charges one raise or one lower per cell, however many levels apart: target 5
          // on land at 2 is a single raise, and land already at 5 is free.
          const int height = city.GetAltitudeRows()[x][y] & kAltLandMask;
          if (target > height) total += Single(costs, costcat::kRaise);
          if (target < height) total += Single(costs, costcat::kLower);
        }
      }
      return total;
    }
    case 107:  // AddWater
    case 108:  // AddTrees
      if (!need(8) || !ValidCell(i16(4), i16(6))) return std::nullopt;
      return Single(costs, type == 107 ? costcat::kWater : costcat::kTrees);
    case 109: case 110: case 112: case 115: case 116: case 118: {  // lines
      if (!need(14) || !ValidCell(i16(4), i16(6)) || !ValidCell(i16(8), i16(10))) return std::nullopt;
      int32_t kind = kNetRoad;
      if (type == 109) kind = kNetPipe;
      if (type == 112) kind = kNetHighway;
      if (type == 115) kind = kNetRail;
      if (type == 116) kind = kNetSubway;
      if (type == 118) kind = kNetWire;
      // Pipes and subways belong to nobody.
      const uint8_t owner = (kind == kNetPipe || kind == kNetSubway) ? 0 : player;
      std::optional<int64_t> line = NetworkLine(city, costs, i16(4), i16(6), i16(8), i16(10), kind, owner);
      if (!line) return std::nullopt;
      // The connection is added whatever the line costs, so a flagged line with no countable steps
      // still costs 1000.
      return *line + (LoadU16(body + 12) != 0 ? kNeighbourConnection : 0);
    }
    case 111: {  // AddBridge
      if (!need(14)) return std::nullopt;
      BridgeRecord sent;
      std::memcpy(&sent, body, sizeof(sent));
      // The last test accepts exactly one kind bit: 4 & 3 is 0 and passes, 6 & 5 is 4 and is
      // refused.
      if (!ValidCell(sent.x, sent.y) || sent.direction > 3 || sent.kind == 0 || (sent.kind & (sent.kind - 1)) != 0)
        return std::nullopt;
      const bool highway = sent.kind == kBridgeHighway || sent.kind == 64;
      BridgeRecord checked = sent;
      // The check runs on a copy with a whole group of kinds set, while the price below uses the
      // single kind that was sent and the length from the checked copy.
      checked.kind = highway ? kBridgeHighway : 0x1F;
      ErrorKeeper keep(city);
      const int32_t fits = highway ? city.CheckHighwayBridge(&checked) : city.CheckBridge(&checked);
      if (!fits) return std::nullopt;
      return Bridge(sent.kind, checked.length);
    }
    case 113: {  // AddTunnel
      if (!need(8) || !ValidCell(i16(4), i16(6))) return std::nullopt;
      uint32_t error = 0;
      const int64_t c = Tunnel(city, costs, i16(4), i16(6), player, &error);
      // A failed tunnel also returns 0, so without this test it would pass as a free edit.
      if (error != 0) return std::nullopt;
      return c;
    }
    case 114:  // AddOnRamp
      if (!need(8) || !ValidCell(i16(4), i16(6))) return std::nullopt;
      return Single(costs, costcat::kOnRamp);
    case 119:  // AddLabel
      return 0;
    case 124:  // ZoneArea
      if (!need(14) || !ValidCell(i16(4), i16(6)) || !ValidCell(i16(8), i16(10))) return std::nullopt;
      return Zone(city, costs, i16(4), i16(6), i16(8), i16(10), LoadU16(body + 12), player);
    default:
      return 0;
  }
}

// ---- Worth and bonds ----

int32_t Worth(const CostTable& costs, int32_t first, const std::function<int32_t(int id)>& n) {
  // Widened to 64 bits so that the products and the running sum cannot overflow before the final
  // clamp.
  auto C = [&](uint32_t category, uint32_t id = 0) { return int64_t(costs.Get(category, id)); };
  int64_t w = int64_t(first) * C(5);
  auto sum = [&](int lo, int hi, int64_t each) {
    for (int id = lo; id <= hi; ++id) w += int64_t(n(id)) * each;
  };
  sum(14, 28, C(6));
  sum(29, 43, C(1));
  sum(44, 62, C(5));
  sum(63, 80, 15);
  sum(81, 96, 100);
  sum(97, 107, C(2));
  sum(108, 111, C(50));
  // Tile 199 has no entry of its own in kBuildingIds and is valued at the cost of 198.
  w += int64_t(n(198) + n(199)) * C(27, 198);
  w += int64_t(n(200)) * C(27, 200);
  // Counts are divided down to whole groups of 16 and the rest adds nothing: 40 tiles of id 201
  // are 2 groups, 4000 at the shipped cost of 2000.
  for (int id = 201; id <= 207; ++id) w += int64_t(n(id) / 16) * C(27, uint32_t(id));
  const std::pair<int, uint32_t> nines[] = {{209, 51}, {210, 28}, {211, 29}, {212, 33}, {213, 34}, {214, 30},
                                            {244, 46}, {248, 38}, {250, 47}};
  for (auto [id, cat] : nines) w += int64_t(n(id) / 9) * C(cat);
  const std::pair<int, uint32_t> sixteens[] = {{215, 37}, {216, 41}, {217, 31}, {218, 36},
                                               {251, 61}, {252, 62}, {253, 63}, {254, 64}};
  for (auto [id, cat] : sixteens) w += int64_t(n(id) / 16) * C(cat);
  w += int64_t(n(220)) * C(40);
  for (int id : {221, 222, 225, 228, 229, 230, 234, 238, 246}) w += int64_t(n(id)) * C(23);
  for (int id : {223, 224, 227, 240, 242}) w += int64_t(n(id)) * C(24);
  w += int64_t(n(233)) * C(50);
  const std::pair<int, uint32_t> fours[] = {{235, 39}, {236, 48}, {237, 49}, {245, 32}};
  for (auto [id, cat] : fours) w += int64_t(n(id) / 4) * C(cat);
  return int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}


int32_t PlayerWorth(const CostTable& costs, CPlayer& player) {
  return Worth(costs, player.GetRow14Extra(), [&player](int id) { return player.GetBuildingCount(id); });
}

bool MayIssueBond(int32_t count, int32_t worth) {
  // The + 1 keeps the divisor above zero, and the division drops the remainder. At worth 9999,
  // count 23 gives 57500 / 10000 = 5 and passes, while 24 gives 6 and fails; at worth 0 only the
  // first bond passes.
  return 2500 * int64_t(std::max(count, 0)) / (std::max<int64_t>(worth, 0) + 1) < 6;
}

// The worth stays fixed while the count grows: at worth 9999 and count 20, the counts 20 to 23
// pass, so the result is 4. A count already at 50 or more gives 0.
int32_t BondsIssuable(int32_t count, int32_t worth) {
  int32_t n = 0;
  while (count + n < kMostBonds && MayIssueBond(count + n, worth)) ++n;
  return n;
}

}  // namespace price
