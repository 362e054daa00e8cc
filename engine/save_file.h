// What both programs know of a game file before they read it.
#pragma once
#include <array>
#include <cstdint>

// The probe of a game file: 0 cannot open, 1 too short, 2 single-player city
// file (IFF "FORM" of type "QVDH"), 3 network save ("QVX "), 4 anything else.
// The file is opened read-only.
int32_t GetSaveFileType(const char* path);

// "QVX " header, the title, version and time: the first 44 bytes of a save.
constexpr uint32_t kSaveHeaderSize = 44;

// The title every save carries, and the version of the game in it.
inline constexpr char kSaveTitle[] = "Tessalt Network Edition";
constexpr uint32_t kSaveVersion = 10042;

// A save's header: "QVX ", the title zero-padded to 32 bytes, the version and
// the save time (seconds since 1970, 32 bits), little-endian.
std::array<uint8_t, kSaveHeaderSize> SaveFileHeader(uint32_t time);
