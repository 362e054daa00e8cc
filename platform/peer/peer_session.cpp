/*
 * Runs a message session over TCP in which one side hosts and the joiners each hold one link to
 * it, so datagrams between joiners pass through the host. Owner calls and one background thread
 * share the state in Impl under mu. The thread polls the sockets, decodes frames and puts
 * datagrams and system notices into a queue that Receive empties; an eventfd is readable while the
 * queue holds something. Open does its network work before it sets up the state and starts the
 * thread. Close joins the thread before it clears the state, then wakes callers still waiting for
 * the host.
 */
#include "platform/peer/peer_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/peer/peer_wire.h"
#include "platform/profile.h"
#include "platform/trace.h"

namespace plat::peer {
namespace {

using Clock = std::chrono::steady_clock;

// How long a join, a player's creation or an enumeration waits for the host.
constexpr uint32_t kHandshakeMs = 5000;
// A link that has neither joined nor been answered by then is closed.
constexpr uint32_t kIdleLinkMs = 2 * kHandshakeMs;
// A host serves at most this many links; more are closed at once.
constexpr size_t kMaxLinks = 32;
// Received bytes waiting for the owner; beyond it the links are not read
// (the peers' sends wait in TCP) until the owner takes messages.
constexpr size_t kMaxQueuedBytes = 8u * 1024u * 1024u;
// Unsent bytes for one peer; a peer that lets more pile up is gone.
constexpr size_t kMaxBacklog = 16u * 1024u * 1024u;
constexpr uint32_t kQueueSizeHint = 1024;

// Time left as a poll time-out. It never goes negative, because poll would take that as waiting
// for ever; the fraction is cut, so 0.9 ms left gives 0, and the upper clamp keeps the value
// inside int.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

std::string CutName(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, kNameMax));
}

// The hints ask for IPv4 only, which is what makes the cast of the first result to sockaddr_in
// valid. The port is filled in afterwards because getaddrinfo is given no service.
bool Resolve(const std::string& host, uint16_t port, sockaddr_in* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  *out = *reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  out->sin_port = htons(port);
  ::freeaddrinfo(res);
  return true;
}

void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Returns a connected non-blocking socket that the caller must close, or -1. A connect in progress
// is awaited with poll; writability alone does not mean success, so SO_ERROR is read to learn how
// the attempt ended.
int ConnectBefore(const PeerAddress& address, Clock::time_point deadline) {
  sockaddr_in sa{};
  if (!Resolve(address.host, address.port, &sa)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, RemainingMs(deadline)) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
      ::close(fd);
      return -1;
    }
  }
  SetNoDelay(fd);
  return fd;
}

// For handshakes on sockets the thread does not know yet: sends everything or fails. A partial
// send only advances done; when the socket buffer is full it polls until there is room or the
// deadline passes. MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool WriteAllBefore(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, RemainingMs(deadline)) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads until the next frame is whole; it must be of the kind expected.
bool ReadFrameBefore(int fd, FrameReader* reader, FrameKind expected, std::vector<uint8_t>* payload,
                     Clock::time_point deadline) {
  uint8_t buf[16384];
  for (;;) {
    uint8_t kind = 0;
    // Buffered frames are tried before the socket is read. Bytes received beyond this frame stay
    // in the reader, so Join must pass the same reader on to hostLink or they would be lost.
    if (reader->Next(&kind, payload)) return kind == uint8_t(expected);
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      if (!reader->Push(buf, size_t(n))) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, RemainingMs(deadline)) != 1) return false;
      continue;
    }
    return false;
  }
}

// 0 is left out because EnumPlayers takes session id 0 to mean whichever session is open.
uint32_t NewSessionId() {
  std::random_device rd;
  uint32_t id = 0;
  while (id == 0) id = rd();
  return id;
}

}  // namespace

// ---------------------------------------------------------------------------

