// The session object of the peer-session layer. One object either hosts a
// session (it listens on its own port, hands out player ids from 1 and routes
// datagrams between the players) or joins the session of a host address. A
// thread of its own serves the links, so messages arrive while the owner is
// busy; every operation may be called from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/peer/peer_types.h"

namespace plat::peer {

// Signalled while the session object holds a message for its players.
class ReceiveEvent {
 public:
  ReceiveEvent();
  ~ReceiveEvent();
  ReceiveEvent(const ReceiveEvent&) = delete;
  ReceiveEvent& operator=(const ReceiveEvent&) = delete;

  // True when signalled within timeoutMs (0: look only).
  bool Wait(uint32_t timeoutMs) const;
  // Readable while signalled, for an event loop to watch.
  int Fd() const { return m_fd; }

  void Set();
  void Reset();

 private:
  int m_fd = -1;
  bool m_set = false;
};

class PeerSession {
 public:
  // desc: null at the end of an enumeration (flags kEnumTimedOut); the
  // return value is then ignored. Returning false stops the enumeration.
  using SessionCallback = std::function<bool(const SessionDesc* desc, uint32_t flags)>;
  using PlayerCallback =
      std::function<bool(PlayerId id, const char* friendlyName, const char* formalName, uint32_t flags)>;

  ~PeerSession();  // leaves the session
  PeerSession(const PeerSession&) = delete;
  PeerSession& operator=(const PeerSession&) = delete;

  // kOpenCreate: host a session with desc's application, name and maximum;
  // kOpenJoin: join the session desc.sessionId of the host address.
  uint32_t Open(const SessionDesc& desc);
  // Leaves (joiner) or ends (host) the session; the object can open again.
  uint32_t Close();
  // The sessions of desc.application (null: any) at the host address, or the
  // object's own session when it hosts one. Waits at most timeoutMs.
  uint32_t EnumSessions(const SessionDesc& desc, uint32_t timeoutMs, const SessionCallback& callback,
                        uint32_t flags);
  // The players of the open session, lowest id first.
  uint32_t EnumPlayers(uint32_t sessionId, const PlayerCallback& callback, uint32_t flags);
  // Names longer than kNameMax are cut. The event is the object's one receive
  // event, the same for each of its players.
  uint32_t CreatePlayer(PlayerId* id, const char* friendlyName, const char* formalName,
                        std::shared_ptr<ReceiveEvent>* event);
  // A host may destroy any player, a joiner only its own.
  uint32_t DestroyPlayer(PlayerId id);
  // One datagram of 1 to kMaxDatagram bytes from a player of this object to
  // any player of the session; delivered whole, in order, or not at all.
  uint32_t Send(PlayerId from, PlayerId to, uint32_t flags, const void* data, uint32_t size);
  // The first queued message (kReceiveAll) or the first for *to
  // (kReceiveToPlayer). kErrNoMessages when there is none; kErrBufferTooSmall
  // with *size, *from and *to set when buffer is null or smaller than it.
  // kReceivePeek leaves it queued.
  uint32_t Receive(PlayerId* from, PlayerId* to, uint32_t flags, void* buffer, uint32_t* size);
  uint32_t GetCaps(PeerCaps* caps) const;

  // The port a hosting object listens on; 0 otherwise.
  uint16_t ListenPort() const;

  struct Impl;

 private:
  friend uint32_t CreateSession(const Guid&, std::unique_ptr<PeerSession>*, const PeerAddress&);
  explicit PeerSession(const PeerAddress& address);
  std::unique_ptr<Impl> m_impl;
};

// A session object for a service provider; kErrUnknownProvider for one we
// do not have.
uint32_t CreateSession(const Guid& provider, std::unique_ptr<PeerSession>* out,
                       const PeerAddress& address = PeerAddress::FromProfile());

// The installed providers, until the callback returns false.
using ProviderCallback =
    std::function<bool(const Guid& provider, const char* name, uint32_t major, uint32_t minor)>;
uint32_t EnumerateProviders(const ProviderCallback& callback);

}  // namespace plat::peer
