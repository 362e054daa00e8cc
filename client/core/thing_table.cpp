/*
 * Keeps the moving map objects in a fixed set of atomic entries and drives them from spawn to
 * deletion. A spawn reserves an entry, has the kinds library build the object, and publishes it
 * only when complete; a failed spawn gives its entries back. StepThings then updates each object,
 * removes the finished ones and uses the city's changed-cells rectangle to find out what they
 * altered.
 */
#include "client/core/thing_table.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/city.h"

namespace {

// One spawn row: the kind passed to SpawnThing, the place kind it is spawned
// at, and how many may be alive.
struct SpawnRow {
  int32_t kind;
  int32_t place;
  int32_t limit;
};
// The limit is compared with the live count before a spawn. A train adds three cars, so with 3
// alive a second train may still come, and with 6 none does.
constexpr SpawnRow kSpawnRows[] = {
    {kThingBoat, 9, 2},
    {kThingHelicopter, 1, 1},
    {kThingFreighter, 3, 1},
    {kThingPlane, 1, 2},
    {kThingTrain, 10, 6},  // cars: two trains
};

// The minimum lies above the maximum, so the rectangle tests as empty in StepThings until a cell
// is marked.
constexpr int32_t kEmptyRect[4] = {kMapSize, kMapSize, -1, -1};

}  // namespace

CThingTable::CThingTable(CCity* city, IThingKinds* kinds) : m_city(city), m_kinds(kinds) {
  for (auto& e : m_entries) e.store(nullptr);
}

CThingTable::~CThingTable() {
  for (auto& e : m_entries) {
    CMapThing* t = e.exchange(nullptr);
    if (t && t != Reserved()) delete t;
  }
}

// The address of a private static serves as a marker that equals neither null nor any object. It
// is only compared, never dereferenced or deleted.
CMapThing* CThingTable::Reserved() {
  static char marker;
  return reinterpret_cast<CMapThing*>(&marker);
}

int32_t CThingTable::ReserveSlot() {
  for (int32_t i = 0; i < kEntries; ++i) {
    // Set afresh for each entry, because a failed exchange overwrites it with the value found
    // there.
    CMapThing* expected = nullptr;
    if (m_entries[i].compare_exchange_strong(expected, Reserved(), std::memory_order_acq_rel)) return i;
  }
  return -1;
}

void CThingTable::Release(int32_t i) {
  if (i >= 0 && i < kEntries) m_entries[i].store(nullptr, std::memory_order_release);
}

// The number is set before the release store, which pairs with the acquire load in GetThing, so a
// reader that gets the pointer also sees the number.
void CThingTable::Store(int32_t i, std::unique_ptr<CMapThing> thing) {
  thing->SetNumber(i);
  m_entries[i].store(thing.release(), std::memory_order_release);
}

CMapThing* CThingTable::GetThing(int32_t i) const {
  if (i < 0 || i >= kEntries) return nullptr;
  CMapThing* t = m_entries[i].load(std::memory_order_acquire);
  return t == Reserved() ? nullptr : t;
}

CMapThing* CThingTable::ObjectOnCell(uint8_t value) const {
  if (value < THINGS_BASE || value >= THINGS_BASE + kEntries) return nullptr;
  // With the first value at 201, a cell value of 205 names entry 4.
  return GetThing(value - THINGS_BASE);
}

int32_t CThingTable::UsedEntries() const {
  int32_t n = 0;
  for (const auto& e : m_entries) n += e.load(std::memory_order_acquire) != nullptr;
  return n;
}