ReceiveEvent::ReceiveEvent() { m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

ReceiveEvent::~ReceiveEvent() {
  if (m_fd >= 0) ::close(m_fd);
}

// Polls without reading the eventfd, so the event stays set until the queue is empty and several
// waiters can see it. A time-out above INT32_MAX, such as 0xFFFFFFFF, becomes -1 and waits without
// limit. False also when the eventfd could not be made.
bool ReceiveEvent::Wait(uint32_t timeoutMs) const {
  if (m_fd < 0) return false;
  pollfd p{m_fd, POLLIN, 0};
  int wait = timeoutMs > uint32_t(INT32_MAX) ? -1 : int(timeoutMs);
  return ::poll(&p, 1, wait) == 1;
}

// m_set mirrors whether the counter is non-zero, so repeated calls cost no system call. Impl calls
// Set and Reset with mu held, which keeps flag and descriptor in step.
void ReceiveEvent::Set() {
  if (m_set || m_fd < 0) return;
  uint64_t one = 1;
  if (::write(m_fd, &one, sizeof one) == sizeof one) m_set = true;
}

void ReceiveEvent::Reset() {
  if (!m_set || m_fd < 0) return;
  uint64_t v = 0;
  if (::read(m_fd, &v, sizeof v) == sizeof v) m_set = false;
}

PeerAddress PeerAddress::FromProfile() {
  PeerAddress a;
  a.host = Profile::Instance().GetString("Paths", "Server IP", "127.0.0.1");
  return a;
}

// ---------------------------------------------------------------------------

struct PeerSession::Impl {
  enum class Mode { None, Host, Joiner };
  static constexpr int kLocal = -1;  // owner of this object's players

  struct Link {
    int fd = -1;
    FrameReader reader;
    std::vector<uint8_t> out;
    size_t outPos = 0;
    bool joined = false;
    bool dead = false;
    Clock::time_point opened = Clock::now();
    size_t Backlog() const { return out.size() - outPos; }
  };
  struct Player {
    PlayerRecord rec;
    int owner = kLocal;  // host: the owning link's descriptor; joiner: kLocal or 0
  };
  struct Queued {
    PlayerId from;
    PlayerId to;
    std::vector<uint8_t> data;
  };
  struct PendingCreate {
    bool done = false;
    uint32_t status = kOk;
    PlayerId id = 0;
  };

  explicit Impl(const PeerAddress& a) : address(a) { wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
  ~Impl() {
    Close();
    if (wakeFd >= 0) ::close(wakeFd);
  }

  // --- shared --------------------------------------------------------------

  void Wake() {
    // Makes the poll in Run return so that it sees changed state: a new backlog, a dead link,
    // stop, or room in the queue. A failed write is ignored, since a counter that is full is
    // readable already.
    uint64_t one = 1;
    if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0) {
    }
  }

  void UpdateEventLocked() {
    if (queue.empty()) {
      event->Reset();
    } else {
      event->Set();
    }
  }

  void QueueLocalLocked(PlayerId from, PlayerId to, std::vector<uint8_t> data) {
    // The size is taken before the move empties data. Nothing is refused here: kMaxQueuedBytes
    // only stops reading from the links, so system notices and local datagrams can take the total
    // past it.
    queuedBytes += data.size();
    queue.push_back(Queued{from, to, std::move(data)});
    UpdateEventLocked();
  }

  bool IsLocal(PlayerId id) const {
    auto it = players.find(id);
    return it != players.end() && it->second.owner == kLocal;
  }

  // Writes what the socket takes now; false when the link broke.
  static bool FlushLink(Link& l) {
    while (l.Backlog() > 0) {
      ssize_t n = ::send(l.fd, l.out.data() + l.outPos, l.Backlog(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        l.outPos += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return false;
    }
    // Sent bytes are not erased after each send, which would shift the rest every time. The buffer
    // is cleared once all is out, or its sent part is cut off when that passes 1 MiB: with 3 MiB
    // stored and outPos at 1.5 MiB, the remaining 1.5 MiB moves to the front.
    if (l.outPos == l.out.size()) {
      l.out.clear();
      l.outPos = 0;
    } else if (l.outPos > 1024 * 1024) {
      l.out.erase(l.out.begin(), l.out.begin() + long(l.outPos));
      l.outPos = 0;
    }
    return true;
  }

  // Queues a frame for the link; false when it was not taken. A host drops
  // a joiner that lets kMaxBacklog pile up (the thread closes it); a joiner
  // refuses the frame and keeps its link.
  bool SendFrameLocked(Link& l, FrameKind kind, const std::vector<uint8_t>& payload) {
    if (l.dead || l.fd < 0) return false;
    std::vector<uint8_t> frame = EncodeFrame(kind, payload);
    // The new frame counts too: with 16,777,000 bytes unsent, a frame of 300 would make
    // 16,777,300, above the limit of 16,777,216, so it is refused whole. A frame is never partly
    // queued, which keeps the byte stream decodable.
    if (l.Backlog() + frame.size() > kMaxBacklog) {
      if (mode == Mode::Host) MarkDead(l, "PeerSession Warning: a peer stopped taking data\n");
      return false;
    }
    l.out.insert(l.out.end(), frame.begin(), frame.end());
    if (!FlushLink(l)) {
      MarkDead(l, "PeerSession Warning: a link broke while sending\n");
      return false;
    }
    // What the socket did not take needs POLLOUT, and a thread already inside poll may not have
    // asked for it; waking it makes it build the set again.
    if (l.Backlog() > 0) Wake();
    return true;
  }

  void MarkDead(Link& l, const char* why) {
    if (!l.dead) plat::Trace("%s", why);
    l.dead = true;
    Wake();
  }

  PlayerId NewIdLocked() {
    // Ids count up, and after 0xFFFFFFFE the counter returns to kHostFirstPlayer + 1; the loop
    // then steps over ids still in use. kHostFirstPlayer is kept out because CreatePlayer gives it
    // to the host's first player itself.
    for (;;) {
      PlayerId id = nextId++;
      if (nextId == 0xFFFFFFFFu) nextId = kHostFirstPlayer + 1;
      if (id != kSystemPlayer && id != kHostFirstPlayer && id != 0xFFFFFFFFu && players.count(id) == 0) return id;
    }
  }

  bool Full() const { return session.maxPlayers != 0 && players.size() >= session.maxPlayers; }

  // --- host ----------------------------------------------------------------

  void AnnounceAddedLocked(const PlayerRecord& rec, int exceptFd, bool local) {
    // exceptFd is the link that asked for the player and learns its id from PlayerCreated. Here
    // and in RemovePlayerLocked a failed send only marks a link dead and does not erase it, so
    // walking over links stays valid.
    for (auto& [fd, l] : links) {
      if (l.joined && fd != exceptFd) SendFrameLocked(l, FrameKind::PlayerAdded, EncodePlayer(rec));
    }
    if (local) QueueLocalLocked(kSystemPlayer, kSystemPlayer, EncodeAddedMessage(rec));
  }

  void RemovePlayerLocked(PlayerId id, bool local) {
    players.erase(id);
    if (mode != Mode::Host) return;
    for (auto& [fd, l] : links) {
      if (l.joined) SendFrameLocked(l, FrameKind::PlayerDeleted, EncodeId(id));
    }
    if (local) QueueLocalLocked(kSystemPlayer, kSystemPlayer, EncodeDeletedMessage(id));
  }

  void DropLinkLocked(int fd) {
    auto it = links.find(fd);
    if (it == links.end()) return;
    ::close(fd);
    // The link goes first so that the deletions below are not sent to a closed descriptor. The ids
    // are gathered before any is removed, since RemovePlayerLocked erases from the map being
    // walked.
    links.erase(it);
    std::vector<PlayerId> owned;
    for (const auto& [id, p] : players) {
      if (p.owner == fd) owned.push_back(id);
    }
    for (PlayerId id : owned) RemovePlayerLocked(id, true);
  }

  SessionRecord CurrentSessionLocked() const {
    SessionRecord s = session;
    s.currentPlayers = uint32_t(players.size());
    return s;
  }

  bool Matches(const Guid& application) const {
    return application.IsNull() || application == session.application;
  }

  void AcceptLocked() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (links.size() >= kMaxLinks) {
        plat::Trace("PeerSession Warning: too many links, one refused\n");
        ::close(fd);
        continue;
      }
      SetNoDelay(fd);
      links[fd].fd = fd;
    }
  }

  void HostFrameLocked(Link& l, uint8_t kind, const std::vector<uint8_t>& p) {
    // A case that returns has dealt with the frame; one that breaks reaches MarkDead below, so a
    // malformed request, a second join or a player request before joining ends the link.
    switch (FrameKind(kind)) {
      case FrameKind::EnumRequest: {
        Guid app;
        if (!DecodeEnumRequest(p, &app)) break;
        std::vector<SessionRecord> list;
        if (Matches(app)) list.push_back(CurrentSessionLocked());
        SendFrameLocked(l, FrameKind::EnumReply, EncodeEnumReply(list));
        return;
      }
      case FrameKind::JoinRequest: {
        Guid app;
        uint32_t sessionId = 0;
        if (l.joined || !DecodeJoinRequest(p, &app, &sessionId)) break;
        JoinReply reply;
        reply.session = CurrentSessionLocked();
        reply.status = Matches(app) && sessionId == session.sessionId ? kOk : kErrNoSession;
        if (reply.status == kOk) {
          // The link is marked as joined and the players are listed under one hold of the lock. A
          // player added later is therefore announced behind the reply, and none falls between the
          // two. A refused link stays open until the peer closes it or the idle limit ends it.
          l.joined = true;
          for (const auto& [id, pl] : players) reply.players.push_back(pl.rec);
        }
        SendFrameLocked(l, FrameKind::JoinReply, EncodeJoinReply(reply));
        return;
      }
      case FrameKind::CreatePlayer: {
        uint32_t tag = 0;
        PlayerRecord rec;
        if (!l.joined || !DecodeCreatePlayer(p, &tag, &rec.friendlyName, &rec.formalName)) break;
        if (Full()) {
          SendFrameLocked(l, FrameKind::PlayerCreated, EncodePlayerCreated(tag, kErrSessionFull, 0));
          return;
        }
        // The host picks the id and records the link's descriptor as owner, which later decides
        // who may send as this player and whose players go when the link drops. The creator is
        // sent its reply before the others are sent the announcement.
        rec.id = NewIdLocked();
        players[rec.id] = Player{rec, l.fd};
        SendFrameLocked(l, FrameKind::PlayerCreated, EncodePlayerCreated(tag, kOk, rec.id));
        AnnounceAddedLocked(rec, l.fd, true);
        return;
      }
      case FrameKind::DestroyPlayer: {
        PlayerId id = 0;
        if (!l.joined || !DecodeId(p, &id)) break;
        auto it = players.find(id);
        // A request for a player of another link, or for one the host has removed in the meantime,
        // is ignored without ending the link.
        if (it != players.end() && it->second.owner == l.fd) RemovePlayerLocked(id, true);
        return;
      }
      case FrameKind::Data: {
        DataFrame d;
        if (!l.joined) break;
        if (!DecodeData(p, &d)) return;  // an empty datagram: dropped
        auto from = players.find(d.from);
        auto to = players.find(d.to);
        // Only the link's own players speak through it.
        if (from == players.end() || from->second.owner != l.fd || to == players.end()) {
          plat::Trace("PeerSession Warning: a datagram with a foreign sender or no addressee dropped\n");
          return;
        }
        RouteLocked(d.from, d.to, d.flags, d.bytes);
        return;
      }
      default:
        break;
    }
    MarkDead(l, "PeerSession Warning: a peer broke the protocol\n");
  }

  void RouteLocked(PlayerId from, PlayerId to, uint32_t flags, std::vector<uint8_t>& bytes) {
    auto it = players.find(to);
    if (it == players.end()) return;
    if (it->second.owner == kLocal) {
      QueueLocalLocked(from, to, std::move(bytes));
      return;
    }
    auto l = links.find(it->second.owner);
    if (l != links.end()) {
      SendFrameLocked(l->second, FrameKind::Data, EncodeData(from, to, flags, bytes.data(), uint32_t(bytes.size())));
    }
  }

  // --- joiner --------------------------------------------------------------

  void LoseSessionLocked() {
    // Can be reached from a broken frame, a dead link and a failed read in the same pass; lost
    // makes the notice appear once. The mode stays Joiner, so messages already queued can still be
    // received until Close.
    if (lost) return;
    lost = true;
    if (hostLink.fd >= 0) ::close(hostLink.fd);
    hostLink.fd = -1;
    hostLink.out.clear();
    hostLink.outPos = 0;
    QueueLocalLocked(kSystemPlayer, kSystemPlayer, EncodeLostMessage());
    // Creations still waiting are finished here with an error, so their callers return now and not
    // after the full kHandshakeMs.
    for (auto& [tag, pc] : pendingCreates) {
      if (!pc.done) {
        pc.done = true;
        pc.status = kErrSessionLost;
      }
    }
    cv.notify_all();
  }

  void JoinerFrameLocked(uint8_t kind, const std::vector<uint8_t>& p) {
    switch (FrameKind(kind)) {
      case FrameKind::PlayerCreated: {
        uint32_t tag = 0, status = 0;
        PlayerId id = 0;
        if (!DecodePlayerCreated(p, &tag, &status, &id)) break;
        auto it = pendingCreates.find(tag);
        if (it == pendingCreates.end() || it->second.done) break;
        if (status == kOk && (id == kSystemPlayer || id == 0xFFFFFFFFu || players.count(id) != 0)) break;
        it->second.done = true;
        it->second.status = status;
        it->second.id = id;
        cv.notify_all();
        return;
      }
      case FrameKind::PlayerAdded: {
        PlayerRecord rec;
        if (!DecodePlayer(p, &rec)) break;
        if (players.count(rec.id) != 0) return;  // known already: no second notice
        players[rec.id] = Player{rec, 0};
        QueueLocalLocked(kSystemPlayer, kSystemPlayer, EncodeAddedMessage(rec));
        return;
      }
      case FrameKind::PlayerDeleted: {
        PlayerId id = 0;
        if (!DecodeId(p, &id)) break;
        // When this side destroyed the player itself, DestroyPlayer has already erased it; the
        // host's echo then finds nothing and no notice is queued.
        if (players.erase(id) != 0) QueueLocalLocked(kSystemPlayer, kSystemPlayer, EncodeDeletedMessage(id));
        return;
      }
      case FrameKind::Data: {
        DataFrame d;
        if (!DecodeData(p, &d)) return;
        // Accepts only datagrams from a known remote player to one of ours. Send queues
        // local-to-local traffic directly, so a local sender has no business arriving from the
        // host.
        if (!IsLocal(d.to) || players.count(d.from) == 0 || IsLocal(d.from)) {
          plat::Trace("PeerSession Warning: a datagram for nobody here dropped\n");
          return;
        }
        QueueLocalLocked(d.from, d.to, std::move(d.bytes));
        return;
      }
      default:
        break;
    }
    plat::Trace("PeerSession Warning: the host broke the protocol\n");
    LoseSessionLocked();
  }

  // --- the thread ----------------------------------------------------------

  // Reads what the link has; false when it ended or broke.
  static bool ReadLink(Link& l) {
    uint8_t buf[65536];
    for (;;) {
      ssize_t n = ::recv(l.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (!l.reader.Push(buf, size_t(n))) return false;
        // A read that does not fill the buffer has emptied the socket for now, which saves a recv
        // that would only report EAGAIN. Bytes arriving later make poll return again.
        if (size_t(n) < sizeof buf) return true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

  void DrainHostFramesLocked() {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    while (!lost && hostLink.reader.Next(&kind, &payload)) JoinerFrameLocked(kind, payload);
  }

  void Run() {
    std::unique_lock<std::mutex> lk(mu);
    // What came in behind the join reply is already in the reader.
    if (mode == Mode::Joiner) DrainHostFramesLocked();
    while (!stop) {
      // Sweep the links marked dead since the last pass, and those that never
      // joined or asked for the sessions in time.
      if (mode == Mode::Host) {
        // Dropping erases from links, so the dead ones are collected first. Telling the others
        // about deleted players can mark another link dead; MarkDead wakes the poll, and the next
        // pass removes that one.
        std::vector<int> dead;
        const auto now = Clock::now();
        for (auto& [fd, l] : links) {
          if (!l.joined && now - l.opened > std::chrono::milliseconds(kIdleLinkMs)) {
            MarkDead(l, "PeerSession Warning: a link that never joined closed\n");
          }
          if (l.dead) dead.push_back(fd);
        }
        for (int fd : dead) DropLinkLocked(fd);
      } else if (mode == Mode::Joiner && hostLink.dead) {
        LoseSessionLocked();
      }
      // With a full queue POLLIN is left out, so the data waits in the kernel's buffers; Receive
      // wakes the thread once there is room again.
      const bool reading = queuedBytes < kMaxQueuedBytes;
      std::vector<pollfd> fds{{wakeFd, POLLIN, 0}};
      if (mode == Mode::Host) {
        fds.push_back({listenFd, POLLIN, 0});
        for (const auto& [fd, l] : links) {
          fds.push_back({fd, short((reading ? POLLIN : 0) | (l.Backlog() > 0 ? POLLOUT : 0)), 0});
        }
      } else if (mode == Mode::Joiner && hostLink.fd >= 0) {
        fds.push_back({hostLink.fd, short((reading ? POLLIN : 0) | (hostLink.Backlog() > 0 ? POLLOUT : 0)), 0});
      }
      bool waiting = false;  // a link that has not joined yet
      // The 250 ms time-out lets the idle limit be noticed without any traffic; when each link has
      // joined, the poll waits for events alone.
      for (const auto& [fd, l] : links) waiting = waiting || !l.joined;
      lk.unlock();
      ::poll(fds.data(), fds.size(), waiting ? 250 : -1);
      lk.lock();
      if (stop) break;
      uint64_t v;
      while (::read(wakeFd, &v, sizeof v) == sizeof v) {
      }
      // Entry 0 is wakeFd, drained above. Each descriptor is looked up again, because the set was
      // made before the lock was released and the frames of an earlier entry may have changed the
      // state.
      for (size_t i = 1; i < fds.size(); ++i) {
        const pollfd& p = fds[i];
        if (p.revents == 0) continue;
        if (mode == Mode::Host && p.fd == listenFd) {
          AcceptLocked();
          continue;
        }
        Link* l = nullptr;
        if (mode == Mode::Host) {
          auto it = links.find(p.fd);
          if (it == links.end()) continue;
          l = &it->second;
        } else if (mode == Mode::Joiner && hostLink.fd == p.fd) {
          l = &hostLink;
        } else {
          continue;
        }
        bool ok = true;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) ok = ReadLink(*l);
        if (ok && (p.revents & POLLOUT)) ok = FlushLink(*l);
        uint8_t kind = 0;
        std::vector<uint8_t> payload;
        while (!l->dead && l->reader.Next(&kind, &payload)) {
          if (mode == Mode::Host) {
            HostFrameLocked(*l, kind, payload);
          } else {
            JoinerFrameLocked(kind, payload);
            if (lost) break;
          }
        }
        // Set only after the loop, so that whole frames received ahead of the peer's close are
        // still handled.
        if (!ok) l->dead = true;
        if (mode == Mode::Joiner && l->dead) LoseSessionLocked();
      }
    }
  }

  void StartThreadLocked() {
    stop = false;
    io = std::thread([this] { Run(); });
  }

  // --- operations ----------------------------------------------------------

  uint32_t Open(const SessionDesc& desc) {
    if (desc.size != sizeof(SessionDesc)) return kErrInvalidParams;
    {
      // The mode is checked early to fail at once; Host and Join check it again under the lock
      // after their network work, since another thread may have opened the session in between.
      // With both flags set, hosting wins.
      std::lock_guard<std::mutex> lk(mu);
      if (mode != Mode::None) return kErrAlreadyOpen;
    }
    if (desc.flags & kOpenCreate) return Host(desc);
    if (desc.flags & kOpenJoin) return Join(desc);
    return kErrInvalidParams;
  }

  uint32_t Host(const SessionDesc& desc) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(address.port);
    if (::inet_pton(AF_INET, address.listenAddress.c_str(), &sa.sin_addr) != 1) return kErrInvalidParams;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kErrListenFailed;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // getsockname reads the port back, so with port 0 the one the system chose is kept for
    // ListenPort.
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      plat::Trace("PeerSession Error: cannot listen on port %u\n", unsigned(address.port));
      ::close(fd);
      return kErrListenFailed;
    }
    std::lock_guard<std::mutex> lk(mu);
    if (mode != Mode::None || closing) {
      ::close(fd);
      return kErrAlreadyOpen;
    }
    ResetStateLocked();
    mode = Mode::Host;
    listenFd = fd;
    listenPort = ntohs(sa.sin_port);
    session.application = desc.application;
    session.sessionId = NewSessionId();
    session.maxPlayers = desc.maxPlayers;
    session.name.assign(desc.name, strnlen(desc.name, kNameMax));
    nextId = kHostFirstPlayer + 1;
    hostFirstGiven = false;
    StartThreadLocked();
    return kOk;
  }

  uint32_t Join(const SessionDesc& desc) {
    // One deadline is shared by the connection, the request and the reply. No lock is held
    // meanwhile, so other calls are not blocked by a slow host.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHandshakeMs);
    int fd = ConnectBefore(address, deadline);
    if (fd < 0) return kErrConnectFailed;
    FrameReader reader;
    std::vector<uint8_t> payload;
    JoinReply reply;
    if (!WriteAllBefore(fd, EncodeFrame(FrameKind::JoinRequest, EncodeJoinRequest(desc.application, desc.sessionId)),
                        deadline) ||
        !ReadFrameBefore(fd, &reader, FrameKind::JoinReply, &payload, deadline) ||
        !DecodeJoinReply(payload, &reply)) {
      ::close(fd);
      return kErrConnectFailed;
    }
    if (reply.status != kOk || reply.session.sessionId != desc.sessionId) {
      ::close(fd);
      return kErrNoSession;
    }
    std::lock_guard<std::mutex> lk(mu);
    if (mode != Mode::None || closing) {
      ::close(fd);
      return kErrAlreadyOpen;
    }
    ResetStateLocked();
    mode = Mode::Joiner;
    session = reply.session;
    for (const auto& p : reply.players) players[p.id] = Player{p, 0};
    hostLink.fd = fd;
    hostLink.reader = std::move(reader);
    StartThreadLocked();
    return kOk;
  }

  // Runs only while there is no thread: after Close has joined it, or before StartThreadLocked. It
  // overwrites hostLink without closing its descriptor, so that must have been done before.
  void ResetStateLocked() {
    players.clear();
    queue.clear();
    queuedBytes = 0;
    UpdateEventLocked();
    pendingCreates.clear();
    lost = false;
    hostLink = Link{};
    session = SessionRecord{};
    listenPort = 0;
  }

  uint32_t Close() {
    std::unique_lock<std::mutex> lk(mu);
    if (mode == Mode::None || closing) return kOk;
    // closing keeps a second Close and any Open out while the lock is released. It must be
    // released for the join, because Run needs mu to see stop and leave.
    closing = true;  // one closer joins the thread
    stop = true;
    Wake();
    lk.unlock();
    if (io.joinable()) io.join();
    lk.lock();
    closing = false;
    for (auto& [fd, l] : links) ::close(fd);
    links.clear();
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
    if (hostLink.fd >= 0) ::close(hostLink.fd);
    mode = Mode::None;
    ResetStateLocked();
    // Tells a CreatePlayer still waiting that its session is over, even if a new one has been
    // opened before that thread gets the lock back.
    ++generation;
    cv.notify_all();
    return kOk;
  }

  uint32_t EnumSessions(const SessionDesc& desc, uint32_t timeoutMs, const SessionCallback& callback) {
    if (!callback || desc.size != sizeof(SessionDesc)) return kErrInvalidParams;
    std::vector<SessionRecord> found;
    bool own = false;
    {
      std::lock_guard<std::mutex> lk(mu);
      if (mode == Mode::Host) {
        own = true;
        if (Matches(desc.application)) found.push_back(CurrentSessionLocked());
      }
    }
    if (!own) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      int fd = ConnectBefore(address, deadline);
      if (fd >= 0) {
        FrameReader reader;
        std::vector<uint8_t> payload;
        std::vector<SessionRecord> list;
        if (WriteAllBefore(fd, EncodeFrame(FrameKind::EnumRequest, EncodeEnumRequest(desc.application)), deadline) &&
            ReadFrameBefore(fd, &reader, FrameKind::EnumReply, &payload, deadline) &&
            DecodeEnumReply(payload, &list)) {
          for (auto& s : list) {
            if (desc.application.IsNull() || s.application == desc.application) found.push_back(s);
          }
        }
        ::close(fd);
      }
    }
    // No lock is held here, so the callback may call this session. Returning false ends the
    // enumeration without the closing call, which has a null description and kEnumTimedOut.
    for (const auto& s : found) {
      SessionDesc d;
      d.application = s.application;
      d.sessionId = s.sessionId;
      d.maxPlayers = s.maxPlayers;
      d.currentPlayers = s.currentPlayers;
      std::memcpy(d.name, s.name.data(), std::min<size_t>(s.name.size(), kNameMax));
      if (!callback(&d, 0)) return kOk;
    }
    callback(nullptr, kEnumTimedOut);
    return kOk;
  }

  uint32_t CreatePlayer(PlayerId* id, const char* friendlyName, const char* formalName,
                        std::shared_ptr<ReceiveEvent>* ev) {
    if (id == nullptr) return kErrInvalidParams;
    PlayerRecord rec{0, CutName(friendlyName), CutName(formalName)};
    std::unique_lock<std::mutex> lk(mu);
    if (mode == Mode::None) return kErrNoSession;
    if (mode == Mode::Host) {
      if (Full()) return kErrSessionFull;
      // The host's first player is always 1, whoever asks first.
      rec.id = hostFirstGiven ? NewIdLocked() : kHostFirstPlayer;
      hostFirstGiven = true;
      players[rec.id] = Player{rec, kLocal};
      // kLocal is -1 and matches no descriptor, so each joined link is told; the host queues no
      // notice for itself, since the caller gets the id directly.
      AnnounceAddedLocked(rec, kLocal, false);
    } else {
      if (lost) return kErrSessionLost;
      uint32_t tag = nextTag++;
      // The entry must exist before the frame goes out, and the wait below releases mu so that the
      // thread can fill it in.
      pendingCreates[tag] = PendingCreate{};
      SendFrameLocked(hostLink, FrameKind::CreatePlayer, EncodeCreatePlayer(tag, rec.friendlyName, rec.formalName));
      const auto deadline = Clock::now() + std::chrono::milliseconds(kHandshakeMs);
      const uint64_t gen = generation;
      // generation is tested first: after a Close the map has been cleared, and looking up the tag
      // would put an empty entry into it.
      cv.wait_until(lk, deadline, [&] { return generation != gen || lost || pendingCreates[tag].done; });
      if (generation != gen) return kErrNoSession;
      PendingCreate pc = pendingCreates[tag];
      pendingCreates.erase(tag);
      if (!pc.done) return lost ? kErrSessionLost : kErrConnectFailed;
      if (pc.status != kOk) return pc.status;
      rec.id = pc.id;
      players[rec.id] = Player{rec, kLocal};
    }
    *id = rec.id;
    if (ev != nullptr) *ev = event;
    return kOk;
  }

  uint32_t DestroyPlayer(PlayerId id) {
    std::lock_guard<std::mutex> lk(mu);
    if (mode == Mode::None) return kErrNoSession;
    auto it = players.find(id);
    if (it == players.end()) return kErrInvalidPlayer;
    if (mode == Mode::Host) {
      // The host may remove a remote player too, and only then queues a notice for itself. The
      // joiner that owned it learns of it from the PlayerDeleted frame.
      RemovePlayerLocked(id, it->second.owner != kLocal);
      return kOk;
    }
    if (it->second.owner != kLocal) return kErrInvalidPlayer;
    players.erase(it);
    if (!lost) SendFrameLocked(hostLink, FrameKind::DestroyPlayer, EncodeId(id));
    return kOk;
  }

  uint32_t Send(PlayerId from, PlayerId to, const void* data, uint32_t size, uint32_t flags) {
    if (data == nullptr || size == 0 || size > kMaxDatagram) return kErrInvalidParams;
    std::lock_guard<std::mutex> lk(mu);
    if (mode == Mode::None) return kErrNoSession;
    if (!IsLocal(from) || players.count(to) == 0) return kErrInvalidPlayer;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(p, p + size);
    if (mode == Mode::Host) {
      auto it = players.find(to);
      if (it->second.owner != kLocal) {
        auto l = links.find(it->second.owner);
        if (l == links.end() || l->second.dead) return kErrInvalidPlayer;
        return SendFrameLocked(l->second, FrameKind::Data, EncodeData(from, to, flags, data, size)) ? kOk : kErrBusy;
      }
      RouteLocked(from, to, flags, bytes);
      return kOk;
    }
    if (lost) return kErrSessionLost;
    if (IsLocal(to)) {
      QueueLocalLocked(from, to, std::move(bytes));
      return kOk;
    }
    return SendFrameLocked(hostLink, FrameKind::Data, EncodeData(from, to, flags, data, size)) ? kOk : kErrBusy;
  }

  uint32_t Receive(PlayerId* from, PlayerId* to, uint32_t flags, void* buffer, uint32_t* size) {
    if (size == nullptr) return kErrInvalidParams;
    if ((flags & kReceiveToPlayer) && !(flags & kReceiveAll) && to == nullptr) return kErrInvalidParams;
    std::lock_guard<std::mutex> lk(mu);
    auto it = queue.begin();
    if (!(flags & kReceiveAll) && (flags & kReceiveToPlayer)) {
      // Here to is also an input and names the addressee looked for; the oldest match is taken,
      // past messages for others. Without this filter the front of the queue is taken.
      it = std::find_if(queue.begin(), queue.end(), [&](const Queued& q) { return q.to == *to; });
    }
    if (it == queue.end()) return kErrNoMessages;
    if (from != nullptr) *from = it->from;
    if (to != nullptr) *to = it->to;
    const uint32_t n = uint32_t(it->data.size());
    // The message stays queued and size tells the length needed, so a caller can ask first with a
    // null buffer: a 300-byte message with *size 100 sets *size to 300 and returns
    // kErrBufferTooSmall.
    if (buffer == nullptr || *size < n) {
      *size = n;
      return kErrBufferTooSmall;
    }
    std::memcpy(buffer, it->data.data(), n);
    *size = n;
    if (!(flags & kReceivePeek)) {
      // The thread is woken only when the total falls below the limit: from 8,388,700 bytes,
      // taking 200 leaves 8,388,500, under 8,388,608, and it asks for POLLIN again. Without this
      // it could stay in a poll that ignores waiting data.
      const bool wasFull = queuedBytes >= kMaxQueuedBytes;
      queuedBytes -= n;
      queue.erase(it);
      UpdateEventLocked();
      if (wasFull && queuedBytes < kMaxQueuedBytes) Wake();
    }
    return kOk;
  }

  uint32_t EnumPlayers(uint32_t sessionId, const PlayerCallback& callback) {
    if (!callback) return kErrInvalidParams;
    std::vector<PlayerRecord> list;
    {
      std::lock_guard<std::mutex> lk(mu);
      if (mode == Mode::None || (sessionId != 0 && sessionId != session.sessionId)) return kErrNoSession;
      for (const auto& [id, p] : players) list.push_back(p.rec);
    }
    for (const auto& p : list) {
      if (!callback(p.id, p.friendlyName.c_str(), p.formalName.c_str(), 0)) break;
    }
    return kOk;
  }

  PeerAddress address;
  mutable std::mutex mu;
  std::condition_variable cv;
  Mode mode = Mode::None;
  SessionRecord session;
  std::map<PlayerId, Player> players;
  std::deque<Queued> queue;
  size_t queuedBytes = 0;
  std::shared_ptr<ReceiveEvent> event = std::make_shared<ReceiveEvent>();
  PlayerId nextId = kHostFirstPlayer + 1;
  // host
  bool hostFirstGiven = false;
  int listenFd = -1;
  uint16_t listenPort = 0;
  std::map<int, Link> links;
  // joiner
  Link hostLink;
  bool lost = false;
  uint32_t nextTag = 1;
  std::map<uint32_t, PendingCreate> pendingCreates;
  // the thread
  std::thread io;
  int wakeFd = -1;
  bool stop = false;
  bool closing = false;
  uint64_t generation = 0;  // counts the closes, so that waiters see one
};

