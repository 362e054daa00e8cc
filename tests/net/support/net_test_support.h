// Test helpers: a poll-driven NetWatcher, a sink that records, a TCP peer.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/net_types.h"
#include "net/net_watcher.h"
#include "net/rle_conn_buf.h"
#include "net/server_mgr.h"

// Serves the watched descriptors with poll, one pass per Pump.
class PollWatcher : public NetWatcher {
 public:
  bool Watch(int fd, uint32_t events, Handler handler) override;
  bool Modify(int fd, uint32_t events) override;
  void Unwatch(int fd) override;
  // One pass: waits at most timeoutMs; true when a handler ran.
  bool Pump(int timeoutMs);
  // Pumps until done() or until maxPasses passes of timeoutMs found nothing.
  bool PumpUntil(const std::function<bool()>& done, int maxIdlePasses = 200, int timeoutMs = 10);
  size_t Watched() const { return m_fds.size(); }
  uint32_t EventsOf(int fd) const;
  // Refuses the next Watch call (as a failed event selection would).
  bool refuseNextWatch = false;

 private:
  struct Entry {
    uint32_t events;
    Handler handler;
  };
  std::map<int, Entry> m_fds;
};

struct RecordedEvent {
  uint32_t code;
  uint32_t connId;
  uint32_t type = 0;
  uint32_t cmdId = 0;
  std::vector<uint8_t> body;
};

class RecordingSink : public INetEventSink {
 public:
  uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) override;
  std::vector<RecordedEvent> events;
  size_t Count(uint32_t code) const;
  std::vector<RecordedEvent> Messages() const;
  uint32_t badFirstArgument = 0;
};

// The 21 header bytes of a message as a peer would send them.
std::vector<uint8_t> HeaderBytes(uint32_t type, uint32_t length, uint32_t cmdId = 0xFFFFFFFFu,
                                 uint32_t sendTime = 0);
// Header and body.
std::vector<uint8_t> Frame(uint32_t type, const std::vector<uint8_t>& body, uint32_t cmdId = 0xFFFFFFFFu);
// A new outgoing message of the global factory with the given body.
RLEConnBuf* MakeMessage(uint32_t type, const std::vector<uint8_t>& body);
std::vector<uint8_t> Bytes(const std::string& text);

// A blocking TCP client on 127.0.0.1.
class TcpPeer {
 public:
  explicit TcpPeer(uint16_t port, int receiveBuffer = 0);
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;
  bool Connected() const { return m_fd >= 0; }
  bool Write(const std::vector<uint8_t>& bytes);
  // Reads one whole message (header parsed); false on end of stream or timeout.
  bool ReadMessage(uint32_t* type, std::vector<uint8_t>* body, int timeoutMs = 5000);
  // True when the server has closed the link (end of stream or reset).
  bool SeesClosed(int timeoutMs = 5000);
  // Closes with a reset instead of an orderly end.
  void Reset();
  void Close();
  int Fd() const { return m_fd; }

 private:
  bool ReadExact(uint8_t* dst, size_t n, int timeoutMs);
  int m_fd = -1;
};

// Records what it is asked to send and releases it, as a real manager would.
class FakeMgr : public ServerMgr {
 public:
  NetResult Init(NetWatcher*, INetEventSink*, uint32_t) override { return NET_OK; }
  void OnNetEvent(uint32_t, uint32_t) override {}
  NetResult SendMsg(uint32_t connId, RLEConnBuf* msg) override {
    std::vector<uint8_t> body(msg->GetDataSize());
    msg->Read(body.data(), uint32_t(body.size()));
    sent.push_back({connId, msg->m_nType, body});
    msg->Release();
    return NET_OK;
  }
  uint32_t GetConnectionType() const override { return 5; }
  struct Sent {
    uint32_t connId;
    uint32_t type;
    std::vector<uint8_t> body;
  };
  std::vector<Sent> sent;
};

// A chat line body: sender, addressee (-1 all), the text with its zero.
std::vector<uint8_t> ChatBody(int32_t sender, int32_t addressee, const char* text);