ThingStep CThingTable::StepThings() {
  ThingStep step;
  int32_t* rect = m_city ? m_city->m_changedRect : nullptr;
  int32_t saved[4] = {};
  if (rect) {
    std::copy(rect, rect + 4, saved);
    std::copy(std::begin(kEmptyRect), std::end(kEmptyRect), rect);
  }
  for (int32_t i = 0; i < kEntries; ++i) {
    CMapThing* t = GetThing(i);
    if (!t) continue;
    int32_t before[4] = {};
    // A copy from before this object's update shows whether its own step altered the rectangle.
    if (rect) std::copy(rect, rect + 4, before);
    const int32_t heightBefore = t->Height();
    const int32_t finished = t->Update();
    step.moved |= t->Moved();
    // The larger height covers both the old and the new picture: an object sinking from 7 to 5
    // counts as 7. It is read now because the object may be deleted below.
    int32_t height = std::max(heightBefore, t->Height());
    if (finished) {
      // Whatever it left marked on its own cell goes with it.
      CCity* city = t->City();
      // The cell is cleared only if it still carries this object's value, so another object that
      // has taken the cell is left alone.
      if (CMapThing::ThingAt(city, t->X(), t->Y()) == t->Value()) {
        city->SetThing(static_cast<int16_t>(t->X()), static_cast<int16_t>(t->Y()), 0);
        CMapThing::MarkCell(city, t->X(), t->Y());
      }
      // Emptied before the delete, so that no later GetThing returns the dead object.
      m_entries[i].store(nullptr, std::memory_order_release);
      delete t;
    }
    if (rect && !std::equal(rect, rect + 4, before)) step.height = std::max(step.height, height);
  }
  if (rect) {
    step.changed = rect[0] <= rect[2] && rect[1] <= rect[3];
    if (step.changed)
      std::copy(rect, rect + 4, step.cells);
    else
      std::copy(saved, saved + 4, rect);
  }
  return step;
}

void CThingTable::SpawnThings(CCity& places) {
  for (const SpawnRow& row : kSpawnRows) {
    if (m_context.Live(row.kind) >= row.limit) continue;
    const CCity::MicroIndexEntry key{row.place, 0, 0};
    const auto range = places.m_microIndex.equal_range(key);
    const uint32_t count = static_cast<uint32_t>(std::distance(range.first, range.second));
    if (count == 0) continue;
    // Scales the random number to an index: with 4 places, 16384 gives 2, while 32767 gives 4,
    // which the next line clamps to 3.
    uint32_t n = static_cast<uint32_t>(m_context.Rand()) * count / 32767u;
    n = std::min(n, count - 1);
    auto it = range.first;
    std::advance(it, n);
    SpawnThing(it->x, it->y, it->x, it->y, row.kind);
  }
}

