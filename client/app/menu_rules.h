// The main window's menu rules apart from any window: what each command's
// item shows when a menu opens, and the bodies of the commands that the
// menu sends without a dialog.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct MenuState {
  bool controllerExists = false;
  bool connected = false;
  bool loggedIn = false;  // the first end of month has arrived
  bool disastersAllowed = false;  // the view's city allows disasters
  bool music = false, sound = false;
  bool autoBudget = false, autoGoto = false;
  bool infoWindowOpen = false, chatWindowOpen = false;
  bool costDatabaseShown = false, debugWindowShown = false;
  // A game runs: the controller exists, is connected and logged in.
  bool Running() const { return controllerExists && connected && loggedIn; }
};

// What one item shows; a rule that leaves a state alone has no value there.
struct MenuRule {
  int id = 0;
  std::optional<bool> enabled;
  std::optional<bool> checked;
};
std::vector<MenuRule> MenuRules(const MenuState& s);

// The Disaster request (type 137): u32 kind (1 earthquake, 2 fire, 4 flood,
// 8 hurricane), then 12 zero bytes.
std::array<uint8_t, 16> DisasterBody(uint32_t kind);
// The kind of a Disasters menu command, 0 for any other command.
uint32_t DisasterKind(int command);
