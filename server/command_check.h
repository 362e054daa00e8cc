// The check every command body passes before it is queued: the types a client
// may send, their minimum lengths, counts, coordinates, costs and bundles. A
// command that fails is dropped whole: it has no effect and is not relayed.
#pragma once
#include <cstdint>
#include "platform/byte_io.h"

// What happens to a command that passed.
enum class CommandUse {
  kDrop,             // failed the check, or a type the server does not take as a command
  kExecute,          // applied on the server, never passed on (login, logout, proposals, ballots)
  kExecuteAndRelay,  // a player command: applied, then passed on to the other players
};

struct CommandCheck {
  CommandUse use = CommandUse::kDrop;
  const char* reason = "";  // why it was dropped
  bool Passed() const { return use != CommandUse::kDrop; }
};

// The highest cost a single command may carry; more is not a real command.
constexpr int32_t kMaxCommandCost = 100000000;
// Most points a land command may list.
constexpr int32_t kMaxCommandPoints = 16384;
constexpr uint32_t kSetBudgetBodySize = 332;
constexpr int32_t kMaxBonds = 50;
constexpr uint32_t kLoginBodySize = 260;
constexpr uint32_t kLoginNameRoom = 256;

// Smallest body of a type the server takes as a command; 0 for any other type.
uint32_t MinimumCommandLength(uint32_t type);
// Is this a player command that the server passes on once applied?
bool IsRelayedCommandType(uint32_t type);
// Does the first u32 of the body hold the command's cost?
bool HasCost(uint32_t type);
// The edits the server prices itself (building, land, terrain, networks,
// labels, zoning).
bool IsPricedEdit(uint32_t type);

// Checks a body as it arrives, alone or as one record of a bundle.
CommandCheck CheckCommand(uint32_t type, const uint8_t* body, uint32_t length);

// Little-endian field readers for command bodies (the caller checked the length).
