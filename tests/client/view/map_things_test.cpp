#include "client/view/map_things.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "client/view/city_view_source.h"
#include "client/view/city_view_state.h"
#include "client/view/game_audio.h"
#include "client/view/media_tables.h"
#include "platform/audio_output.h"
#include "platform/event_loop.h"
#include "tests/support/thing_fixtures.h"

namespace {

using thingtest::FixtureCity;
using thingtest::Scaled;
using thingtest::ScriptedRandom;

// A client city, the table with the real kinds, and the game audio on the
// silent output, which keeps what it was asked to play.
struct Rig {
  Rig() : tables(TESSALT_DATA_DIR), audio(tables), kinds(&audio), table(&city, &kinds) {
    auto out = std::make_unique<plat::SilentAudioOutput>(loop);
    output = out.get();
    audio.SetOutput(std::move(out));
    table.Context().SetRandom(&random);
    random.rest = 32767;  // no horn, no whistle, no new helicopter target
  }
  ThingStep Step(int times = 1) {
    ThingStep s;
    for (int i = 0; i < times; ++i) s = table.StepThings();
    return s;
  }
  std::vector<std::string> Sounds(std::initializer_list<int32_t> ids) const {
    std::vector<std::string> paths;
    for (int32_t id : ids) paths.push_back(*tables.SoundPath(id));
    return paths;
  }
  std::vector<std::string> Played() const { return output->PlayedWaves(); }
  // Cells of the thing layer that hold anything.
  int MarkedCells() {
    int n = 0;
    for (int x = 0; x < kMapSize; ++x)
      for (int y = 0; y < kMapSize; ++y) n += city.Thing(x, y) != 0;
    return n;
  }
  template <typename T>
  T* Get(int i) {
    return dynamic_cast<T*>(table.GetThing(i));
  }

  plat::EventLoop loop;
  MediaTables tables;
  GameAudio audio;
  plat::SilentAudioOutput* output = nullptr;
  FixtureCity city;
  MapThingKinds kinds;
  ScriptedRandom random;
  CThingTable table;
};

using Cell = std::pair<int32_t, int32_t>;
Cell At(const CMapThing* t) { return {t->X(), t->Y()}; }
Cell TargetOf(const CMapThing* t) { return {t->TargetX(), t->TargetY()}; }

TEST(MapThings, StepNeverEntersAnOccupiedCellAndLeavesTheMapUnwritten) {
  Rig r;
  r.city.Water(0, 0, 127, 127);
  r.table.SpawnThing(10, 10, 10, 10, kThingHelicopter);
  CMapThing* t = r.table.GetThing(0);
  t->SetTarget(12, 10);
  r.city.SetThing(11, 10, 230);  // something that is no object of ours
  EXPECT_EQ(t->Step(), 0);
  EXPECT_EQ(t->Moved(), 0);
  EXPECT_EQ(At(t), (Cell{10, 10}));
  EXPECT_EQ(r.city.Thing(11, 10), 230);

  t->SetCell(127, 5);
  t->SetTarget(130, 5);
  EXPECT_EQ(t->Step(), 0);
  EXPECT_EQ(t->Moved(), 1);
  EXPECT_EQ(At(t), (Cell{128, 5}));
  EXPECT_EQ(r.MarkedCells(), 1);  // only the foreign mark: nothing written off the map
}

// A boat leaves its marina, turns about at the shore and is gone once it is
// back on the marina.
TEST(MapThings, BoatTurnsAboutAtTheShoreAndDocks) {
  Rig r;
  r.city.Water(40, 40, 44, 44);
  r.city.Tile(40, 42, 248);
  r.random.Push({Scaled(1, 4), Scaled(6, 8)});  // first turn: +x, 6 cells
  r.table.SpawnThing(40, 42, 40, 42, kThingBoat);
  auto* boat = r.Get<CBoatThing>(0);
  ASSERT_NE(boat, nullptr);

  r.Step();  // arrived at its start: the first target
  EXPECT_EQ(At(boat), (Cell{40, 42}));
  EXPECT_EQ(TargetOf(boat), (Cell{46, 42}));
  EXPECT_EQ(r.city.Thing(40, 42), THINGS_BASE + 0);

  r.Step(4);
  EXPECT_EQ(At(boat), (Cell{44, 42}));
  EXPECT_EQ(boat->LeftDock(), 1);
  EXPECT_EQ(r.city.Thing(40, 42), 0);

  // Land ahead: back onto the last water cell, and a new target: -x, 5 cells.
  r.random.Push({Scaled(3, 4), Scaled(5, 8)});
  const ThingStep turn = r.Step();
  EXPECT_EQ(At(boat), (Cell{44, 42}));
  EXPECT_EQ(TargetOf(boat), (Cell{39, 42}));
  EXPECT_EQ(r.city.Thing(45, 42), 0);
  EXPECT_EQ(r.city.Thing(44, 42), THINGS_BASE + 0);
  EXPECT_TRUE(turn.changed);
  EXPECT_TRUE(r.random.script.empty());

  r.Step(4);
  EXPECT_EQ(At(boat), (Cell{40, 42}));
  r.Step();
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.table.Context().Live(kThingBoat), 0);
  EXPECT_EQ(r.MarkedCells(), 0);
}

