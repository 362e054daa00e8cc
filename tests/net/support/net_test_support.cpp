/*
 * Implements the helpers the network tests run on. The watcher turns one poll call into handler
 * calls, so a test decides when the server side makes progress. The recording sink copies each
 * event into plain data and gives the message back at once. The framing functions build wire bytes
 * by hand, and the TCP peer writes and reads them over a blocking socket, with a timeout on its
 * reads.
 */
#include "net_test_support.h"
#include "platform/byte_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PollWatcher::Watch(int fd, uint32_t events, Handler handler) {
  // The refusal is used up by one call and leaves m_fds as it was. Otherwise watching a known
  // descriptor again replaces its events and handler.
  if (refuseNextWatch) {
    refuseNextWatch = false;
    return false;
  }
  m_fds[fd] = Entry{events, std::move(handler)};
  return true;
}

bool PollWatcher::Modify(int fd, uint32_t events) {
  auto it = m_fds.find(fd);
  if (it == m_fds.end()) return false;
  it->second.events = events;
  return true;
}

void PollWatcher::Unwatch(int fd) { m_fds.erase(fd); }

uint32_t PollWatcher::EventsOf(int fd) const {
  auto it = m_fds.find(fd);
  return it == m_fds.end() ? 0 : it->second.events;
}

// Polls a snapshot of m_fds, since handlers may add or remove entries while the results are being
// served. A timeout and a failed poll both count as a pass in which nothing ran.
bool PollWatcher::Pump(int timeoutMs) {
  std::vector<pollfd> fds;
  for (const auto& [fd, e] : m_fds) {
    short want = 0;
    if (e.events & kReadable) want |= POLLIN;
    if (e.events & kWritable) want |= POLLOUT;
    fds.push_back(pollfd{fd, want, 0});
  }
  // Returns without waiting, so PumpUntil uses up its idle passes at once when nothing is watched.
  if (fds.empty()) return false;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;
  bool ran = false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    auto it = m_fds.find(p.fd);
    if (it == m_fds.end()) continue;  // unwatched by an earlier handler
    uint32_t ev = 0;
    if (p.revents & POLLIN) ev |= kReadable;
    if (p.revents & POLLOUT) ev |= kWritable;
    // poll reports errors and hangups even for a descriptor that asked for no events.
    if (p.revents & (POLLERR | POLLNVAL)) ev |= kError;
    if (p.revents & POLLHUP) ev |= kHangup;
    Handler h = it->second.handler;  // the handler may unwatch itself
    h(p.fd, ev);
    ran = true;
  }
  return ran;
}

// Limits silence, not total time: each pass that runs a handler sets the count back to 0. With the
// defaults it gives up after 200 empty passes of 10 ms, about 2 seconds.
bool PollWatcher::PumpUntil(const std::function<bool()>& done, int maxIdlePasses, int timeoutMs) {
  int idle = 0;
  while (!done()) {
    if (Pump(timeoutMs)) {
      idle = 0;
    } else if (++idle >= maxIdlePasses) {
      // Asks once more, as another thread may have met the condition during the last wait.
      return done();
    }
  }
  return true;
}

uint32_t RecordingSink::OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) {
  // Only counted, so the event is still recorded and the test can check the counter at its end.
  if (message != NET_EVENT_MSG) ++badFirstArgument;
  RecordedEvent e;
  e.code = code;
  e.connId = connId;
  if (msg != nullptr) {
    e.type = msg->m_nType;
    e.cmdId = msg->m_nID;
    e.body.resize(msg->GetDataSize());
    msg->Read(e.body.data(), uint32_t(e.body.size()));
    // The sink owns the reference it was given; the body has been copied out by now.
    msg->Release();
  }
  events.push_back(std::move(e));
  return 0;
}

size_t RecordingSink::Count(uint32_t code) const {
  size_t n = 0;
  for (const auto& e : events) n += e.code == code ? 1 : 0;
  return n;
}

std::vector<RecordedEvent> RecordingSink::Messages() const {
  std::vector<RecordedEvent> out;
  for (const auto& e : events) {
    if (e.code == NET_EVENT_MESSAGE) out.push_back(e);
  }
  return out;
}

// Numbers are big-endian: a length of 300 gives 00 00 01 2C at offsets 5 to 8. Byte 0 and the
// bytes from 17 on stay zero. The length is not tied to any body, so tests can announce a wrong
// one.
std::vector<uint8_t> HeaderBytes(uint32_t type, uint32_t length, uint32_t cmdId, uint32_t sendTime) {
  std::vector<uint8_t> h(NET_HEADER_SIZE, 0);
  bytes::StoreBE32(&h[1], type);
  bytes::StoreBE32(&h[5], length);
  bytes::StoreBE32(&h[9], sendTime);
  bytes::StoreBE32(&h[13], cmdId);
  return h;
}

std::vector<uint8_t> Frame(uint32_t type, const std::vector<uint8_t>& body, uint32_t cmdId) {
  std::vector<uint8_t> f = HeaderBytes(type, uint32_t(body.size()), cmdId);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// The caller gets the reference and must pass it on or release it.
RLEConnBuf* MakeMessage(uint32_t type, const std::vector<uint8_t>& body) {
  RLEConnBuf* m = GlobalMessageFactory().NewMessage(uint32_t(body.size()));
  m->m_nType = type;
  if (!body.empty()) m->Append(body.data(), uint32_t(body.size()));
  return m;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TcpPeer::TcpPeer(uint16_t port, int receiveBuffer) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  // Has to come before connect, because the window scale that follows from the buffer size is
  // settled in the handshake.
  if (receiveBuffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
}

TcpPeer::~TcpPeer() { Close(); }

void TcpPeer::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void TcpPeer::Reset() {
  // Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
  linger l{1, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

bool TcpPeer::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed link into
    // an error instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The timeout applies to each wait, not to the whole read. With n of 0 it succeeds without
// touching the socket, so an empty body is fine.
bool TcpPeer::ReadExact(uint8_t* dst, size_t n, int timeoutMs) {
  size_t done = 0;
  while (done < n) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t r = ::recv(m_fd, dst + done, n - done, 0);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool TcpPeer::ReadMessage(uint32_t* type, std::vector<uint8_t>* body, int timeoutMs) {
  uint8_t h[NET_HEADER_SIZE];
  if (!ReadExact(h, sizeof h, timeoutMs)) return false;
  *type = bytes::LoadBE32(h + 1);
  body->resize(bytes::LoadBE32(h + 5));
  return ReadExact(body->data(), body->size(), timeoutMs);
}

// Throws away pending data, since the end of the stream comes after it. Read expected messages
// before calling this.
bool TcpPeer::SeesClosed(int timeoutMs) {
  uint8_t buf[4096];
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
    if (r == 0 || (r < 0 && errno == ECONNRESET)) return true;
    if (r < 0) return false;
  }
}

// Both ids are little-endian, unlike the header: 3 becomes 03 00 00 00 and -1 becomes four FF
// bytes. With the text "hi" and its zero the body has 11 bytes.
std::vector<uint8_t> ChatBody(int32_t sender, int32_t addressee, const char* text) {
  std::vector<uint8_t> b(8);
  for (int i = 0; i < 4; ++i) {
    b[size_t(i)] = uint8_t(uint32_t(sender) >> (8 * i));
    b[size_t(4 + i)] = uint8_t(uint32_t(addressee) >> (8 * i));
  }
  for (const char* p = text; *p; ++p) b.push_back(uint8_t(*p));
  b.push_back(0);
  return b;
}
