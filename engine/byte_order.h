// Byte order of everything the engine saves or transfers: little-endian.
// The player list's hooks forward to these, so streams can be written and read
// before any player list exists. On a little-endian host they change nothing.
#pragma once
#include <bit>
#include <cstdint>

class DataStream;

namespace byteorder {

constexpr uint16_t SwapShort(uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

constexpr uint32_t SwapLong(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

inline void SwapShortArray([[maybe_unused]] uint16_t* values, [[maybe_unused]] uint32_t count) {
  if constexpr (std::endian::native != std::endian::little)
    for (uint32_t i = 0; i < count; ++i) values[i] = SwapShort(values[i]);
}

inline void SwapLongArray([[maybe_unused]] uint32_t* values, [[maybe_unused]] uint32_t count) {
  if constexpr (std::endian::native != std::endian::little)
    for (uint32_t i = 0; i < count; ++i) values[i] = SwapLong(values[i]);
}

// Streaming helpers: reading != 0 reads into the value(s), else writes them.
// The caller's copy is never changed by a write. A read that the stream cannot
// satisfy in full leaves the value(s) untouched. All return true when every
// byte went through.
bool StreamBytes(int reading, DataStream* stream, void* bytes, uint32_t n);
bool StreamShort(int reading, DataStream* stream, uint16_t* value);
bool StreamShort(int reading, DataStream* stream, int16_t* value);
bool StreamLong(int reading, DataStream* stream, uint32_t* value);
bool StreamLong(int reading, DataStream* stream, int32_t* value);
bool StreamShortArray(int reading, DataStream* stream, uint16_t* values, uint32_t count);
bool StreamShortArray(int reading, DataStream* stream, int16_t* values, uint32_t count);
bool StreamLongArray(int reading, DataStream* stream, uint32_t* values, uint32_t count);
bool StreamLongArray(int reading, DataStream* stream, int32_t* values, uint32_t count);

}  // namespace byteorder
