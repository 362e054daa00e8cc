// Power and water: flood fills from the supplying buildings that add up what
// a network produces and needs and then hand the supply out breadth-first.
#include <algorithm>

#include "engine/city.h"
#include "engine/misc/stack.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/random.h"
#include "engine/simulation_state.h"

namespace {

// Running totals over the floods of one update pass. UpdatePower and UpdateWater zero them first,
// so the flood methods belong inside those passes.
uint32_t s_totalPowerCapacity = 0;
uint32_t s_totalWaterCapacity = 0;

constexpr uint32_t kEnergyConservation = 1u << 16;

template <typename F>
void ForEachPlayer(F f) {
  if (!g_pPlayerList) return;
  for (CPlayer* p : g_pPlayerList->GetPlayers()) f(p);
}

// Pushes the on-map neighbours whose mark equals wantMarked, in flood order.
void PushNeighbours(CCity& c, Stack::Local& ring, int x, int y, bool wantMarked) {
  static constexpr int kDx[4] = {0, -1, 0, 1};
  static constexpr int kDy[4] = {-1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    const int nx = x + kDx[i], ny = y + kDy[i];
    if (!IsOnMap(nx, ny)) continue;
    const bool marked = c.IsMarked(static_cast<int16_t>(nx), static_cast<int16_t>(ny)) != 0;
    if (marked == wantMarked) ring.Push(nx, ny);
  }
}

// Counts matches in the 3 by 3 block, centre included. Both bits of mask 5 must match: want 4
// needs bit 4 set and bit 1 clear. Off-map tiles add nothing.
int32_t CountBlock(CCity& c, int x, int y, uint8_t want) {
  int32_t n = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (IsOnMap(x + dx, y + dy) && c.TestBits(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), 5) == want) ++n;
  return n;
}

}  // namespace

// Water and unowned tiles carry power for everyone; another owner's tile needs a valid contract.
int32_t CanCarryPower(CCity& c, uint8_t owner, int16_t x, int16_t y) {
  if (c.TestBits(x, y, kBitWater)) return 1;
  const uint8_t o = c.GetOwner(x, y);
  if (o == owner || o == 0) return 1;
  return c.HasValidContract(owner, o, 2) ? 1 : 0;
}

// Gives the output of a single tile, and FloodPower adds it for each plant tile it reaches. Tiles
// 200 and 204 draw random numbers, so repeated calls can differ.
uint32_t PowerPlantOutput(CCity& c, int16_t x, int16_t y, uint8_t tile) {
  switch (tile) {
    case 198:
    case 199:
      return 40;
    case 200: {
      const int32_t h = c.m_altitude.rows[x][y] & kAltLandMask;
      // Wind 160 gives k = 2 and so Rand(3); wind below 80 gives k = 0.
      const int32_t k = (c.m_nWind / 10) / 8;
      return static_cast<uint32_t>((h + Rand(k + 1)) / 2);
    }
    case 201:
      return 11;
    case 202:
      return 48;
    case 203:
      return 111;
    case 204: {
      // Humidity 45 gives m = 5, so the output is 5 plus Rand(5). From 91 to 100 the division
      // gives 0 and the output is exactly 5.
      const int32_t m = (100 - static_cast<int32_t>(c.m_nHumidity)) / 10;
      return static_cast<uint32_t>(5 + (m != 0 ? Rand(m < 0 ? -m : m) : 0));
    }
    case 205:
      return 355;
    case 206:
      return 555;
    case 207:
      return 44;
    default:
      return 0;
  }
}