void CThingTable::SpawnThing(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t kind) {
  if (!m_kinds || !m_city) return;
  const int32_t i = ReserveSlot();
  if (i < 0) return;
  bool stored = false;
  try {
    switch (kind) {
      case kThingPlane:
        stored = SpawnPlane(i, x, y);
        break;
      case kThingHelicopter:
      case kThingBoat: {
        ThingStart start;
        start.cell = {x, y};
        start.target = {tx, ty};
        if (auto t = m_kinds->NewThing(kind, m_city, m_context, start)) {
          Store(i, std::move(t));
          stored = true;
        }
        break;
      }
      case kThingFreighter:
        stored = SpawnFreighter(i, x, y);
        break;
      case kThingTrain:
        stored = SpawnTrain(i, x, y);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // The one place where entry i is given back, so the helpers just return false; a train must
  // release its two extra entries itself.
  if (!stored) Release(i);
}

bool CThingTable::SpawnPlane(int32_t i, int32_t x, int32_t y) {
  if (!IsOnMap(x, y)) return false;
  const bool o = CMapThing::BitsAt(m_city, x, y, kBitRampSide) != 0;
  // The approach cell lies 16 cells toward the middle along the axis chosen by the bit. For (40,
  // 70) it is (56, 70) with the bit set and (40, 54) without.
  const ThingCell approach = o ? ThingCell{x < 64 ? x + 16 : x - 16, y} : ThingCell{x, y < 64 ? y + 16 : y - 16};
  auto coin = [this] { return m_context.RandTimes(2) != 0; };
  auto r127 = [this] { return m_context.RandTimes(127); };
  ThingStart start;
  if (coin()) {
    start.leaving = 1;
    start.cell = {x, y};
    const int32_t r = r127();
    // A leaving plane heads for the farther edge on that axis, so x = 40 gives a target x of 127.
    start.target = o ? ThingCell{x < 64 ? 127 : 0, r} : ThingCell{r, y < 64 ? 127 : 0};
  } else {
    start.leaving = 0;
    const bool sideways = coin();
    const bool low = coin();
    const int32_t r = r127();
    start.cell = sideways ? ThingCell{low ? 0 : 127, r} : ThingCell{r, low ? 0 : 127};
    start.approach = approach;
    start.airport = {x, y};
    start.target = approach;
  }
  auto t = m_kinds->NewThing(kThingPlane, m_city, m_context, start);
  if (!t) return false;
  Store(i, std::move(t));
  return true;
}

// Scans the 9 by 9 square around the place and takes the first open water cell. If the library
// then returns null, the search ends instead of trying another cell.
bool CThingTable::SpawnFreighter(int32_t i, int32_t x, int32_t y) {
  for (int32_t cx = x - 4; cx <= x + 4; ++cx) {
    for (int32_t cy = y - 4; cy <= y + 4; ++cy) {
      if (!IsOpenWater(m_city, cx, cy)) continue;
      ThingStart start;
      start.cell = {cx, cy};
      start.target = {cx, cy};
      start.heading = m_context.RandTimes(100) % 8;
      auto t = m_kinds->NewThing(kThingFreighter, m_city, m_context, start);
      if (!t) return false;
      Store(i, std::move(t));
      return true;
    }
  }
  return false;
}

bool CThingTable::IsFreeRail(int32_t x, int32_t y) const {
  // The bounds test comes first, since the scans in SpawnTrain can reach past the map edge.
  return IsOnMap(x, y) && IsSurfaceTrack(CMapThing::TileAt(m_city, x, y)) && CMapThing::ThingAt(m_city, x, y) == 0;
}

bool CThingTable::SpawnTrain(int32_t i, int32_t x, int32_t y) {
  const int32_t j = ReserveSlot();
  // If either reservation fails, release() is still correct, because Release ignores -1.
  const int32_t k = j < 0 ? -1 : ReserveSlot();
  auto release = [&] {
    Release(j);
    Release(k);
  };
  if (j < 0 || k < 0) {
    release();
    return false;
  }
  for (int32_t cx = x - 3; cx <= x + 6; ++cx) {
    for (int32_t cy = y - 3; cy <= y + 6; ++cy) {
      if (!IsFreeRail(cx, cy)) continue;
      // The order decides which neighbours are used: the first two free ones become the cells of
      // cars 1 and 2.
      const ThingCell around[4] = {{cx, cy - 1}, {cx - 1, cy}, {cx, cy + 1}, {cx + 1, cy}};
      ThingCell found[2];
      int n = 0;
      for (const ThingCell& c : around)
        if (n < 2 && IsFreeRail(c.x, c.y)) found[n++] = c;
      if (n < 2) continue;
      std::array<std::unique_ptr<CMapThing>, 3> cars;
      // Caught here because the handler in SpawnThing knows only entry i, and j and k would stay
      // reserved.
      try {
        cars = m_kinds->NewTrain(m_city, m_context, {cx, cy}, found[0], found[1]);
      } catch (const std::bad_alloc&) {
        release();
        return false;
      }
      if (!cars[0] || !cars[1] || !cars[2]) {
        release();
        return false;
      }
      // Mark the cars' cells at once: until it first moves, a car's free-
      // looking cell could draw the lead back onto the engine.
      const int32_t slots[3] = {i, j, k};
      for (int c = 0; c < 3; ++c) {
        CMapThing* car = cars[c].get();
        // Store would set the number too late: the car's value goes onto the thing layer first,
        // and ObjectOnCell reads such a value as an entry number.
        car->SetNumber(slots[c]);
        if (CMapThing::HasThingLayer(m_city)) {
          m_city->SetThing(static_cast<int16_t>(car->X()), static_cast<int16_t>(car->Y()), car->Value());
          CMapThing::MarkCell(m_city, car->X(), car->Y());
        }
      }
      for (int c = 0; c < 3; ++c) Store(slots[c], std::move(cars[c]));
      return true;
    }
  }
  release();
  return false;
}
