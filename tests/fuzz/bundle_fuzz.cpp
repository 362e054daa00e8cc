// libs: net engine platform
// The command-bundle parser: every input is refused or parsed into records
// that lie inside it, and a parsed bundle written again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/command_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  std::vector<uint8_t> copy(data, data + size);  // exact bounds for the sanitizer
  std::vector<BundleRecord> records;
  NetResult r = ParseCommandBundle(copy.data(), uint32_t(copy.size()), &records);
  if (r != NET_OK) {
    if (!records.empty()) std::abort();
    return 0;
  }
  CommandBundleWriter writer;
  for (const BundleRecord& rec : records) {
    if (rec.body < copy.data() || rec.body + rec.length > copy.data() + copy.size()) std::abort();
    writer.Add(rec.type, rec.id, rec.body, rec.length);
  }
  if (writer.Size() != copy.size() || std::memcmp(writer.Data(), copy.data(), copy.size()) != 0) {
    std::abort();
  }
  return 0;
}