void CCity::UpdatePower() {
  for (int16_t x = 0; x < kMapSize; ++x)
    for (int16_t y = 0; y < kMapSize; ++y) ClearBitsMask(x, y, kBitPowered | kBitVisited);
  s_totalPowerCapacity = 0;
  m_nPowerLoad = 0;
  ForEachPlayer([](CPlayer* p) {
    p->SetPowerCapacity(0);
    p->SetPowerLoad(0);
  });
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      const uint8_t t = GetTileId(x, y);
      // A plant that already has power was served by an earlier flood and does not start another.
      if (!IsPowered(x, y) && t >= 198 && t <= 207) FloodPower(x, y);
    }
  }
  // Until here the load is a count of served tiles; now it becomes a percentage, so 30 served from
  // a capacity of 120 reads 25. No capacity reads as 100.
  m_nPowerLoad = s_totalPowerCapacity == 0 ? 100 : std::min<uint32_t>(m_nPowerLoad * 100 / s_totalPowerCapacity, 100);
  ForEachPlayer([](CPlayer* p) {
    const uint32_t cap = static_cast<uint32_t>(p->GetPowerCapacity());
    const uint32_t load = static_cast<uint32_t>(p->GetPowerLoad());
    p->SetPowerLoad(static_cast<int32_t>(cap == 0 ? 100 : std::min<uint32_t>(load * 100 / cap, 100)));
  });
}

// The first pass marks the connected network and adds up supply and demand. The second walks the
// marks outwards from the same tile, so the nearest tiles are served first, and clears them for
// the next flood.
void CCity::FloodPower(int16_t x, int16_t y) {
  Stack::Local ring;
  const uint8_t owner = GetOwner(x, y);
  CPlayer* owning = SimPlayer(owner);
  uint32_t capacity = 0, consumers = 0;
  ring.Reset(x, y);
  while (!ring.IsEmpty()) {
    const StackPoint p = ring.PopFront();
    const int16_t px = static_cast<int16_t>(p.x), py = static_cast<int16_t>(p.y);
    if (IsMarked(px, py) || !TestBits(px, py, kBitConducts) || !CanCarryPower(*this, owner, px, py)) continue;
    const uint8_t t = GetTileId(px, py);
    if (t >= 198 && t <= 207) {
      const uint8_t po = GetOwner(px, py);
      // A foreign plant without a contract adds no output, though its tile can still pass power
      // along.
      if (po == owner || HasValidContract(po, owner, 2)) capacity += PowerPlantOutput(*this, px, py, t);
    } else if (t >= 112) {
      ++consumers;
    }
    SetMarked(px, py);
    PushNeighbours(*this, ring, px, py, false);
  }
  s_totalPowerCapacity += capacity;
  if (owning) owning->AddPowerCapacity(static_cast<int32_t>(capacity));
  ForEachPlayer([&](CPlayer* p) {
    // Contract partners are credited with the full capacity too, but the city total counts it
    // once.
    if (HasValidContract(owner, p->GetNumber(), 2)) p->AddPowerCapacity(static_cast<int32_t>(capacity));
  });
  // Added after the totals are recorded, so it serves more tiles without showing as capacity: 48
  // becomes 52. The load can then exceed the recorded capacity, hence the limit of 100 in
  // UpdatePower.
  if (TestCityFlags(kEnergyConservation)) capacity += capacity / 12;
  consumers = std::min(consumers, capacity);
  m_nPowerLoad += consumers;
  if (owning) owning->AddPowerLoad(static_cast<int32_t>(consumers));

  ring.Reset(x, y);
  while (!ring.IsEmpty()) {
    const StackPoint p = ring.PopFront();
    if (!IsOnMap(p.x, p.y)) continue;
    const int16_t px = static_cast<int16_t>(p.x), py = static_cast<int16_t>(p.y);
    if (!IsMarked(px, py)) continue;
    // The walk goes on after supply runs out because the remaining marks must still be cleared.
    // Tiles below 112 are powered without using any supply.
    if (capacity > 0) {
      // Plant tiles take their share too, like every building.
      if (GetTileId(px, py) >= 112) --capacity;
      SetPowered(px, py);
    }
    ClearMarked(px, py);
    PushNeighbours(*this, ring, px, py, true);
  }
}

