// Turns a byte stream into whole messages: the header, then exactly the body
// it announces, then the next header. A read may end anywhere; the state
// carries over to the next one, so a partial read never loses the framing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "net/net_types.h"

class RLEConnBuf;

// One read from a stream link.
class ByteSource {
 public:
  enum class Outcome { Data, WouldBlock, End, Error };
  virtual ~ByteSource() = default;
  // Reads at most n bytes into dest; *got is set for Data (never 0 then).
  virtual Outcome ReadSome(uint8_t* dest, size_t n, size_t* got) = 0;
};

class MessageAssembler {
 public:
  enum class Status {
    Drained,         // the source would block; state kept
    LimitReached,    // maxMessages were delivered
    End,             // the peer closed the link
    ReadError,       // the read failed
    ProtocolError,   // a header announced an empty or oversized body
  };

  MessageAssembler() = default;
  ~MessageAssembler();
  MessageAssembler(const MessageAssembler&) = delete;
  MessageAssembler& operator=(const MessageAssembler&) = delete;

  // Reads until the source would block, ends or fails, or until maxMessages
  // have been delivered (0: no limit). Each whole message is stamped with
  // connId and handed to sink (which takes its reference); with a null sink
  // it is released. *delivered counts the messages handed over.
  Status Receive(ByteSource& source, uint32_t connId, INetEventSink* sink, uint32_t maxMessages,
                 uint32_t* delivered);

  // Drops a half-received message.
  void Reset();
  bool MidMessage() const { return m_nRecvPhase != 0 || m_nRecvCount != 0; }

 private:
  std::array<uint8_t, NET_HEADER_SIZE> m_recvHeaderBuf{};
  uint32_t m_nRecvPhase = 0;  // 0 header, 1 body
  RLEConnBuf* m_pRecvMsg = nullptr;
  uint8_t* m_pRecvDest = nullptr;
  uint32_t m_nRecvCount = 0;
};
