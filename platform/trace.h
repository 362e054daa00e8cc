// The one trace function. It does nothing unless built with TESSALT_TRACE.
#pragma once

namespace plat {
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Allocation failure in our containers: prints "out of memory" and exits with 1.
[[noreturn]] void OutOfMemory();
}  // namespace plat

#define TRACE(...) ::plat::Trace(__VA_ARGS__)
