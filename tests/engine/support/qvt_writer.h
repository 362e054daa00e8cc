// A writer of small single-player city files for the reader's tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace citytest {

class QvtWriter {
 public:
  // A chunk stored as given.
  QvtWriter& Raw(const std::string& id, const std::vector<uint8_t>& body);
  // A chunk whose body is the packed form of data.
  QvtWriter& Packed(const std::string& id, const std::vector<uint8_t>& data);
  // The "MISC" chunk: 1200 big-endian values, version 290 unless given.
  QvtWriter& Misc(const std::map<int, uint32_t>& values);

  // The whole file; formSizeDelta changes the stored form size.
  std::vector<uint8_t> Bytes(int32_t formSizeDelta = 0, const std::string& formType = "QVDH") const;

  // Literal runs of at most 127 bytes, repeats of 3 or more as runs.
  static std::vector<uint8_t> Pack(const std::vector<uint8_t>& data);

 private:
  std::vector<uint8_t> m_chunks;
};

// Writes bytes to a file of this process's own and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace citytest
