/*
 * Runs a TCP listener, gives each accepted player a connection id, and moves messages between the
 * sockets and the event sink. The watcher reports readiness, which is turned into FD_ codes that
 * OnNetEvent routes to the accept, read, write and close methods. ConnectionMap finds a connection
 * by id or by socket, and a registered connection is torn down through Drop. The watch handlers
 * capture this object, so the watches have to be gone before it is.
 */
#include "net/np_server_mgr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "net/net_watcher.h"
#include "net/np_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "net/winsock_errors.h"

namespace {
// Reads errno, so call it before any other system call can overwrite the value.
const char* ErrName() { return WinsockErrorName(WinsockErrorFromErrno(errno)); }
}  // namespace

// Tests both maps before writing to either, so a refused entry leaves no half registration. On
// false the caller still has to close the socket and delete the connection.
bool ConnectionMap::SetAt(uint32_t id, int socket, NPSocketConnection* conn) {
  if (id == 0) {
    NetTrace("ConnectionMap::SetAt error: Got a player ID of zero from GetNewConnectionID() \n");
    return false;
  }
  if (conn == nullptr || m_mapByID.count(id) != 0 || m_mapBySocket.count(socket) != 0) return false;
  m_mapByID[id] = conn;
  m_mapBySocket[socket] = conn;
  return true;
}

NPSocketConnection* ConnectionMap::ConnID_to_SockOBJ(uint32_t id) const {
  auto it = m_mapByID.find(id);
  if (it == m_mapByID.end()) {
    NetTrace("ConnectionMap::ConnID_to_SockOBJ error: Can't find reference in table \n");
    return nullptr;
  }
  return it->second;
}

NPSocketConnection* ConnectionMap::SockID_to_SockObj(int socket) const {
  auto it = m_mapBySocket.find(socket);
  if (it == m_mapBySocket.end()) {
    NetTrace("ConnectionMap::SockID_to_SockObj error: Can't find reference in table \n");
    return nullptr;
  }
  return it->second;
}

// Searches by pointer, so it needs neither the id nor the socket. A connection that isn't
// registered changes nothing, and deleting the object stays with the caller.
void ConnectionMap::Remove(NPSocketConnection* conn) {
  for (auto it = m_mapByID.begin(); it != m_mapByID.end(); ++it) {
    if (it->second == conn) {
      m_mapByID.erase(it);
      break;
    }
  }
  for (auto it = m_mapBySocket.begin(); it != m_mapBySocket.end(); ++it) {
    if (it->second == conn) {
      m_mapBySocket.erase(it);
      break;
    }
  }
}

uint32_t ConnectionMap::GetNewConnectionID() {
  do {
    // The first id is 1. After 0xFFFFFFFE the counter goes back to 1, which skips both 0 and the
    // pipe's 0xFFFFFFFF; the loop then steps over ids that long-lived connections still hold.
    m_nNextID = m_nNextID >= NET_PIPE_CONN_ID - 1 ? 1 : m_nNextID + 1;
  } while (m_mapByID.count(m_nNextID) != 0);
  return m_nNextID;
}

// Returns a snapshot, so callers can remove connections while they walk the ids without
// invalidating an iterator.
std::vector<uint32_t> ConnectionMap::Ids() const {
  std::vector<uint32_t> ids;
  ids.reserve(m_mapByID.size());
  for (const auto& [id, conn] : m_mapByID) ids.push_back(id);
  return ids;
}

namespace {
// Connections the kernel holds until they are accepted. One would make a
// crowd of idle peers (each accepted and soon closed) keep real players'
// connects waiting on retries.
constexpr int kListenBacklog = 16;
}  // namespace

NPServerMgr::NPServerMgr(uint16_t port, uint32_t bindAddress)
    : m_nPort(port), m_nBindAddress(bindAddress) {
  IgnoreSigpipe();
}

NPServerMgr::~NPServerMgr() { CloseAll(); }

// Drops the connections without sending NET_EVENT_GONE, unlike Quit, which reports them first. A
// second call finds no connections and no listener and does nothing.
void NPServerMgr::CloseAll() {
  for (uint32_t id : m_connections.Ids()) {
    NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(id);
    if (conn != nullptr) Drop(conn, nullptr);
  }
  if (m_socketListen >= 0) {
    if (m_hWnd != nullptr) m_hWnd->Unwatch(m_socketListen);
    ::close(m_socketListen);
    m_socketListen = -1;
  }
}

