// libs: net engine platform
// The receive state machine: any byte stream, cut into reads of any size,
// yields only whole, well-framed messages, and stops at a bad header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/message_assembler.h"
#include "net/rle_conn_buf.h"

namespace {

// The first byte of each step picks the read size (0 stands for would-block).
class FuzzSource : public ByteSource {
 public:
  FuzzSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  Outcome ReadSome(uint8_t* dest, size_t n, size_t* got) override {
    if (m_pos >= m_size) return Outcome::End;
    size_t step = m_data[m_pos++];
    if (step == 0) return Outcome::WouldBlock;
    size_t left = m_size - m_pos;
    size_t take = step < n ? step : n;
    if (take > left) take = left;
    if (take == 0) return Outcome::End;
    std::memcpy(dest, m_data + m_pos, take);
    m_pos += take;
    *got = take;
    return Outcome::Data;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

class CheckingSink : public INetEventSink {
 public:
  uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) override {
    if (message != NET_EVENT_MSG || code != NET_EVENT_MESSAGE || msg == nullptr || connId != 7 ||
        msg->m_nConnID != 7) {
      std::abort();
    }
    uint32_t n = msg->GetDataSize();
    if (n == 0 || n > NET_MAX_BODY) std::abort();
    std::vector<uint8_t> body(n);
    if (msg->Read(body.data(), n) != n) std::abort();
    msg->Release();
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSource source(data, size);
  CheckingSink sink;
  MessageAssembler assembler;
  for (int round = 0; round < 64; ++round) {
    uint32_t delivered = 0;
    MessageAssembler::Status s = assembler.Receive(source, 7, &sink, round % 3, &delivered);
    if (s == MessageAssembler::Status::End || s == MessageAssembler::Status::ProtocolError ||
        s == MessageAssembler::Status::ReadError) {
      break;
    }
  }
  return 0;
}