TEST(MapThings, ABoatOnLandOrWithTheTopDirectionStays) {
  Rig r;
  r.city.Water(20, 20, 30, 30);
  r.random.Push({32767, Scaled(3, 8)});  // direction 4: the target is where it is
  r.table.SpawnThing(25, 25, 25, 25, kThingBoat);
  r.Step(3);
  auto* boat = r.Get<CBoatThing>(0);
  EXPECT_EQ(boat->Direction(), 4);
  EXPECT_EQ(At(boat), (Cell{25, 25}));
  EXPECT_EQ(TargetOf(boat), (Cell{25, 25}));

  r.city.ClearWater(25, 25);  // the water is filled in under it
  r.Step();
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.MarkedCells(), 0);
}

// A freighter in front of a harbour stands for three updates, moves on the
// fourth and marks both cells; an object in its way stops it.
TEST(MapThings, FreighterWaitsInFrontOfTheHarbour) {
  Rig r;
  r.city.Water(30, 30, 60, 60);
  r.city.Tile(33, 29, 223);  // two cells off diagonally from where it starts
  r.random.Push({Scaled(4, 100), 0});  // heading 4 (+y), then the horn at once
  r.table.SpawnThing(35, 35, 35, 35, kThingFreighter);
  auto* ship = r.Get<CFreighterThing>(0);
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(At(ship), (Cell{31, 31}));

  for (int update = 1; update <= 3; ++update) {
    const ThingStep s = r.Step();
    EXPECT_EQ(At(ship), (Cell{31, 31})) << update;
    EXPECT_EQ(s.moved, 0) << update;
  }
  const ThingStep moved = r.Step();
  EXPECT_EQ(At(ship), (Cell{31, 32}));
  EXPECT_EQ(moved.moved, 1);
  ASSERT_TRUE(moved.changed);
  EXPECT_EQ(std::vector<int32_t>(moved.cells, moved.cells + 4), (std::vector<int32_t>{31, 31, 31, 32}));
  EXPECT_EQ(r.city.Thing(31, 32), THINGS_BASE + 0);
  EXPECT_EQ(r.Played(), r.Sounds({kSoundFreighterHorn}));

  r.Step();
  EXPECT_EQ(At(ship), (Cell{31, 33}));
  r.city.SetThing(31, 34, 230);
  const ThingStep blocked = r.Step();
  EXPECT_EQ(At(ship), (Cell{31, 33}));
  EXPECT_EQ(blocked.moved, 0);
  EXPECT_EQ(r.city.Thing(31, 34), 230);
  EXPECT_EQ(r.city.Thing(31, 33), THINGS_BASE + 0);
}

