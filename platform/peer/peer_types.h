// Types and values of the peer-session layer: sessions hosted by one machine
// and joined by others over TCP, with players, guaranteed datagrams between
// them and system messages about players coming and going.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/guid.h"

namespace plat::peer {

using plat::Guid;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); false on anything else.
bool ParseGuid(const std::string& text, Guid* out);
// Without braces, lower case: the form the programs pass on a command line.
std::string GuidText(const Guid& guid);

// Our one service provider: sessions over TCP to a host address.
inline constexpr Guid kTcpProvider{0x5E1A7C30, 0x2B4F, 0x4D1E, {0x9A, 0x63, 0x0F, 0x2C, 0x8B, 0x7D, 0x4E, 0x11}};
inline constexpr const char* kTcpProviderName = "Tessalt TCP Sessions";
constexpr uint32_t kTcpProviderMajor = 1;
constexpr uint32_t kTcpProviderMinor = 0;

// The port a host listens on unless told otherwise (the plain TCP link has 2586).
constexpr uint16_t kDefaultSessionPort = 2587;

using PlayerId = uint32_t;
// The sender of system messages.
constexpr PlayerId kSystemPlayer = 0;
// The first player a host creates; the players who join get ids from 2 on.
constexpr PlayerId kHostFirstPlayer = 1;

// Largest datagram the layer carries.
constexpr uint32_t kMaxDatagram = 128u * 1024u;
// Player and session names: at most 31 characters in a 32-byte field.
constexpr uint32_t kNameField = 32;
constexpr uint32_t kNameMax = kNameField - 1;

// Results: 0 success, the rest failures.
constexpr uint32_t kOk = 0;
constexpr uint32_t kErrBufferTooSmall = 0x8877001Eu;
constexpr uint32_t kErrNoMessages = 0x887700BEu;
constexpr uint32_t kErrInvalidParams = 0x8A500001u;
constexpr uint32_t kErrUnknownProvider = 0x8A500002u;
constexpr uint32_t kErrNoSession = 0x8A500003u;     // not open, or not in this mode
constexpr uint32_t kErrAlreadyOpen = 0x8A500004u;
constexpr uint32_t kErrInvalidPlayer = 0x8A500005u;
constexpr uint32_t kErrSessionFull = 0x8A500006u;
constexpr uint32_t kErrConnectFailed = 0x8A500007u;  // no host, refused, or no answer in time
constexpr uint32_t kErrSessionLost = 0x8A500008u;
constexpr uint32_t kErrBusy = 0x8A500009u;           // the peer is not taking data
constexpr uint32_t kErrListenFailed = 0x8A50000Au;

// Receive flags.
constexpr uint32_t kReceiveAll = 1;       // the first message for any local player
constexpr uint32_t kReceiveToPlayer = 2;  // the first message for *to
constexpr uint32_t kReceivePeek = 8;      // leave it queued
// Send flags.
constexpr uint32_t kSendGuaranteed = 1;   // every send is; accepted for the callers that say so
// Session description flags for Open.
constexpr uint32_t kOpenJoin = 1;
constexpr uint32_t kOpenCreate = 2;
// Enumeration callback flags.
constexpr uint32_t kEnumTimedOut = 1;

// A session as Open and the enumeration see it (124 bytes).
struct SessionDesc {
  uint32_t size = sizeof(SessionDesc);
  Guid application;             // the session's program; null enumerates every program
  uint32_t sessionId = 0;       // chosen from an enumeration for a join
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  uint32_t flags = 0;           // kOpenJoin or kOpenCreate
  char name[kNameField] = {};   // zero-terminated
  uint8_t reserved[56] = {};
};
static_assert(sizeof(SessionDesc) == 124);
static_assert(offsetof(SessionDesc, name) == 36);

// Capabilities (28 bytes); the caller sets size.
struct PeerCaps {
  uint32_t size = sizeof(PeerCaps);
  uint32_t flags = 0;
  uint32_t maxBufferSize = 0;   // largest datagram
  uint32_t maxQueueSize = 0;    // datagrams a player's queue is meant to hold
  uint32_t maxPlayers = 0;
  uint32_t hundredBaud = 0;
  uint32_t latencyMs = 0;
};
static_assert(sizeof(PeerCaps) == 28);

// Where a session object reaches its host, or listens when it hosts.
struct PeerAddress {
  std::string host = "127.0.0.1";         // joiner: the host to enumerate and join
  uint16_t port = kDefaultSessionPort;    // joiner: the host's port; host: the port to listen on (0: any)
  std::string listenAddress = "0.0.0.0";  // host: the local address to listen on
  // host from the profile's "Paths"/"Server IP" (default "127.0.0.1").
  static PeerAddress FromProfile();
};

}  // namespace plat::peer
