/*
 * Keeps the client's side of the city: it prices and applies edits, estimates costs, chooses the
 * advisors' lines and attaches the map layers to shared memory. An edit goes through its checks
 * here, is carried out by the CCity base or the price-free engine calls, and leaves its outcome in
 * m_nLastError, m_nLastCost, m_nFunds and, for area edits, the changed rectangle. The advice
 * methods return ids, which AdviceText turns into words. The layers must exist before
 * MapSharedSections can attach them, and FreeLayers lets go of them before the memory behind them.
 */
#include "client/core/client_city.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/city_edit.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/shared_city_block.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "platform/trace.h"

namespace {

// Saturates instead of wrapping: a total of 3,000,000,000 becomes 2,147,483,647, so a huge price
// cannot turn negative and pass a funds test.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

CostTable LoadDataCostTable() {
  CostTable table;
  std::string error;
  // A failed load is only traced; the city is still built, with the table as the load left it.
  if (!table.LoadFile(plat::DataDir() / "COST.DB", &error)) plat::Trace("CClientCity: %s\n", error.c_str());
  return table;
}

}  // namespace

CClientCity::CClientCity() : CClientCity(LoadDataCostTable()) {}

CClientCity::CClientCity(const CostTable& costs) : m_costs(costs) {
  SetDemands(-2000, -2000, 2000);
  SetPopulation(0);
  m_nLastError = kCityErrorNone;
}

// The base destructor can no longer reach this class's version, so the shared views are released
// here; the qualified name says which version runs.
CClientCity::~CClientCity() { CClientCity::FreeLayers(); }

void CClientCity::FreeLayers() {
  CCity::FreeLayers();
  // The views go after the layers that pointed into them.
  m_sections.clear();
  m_sharedCityView.reset();
  m_pSharedCity = nullptr;
}

int32_t CClientCity::CreateMicroRecord(int16_t, int16_t, uint8_t) { return 0; }

void CClientCity::FixSubway(int16_t x, int16_t y) { cityedit::FixSubwayAsServer(*this, x, y); }

BudgetTable* CClientCity::GetClientExtra() { return GetBudgetTableAddress(); }

void CClientCity::SetDemands(int16_t residential, int16_t commercial, int16_t industrial) {
  SetDemand(0, residential);
  SetDemand(1, commercial);
  SetDemand(2, industrial);
}

void CClientCity::SetChangedRect(int x1, int y1, int x2, int y2) {
  // The corners may come in any order and are sorted, so (9, 2) to (4, 7) is stored as 4, 2, 9, 7.
  // They are not clipped to the map here.
  m_changedRect[0] = std::min(x1, x2);
  m_changedRect[1] = std::min(y1, y2);
  m_changedRect[2] = std::max(x1, x2);
  m_changedRect[3] = std::max(y1, y2);
}

// ---- Cost-checked edits ----
// The funds are tested only for an edit the player makes (apply 1): a
// command the server confirmed, or one re-applied from the pending list, is
// never refused for money.

int32_t CClientCity::BuyLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  // An empty purse is refused before any pricing is done; the second test below compares the funds
  // with the real price.
  if (apply && m_nFunds < 1) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // A confirmed purchase costs 0 here, so the common subtraction further down leaves the funds as
  // they are.
  const int32_t cost = apply ? Clamp32(price::BuyLand(*this, m_costs, x1, y1, x2, y2)) : 0;
  SetChangedRect(x1, y1, x2, y2);
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  m_nLastCost = cost;
  m_nFunds = Clamp32(int64_t(m_nFunds) - cost);
  // Sorts the corners and clips them to the map, so a drag that ends outside it still covers the
  // cells inside; one wholly outside gives an empty loop.
  const int xa = std::max(0, std::min<int>(x1, x2)), xb = std::min(kMapSize - 1, std::max<int>(x1, x2));
  const int ya = std::max(0, std::min<int>(y1, y2)), yb = std::min(kMapSize - 1, std::max<int>(y1, y2));
  for (int x = xa; x <= xb; ++x) {
    for (int y = ya; y <= yb; ++y) {
      // Only cells with owner 0 change hands; land that already has an owner inside the rectangle
      // keeps it.
      if (GetOwner(int16_t(x), int16_t(y)) == 0) SetOwnerCell(int16_t(x), int16_t(y), owner);
    }
  }
  return 1;
}

