// The socket error numbers of the wire world, by name, and the mapping from
// this system's errno values.
#pragma once
#include <cstdint>

// The error constant's name for code, or "NULL" for a code without one.
const char* WinsockErrorName(uint32_t code);
// The socket error code for an errno value (0 when there is none).
uint32_t WinsockErrorFromErrno(int err);
