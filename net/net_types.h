// Result codes, event codes and limits shared by every part of the transport.
#pragma once
#include <cstdint>

#include "platform/trace.h"

// The transport's printf-style diagnostic; silent in the shipped build.
#define NetTrace(...) ::plat::Trace(__VA_ARGS__)

using NetResult = uint32_t;

constexpr NetResult NET_OK = 1;
constexpr NetResult NET_INIT_FAILED = 2;
constexpr NetResult NET_BAD_VERSION = 3;
constexpr NetResult NET_NO_MEMORY = 4;
constexpr NetResult NET_CLEANUP_FAILED = 5;
constexpr NetResult NET_TOO_FEW_SOCKETS = 6;
constexpr NetResult NET_SELECT_FAILED = 7;
constexpr NetResult NET_UNKNOWN_SOCKET = 9;
constexpr NetResult NET_READ_FAILED = 10;
constexpr NetResult NET_SEND_FAILED = 11;
constexpr NetResult NET_ACCEPT_FAILED = 14;
constexpr NetResult NET_CLOSE_FAILED = 15;
constexpr NetResult NET_GONE = 16;
constexpr NetResult NET_QUEUE_FULL = 17;
constexpr NetResult NET_UNKNOWN_ID = 18;
constexpr NetResult NET_NO_CONNECTIONS = 19;
constexpr NetResult NET_BAD_ARG = 20;

// First argument of every event; stands in for the window message number.
constexpr uint32_t NET_EVENT_MSG = 0x502;
constexpr uint32_t NET_EVENT_CONNECT = 1;
constexpr uint32_t NET_EVENT_MESSAGE = 2;
constexpr uint32_t NET_EVENT_GONE = 3;
constexpr uint32_t NET_EVENT_ERROR = 5;

// The connection id of the pipe link (-1).
constexpr uint32_t NET_PIPE_CONN_ID = 0xFFFFFFFFu;
// A command id meaning "not a player command" (-1).
constexpr uint32_t NET_NO_COMMAND_ID = 0xFFFFFFFFu;

constexpr uint32_t NET_HEADER_SIZE = 21;
// Largest body a receiver accepts; a header announcing more (or nothing) is a
// protocol error and ends the link before anything is allocated.
constexpr uint32_t NET_MAX_BODY = 64u * 1024u;

constexpr uint16_t NET_TCP_PORT = 2586;

class RLEConnBuf;

// Receiver of a manager's or connection's events.
class INetEventSink {
 public:
  virtual ~INetEventSink() = default;
  // message is always NET_EVENT_MSG. For NET_EVENT_MESSAGE, msg is the
  // complete message with one reference that the sink must release, and
  // connId is its source; for the other codes msg is null.
  virtual uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) = 0;
};
