/*
 * Plays the client's side of the protocol over a TCP socket or a peer session; a non-null
 * m_session makes Send and Receive use the session. Both links carry one frame: a 21-byte header
 * with the type at 1, the body length at 5 and the id at 13, all big-endian, then the body. After
 * Connect or JoinSession has succeeded, Receive takes a message, adds it to the transcript and
 * sends the answers due. WaitFor and Login loop over Receive, so answers and queued commands go
 * out only while one of these calls is reading.
 */
#include "tests/server/support/script_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "net/dp_server_mgr.h"
#include "platform/peer/peer_wire.h"
#include "tests/server/support/command_bodies.h"
#include "platform/byte_io.h"

namespace hosttest {

// Little-endian, as bodies are, unlike the frame header. A body too short for four bytes at this
// offset gives 0, the same as a stored zero.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

ScriptPeer::~ScriptPeer() { Close(); }

bool ScriptPeer::Connect(uint16_t port, uint32_t from) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // Binding before the connect fixes the source address, which lets peers in one process appear at
  // different loopback addresses; the port stays 0 for the system to pick. On failure the socket
  // stays in m_fd until Close.
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return false;
  }
  return ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

bool ScriptPeer::JoinSession(uint16_t port, const std::string& sessionName) {
  namespace peer = plat::peer;
  peer::PeerAddress address;
  address.host = "127.0.0.1";
  address.port = port;
  if (peer::CreateSession(peer::kTcpProvider, &m_session, address) != peer::kOk) return false;
  uint32_t id = 0;
  peer::SessionDesc filter;
  filter.application = kTessaltAppGuid;
  // id keeps the last match reported, and 0 afterwards means that no session had the name.
  m_session->EnumSessions(filter, 5000, [&](const peer::SessionDesc* d, uint32_t) {
    if (d != nullptr && sessionName == d->name) id = d->sessionId;
    return true;
  }, 0);
  if (id == 0) return false;
  peer::SessionDesc join;
  join.application = kTessaltAppGuid;
  join.sessionId = id;
  join.flags = peer::kOpenJoin;
  if (m_session->Open(join) != peer::kOk) return false;
  // ReadDatagram waits on m_event, so it may run only after this call has succeeded.
  return m_session->CreatePlayer(&m_player, "Player", "Script", &m_event) == peer::kOk;
}

void ScriptPeer::Close() {
  if (m_fd >= 0) ::close(m_fd);
  // The destructor calls Close again after a test's own call; without the reset it could close a
  // descriptor number that has since been reused.
  m_fd = -1;
  m_session.reset();
  m_event.reset();
}

bool ScriptPeer::ReadDatagram(Msg* out, int timeoutMs) {
  namespace peer = plat::peer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Waits in short slices so that the deadline is checked between them. System messages and
    // badly framed ones are dropped without extending it.
    if (!m_event->Wait(50)) continue;
    peer::PlayerId from = 0, to = 0;
    uint32_t size = 0;
    // A peek without a buffer asks only for the size, so "buffer too small" is the answer that
    // means a message is waiting.
    if (m_session->Receive(&from, &to, peer::kReceiveAll | peer::kReceivePeek, nullptr, &size) !=
        peer::kErrBufferTooSmall) {
      continue;
    }
    std::vector<uint8_t> data(size);
    if (m_session->Receive(&from, &to, peer::kReceiveAll, data.data(), &size) != peer::kOk) continue;
    if (from == peer::kSystemPlayer) {
      peer::SystemMessage sys;
      if (!peer::ReadSystemMessage(data.data(), size, &sys)) continue;
      // Player 1 is the server's. Another player's departure is ignored, while the loss of player
      // 1 or of the session ends the link.
      const bool serverLeft = sys.type == peer::kSysPlayerDeleted && sys.hasPlayer && sys.player == 1;
      if (sys.type == peer::kSysSessionLost || serverLeft) {
        closed = true;
        return false;
      }
      continue;
    }
    // A datagram holds one whole frame, so a 25-byte one must state a body of 4. The size test
    // comes first, or size - 21 would wrap and the header be read out of bounds.
    if (size < 21 || bytes::LoadBE32(data.data() + 5) != size - 21) continue;
    out->type = bytes::LoadBE32(data.data() + 1);
    out->id = bytes::LoadBE32(data.data() + 13);
    out->body.assign(data.begin() + 21, data.end());
    return true;
  }
  return false;
}

