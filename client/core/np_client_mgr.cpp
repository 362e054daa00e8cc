/*
 * Runs the client's end of one TCP connection. Init makes the socket, Connect resolves the host
 * and waits a limited time for the link, and Poll then turns the socket's readiness into events
 * that OnNetEvent passes to RecvMsg, SendMsg or Shutdown. Nothing sets m_bShutDown back to false,
 * so after Shutdown the object cannot carry a second connection.
 */
#include "client/core/np_client_mgr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/pipe_link.h"
#include "net/rle_conn_buf.h"
#include "net/winsock_errors.h"

NPClientMgr::NPClientMgr() : m_nPort(ClientServerPort()) {}

// Covers an owner that never called Shutdown; after an explicit call this one returns at once.
NPClientMgr::~NPClientMgr() {
  Shutdown();
}

NetResult NPClientMgr::Init(ClientConnectionSink* sink, client::MainWindowPort* window) {
  m_pSink = sink;
  m_pWindow = window;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    NetTrace("NPClientMgr::Init error %s: Couldn't create socket. \n", WinsockErrorName(WinsockErrorFromErrno(errno)));
    return NET_INIT_FAILED;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the system choose a free local port.
  local.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    NetTrace("NPClientMgr::Init Error %s: Couldn't bind socket. \n", WinsockErrorName(WinsockErrorFromErrno(errno)));
    ::close(fd);
    return NET_INIT_FAILED;
  }
  // From here the connection holds the descriptor, and Shutdown closes it.
  m_connection.SetSocket(fd);
  m_connection.m_peerAddress = {};
  m_connection.m_peerAddress.sin_family = AF_INET;
  m_connection.m_peerAddress.sin_port = htons(m_nPort);
  return NET_OK;
}

void NPClientMgr::ResolveHost(std::string* out, const char* host) {
  out->clear();
  if (host == nullptr || *host == '\0') return;
  in_addr addr{};
  if (::inet_pton(AF_INET, host, &addr) == 1) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &addr, text, sizeof text) != nullptr) *out = text;
    return;
  }
  // Digits and dots that are no address (999.1.1.1) are not looked up as a name.
  bool dotted = true;
  for (const char* p = host; *p; ++p) dotted = dotted && ((*p >= '0' && *p <= '9') || *p == '.');
  if (dotted) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return;
  // The cast holds because the hints ask for AF_INET only. The first address found is used and the
  // others are ignored.
  const auto* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) *out = text;
  ::freeaddrinfo(found);
}

NetResult NPClientMgr::Connect(const char* host) {
  const int fd = m_connection.GetSocket();
  std::string resolved;
  ResolveHost(&resolved, host);
  if (resolved.empty() || fd < 0) return NET_HOST_REFUSED;
  if (::inet_pton(AF_INET, resolved.c_str(), &m_connection.m_peerAddress.sin_addr) != 1) return NET_HOST_REFUSED;
  // Set again because SetPort may have been called since Init.
  m_connection.m_peerAddress.sin_port = htons(m_nPort);
  if (!SetNonBlocking(fd)) {
    NetTrace("NPClientMgr::Init Error: the socket cannot be made non-blocking. \n");
    return NET_SELECT_FAILED;
  }
  // One attempt, bounded: a host that does not answer must not hold the caller.
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&m_connection.m_peerAddress), sizeof(sockaddr_in));
  // A non-blocking connect normally reports EINPROGRESS. The socket turns writable on failure as
  // well as on success, so SO_ERROR has to be read to tell them apart.
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, int(m_nConnectMs));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t len = sizeof error;
    if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
      r = 0;
    } else {
      // Set by hand for the trace below: a wait that ran out becomes ETIMEDOUT, while a refused
      // attempt gives the error the socket kept.
      errno = ready == 0 ? ETIMEDOUT : error;
    }
  }
  if (r != 0) {
    NetTrace("NPClientMgr::Init Error %s: Couldn't connect socket. \n", WinsockErrorName(WinsockErrorFromErrno(errno)));
    NetTrace("NPClientMgr::Init Error: Gave up trying to connect \n");
    return NET_HOST_REFUSED;
  }
  return NET_OK;
}

int32_t NPClientMgr::OnNetEvent(uint32_t wParam, uint32_t lParam) {
  // Only the low 16 bits choose the event: 0x00010020 gives 32, a close. An unknown event is
  // returned as its own number.
  const uint32_t event = lParam & 0xFFFFu;
  switch (event) {
    case kEventRead:
      return RecvMsg(wParam);
    case kEventWrite:
      // With no new message, this only pushes on what is already queued.
      return int32_t(SendMsg(nullptr));
    case kEventClose:
      MarkClosed();
      Shutdown();
      return 0;
    default:
      return int32_t(event);
  }
}

void NPClientMgr::Poll() {
  const int fd = m_connection.GetSocket();
  if (m_bShutDown || fd < 0) return;
  // POLLOUT is asked for only while something is queued; an idle socket is nearly always writable
  // and would report it on each call.
  pollfd p{fd, short(POLLIN | (m_connection.GetNumQueuedSendMsg() > 0 ? POLLOUT : 0)), 0};
  if (::poll(&p, 1, 0) <= 0) return;
  // Whatever arrived before the end is read first.
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) OnNetEvent(0, kEventRead);
  // The flag is tested again after each event, since a handler may have shut the link down and
  // closed fd.
  if (!m_bShutDown && (p.revents & POLLOUT)) OnNetEvent(0, kEventWrite);
  if (!m_bShutDown && (m_connection.IsClosed() || (p.revents & (POLLERR | POLLNVAL)))) OnNetEvent(0, kEventClose);
}

NetResult NPClientMgr::SendMsg(RLEConnBuf* msg) {
  if (m_bShutDown) {
    // After shutdown the message is released here, so the caller must not release it again.
    if (msg) msg->Release();
    return NET_GONE;
  }
  const NetResult r = m_connection.SendData(msg);
  if (r == NET_OK) return NET_OK;
  NetTrace("NPClientMgr::SendMsg Error: Error while sending data. \n");
  MarkClosed();
  return r;
}

int32_t NPClientMgr::RecvMsg(uint32_t) {
  if (m_bShutDown) return 0;
  const NetResult r = m_connection.ReadData(m_pSink);
  if (r == NET_OK) return 1;
  // Unlike a failed send, a failed read marks nothing here; Poll decides from IsClosed and the
  // socket's error bits.
  NetTrace("NPClientMgr::RecvMsg error %s: Data read failure \n", GetErrorName(r));
  return 0;
}

NetResult NPClientMgr::Shutdown() {
  if (m_bShutDown) return NET_OK;
  // Set before the cleanup, so a call that comes back here meanwhile returns at once.
  m_bShutDown = true;
  m_connection.MarkClosed();
  m_connection.ClearSendQueue();
  m_connection.DropPartialMessage();
  NetResult result = NET_OK;
  const int fd = m_connection.GetSocket();
  // The descriptor is forgotten before it is closed: it is never closed twice.
  m_connection.SetSocket(-1);
  // A failed close still goes on to DeleteSink and shows only in the result; a later call returns
  // NET_OK.
  if (fd >= 0 && ::close(fd) != 0) result = NET_CLOSE_FAILED;
  DeleteSink();
  return result;
}

const char* NPClientMgr::GetErrorName(uint32_t code) { return WinsockErrorName(code); }
