/*
 * Builds a tileset file in memory. The Add methods turn each entry into finished bytes at once,
 * and Bytes wraps them, in the order they were added, into the tile chunk and the outer file
 * header. Bytes changes nothing, so more entries can be added after it and it can be called again.
 */
#include "client/view/mif_writer.h"
#include "platform/byte_io.h"

namespace {
// Copies exactly four characters without a terminator, so t must have at least four.
void Tag(std::vector<uint8_t>& v, const char* t) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(t[i]));
}
}  // namespace

// Replaces any earlier text; an empty text leaves the INFO chunk out.
void CMifWriter::AddInfo(const std::string& text) { m_info.assign(text.begin(), text.end()); }

void CMifWriter::AddRawEntry(const char tag[4], const std::vector<uint8_t>& body) {
  std::vector<uint8_t> e;
  Tag(e, tag);
  // The length counts the body alone, not the tag and length before it.
  bytes::AppendBE32(e, static_cast<uint32_t>(body.size()));
  e.insert(e.end(), body.begin(), body.end());
  m_entries.push_back(std::move(e));
}

void CMifWriter::AddShape(uint16_t sprite, uint16_t width, uint16_t height, const std::vector<uint8_t>& shape) {
  std::vector<uint8_t> b;
  bytes::AppendBE16(b, sprite);
  bytes::AppendBE16(b, width);
  bytes::AppendBE16(b, height);
  bytes::AppendBE32(b, static_cast<uint32_t>(shape.size()));
  b.insert(b.end(), shape.begin(), shape.end());
  AddRawEntry("SHAP", b);
}

void CMifWriter::AddName(uint16_t buildingId, const std::string& name) {
  std::vector<uint8_t> b;
  bytes::AppendBE16(b, buildingId);
  bytes::AppendBE16(b, static_cast<uint32_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  AddRawEntry("NAME", b);
}

std::vector<uint8_t> CMifWriter::Bytes() const {
  std::vector<uint8_t> body;
  Tag(body, "TSAL");
  if (!m_info.empty()) {
    Tag(body, "INFO");
    bytes::AppendBE32(body, static_cast<uint32_t>(m_info.size()));
    body.insert(body.end(), m_info.begin(), m_info.end());
  }
  std::vector<uint8_t> tile;
  // The entry count is part of the chunk's length. One NAME entry with a three-letter name has a
  // body of 2 + 2 + 3 = 7 bytes and takes 15 with its header, so the TILE length is 17.
  bytes::AppendBE16(tile, static_cast<uint32_t>(m_entries.size()));
  for (const auto& e : m_entries) tile.insert(tile.end(), e.begin(), e.end());
  Tag(body, "TILE");
  bytes::AppendBE32(body, static_cast<uint32_t>(tile.size()));
  body.insert(body.end(), tile.begin(), tile.end());
  std::vector<uint8_t> out;
  Tag(out, "MIFF");
  bytes::AppendBE32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
