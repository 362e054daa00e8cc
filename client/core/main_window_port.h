// What the client core asks of the main window. The connection managers,
// the dispatcher and the update thread never touch a window: everything the
// player must see or answer goes through this interface, with its payload by
// value. An implementation may be called from any thread and hands each call
// to the user-interface thread (the desktop window posts it to its event
// loop; the tests record it).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace client {

// WM_NETMESSAGE codes.
enum NetNoticeCode : uint32_t {
  kNoticeLoggedOut = 2,          // text; box "Logged Out", then the link counts as lost
  kNoticeContractOffer = 127,    // contract record addressed to this player; answer 128 or 140
  kNoticeContractAccepted = 128,  // this player's offer, accepted by player b
  kNoticeOpenPolls = 130,        // ballot: ordinances in force, proposed changes
  kNoticeVoteResults = 133,      // ballot: the new ordinance mask first
  kNoticeContractRefused = 140,  // this player's offer, refused by player b
  kNoticeNetworkMessage = 200,   // text; box "Network Message" unless minimised
};

constexpr size_t kContractRecordBytes = 20;
using ContractRecord = std::array<uint8_t, kContractRecordBytes>;

// The 8-byte record of codes 130 and 133.
struct Ballot {
  uint32_t mask = 0;   // 130: ordinances in force; 133: the new ordinance mask
  uint32_t value = 0;  // 130: the proposed changes; 133: as 130 left it
};

struct NetNotice {
  uint32_t code = 0;
  std::variant<std::monostate, std::string, ContractRecord, Ballot> payload;
};

// Message-box flags (the icon and the buttons).
enum BoxFlags : uint32_t {
  kBoxOk = 0,
  kBoxYesNo = 4,
  kBoxExclamation = 0x30,
  kBoxInformation = 0x40,
};

// Effects the update thread asks for; the window runs them on its own thread.
enum class ViewEffect : uint32_t {
  kAutoGoto,    // centre the view on the disaster location (when Auto Goto is on)
  kEarthquake,  // sound 204 and the view's shake
  kHurricane,   // sound 202
  kRewards,     // the palette's invention and gift items changed
  kRedrawAll,   // the whole view is dirty
  kFire,        // a fire started at (x, y): sound 207
  kFlood,       // a flood started at (x, y): sound 211
};

// Main-window menu commands the core may post.
constexpr uint32_t kCommandBudget = 32783;
constexpr uint32_t kCommandNewspaper = 32786;

class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;

  // WM_NETMESSAGE with its code and a copy of its record or text.
  virtual void PostNetNotice(NetNotice notice) = 0;
  // A message box that the core does not wait for (flags: BoxFlags).
  virtual void PostMessageBox(std::string text, std::string caption, uint32_t flags) = 0;
  // A main-window menu command (WM_COMMAND).
  virtual void PostCommand(uint32_t id) = 0;
  virtual void PostEffect(ViewEffect effect, int32_t x = 0, int32_t y = 0) = 0;
  // A chat line for the chat window (lines to everybody or to this player).
  virtual void PostChatLine(int32_t sender, int32_t addressee, std::string text) = 0;
  // The shown funds of the player information panel.
  virtual void ShowFunds(int32_t funds) = 0;
  virtual void SetTitle(std::string title) = 0;
  virtual void SetStatusText(std::string text) = 0;
};

}  // namespace client
