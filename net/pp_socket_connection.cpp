/*
 * Carries framed messages over two borrowed pipe descriptors, one read and one written. Sending is
 * synchronous: SendData queues the message and the inherited WriteQueue drains it through
 * QueueFront, WriteSome and QueueDropFront, with WriteSome waiting for room until a deadline.
 * Receiving feeds the inherited assembler, one message per call. Either direction can set
 * m_bClosed, after which reads and non-empty sends give NET_GONE.
 */
#include "net/pp_socket_connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "net/rle_conn_buf.h"

namespace {
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PPSocketConnection::PPSocketConnection() { IgnoreSigpipe(); }

PPSocketConnection::~PPSocketConnection() { ClearSendQueue(); }

void PPSocketConnection::SetHandles(int readFd, int writeFd) {
  m_hRead = readFd;
  m_hWrite = writeFd;
}

void PPSocketConnection::ClearSendQueue() {
  for (RLEConnBuf* msg : m_sendQueue) msg->Release();
  m_sendQueue.clear();
  // The send state points into the front message just released, so it must be forgotten with it.
  ResetSendState();
}

RLEConnBuf* PPSocketConnection::QueueFront() {
  return m_sendQueue.empty() ? nullptr : m_sendQueue.front();
}

void PPSocketConnection::QueueDropFront() {
  if (m_sendQueue.empty()) return;
  RLEConnBuf* msg = m_sendQueue.front();
  m_sendQueue.pop_front();
  msg->Release();
}

NetResult PPSocketConnection::Probe() {
  if (m_bClosed) return NET_GONE;
  // No events are requested for the write end, because poll reports errors and hang-ups
  // regardless.
  pollfd fds[2] = {{m_hRead, POLLIN, 0}, {m_hWrite, 0, 0}};
  int n = ::poll(fds, 2, 0);
  if (n < 0) return errno == EINTR ? NET_OK : NET_READ_FAILED;
  // A hang-up with POLLIN still set means unread bytes remain, so a hang-up ends the link only
  // when nothing is left to read.
  bool readGone = (fds[0].revents & (POLLERR | POLLNVAL)) != 0 ||
                  ((fds[0].revents & POLLHUP) != 0 && (fds[0].revents & POLLIN) == 0);
  bool writeGone = (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  const bool pendingInput = (fds[0].revents & POLLIN) != 0;
  // A peer that is leaving may have left whole messages behind: while input is
  // pending the link stays up and counts as hung up, so they are read out first.
  m_bHungUp = (fds[0].revents & POLLHUP) != 0 || (writeGone && pendingInput);
  if (readGone || (writeGone && !pendingInput)) {
    NetTrace("PPSocketConnection::ReadData Warning: Player has dropped during a read\n");
    m_bClosed = 1;
    return NET_GONE;
  }
  return NET_OK;
}

NetResult PPSocketConnection::ReadData(INetEventSink* sink) {
  m_nLastDelivered = 0;
  if (sink == nullptr) return Probe();
  if (m_bClosed) return NET_GONE;
  FdByteSource source(m_hRead, false);
  if (auto result = ReceiveOutcome(m_recv.Receive(source, NET_PIPE_CONN_ID, sink, 1, &m_nLastDelivered),
                                   "PPSocketConnection")) {
    return *result;
  }
  // Only a read error gets this far; ReceiveOutcome settled the other cases above.
  NetTrace("PPSocketConnection::ReadData Error: Error while during a read  \n");
  m_bClosed = 1;
  sink->OnEvent(NET_EVENT_MSG, NET_EVENT_ERROR, m_nConnectionID, nullptr);
  return NET_READ_FAILED;
}

NetResult PPSocketConnection::SendData(RLEConnBuf* msg) {
  if (msg == nullptr) return NET_OK;
  if (msg->GetDataSize() == 0) {
    msg->Release();
    return NET_BAD_ARG;
  }
  // Queued before the closed check, so the queue owns the reference even when NET_GONE is
  // returned, and ClearSendQueue releases it later.
  m_sendQueue.push_back(msg);
  if (m_bClosed) return NET_GONE;
  // One deadline covers the whole call, header and body together, not each single write.
  m_nWriteDeadline = NowMs() + m_nWriteWaitMs;
  return WriteQueue("PPSocketConnection");
}

StreamConnection::WriteOutcome PPSocketConnection::WriteSome(const uint8_t* data, size_t n,
                                                              size_t* written) {
  for (;;) {
    ssize_t r = ::write(m_hWrite, data, n);
    if (r > 0) {
      *written = size_t(r);
      return WriteOutcome::Data;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The reader is behind: wait for room, but never past the deadline, so
      // that a reader that hangs cannot hang this side too.
      int64_t left = m_nWriteDeadline - NowMs();
      if (left <= 0) {
        NetTrace("PPSocketConnection::SendData Warning: the reader stopped reading. \n");
        return WriteOutcome::Broken;
      }
      // Whether poll ends by timeout, signal or new room, the loop tries the write again and works
      // out the time left anew.
      pollfd p{m_hWrite, POLLOUT, 0};
      ::poll(&p, 1, int(left));
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WriteOutcome::Broken;
      continue;
    }
    if (r < 0 && errno == EPIPE) return WriteOutcome::Broken;
    return WriteOutcome::Error;
  }
}