TEST(MapThings, FreighterTurnsTowardLongWaterAndEndsInAPond) {
  Rig r;
  // A channel along x: the heading up (0) has no water ahead, the side run
  // along +x is long.
  r.city.Water(40, 40, 70, 44);
  r.random.Push({Scaled(0, 100)});
  r.table.SpawnThing(41, 42, 41, 42, kThingFreighter);
  auto* ship = r.Get<CFreighterThing>(0);
  ASSERT_EQ(At(ship), (Cell{41, 41}));
  r.Step();
  // Next (1: -x,-y) and previous (7: +x,-y) run 0; the opposite of previous
  // (3: -x,+y) runs 1, of next (5: +x,+y) 3 - then the squares: 6 (+x) runs 29.
  EXPECT_EQ(ship->Heading(), 6);
  EXPECT_EQ(ship->NextHeading(), 7);
  EXPECT_EQ(ship->PreviousHeading(), 5);
  EXPECT_EQ(At(ship), (Cell{42, 41}));

  Rig pond;
  pond.city.Water(40, 40, 42, 42);  // open water only at its middle
  pond.table.SpawnThing(41, 41, 41, 41, kThingFreighter);
  ASSERT_NE(pond.table.GetThing(0), nullptr);
  pond.Step();
  EXPECT_EQ(pond.table.GetThing(0), nullptr);
  EXPECT_EQ(pond.table.Context().Live(kThingFreighter), 0);
}

// Helicopters act on every second update of all of them together: with two,
// only the second ever acts.
TEST(MapThings, HelicoptersShareOnePace) {
  Rig r;
  r.table.SpawnThing(50, 50, 50, 50, kThingHelicopter);
  r.table.SpawnThing(70, 70, 70, 70, kThingHelicopter);
  auto* first = r.Get<CHelicopterThing>(0);
  auto* second = r.Get<CHelicopterThing>(1);
  r.Step(6);
  EXPECT_EQ(first->Height(), 0);
  EXPECT_EQ(second->Height(), 48);
  EXPECT_EQ(r.city.Thing(50, 50), THINGS_BASE + 0);
  EXPECT_EQ(r.city.Thing(70, 70), THINGS_BASE + 1);
}

TEST(MapThings, AHelicopterRisesThenFliesAndSoundsOverHeavyTraffic) {
  Rig r;
  r.table.SpawnThing(50, 50, 50, 50, kThingHelicopter);
  auto* heli = r.Get<CHelicopterThing>(0);
  const ThingStep first = r.Step();  // writes its cell; the pace skips
  EXPECT_TRUE(first.changed);
  EXPECT_EQ(heli->Height(), 0);
  const ThingStep rise = r.Step();
  EXPECT_EQ(heli->Height(), 8);
  EXPECT_TRUE(rise.changed);
  EXPECT_EQ(rise.height, 8);
  EXPECT_FALSE(r.Step().changed);  // a skipped update changes nothing
  r.Step(9);
  EXPECT_EQ(heli->Height(), 48);

  // Heavy traffic under it sounds once, after light traffic armed it.
  r.city.SetTraffic(25, 25, 200);
  r.Step(3);
  EXPECT_EQ(r.Played(), r.Sounds({kSoundHelicopterTraffic}));

  // At its target it picks a new one: y, then x.
  r.random.Push({Scaled(2, 4), Scaled(60, 128), Scaled(52, 128)});
  r.Step();
  EXPECT_EQ(TargetOf(heli), (Cell{52, 60}));
  EXPECT_EQ(heli->Direction(), 3);
  r.Step(2);
  EXPECT_EQ(At(heli), (Cell{51, 51}));
  EXPECT_EQ(r.city.Thing(50, 50), 0);
}

// An arriving plane comes in from the edge, climbs, turns in at the
// approach cell, descends and touches down short of the airport.
TEST(MapThings, PlaneLandsFromTheApproach) {
  Rig r;
  r.random.Push({0, 16384, 16384, Scaled(16, 127)});  // arrival, along x from the edge x = 0, row 16
  r.table.SpawnThing(60, 60, 60, 60, kThingPlane);
  auto* plane = r.Get<CPlaneThing>(0);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(At(plane), (Cell{0, 16}));
  EXPECT_EQ(TargetOf(plane), (Cell{60, 76}));

  const ThingStep climb = r.Step(16);
  EXPECT_EQ(plane->Height(), 64);
  EXPECT_EQ(climb.height, 64);
  r.Step(44);
  EXPECT_EQ(At(plane), (Cell{60, 76}));
  EXPECT_EQ(plane->Landing(), 1);
  EXPECT_EQ(TargetOf(plane), (Cell{60, 60}));
  EXPECT_TRUE(r.Played().empty());  // an arriving plane makes no take-off sound

  r.Step(15);
  EXPECT_EQ(plane->Height(), 4);
  EXPECT_EQ(At(plane), (Cell{60, 61}));
  r.Step();
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.Played(), r.Sounds({kSoundTouchDown}));
  EXPECT_EQ(r.MarkedCells(), 0);
  EXPECT_EQ(r.table.Context().Live(kThingPlane), 0);
}

