/*
 * Drives the table of moving things with scripted random draws and a fake factory, so the
 * spawner's choices show up as recorded requests. Places are read from the mirror's index, while
 * water, rails, the marks of the things and the changed rectangle belong to the client city.
 * Spawning settles a start cell and an entry and gets its objects from the factory; stepping
 * updates those objects and reports the cells they changed. The index has to be rebuilt with
 * UpdateMonthly after tiles change and before places are read. The random generator is checked by
 * itself at the end.
 */
#include "client/core/thing_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/thing_fixtures.h"

namespace {

using thingtest::FixtureCity;
using thingtest::Scaled;
using thingtest::ScriptedRandom;

// Stands still, or steps toward its target, and is finished after `life` updates.
class FakeThing : public CMapThing {
 public:
  FakeThing(CCity* city, ThingContext& context, int32_t kind) : CMapThing(city, context, kind), m_kind(kind) {}
  int32_t Update() override {
    ++updates;
    if (walks) Step();
    // A life of 0 means the thing never finishes; without the first test it would end on its first
    // update. With life 2 the second update returns 1, and the table then drops the object.
    return life > 0 && updates >= life ? 1 : 0;
  }
  int32_t GetKind() const override { return m_kind; }
  void GetSprite(int16_t, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override {
    sprite = 1;
    mirror = 0;
    height = 0;
  }
  int32_t updates = 0;
  int32_t life = 0;
  bool walks = false;

 private:
  int32_t m_kind;
};

// Records each request before building a plain FakeThing, so a test can check which start the
// table chose apart from how real things move.
struct FakeKinds : IThingKinds {
  std::unique_ptr<CMapThing> NewThing(int32_t kind, CCity* city, ThingContext& context,
                                      const ThingStart& start) override {
    starts.push_back({kind, start});
    auto t = std::make_unique<FakeThing>(city, context, kind);
    // The constructor gets no position, so the cell and the target are set here; a walking thing
    // steps from the one toward the other.
    t->SetCell(start.cell.x, start.cell.y);
    t->SetTarget(start.target.x, start.target.y);
    return t;
  }
  // Trains are recorded in their own list and not in starts, so a count of everything made has to
  // add both lists. The cars come back in the order engine, first, second, which decides the entry
  // each one gets.
  std::array<std::unique_ptr<CMapThing>, 3> NewTrain(CCity* city, ThingContext& context, ThingCell engine,
                                                     ThingCell first, ThingCell second) override {
    trains.push_back({engine, first, second});
    std::array<std::unique_ptr<CMapThing>, 3> cars;
    const ThingCell cells[3] = {engine, first, second};
    for (int c = 0; c < 3; ++c) {
      cars[c] = std::make_unique<FakeThing>(city, context, kThingTrain);
      cars[c]->SetCell(cells[c].x, cells[c].y);
    }
    return cars;
  }
  struct Start {
    int32_t kind;
    ThingStart start;
  };
  struct Train {
    ThingCell engine, first, second;
  };
  std::vector<Start> starts;
  std::vector<Train> trains;
};

// The client city and the mirror whose place index the spawner reads.
struct Rig {
  Rig() : table(&city, &kinds) { table.Context().SetRandom(&random); }
  // A place: the building tile on the mirror; the index is rebuilt as each month does.
  void Place(int32_t x, int32_t y, uint8_t tile) {
    mirror.Tile(x, y, tile);
    mirror.UpdateMonthly();
  }
  // A pond of open water around (cx, cy), and a rail line along row y.
  void Pond(int32_t cx, int32_t cy) { city.Water(cx - 3, cy - 3, cx + 3, cy + 3); }
  // Both ends are included. The line runs along x, so the rail neighbours of an inner cell are at
  // x - 1 and x + 1, and each end cell has only one.
  void Rails(int32_t x1, int32_t x2, int32_t y) {
    for (int32_t x = x1; x <= x2; ++x) city.Tile(x, y, 44);
  }