// ---------------------------------------------------------------------------

PeerSession::PeerSession(const PeerAddress& address) : m_impl(std::make_unique<Impl>(address)) {}
PeerSession::~PeerSession() = default;

uint32_t PeerSession::Open(const SessionDesc& desc) { return m_impl->Open(desc); }
uint32_t PeerSession::Close() { return m_impl->Close(); }

uint32_t PeerSession::EnumSessions(const SessionDesc& desc, uint32_t timeoutMs, const SessionCallback& callback,
                                   uint32_t) {
  return m_impl->EnumSessions(desc, timeoutMs, callback);
}

uint32_t PeerSession::EnumPlayers(uint32_t sessionId, const PlayerCallback& callback, uint32_t) {
  return m_impl->EnumPlayers(sessionId, callback);
}

uint32_t PeerSession::CreatePlayer(PlayerId* id, const char* friendlyName, const char* formalName,
                                   std::shared_ptr<ReceiveEvent>* event) {
  return m_impl->CreatePlayer(id, friendlyName, formalName, event);
}

uint32_t PeerSession::DestroyPlayer(PlayerId id) { return m_impl->DestroyPlayer(id); }

// flags comes third here but last in Impl::Send. It has the same type as size, so swapping the two
// in the call would still compile.
uint32_t PeerSession::Send(PlayerId from, PlayerId to, uint32_t flags, const void* data, uint32_t size) {
  return m_impl->Send(from, to, data, size, flags);
}

