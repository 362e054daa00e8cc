/*
 * Moves integers and raw bytes between memory and a stream, keeping the streamed integers
 * little-endian. Single values go through the array functions with a count of 1, and those share
 * StreamArray, which reads whole and then swaps in place, or swaps a copy and writes that. A null
 * stream yields false.
 */
#include "engine/byte_order.h"

#include <cstring>
#include <vector>

#include "engine/stream.h"

namespace byteorder {

namespace {

// Reads n bytes whole or not at all, so a short stream changes nothing.
bool ReadWhole(DataStream* stream, void* bytes, uint32_t n) {
  std::vector<uint8_t> buffer(n);
  if (stream->Read(buffer.data(), n) != n) return false;
  std::memcpy(bytes, buffer.data(), n);
  return true;
}

template <typename T, typename Swap>
bool StreamArray(int reading, DataStream* stream, T* values, uint32_t count, Swap swap) {
  if (!stream) return false;
  // The length in bytes, 48 for 12 longs; it must fit in 32 bits.
  const uint32_t n = count * static_cast<uint32_t>(sizeof(T));
  if (reading) {
    if (!ReadWhole(stream, values, n)) return false;
    // Swapping waits for a complete read; otherwise a failed read would leave the old values
    // reversed on a big-endian host.
    swap(values, count);
    return true;
  }
  // Swapping the caller's array directly would corrupt its live values on a big-endian host.
  std::vector<T> copy(values, values + count);
  swap(copy.data(), count);
  return stream->Write(copy.data(), n) == n;
}

void Swap16(uint16_t* v, uint32_t n) { SwapShortArray(v, n); }
// Viewing a signed integer as its unsigned counterpart is allowed by the aliasing rules and leaves
// the bits unchanged.
void Swap16(int16_t* v, uint32_t n) { SwapShortArray(reinterpret_cast<uint16_t*>(v), n); }
void Swap32(uint32_t* v, uint32_t n) { SwapLongArray(v, n); }
void Swap32(int32_t* v, uint32_t n) { SwapLongArray(reinterpret_cast<uint32_t*>(v), n); }

}  // namespace

// Raw bytes have no order to convert, so they bypass StreamArray and its swap.
bool StreamBytes(int reading, DataStream* stream, void* bytes, uint32_t n) {
  if (!stream) return false;
  if (reading) return ReadWhole(stream, bytes, n);
  return stream->Write(bytes, n) == n;
}

bool StreamShort(int reading, DataStream* stream, uint16_t* value) {
  return StreamShortArray(reading, stream, value, 1);
}
bool StreamShort(int reading, DataStream* stream, int16_t* value) {
  return StreamShortArray(reading, stream, value, 1);
}
bool StreamLong(int reading, DataStream* stream, uint32_t* value) {
  return StreamLongArray(reading, stream, value, 1);
}
bool StreamLong(int reading, DataStream* stream, int32_t* value) {
  return StreamLongArray(reading, stream, value, 1);
}

bool StreamShortArray(int reading, DataStream* stream, uint16_t* values, uint32_t count) {
  // The lambda picks the overload, since the overloaded name Swap16 cannot be deduced as a
  // template argument.
  return StreamArray(reading, stream, values, count, [](uint16_t* v, uint32_t n) { Swap16(v, n); });
}
bool StreamShortArray(int reading, DataStream* stream, int16_t* values, uint32_t count) {
  return StreamArray(reading, stream, values, count, [](int16_t* v, uint32_t n) { Swap16(v, n); });
}
bool StreamLongArray(int reading, DataStream* stream, uint32_t* values, uint32_t count) {
  return StreamArray(reading, stream, values, count, [](uint32_t* v, uint32_t n) { Swap32(v, n); });
}
bool StreamLongArray(int reading, DataStream* stream, int32_t* values, uint32_t count) {
  return StreamArray(reading, stream, values, count, [](int32_t* v, uint32_t n) { Swap32(v, n); });
}

}  // namespace byteorder
