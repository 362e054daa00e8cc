// The client simulator's table of moving map objects: 20 entries, each free,
// reserved by a spawn under way, or holding one object. Planes, a
// helicopter, a freighter, boats and trains are spawned once a month next to
// the buildings that host them (the mirror city's place index) and advanced
// once per displayed frame on the client city. They are the client's own
// decoration: the server knows nothing of them.
//
// The client simulator owns one table. The kinds themselves are built by the
// view's library (client/view/map_things.h) through IThingKinds; a table
// without kinds spawns nothing.
//
// Locks. Every operation that touches the objects or the client city runs
// under the application's city lock (ClientCore::CityLock(), m_csCity):
//   - StepThings: the frame timer holds the city lock around it, so the
//     renderer, which draws under the same lock, never sees an object being
//     changed or deleted;
//   - SpawnThings: the update thread holds the city lock and then the mirror
//     city's lock (in that order), right after the mirror's monthly update
//     rebuilt the place index;
//   - GetThing / ObjectOnCell and the objects' GetSprite: the renderer and
//     the query box read under the city lock; they never change anything.
// The entries are atomic all the same, and an entry holds its object only
// once the object is complete, so a reader never sees a half-built one.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "client/core/map_thing.h"

class CCity;

// A map cell.
struct ThingCell {
  int32_t x = 0;
  int32_t y = 0;
};

// How a new plane, helicopter, boat or freighter starts.
struct ThingStart {
  ThingCell cell;
  ThingCell target;
  // Plane: leaving (1) or arriving (0), the cell 16 from the airport where an
  // arriving plane turns in, and the airport.
  int32_t leaving = 1;
  ThingCell approach;
  ThingCell airport;
  // Freighter: the heading 0..7 (its side headings follow from it).
  int32_t heading = 0;
};

// The view's library of moving objects.
class IThingKinds {
 public:
  virtual ~IThingKinds() = default;
  // One plane, helicopter, freighter or boat (kinds 1, 2, 3, 9) placed as
  // start says; null for any other kind.
  virtual std::unique_ptr<CMapThing> NewThing(int32_t kind, CCity* city, ThingContext& context,
                                              const ThingStart& start) = 0;
  // The three linked cars of a train: the engine at engine, car 1 (which
  // leads the way) at first, car 2 at second.
  virtual std::array<std::unique_ptr<CMapThing>, 3> NewTrain(CCity* city, ThingContext& context, ThingCell engine,
                                                             ThingCell first, ThingCell second) = 0;
};

// What one step of all objects changed.
struct ThingStep {
  int32_t moved = 0;      // some object moved (the objects' moved flags)
  bool changed = false;   // cells must be redrawn: the city's changed-cells rectangle holds them
  int32_t cells[4] = {};  // those cells: min x, min y, max x, max y
  int32_t height = 0;     // the highest any object that changed them stands above its cell
};

class CThingTable {
 public:
  static constexpr int kEntries = 20;

  // city: the client city, on whose thing layer the objects live.
  explicit CThingTable(CCity* city = nullptr, IThingKinds* kinds = nullptr);
  // Deletes every object it holds (the city is not touched: it may be gone).
  ~CThingTable();
  CThingTable(const CThingTable&) = delete;
  CThingTable& operator=(const CThingTable&) = delete;

  // Start-up wiring, before any other thread uses the table.
  void SetCity(CCity* city) { m_city = city; }
  void SetKinds(IThingKinds* kinds) { m_kinds = kinds; }
  CCity* City() const { return m_city; }
  ThingContext& Context() { return m_context; }

  // ---- The frame timer's entry point (caller holds the city lock) ----
  // Advances every object once, in entry order, and deletes those that are
  // finished. Afterwards the city's changed-cells rectangle holds exactly
  // the cells the objects changed (when none did it is left as it was), so
  // the view can turn it into its dirty area; the result says whether there
  // is any, and how high above them a flying object may be drawn.
  // Writers of the changed-cells rectangle (the tools) set it and take it
  // into the view within one hold of the city lock, so nothing of theirs is
  // lost when this step starts the rectangle afresh.
  ThingStep StepThings();

  // ---- The monthly spawn (caller holds the city lock, then the lock of the places' city) ----
  // At most one new object of each kind, at a place picked at random from
  // the place index of places (the mirror city), while fewer than the kind's
  // limit are alive.
  void SpawnThings(CCity& places);
  // One object of kind near place cell (x, y); (tx, ty) is the target a
  // helicopter or a boat starts with.
  void SpawnThing(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t kind);

  // The first free entry, now reserved; -1 when none is free.
  int32_t ReserveSlot();
  // The object of entry i; null for a free or reserved entry or an index outside 0..19.
  CMapThing* GetThing(int32_t i) const;
  // The object a thing-layer value names: only 201..220 name an entry.
  CMapThing* ObjectOnCell(uint8_t value) const;
  // Entries in use (objects and reservations).
  int32_t UsedEntries() const;

 private:
  static CMapThing* Reserved();
  void Release(int32_t i);
  void Store(int32_t i, std::unique_ptr<CMapThing> thing);
  bool SpawnPlane(int32_t i, int32_t x, int32_t y);
  bool SpawnFreighter(int32_t i, int32_t x, int32_t y);
  bool SpawnTrain(int32_t i, int32_t x, int32_t y);
  bool IsFreeRail(int32_t x, int32_t y) const;

  CCity* m_city;
  IThingKinds* m_kinds;
  ThingContext m_context;
  std::array<std::atomic<CMapThing*>, kEntries> m_entries;
};
