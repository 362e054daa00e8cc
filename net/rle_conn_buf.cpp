/*
 * Builds, parses and stores reference-counted messages made of a fixed header and a body. An
 * outgoing message grows through Append and is handed out by GetPacket in two parts; an incoming
 * one takes its length from the received header and is consumed by Read. A message starts with one
 * reference, and the last Release deletes it. The factory shares its clock with the messages it
 * makes, so the clock lives as long as one of them holds it.
 */
#include "net/rle_conn_buf.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/clock.h"
#include "platform/byte_io.h"

uint32_t MsgClock::Now() { return plat::MilliClock(); }

namespace {
MsgClock& DefaultClock() {
  static MsgClock clock;
  return clock;
}
}  // namespace

RLEConnBuf::RLEConnBuf(uint32_t capacity, std::shared_ptr<MsgClock> clock) : m_pClock(std::move(clock)) {
  AllocBuffers(capacity);
}

RLEConnBuf::RLEConnBuf(const uint8_t* header, std::shared_ptr<MsgClock> clock)
    : m_pClock(std::move(clock)) {
  // Parsing comes first because it sets m_nLength, which sizes the block.
  ParseHeader(header);
  AllocBuffers(m_nLength);
}

RLEConnBuf::~RLEConnBuf() { std::free(m_pData); }

void RLEConnBuf::AllocBuffers(uint32_t capacity) {
  // Zero capacity leaves m_pData null; the first Append can still grow it, since realloc of null
  // allocates.
  if (capacity == 0) return;
  m_pData = static_cast<uint8_t*>(std::malloc(capacity));
  if (m_pData == nullptr) plat::OutOfMemory();
  m_nCapacity = capacity;
}

NetResult RLEConnBuf::ParseHeader(const uint8_t* header) {
  if (header == nullptr) return NET_BAD_ARG;
  m_nType = bytes::LoadBE32(header + 1);
  m_nLength = bytes::LoadBE32(header + 5);
  m_nTimeStamp = bytes::LoadBE32(header + 9);
  m_nID = bytes::LoadBE32(header + 13);
  return NET_OK;
}

NetResult RLEConnBuf::GetPacket(const uint8_t** data, uint32_t* length, uint32_t part) {
  if (data == nullptr || length == nullptr) return NET_BAD_ARG;
  if (part == 0) {
    // Byte 0 is zero, then come big-endian type at 1, length at 5, time at 9 and id at 13, with
    // bytes 17 to 20 zero. The pointer handed out is into this object, so it is valid only while
    // the message lives.
    m_pHeader[0] = 0;
    bytes::StoreBE32(&m_pHeader[1], m_nType);
    bytes::StoreBE32(&m_pHeader[5], m_nLength);
    m_nTimeStamp = (m_pClock ? m_pClock.get() : &DefaultClock())->Now();
    bytes::StoreBE32(&m_pHeader[9], m_nTimeStamp);
    bytes::StoreBE32(&m_pHeader[13], m_nID);
    std::memset(&m_pHeader[17], 0, 4);
    *data = m_pHeader.data();
    *length = NET_HEADER_SIZE;
    return NET_OK;
  }
  if (m_pData == nullptr || m_nLength == 0) return NET_BAD_ARG;
  *data = m_pData;
  *length = m_nLength;
  return NET_OK;
}

NetResult RLEConnBuf::IncreaseBufferSize(uint32_t needed) {
  if (m_nCapacity > needed) return NET_OK;
  // Grows in steps of 256: capacity 100 and needed 700 give 100 + 256 * (600 / 256 + 1) = 868. The
  // 64-bit sum lets an oversized result be refused instead of wrapping, and after a failed realloc
  // the old block stays valid.
  uint64_t grown = uint64_t(m_nCapacity) + 256u * (uint64_t(needed - m_nCapacity) / 256u + 1u);
  void* block = grown > 0xFFFFFFFFu ? nullptr : std::realloc(m_pData, size_t(grown));
  if (block == nullptr) {
    NetTrace("RLEConnBuf::IncreaseBufferSize Error: Error while reallocing data.\n");
    return NET_NO_MEMORY;
  }
  m_pData = static_cast<uint8_t*>(block);
  m_nCapacity = uint32_t(grown);
  return NET_OK;
}

NetResult RLEConnBuf::Append(const void* data, uint32_t n) {
  if (data == nullptr || n == 0) return NET_BAD_ARG;
  uint64_t length = uint64_t(m_nLength) + n;
  if (length > 0xFFFFFFFFu) return NET_NO_MEMORY;
  if (m_nCapacity < length) {
    NetResult r = IncreaseBufferSize(uint32_t(length));
    if (r != NET_OK) return r;
  }
  std::memcpy(m_pData + m_nLength, data, n);
  m_nLength = uint32_t(length);
  return NET_OK;
}

uint32_t RLEConnBuf::Read(void* dest, uint32_t n) {
  // All or nothing: with 10 body bytes and the position at 8, asking for 4 returns 0 and the
  // position stays at 8.
  if (dest == nullptr || uint64_t(m_nReadPos) + n > m_nLength || n == 0) return 0;
  std::memcpy(dest, m_pData + m_nReadPos, n);
  m_nReadPos += n;
  return n;
}

void RLEConnBuf::Release() {
  // fetch_sub returns the old value, so 1 marks the last holder; acquire-release ordering makes
  // the other holders' writes visible before the delete.
  if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) RLEConnBufFactory::DeleteMessage(this);
}

RLEConnBufFactory::RLEConnBufFactory() : m_pClock(std::make_shared<MsgClock>()) {}
RLEConnBufFactory::~RLEConnBufFactory() = default;

RLEConnBuf* RLEConnBufFactory::NewMessage(uint32_t capacity, uint32_t) {
  return new (std::nothrow) RLEConnBuf(capacity, m_pClock);
}

RLEConnBuf* RLEConnBufFactory::NewFromHeader(const uint8_t* header) {
  if (header == nullptr) return nullptr;
  uint32_t length = bytes::LoadBE32(header + 5);
  // Checked before construction, because the constructor allocates whatever length the header
  // announces.
  if (length == 0 || length > NET_MAX_BODY) return nullptr;
  return new (std::nothrow) RLEConnBuf(header, m_pClock);
}

void RLEConnBufFactory::SetClock(MsgClock* clock) {
  if (clock == nullptr) return;
  m_pClock.reset(clock);
}

uint32_t RLEConnBufFactory::DeleteMessage(RLEConnBuf* msg) {
  delete msg;
  return 1;
}

RLEConnBufFactory& GlobalMessageFactory() {
  static RLEConnBufFactory factory;
  return factory;
}