NetResult NPServerMgr::Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxConnections) {
  m_pSink = sink;
  m_hWnd = watcher;
  m_nMaxConnections = maxConnections;
  if (watcher == nullptr) return NET_BAD_ARG;
  // One descriptor beyond the player limit is needed for the listening socket: 30 players require
  // a limit of at least 31.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < rlim_t(maxConnections) + 1) {
    NetTrace("This application requires a minimum of %u supported sockets. \n", maxConnections);
    return NET_TOO_FEW_SOCKETS;
  }
  m_socketListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_socketListen < 0) {
    NetTrace("NPServerMgr::Init Error %s: Couldn't create socket. \n", ErrName());
    return NET_INIT_FAILED;
  }
  // SO_REUSEADDR lets a restarted server bind its port while connections of the previous run are
  // still in TIME_WAIT.
  int on = 1;
  ::setsockopt(m_socketListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(m_nPort);
  addr.sin_addr.s_addr = htonl(m_nBindAddress);
  // Each step runs only if the one before it succeeded, and all three failures share the cleanup
  // below. The trace comes before the close because closing may change errno.
  const char* failure = nullptr;
  if (::bind(m_socketListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    failure = "NPServerMgr::Init Error %s: Couldn't bind socket. \n";
  } else if (::listen(m_socketListen, kListenBacklog) != 0) {
    failure = "NPServerMgr::Init Error %s: Couldn't set up listen on socket. \n";
  } else if (!watcher->Watch(m_socketListen, NetWatcher::kReadable,
                             [this](int fd, uint32_t) { OnNetEvent(uint32_t(fd), FD_ACCEPT); })) {
    failure = "NPServerMgr::Init Error %s: WSAAsyncSelect failure \n";
  }
  if (failure != nullptr) {
    NetTrace(failure, ErrName());
    ::close(m_socketListen);
    m_socketListen = -1;
    return NET_INIT_FAILED;
  }
  // With port 0 the kernel picks the port at bind time, so the real number is read back for
  // ListenPort.
  socklen_t len = sizeof addr;
  if (::getsockname(m_socketListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    m_nPort = ntohs(addr.sin_port);
  }
  return NET_OK;
}

// Errors and hangups go through the read path too, so data that arrived before the link broke can
// still be delivered and the read itself finds the failure. Each step looks the socket up again
// instead of keeping a pointer, since the step before may have led to the connection being
// deleted.
void NPServerMgr::OnReady(int fd, uint32_t events) {
  if ((events & (NetWatcher::kReadable | NetWatcher::kError | NetWatcher::kHangup)) != 0) {
    OnNetEvent(uint32_t(fd), FD_READ);
  }
  if ((events & NetWatcher::kWritable) != 0) OnNetEvent(uint32_t(fd), FD_WRITE);
  // A read that found the end of the stream stands in for the close notice.
  NPSocketConnection* conn = m_connections.SockID_to_SockObj(fd);
  if (conn != nullptr && conn->IsClosed()) OnNetEvent(uint32_t(fd), FD_CLOSE);
}

void NPServerMgr::OnNetEvent(uint32_t wParam, uint32_t lParam) {
  int fd = int(wParam);
  // As in a Winsock notification, the low word holds the event and the high word an error code,
  // which is ignored here.
  switch (lParam & 0xFFFFu) {
    case FD_READ:
      RecvMsg(fd);
      break;
    case FD_WRITE: {
      NPSocketConnection* conn = m_connections.SockID_to_SockObj(fd);
      // A null message adds nothing to the queue and only continues writing what already waits.
      if (conn != nullptr) SendMsg(conn->GetConnectionID(), nullptr);
      break;
    }
    case FD_ACCEPT:
      // At the limit the peer is still accepted, then closed at once. Left in the backlog, it
      // would keep the listening socket readable.
      if (m_nCount < m_nMaxConnections) {
        NewConnection();
      } else {
        RejectConnection();
      }
      break;
    case FD_CLOSE:
      ConnectionGone(fd);
      break;
    default:
      break;
  }
}

NetResult NPServerMgr::NewConnection() {
  auto* conn = new (std::nothrow) NPSocketConnection;
  if (conn == nullptr) {
    NetTrace("NPServerMgr::NewConnection Error: Unable to allocate memory. \n");
    Report(NET_EVENT_ERROR, 0);
    return NET_NO_MEMORY;
  }
  // accept4 sets non-blocking and close-on-exec in one step, so no child process started in
  // between can inherit the socket.
  int fd = ::accept4(m_socketListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    NetTrace("NPServerMgr::NewConnection Error %d: Couldn't accept incoming connection on socket \n",
             int(WinsockErrorFromErrno(errno)));
    delete conn;
    Report(NET_EVENT_ERROR, 0);
    return NET_ACCEPT_FAILED;
  }
  conn->SetSocket(fd);
  uint32_t id = m_connections.GetNewConnectionID();
  if (!m_connections.SetAt(id, fd, conn)) {
    ::close(fd);
    NetTrace("NPServerMgr::NewConnection Error: Unable to add player to sock list, socket closed \n");
    delete conn;
    Report(NET_EVENT_ERROR, 0);
    return NET_ACCEPT_FAILED;
  }
  conn->SetConnectionID(id);
  // The count is taken from the map after each change, because the accept limit is tested against
  // it.
  m_nCount = uint32_t(m_connections.Size());
  // Only readability is watched at first. An idle socket is nearly always writable, so watching
  // for that too would wake the loop for nothing; UpdateWriteInterest adds it while messages wait.
  if (!m_hWnd->Watch(fd, NetWatcher::kReadable, [this](int f, uint32_t ev) { OnReady(f, ev); })) {
    NetTrace("NPServerMgr::NewConnection error %s: WSAAsyncSelect failure \n", ErrName());
    // The sink hears only an error, not NET_EVENT_GONE, because this id was never announced with
    // NET_EVENT_CONNECT.
    Drop(conn, nullptr);
    Report(NET_EVENT_ERROR, 0);
    return NET_SELECT_FAILED;
  }
  Report(NET_EVENT_CONNECT, id);
  return NET_OK;
}

void NPServerMgr::RejectConnection() {
  int fd = ::accept4(m_socketListen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  // Id 0 marks an error that belongs to no connection, as GetNewConnectionID never returns it.
  Report(NET_EVENT_ERROR, 0);
}

void NPServerMgr::RecvMsg(int socket) {
  NPSocketConnection* conn = m_connections.SockID_to_SockObj(socket);
  if (conn == nullptr) {
    NetTrace("NPServerMgr::RecvMsg Error:  Error can't find socket obj from ConnectionID \n");
    return;
  }
  if (conn->ReadData(m_pSink) != NET_OK) NetTrace("NPServerMgr::RecvMsg error: Data read failure \n");
}

void NPServerMgr::UpdateWriteInterest(NPSocketConnection* conn) {
  uint32_t events = NetWatcher::kReadable;
  if (conn->GetNumQueuedSendMsg() > 0 && !conn->IsClosed()) events |= NetWatcher::kWritable;
  m_hWnd->Modify(conn->GetSocket(), events);
}

uint32_t NPServerMgr::PeerAddress(uint32_t connId) const {
  const NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(connId);
  if (conn == nullptr) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(conn->GetSocket(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET)
    return 0;
  return ntohl(addr.sin_addr.s_addr);
}

// Takes over the caller's reference whatever the result, so the caller must not release the
// message after a failure. The connection isn't removed here; that is left to the caller.
NetResult NPServerMgr::SendMsg(uint32_t connId, RLEConnBuf* msg) {
  NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(connId);
  if (conn == nullptr) {
    NetTrace("NPServerMgr::SendMsg Error: Error cannot find the socket. \n");
    if (msg != nullptr) msg->Release();
    return NET_UNKNOWN_ID;
  }
  if (msg != nullptr) msg->m_nConnID = connId;
  NetResult r = conn->SendData(msg);
  // The link can turn out closed although the send itself reported success, and the caller must
  // learn of it.
  if (r == NET_OK && conn->IsClosed()) r = NET_GONE;
  UpdateWriteInterest(conn);
  if (r != NET_OK) NetTrace("NPServerMgr::SendMsg Error: Error while sending data. \n");
  return r;
}

// The socket is unwatched before it is closed, because the kernel may give the same number to the
// next accepted peer. A null who means that a failed close is neither traced nor returned. conn is
// deleted on return, so callers must copy what they still need from it.
NetResult NPServerMgr::Drop(NPSocketConnection* conn, const char* who) {
  conn->ClearSendQueue();
  conn->DropPartialMessage();
  m_connections.Remove(conn);
  m_nCount = uint32_t(m_connections.Size());
  int fd = conn->GetSocket();
  if (m_hWnd != nullptr) m_hWnd->Unwatch(fd);
  NetResult r = NET_OK;
  if (::close(fd) != 0 && who != nullptr) {
    NetTrace("%s error %s: closesocket failure \n", who, ErrName());
    r = NET_CLOSE_FAILED;
  }
  delete conn;
  return r;
}

NetResult NPServerMgr::ConnectionGone(int socket) {
  NPSocketConnection* conn = m_connections.SockID_to_SockObj(socket);
  if (conn == nullptr) {
    NetTrace("NPServerMgr::ConnectionGone Error: Unable to find player with sock key. \n");
    Report(NET_EVENT_ERROR, 0);
    return NET_UNKNOWN_SOCKET;
  }
  // The id is saved first because Drop deletes the connection. The event follows the removal, so
  // the sink finds the player already gone from the tables.
  uint32_t id = conn->GetConnectionID();
  NetResult r = Drop(conn, "NPServerMgr::ConnectionGone");
  Report(NET_EVENT_GONE, id);
  return r;
}

NetResult NPServerMgr::RemoveConnection(uint32_t connId) {
  NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(connId);
  if (conn == nullptr) {
    NetTrace("NPServerMgr::RemoveConnection Error: Unable to find player with sock key. \n");
    return NET_UNKNOWN_SOCKET;
  }
  NetResult r = Drop(conn, "NPServerMgr::RemoveConnection");
  // The player on this connection must not stay logged in on a dead link.
  Report(NET_EVENT_GONE, connId);
  return r;
}

uint32_t NPServerMgr::RemovePlayer(uint32_t connId) {
  NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(connId);
  if (conn == nullptr) return NET_UNKNOWN_ID;
  // Let a last notice (the logout) reach the peer, within a short bound.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Blocks the calling thread for up to about two seconds while the queue drains. Each pass waits
  // only for the time left: if 500 ms have gone by, poll gets at most 1500. An interrupted poll
  // just leads to another send attempt, and a failed send ends the wait early.
  while (conn->GetNumQueuedSendMsg() > 0 && !conn->IsClosed()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{conn->GetSocket(), POLLOUT, 0};
    if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR) break;
    if (conn->SendData(nullptr) != NET_OK) break;
  }
  ::shutdown(conn->GetSocket(), SHUT_WR);
  return RemoveConnection(connId);
}

NetResult NPServerMgr::GetNumQueuedSendMsg(uint32_t connId, uint32_t* count) {
  NPSocketConnection* conn = m_connections.ConnID_to_SockOBJ(connId);
  if (conn == nullptr) {
    NetTrace("NPServerMgr::GetNumQueuedSendMsg Error: Error cannot find the socket. \n");
    return NET_UNKNOWN_ID;
  }
  if (count != nullptr) *count = conn->GetNumQueuedSendMsg();
  return NET_OK;
}

// Uses up the caller's one reference, except on null. The result is NET_OK even if single sends
// failed; those show up as events.
NetResult NPServerMgr::Broadcast(RLEConnBuf* msg) {
  if (msg == nullptr) return NET_BAD_ARG;
  std::vector<uint32_t> ids = m_connections.Ids();
  if (ids.empty()) {
    NetTrace("NPServerMgr::Broadcast Error: Warning no connections present. \n");
    msg->Release();
    return NET_NO_CONNECTIONS;
  }
  for (uint32_t id : ids) {
    if (m_connections.ConnID_to_SockOBJ(id) == nullptr) continue;  // removed meanwhile
    // SendMsg consumes a reference per call, so each recipient needs its own; the caller's is
    // released after the loop.
    msg->AddRef();
    NetResult r = SendMsg(id, msg);
    if (r != NET_OK) {
      NetTrace("NPServerMgr::Broadcast Error %u: Error while sending data. \n", r);
      Report(NET_EVENT_ERROR, id);
      // A peer that can't take the message, for instance because its queue is full, is removed so
      // that the others still get theirs. The sink sees NET_EVENT_ERROR, then NET_EVENT_GONE.
      RemoveConnection(id);
    }
  }
  msg->Release();
  return NET_OK;
}

NetResult NPServerMgr::Quit() {
  // Goes through RemoveConnection so that the sink gets NET_EVENT_GONE for each player; CloseAll
  // then closes the listener.
  for (uint32_t id : m_connections.Ids()) {
    if (m_connections.ConnID_to_SockOBJ(id) == nullptr) continue;
    if (RemoveConnection(id) != NET_OK) {
      NetTrace("NPServerMgr::Quit Error: Error while shutting down a socket. \n");
    }
  }
  CloseAll();
  return NET_OK;
}

const char* NPServerMgr::GetErrorName(uint32_t code) const { return WinsockErrorName(code); }

void NPServerMgr::LocalIPString(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  if (size < 16) return;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      // Interfaces that are down and the loopback are skipped, since other machines can't reach
      // the server through them.
      if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, buffer, socklen_t(size)) != nullptr) {
        ::freeifaddrs(list);
        return;
      }
    }
    ::freeifaddrs(list);
  }
  // Without a usable interface, the host name is resolved instead. One byte is held back from
  // gethostname so that the zeroed buffer stays terminated even if the name is cut off.
  char host[260] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (::inet_ntop(AF_INET, &in->sin_addr, buffer, socklen_t(size)) == nullptr) buffer[0] = '\0';
  ::freeaddrinfo(found);
}
