/*
 * Carries framed messages over a peer session, one message to a datagram. Incoming datagrams are
 * checked against their header, turned into a message and handed to the sink. Outgoing messages
 * wait in a queue that owns them, and each SendData call makes one attempt at the oldest. The
 * manager drives both directions and must set the session and the players first.
 */
#include "net/dp_socket_connection.h"

#include <cstring>

#include "net/rle_conn_buf.h"
#include "platform/byte_io.h"

namespace peer = plat::peer;

RLEConnBuf* MessageFromDatagram(const uint8_t* data, uint32_t size, uint32_t sender) {
  if (data == nullptr || size < NET_HEADER_SIZE) return nullptr;
  const uint32_t length = bytes::LoadBE32(data + 5);
  // The subtraction cannot wrap, as size was checked against the header first. A datagram of 30
  // bytes must announce exactly 9, which is 30 - 21.
  if (length == 0 || length > NET_MAX_BODY || size - NET_HEADER_SIZE != length) return nullptr;
  RLEConnBuf* msg = GlobalMessageFactory().NewFromHeader(data);
  if (msg == nullptr) return nullptr;
  std::memcpy(msg->BodyBlock(), data + NET_HEADER_SIZE, length);
  msg->m_nConnID = sender;
  return msg;
}

DPSocketConnection::~DPSocketConnection() { ClearSendQueue(); }

// The queue owns its messages, so each is released as it leaves.
void DPSocketConnection::ClearSendQueue() {
  while (!m_sendQueue.empty()) {
    m_sendQueue.front()->Release();
    m_sendQueue.pop_front();
  }
}

NetResult DPSocketConnection::ReadData(INetEventSink* sink) {
  if (m_pDirectPlay == nullptr || sink == nullptr) return NET_OK;
  peer::PlayerId from = 0;
  peer::PlayerId to = 0;
  uint32_t size = 0;
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, nullptr, &size) !=
      peer::kErrBufferTooSmall) {
    return NET_OK;  // nothing waiting
  }
  // Left in the session, where the manager's RecvMsg will take it.
  if (from == peer::kSystemPlayer) return NET_OK;  // the manager's to handle
  m_recvBuffer.resize(size);
  if (m_pDirectPlay->Receive(&from, &to, peer::kReceiveAll, m_recvBuffer.data(), &size) != peer::kOk) {
    return NET_OK;
  }
  // The datagram has already been taken, so returning here is what drops it.
  if (to != m_idLocal) {
    NetTrace("DPSocketConnection::ReadData Warning: a message for player %u dropped\n", to);
    return NET_OK;
  }
  RLEConnBuf* msg = MessageFromDatagram(m_recvBuffer.data(), size, from);
  if (msg == nullptr) {
    NetTrace("DPSocketConnection::ReadData Warning: a malformed message of %u bytes dropped\n", size);
    return NET_OK;
  }
  // The sink takes over msg, so it must not be touched afterwards.
  sink->OnEvent(NET_EVENT_MSG, NET_EVENT_MESSAGE, from, msg);
  return NET_OK;
}

NetResult DPSocketConnection::SendData(RLEConnBuf* msg) {
  if (msg != nullptr) {
    // An empty message is refused but still released, and nothing queued is sent in this call.
    if (msg->GetDataSize() == 0) {
      msg->Release();
      return NET_BAD_ARG;
    }
    m_sendQueue.push_back(msg);
  }
  if (m_sendQueue.empty()) return NET_OK;
  RLEConnBuf* front = m_sendQueue.front();
  // Removed before sending, so a failed send is traced and not tried again. With A waiting,
  // SendData(B) sends A and leaves B for the next call.
  m_sendQueue.pop_front();
  const uint8_t* header = nullptr;
  const uint8_t* body = nullptr;
  uint32_t headerLength = 0;
  uint32_t bodyLength = 0;
  if (front->GetPacket(&header, &headerLength, 0) == NET_OK && front->GetPacket(&body, &bodyLength, 1) == NET_OK &&
      m_pDirectPlay != nullptr) {
    std::vector<uint8_t> datagram(headerLength + bodyLength);
    std::memcpy(datagram.data(), header, headerLength);
    std::memcpy(datagram.data() + headerLength, body, bodyLength);
    // The recipient is the id stamped on the message, not m_idRemote.
    uint32_t r = m_pDirectPlay->Send(m_idLocal, front->m_nConnID, peer::kSendGuaranteed, datagram.data(),
                                     uint32_t(datagram.size()));
    if (r != peer::kOk) NetTrace("DPSocketConnection::SendData Warning: send to player %u failed\n", front->m_nConnID);
  }
  front->Release();
  return NET_OK;
}
