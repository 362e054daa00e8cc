/*
 * Converts between the wire bytes of a command bundle and its records. The parser fills a local
 * vector and hands it over only once the whole body has passed, so a caller sees either every
 * record or none. The writer rewrites the count at the front on each Add, so its bytes form a
 * complete bundle at any moment.
 */
#include "net/command_bundle.h"

#include <cstddef>
#include <utility>

#include "net/message_types.h"

namespace {
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

NetResult ParseCommandBundle(const uint8_t* body, uint32_t length, std::vector<BundleRecord>* records) {
  if (records == nullptr) return NET_BAD_ARG;
  records->clear();
  if (body == nullptr || length < 4) return NET_BAD_ARG;
  uint32_t count = Get32(body);
  // Every record needs 12 bytes at least: a larger count cannot be right.
  if (count > (length - 4) / 12) return NET_BAD_ARG;
  std::vector<BundleRecord> found;
  found.reserve(count);
  uint32_t pos = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // Compares by subtraction because pos never exceeds length here, while pos + 12 could wrap
    // near the top of 32 bits.
    if (length - pos < 12) return NET_BAD_ARG;
    BundleRecord r;
    r.type = Get32(body + pos);
    r.id = Get32(body + pos + 4);
    r.length = Get32(body + pos + 8);
    pos += 12;
    // With length 20 and one record, pos is 16 here, so r.length may be at most 4.
    if (r.type >= uint32_t(LAST_VALID_OPCODE) || r.length > length - pos) return NET_BAD_ARG;
    r.body = body + pos;
    pos += r.length;
    found.push_back(r);
  }
  if (pos != length) return NET_BAD_ARG;
  *records = std::move(found);
  return NET_OK;
}

CommandBundleWriter::CommandBundleWriter() { Clear(); }

void CommandBundleWriter::Clear() {
  // Reserves the four count bytes; left at zero they already make a valid bundle of no records.
  m_bytes.assign(4, 0);
  m_nCount = 0;
}

void CommandBundleWriter::Put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
}

void CommandBundleWriter::Add(uint32_t type, uint32_t id, const uint8_t* body, uint32_t length) {
  Put32(type);
  Put32(id);
  Put32(body != nullptr ? length : 0);
  if (body != nullptr) m_bytes.insert(m_bytes.end(), body, body + length);
  ++m_nCount;
  for (int i = 0; i < 4; ++i) m_bytes[size_t(i)] = uint8_t(m_nCount >> (8 * i));
}
