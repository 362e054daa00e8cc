// One link to one peer: the outgoing queue and the arriving message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "net/message_assembler.h"
#include "net/net_types.h"

class RLEConnBuf;

class ISocketConnection {
 public:
  ISocketConnection() = default;
  virtual ~ISocketConnection();
  ISocketConnection(const ISocketConnection&) = delete;
  ISocketConnection& operator=(const ISocketConnection&) = delete;

  virtual uint32_t GetNumQueuedSendMsg() const = 0;
  virtual void SetConnectionID(uint32_t id) { m_nConnectionID = id; }
  virtual uint32_t GetConnectionID() const { return m_nConnectionID; }
  // Releases every queued message.
  virtual void ClearSendQueue() = 0;
  // Reads what the link has and hands each whole message to sink; a null
  // sink only probes whether the link is still open.
  virtual NetResult ReadData(INetEventSink* sink) = 0;
  // Takes over the caller's reference to msg on every path (queued, written
  // or released). A null msg resumes writing.
  virtual NetResult SendData(RLEConnBuf* msg) = 0;

  bool IsClosed() const { return m_bClosed != 0; }
  void MarkClosed() { m_bClosed = 1; }
  // Releases a half-received message.
  void DropPartialMessage() { m_recv.Reset(); }

 protected:
  uint32_t m_bClosed = 0;
  MessageAssembler m_recv;
  uint32_t m_nConnectionID = 0xFFFFFFFFu;
};

// A connection over a byte stream (pipe or TCP): messages are written header
// first, then body, and a write that would block resumes at the same byte.
class StreamConnection : public ISocketConnection {
 protected:
  enum class WriteOutcome { Data, WouldBlock, Broken, Error };

  // The queue as the shared write loop sees it.
  virtual RLEConnBuf* QueueFront() = 0;
  virtual void QueueDropFront() = 0;  // takes the front out and releases it
  // Writes at most n bytes; *written is set for Data.
  virtual WriteOutcome WriteSome(const uint8_t* data, size_t n, size_t* written) = 0;

  // Writes the queue until it is empty or the link would block.
  NetResult WriteQueue(const char* who);
  // What a receive pass means for the link; nullopt after a read error, which
  // each link reports its own way. The end of the stream and a protocol error close it.
  std::optional<NetResult> ReceiveOutcome(MessageAssembler::Status status, const char* who);
  void ResetSendState() {
    m_nSendPart = 0;
    m_nSendRemaining = 0;
  }

  uint32_t m_nSendPart = 0;
  const uint8_t* m_pSendData = nullptr;
  uint32_t m_nSendRemaining = 0;
  uint32_t m_nSendOffset = 0;
};

// A ByteSource over a non-blocking descriptor (pipe end or socket).
class FdByteSource : public ByteSource {
 public:
  FdByteSource(int fd, bool socket) : m_fd(fd), m_socket(socket) {}
  Outcome ReadSome(uint8_t* dest, size_t n, size_t* got) override;
  int LastError() const { return m_errno; }

 private:
  int m_fd;
  bool m_socket;
  int m_errno = 0;
};

// Writes ignore SIGPIPE: a vanished peer is an error result, not a signal.
void IgnoreSigpipe();
