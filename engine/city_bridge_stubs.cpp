// Bridges: placeholder bodies until the family is built.
// CCity: CheckBridge, BuildBridge, BuildHighwayBridge, CheckHighwayBridge.
#include "engine/city.h"

int32_t CCity::CheckBridge(BridgeRecord*) { return 0; }
int32_t CCity::BuildBridge(BridgeRecord*) { return 0; }
int32_t CCity::BuildHighwayBridge(BridgeRecord*) { return 0; }
int32_t CCity::CheckHighwayBridge(BridgeRecord*) { return 0; }
