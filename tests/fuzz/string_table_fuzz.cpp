// libs: engine platform
// String-table text: parsed or refused whole, never beyond its bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/misc/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StringTable t;
  t.LoadText("1\tkept\n");
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!t.LoadText(text) && (t.Size() != 1 || t.Get(1) != "kept")) std::abort();
  (void)t.Get(0);
  return 0;
}