TEST(MapThings, PlaneTakesOffForTheEdge) {
  Rig r;
  r.random.Push({16384, Scaled(30, 127)});  // departure along y, to (30, 127)
  r.table.SpawnThing(30, 120, 30, 120, kThingPlane);
  auto* plane = r.Get<CPlaneThing>(0);
  EXPECT_EQ(TargetOf(plane), (Cell{30, 0}));
  r.Step();
  EXPECT_EQ(r.Played(), r.Sounds({kSoundTakeOff}));
  r.Step(119);
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.MarkedCells(), 0);
}

TEST(MapThings, APlaneThatCannotMoveHeadsForTheCornerAndEndsThere) {
  Rig r;
  r.random.Push({16384, Scaled(3, 127)});  // departure along y from (3, 3) toward (3, 127)
  r.table.SpawnThing(3, 3, 3, 3, kThingPlane);
  auto* plane = r.Get<CPlaneThing>(0);
  r.city.SetThing(3, 4, 230);  // in its way
  r.Step();
  EXPECT_EQ(At(plane), (Cell{3, 3}));
  EXPECT_EQ(TargetOf(plane), (Cell{0, 0}));
  r.Step(2);
  EXPECT_EQ(At(plane), (Cell{1, 1}));
  r.Step();
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.MarkedCells(), 1);  // only what was in its way
}

// A vertical track of junction tiles with a spur to the left at row 31.
struct JunctionLine : Rig {
  JunctionLine() {
    for (int y = 10; y <= 50; ++y) city.Tile(40, y, 54);
    city.Tile(39, 31, 44);
    city.Tile(38, 31, 44);
    table.SpawnThing(40, 45, 40, 45, kThingTrain);
    engine = Get<CTrainThing>(0);
    lead = Get<CTrainThing>(1);
    trailer = Get<CTrainThing>(2);
  }
  CTrainThing* engine;
  CTrainThing* lead;
  CTrainThing* trailer;
};

// The lead goes straight over ten junctions and turns at random on the
// eleventh, never in its own direction, though the way on is open.
TEST(MapThings, TrainTurnsAtTheEleventhJunction) {
  JunctionLine r;
  ASSERT_NE(r.engine, nullptr);
  ASSERT_NE(r.trailer, nullptr);
  EXPECT_EQ(At(r.engine), (Cell{40, 42}));
  EXPECT_EQ(At(r.lead), (Cell{40, 41}));
  EXPECT_EQ(At(r.trailer), (Cell{40, 43}));

  r.Step(10);
  EXPECT_EQ(At(r.lead), (Cell{40, 31}));
  EXPECT_EQ(At(r.engine), (Cell{40, 32}));
  EXPECT_EQ(r.lead->JunctionCounter(), 10);

  // The engine's whistle draw, then the finder: direction 0 (its own), then 1 (-x).
  r.random.Push({32767, 0, Scaled(1, 100)});
  const ThingStep turn = r.Step();
  EXPECT_TRUE(r.random.script.empty());
  EXPECT_EQ(At(r.lead), (Cell{39, 31}));
  EXPECT_EQ(At(r.engine), (Cell{40, 31}));
  EXPECT_EQ(At(r.trailer), (Cell{40, 32}));
  EXPECT_EQ(r.lead->Direction(), 1);
  EXPECT_EQ(r.lead->JunctionCounter(), 0);
  EXPECT_EQ(turn.moved, 1);
  EXPECT_EQ(r.city.Thing(40, 33), 0);
  EXPECT_EQ(r.city.Thing(39, 31), THINGS_BASE + 1);
  EXPECT_EQ(r.city.Thing(40, 31), THINGS_BASE + 0);
  EXPECT_EQ(r.city.Thing(40, 32), THINGS_BASE + 2);
  EXPECT_EQ(r.MarkedCells(), 3);
}

