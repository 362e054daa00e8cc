// Layout of the "SharedMemoryCity" block that a server publishes and a client
// on the same machine reads: every value little-endian, at fixed offsets.
#pragma once
#include <cstdint>

namespace shared_city {

constexpr uint32_t kSize = 4078;
constexpr const char* kBlockName = "SharedMemoryCity";

constexpr uint32_t kTotalA = 34;          // 7 x u32
constexpr uint32_t kTotalB = 62;          // 7 x u32
constexpr uint32_t kCounter = 90;
constexpr uint32_t kInventionYear = 110;  // 17 x u16
constexpr uint32_t kValueA = 144;
constexpr uint32_t kValueC = 148;
constexpr uint32_t kPopulation = 152;
constexpr uint32_t kSubwayCount = 156;
constexpr uint32_t kStat = 160;           // 50 x u32
constexpr uint32_t kValueI = 360;
constexpr uint32_t kStartYear = 364;      // then month, season, years elapsed, growth level (u16 each)
constexpr uint32_t kMonth = 366;
constexpr uint32_t kSeason = 368;
constexpr uint32_t kYearsElapsed = 370;
constexpr uint32_t kGrowthLevel = 372;
constexpr uint32_t kValueF = 374;
constexpr uint32_t kValueG = 378;
constexpr uint32_t kValueH = 382;
constexpr uint32_t kSimValue = 386;       // 4 x u32
constexpr uint32_t kSavedValue = 402;     // 3 x u32
constexpr uint32_t kWaterTreated = 414;
constexpr uint32_t kValueM = 418;
constexpr uint32_t kDisasterRiskA = 422;  // then wind, humidity, disaster risk B (u8 each)
constexpr uint32_t kWind = 423;
constexpr uint32_t kHumidity = 424;
constexpr uint32_t kDisasterRiskB = 425;
constexpr uint32_t kPollValue = 426;      // 4 x u32
constexpr uint32_t kEconomyTable = 442;   // 3 x 20 x u32
constexpr uint32_t kGraphs = 682;         // 16 x 52 x u32
constexpr uint32_t kGraphMaxima = 4010;   // 16 x u32
constexpr uint32_t kSeaLevel = 4074;

// Ranges that stay zero.
constexpr uint32_t kUnusedHead = 0;       // 34 bytes
constexpr uint32_t kUnusedHeadBytes = 34;
constexpr uint32_t kUnusedMiddle = 94;    // 16 bytes
constexpr uint32_t kUnusedMiddleBytes = 16;

}  // namespace shared_city
