// The body of a command bundle (type 144): a u32 count, then per record a u32
// type, a u32 command id, a u32 length L and L body bytes (little-endian).
#pragma once
#include <cstdint>
#include <vector>

#include "net/net_types.h"

struct BundleRecord {
  uint32_t type = 0;
  uint32_t id = 0;
  uint32_t length = 0;
  const uint8_t* body = nullptr;  // points into the parsed bundle
};

// NET_OK with every record when the bundle is well formed: the count matches
// the records, each record lies inside the body, each type is a valid opcode
// and nothing follows the last record. NET_BAD_ARG otherwise (no records).
NetResult ParseCommandBundle(const uint8_t* body, uint32_t length, std::vector<BundleRecord>* records);

class CommandBundleWriter {
 public:
  CommandBundleWriter();
  void Add(uint32_t type, uint32_t id, const uint8_t* body, uint32_t length);
  uint32_t Count() const { return m_nCount; }
  uint32_t Size() const { return uint32_t(m_bytes.size()); }
  const uint8_t* Data() const { return m_bytes.data(); }
  void Clear();

 private:
  void Put32(uint32_t v);
  std::vector<uint8_t> m_bytes;
  uint32_t m_nCount = 0;
};