bool ScriptPeer::Send(uint32_t type, const std::vector<uint8_t>& body, uint32_t id) {
  std::vector<uint8_t> bytes(21, 0);
  bytes::StoreBE32(&bytes[1], type);
  bytes::StoreBE32(&bytes[5], uint32_t(body.size()));
  bytes::StoreBE32(&bytes[9], 0);
  bytes::StoreBE32(&bytes[13], id);
  bytes.insert(bytes.end(), body.begin(), body.end());
  if (m_session) {
    return m_session->Send(m_player, 1, plat::peer::kSendGuaranteed, bytes.data(), uint32_t(bytes.size())) ==
           plat::peer::kOk;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a link closed by
    // the other side into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t w = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

bool ScriptPeer::Fill(size_t n, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_inbox.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Must stop at zero or below: poll takes a negative time-out as "wait for ever". An
    // interrupted poll comes back here with only the time left.
    if (left.count() <= 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    uint8_t chunk[16384];
    const ssize_t r = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      closed = true;
      return false;
    }
    // One read may bring more than n bytes; the surplus stays for the next message.
    m_inbox.insert(m_inbox.end(), chunk, chunk + r);
  }
  return true;
}

bool ScriptPeer::Receive(Msg* out, int timeoutMs) {
  Msg msg;
  if (m_session) {
    if (!ReadDatagram(&msg, timeoutMs)) return false;
  } else {
    // A message that has not come whole by the time-out stays in the inbox
    // for the next call.
    if (m_fd < 0 || !Fill(21, timeoutMs)) return false;
    // The length is known only once the header is in. Each Fill gets the full time-out, so one
    // call can last nearly twice timeoutMs.
    const size_t length = bytes::LoadBE32(m_inbox.data() + 5);
    if (!Fill(21 + length, timeoutMs)) return false;
    msg.type = bytes::LoadBE32(m_inbox.data() + 1);
    msg.id = bytes::LoadBE32(m_inbox.data() + 13);
    msg.body.assign(m_inbox.begin() + 21, m_inbox.begin() + 21 + std::ptrdiff_t(length));
    m_inbox.erase(m_inbox.begin(), m_inbox.begin() + 21 + std::ptrdiff_t(length));
  }
  transcript.push_back(msg);
  if (acknowledge) {
    // As the client's dispatcher: every bundle (broadcast or relayed) is
    // acknowledged, a single relayed command is not.
    const bool ack = msg.type == 1 || msg.type == 24 || msg.type == 25 || msg.type == 32 || msg.type == 135 ||
                     msg.type == 144;
    // The acknowledgement names the type it answers: after a 24 it is a 200 with body 18 00 00 00.
    if (ack) Send(200, Body().U32(msg.type));
    // The queued commands go first, in the order they were added, and the peer's own 141 closes
    // them. Clearing the queue keeps them from going out again next turn.
    if (msg.type == 141) {
      for (const Queued& q : m_queued) Send(q.type, q.body, q.id);
      m_queued.clear();
      Send(141, Body().U32(0));
    }
  }
  *out = msg;
  return true;
}

bool ScriptPeer::WaitFor(uint32_t type, Msg* out, int timeoutMs) {
  Msg msg;
  // The time-out applies to each message, not to the whole wait, so a steady flow of other types
  // prolongs it.
  while (Receive(&msg, timeoutMs)) {
    if (msg.type == type) {
      if (out != nullptr) *out = msg;
      return true;
    }
  }
  return false;
}

bool ScriptPeer::Login(const std::string& name, Msg* reply) {
  if (!Send(1, LoginBody(name))) return false;
  Msg msg;
  // Type 1 is both the request and the accepting reply. Other messages are passed over here but
  // still recorded and answered by Receive. A refusal also fills reply; a time-out leaves it as it
  // was.
  while (Receive(&msg, 20000)) {
    if (msg.type == 1) {
      if (reply != nullptr) *reply = msg;
      return true;
    }
    if (msg.type == 2) {
      if (reply != nullptr) *reply = msg;
      return false;
    }
  }
  return false;
}

void ScriptPeer::QueueCommand(uint32_t type, const std::vector<uint8_t>& body, uint32_t id) {
  // Nothing is sent yet. The queue has no lock, so fill it before the reading thread starts or
  // from that thread.
  m_queued.push_back(Queued{type, body, id});
}

}  // namespace hosttest