uint32_t PeerSession::Receive(PlayerId* from, PlayerId* to, uint32_t flags, void* buffer, uint32_t* size) {
  return m_impl->Receive(from, to, flags, buffer, size);
}

uint32_t PeerSession::GetCaps(PeerCaps* caps) const {
  if (caps == nullptr || caps->size != sizeof(PeerCaps)) return kErrInvalidParams;
  std::lock_guard<std::mutex> lk(m_impl->mu);
  *caps = PeerCaps{};
  caps->maxBufferSize = kMaxDatagram;
  caps->maxQueueSize = kQueueSizeHint;
  caps->maxPlayers = m_impl->session.maxPlayers;
  return kOk;
}

uint16_t PeerSession::ListenPort() const {
  std::lock_guard<std::mutex> lk(m_impl->mu);
  return m_impl->listenPort;
}

uint32_t CreateSession(const Guid& provider, std::unique_ptr<PeerSession>* out, const PeerAddress& address) {
  if (out == nullptr) return kErrInvalidParams;
  // Cleared before the provider is checked, so after an unknown provider the caller holds null,
  // and a session it held before is closed.
  out->reset();
  if (!(provider == kTcpProvider)) return kErrUnknownProvider;
  out->reset(new PeerSession(address));
  return kOk;
}

uint32_t EnumerateProviders(const ProviderCallback& callback) {
  if (!callback) return kErrInvalidParams;
  callback(kTcpProvider, kTcpProviderName, kTcpProviderMajor, kTcpProviderMinor);
  return kOk;
}

}  // namespace plat::peer
