// A message that counts its deletions, to check who frees it and how often.
#pragma once
#include <vector>

#include "net/rle_conn_buf.h"

class TrackedMsg : public RLEConnBuf {
 public:
  TrackedMsg(int* deleted, uint32_t bodySize, uint32_t type = 141) : RLEConnBuf(bodySize), m_deleted(deleted) {
    m_nType = type;
    std::vector<uint8_t> body(bodySize, 0x6D);
    if (bodySize > 0) Append(body.data(), bodySize);
  }
  ~TrackedMsg() override { ++*m_deleted; }

 private:
  int* m_deleted;
};