TEST(MapThings, ATrainAtTheEndOfItsLineBacksUp) {
  JunctionLine r;
  r.city.Tile(40, 38, 0);  // the line ends at row 39
  r.Step(2);
  EXPECT_EQ(At(r.lead), (Cell{40, 39}));
  r.random.rest = -1;  // the finder may draw what it likes
  r.Step();
  EXPECT_EQ(r.trailer->Order(), 1);
  EXPECT_EQ(r.lead->Order(), 0);
  EXPECT_EQ(At(r.trailer), (Cell{40, 42}));
  EXPECT_EQ(At(r.engine), (Cell{40, 41}));
  EXPECT_EQ(At(r.lead), (Cell{40, 40}));
  EXPECT_EQ(r.MarkedCells(), 3);
}

// Track bulldozed under the engine: a wreck, drawn without changing it, and
// the whole train gone in that update with one wreck sound.
TEST(MapThings, TrainDerailsAsAWhole) {
  JunctionLine r;
  r.Step(2);
  r.city.Tile(r.engine->X(), r.engine->Y(), 0);
  MovingObjectSprites sprites(r.table);
  for (int pass = 0; pass < 3; ++pass) {
    int32_t sprite = 0, height = 0;
    uint32_t mirror = 1;
    ASSERT_TRUE(sprites.GetSprite(0, 0, sprite, mirror, height));
    EXPECT_EQ(sprite, 387);
    EXPECT_EQ(mirror, 0u);
  }
  EXPECT_TRUE(r.Played().empty());

  const ThingStep wreck = r.Step();
  EXPECT_TRUE(wreck.changed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.table.GetThing(i), nullptr) << i;
  EXPECT_EQ(r.table.Context().Live(kThingTrain), 0);
  EXPECT_EQ(r.MarkedCells(), 0);
  EXPECT_EQ(r.Played(), r.Sounds({kSoundTrainWreck}));
}

TEST(MapThings, ATrainLeavesThroughTheEdgeMark) {
  JunctionLine r;
  r.city.SetTextIndex(40, 39, EDGE_LINK_MARK);
  r.Step(2);  // the lead reaches the mark
  EXPECT_EQ(At(r.lead), (Cell{40, 39}));
  r.Step();  // and is gone through it: the engine takes its cell, the other cars are done
  EXPECT_EQ(At(r.engine), (Cell{40, 39}));
  EXPECT_EQ(r.table.GetThing(1), nullptr);
  EXPECT_EQ(r.table.GetThing(2), nullptr);
  r.Step();
  EXPECT_EQ(r.table.GetThing(0), nullptr);
  EXPECT_EQ(r.MarkedCells(), 0);
  EXPECT_EQ(r.table.Context().Live(kThingTrain), 0);
}

