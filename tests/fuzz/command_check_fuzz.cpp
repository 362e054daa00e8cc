// libs: server net engine platform
// Checks arbitrary bodies of every command type: the check must never read
// outside the body, and whatever passes must be a type the server takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/command_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t type = 100u + data[0] % 50u;
  // A copy of exactly the body, so that any overread is caught.
  std::vector<uint8_t> body(data + 1, data + size);
  const CommandCheck check = CheckCommand(type, body.empty() ? nullptr : body.data(), uint32_t(body.size()));
  if (check.Passed() && MinimumCommandLength(type) == 0) abort();
  // And the same bytes as a bundle body.
  std::vector<uint8_t> bundle(data + 1, data + size);
  CheckCommand(144, bundle.empty() ? nullptr : bundle.data(), uint32_t(bundle.size()));
  return 0;
}