int32_t CClientCity::SellLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int xa = std::max(0, std::min<int>(x1, x2)), xb = std::min(kMapSize - 1, std::max<int>(x1, x2));
  const int ya = std::max(0, std::min<int>(y1, y2)), yb = std::min(kMapSize - 1, std::max<int>(y1, y2));
  for (int x = xa; x <= xb; ++x) {
    for (int y = ya; y <= yb; ++y) {
      // One cell with owner 255 refuses the whole rectangle. The scan is finished before anything
      // changes, so a refusal leaves both map and funds untouched.
      if (GetOwner(int16_t(x), int16_t(y)) == 255) {
        m_nLastError = kCityErrorNotOwned;
        return 0;
      }
    }
  }
  // Priced before SellLandArea runs, so the price is worked out from the map as it stood before
  // the sale.
  m_nLastCost = apply ? Clamp32(price::SellLand(*this, m_costs, x1, y1, x2, y2, owner)) : 0;
  m_nFunds = Clamp32(int64_t(m_nFunds) - m_nLastCost);
  SetChangedRect(x1, y1, x2, y2);
  return SellLandArea(x1, y1, x2, y2, owner);
}

int32_t CClientCity::ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t owner,
                              int32_t apply) {
  m_nLastError = kCityErrorNone;
  bool escrow = false;
  // Counted for confirmed edits too, because the same pass reports escrow cells, which refuse the
  // edit whoever asked for it. The count itself matters only for the price.
  const int32_t count = price::ZonableCells(*this, x1, y1, x2, y2, zone, owner, &escrow);
  if (escrow) {
    m_nLastError = kCityErrorNotOwned;
    return 0;
  }
  const std::optional<uint32_t> category = price::ZoneCategory(zone);
  if (!category) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  if (apply) {
    if (m_nFunds < 1) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    // The price of one cell times the cells that can be zoned, multiplied in 64 bits: at 10 a
    // cell, 25 cells cost 250. Funds of exactly 250 are enough.
    const int32_t cost = Clamp32(int64_t(m_costs.Get(*category, 0)) * count);
    if (cost > m_nFunds) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  SetChangedRect(x1, y1, x2, y2);
  CCity::ZoneArea(x1, y1, x2, y2, zone, owner);
  return 1;
}

int32_t CClientCity::BuildNetworkLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t owner,
                                      int32_t apply) {
  m_nLastError = kCityErrorNone;
  // Highways have a method of their own, BuildHighway. A kind without a price category also stops
  // here, before the optional price below is dereferenced.
  if (kind == kNetHighway || !price::NetworkCategory(kind)) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  if (apply) {
    if (m_nFunds < 1) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    const int32_t cost = Clamp32(*price::NetworkLine(*this, m_costs, x1, y1, x2, y2, kind, owner));
    if (m_nFunds < cost) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return AddNetworkRun(x1, y1, x2, y2, kind, owner);
}

int32_t CClientCity::BuildHighway(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  if (apply) {
    if (m_nFunds < 1) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    // Priced by the same function as the other networks, with the kind fixed to highway; the
    // laying is done by a separate engine call.
    const int32_t cost = Clamp32(*price::NetworkLine(*this, m_costs, x1, y1, x2, y2, kNetHighway, owner));
    if (cost > m_nFunds) {
      m_nLastError = kCityErrorFunds;
      return 0;
    }
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return AddHighwayRun(x1, y1, x2, y2, owner);
}

int32_t CClientCity::PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  // A confirmed placement gets price 0 and so passes both money tests below, even when the table
  // has no price for the building.
  const int64_t cost = apply ? price::Building(m_costs, building) : 0;
  // A building the table has no price for is not the player's to place.
  if (cost < 0) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  // Stricter than the other tools: the funds must exceed the price, so a building that costs 500
  // needs at least 501.
  if (apply && m_nFunds <= cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // The tool places nothing over networks, parks or buildings. A confirmed
  // command is built as the server built it: its placement clears the site.
  const int s = GetBuildingSize(building);
  // Looks at the s x s cells that have (x, y) as their lowest corner: size 3 at (10, 20) covers 10
  // to 12 and 20 to 22. With apply 0 the loop ends at once.
  for (int i = x; apply && i < x + s; ++i) {
    for (int j = y; j < y + s; ++j) {
      if (!IsOnMap(i, j)) continue;  // the engine refuses the edge
      const uint8_t t = GetTile(int16_t(i), int16_t(j));
      // Tile 13 and the tiles from 29 up block the site; the other tiles below 29 can be built
      // over.
      if (t >= 29 || t == 13) {
        m_nLastError = kCityErrorCannotPlace;
        return 0;
      }
    }
  }
  const int32_t r = AddBuilding(x, y, building, owner);
  // The charge comes after the engine has accepted the building, so a refused placement costs
  // nothing.
  if (r == 0) return 0;
  if (apply) {
    m_nLastCost = int32_t(cost);
    // The cast loses nothing: the price was found to be below m_nFunds, which is itself 32 bits.
    m_nFunds -= int32_t(cost);
  }
  return r;
}

int32_t CClientCity::AddOnRamp(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  // Only on the player's own land, as the server builds it.
  if (!IsOnMap(x, y) || GetOwner(x, y) != owner) {
    // The map test is repeated to tell the two refusals apart: a cell off the map is an edge
    // error, someone else's cell an ownership error.
    m_nLastError = IsOnMap(x, y) ? kCityErrorNotOwned : kCityErrorEdge;
    return 0;
  }
  const int32_t cost = m_costs.Get(costcat::kOnRamp, 0);
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // The edit comes before the charge, so a ramp the engine turns down leaves the funds and the
  // last cost alone.
  const int32_t r = PlaceOnRamp(x, y, owner);
  if (r == 0) return 0;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return r;
}

int32_t CClientCity::RaiseLand(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int32_t cost = m_costs.Get(costcat::kRaise, 0);
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // The qualified name reaches the engine's edit; this method only adds the price around it. Whose
  // land it is must be judged there, since owner is just passed on.
  const int32_t r = CCity::RaiseLand(x, y, owner);
  if (r == 0) return 0;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return r;
}

int32_t CClientCity::LowerLand(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int32_t cost = m_costs.Get(costcat::kLower, 0);
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // Works as RaiseLand does, with its own price key: money test, engine edit, then the charge if
  // the edit took place.
  const int32_t r = CCity::LowerLand(x, y, owner);
  if (r == 0) return 0;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return r;
}

int32_t CClientCity::CheckTunnelRoute(int16_t x, int16_t y, uint8_t owner) {
  uint32_t error = 0;
  // Changes neither map nor funds. The route's error code goes to m_nLastError, replacing what an
  // earlier command left there, and the price is returned even when an error was reported.
  const int64_t cost = price::Tunnel(*this, m_costs, x, y, owner, &error);
  m_nLastError = error;
  return Clamp32(cost);
}

int32_t CClientCity::BuildTunnel(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  // Gives the price and also resets m_nLastError, which is why this method has no reset of its
  // own. It runs for confirmed tunnels too, where the price is then unused.
  const int32_t cost = CheckTunnelRoute(x, y, owner);
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  const int32_t r = CCity::BuildTunnel(x, y, owner);
  if (r != 0 && apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return r;
}

int32_t CClientCity::Demolish(int16_t x, int16_t y, uint8_t owner, int32_t underground, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int32_t cost = m_costs.Get(costcat::kDemolish, 0);
  // The order of the tests decides which error the player sees: the edge first, then an empty
  // purse, then the owner, and the full price last. The map test must stay ahead of GetOwner.
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  if (apply && m_nFunds < 1) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  if (GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  CCity::Demolish(x, y, underground, 0);
  // The engine call's result is not read: once the tests have passed the demolition counts as
  // done, and the error is set to match.
  m_nLastError = kCityErrorNone;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return 1;
}

int32_t CClientCity::AddTrees(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int32_t cost = m_costs.Get(costcat::kTrees, 0);
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  // Money is tested before ownership here, so a player who is short of funds on someone else's
  // land is told about the funds.
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  if (GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  if (CCity::AddTrees(x, y) == 0) return 0;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return 1;
}

int32_t CClientCity::AddWater(int16_t x, int16_t y, uint8_t owner, int32_t apply) {
  m_nLastError = kCityErrorNone;
  const int32_t cost = m_costs.Get(costcat::kWater, 0);
  if (!IsOnMap(x, y)) {
    m_nLastError = kCityErrorEdge;
    return 0;
  }
  if (apply && m_nFunds < cost) {
    m_nLastError = kCityErrorFunds;
    return 0;
  }
  // A cell that is already water is refused like a cell of another owner, so the player does not
  // pay for it twice.
  if (IsWater(x, y) || GetOwner(x, y) != owner) {
    m_nLastError = kCityErrorCannotPlace;
    return 0;
  }
  if (CCity::AddWater(x, y) == 0) return 0;
  if (apply) {
    m_nLastCost = cost;
    m_nFunds -= cost;
  }
  return 1;
}

// ---- Estimates and counts ----

int32_t CClientCity::EstimateCost(uint32_t key, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner) {
  // Only adds up what a command would cost; nothing is changed or charged. The price is looked up
  // with the whole key, while the low 16 bits alone choose the tool.
  const int64_t each = m_costs.Get(key);
  const uint32_t tool = key & 0xFFFFu;
  int32_t kind = -1;
  switch (tool) {
    case costcat::kRoad: kind = kNetRoad; break;
    case costcat::kHighway: kind = kNetHighway; break;
    case costcat::kRail: kind = kNetRail; break;
    case costcat::kWire: kind = kNetWire; break;
    case costcat::kSubway: kind = kNetSubway; break;
    case costcat::kPipe: kind = kNetPipe; break;
    default: break;
  }
  // Networks are priced by length, not by area: each step of the run counts once, and a highway is
  // counted in blocks. At 25 a step, 8 steps make 200.
  if (kind >= 0) {
    const int32_t steps = kind == kNetHighway ? price::HighwayBlocks(*this, x1, y1, x2, y2, owner)
                                              : price::RunSteps(*this, x1, y1, x2, y2, kind, owner);
    return Clamp32(each * steps);
  }
  const int xa = std::max(0, std::min<int>(x1, x2)), xb = std::min(kMapSize - 1, std::max<int>(x1, x2));
  const int ya = std::max(0, std::min<int>(y1, y2)), yb = std::min(kMapSize - 1, std::max<int>(y1, y2));
  int zone = -1;
  switch (tool) {
    // Tools 15 to 20 stand for zones 1 to 6, so tool 17 gives zone 3.
    case 15: case 16: case 17: case 18: case 19: case 20: zone = int(tool) - 14; break;
    case costcat::kAirport: zone = 8; break;
    case costcat::kSeaport: zone = 9; break;
    case costcat::kDezone: zone = 0; break;
    default: break;
  }
  int64_t total = 0;
  for (int x = xa; x <= xb; ++x) {
    for (int y = ya; y <= yb; ++y) {
      const int16_t cx = int16_t(x), cy = int16_t(y);
      // The land value layer is half as fine as the map, so cells 10 and 11 both read column 5.
      // Half the value is added to the price: 41 adds 20.
      const int64_t land = GetLandValue(int16_t(x / 2), int16_t(y / 2)) / 2;
      if (tool == costcat::kBuyLand) {
        if (GetOwner(cx, cy) == 0) total += each + land;
      } else if (tool == costcat::kSellLand) {
        if (GetOwner(cx, cy) == owner) total += each + land;
      } else if (zone >= 0) {
        // Counts the owner's cells that a zone can still change: flat by GetTerrain's 0, dry, with
        // a tile below 29 and not yet of that zone. Zoning the same area again is therefore
        // estimated at 0.
        if (GetOwner(cx, cy) == owner && GetTerrain(cx, cy) == 0 && !IsWater(cx, cy) && GetTile(cx, cy) < 29 &&
            GetZone(cx, cy) != zone) {
          total += each;
        }
      }
    }
  }
  // A tool that is neither a network, a land deal nor a zone has added nothing, so its estimate is
  // 0.
  return Clamp32(total);
}

int32_t CClientCity::CountTiles(uint8_t tile) {
  int32_t n = 0;
  for (int x = 1; x < kMapSize; ++x)
    for (int y = 1; y < kMapSize; ++y) n += GetTile(int16_t(x), int16_t(y)) == tile ? 1 : 0;
  return n;
}

// ---- Worth ----

int32_t CClientCity::Worth(uint32_t first, const std::function<int32_t(int)>& n) {
  return price::Worth(m_costs, int32_t(first), n);
}

void CClientCity::UpdateCityWorth() {
  // The worth calculation asks for its counts through the callback, which here reads the whole
  // city's tile counts.
  m_nCityWorth = Worth(GetCityValueB(), [this](int id) { return int32_t(m_nTileCount[id]); });
}

int32_t CClientCity::GetCityWorth(int32_t player) {
  // The player by number: its worth is kept in its record.
  CPlayer* p = g_pPlayerList && player >= 1 && player <= 4 ? g_pPlayerList->FindPlayerByNumber(uint8_t(player)) : nullptr;
  // No list, a number outside 1 to 4 and a player who is not found all give 0, and no record is
  // touched.
  if (p == nullptr) return 0;
  const int32_t worth = price::PlayerWorth(m_costs, *p);
  p->SetValueCC4(worth);
  return worth;
}

// ---- Advisors ----

namespace {

// One line an advisor can say, found by its id.
struct Advice {
  int32_t id;
  const char* text;
};
// The ids are not contiguous: 60024 to 60027 have no entry, so a lookup must compare ids and not
// use them as an index.
constexpr Advice kAdvice[] = {
    {60001, "I have no advice at this time."},
    {60002, "We should float a bond to pay for city expansion."},
    {60003, "Rates are good right now.  Float a bond to take advantage."},
    {60004, "These outstanding bonds are killing us.  Raise taxes to pay them off."},
    {60005, "Cut back on City Services to cover the budget deficit."},
    {60006, "I'm proud to report that crime is at an all time low."},
    {60007, "Our crime rate is comparable to the national average."},
    {60008, "Crime is out of control.  We need more police stations."},
    {60009, "Our fire coverage is excellent."},
    {60010, "Our fire response is adequate."},
    {60011, "This city needs more firemen."},
    {60012, "You should lower taxes to encourage growth."},
    {60013, "Let's raise taxes to increase total funds."},
    {60014, "Cut back on services until our funds increase."},
    {60015, "The people are asking for a pollution ordinance."},
    {60016, "The power plants are overworked.  Let's push energy conservation."},
    {60017, "A neighborhood watch program would take a bite out of crime."},
    {60018, "We need an Anti-Drug campaign to help our kids."},
    {60019, "Legalized Gambling has attracted an upleasant element."},
    {60020, "You should drop the 1% income tax to give Residents a break."},
    {60021, "You should drop the 1% sales tax to give Commerce a break."},
    {60022, "Hospital services are trim, efficient and responsive."},
    {60023, "We could use more hospitals."},
    {60028, "Educational services are adequate to our city's need."},
    {60029, "We need more adequately funded grade schools."},
    {60030, "We need more adequately funded colleges."},
    {60031, "YOU CAN'T CUT BACK ON FUNDING!  YOU WILL REGRET THIS!"},
    {60032, "The transit lanes are inadequate.  Float a bond and build more."},
    {60033, "We have too many roads.  Remove some to save on maintenance."},
};

}  // namespace

const char* CClientCity::AdviceText(int32_t id) {
  for (const Advice& a : kAdvice) {
    if (a.id == id) return a.text;
  }
  // An unknown id gives an empty text and not null, so the result can be used as a string without
  // a test.
  return "";
}

int32_t CClientCity::GetTaxAdvice(CPlayer*, const BudgetRecord*) {
  // Advice on taxes is given only while the funds are below the population figure.
  if (int64_t(m_nFunds) >= int64_t(int32_t(GetPopulation()))) return 60001;
  const int32_t s = GetDemand(0) + GetDemand(1) + GetDemand(2);
  // The three demands are judged by their sum: 300, 300 and 100 make 700 and advise raising taxes,
  // while sums from -666 to 666 advise cutting services.
  if (s < -666) return 60012;
  if (s > 666) return 60013;
  return 60014;
}

int32_t CClientCity::GetPoliceAdvice(CPlayer* p, const BudgetRecord*) {
  // Without a player the figure counts as 0, which ends in the praise of 60006. The tests run from
  // the highest limit down: 41 and more, 31 to 40, 20 to 30, then the rest.
  const int32_t c = p ? p->GetHistory(7, 0) : 0;
  if (c > 40) return 60008;
  if (c > 30) return 60017;
  if (c >= 20) return 60007;
  return 60006;
}

int32_t CClientCity::GetFireAdvice(CPlayer* p, const BudgetRecord* r) {
  if (!p || !r) return 60001;
  // With fieldB at 90 and 2 buildings the cover is 90 * 2 * 150 / 9 = 3000. A population above
  // 3000 asks for more, 2000 to 3000 is adequate, and less is excellent. Multiplying before
  // dividing keeps the precision, and 64 bits hold the product.
  const int64_t cover = int64_t(int32_t(r[6].fieldB)) * p->GetBuildingTotal(211) * 150 / 9;
  const int64_t pop = p->GetPopulation();
  if (pop > cover) return 60011;
  if (pop >= (2 * cover) / 3) return 60010;
  return 60009;
}

int32_t CClientCity::GetHospitalAdvice(CPlayer* p, const BudgetRecord* r) {
  if (!p || !r) return 60001;
  // The same scheme as for fire, with 250 in place of 150: fieldB 90 and one building cover 2500.
  // The middle band, 1666 to 2500, has no line of its own and gives 60001.
  const int64_t cover = int64_t(int32_t(r[7].fieldB)) * p->GetBuildingTotal(209) * 250 / 9;
  const int64_t pop = p->GetPopulation();
  if (pop > cover) return 60023;
  if (pop >= (2 * cover) / 3) return 60001;
  return 60022;
}

int32_t CClientCity::GetEducationAdvice(CPlayer* p, const BudgetRecord* r) {
  if (!p || !r) return 60001;
  // The counters of the micro pass: the rooms it counts in schools and colleges.
  const int64_t pupils = int64_t(m_nSavedValue[0]) + int64_t(m_nSavedValue[1]);
  // Grade schools are judged first, so a shortage there hides one in the colleges. With fieldB 90
  // and 2 buildings there is room for 300; 301 pupils bring 60029.
  if (int64_t(int32_t(r[8].fieldB)) * p->GetBuildingTotal(214) * 15 / 9 < pupils) return 60029;
  if (int64_t(CountTiles(217)) * int32_t(r[9].fieldB) * 50 / 9 >= int64_t(m_nSavedValue[2])) return 60028;
  return 60030;
}

int32_t CClientCity::GetTransportAdvice(CPlayer* p, const BudgetRecord* r) {
  if (!p || !r) return 60001;
  int64_t a = 0, b = 0;
  for (int row = 10; row <= 15; ++row) {
    a += int32_t(r[row].fieldA);
    b += int32_t(r[row].fieldB);
  }
  // The warning about cut funding goes before the judgement of the lanes. Six rows at 100 each
  // reach 600 and just escape it.
  if (b < 600) return 60031;
  const uint32_t pop = uint32_t(p->GetPopulation());
  // For a population of 50,000 a sum below 500 is too little, 500 to 5000 gives no advice, and
  // more than 5000 is too much.
  if (pop / 100 > uint32_t(a)) return 60032;
  if (pop / 10 >= uint32_t(a)) return 60001;
  return 60033;
}

int32_t CClientCity::GetBondAdvice(CPlayer* p, const BudgetRecord* r) {
  if (!p || !r) return 60001;
  const int32_t f = p->GetFunds();
  // Debt decides before the bonds are looked at: below -1000 a bond is advised, from -1000 to -1
  // cuts in services.
  if (f < -1000) return 60002;
  if (f < 0) return 60005;
  // The worth can be -1 (missing cost keys count -1): never divide by 0 or less.
  const int64_t divisor = std::max<int64_t>(int64_t(m_nCityWorth) + 1, 1);
  // With 10 bonds and a worth of 99,999 the ratio is 250,000 / 100,000 = 2. If m_nEconomy[0] is 0,
  // the next test sees 2 + 0 + 1 = 3, below 4, and recommends a bond.
  const uint32_t ratio = uint32_t(int64_t(25000) * p->GetBondCount() / divisor);
  if (int64_t(ratio) + int32_t(m_nEconomy[0]) + 1 < 4) return 60003;
  if (int64_t(int32_t(r[0].fieldD)) + int32_t(r[1].fieldD) + int32_t(r[2].fieldD) >= int32_t(r[4].fieldD)) {
    return 60001;
  }
  return 60004;
}

int32_t CClientCity::GetOrdinanceAdvice(CPlayer* p, const BudgetRecord*) {
  if (!p) return 60001;
  // The first rule that matches wins, so the order is the priority. A measure is proposed only
  // while its flag is not set.
  if (!TestCityFlags(0x80000) && p->GetHistory(5, 0) > 30) return 60015;
  if (!TestCityFlags(0x10000) && uint32_t(p->GetValueCC8()) > 98) return 60016;
  // Each path in this block returns, so the tax lines below are reached only when this figure is
  // 30 or less.
  if (p->GetHistory(7, 0) > 30) {
    if (!TestCityFlags(0x800)) return 60017;
    if (!TestCityFlags(0x200)) return 60018;
    if (!TestCityFlags(0x4)) return 60001;
    return 60019;
  }
  // The reverse of the rules above: the flag must be set, and the matching demand below -666,
  // before dropping the tax is advised.
  if (TestCityFlags(0x2) && GetDemand(0) < -666) return 60020;
  if (TestCityFlags(0x1) && GetDemand(1) < -666) return 60021;
  return 60001;
}

// ---- Shared sections ----

uint8_t* CClientCity::MapSection(const char* name, size_t bytes, bool writable) {
  std::string error;
  std::unique_ptr<plat::SharedMemory> view = writable ? plat::SharedMemory::Open(SharedBlockName(name), bytes, &error)
                                                      : plat::SharedMemory::OpenReadOnly(SharedBlockName(name), bytes, &error);
  if (!view) {
    plat::Trace("CClientCity::MapSharedSections Error: %s: %s\n", name, error.c_str());
    return nullptr;
  }
  // The address is taken before the view is moved into m_sections. That list owns the mapping, so
  // the pointer returned is good only until FreeLayers clears it.
  uint8_t* data = static_cast<uint8_t*>(view->Data());
  m_sections.push_back(std::move(view));
  return data;
}

bool CClientCity::MapSharedSections() {
  // Once everything is attached, a repeated call does nothing and reports success.
  if (m_bSharedSections) return true;
  if (!HasLayers() || MapSharedCity() != 1) return false;
  // One layer and the section behind it; exactly one of the two pointers is set, according to the
  // layer's size.
  struct Small {
    CityLayer<uint8_t, 64>* layer64;
    CityLayer<uint8_t, 32>* layer32;
    const char* name;
  };
  const Small small[] = {{&m_traffic, nullptr, "TrafficMap"}, {&m_pollution, nullptr, "PolluteMap"},
                         {&m_landValue, nullptr, "ValueMap"}, {&m_crime, nullptr, "crimeMap"},
                         {nullptr, &m_police, "PoliceMap"},   {nullptr, &m_fire, "FireMap"},
                         {nullptr, &m_popDensity, "popMap"},  {nullptr, &m_growth, "ROGMap"}};
  std::vector<uint8_t*> blocks;
  for (const Small& s : small) {
    uint8_t* b = MapSection(s.name, s.layer64 ? s.layer64->kBytes : s.layer32->kBytes, false);
    // No layer has been attached yet, so a section that cannot be opened leaves them all on the
    // storage they had.
    if (!b) return false;
    blocks.push_back(b);
  }
  uint8_t* validation = MapSection("CityValidation", kValidationBlockSize, false);
  // The name and the checksums are opened for writing, unlike the validation block and the layers.
  uint8_t* name = MapSection("CityName", kCityNameBlock, true);
  uint8_t* checksums = MapSection("CityCheckSum", kChecksumBlockSize, true);
  if (!validation || !name || !checksums) return false;
  // Goes by index, as blocks was filled in the same order as small.
  for (size_t i = 0; i < std::size(small); ++i) {
    if (small[i].layer64) small[i].layer64->Attach(blocks[i]);
    if (small[i].layer32) small[i].layer32->Attach(blocks[i]);
  }
  // Mapped read-only: nothing on this machine may write it but the server.
  m_pValidation = reinterpret_cast<BandList*>(validation);
  m_pName = reinterpret_cast<char*>(name);
  m_pChecksums = checksums;
  // Set last, so a call that failed on the way can be made again.
  m_bSharedSections = true;
  return true;
}
