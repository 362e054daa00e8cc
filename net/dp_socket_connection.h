// One connection between a local peer-session player and one remote player:
// each framed message travels as one datagram (21-byte header, then body).
#pragma once
#include <deque>
#include <vector>

#include "net/socket_connection.h"
#include "platform/peer/peer_session.h"

// The message of one received datagram, stamped with sender; null when the
// datagram is not exactly one framed message (shorter than the header, a
// size other than 21 + the announced length, or an empty or oversized body).
RLEConnBuf* MessageFromDatagram(const uint8_t* data, uint32_t size, uint32_t sender);

class DPSocketConnection : public ISocketConnection {
 public:
  DPSocketConnection() = default;
  ~DPSocketConnection() override;

  // The manager's session object (not owned) and the two players.
  void SetSession(plat::peer::PeerSession* session) { m_pDirectPlay = session; }
  void SetPlayers(plat::peer::PlayerId local, plat::peer::PlayerId remote) {
    m_idLocal = local;
    m_idRemote = remote;
  }
  plat::peer::PlayerId LocalPlayer() const { return m_idLocal; }
  plat::peer::PlayerId RemotePlayer() const { return m_idRemote; }
  // The provider's capacity values, kept for the client's manager.
  void SetCapacity(uint32_t maxBuffer, uint32_t maxQueue) {
    m_nMaxBufferSize = maxBuffer;
    m_nMaxQueueSize = maxQueue;
  }
  uint32_t MaxBufferSize() const { return m_nMaxBufferSize; }
  uint32_t MaxQueueSize() const { return m_nMaxQueueSize; }

  uint32_t GetNumQueuedSendMsg() const override { return uint32_t(m_sendQueue.size()); }
  void ClearSendQueue() override;
  // Takes the next waiting datagram, if any, and delivers it when it is one
  // framed message addressed to the local player; anything else is taken and
  // dropped, so it never holds up the queue. A null sink reads nothing.
  NetResult ReadData(INetEventSink* sink) override;
  // Queues msg, then sends the oldest queued message (one per call).
  NetResult SendData(RLEConnBuf* msg) override;

 private:
  plat::peer::PeerSession* m_pDirectPlay = nullptr;
  plat::peer::PlayerId m_idLocal = 0xFFFFFFFFu;
  plat::peer::PlayerId m_idRemote = 0xFFFFFFFFu;
  std::deque<RLEConnBuf*> m_sendQueue;
  std::vector<uint8_t> m_recvBuffer;
  uint32_t m_nMaxBufferSize = 512;
  uint32_t m_nMaxQueueSize = 30;
};
