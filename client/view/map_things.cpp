/*
 * Moves the boats, freighters, helicopters, planes and trains of the city map and picks the sprite
 * for each. An Update call tests the cell the object stands on, moves it by Step or by its own
 * rules, and returns 1 when the object has ended, otherwise 0. PutValue and ClearValue keep the
 * object's mark on the cell it occupies, and ThingAt reads such marks so that freighters and
 * trains do not enter a taken cell. The freighters' harbour wait and the helicopters' pace live in
 * the ThingContext, so they are common to the objects that share it. MapThingKinds must set cells,
 * targets, headings and train links before the first Update.
 */
#include "client/view/map_things.h"

#include <algorithm>

#include "client/view/city_view_state.h"
#include "client/view/game_audio.h"
#include "engine/city.h"
#include "engine/tile_classes.h"
#include "engine/tile_info.h"

namespace {

// Eight directions (freighter headings, helicopter and plane directions).
constexpr int32_t kDx8[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int32_t kDy8[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// The boat's four steps and its fifth direction that stays put.
constexpr int32_t kBoatDx[5] = {0, 1, 0, -1, 0};
constexpr int32_t kBoatDy[5] = {-1, 0, 1, 0, 0};
// The train's four directions.
constexpr int32_t kTrainDx[4] = {0, -1, 0, 1};
constexpr int32_t kTrainDy[4] = {-1, 0, 1, 0};

// A finder draws until it has tried all four directions; a generator that
// kept repeating itself must not hang the frame timer.
constexpr int kMaxFinderDraws = 4096;

int32_t Opposite(int32_t d) { return (d + 4) % 8; }
int32_t Rotation(int16_t rotation) { return rotation & 3; }

// Helicopter and plane: the direction from the position toward the target.
int32_t DirectionToward(int32_t x, int32_t y, int32_t tx, int32_t ty) {
  // Only the signs of the two differences count, not their sizes: from (10,10) to (12,5) gives 1.
  // When position and target are equal the result is 0.
  if (x == tx) return ty > y ? 4 : 0;
  if (x > tx) return ty > y ? 5 : ty == y ? 6 : 7;
  return ty > y ? 3 : ty == y ? 2 : 1;
}

struct SpriteMirror {
  uint16_t sprite;
  uint32_t mirror;
};
// Five pictures, 369 to 373, serve eight headings: a mirrored entry reuses the picture of its
// counterpart, as 371 does for indexes 3 and 7.
constexpr SpriteMirror kFreighterSprites[8] = {{370, 0}, {369, 0}, {370, 1}, {371, 1},
                                               {372, 1}, {373, 0}, {372, 0}, {371, 0}};
constexpr SpriteMirror kHelicopterSprites[8] = {{365, 0}, {366, 0}, {367, 0}, {368, 0},
                                                {367, 1}, {366, 1}, {365, 1}, {364, 0}};
constexpr SpriteMirror kPlaneSprites[8] = {{360, 0}, {361, 0}, {362, 0}, {363, 0},
                                           {362, 1}, {361, 1}, {360, 1}, {359, 0}};
constexpr uint16_t kWreckSprites[7] = {387, 388, 392, 393, 394, 395, 389};

// Each quarter turn of the view takes 2 off the direction, modulo 8: direction 1 at rotation 1
// gives (6 + 1) & 7 = 7. The freighter adds 2 per turn instead, so the two formulas are not
// interchangeable.
int32_t FlightIndex(int16_t rotation, int32_t direction) { return ((4 - Rotation(rotation)) * 2 + direction) & 7; }

}  // namespace

void CSoundingThing::PlaySound(int32_t id) const {
  if (m_audio) m_audio->PlaySound(id, 0);
}

// ---- Boat ----

CBoatThing::CBoatThing(CCity* city, ThingContext& context, GameAudio* audio)
    : CSoundingThing(city, context, kThingBoat, audio) {}

// The boat ends when its cell is no longer water, when it is on tile 248 again after having been
// off it, or when Step takes it off the map. m_leftDock keeps it from ending on the tile it starts
// from.
int32_t CBoatThing::Update() {
  const int32_t ox = m_x, oy = m_y;
  if (!WaterAt(ox, oy)) {
    ClearValue(ox, oy);
    return 1;
  }
  if (TileAt(ox, oy) != 248) {
    m_leftDock = 1;
  } else if (m_leftDock) {
    MarkCell(ox, oy);
    ClearValue(ox, oy);
    return 1;
  }
  const int32_t arrived = Step();
  if (!IsOnMap(m_x, m_y)) return 1;
  // The move stands only if the boat moved, has not reached its target and is on water that is not
  // tile 223. Anything else falls through to the turn.
  if (!arrived && m_moved && WaterAt(m_x, m_y) && TileAt(m_x, m_y) != 223) return 0;

  // Turn about: back onto the old cell, and a new target up to 8 cells away.
  ClearValue(m_x, m_y);
  // The mark is taken off the cell just entered before the coordinates go back; after this
  // assignment that cell would no longer be known. If the boat never moved, both cells are the
  // same and the mark is simply set again.
  m_x = ox;
  m_y = oy;
  PutValue(ox, oy);
  m_direction = RandTimes(4);
  const int32_t distance = RandTimes(8);
  // The clamp keeps the target on the map: from x = 2, direction 3 and distance 5 give -3, which
  // becomes 0.
  m_targetX = std::clamp(ox + distance * kBoatDx[m_direction], 0, kMapSize - 1);
  m_targetY = std::clamp(oy + distance * kBoatDy[m_direction], 0, kMapSize - 1);
  return 0;
}

void CBoatThing::GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const {
  sprite = 380;
  // The picture is mirrored when direction plus rotation is odd, so each quarter turn of the view
  // flips it.
  mirror = ((m_direction + Rotation(rotation)) % 4) % 2;
  height = 0;
}

// ---- Freighter ----

CFreighterThing::CFreighterThing(CCity* city, ThingContext& context, GameAudio* audio)
    : CSoundingThing(city, context, kThingFreighter, audio) {}

void CFreighterThing::SetHeading(int32_t heading) {
  m_heading = static_cast<int16_t>(heading & 7);
  m_next = static_cast<int16_t>((m_heading + 1) & 7);
  m_previous = static_cast<int16_t>((m_heading + 7) & 7);
}

// Counting starts at the neighbouring cell and stops at the first cell that is not water or is off
// the map, so a blocked neighbour gives 0. Other vehicles on the water are not considered.
int32_t CFreighterThing::WaterRun(int32_t d) const {
  int32_t n = 0;
  for (int32_t x = m_x + kDx8[d], y = m_y + kDy8[d]; IsOnMap(x, y) && WaterAt(x, y); x += kDx8[d], y += kDy8[d]) ++n;
  return n;
}

// Tries headings in three groups, and a group wins as soon as one of its runs is longer than 4
// cells. From heading 0 these are 1 and 7, then 4, 5 and 3, then 2 and 6. With runs of 3 toward 1
// and 6 toward 7 the ship takes 7. When no group qualifies the heading stays unchanged.
int32_t CFreighterThing::ChooseDirection() {
  const int32_t a = WaterRun(m_next), b = WaterRun(m_previous);
  if (a > 4 || b > 4) {
    SetHeading(a > b ? m_next : m_previous);
    return 1;
  }
  const int32_t oh = Opposite(m_heading), on = Opposite(m_next), op = Opposite(m_previous);
  const int32_t c = WaterRun(oh), e = WaterRun(on), f = WaterRun(op);
  if (c > 4 || e > 4 || f > 4) {
    // On equal runs the opposite of the previous heading wins, then the opposite of the next one,
    // and the full reverse comes last.
    if (f >= std::max(c, e))
      SetHeading(op);
    else
      SetHeading(e >= c ? on : oh);
    return 1;
  }
  // The two headings square to the current one.
  const int32_t h1 = (m_heading + 2) & 7, h2 = (m_heading + 6) & 7;
  // Sorting the two by number settles ties: on equal runs the higher heading is taken, so from
  // heading 0 it is 6 and not 2.
  const int32_t first = std::min(h1, h2), second = std::max(h1, h2);
  const int32_t rf = WaterRun(first), rs = WaterRun(second);
  if (rf <= 4 && rs <= 4) return 0;
  SetHeading(rs >= rf ? second : first);
  return 1;
}

int32_t CFreighterThing::Update() {
  if (!IsOpenWater(m_city, m_x, m_y)) {
    ClearValue(m_x, m_y);
    m_moved = 1;
    return 1;
  }
  if (RandTimes(50) == 0) PlaySound(kSoundFreighterHorn);

  // In front of a harbour all freighters stand for three updates.
  ThingContext& shared = Context();
  // The freighter that finds tile 223 at a corner two cells off starts the wait, and its own
  // update counts as the first. The count is shared, so an update of any freighter with the same
  // context uses up one of the three.
  if (shared.freighterWaitFlag == 0) {
    static constexpr int32_t kCorners[4][2] = {{2, 2}, {-2, -2}, {2, -2}, {-2, 2}};
    for (const auto& d : kCorners) {
      const int32_t cx = m_x + d[0], cy = m_y + d[1];
      if (IsOnMap(cx, cy) && TileAt(cx, cy) == 223) {
        m_moved = 0;
        ++shared.freighterWaitCount;
        shared.freighterWaitFlag = 1;
        return 0;
      }
    }
  } else if (shared.freighterWaitCount < 3) {
    ++shared.freighterWaitCount;
    m_moved = 0;
    return 0;
  } else {
    // The update that ends the wait sails on without testing the corners. Testing them here would
    // start the wait again at once, and the ship could never leave the harbour.
    shared.freighterWaitCount = 0;
    shared.freighterWaitFlag = 0;
  }

  const int16_t heading = m_heading;
  // The ship looks two cells ahead but moves one, so it turns before it reaches the end of the
  // open water.
  const bool openAhead = IsOpenWater(m_city, m_x + 2 * kDx8[m_heading], m_y + 2 * kDy8[m_heading]) != 0;
  if (!openAhead && !ChooseDirection()) {
    ClearValue(m_x, m_y);
    m_moved = 1;
    return 1;
  }
  const int32_t nx = m_x + kDx8[m_heading], ny = m_y + kDy8[m_heading];
  if (!IsOnMap(nx, ny) || ThingAt(nx, ny) != 0) {
    // Another object is in the way: stand, turned to the new heading.
    m_moved = m_heading != heading ? 1 : 0;
    // A ship that turned without moving still looks different, so its cell is marked and m_moved
    // is set.
    if (m_moved) MarkCell(m_x, m_y);
    return 0;
  }
  MarkCell(m_x, m_y);
  ClearValue(m_x, m_y);
  m_x = nx;
  m_y = ny;
  PutValue(nx, ny);
  MarkCell(nx, ny);
  m_moved = 1;
  return 0;
}

void CFreighterThing::GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const {
  const SpriteMirror& s = kFreighterSprites[(m_heading + 2 * Rotation(rotation)) & 7];
  sprite = s.sprite;
  mirror = s.mirror;
  height = 0;
}

// ---- Helicopter ----

CHelicopterThing::CHelicopterThing(CCity* city, ThingContext& context, GameAudio* audio)
    : CSoundingThing(city, context, kThingHelicopter, audio) {}

int32_t CHelicopterThing::Update() {
  if (IsOnMap(m_x, m_y)) {
    PutValue(m_x, m_y);
    // The sound plays once per visit to heavy traffic: readings of 100, 180 and 200 sound only at
    // 180, and a reading below 170 must come before the next one. As the flag starts at 0, a
    // helicopter that begins over heavy traffic stays silent.
    if (TrafficAt(m_city, m_x, m_y) < 170) {
      m_trafficArmed = 1;
    } else if (m_trafficArmed) {
      PlaySound(kSoundHelicopterTraffic);
      m_trafficArmed = 0;
    }
  }
  ThingContext& shared = Context();
  // Counting from 0, the first call reads 0 and returns, the second reads 1, resets the counter
  // and goes on. Rising and flying thus happen on every second call, counted over the helicopters
  // that share the context.
  const int32_t pace = shared.helicopterPace++;
  if (pace != 1) return 0;
  shared.helicopterPace = 0;

  // The helicopter climbs without travelling until it is at 48; from 0 that takes six of the calls
  // that get past the pace test.
  if (m_height < 48) {
    m_height += 8;
    MarkCell(m_x, m_y);
    return 0;
  }
  // The second draw happens only on arrival. When it fails the old target stays, and the
  // helicopter hovers there until a later draw succeeds.
  if (Step() && RandTimes(4) < 3) {
    m_targetY = RandTimes(128);
    m_targetX = RandTimes(128);
  }
  // Computed after the step and any new target, so the sprite already faces where the next step
  // goes.
  m_direction = DirectionToward(m_x, m_y, m_targetX, m_targetY);
  return 0;
}

void CHelicopterThing::GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const {
  const SpriteMirror& s = kHelicopterSprites[FlightIndex(rotation, m_direction)];
  sprite = s.sprite;
  mirror = s.mirror;
  height = m_height;
}

// ---- Plane ----

CPlaneThing::CPlaneThing(CCity* city, ThingContext& context, GameAudio* audio)
    : CSoundingThing(city, context, kThingPlane, audio) {}

void CPlaneThing::SetFlight(int32_t leaving, ThingCell approach, ThingCell airport) {
  m_leaving = leaving;
  m_approachX = approach.x;
  m_approachY = approach.y;
  m_airportX = airport.x;
  m_airportY = airport.y;
}

// A leaving plane climbs and ends at its target. An arriving one flies to its first target, then
// m_landing switches it to the airport cell and to sinking. It ends at height 0 or at the airport,
// whichever comes first.
int32_t CPlaneThing::Update() {
  if (IsOnMap(m_x, m_y)) PutValue(m_x, m_y);
  const bool home = m_x == m_airportX && m_y == m_airportY;
  if (home && m_landing) {
    ClearValue(m_x, m_y);
    return 1;
  }
  if (m_landing) {
    // Climbing and sinking use the same step of 4, so a height built up here comes back to exactly
    // 0. Unequal steps could jump past the equality test below, and the touchdown at height 0
    // would be missed.
    if (m_height > 0) m_height -= 4;
    if (m_height == 0) {
      PlaySound(kSoundTouchDown);
      ClearValue(m_x, m_y);
      return 1;
    }
  } else {
    if (m_height == 0 && m_leaving) PlaySound(kSoundTakeOff);
    if (m_height < 64) m_height += 4;
  }

  // The same arrival result means three things: a leaving plane is gone, a landing one has touched
  // down, and an incoming one has only reached its first target and now turns in.
  if (Step()) {
    if (m_leaving) {
      ClearValue(m_x, m_y);
      return 1;
    }
    if (m_landing) {
      PlaySound(kSoundTouchDown);
      ClearValue(m_x, m_y);
      return 1;
    }
    m_landing = 1;
    m_targetX = m_airportX;
    m_targetY = m_airportY;
  }
  if (m_moved == 0) {
    // Stuck behind another object: give up the landing and leave by (0, 0).
    m_landing = 0;
    m_targetX = 0;
    m_targetY = 0;
    if (m_x == 0 && m_y == 0) {
      ClearValue(0, 0);
      return 1;
    }
  }
  m_direction = DirectionToward(m_x, m_y, m_targetX, m_targetY);
  return 0;
}

void CPlaneThing::GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const {
  const SpriteMirror& s = kPlaneSprites[FlightIndex(rotation, m_direction)];
  sprite = s.sprite;
  mirror = s.mirror;
  height = m_height;
}

// ---- Train ----

CTrainThing::CTrainThing(CCity* city, ThingContext& context, GameAudio* audio)
    : CSoundingThing(city, context, kThingTrain, audio) {}

// The links are plain pointers and own nothing. The engine gets a null engine link, which the
// other methods read as the car itself. Exactly one of the two outer cars must have a nonzero
// order, since Update takes its leader from it.
void CTrainThing::Link(CTrainThing* engine, CTrainThing* first, CTrainThing* second, int16_t carNumber,
                       int32_t order) {
  m_engine = engine;
  m_first = first;
  m_second = second;
  m_carNumber = carNumber;
  m_order = order;
}

// Draws directions at random until a free cell with track of the wanted layer turns up. Only
// success changes m_direction and out; on failure both stay as they were.
bool CTrainThing::FindTrack(bool subway, ThingCell& out) {
  bool tried[4] = {};
  // The current direction counts as tried, so the result is always a turn or a reversal. A
  // reversal needs the cell behind to be free of other objects.
  tried[m_direction & 3] = true;
  int32_t left = 3;
  for (int draws = 0; left > 0 && draws < kMaxFinderDraws; ++draws) {
    const int32_t d = RandTimes(100) % 4;
    if (tried[d]) continue;
    const int32_t cx = m_x + kTrainDx[d], cy = m_y + kTrainDy[d];
    if (IsOnMap(cx, cy) && ThingAt(cx, cy) == 0 &&
        (subway ? IsSubwayPiece(UnderPieceAt(m_city, cx, cy)) : IsSurfaceTrack(TileAt(cx, cy)))) {
      m_direction = static_cast<int16_t>(d);
      out = {cx, cy};
      return true;
    }
    tried[d] = true;
    --left;
  }
  return false;
}

// Changes layer at a portal, straight ahead if possible and otherwise by a random turn. The
// engine's layer decides which side the train comes from: a car arriving from the subway was set
// to surface on entering the portal tile, while the engine behind it still has the old layer. If
// neither way exists, nothing changes.
void CTrainThing::EnterPortal(ThingCell n, ThingCell& way, int32_t& straight, int32_t& found, int32_t& finderUsed) {
  const CTrainThing* engine = m_engine ? m_engine : this;
  if (engine->m_surface) {
    if (IsSubwayPiece(UnderPieceAt(m_city, n.x, n.y))) {
      way = n;
      straight = 1;
      m_surface = 0;
    } else if (FindTrack(true, way)) {
      m_surface = 0;
      finderUsed = 1;
      found = 1;
    }
  } else {
    if (IsSurfaceTrack(TileAt(n.x, n.y))) {
      way = n;
      straight = 1;
      m_surface = 1;
    } else if (FindTrack(false, way)) {
      m_surface = 1;
      finderUsed = 1;
      found = 1;
    }
  }
}

// Moves one end car by a cell and returns 1, or returns 0 when it is stuck. The old cell is not
// cleared here, because Update moves the engine into it. The choice goes from straight ahead,
// through the junction rule, to a search for another way.
int32_t CTrainThing::AdvanceCar() {
  CTrainThing* engine = m_engine ? m_engine : this;
  const uint8_t t = TileAt(m_x, m_y);
  const ThingCell n{m_x + kTrainDx[m_direction & 3], m_y + kTrainDy[m_direction & 3]};
  ThingCell way{};
  int32_t straight = 0, found = 0, finderUsed = 0, portal = 0;

  if (TextIndexAt(m_city, m_x, m_y) == EDGE_LINK_MARK) {
    // Off through the map's edge.
    m_hidden = 1;
    m_x = kMapSize;
    m_y = kMapSize;
    return 1;
  }
  // The engine is hidden one engine update after its lead, and Update closes the train once both
  // are.
  if (m_hidden) {
    engine->m_hidden = 1;
    return 1;
  }
  if (IsOnMap(n.x, n.y) && ThingAt(n.x, n.y) == 0) {
    if (IsPortalTile(t)) {
      portal = 1;
      EnterPortal(n, way, straight, found, finderUsed);
    } else if (m_surface) {
      if (IsSurfaceTrack(TileAt(n.x, n.y))) {
        way = n;
        straight = 1;
      }
    } else if (IsPortalTile(TileAt(n.x, n.y))) {
      way = n;
      straight = 1;
      m_surface = 1;
    } else if (IsSubwayPiece(UnderPieceAt(m_city, n.x, n.y))) {
      way = n;
      straight = 1;
    }
  }
  // Ten passes over a junction go straight; the eleventh turns at random when it can.
  if (!finderUsed && (IsJunctionTile(t) || portal)) {
    // The counter belongs to the car and also rises when the car then proves to be stuck. If the
    // random turn fails, a straight way found above is still used.
    if (m_junction != 10) {
      ++m_junction;
    } else {
      m_junction = 0;
      finderUsed = 1;
      ThingCell c;
      if (FindTrack(portal && engine->m_surface != 0, c)) {
        way = c;
        found = 1;
      }
    }
  }
  if (!straight) {
    if (!finderUsed) {
      ThingCell c;
      if (FindTrack(m_surface == 0, c)) {
        way = c;
        found = 1;
      }
    }
    // A stuck car keeps its cell, direction and layer; only the junction counter may have changed.
    // Update relies on this when it tries the other end of the train next.
    if (!found) return 0;
  }
  if (m_surface && !portal) MarkCell(way.x, way.y);
  m_x = way.x;
  m_y = way.y;
  PutValue(way.x, way.y);
  return 1;
}

bool CTrainThing::Derailed() const {
  if (!IsOnMap(m_x, m_y)) return true;
  if (m_surface) return !IsSurfaceTrack(TileAt(m_x, m_y));
  return !IsSubwayPiece(UnderPieceAt(m_city, m_x, m_y));
}

int32_t CTrainThing::Update() {
  // Tested before anything else, so a car whose partner has ended stops here without following its
  // links.
  if (m_finished) {
    if (!m_hidden) ClearValue(m_x, m_y);
    m_moved = 1;
    return 1;
  }
  if (Derailed()) {
    // A surface car on a cell that is no track is a wreck.
    if (m_surface && IsOnMap(m_x, m_y)) {
      PlaySound(kSoundTrainWreck);
      // The stage picks the wreck picture in GetSprite: the first count, from 0 to 1, changes it
      // from 387 to 388.
      ++m_crashStage;
    }
    if (!m_hidden) ClearValue(m_x, m_y);
    m_moved = 1;
    for (CTrainThing* car : {m_engine, m_first, m_second})
      if (car && car != this) car->m_finished = 1;
    return 1;
  }
  if (RandTimes(200) == 0) PlaySound(kSoundTrainWhistle);
  // The two outer cars only check for wrecks and whistle in their own updates; the engine's update
  // moves them.
  if (m_carNumber != 0) {
    m_moved = 0;
    return 0;
  }

  CTrainThing* lead = m_first->m_order ? m_first : m_second;
  CTrainThing* trailer = lead == m_first ? m_second : m_first;
  // Cells and layers are saved first because AdvanceCar overwrites the moving car's own, and the
  // cars behind must take over the old values.
  const ThingCell leadOld{lead->m_x, lead->m_y}, trailerOld{trailer->m_x, trailer->m_y}, engineOld{m_x, m_y};
  const int32_t leadSurface = lead->m_surface, trailerSurface = trailer->m_surface, engineSurface = m_surface;

  if (m_hidden && lead->m_hidden) {
    trailer->ClearValue(trailerOld.x, trailerOld.y);
    MarkCell(trailerOld.x, trailerOld.y);
    trailer->SetCell(m_x, m_y);
    trailer->m_hidden = 1;
    m_finished = lead->m_finished = trailer->m_finished = 1;
    m_moved = 1;
    return 0;
  }
  // Each car takes the cell and layer of the one ahead. With the lead at (5,5), the engine at
  // (5,6) and the trailer at (5,7), a step in direction 0 gives (5,4), (5,5) and (5,6), so only
  // (5,7) has to be cleared.
  if (lead->AdvanceCar()) {
    trailer->ClearValue(trailerOld.x, trailerOld.y);
    MarkCell(trailerOld.x, trailerOld.y);
    trailer->SetCell(engineOld.x, engineOld.y);
    trailer->PutValue(engineOld.x, engineOld.y);
    SetCell(leadOld.x, leadOld.y);
    PutValue(leadOld.x, leadOld.y);
    m_direction = trailer->m_direction = lead->m_direction;
    m_surface = leadSurface;
    trailer->m_surface = engineSurface;
    m_moved = 1;
    return 0;
  }
  // Reached only when the lead is stuck. The engine's cell is occupied, so the trailer cannot run
  // into it and has to find a way out on its own side.
  if (trailer->AdvanceCar()) {
    // Backwards: the trailing car leads from now on.
    trailer->m_order = 1;
    lead->m_order = 0;
    lead->ClearValue(leadOld.x, leadOld.y);
    MarkCell(leadOld.x, leadOld.y);
    lead->SetCell(engineOld.x, engineOld.y);
    lead->PutValue(engineOld.x, engineOld.y);
    SetCell(trailerOld.x, trailerOld.y);
    PutValue(trailerOld.x, trailerOld.y);
    m_direction = lead->m_direction = trailer->m_direction;
    m_surface = trailerSurface;
    lead->m_surface = engineSurface;
    m_moved = 1;
    return 0;
  }
  m_moved = 0;
  return 0;
}

// The picture follows the track tile under the car as it looks in the rotated view. Sprite 0 stays
// for a car underground or off the map and for tiles 108 to 111.
void CTrainThing::GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const {
  sprite = 0;
  mirror = 0;
  height = 0;
  if (!m_surface || !IsOnMap(m_x, m_y)) return;
  const int32_t rot = Rotation(rotation);
  const int32_t r = RotateTile(rot, TileAt(m_x, m_y));
  auto set = [&](uint16_t s, uint32_t m) {
    sprite = s;
    mirror = m;
  };
  switch (r) {
    case 44: set(374, 0); break;
    case 45: set(374, 1); break;
    case 46: set(377, 1); break;
    case 47: set(377, 0); break;
    case 48: set(378, 0); break;
    case 49: set(378, 1); break;
    case 50: set(376, 1); break;
    case 51:
      set(375, 0);
      height = -2;
      break;
    case 52: set(376, 0); break;
    case 53: set(375, 1); break;
    case 54: case 55: case 56: case 57: case 58:
      set(374, ((m_direction + rot) & 1) != 0);
      break;
    case 59: set(374, 1); break;
    case 60: set(374, 0); break;
    case 61: case 62: set(375, 0); break;
    case 69: set(374, 1); break;
    case 70: case 71: set(374, 0); break;
    case 72: set(374, 1); break;
    case 77: set(374, 1); break;
    case 78: set(374, 0); break;
    case 90: case 91: {
      // The ramp side and an odd rotation cancel out: with the bit set the picture is mirrored at
      // rotation 0 but not at rotation 1.
      const bool facing = BitsAt(m_city, m_x, m_y, kBitRampSide) != 0;
      set(374, facing != ((rot & 1) != 0));
      height = 3;
      break;
    }
    case 108: case 109: case 110: case 111: break;
    default:
      set(m_crashStage < 7 ? kWreckSprites[m_crashStage < 0 ? 0 : m_crashStage] : 389, 0);
      break;
  }
}

// ---- The library ----

std::unique_ptr<CMapThing> MapThingKinds::NewThing(int32_t kind, CCity* city, ThingContext& context,
                                                   const ThingStart& start) {
  std::unique_ptr<CMapThing> thing;
  switch (kind) {
    case kThingPlane: {
      auto plane = std::make_unique<CPlaneThing>(city, context, m_audio);
      plane->SetFlight(start.leaving, start.approach, start.airport);
      thing = std::move(plane);
      break;
    }
    case kThingHelicopter:
      thing = std::make_unique<CHelicopterThing>(city, context, m_audio);
      break;
    case kThingFreighter: {
      auto freighter = std::make_unique<CFreighterThing>(city, context, m_audio);
      freighter->SetHeading(start.heading);
      thing = std::move(freighter);
      break;
    }
    case kThingBoat:
      thing = std::make_unique<CBoatThing>(city, context, m_audio);
      break;
    default:
      // Trains end up here too, because their three cars have to be built and linked together by
      // NewTrain.
      return nullptr;
  }
  thing->SetCell(start.cell.x, start.cell.y);
  thing->SetTarget(start.target.x, start.target.y);
  return thing;
}

std::array<std::unique_ptr<CMapThing>, 3> MapThingKinds::NewTrain(CCity* city, ThingContext& context,
                                                                  ThingCell engine, ThingCell first,
                                                                  ThingCell second) {
  auto e = std::make_unique<CTrainThing>(city, context, m_audio);
  auto a = std::make_unique<CTrainThing>(city, context, m_audio);
  auto b = std::make_unique<CTrainThing>(city, context, m_audio);
  e->SetCell(engine.x, engine.y);
  a->SetCell(first.x, first.y);
  b->SetCell(second.x, second.y);
  // The links stay valid after the moves below, since moving a unique_ptr leaves the object where
  // it is. The caller owns the cars, and the array order matches car numbers 0, 1 and 2.
  e->Link(nullptr, a.get(), b.get(), 0, 0);
  a->Link(e.get(), a.get(), b.get(), 1, 1);
  b->Link(e.get(), a.get(), b.get(), 2, 0);
  return {std::move(e), std::move(a), std::move(b)};
}

// ---- The renderer's view of the table ----

bool MovingObjectSprites::GetSprite(int index, int rotation, int32_t& sprite, uint32_t& flags, int32_t& height) {
  // An index without an object returns false and leaves the three outputs untouched. The locals
  // are needed because the vehicles write a 16-bit sprite number and the renderer takes a 32-bit
  // one.
  const CMapThing* thing = m_table.GetThing(index);
  if (!thing) return false;
  uint16_t s = 0;
  uint32_t m = 0;
  int32_t h = 0;
  thing->GetSprite(static_cast<int16_t>(rotation), s, m, h);
  sprite = s;
  flags = m;
  height = h;
  return true;
}

void InvalidateThingChanges(CityViewState& view, const ThingStep& step) {
  if (!step.changed) return;
  view.InvalidateCityChanges();
  if (step.height > 0) {
    // The changed cells' area reaches as high as a ground vehicle; a flying
    // one is drawn higher by its height.
    ViewRect r = view.DirtyRect();
    // The height is scaled by the zoom and the top stops at 0: height 48 at zoom 1 raises it by
    // 96, so a top of 60 becomes 0. The other sides stay as they are.
    r.top = std::max(0, r.top - (step.height << view.Zoom()));
    view.SetDirtyRect(r);
  }
  view.SetDirtyFlag(true);
}
