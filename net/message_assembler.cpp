/*
 * Frames a byte stream by reading the fixed-size header, then the body length it announces, and
 * hands each finished message to the sink. The phase and the byte count live in the object, so
 * Receive can stop in the middle of either part and go on from there at the next call.
 */
#include "net/message_assembler.h"

#include "net/rle_conn_buf.h"
#include "platform/byte_io.h"

MessageAssembler::~MessageAssembler() { Reset(); }

void MessageAssembler::Reset() {
  if (m_pRecvMsg != nullptr) m_pRecvMsg->Release();
  m_pRecvMsg = nullptr;
  m_pRecvDest = nullptr;
  m_nRecvPhase = 0;
  m_nRecvCount = 0;
}

MessageAssembler::Status MessageAssembler::Receive(ByteSource& source, uint32_t connId,
                                                   INetEventSink* sink, uint32_t maxMessages,
                                                   uint32_t* delivered) {
  uint32_t count = 0;
  Status status = Status::Drained;
  for (;;) {
    // Checked before any read, and count rises only with a finished message, so the limit stops
    // the loop between messages.
    if (maxMessages != 0 && count >= maxMessages) {
      status = Status::LimitReached;
      break;
    }
    uint8_t* dest;
    size_t wanted;
    if (m_nRecvPhase == 0) {
      // With 8 of the 21 header bytes already here, the next read goes to offset 8 and asks for
      // 13.
      dest = m_recvHeaderBuf.data() + m_nRecvCount;
      wanted = NET_HEADER_SIZE - m_nRecvCount;
    } else {
      dest = m_pRecvDest + m_nRecvCount;
      wanted = m_pRecvMsg->GetExpectedLength() - m_nRecvCount;
    }
    size_t got = 0;
    ByteSource::Outcome outcome = source.ReadSome(dest, wanted, &got);
    if (outcome == ByteSource::Outcome::WouldBlock) break;
    if (outcome == ByteSource::Outcome::End) {
      status = Status::End;
      break;
    }
    // A source that claims more than was asked must stop here, or the count would run past the
    // buffer.
    if (outcome == ByteSource::Outcome::Error || got == 0 || got > wanted) {
      status = Status::ReadError;
      break;
    }
    m_nRecvCount += uint32_t(got);
    if (got < wanted) continue;

    if (m_nRecvPhase == 0) {
      // The body length is a big-endian word at offset 5: bytes 00 00 01 00 announce 256.
      uint32_t length = bytes::LoadBE32(m_recvHeaderBuf.data() + 5);
      if (length == 0 || length > NET_MAX_BODY) {
        NetTrace("MessageAssembler::Receive Error: header announces %u body bytes\n", length);
        status = Status::ProtocolError;
        break;
      }
      m_pRecvMsg = GlobalMessageFactory().NewFromHeader(m_recvHeaderBuf.data());
      if (m_pRecvMsg == nullptr) plat::OutOfMemory();
      m_pRecvDest = m_pRecvMsg->BodyBlock();
      m_nRecvPhase = 1;
      m_nRecvCount = 0;
      continue;
    }

    RLEConnBuf* msg = m_pRecvMsg;
    // The state is cleared before the sink runs, because the message's reference now leaves this
    // object and Reset must not release it again.
    m_pRecvMsg = nullptr;
    m_pRecvDest = nullptr;
    m_nRecvPhase = 0;
    m_nRecvCount = 0;
    msg->m_nConnID = connId;
    ++count;
    if (sink != nullptr) {
      sink->OnEvent(NET_EVENT_MSG, NET_EVENT_MESSAGE, connId, msg);
    } else {
      msg->Release();
    }
  }
  if (delivered != nullptr) *delivered = count;
  return status;
}
