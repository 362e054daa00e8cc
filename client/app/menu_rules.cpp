/*
 * Works out from a plain MenuState which menu items are enabled and checked, and prepares the
 * Disaster request. For that request DisasterKind turns the chosen command into a kind, and
 * DisasterBody packs the kind into the 16 bytes to send.
 */
#include "client/app/menu_rules.h"

#include "client/app/main_window.h"
#include "platform/byte_io.h"

std::vector<MenuRule> MenuRules(const MenuState& s) {
  const bool running = s.Running();
  // Empty braces make an optional without a value, so that state of the item is left as it is.
  std::vector<MenuRule> rules = {
      {kCmdJoinGame, !s.connected, {}},
      {32775, true, {}},
      {kCmdDebugWindow, {}, s.debugWindowShown},
      {kCmdShowCostDatabase, {}, s.costDatabaseShown},
      {kCmdProposeContract, running, {}},
      {kCmdShowContracts, running, {}},
      {kCmdMusic, {}, s.music},
      {kCmdSound, {}, s.sound},
      {kCmdAutoBudget, running, s.autoBudget},
      {kCmdBudget, running, {}},
      {kCmdCityInfo, running, s.infoWindowOpen},
      {kCmdOrdinances, running, {}},
      {kCmdNewspaper, running, {}},
      {kCmdAutoGoto, running, s.autoGoto},
      {kCmdStartNewGame, s.controllerExists && !s.connected, {}},
      {kCmdChat, running, s.chatWindowOpen},
      {kCmdWriteCheck, running, {}},
      {kCmdEditNewMap, !s.connected, {}},
      {kCmdLoadTileSet, true, {}},
      {kCmdSaveCity, running, {}},
  };
  for (int id : {kCmdEarthquake, kCmdFire, kCmdFlood, kCmdHurricane})
    rules.push_back({id, running && s.disastersAllowed, {}});
  return rules;
}

std::array<uint8_t, 16> DisasterBody(uint32_t kind) {
  std::array<uint8_t, 16> body{};
  // Only bytes 0 to 3 are written, low byte first: kind 4 gives 4, 0, 0, 0, and the other 12 stay
  // zero from the initialiser.
  bytes::StoreLE32(body.data(), kind);
  return body;
}

uint32_t DisasterKind(int command) {
  switch (command) {
    case kCmdEarthquake: return 1;
    case kCmdFire: return 2;
    case kCmdFlood: return 4;
    case kCmdHurricane: return 8;
    default: return 0;
  }
}
