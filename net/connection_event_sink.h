// Where every server manager and connection reports what happened on the
// links; the only way incoming messages enter the game.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "net/net_types.h"

class GameCmd;
class ServerMgr;

// What the sink needs to know of one player.
struct SinkPlayer {
  int32_t number = 0;
  uint32_t connId = 0;
  bool loggedIn = false;
  bool loggingIn = false;  // announced, not yet given its initial data
  bool local = false;      // the player of the client on the pipe link
  bool greeting = false;   // a connection whose Login has not been accepted yet
};

// The game host's side of the sink. Players are named by connection id.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // A peer arrived on a new connection.
  virtual void LoginNewPlayer(uint32_t connId) = 0;
  // The player on this connection, if there is one.
  virtual bool FindPlayerByConnection(uint32_t connId, SinkPlayer* player) = 0;
  // Every player, in list order.
  virtual std::vector<SinkPlayer> PlayersInListOrder() = 0;
  virtual void SetLastHeard(uint32_t connId, int64_t seconds) = 0;
  // An acknowledgement arrived.
  virtual void CountAck(uint32_t connId) = 0;
  // The client's validation list (at most SINK_MAX_VALIDATION bytes).
  virtual void StoreValidation(uint32_t connId, const uint8_t* body, uint32_t length) = 0;
  // True in the turn states where a new command may run in the current turn.
  virtual bool CommandsEligibleNow() = 0;
  virtual uint32_t QueuedCommandCount(uint32_t connId) = 0;
  virtual void QueueCommand(uint32_t connId, std::unique_ptr<GameCmd> cmd) = 0;
  // The player's link is gone: log it out and mark it link-dead.
  virtual void LinkGone(uint32_t connId) = 0;
};

// Most commands one player may have queued; further ones are dropped.
constexpr uint32_t SINK_MAX_QUEUED_COMMANDS = 512;
constexpr uint32_t SINK_MAX_VALIDATION = 916;

class ConnectionEventSink : public INetEventSink {
 public:
  explicit ConnectionEventSink(CommandTarget* target) : m_pTarget(target) {}

  // network: the TCP manager; pipe: the pipe link, while there is one.
  void SetManagers(ServerMgr* network, ServerMgr* pipe) {
    m_pNetwork = network;
    m_pPipe = pipe;
  }

  uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) override;
  // Sends a chat line on to the players its addressee field names.
  void RelayChat(const uint8_t* body, uint32_t length, int32_t sender);

 private:
  void OnMessage(RLEConnBuf* msg);

  CommandTarget* m_pTarget;
  ServerMgr* m_pNetwork = nullptr;
  ServerMgr* m_pPipe = nullptr;
};
