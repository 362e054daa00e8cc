// The five kinds of moving map objects, the library that builds them for the
// client simulator's table, and the table as the city renderer asks it.
//
// Each object moves at most one cell per update on the client city. Updates
// run under the city lock (CThingTable::StepThings); everything that changes
// an object - its position, height, the train's wreck stage, the sounds it
// makes - happens there. GetSprite, which the renderer calls while drawing,
// only reads.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "client/core/map_thing.h"
#include "client/core/thing_table.h"
#include "client/view/city_renderer.h"

class CityViewState;
class GameAudio;

// Sound ids the vehicles make.
enum ThingSound : int32_t {
  kSoundHelicopterTraffic = 210,
  kSoundFreighterHorn = 217,
  kSoundTakeOff = 218,
  kSoundTouchDown = 219,
  kSoundTrainWreck = 222,
  kSoundTrainWhistle = 224,
};

// The part of every kind that plays sounds (null audio: silent).
class CSoundingThing : public CMapThing {
 public:
  CSoundingThing(CCity* city, ThingContext& context, int32_t liveKind, GameAudio* audio)
      : CMapThing(city, context, liveKind), m_audio(audio) {}

 protected:
  void PlaySound(int32_t id) const;

 private:
  GameAudio* m_audio;
};

// Sails about the marina it came from, turning about at land and harbours,
// and is gone once it is back on a marina tile.
class CBoatThing : public CSoundingThing {
 public:
  CBoatThing(CCity* city, ThingContext& context, GameAudio* audio);
  int32_t Update() override;
  int32_t GetKind() const override { return kThingBoat; }
  void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override;

  int32_t LeftDock() const { return m_leftDock; }
  int32_t Direction() const { return m_direction; }

 private:
  int32_t m_leftDock = 0;
  int32_t m_direction = 0;  // 0..3 the four steps, 4 stays
};

// Steams through open water, keeping to long runs of it, and waits in front
// of a harbour.
class CFreighterThing : public CSoundingThing {
 public:
  CFreighterThing(CCity* city, ThingContext& context, GameAudio* audio);
  int32_t Update() override;
  int32_t GetKind() const override { return kThingFreighter; }
  void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override;

  // The heading 0..7 and its side headings.
  void SetHeading(int32_t heading);
  int32_t Heading() const { return m_heading; }
  int32_t NextHeading() const { return m_next; }
  int32_t PreviousHeading() const { return m_previous; }

  // Consecutive water cells from the position, one step away in heading d on.
  int32_t WaterRun(int32_t d) const;
  // A new heading toward a long enough run of water; 0 when there is none.
  int32_t ChooseDirection();

 private:
  int16_t m_heading = 0;
  int16_t m_next = 1;
  int16_t m_previous = 7;
};

// Rises from its pad and flies from one random cell to the next for ever,
// sounding over heavy traffic.
class CHelicopterThing : public CSoundingThing {
 public:
  CHelicopterThing(CCity* city, ThingContext& context, GameAudio* audio);
  int32_t Update() override;
  int32_t GetKind() const override { return kThingHelicopter; }
  void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override;
  int32_t Direction() const { return m_direction; }

 private:
  int32_t m_direction = 0;
  int32_t m_trafficArmed = 0;
};

// Takes off from its airport for the map's edge, or comes in from the edge,
// turns in at the approach cell and lands.
class CPlaneThing : public CSoundingThing {
 public:
  CPlaneThing(CCity* city, ThingContext& context, GameAudio* audio);
  int32_t Update() override;
  int32_t GetKind() const override { return kThingPlane; }
  void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override;

  void SetFlight(int32_t leaving, ThingCell approach, ThingCell airport);
  int32_t Leaving() const { return m_leaving; }
  int32_t Landing() const { return m_landing; }
  int32_t Direction() const { return m_direction; }

 private:
  int32_t m_leaving = 1;
  int32_t m_approachX = 0;
  int32_t m_approachY = 0;
  int32_t m_airportX = 0;
  int32_t m_airportY = 0;
  int32_t m_direction = 0;
  int32_t m_landing = 0;
};

// One car of a train of three: the engine in the middle, the car that leads
// the way and the one that trails. Only the engine's update moves the train.
class CTrainThing : public CSoundingThing {
 public:
  CTrainThing(CCity* city, ThingContext& context, GameAudio* audio);
  int32_t Update() override;
  int32_t GetKind() const override { return kThingTrain; }
  void GetSprite(int16_t rotation, uint16_t& sprite, uint32_t& mirror, int32_t& height) const override;

  // The spawner's linking: see MapThingKinds::NewTrain.
  void Link(CTrainThing* engine, CTrainThing* first, CTrainThing* second, int16_t carNumber, int32_t order);

  int16_t CarNumber() const { return m_carNumber; }
  int32_t Order() const { return m_order; }
  int32_t Finished() const { return m_finished; }
  int32_t Surface() const { return m_surface; }
  int32_t Hidden() const { return m_hidden; }
  int16_t Direction() const { return m_direction; }
  int16_t JunctionCounter() const { return m_junction; }
  int16_t CrashStage() const { return m_crashStage; }
  void SetDirection(int16_t d) { m_direction = d; }

 private:
  bool FindTrack(bool subway, ThingCell& out);
  void EnterPortal(ThingCell n, ThingCell& way, int32_t& straight, int32_t& found, int32_t& finderUsed);
  int32_t AdvanceCar();
  bool Derailed() const;

  CTrainThing* m_engine = nullptr;
  CTrainThing* m_first = nullptr;
  CTrainThing* m_second = nullptr;
  int16_t m_carNumber = 0;
  int32_t m_order = 0;
  int32_t m_finished = 0;
  int16_t m_direction = 0;
  int16_t m_junction = 0;
  int16_t m_crashStage = 0;
  int32_t m_surface = 1;
  int32_t m_hidden = 0;
};

// Builds the kinds for the client simulator's table; their sounds go to the
// game audio (null: silent).
class MapThingKinds : public IThingKinds {
 public:
  explicit MapThingKinds(GameAudio* audio = nullptr) : m_audio(audio) {}
  std::unique_ptr<CMapThing> NewThing(int32_t kind, CCity* city, ThingContext& context,
                                      const ThingStart& start) override;
  // Car 1 leads the way; the engine links to both, each other car to the
  // engine, and car 1 and car 2 to each other.
  std::array<std::unique_ptr<CMapThing>, 3> NewTrain(CCity* city, ThingContext& context, ThingCell engine,
                                                     ThingCell first, ThingCell second) override;

 private:
  GameAudio* m_audio;
};

// The table as the renderer asks it: the caller holds the city lock.
class MovingObjectSprites : public IMovingObjects {
 public:
  explicit MovingObjectSprites(const CThingTable& table) : m_table(table) {}
  bool GetSprite(int index, int rotation, int32_t& sprite, uint32_t& flags, int32_t& height) override;

 private:
  const CThingTable& m_table;
};

// After CThingTable::StepThings (still under the city lock): the changed
// cells into the view's dirty area, raised by the height at which flying
// objects are drawn, and the dirty flag set. Nothing when no cell changed.
void InvalidateThingChanges(CityViewState& view, const ThingStep& step);
