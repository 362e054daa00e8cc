// The settings of a generated landscape and the ranges the generator accepts.
#pragma once
#include <cstdint>

// The New City and Generate City dialogs offer hills 0..50, water and trees
// 0..100. Hills stop at 45: with 46 or more the rescaled height field could
// pass 31, the top of the land-height field.
constexpr int32_t kMinHills = 0;
constexpr int32_t kMaxHills = 45;
constexpr int32_t kMinWater = 0;
constexpr int32_t kMaxWater = 100;
constexpr int32_t kMinTrees = 0;
constexpr int32_t kMaxTrees = 100;
constexpr int32_t kMaxSeaLevel = 31;

struct TerrainOptions {
  int32_t coast = 1;
  int32_t river = 1;
  int32_t hills = 20;
  int32_t water = 15;
  int32_t trees = 17;
  int32_t seaLevel = 0;
};

// Every amount inside its range (the flags are left as they are).
TerrainOptions ClampTerrainOptions(TerrainOptions options);

// The edge height of the last generation (hills + 10).
int32_t GeneratorEdgeHeight();