  // The table is given the addresses of city, kinds and random, so it is declared last: the others
  // are built before it and destroyed after it.
  FixtureCity city;
  FixtureCity mirror;
  FakeKinds kinds;
  ScriptedRandom random;
  CThingTable table;
};

TEST(ThingTable, PlacesOfNoSpawningKindSpawnNothing) {
  Rig r;
  r.Place(40, 40, 222);  // place kind 2: never used for spawning
  r.Place(50, 50, 10);   // no place at all
  r.table.SpawnThings(r.mirror);
  EXPECT_EQ(r.table.UsedEntries(), 0);
  EXPECT_TRUE(r.kinds.starts.empty());
  // Not even a draw is used up when there is no place to choose from.
  EXPECT_EQ(r.random.drawn, 0);
}

TEST(ThingTable, EachKindStopsAtItsLimit) {
  Rig r;
  r.Place(20, 20, 248);  // boats
  r.Place(60, 60, 221);  // airport: planes and the helicopter
  r.Place(90, 90, 223);  // harbour: the freighter
  r.Place(30, 100, 237);  // station: trains
  r.city.Water(10, 10, 30, 30);
  r.Pond(90, 90);
  r.Rails(20, 60, 100);
  // Several rounds are run so that the kinds allowed more than one object can fill up.
  for (int month = 0; month < 4; ++month) r.table.SpawnThings(r.mirror);
  const ThingContext& c = r.table.Context();
  EXPECT_EQ(c.Live(kThingBoat), 2);
  EXPECT_EQ(c.Live(kThingHelicopter), 1);
  EXPECT_EQ(c.Live(kThingFreighter), 1);
  EXPECT_EQ(c.Live(kThingPlane), 2);
  EXPECT_EQ(c.Live(kThingTrain), 6);
  // 2 boats, 1 helicopter, 1 freighter, 2 planes and 6 cars, which are two trains of three, make
  // 12. That is below the table's 20 entries, so the limits stop the spawning and not a lack of
  // room.
  EXPECT_EQ(r.table.UsedEntries(), 12);

  // Counting the requests as well as the entries also catches an object that is made and then
  // thrown away.
  const size_t made = r.kinds.starts.size() + r.kinds.trains.size();
  r.table.SpawnThings(r.mirror);
  EXPECT_EQ(r.kinds.starts.size() + r.kinds.trains.size(), made);
  EXPECT_EQ(r.table.UsedEntries(), 12);
}

TEST(ThingTable, TheLastFreeEntryTakesAnyKindButATrain) {
  struct Case {
    int32_t kind;
    bool spawns;
  };
  for (const Case k : {Case{kThingPlane, true}, Case{kThingHelicopter, true}, Case{kThingBoat, true},
                       Case{kThingFreighter, true}, Case{kThingTrain, false}}) {
    SCOPED_TRACE(k.kind);
    Rig r;
    // Water and rails are laid for every case, so only the room in the table can decide the
    // outcome.
    r.Pond(64, 64);
    r.Rails(60, 70, 70);
    // Takes entries 0 to 18 and leaves 19 free. A single object fits there, but a train needs
    // three entries and must then take none, which leaves the count at 19.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(r.table.ReserveSlot(), i);
    r.table.SpawnThing(64, k.kind == kThingTrain ? 70 : 64, 64, 64, k.kind);
    EXPECT_EQ(r.table.GetThing(19) != nullptr, k.spawns);
    EXPECT_EQ(r.table.UsedEntries(), k.spawns ? 20 : 19);
  }
}

TEST(ThingTable, TheTopDrawPicksTheLastPlaceOfItsKind) {
  Rig r;
  r.Place(10, 10, 248);
  r.Place(20, 10, 248);
  r.Place(30, 10, 248);
  r.Place(40, 10, 237);  // a place of the kind after it
  // The highest 15-bit draw must give index 2 of the three boat places. One too far would land on
  // the station at (40, 10).
  r.random.Push({32767});
  r.table.SpawnThings(r.mirror);
  ASSERT_FALSE(r.kinds.starts.empty());
  EXPECT_EQ(r.kinds.starts[0].kind, kThingBoat);
  // The index keeps the places of one kind in the order it met them: by x, then y.
  EXPECT_EQ(r.kinds.starts[0].start.cell.x, 30);
  EXPECT_EQ(r.kinds.starts[0].start.target.x, 30);
}

TEST(ThingTable, ATrainTakesThreeEntriesInOrderAndMarksItsCells) {
  Rig r;
  r.Rails(50, 60, 40);
  // Entry 0 is taken first, so the cars must land in entries 1 to 3 and a number that merely
  // counts from 0 would be noticed.
  ASSERT_EQ(r.table.ReserveSlot(), 0);
  r.table.SpawnThing(50, 40, 50, 40, kThingTrain);
  ASSERT_EQ(r.kinds.trains.size(), 1u);
  // The search runs x from 47 and y from 37: the first rail cell with two
  // rail neighbours is (51, 40), between (50, 40) and (52, 40).
  const auto& t = r.kinds.trains[0];
  EXPECT_EQ((std::pair{t.engine.x, t.engine.y}), (std::pair{51, 40}));
  EXPECT_EQ((std::pair{t.first.x, t.first.y}), (std::pair{50, 40}));
  EXPECT_EQ((std::pair{t.second.x, t.second.y}), (std::pair{52, 40}));
  for (int i = 1; i <= 3; ++i) {
    CMapThing* car = r.table.GetThing(i);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->Number(), i);
    EXPECT_EQ(r.city.Thing(car->X(), car->Y()), THINGS_BASE + i);
  }
}

TEST(ThingTable, RailAndWaterOffTheMapCountForNothing) {
  Rig r;
  // Rail in the corner: (0, 0) and (0, 1) have only one rail neighbour on the map each.
  r.city.Tile(0, 0, 44);
  // If cells off the map counted as rail, (0, 0) would reach two neighbours and a train would
  // start here.
  r.city.Tile(0, 1, 44);
  r.table.SpawnThing(0, 0, 0, 0, kThingTrain);
  EXPECT_TRUE(r.kinds.trains.empty());
  // Water along the top edge: no cell in reach has all eight neighbours on the map and water.
  r.city.Water(0, 0, 127, 1);
  // Row 1 borders on land at row 2, so only row 0 could pass, and only if the cells at y = -1 were
  // taken for water.
  r.table.SpawnThing(64, 0, 64, 0, kThingFreighter);
  EXPECT_TRUE(r.kinds.starts.empty());
  EXPECT_EQ(r.table.UsedEntries(), 0);
}

TEST(ThingTable, AFreighterStartsOnTheFirstOpenWaterWithADrawnHeading) {
  Rig r;
  // Cells on the rim, such as (60, 60), touch land at 59. The first cell with water on all eight
  // sides is therefore (61, 61).
  r.city.Water(60, 60, 70, 70);
  r.random.Push({Scaled(13, 100)});  // heading 13 mod 8 = 5
  r.table.SpawnThing(58, 58, 58, 58, kThingFreighter);
  ASSERT_EQ(r.kinds.starts.size(), 1u);
  EXPECT_EQ(r.kinds.starts[0].start.cell.x, 61);
  EXPECT_EQ(r.kinds.starts[0].start.cell.y, 61);
  EXPECT_EQ(r.kinds.starts[0].start.heading, 5);
}

// The first draw decides between leaving and arriving. A departure draws once more, for the
// position along the edge it flies to, and the ramp-side bit picks the axis. An arrival draws two
// coins for its edge and then the position on it. Its target lies 16 cells before the airport on
// the axis of the bit: (20, 90) gives (20, 74) without it, and (100, 30) gives (84, 30) with it.
TEST(ThingTable, PlanesLeaveOrArriveByTheCoins) {
  const int32_t heads = 16384, tails = 0;
  struct Case {
    const char* what;
    bool facing;  // the airport's ramp-side bit
    int32_t x, y;
    std::vector<int32_t> draws;
    int32_t leaving;
    ThingCell cell, target;
  };
  const Case cases[] = {
      {"departure along x", true, 20, 90, {heads, Scaled(33, 127)}, 1, {20, 90}, {127, 33}},
      {"departure along y", false, 20, 90, {heads, Scaled(33, 127)}, 1, {20, 90}, {33, 0}},
      {"arrival from the left edge", false, 20, 90, {tails, heads, heads, Scaled(7, 127)}, 0, {0, 7}, {20, 74}},
      {"arrival from the bottom edge", true, 100, 30, {tails, tails, tails, Scaled(7, 127)}, 0, {7, 127}, {84, 30}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Rig r;
    if (k.facing) r.city.SetBitsMask(static_cast<int16_t>(k.x), static_cast<int16_t>(k.y), kBitRampSide);
    r.random.script.assign(k.draws.begin(), k.draws.end());
    r.table.SpawnThing(k.x, k.y, k.x, k.y, kThingPlane);
    ASSERT_EQ(r.kinds.starts.size(), 1u);
    const ThingStart& s = r.kinds.starts[0].start;
    EXPECT_EQ(s.leaving, k.leaving);
    EXPECT_EQ((std::pair{s.cell.x, s.cell.y}), (std::pair{k.cell.x, k.cell.y}));
    EXPECT_EQ((std::pair{s.target.x, s.target.y}), (std::pair{k.target.x, k.target.y}));
    if (!k.leaving) {
      EXPECT_EQ((std::pair{s.airport.x, s.airport.y}), (std::pair{k.x, k.y}));
      EXPECT_EQ((std::pair{s.approach.x, s.approach.y}), (std::pair{k.target.x, k.target.y}));
    }
    // An empty script shows that each scripted draw was used, so no coin was skipped.
    EXPECT_TRUE(r.random.script.empty());
  }
}

TEST(ThingTable, OnlyEntriesHoldingObjectsAreNamedByCells) {
  Rig r;
  r.table.SpawnThing(5, 5, 5, 5, kThingBoat);     // entry 0
  ASSERT_EQ(r.table.ReserveSlot(), 1);             // a spawn under way
  for (int i = 2; i < 19; ++i) r.table.ReserveSlot();
  r.table.SpawnThing(9, 9, 9, 9, kThingHelicopter);  // entry 19
  EXPECT_NE(r.table.ObjectOnCell(201), nullptr);
  EXPECT_NE(r.table.ObjectOnCell(220), nullptr);
  // Cell values 201 to 220 name entries 0 to 19. Here 200 and 221 lie just outside that range, and
  // 202 names entry 1, which is reserved but holds no object.
  for (int v : {0, 1, 200, 202, 221, 240, 249, 255}) EXPECT_EQ(r.table.ObjectOnCell(static_cast<uint8_t>(v)), nullptr) << v;
  EXPECT_EQ(r.table.GetThing(1), nullptr);
  EXPECT_EQ(r.table.GetThing(-1), nullptr);
  EXPECT_EQ(r.table.GetThing(20), nullptr);
}

TEST(ThingTable, ReservedEntriesAreNotStepped) {
  Rig r;
  for (int i = 0; i < 5; ++i) r.table.ReserveSlot();
  r.city.SetRect(3, 4, 5, 6);
  const ThingStep step = r.table.StepThings();
  EXPECT_EQ(step.moved, 0);
  EXPECT_FALSE(step.changed);
  // With no object to update, the rectangle set before the step has to survive it.
  EXPECT_EQ(r.city.m_changedRect[0], 3);
  EXPECT_EQ(r.city.m_changedRect[3], 6);
  EXPECT_EQ(r.table.UsedEntries(), 5);
}

TEST(ThingTable, AStepReportsExactlyTheCellsTheObjectsChanged) {
  Rig r;
  r.table.SpawnThing(10, 10, 12, 10, kThingBoat);
  auto* walker = static_cast<FakeThing*>(r.table.GetThing(0));
  walker->walks = true;
  r.table.SpawnThing(100, 100, 100, 100, kThingHelicopter);  // stands, changes nothing
  auto* stander = static_cast<FakeThing*>(r.table.GetThing(1));
  stander->life = 2;

  r.city.SetRect(60, 60, 70, 70);  // a tool's change, already taken into the view
  ThingStep step = r.table.StepThings();
  // Both objects are updated, but only the one that changed its cell is counted.
  EXPECT_EQ(step.moved, 1);
  ASSERT_TRUE(step.changed);
  // The rectangle covers the cell left and the cell entered, (10, 10) to (11, 10). It replaces the
  // tool's rectangle in the city and is not merged with it.
  EXPECT_EQ(std::vector<int32_t>(step.cells, step.cells + 4), (std::vector<int32_t>{10, 10, 11, 10}));
  EXPECT_EQ(std::vector<int32_t>(r.city.m_changedRect, r.city.m_changedRect + 4),
            (std::vector<int32_t>{10, 10, 11, 10}));
  EXPECT_EQ(r.city.Thing(11, 10), THINGS_BASE + 0);

  // The walker arrives and blocks itself; the stander finishes, leaving no mark.
  r.table.StepThings();
  r.city.SetRect(60, 60, 70, 70);
  // By this third step the stander has had its second update and reached its life of 2, and the
  // walker stands on its target (12, 10). Nothing changes, so the rectangle set just before stays.
  step = r.table.StepThings();
  EXPECT_FALSE(step.changed);
  EXPECT_EQ(r.city.m_changedRect[0], 60);
  EXPECT_EQ(r.table.GetThing(1), nullptr);
  EXPECT_EQ(r.table.Context().Live(kThingHelicopter), 0);
  EXPECT_EQ(r.table.Context().Live(kThingBoat), 1);
}

TEST(ThingTable, WithoutKindsOrCityNothingIsSpawned) {
  FixtureCity mirror;
  mirror.Tile(10, 10, 248);
  mirror.UpdateMonthly();
  CThingTable table;
  // The mirror does hold a boat place, so only the absent factory and city keep the table empty.
  table.SpawnThings(mirror);
  table.SpawnThing(10, 10, 10, 10, kThingBoat);
  EXPECT_EQ(table.UsedEntries(), 0);
  EXPECT_FALSE(table.StepThings().changed);
}

TEST(ThingRandom, IsTheFifteenBitGeneratorOfItsOwn) {
  ThingRandom a, b(12345);
  // The first draws of state 1.
  EXPECT_EQ(a.Next(), 41);
  EXPECT_EQ(a.Next(), 18467);
  EXPECT_EQ(a.Next(), 6334);
  // Seeding must replace the state 12345 completely. As a has already drawn three times, getting
  // 41 here also shows that each generator keeps its own state.
  b.Seed(1);
  EXPECT_EQ(b.Next(), 41);
}

}  // namespace
