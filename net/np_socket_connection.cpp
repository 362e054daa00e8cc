/*
 * Carries messages over one non-blocking TCP socket: arriving bytes go through the assembler to
 * the sink, and outgoing messages wait in a ring until the socket takes them. The base class
 * writes the queue out through QueueFront, QueueDropFront and WriteSome.
 */
#include "net/np_socket_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/rle_conn_buf.h"

MsgRing::~MsgRing() { Clear(); }

// Equal indexes mean either empty or full, which m_bFull decides. With head 98 and tail 3 the
// count is 3 + 100 - 98 = 5: slots 98, 99, 0, 1 and 2.
uint32_t MsgRing::Count() const {
  if (m_nTail > m_nHead) return m_nTail - m_nHead;
  if (m_nTail < m_nHead) return m_nTail + m_nSize - m_nHead;
  return m_bFull ? m_nSize : 0;
}

bool MsgRing::Push(RLEConnBuf* msg) {
  if (Count() >= m_nSize) return false;
  m_pSlots[m_nTail] = msg;
  m_nTail = (m_nTail + 1) % m_nSize;
  m_bFull = m_nTail == m_nHead ? 1 : 0;
  return true;
}

void MsgRing::DropFront() {
  if (Count() == 0) return;
  RLEConnBuf* msg = m_pSlots[m_nHead];
  m_pSlots[m_nHead] = nullptr;
  m_nHead = (m_nHead + 1) % m_nSize;
  m_bFull = 0;
  msg->Release();
}

void MsgRing::Clear() {
  while (Count() > 0) DropFront();
}

NPSocketConnection::~NPSocketConnection() { ClearSendQueue(); }

void NPSocketConnection::SetSocket(int fd) {
  m_socket = fd;
  if (fd >= 0) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

void NPSocketConnection::ClearSendQueue() {
  m_pRing.Clear();
  ResetSendState();
}

NetResult NPSocketConnection::ReadData(INetEventSink* sink) {
  if (m_bClosed) return NET_GONE;
  FdByteSource source(m_socket, true);
  uint32_t delivered = 0;
  if (auto result = ReceiveOutcome(m_recv.Receive(source, m_nConnectionID, sink, 0, &delivered),
                                   "NPSocketConnection")) {
    return *result;
  }
  m_bClosed = 1;
  // A reset by the peer counts as an ordinary departure, so it raises no error event; the closed
  // mark set above leads to the removal.
  if (source.LastError() == ECONNRESET) {
    NetTrace("NPSocketConnection::ReadData Warning: Player has dropped during a read\n");
    return NET_OK;
  }
  NetTrace("NPSocketConnection::ReadData Error: Error while during a read  \n");
  if (sink != nullptr) sink->OnEvent(NET_EVENT_MSG, NET_EVENT_ERROR, m_nConnectionID, nullptr);
  return NET_READ_FAILED;
}

NetResult NPSocketConnection::SendData(RLEConnBuf* msg) {
  // The message's reference is taken in every case: refused messages are released here, and a
  // queued one belongs to the ring, even if NET_GONE follows.
  if (msg != nullptr) {
    if (m_pRing.Count() >= MsgRing::kSlots) {
      msg->Release();
      return NET_QUEUE_FULL;
    }
    if (msg->GetDataSize() == 0) {
      msg->Release();
      return NET_BAD_ARG;
    }
    m_pRing.Push(msg);
  }
  if (m_bClosed) return NET_GONE;
  return WriteQueue("NPSocketConnection");
}

StreamConnection::WriteOutcome NPSocketConnection::WriteSome(const uint8_t* data, size_t n,
                                                              size_t* written) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed link into EPIPE instead of a signal that would end
    // the process.
    ssize_t r = ::send(m_socket, data, n, MSG_NOSIGNAL);
    if (r > 0) {
      *written = size_t(r);
      return WriteOutcome::Data;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteOutcome::WouldBlock;
    if (r < 0 && (errno == ECONNRESET || errno == EPIPE)) return WriteOutcome::Broken;
    return WriteOutcome::Error;
  }
}