void CCity::UpdateWater() {
  s_totalWaterCapacity = 0;
  m_nWaterLoad = 0;
  for (int16_t x = 0; x < kMapSize; ++x) {
    for (int16_t y = 0; y < kMapSize; ++y) {
      // A reservoir keeps its water from the previous pass.
      if (GetTileId(x, y) != 235) ClearBitsMask(x, y, kBitWatered);
      ClearBitsMask(x, y, kBitVisited);
    }
  }
  ForEachPlayer([](CPlayer* p) { p->SetWaterLoad(0); });
  for (int16_t y = 0; y < kMapSize; ++y) {
    for (int16_t x = 0; x < kMapSize; ++x) {
      const uint8_t t = GetTileId(x, y);
      // Pumps need power, so UpdatePower has to run before this for current results.
      if (!TestBits(x, y, kBitWatered) && (t == 220 || t == 250) && IsPowered(x, y)) FloodWater(x, y);
    }
  }
  // Must come before the load turns into a percentage. Tiles count in whole groups of four: seven
  // of them treat 2000 units.
  m_bWaterTreated = (m_nTileCount[244] / 4) * 2000 < m_nWaterLoad ? 0 : 1;
  const uint32_t population = GetPopulation();
  // No upper limit is needed, since each flood caps its consumers at its capacity.
  if (population == 0 || s_totalWaterCapacity == 0) m_nWaterLoad = 100;
  else m_nWaterLoad = m_nWaterLoad * 100 / s_totalWaterCapacity;
  const uint32_t load = m_nWaterLoad;
  ForEachPlayer([&](CPlayer* p) {
    p->SetWaterLoad(population == 0 ? 100 : static_cast<int32_t>(static_cast<uint32_t>(p->GetPopulationShare()) * load / 100));
  });
}

// Works in two passes like FloodPower, but ownership and contracts play no part.
void CCity::FloodWater(int16_t x, int16_t y) {
  Stack::Local ring;
  uint32_t capacity = 0, consumers = 0, reservoirDemand = 0;
  ring.Reset(x, y);
  while (!ring.IsEmpty()) {
    const StackPoint p = ring.PopFront();
    const int16_t px = static_cast<int16_t>(p.x), py = static_cast<int16_t>(p.y);
    if (IsMarked(px, py) || !TestBits(px, py, kBitCarriesWater)) continue;
    const uint8_t t = GetTileId(px, py);
    if (t == 220) {
      // Humidity 50, sea level 4 and three matching tiles give 25 + 20 + 30 = 75.
      if (IsPowered(px, py))
        capacity += m_nHumidity / 2u + 5u * static_cast<uint32_t>(g_nSeaLevel) + 10u * CountBlock(*this, px, py, 4);
    } else if (t == 235) {
      reservoirDemand += 100;
      // Stored water joins the supply and the reservoir is emptied; the second pass decides
      // whether it is refilled.
      if (TestBits(px, py, kBitWatered)) capacity += 100;
      ClearBitsMask(px, py, kBitWatered);
    } else if (t == 244) {
    } else if (t == 250) {
      if (IsPowered(px, py)) capacity += 20u * CountBlock(*this, px, py, 5);
    } else if (t >= 112) {
      ++consumers;
    }
    SetMarked(px, py);
    PushNeighbours(*this, ring, px, py, false);
  }
  consumers = std::min(consumers, capacity);
  // Reservoirs get only what consumers leave. The subtraction cannot wrap, because consumers were
  // just limited to capacity.
  reservoirDemand = std::min(reservoirDemand, capacity - consumers);
  // Rounds to the nearest whole reservoir: 130 spare units fill one, 150 fill two.
  uint32_t fills = (reservoirDemand + 50) / 100;
  s_totalWaterCapacity += capacity;
  m_nWaterLoad += consumers;

  ring.Reset(x, y);
  while (!ring.IsEmpty()) {
    const StackPoint p = ring.PopFront();
    const int16_t px = static_cast<int16_t>(p.x), py = static_cast<int16_t>(p.y);
    if (!IsOnMap(px, py) || !IsMarked(px, py)) continue;
    const uint8_t t = GetTileId(px, py);
    if (t == 220 || t == 244 || t == 250) {
      // Marking the powered pumps as watered also keeps UpdateWater from flooding this network a
      // second time.
      if (IsPowered(px, py)) SetBitsMask(px, py, kBitWatered);
    } else if (t == 235) {
      if (IsPowered(px, py) && fills > 0) {
        --fills;
        SetBitsMask(px, py, kBitWatered);
      }
    } else if (consumers > 0) {
      // Tiles below 112 get water free of charge, but only until the last consumer has been
      // served.
      SetBitsMask(px, py, kBitWatered);
      if (t >= 112) --consumers;
    }
    ClearMarked(px, py);
    PushNeighbours(*this, ring, px, py, true);
  }
}
