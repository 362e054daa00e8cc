/*
 * Holds the write loop, the meaning of a receive pass and the descriptor reader for stream links.
 * WriteQueue sends each message as part 0, the header, then part 1, the body, and keeps part,
 * offset and remaining count in members, so a call after WouldBlock continues at the same byte. A
 * lost peer shows in m_bClosed and not in the result, so callers must check IsClosed even after
 * NET_OK.
 */
#include "net/socket_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "net/rle_conn_buf.h"

ISocketConnection::~ISocketConnection() = default;

std::optional<NetResult> StreamConnection::ReceiveOutcome(MessageAssembler::Status status,
                                                         const char* who) {
  switch (status) {
    case MessageAssembler::Status::Drained:
    case MessageAssembler::Status::LimitReached:
      return NET_OK;
    case MessageAssembler::Status::End:
      NetTrace("%s::ReadData Warning: Player has dropped during a read\n", who);
      m_bClosed = 1;
      return NET_OK;
    case MessageAssembler::Status::ProtocolError:
      m_bClosed = 1;
      return NET_READ_FAILED;
    // The link is not closed here; the empty result leaves that to the caller.
    case MessageAssembler::Status::ReadError:
      break;
  }
  return std::nullopt;
}

NetResult StreamConnection::WriteQueue(const char* who) {
  for (;;) {
    // Zero remaining means a new part must be fetched; otherwise an earlier call stopped inside
    // one.
    if (m_nSendRemaining == 0) {
      RLEConnBuf* front = QueueFront();
      if (front == nullptr) {
        m_nSendPart = 0;
        return NET_OK;
      }
      const uint8_t* data = nullptr;
      uint32_t length = 0;
      NetResult r = front->GetPacket(&data, &length, m_nSendPart);
      if (r != NET_OK) {
        NetTrace("%s::SendData Error: Error while %s creating packet. \n", who,
                 m_nSendPart == 0 ? "header" : "data");
        m_nSendPart = 0;
        QueueDropFront();
        return r;
      }
      m_pSendData = data;
      m_nSendOffset = 0;
      m_nSendRemaining = length;
    }
    while (m_nSendRemaining > 0) {
      size_t written = 0;
      switch (WriteSome(m_pSendData + m_nSendOffset, m_nSendRemaining, &written)) {
        case WriteOutcome::WouldBlock:
          return NET_OK;
        case WriteOutcome::Broken:
          NetTrace("%s::SendData Warning: Socket closed by server during data send. \n", who);
          m_bClosed = 1;
          return NET_OK;
        case WriteOutcome::Error:
          NetTrace("%s::SendData Error: Error while sending data. \n", who);
          m_bClosed = 1;
          m_nSendPart = 0;
          // m_pSendData points into the message about to be dropped, so the remainder is cleared
          // to keep the next call from using it.
          m_nSendRemaining = 0;
          QueueDropFront();
          return NET_SEND_FAILED;
        case WriteOutcome::Data:
          // A short write is normal: 8 of the 21 header bytes leaves offset 8 and 13 remaining.
          m_nSendOffset += uint32_t(written);
          m_nSendRemaining -= uint32_t(written);
          break;
      }
    }
    if (m_nSendPart == 0) {
      m_nSendPart = 1;
    } else {
      m_nSendPart = 0;
      QueueDropFront();
    }
  }
}

ByteSource::Outcome FdByteSource::ReadSome(uint8_t* dest, size_t n, size_t* got) {
  for (;;) {
    ssize_t r = m_socket ? ::recv(m_fd, dest, n, 0) : ::read(m_fd, dest, n);
    if (r > 0) {
      *got = size_t(r);
      return Outcome::Data;
    }
    // A zero-length request would also return 0 and look like the end, so n must be above zero.
    if (r == 0) return Outcome::End;
    if (errno == EINTR) continue;
    m_errno = errno;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Outcome::WouldBlock;
    return Outcome::Error;
  }
}

void IgnoreSigpipe() {
  static std::once_flag once;
  // The setting covers the whole process and is inherited across exec, so once is enough.
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}
