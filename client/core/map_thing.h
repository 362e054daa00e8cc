// The moving map objects' common part: what the client simulator's table of
// moving objects (thing_table.h) knows of every object. The five kinds
// (boats, freighters, helicopters, planes, trains) derive from CMapThing in
// client/view/map_things.h, which also draws them.
//
// An object stands on one cell of the client city's thing layer, which it
// marks with THINGS_BASE + its table entry (201..220). Every read and write
// of a city layer here is guarded: a cell off the map, or a city without
// layers, reads as empty land and takes no write. Every change of a thing
// cell adds the cell to the city's changed-cells rectangle, so a vehicle
// that leaves or vanishes is redrawn as well as one that arrives.
#pragma once
#include <atomic>
#include <cstdint>

class CCity;

// The 15-bit generator of the moving objects (state * 214013 + 2531011,
// bits 16-30), apart from the game's other generators: what the vehicles
// draw never changes the draw order of anything else. Safe on any thread.
class ThingRandom {
 public:
  explicit ThingRandom(uint32_t seed = 1) : m_state(seed) {}
  virtual ~ThingRandom() = default;
  // 0..32767.
  virtual int32_t Next();
  void Seed(uint32_t seed) { m_state.store(seed, std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> m_state;
};

// Kinds, as CMapThing::GetKind gives them and the spawner names them.
enum ThingKind : int32_t {
  kThingPlane = 1,
  kThingHelicopter = 2,
  kThingFreighter = 3,
  kThingBoat = 9,
  kThingTrain = 10,
};

// What all objects of one table share: the generator, the live count of
// each kind (a train counts each of its cars) and the kinds' shared values.
// The live counts change as objects are made and deleted; the rest only
// inside updates, which run under the city lock.
class ThingContext {
 public:
  ThingContext();
  ThingContext(const ThingContext&) = delete;
  ThingContext& operator=(const ThingContext&) = delete;

  // 0..32767 from the table's generator.
  int32_t Rand() { return m_random->Next(); }
  // rand * n / 32767 truncated: 0..n, n only for 32767.
  int32_t RandTimes(int32_t n) { return Rand() * n / 32767; }
  // Null puts the table's own generator back.
  void SetRandom(ThingRandom* random) { m_random = random ? random : &m_own; }
  ThingRandom& Random() { return *m_random; }

  int32_t Live(int32_t kind) const;
  void AddLive(int32_t kind, int32_t delta);

  // All freighters wait together in front of a harbour.
  int32_t freighterWaitFlag = 0;
  int16_t freighterWaitCount = 0;
  // Helicopters act on every second update call of all of them together.
  int32_t helicopterPace = 0;

 private:
  static constexpr int kKinds = 11;
  ThingRandom m_own;
  ThingRandom* m_random = &m_own;
  std::atomic<int32_t> m_live[kKinds] = {};
};

// Tile classes the vehicles follow (tile ids of the surface; subway pieces
// of the underground layer).
bool IsSurfaceTrack(int32_t tile);  // 44-62, 69-72, 77, 78, 90, 91, 108-111
bool IsPortalTile(int32_t tile);    // 108-111: track enters the subway
bool IsJunctionTile(int32_t tile);  // 54-58

class CMapThing {
 public:
  // number is the table entry, set by the spawner once the object is placed.
  CMapThing(CCity* city, ThingContext& context, int32_t liveKind);
  virtual ~CMapThing();
  CMapThing(const CMapThing&) = delete;
  CMapThing& operator=(const CMapThing&) = delete;

  // Advances once; nonzero when finished (the table then deletes it).
  virtual int32_t Update();
  // Plane 1, helicopter 2, freighter 3, boat 9, train 10; 0 here.
  virtual int32_t GetKind() const;
  // What to draw for view rotation 0..3: sprite 0 draws nothing; mirror 1
  // draws it mirrored; height above the cell in the renderer's unit. Reads
  // only: the renderer calls it while another thread may not change it.
  virtual void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const = 0;

  // One cell toward the target, unless that cell holds another object; 1
  // when the position is the target.
  int32_t Step();

  int32_t X() const { return m_x; }
  int32_t Y() const { return m_y; }
  int32_t Height() const { return m_height; }
  int32_t TargetX() const { return m_targetX; }
  int32_t TargetY() const { return m_targetY; }
  int32_t Moved() const { return m_moved; }
  int32_t Number() const { return m_number; }
  CCity* City() const { return m_city; }
  // The byte the object marks its cell with: THINGS_BASE + number.
  uint8_t Value() const { return static_cast<uint8_t>(m_number - 55); }

  void SetCell(int32_t x, int32_t y) { m_x = x; m_y = y; }
  void SetTarget(int32_t x, int32_t y) { m_targetX = x; m_targetY = y; }
  void SetNumber(int32_t number) { m_number = number; }

  // Guarded layer access (see the top of this file).
  static bool HasThingLayer(const CCity* city);
  static uint8_t ThingAt(CCity* city, int32_t x, int32_t y);
  static uint8_t TileAt(CCity* city, int32_t x, int32_t y);
  static bool WaterAt(CCity* city, int32_t x, int32_t y);
  static uint8_t UnderPieceAt(CCity* city, int32_t x, int32_t y);
  static uint8_t TextIndexAt(CCity* city, int32_t x, int32_t y);
  static uint8_t BitsAt(CCity* city, int32_t x, int32_t y, uint8_t mask);
  // The 64 by 64 traffic value over map cell (x, y).
  static uint8_t TrafficAt(CCity* city, int32_t x, int32_t y);
  // Adds a map cell to the city's changed-cells rectangle.
  static void MarkCell(CCity* city, int32_t x, int32_t y);

 protected:
  uint8_t ThingAt(int32_t x, int32_t y) const { return ThingAt(m_city, x, y); }
  uint8_t TileAt(int32_t x, int32_t y) const { return TileAt(m_city, x, y); }
  bool WaterAt(int32_t x, int32_t y) const { return WaterAt(m_city, x, y); }
  void MarkCell(int32_t x, int32_t y) const { MarkCell(m_city, x, y); }
  // Writes the object's value into a map cell.
  void PutValue(int32_t x, int32_t y) const;
  // Empties a map cell that holds this object's value; a cell another object
  // has taken keeps its value.
  void ClearValue(int32_t x, int32_t y) const;
  int32_t RandTimes(int32_t n) const { return m_context.RandTimes(n); }
  int32_t Rand() const { return m_context.Rand(); }
  ThingContext& Context() const { return m_context; }

  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_height = 0;
  int32_t m_targetX = 0;
  int32_t m_targetY = 0;
  int32_t m_moved = 0;
  int32_t m_number = 201;
  CCity* m_city;

 private:
  ThingContext& m_context;
  const int32_t m_liveKind;
};

// 1 when each of the eight neighbours of (x, y) is on the map, water, and
// neither a harbour (223), a marina (248) nor tile 87.
int32_t IsOpenWater(CCity* city, int32_t x, int32_t y);
