// What an edit costs. One set of rules for both programs: the client's
// cost-checked edits charge these prices from the client city's cost table,
// and the server prices every player command with the same functions from a
// table of its own. Each function reads the city as it stands before the
// edit and changes nothing in it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <functional>
#include <string>

class CCity;
class CPlayer;

// A cost key: the category in the low 16 bits, an id in the high 16 bits.
// Categories 1..26 are the tool numbers (id 0); category 27 is a building,
// keyed by its tile id.
constexpr uint32_t CostKey(uint32_t category, uint32_t id = 0) { return (id << 16) | (category & 0xFFFFu); }

namespace costcat {
constexpr uint32_t kRoad = 1;
constexpr uint32_t kHighway = 2;
constexpr uint32_t kTunnel = 3;
constexpr uint32_t kOnRamp = 4;
constexpr uint32_t kRail = 5;
constexpr uint32_t kWire = 6;
constexpr uint32_t kDemolish = 7;
constexpr uint32_t kLevel = 8;
constexpr uint32_t kRaise = 9;
constexpr uint32_t kLower = 10;
constexpr uint32_t kWater = 11;
constexpr uint32_t kTrees = 12;
constexpr uint32_t kBuyLand = 13;
constexpr uint32_t kSellLand = 14;
constexpr uint32_t kSubway = 21;
constexpr uint32_t kPipe = 22;
constexpr uint32_t kAirport = 23;
constexpr uint32_t kSeaport = 24;
constexpr uint32_t kDezone = 25;
constexpr uint32_t kBuilding = 27;
}  // namespace costcat

// The cost table: cost key to dollars. A key the table lacks costs -1.
class CostTable {
 public:
  // "COST.DB": 63 little-endian i32, the categories 1..26, then the buildings
  // of kBuildingIds in that order.
  static constexpr size_t kFileValues = 63;
  static constexpr size_t kFileBytes = kFileValues * 4;
  static constexpr size_t kCategories = 26;
  static const std::array<uint16_t, kFileValues - kCategories> kBuildingIds;

  CostTable() = default;

  // The table of a file's bytes; a block of any other size gives the same
  // keys at cost 0 (every edit free) and false. Either way (27, 108) is then
  // added at 250 unless the table holds it.
  bool LoadBytes(const uint8_t* bytes, size_t size);
  // LoadBytes of a file; a missing or unreadable file is a block of no bytes.
  bool LoadFile(const std::filesystem::path& path, std::string* error = nullptr);
  // The costs this program carries (the values of the shipped "COST.DB").
  static CostTable Shipped();

  int32_t Get(uint32_t key) const;
  int32_t Get(uint32_t category, uint32_t id) const { return Get(CostKey(category, id)); }
  // Inserts or replaces (the cost table editor).
  void Set(uint32_t key, int32_t cost) { m_costs[key] = cost; }
  // Inserts unless the key is held; true when it was inserted.
  bool Insert(uint32_t key, int32_t cost) { return m_costs.emplace(key, cost).second; }
  const std::map<uint32_t, int32_t>& Entries() const { return m_costs; }

 private:
  std::map<uint32_t, int32_t> m_costs;
};

namespace price {

// The price category of a zoning, or nullopt for a zone no tool sets
// (0 -> 25 dezone, 1..6 -> 15..20, 8 -> 23 airport, 9 -> 24 seaport).
std::optional<uint32_t> ZoneCategory(int32_t zone);
// Network kind (0 road, 1 rail, 2 highway, 3 wire, 4 pipe, 5 subway) to its category.
std::optional<uint32_t> NetworkCategory(int32_t kind);

// Buying: for every cell of the rectangle (either corner order, clipped to
// the map) whose owner byte is 0, land value of (x/2, y/2) / 2 + the cost
// of category 13.
int64_t BuyLand(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2);
// Selling: the refund, negative: for every cell the owner owns, land value / 2
// + the cost of category 14.
int64_t SellLand(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2, uint8_t owner);
// The cells a zoning changes: the owner's dry, flat cells with a tile below 29
// (not 13 or 5) whose zone differs from the new one. *refusedCell is set when
// a cell that does not count has owner byte 255 (land in escrow).
int32_t ZonableCells(CCity& city, int x1, int y1, int x2, int y2, int32_t zone, uint8_t owner,
                     bool* refusedCell = nullptr);
std::optional<int64_t> Zone(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2, int32_t zone,
                            uint8_t owner);
// The steps of a network run of kind (not highway) from (x1, y1) toward (x2, y2),
// walked as the builder walks them, that lie on the owner's land (every step
// for owner 0).
int32_t RunSteps(CCity& city, int x1, int y1, int x2, int y2, int32_t kind, uint8_t owner);
// The 2 by 2 blocks of a highway line that the owner owns (its start corner).
int32_t HighwayBlocks(CCity& city, int x1, int y1, int x2, int y2, uint8_t owner);
// A network line: road, rail, wire, pipe and subway by their run steps,
// highway by its blocks; nullopt for an unknown kind.
std::optional<int64_t> NetworkLine(CCity& city, const CostTable& costs, int x1, int y1, int x2, int y2,
                                   int32_t kind, uint8_t owner);
// A building: the cost of key (27, tile id); -1 when the table lacks it.
int64_t Building(const CostTable& costs, int32_t tile);
// A tunnel from the slope at (x, y): the cost of category 3 for every cell of
// its route and one more for the exit, or 0 with *error set (1 the route
// leaves the map or comes out badly, 2 not a hillside entrance or blocked,
// 4 the entrance is not the owner's).
int64_t Tunnel(CCity& city, const CostTable& costs, int x, int y, uint8_t owner, uint32_t* error);
// A bridge of one kind bit over span cells: the kind's unit cost times the
// span (wire 10, rail 75, causeway 25, suspension 75, raised 50, highway 200,
// girder 300); 0 for anything else.
int64_t Bridge(uint32_t kind, int32_t span);
// One cell of demolition, raising, lowering, water, trees; an on-ramp.
int64_t Single(const CostTable& costs, uint32_t category);

// The price of a player command (message types 100 to 124) on the city before
// it is executed, for the acting player; what the client's cost-checked edit
// of the same command charges. Multi-cell edits (demolish, level, raise,
// lower) count only the player's cells. A network line with the neighbour
// flag adds the neighbour connection's 1000. nullopt when the body is too short
// for its type, a coordinate or count is out of range, or the command names
// a zone, kind or building that has no price. Types that are not edits
// (budget, contracts, votes, chat, grants) cost 0.
std::optional<int64_t> Command(CCity& city, const CostTable& costs, uint32_t type, const uint8_t* body,
                               uint32_t length, uint8_t player);

// What a neighbour connection adds to a line.
constexpr int64_t kNeighbourConnection = 1000;

// ---- Worth and bonds ----

// What a city or a player holds is worth: first (the count the worth starts
// from) and the count of every tile id, priced from the table; held within
// 32 bits.
int32_t Worth(const CostTable& costs, int32_t first, const std::function<int32_t(int id)>& count);
// A player's worth from its own counts (the client shows it; the server's
// bond rule uses it).
int32_t PlayerWorth(const CostTable& costs, CPlayer& player);

constexpr int32_t kBondValue = 10000;
constexpr int32_t kMostBonds = 50;
// The credit rule for one more bond: 2500 x count / (worth + 1) below 6, the
// worth taken as at least 0, in 64 bits.
bool MayIssueBond(int32_t count, int32_t worth);
// How many bonds may follow count one after another under that rule, up to 50 in all.
int32_t BondsIssuable(int32_t count, int32_t worth);

}  // namespace price
