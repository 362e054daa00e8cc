// One end of the pipe link between a server and the client on its machine.
#pragma once
#include <deque>

#include "net/socket_connection.h"

class PPSocketConnection : public StreamConnection {
 public:
  PPSocketConnection();
  ~PPSocketConnection() override;

  // The descriptors this side reads and writes (non-blocking; not owned).
  void SetHandles(int readFd, int writeFd);
  // How long one send may wait for the reader to make room before the link
  // counts as gone.
  void SetWriteWait(uint32_t ms) { m_nWriteWaitMs = ms; }

  uint32_t GetNumQueuedSendMsg() const override { return uint32_t(m_sendQueue.size()); }
  void ClearSendQueue() override;
  // Delivers at most one message per call; the message carries id -1.
  NetResult ReadData(INetEventSink* sink) override;
  NetResult SendData(RLEConnBuf* msg) override;

  // Messages delivered by the last ReadData.
  uint32_t LastDelivered() const { return m_nLastDelivered; }
  // The last probe saw the writer's end closed (bytes may still be unread).
  bool PeerHungUp() const { return m_bHungUp; }

 protected:
  RLEConnBuf* QueueFront() override;
  void QueueDropFront() override;
  WriteOutcome WriteSome(const uint8_t* data, size_t n, size_t* written) override;

 private:
  NetResult Probe();

  std::deque<RLEConnBuf*> m_sendQueue;
  int m_hRead = -1;
  int m_hWrite = -1;
  uint32_t m_nWriteWaitMs = 5000;
  uint32_t m_nLastDelivered = 0;
  bool m_bHungUp = false;
  int64_t m_nWriteDeadline = 0;
};
