/*
 * Turns peer-session messages into little-endian bytes and back, and cuts a link's byte stream
 * into frames. An encoder fills a Writer and returns the payload, which EncodeFrame prefixes with
 * length and kind. On the receiving side Push buffers and checks raw bytes, Next hands out one
 * kind and payload at a time, and the matching decoder reads that through a Reader. Payload
 * decoders accept only an exact fit, whereas ReadSystemMessage takes shortened messages. Each
 * layout exists twice, as a put and a get sequence, and both must change together.
 */
#include "platform/peer/peer_wire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace plat::peer {
namespace {

// Appends fields without padding, so the order of calls in an encoder is the wire layout.
class Writer {
 public:
  void U32(uint32_t v) {
    // Shifting keeps the bytes independent of the machine's own order: 0x8A500006 goes out as 06
    // 00 50 8A.
    for (int i = 0; i < 4; ++i) m_out.push_back(uint8_t(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    m_out.push_back(uint8_t(v));
    m_out.push_back(uint8_t(v >> 8));
  }
  void Id(const Guid& g) {
    U32(g.data1);
    U16(g.data2);
    U16(g.data3);
    m_out.insert(m_out.end(), g.data4, g.data4 + 8);
  }
  // A fixed field, cut to kNameMax and zero-filled.
  void Name(const std::string& s) {
    size_t n = std::min<size_t>(s.size(), kNameMax);
    size_t nul = std::min(std::strlen(s.c_str()), n);  // nothing after an embedded zero
    m_out.insert(m_out.end(), s.begin(), s.begin() + long(nul));
    // At most 31 characters precede this fill, so at least one zero follows them, which
    // Reader::Name insists on.
    m_out.insert(m_out.end(), kNameField - nul, 0);
  }
  void Bytes(const void* data, uint32_t n) {
    if (data == nullptr || n == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + n);
  }
  std::vector<uint8_t> Take() { return std::move(m_out); }

 private:
  std::vector<uint8_t> m_out;
};

// A cursor over bytes it does not own; they must outlive it. Each read checks m_left before
// touching m_p. A failed Id or record may already have consumed and stored some fields, so a
// decoder gives up at the first false.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
  explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
  bool U32(uint32_t* v) {
    if (m_left < 4) return false;
    *v = uint32_t(m_p[0]) | (uint32_t(m_p[1]) << 8) | (uint32_t(m_p[2]) << 16) | (uint32_t(m_p[3]) << 24);
    Skip(4);
    return true;
  }
  bool U16(uint16_t* v) {
    if (m_left < 2) return false;
    *v = uint16_t(m_p[0] | (m_p[1] << 8));
    Skip(2);
    return true;
  }
  bool Id(Guid* g) {
    if (!U32(&g->data1) || !U16(&g->data2) || !U16(&g->data3) || m_left < 8) return false;
    std::memcpy(g->data4, m_p, 8);
    Skip(8);
    return true;
  }
  // The field must hold its terminating zero.
  bool Name(std::string* s) {
    if (m_left < kNameField) return false;
    // The search stays inside the field, so a name without a zero cannot run on into the next one.
    // Bytes after the zero are ignored.
    const void* nul = std::memchr(m_p, 0, kNameField);
    if (nul == nullptr) return false;
    s->assign(reinterpret_cast<const char*>(m_p), static_cast<const uint8_t*>(nul) - m_p);
    Skip(kNameField);
    return true;
  }
  void Rest(std::vector<uint8_t>* out) {
    out->assign(m_p, m_p + m_left);
    Skip(m_left);
  }
  bool Done() const { return m_left == 0; }
  size_t Left() const { return m_left; }

 private:
  // Does no check itself: the caller has already made sure that n is at most m_left.
  void Skip(size_t n) {
    m_p += n;
    m_left -= n;
  }
  const uint8_t* m_p;
  size_t m_left;
};

void PutSession(Writer& w, const SessionRecord& s) {
  w.Id(s.application);
  w.U32(s.sessionId);
  w.U32(s.maxPlayers);
  w.U32(s.currentPlayers);
  w.Name(s.name);
}

bool GetSession(Reader& r, SessionRecord* s) {
  // && runs left to right and stops at the first failure, so this chain is the field order of
  // PutSession.
  return r.Id(&s->application) && r.U32(&s->sessionId) && r.U32(&s->maxPlayers) &&
         r.U32(&s->currentPlayers) && r.Name(&s->name);
}

void PutPlayer(Writer& w, const PlayerRecord& p) {
  w.U32(p.id);
  w.Name(p.friendlyName);
  w.Name(p.formalName);
}

// Player ids 0 (the system) and -1 are never handed out.
bool GetPlayer(Reader& r, PlayerRecord* p) {
  return r.U32(&p->id) && p->id != kSystemPlayer && p->id != 0xFFFFFFFFu && r.Name(&p->friendlyName) &&
         r.Name(&p->formalName);
}

// 60 and 68 bytes. The list decoders compare counts with these, so they must follow any change to
// the records.
constexpr size_t kSessionRecordSize = 16 + 12 + kNameField;
constexpr size_t kPlayerRecordSize = 4 + 2 * kNameField;

}  // namespace

bool FrameReader::Push(const uint8_t* data, size_t n) {
  if (m_broken) return false;
  // Everything was handed out, so the buffer restarts without moving any bytes.
  if (m_pos > 0 && m_pos == m_buf.size()) {
    m_buf.clear();
    m_pos = 0;
  }
  m_buf.insert(m_buf.end(), data, data + n);
  // Check every complete length now, so a bad one ends the link at once.
  size_t at = m_pos;
  // m_pos is always at the start of a frame, so the walk goes from length to length. With 10 bytes
  // buffered and a first length of 3, at becomes 7 and the 3 bytes left wait for more.
  while (m_buf.size() - at >= 4) {
    uint32_t len = 0;
    Reader r(m_buf.data() + at, 4);
    r.U32(&len);
    // The length includes the kind byte, so 0 would leave Next no kind to read.
    if (len == 0 || len > kMaxFrame) {
      m_broken = true;
      return false;
    }
    if (m_buf.size() - at - 4 < len) break;
    at += 4 + len;
  }
  return true;
}

// Needs no range check of its own, as Push has checked each complete length. Once the link is
// broken, even whole frames still buffered are withheld.
bool FrameReader::Next(uint8_t* kind, std::vector<uint8_t>* payload) {
  if (m_broken || m_buf.size() - m_pos < 4) return false;
  uint32_t len = 0;
  Reader r(m_buf.data() + m_pos, 4);
  r.U32(&len);
  if (m_buf.size() - m_pos - 4 < len) return false;
  const uint8_t* f = m_buf.data() + m_pos + 4;
  *kind = f[0];
  payload->assign(f + 1, f + len);
  m_pos += 4 + len;
  // Erases only when the used part is over 64 KiB and over half the buffer, so fewer bytes move
  // than were consumed: at m_pos 70000 of 100000, 30000 move. The payload must be copied before
  // this, since f points into the buffer.
  if (m_pos > 64 * 1024 && m_pos * 2 > m_buf.size()) {
    m_buf.erase(m_buf.begin(), m_buf.begin() + long(m_pos));
    m_pos = 0;
  }
  return true;
}

std::vector<uint8_t> EncodeFrame(FrameKind kind, const std::vector<uint8_t>& payload) {
  Writer w;
  // One more for the kind byte: a 12-byte payload gets length 13 and makes a 17-byte frame. The
  // size is not compared with kMaxFrame here, so callers must stay within it.
  w.U32(uint32_t(payload.size() + 1));
  std::vector<uint8_t> out = w.Take();
  out.push_back(uint8_t(kind));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> EncodeEnumRequest(const Guid& application) {
  Writer w;
  w.Id(application);
  return w.Take();
}

std::vector<uint8_t> EncodeEnumReply(const std::vector<SessionRecord>& sessions) {
  Writer w;
  w.U32(uint32_t(sessions.size()));
  for (const auto& s : sessions) PutSession(w, s);
  return w.Take();
}

std::vector<uint8_t> EncodeJoinRequest(const Guid& application, uint32_t sessionId) {
  Writer w;
  w.Id(application);
  w.U32(sessionId);
  return w.Take();
}

std::vector<uint8_t> EncodeJoinReply(const JoinReply& reply) {
  Writer w;
  w.U32(reply.status);
  // Written whatever the status is, because DecodeJoinReply expects the record in every reply.
  PutSession(w, reply.session);
  w.U32(uint32_t(reply.players.size()));
  for (const auto& p : reply.players) PutPlayer(w, p);
  return w.Take();
}

std::vector<uint8_t> EncodeCreatePlayer(uint32_t tag, const std::string& friendlyName,
                                        const std::string& formalName) {
  Writer w;
  w.U32(tag);
  w.Name(friendlyName);
  w.Name(formalName);
  return w.Take();
}

std::vector<uint8_t> EncodePlayerCreated(uint32_t tag, uint32_t status, PlayerId id) {
  Writer w;
  w.U32(tag);
  w.U32(status);
  w.U32(id);
  return w.Take();
}

std::vector<uint8_t> EncodeId(PlayerId id) {
  Writer w;
  w.U32(id);
  return w.Take();
}

std::vector<uint8_t> EncodeData(PlayerId from, PlayerId to, uint32_t flags, const void* data, uint32_t size) {
  Writer w;
  w.U32(from);
  w.U32(to);
  w.U32(flags);
  w.Bytes(data, size);
  return w.Take();
}

std::vector<uint8_t> EncodePlayer(const PlayerRecord& player) {
  Writer w;
  PutPlayer(w, player);
  return w.Take();
}

bool DecodeEnumRequest(const std::vector<uint8_t>& p, Guid* application) {
  Reader r(p);
  return r.Id(application) && r.Done();
}

bool DecodeEnumReply(const std::vector<uint8_t>& p, std::vector<SessionRecord>* sessions) {
  Reader r(p);
  uint32_t n = 0;
  // The count must match the bytes present before any record is built: 2 sessions need exactly 120
  // bytes left.
  if (!r.U32(&n) || r.Left() != size_t(n) * kSessionRecordSize) return false;
  sessions->clear();
  for (uint32_t i = 0; i < n; ++i) {
    SessionRecord s;
    if (!GetSession(r, &s)) return false;
    sessions->push_back(std::move(s));
  }
  return r.Done();
}

bool DecodeJoinRequest(const std::vector<uint8_t>& p, Guid* application, uint32_t* sessionId) {
  Reader r(p);
  return r.Id(application) && r.U32(sessionId) && r.Done();
}

bool DecodeJoinReply(const std::vector<uint8_t>& p, JoinReply* reply) {
  Reader r(p);
  uint32_t n = 0;
  if (!r.U32(&reply->status) || !GetSession(r, &reply->session) || !r.U32(&n)) return false;
  if (r.Left() != size_t(n) * kPlayerRecordSize) return false;
  reply->players.clear();
  for (uint32_t i = 0; i < n; ++i) {
    PlayerRecord pl;
    // One player with a reserved id fails the whole reply; the players read before it stay in the
    // output, which counts only on true.
    if (!GetPlayer(r, &pl)) return false;
    reply->players.push_back(std::move(pl));
  }
  return r.Done();
}

bool DecodeCreatePlayer(const std::vector<uint8_t>& p, uint32_t* tag, std::string* friendlyName,
                        std::string* formalName) {
  Reader r(p);
  return r.U32(tag) && r.Name(friendlyName) && r.Name(formalName) && r.Done();
}

bool DecodePlayerCreated(const std::vector<uint8_t>& p, uint32_t* tag, uint32_t* status, PlayerId* id) {
  Reader r(p);
  return r.U32(tag) && r.U32(status) && r.U32(id) && r.Done();
}

// Unlike GetPlayer, this lets ids 0 and 0xFFFFFFFF through; true says only that the payload was
// four bytes.
bool DecodeId(const std::vector<uint8_t>& p, PlayerId* id) {
  Reader r(p);
  return r.U32(id) && r.Done();
}

bool DecodeData(const std::vector<uint8_t>& p, DataFrame* frame) {
  Reader r(p);
  if (!r.U32(&frame->from) || !r.U32(&frame->to) || !r.U32(&frame->flags)) return false;
  // The frame limit alone would admit 131136 - 13 = 131123 data bytes, 51 over kMaxDatagram, so
  // the size is checked again. Empty datagrams are refused.
  if (r.Left() == 0 || r.Left() > kMaxDatagram) return false;
  r.Rest(&frame->bytes);
  return true;
}

bool DecodePlayer(const std::vector<uint8_t>& p, PlayerRecord* player) {
  Reader r(p);
  return GetPlayer(r, player) && r.Done();
}

std::vector<uint8_t> EncodeAddedMessage(const PlayerRecord& player) {
  Writer w;
  w.U32(kSysPlayerAdded);
  // Kind 1, a player. The whole message comes to kAddedMessageSize, 76 bytes.
  w.U32(1);
  w.U32(player.id);
  w.Name(player.friendlyName);
  w.Name(player.formalName);
  return w.Take();
}

std::vector<uint8_t> EncodeDeletedMessage(PlayerId id) {
  Writer w;
  w.U32(kSysPlayerDeleted);
  w.U32(id);
  return w.Take();
}

std::vector<uint8_t> EncodeLostMessage() {
  Writer w;
  w.U32(kSysSessionLost);
  return w.Take();
}

bool ReadSystemMessage(const void* data, uint32_t size, SystemMessage* out) {
  *out = SystemMessage{};
  if (data == nullptr) return false;
  Reader r(static_cast<const uint8_t*>(data), size);
  if (!r.U32(&out->type)) return false;
  // Missing fields only leave their flags false: an added message cut to 8 bytes gives a kind but
  // no player. Names are not read, and other types yield just the type.
  if (out->type == kSysPlayerAdded) {
    out->hasKind = r.U32(&out->kind);
    out->hasPlayer = out->hasKind && r.U32(&out->player);
  } else if (out->type == kSysPlayerDeleted) {
    out->hasPlayer = r.U32(&out->player);
  }
  return true;
}

bool ParseGuid(const std::string& text, Guid* out) {
  std::string t = text;
  // Braces go only as a pair; a single one leaves 37 characters, which the next check refuses.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Checking every character first means stoul below cannot throw or accept a sign or blank. The
    // cast is needed because isxdigit is undefined for negative char values.
    if (dash ? t[i] != '-' : !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
  }
  auto hex = [&](size_t at, size_t n) { return uint32_t(std::stoul(t.substr(at, n), nullptr, 16)); };
  Guid g;
  g.data1 = hex(0, 8);
  g.data2 = uint16_t(hex(9, 4));
  g.data3 = uint16_t(hex(14, 4));
  g.data4[0] = uint8_t(hex(19, 2));
  g.data4[1] = uint8_t(hex(21, 2));
  // The last group starts at 24, two digits a byte: in 0F2C8B7D4E11, i = 1 reads position 26,
  // giving 0x2C for data4[3].
  for (int i = 0; i < 6; ++i) g.data4[2 + i] = uint8_t(hex(24 + 2 * size_t(i), 2));
  *out = g;
  return true;
}

std::string GuidText(const Guid& g) {
  char buf[40];
  // Zero-padded widths keep the text at 36 characters, so it fits buf with its terminator and
  // ParseGuid can read it back.
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

}  // namespace plat::peer
