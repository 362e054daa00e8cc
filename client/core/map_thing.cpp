/*
 * Moves things over the city map one cell at a time and records each in the thing layer, where 0
 * means an empty cell. Update runs Step, which tests the next cell, clears the old mark and writes
 * the new one. Both writes widen the city's changed rectangle. The static readers give 0 or false
 * for a missing layer or a cell off the map, so callers may probe past the edge. The context,
 * shared between things, keeps the live counts and the random state in atomics.
 */
#include "client/core/map_thing.h"

#include <algorithm>

#include "engine/city.h"
#include "engine/tile_classes.h"

// A failed exchange reloads old, so next is worked out again and no two callers use the same step.
// State 1 becomes 2745024 and returns 41; results lie in 0 to 32767.
int32_t ThingRandom::Next() {
  uint32_t old = m_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = old * 214013u + 2531011u;
  } while (!m_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int32_t>((next >> 16) & 0x7FFFu);
}

ThingContext::ThingContext() = default;

int32_t ThingContext::Live(int32_t kind) const {
  return kind >= 0 && kind < kKinds ? m_live[kind].load(std::memory_order_relaxed) : 0;
}

void ThingContext::AddLive(int32_t kind, int32_t delta) {
  if (kind >= 0 && kind < kKinds) m_live[kind].fetch_add(delta, std::memory_order_relaxed);
}

bool IsSurfaceTrack(int32_t tile) { return IsRailClass(tile); }
bool IsPortalTile(int32_t tile) { return tile >= 108 && tile <= 111; }
bool IsJunctionTile(int32_t tile) { return tile >= 54 && tile <= 58; }

// The destructor takes this count back through the same context, which must therefore outlive the
// thing. A kind out of range is simply not counted.
CMapThing::CMapThing(CCity* city, ThingContext& context, int32_t liveKind)
    : m_city(city), m_context(context), m_liveKind(liveKind) {
  m_context.AddLive(m_liveKind, 1);
}

CMapThing::~CMapThing() { m_context.AddLive(m_liveKind, -1); }

int32_t CMapThing::Update() { return Step(); }

int32_t CMapThing::GetKind() const { return 0; }

// Both axes move together: from (5,5) towards (8,3) the next cell is (6,4). An occupied cell
// blocks the move for this step and leaves m_moved at 0; cells off the map never block.
int32_t CMapThing::Step() {
  m_moved = 0;
  const int32_t nx = m_x + (m_targetX > m_x ? 1 : m_targetX < m_x ? -1 : 0);
  const int32_t ny = m_y + (m_targetY > m_y ? 1 : m_targetY < m_y ? -1 : 0);
  if (!(IsOnMap(nx, ny) && ThingAt(nx, ny) != 0)) {
    if (nx != m_x || ny != m_y) m_moved = 1;
    MarkCell(nx, ny);
    MarkCell(m_x, m_y);
    // Clearing must precede writing: when the thing stays in place both touch the same cell, and
    // the reverse order would erase it.
    ClearValue(m_x, m_y);
    m_x = nx;
    m_y = ny;
    PutValue(m_x, m_y);
  }
  return m_x == m_targetX && m_y == m_targetY ? 1 : 0;
}

// ---- Guarded layer access ----

bool CMapThing::HasThingLayer(const CCity* city) { return city && city->m_thing.Present(); }

uint8_t CMapThing::ThingAt(CCity* city, int32_t x, int32_t y) {
  if (!HasThingLayer(city) || !IsOnMap(x, y)) return 0;
  return city->GetThing(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

uint8_t CMapThing::TileAt(CCity* city, int32_t x, int32_t y) {
  if (!city || !city->m_tile.Present() || !IsOnMap(x, y)) return 0;
  return city->GetTile(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

bool CMapThing::WaterAt(CCity* city, int32_t x, int32_t y) {
  if (!city || !city->m_bits.Present() || !IsOnMap(x, y)) return false;
  return city->IsWater(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0;
}

uint8_t CMapThing::UnderPieceAt(CCity* city, int32_t x, int32_t y) {
  if (!city || !city->m_under.Present() || !IsOnMap(x, y)) return 0;
  return city->GetUnderPiece(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

uint8_t CMapThing::TextIndexAt(CCity* city, int32_t x, int32_t y) {
  if (!city || !city->m_textIndex.Present() || !IsOnMap(x, y)) return 0;
  return city->GetTextIndex(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

uint8_t CMapThing::BitsAt(CCity* city, int32_t x, int32_t y, uint8_t mask) {
  if (!city || !city->m_bits.Present() || !IsOnMap(x, y)) return 0;
  return city->TestBits(static_cast<int16_t>(x), static_cast<int16_t>(y), mask);
}

uint8_t CMapThing::TrafficAt(CCity* city, int32_t x, int32_t y) {
  if (!city || !city->m_traffic.Present() || !IsOnMap(x, y)) return 0;
  // One traffic cell covers two by two tiles, so (7,4) reads (3,2).
  return city->GetTraffic(static_cast<int16_t>(x / 2), static_cast<int16_t>(y / 2));
}

void CMapThing::MarkCell(CCity* city, int32_t x, int32_t y) {
  if (!city || !IsOnMap(x, y)) return;
  // The rectangle is left, top, right, bottom, inclusive: {10,10,12,12} marked at (8,11) becomes
  // {8,10,12,12}.
  int32_t* r = city->m_changedRect;
  r[0] = std::min(r[0], x);
  r[1] = std::min(r[1], y);
  r[2] = std::max(r[2], x);
  r[3] = std::max(r[3], y);
}

void CMapThing::PutValue(int32_t x, int32_t y) const {
  if (!HasThingLayer(m_city) || !IsOnMap(x, y)) return;
  const int16_t cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
  if (m_city->GetThing(cx, cy) == Value()) return;
  m_city->SetThing(cx, cy, Value());
  MarkCell(x, y);
}

void CMapThing::ClearValue(int32_t x, int32_t y) const {
  if (!HasThingLayer(m_city) || !IsOnMap(x, y)) return;
  const int16_t cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
  // Only the thing's own value is removed, so a different value written there since survives.
  if (m_city->GetThing(cx, cy) != Value()) return;
  m_city->SetThing(cx, cy, 0);
  MarkCell(x, y);
}

// Tests the eight neighbours, not the cell itself. A cell on the map's border always gives 0,
// since some neighbours are off the map.
int32_t IsOpenWater(CCity* city, int32_t x, int32_t y) {
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const int32_t nx = x + dx, ny = y + dy;
      if (!IsOnMap(nx, ny) || !CMapThing::WaterAt(city, nx, ny)) return 0;
      const uint8_t t = CMapThing::TileAt(city, nx, ny);
      if (t == 223 || t == 248 || t == 87) return 0;
    }
  }
  return 1;
}
