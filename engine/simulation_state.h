// Process-wide values of the simulation passes. They belong to the one city
// being simulated in a process; ResetSimulationState puts them back to the
// values of a freshly started program.
#pragma once
#include <cstdint>

class CPlayer;

extern uint32_t g_nDevelopedTiles;      // developed tiles of the last map pass
extern uint32_t g_nUnemployment;        // the city's unemployment of the last history update
extern int32_t g_nDisasterTicks;        // SimCycle calls while a disaster runs
extern uint32_t g_nLastResidents;       // residential population at the last condition step
extern uint32_t g_nWorkforceEducation;  // working-age averages of the last economy step
extern uint32_t g_nWorkforceHealth;
extern uint32_t g_nWorkforceShare;
extern int32_t g_nFireAge;
extern int32_t g_nFloodTime;
extern int32_t g_nStormSteps;

void ResetSimulationState();

// The player of a number through the program's player list (the built-in one
// for a number nobody has); null only without a list.
CPlayer* SimPlayer(uint8_t number);
// The weighted tax rate of industry k over the players.
int16_t TotalOverPlayers(int16_t k);

class CCity;
// 1 when power of a plant of player `owner` may pass through (x, y).
int32_t CanCarryPower(CCity& city, uint8_t owner, int16_t x, int16_t y);
// What one counted plant tile adds to its network (wind and solar draw Rand).
uint32_t PowerPlantOutput(CCity& city, int16_t x, int16_t y, uint8_t tile);
