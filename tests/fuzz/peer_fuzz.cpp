// libs: net engine platform
// Whatever arrives: a datagram becomes a message only when it is exactly one
// framed message; a system message is acted on only within its size; a link
// byte stream yields only frames within bounds and decoders never read past
// their payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/dp_server_mgr.h"
#include "net/dp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/peer/peer_wire.h"

namespace peer = plat::peer;

namespace {

class CheckingSink : public INetEventSink {
 public:
  uint32_t OnEvent(uint32_t message, uint32_t code, uint32_t connId, RLEConnBuf* msg) override {
    if (message != NET_EVENT_MSG || msg != nullptr) std::abort();
    if (code != NET_EVENT_CONNECT && code != NET_EVENT_GONE) std::abort();
    if (code == NET_EVENT_CONNECT && (connId == 0 || connId == 0xFFFFFFFFu)) std::abort();
    return 0;
  }
};

void Datagram(const uint8_t* data, size_t size) {
  RLEConnBuf* m = MessageFromDatagram(data, uint32_t(size), 9);
  if (m == nullptr) return;
  const uint32_t n = m->GetDataSize();
  if (size != NET_HEADER_SIZE + n || n == 0 || n > NET_MAX_BODY || m->m_nConnID != 9) std::abort();
  if (std::memcmp(m->Body(), data + NET_HEADER_SIZE, n) != 0) std::abort();
  m->Release();
}

void SystemMessages(const uint8_t* data, size_t size) {
  // Copy exactly size bytes, so that reading past them is caught.
  std::vector<uint8_t> copy(data, data + size);
  CheckingSink sink;
  // A provider we do not have: Init keeps the sink and opens nothing, so no
  // socket per input; the handling of the messages is the same.
  DPServerMgr mgr(peer::Guid{});
  if (mgr.Init(nullptr, &sink, 4) != NET_INIT_FAILED) std::abort();
  // Each 0xFF byte ends one message.
  size_t at = 0;
  while (at <= copy.size()) {
    size_t end = at;
    while (end < copy.size() && copy[end] != 0xFF) ++end;
    std::vector<uint8_t> one(copy.begin() + long(at), copy.begin() + long(end));
    mgr.OnSystemMessage(one.empty() ? nullptr : one.data(), uint32_t(one.size()));
    at = end + 1;
  }
}

void LinkStream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t step = size_t(data[0]) + 1;
  peer::FrameReader reader;
  for (size_t at = 1; at < size; at += step) {
    if (!reader.Push(data + at, std::min(step, size - at))) break;
    uint8_t kind = 0;
    std::vector<uint8_t> p;
    while (reader.Next(&kind, &p)) {
      if (p.size() + 1 > peer::kMaxFrame) std::abort();
      peer::Guid g;
      uint32_t a = 0, b = 0;
      peer::PlayerId id = 0;
      std::string s1, s2;
      std::vector<peer::SessionRecord> sessions;
      peer::JoinReply reply;
      peer::DataFrame d;
      peer::PlayerRecord rec;
      peer::DecodeEnumRequest(p, &g);
      if (peer::DecodeEnumReply(p, &sessions)) {
        for (const auto& s : sessions) {
          if (s.name.size() > peer::kNameMax) std::abort();
        }
      }
      peer::DecodeJoinRequest(p, &g, &a);
      peer::DecodeJoinReply(p, &reply);
      if (peer::DecodeCreatePlayer(p, &a, &s1, &s2) && (s1.size() > peer::kNameMax || s2.size() > peer::kNameMax)) {
        std::abort();
      }
      peer::DecodePlayerCreated(p, &a, &b, &id);
      peer::DecodeId(p, &id);
      if (peer::DecodeData(p, &d) && (d.bytes.empty() || d.bytes.size() > peer::kMaxDatagram)) std::abort();
      if (peer::DecodePlayer(p, &rec) && (rec.id == 0 || rec.id == 0xFFFFFFFFu)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Datagram(data, size);
  LinkStream(data, size);
  SystemMessages(data, size);
  return 0;
}
