// One connection over a TCP stream socket; never blocks.
#pragma once
#include <netinet/in.h>

#include <array>

#include "net/socket_connection.h"

// A fixed circular queue of 100 messages; each entry holds one reference.
class MsgRing {
 public:
  static constexpr uint32_t kSlots = 100;
  MsgRing() = default;
  virtual ~MsgRing();
  MsgRing(const MsgRing&) = delete;
  MsgRing& operator=(const MsgRing&) = delete;

  uint32_t Count() const;
  bool Full() const { return m_bFull != 0; }
  // False (nothing changed) when all slots are taken.
  bool Push(RLEConnBuf* msg);
  RLEConnBuf* Front() const { return Count() == 0 ? nullptr : m_pSlots[m_nHead]; }
  // Takes the oldest message out and releases it.
  void DropFront();
  void Clear();

 private:
  std::array<RLEConnBuf*, kSlots> m_pSlots{};
  uint32_t m_nSize = kSlots;
  uint32_t m_nTail = 0;
  uint32_t m_nHead = 0;
  uint32_t m_bFull = 0;
};

class NPSocketConnection : public StreamConnection {
 public:
  NPSocketConnection() { IgnoreSigpipe(); }
  ~NPSocketConnection() override;

  // Takes the socket and turns off send coalescing: a message goes out as a
  // header write and a body write, and the game waits for each acknowledgement.
  void SetSocket(int fd);
  int GetSocket() const { return m_socket; }
  // The peer's address, for the client's manager (AF_INET, network byte order).
  sockaddr_in m_peerAddress{};

  uint32_t GetNumQueuedSendMsg() const override { return m_pRing.Count(); }
  void ClearSendQueue() override;
  // Delivers every message that has fully arrived.
  NetResult ReadData(INetEventSink* sink) override;
  // NET_QUEUE_FULL when 100 messages wait already (the message is released).
  NetResult SendData(RLEConnBuf* msg) override;

 protected:
  RLEConnBuf* QueueFront() override { return m_pRing.Front(); }
  void QueueDropFront() override { m_pRing.DropFront(); }
  WriteOutcome WriteSome(const uint8_t* data, size_t n, size_t* written) override;

 private:
  int m_socket = -1;
  MsgRing m_pRing;
};
