// One framed message: the 21-byte header (network byte order) and its body.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "net/net_types.h"
#include "platform/byte_io.h"

// Source of the header's send time; replaceable so that tests fix it.
class MsgClock {
 public:
  virtual ~MsgClock() = default;
  virtual uint32_t Now();
};

class RLEConnBufFactory;

class RLEConnBuf {
 public:
  // An outgoing message with room for capacity body bytes.
  explicit RLEConnBuf(uint32_t capacity, std::shared_ptr<MsgClock> clock = nullptr);
  // An incoming message for 21 received header bytes; the body block is sized
  // for the announced length (callers check the length first).
  RLEConnBuf(const uint8_t* header, std::shared_ptr<MsgClock> clock);
  RLEConnBuf(const RLEConnBuf&) = delete;
  RLEConnBuf& operator=(const RLEConnBuf&) = delete;

  virtual uint32_t GetDataSize() const { return m_nLength; }
  virtual uint32_t GetExpectedLength() const { return m_nLength; }
  virtual NetResult ParseHeader(const uint8_t* header);
  // part 0: the header (built now, with a fresh send time); else the body.
  virtual NetResult GetPacket(const uint8_t** data, uint32_t* length, uint32_t part);
  virtual NetResult Append(const void* data, uint32_t n);
  // Copies the next n body bytes; 0 (and nothing copied) when fewer remain.
  virtual uint32_t Read(void* dest, uint32_t n);

  NetResult IncreaseBufferSize(uint32_t needed);

  void AddRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the message.
  void Release();
  int32_t RefCount() const { return m_nRefCount.load(std::memory_order_acquire); }

  // The body block, for the connection that fills an incoming message.
  uint8_t* BodyBlock() { return m_pData; }
  uint32_t Capacity() const { return m_nCapacity; }
  uint32_t TimeStamp() const { return m_nTimeStamp; }
  const uint8_t* Body() const { return m_pData; }

  uint32_t m_nType = 0;
  uint32_t m_nID = NET_NO_COMMAND_ID;
  // Outgoing: destination; incoming: source.
  uint32_t m_nConnID = 0;

 protected:
  virtual ~RLEConnBuf();
  friend class RLEConnBufFactory;

 private:
  void AllocBuffers(uint32_t capacity);

  uint8_t* m_pData = nullptr;
  std::array<uint8_t, NET_HEADER_SIZE> m_pHeader{};
  uint32_t m_nTimeStamp = 0;
  uint32_t m_nLength = 0;
  uint32_t m_nReadPos = 0;
  uint32_t m_nCapacity = 0;
  std::atomic<int32_t> m_nRefCount{1};
  std::shared_ptr<MsgClock> m_pClock;
};

class RLEConnBufFactory {
 public:
  RLEConnBufFactory();
  ~RLEConnBufFactory();
  RLEConnBufFactory(const RLEConnBufFactory&) = delete;
  RLEConnBufFactory& operator=(const RLEConnBufFactory&) = delete;

  // The second value exists for the client's callers and is not used.
  RLEConnBuf* NewMessage(uint32_t capacity, uint32_t unused = 0);
  // Null when the header announces an empty body or more than NET_MAX_BODY.
  RLEConnBuf* NewFromHeader(const uint8_t* header);
  // Takes ownership of clock; null keeps the current one. Messages made
  // earlier keep the clock they were made with.
  void SetClock(MsgClock* clock);
  static uint32_t DeleteMessage(RLEConnBuf* msg);

 private:
  std::shared_ptr<MsgClock> m_pClock;
};

// The program's factory: received messages and relayed copies come from it.
RLEConnBufFactory& GlobalMessageFactory();


