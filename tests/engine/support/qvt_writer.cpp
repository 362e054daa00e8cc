/*
 * Builds city files in memory, chunk by chunk, so that a test can choose each byte the reader
 * meets. Raw appends an id, a big-endian length and a body to m_chunks; Packed and Misc both end
 * in Raw, so chunks keep the order of the calls. Bytes puts the form header in front and leaves
 * the writer unchanged.
 */
#include "tests/engine/support/qvt_writer.h"
#include "platform/byte_io.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace citytest {

// id needs at least four characters, as exactly four are copied. No padding follows a body of odd
// length.
QvtWriter& QvtWriter::Raw(const std::string& id, const std::vector<uint8_t>& body) {
  m_chunks.insert(m_chunks.end(), id.begin(), id.begin() + 4);
  bytes::AppendBE32(m_chunks, uint32_t(body.size()));
  m_chunks.insert(m_chunks.end(), body.begin(), body.end());
  return *this;
}

QvtWriter& QvtWriter::Packed(const std::string& id, const std::vector<uint8_t>& data) { return Raw(id, Pack(data)); }

QvtWriter& QvtWriter::Misc(const std::map<int, uint32_t>& values) {
  std::vector<uint8_t> body;
  // Keys outside 0 to 1199 are ignored, and a given key 0 replaces the 290.
  for (int i = 0; i < 1200; ++i) {
    auto it = values.find(i);
    bytes::AppendBE32(body, it != values.end() ? it->second : (i == 0 ? 290u : 0u));
  }
  return Packed("MISC", body);
}

std::vector<uint8_t> QvtWriter::Bytes(int32_t formSizeDelta, const std::string& formType) const {
  std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
  // The size counts the form type and the chunks, not the eight bytes before them. One chunk with
  // a 3-byte body takes 11 bytes, so 15 is stored, or 14 with a delta of -1.
  bytes::AppendBE32(out, uint32_t(int64_t(4 + m_chunks.size()) + formSizeDelta));
  out.insert(out.end(), formType.begin(), formType.begin() + 4);
  out.insert(out.end(), m_chunks.begin(), m_chunks.end());
  return out;
}

std::vector<uint8_t> QvtWriter::Pack(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      // The high bit marks a run: 7 7 7 1 2 packs to 82 07 02 01 02 in hex.
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    size_t start = i;
    size_t n = 0;
    while (i < data.size() && n < 127) {
      // A literal stops where three equal bytes begin. That cannot happen on the first pass, since
      // such a run was taken above, so n is at least 1.
      if (i + 2 < data.size() && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
      ++n;
    }
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(start), data.begin() + long(start + n));
  }
  return out;
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const auto dir = std::filesystem::temp_directory_path() / ("tessalt-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

}  // namespace citytest
