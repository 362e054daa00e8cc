/*
 * Turns link events into calls on the game host. A message is matched to its player, copied out
 * and released, and then, by type, counted, stored, relayed as chat or queued as a GameCmd for
 * later execution. A connection still greeting takes a separate path that queues whatever it sends
 * except acknowledgements. Chat leaves again through the manager that serves each recipient.
 */
#include "net/connection_event_sink.h"

#include <cstring>
#include <vector>

#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "net/server_mgr.h"
#include "platform/clock.h"
#include "platform/byte_io.h"


uint32_t ConnectionEventSink::OnEvent(uint32_t, uint32_t code, uint32_t connId, RLEConnBuf* msg) {
  switch (code) {
    case NET_EVENT_CONNECT:
      m_pTarget->LoginNewPlayer(connId);
      break;
    case NET_EVENT_MESSAGE:
      if (msg != nullptr) OnMessage(msg);
      break;
    case NET_EVENT_GONE: {
      // A link that closes before its player began logging in is not passed on to the host.
      SinkPlayer player;
      if (m_pTarget->FindPlayerByConnection(connId, &player) &&
          (player.loggedIn || player.loggingIn)) {
        m_pTarget->LinkGone(connId);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

void ConnectionEventSink::OnMessage(RLEConnBuf* msg) {
  // The id comes from the message itself, where the receiving connection stamped the sender.
  const uint32_t connId = msg->m_nConnID;
  SinkPlayer player;
  if (!m_pTarget->FindPlayerByConnection(connId, &player)) {
    msg->Release();
    return;
  }
  m_pTarget->SetLastHeard(connId, plat::Seconds());

  const uint32_t type = msg->m_nType;
  const uint32_t id = msg->m_nID;
  const uint32_t sent = msg->TimeStamp();
  const uint32_t length = msg->GetDataSize();
  std::vector<uint8_t> body(length);
  // A short read leaves an empty body, so the message goes on as one without parameters.
  if (length > 0 && msg->Read(body.data(), length) != length) body.clear();
  // All that is needed has been copied out, so releasing here covers every return below.
  msg->Release();

  if (type >= uint32_t(LAST_VALID_OPCODE) || !IsClientToServerType(type)) {
    NetTrace("ConnectionEventSink::OnEvent Warning: dropped message type %u from %u\n", type, connId);
    return;
  }
  // Until its Login is accepted a connection has no say of its own: what it
  // sends besides acknowledgements goes to the host, which takes a Login and
  // ends the connection for anything else. Its chat reaches nobody.
  if (player.greeting && type != MSG_ACK) {
    // Greeting connections share the limit of 512 with ordinary players; beyond it the message is
    // dropped without a trace.
    if (m_pTarget->QueuedCommandCount(connId) < SINK_MAX_QUEUED_COMMANDS) {
      m_pTarget->QueueCommand(connId, std::make_unique<GameCmd>(int32_t(type), sent, id, int32_t(body.size()),
                                                                body.data(), m_pTarget->CommandsEligibleNow(), true));
    }
    return;
  }
  switch (type) {
    case MSG_ACK:
      m_pTarget->CountAck(connId);
      break;
    case MSG_END_OF_COMMANDS:
    case MSG_PING:
      break;
    case MSG_VALIDATION_DATA:
      if (body.size() <= SINK_MAX_VALIDATION) {
        m_pTarget->StoreValidation(connId, body.data(), uint32_t(body.size()));
      }
      break;
    case MSG_CHAT_LINE:
      if (player.loggedIn || player.loggingIn) RelayChat(body.data(), uint32_t(body.size()), player.number);
      break;
    default: {
      if (m_pTarget->QueuedCommandCount(connId) >= SINK_MAX_QUEUED_COMMANDS) {
        NetTrace("ConnectionEventSink::OnEvent Warning: command queue of %u is full\n", connId);
        break;
      }
      // GameCmd copies the bytes, so the queued command does not depend on body, which ends with
      // this call.
      auto cmd = std::make_unique<GameCmd>(int32_t(type), sent, id, int32_t(body.size()), body.data(),
                                           m_pTarget->CommandsEligibleNow(), true);
      m_pTarget->QueueCommand(connId, std::move(cmd));
      break;
    }
  }
}

void ConnectionEventSink::RelayChat(const uint8_t* body, uint32_t length, int32_t sender) {
  if (body == nullptr || length < 8) return;
  // The line carries its sender's number in the first four bytes; one that names another player
  // than the connection's own is dropped.
  if (bytes::LoadLE32s(body) != sender) return;
  // An addressee of -1 means everybody; another value limits the line to the player with that
  // number.
  const int32_t addressee = bytes::LoadLE32s(body + 4);
  for (const SinkPlayer& p : m_pTarget->PlayersInListOrder()) {
    if (!p.loggedIn || p.loggingIn || p.number == sender) continue;
    if (addressee != -1 && p.number != addressee) continue;
    ServerMgr* mgr = p.local ? m_pPipe : m_pNetwork;
    if (mgr == nullptr) continue;
    // SendMsg takes over the message it is given, so each recipient needs a copy of its own.
    RLEConnBuf* copy = GlobalMessageFactory().NewMessage(length);
    if (copy == nullptr) continue;
    copy->m_nType = MSG_CHAT_LINE;
    // A copy that could not be filled was never handed to a manager and must be released here.
    if (copy->Append(body, length) != NET_OK) {
      copy->Release();
      continue;
    }
    mgr->SendMsg(p.connId, copy);
  }
}