TEST(MapThings, SpritesByKindAndRotation) {
  Rig r;
  FixtureCity& c = r.city;
  ThingContext& ctx = r.table.Context();
  struct Want {
    uint16_t sprite;
    uint32_t mirror;
    int32_t height;
  };
  auto sprite = [](const CMapThing& t, int16_t rotation) {
    Want w{};
    t.GetSprite(rotation, w.sprite, w.mirror, w.height);
    return w;
  };

  CFreighterThing ship(&c, ctx, nullptr);
  ship.SetHeading(1);
  EXPECT_EQ(sprite(ship, 0).sprite, 369);
  EXPECT_EQ(sprite(ship, 1).sprite, 371);  // (1 + 2) mod 8 = 3
  EXPECT_EQ(sprite(ship, 1).mirror, 1u);

  CPlaneThing plane(&c, ctx, nullptr);  // direction 0
  EXPECT_EQ(sprite(plane, 0).sprite, 360);  // index 0
  EXPECT_EQ(sprite(plane, 1).sprite, 360);  // index (3 * 2 + 0) mod 8 = 6
  EXPECT_EQ(sprite(plane, 1).mirror, 1u);
  CHelicopterThing heli(&c, ctx, nullptr);
  EXPECT_EQ(sprite(heli, 2).sprite, 367);  // index 4
  EXPECT_EQ(sprite(heli, 2).mirror, 1u);

  // Train cars by the tile under them.
  auto cars = r.kinds.NewTrain(&c, ctx, {10, 10}, {10, 9}, {10, 11});
  auto* car = static_cast<CTrainThing*>(cars[0].get());
  struct TileCase {
    uint8_t tile;
    Want want;
  };
  for (const TileCase k : {TileCase{44, {374, 0, 0}}, TileCase{51, {375, 0, -2}}, TileCase{46, {377, 1, 0}},
                           TileCase{109, {0, 0, 0}}, TileCase{0, {387, 0, 0}}}) {
    c.Tile(10, 10, k.tile);
    const Want w = sprite(*car, 0);
    EXPECT_EQ(w.sprite, k.want.sprite) << int(k.tile);
    EXPECT_EQ(w.mirror, k.want.mirror) << int(k.tile);
    EXPECT_EQ(w.height, k.want.height) << int(k.tile);
  }
  c.Tile(10, 10, 90);  // a bridge piece: raised, turned by its side bit
  EXPECT_EQ(sprite(*car, 0).height, 3);
  EXPECT_EQ(sprite(*car, 0).mirror, 0u);
  EXPECT_EQ(sprite(*car, 1).mirror, 1u);
  c.SetBitsMask(10, 10, kBitRampSide);
  EXPECT_EQ(sprite(*car, 1).mirror, 0u);
}

TEST(MapThings, TheRendererGetsOnlyObjects) {
  Rig r;
  MovingObjectSprites sprites(r.table);
  r.table.SpawnThing(5, 5, 5, 5, kThingHelicopter);
  ASSERT_EQ(r.table.ReserveSlot(), 1);
  int32_t sprite = 0, height = 0;
  uint32_t flags = 0;
  EXPECT_TRUE(sprites.GetSprite(0, 0, sprite, flags, height));
  EXPECT_EQ(sprite, 365);
  for (int i : {1, 2, -1, 20, 39}) EXPECT_FALSE(sprites.GetSprite(i, 0, sprite, flags, height)) << i;
}

// The dirty area of a step reaches as high as a flying object is drawn.
TEST(MapThings, InvalidationCoversTheHeightOfFlyingObjects) {
  Rig r;
  CityViewSource source(&r.city);
  auto dirtyAfter = [&](const ThingStep& step, bool withThings) {
    CityViewState view;
    view.SetCity(&source);
    view.SetWindowSurfaceSize(1280, 1024);
    view.OnSize(1280, 1024);
    view.SetZoom(1);
    view.SetOrigin(640, 300);
    view.SetDirtyRect({INT_MAX / 2, INT_MAX / 2, -1, -1});
    view.SetDirtyFlag(false);
    if (withThings) {
      InvalidateThingChanges(view, step);
    } else {
      view.InvalidateCityChanges();
      view.SetDirtyFlag(true);
    }
    return std::pair{view.DirtyRect(), view.DirtyFlag()};
  };

  r.table.SpawnThing(64, 64, 64, 64, kThingHelicopter);
  r.Step(11);
  const ThingStep rise = r.Step();  // the twelfth: height 48
  ASSERT_TRUE(rise.changed);
  ASSERT_EQ(rise.height, 48);
  const auto [ground, groundFlag] = dirtyAfter(rise, false);
  const auto [flying, flag] = dirtyAfter(rise, true);
  EXPECT_TRUE(flag);
  EXPECT_EQ(flying.top, std::max(0, ground.top - (48 << 1)));
  EXPECT_EQ(flying.bottom, ground.bottom);
  EXPECT_EQ(flying.left, ground.left);

  const ThingStep idle = r.Step();
  ASSERT_FALSE(idle.changed);
  const auto [none, noneFlag] = dirtyAfter(idle, true);
  EXPECT_FALSE(noneFlag);
  EXPECT_EQ(none.top, INT_MAX / 2);
}

}  // namespace
