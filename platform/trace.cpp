/*
 * Formats trace messages onto standard error in tracing builds, and ends the process through
 * std::exit, so atexit handlers still run.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace plat {
void Trace(const char* format, ...) {
#ifdef TESSALT_TRACE
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
#else
  (void)format;
#endif
}

void OutOfMemory() {
  std::fputs("out of memory\n", stderr);
  std::exit(1);
}
}  // namespace plat
