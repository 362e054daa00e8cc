// Small cities for the moving objects' tests, and a generator that plays a
// script of draws.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>

#include "client/core/map_thing.h"
#include "engine/city.h"

namespace thingtest {

// Plays the pushed draws in order, then `rest` for ever (or, with rest -1,
// the generator's own draws).
class ScriptedRandom : public ThingRandom {
 public:
  int32_t Next() override {
    ++drawn;
    if (script.empty()) return rest < 0 ? ThingRandom::Next() : rest;
    const int32_t r = script.front();
    script.pop_front();
    return r;
  }
  void Push(std::initializer_list<int32_t> draws) { script.insert(script.end(), draws); }

  std::deque<int32_t> script;
  int32_t rest = 0;
  int drawn = 0;
};

// The smallest draw r with r * n / 32767 == k (0 <= k < n).
constexpr int32_t Scaled(int32_t k, int32_t n) { return (k * 32767 + n - 1) / n; }

// A city with its layers: flat empty land, no objects.
class FixtureCity : public CCity {
 public:
  FixtureCity() { CreateLayers(); }
  ~FixtureCity() override { FreeLayers(); }

  void Water(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    for (int32_t x = x1; x <= x2; ++x)
      for (int32_t y = y1; y <= y2; ++y) SetWater(static_cast<int16_t>(x), static_cast<int16_t>(y));
  }
  void Tile(int32_t x, int32_t y, uint8_t tile) { SetTile(static_cast<int16_t>(x), static_cast<int16_t>(y), tile); }
  uint8_t Thing(int32_t x, int32_t y) { return GetThing(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
  void SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    m_changedRect[0] = x1;
    m_changedRect[1] = y1;
    m_changedRect[2] = x2;
    m_changedRect[3] = y2;
  }
};

}  // namespace thingtest
