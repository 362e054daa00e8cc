#include "engine/save_file.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"

int32_t GetSaveFileType(const char* path) {
  if (path == nullptr) return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  uint8_t word[4];
  int32_t type = 4;
  if (std::fread(word, 1, 4, f) != 4) {
    type = 1;
  } else if (std::memcmp(word, "FORM", 4) == 0) {
    uint8_t size[4];
    if (std::fread(size, 1, 4, f) != 4 || std::fread(word, 1, 4, f) != 4) {
      type = 1;
    } else {
      type = std::memcmp(word, "QVDH", 4) == 0 ? 2 : 4;
    }
  } else if (std::memcmp(word, "QVX ", 4) == 0) {
    type = 3;
  }
  std::fclose(f);
  return type;
}

std::array<uint8_t, kSaveHeaderSize> SaveFileHeader(uint32_t time) {
  std::array<uint8_t, kSaveHeaderSize> h{};
  std::memcpy(h.data(), "QVX ", 4);
  std::memcpy(h.data() + 4, kSaveTitle, sizeof kSaveTitle);
  bytes::StoreLE32(h.data() + 36, kSaveVersion);
  bytes::StoreLE32(h.data() + 40, time);
  return h;
}
