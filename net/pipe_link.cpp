/*
 * Parses and prepares the descriptors for the pipe link, and builds suffixed names for its kernel
 * objects.
 */
#include "net/pipe_link.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

PipeLinkNames PipeLinkNames::WithSuffix(const std::string& suffix) {
  PipeLinkNames n;
  n.inputSemaphore += suffix;
  n.inputMutex += suffix;
  n.outputSemaphore += suffix;
  n.outputMutex += suffix;
  return n;
}

bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int ParseDescriptorNumber(const char* text) {
  // The first character must be a digit because strtol would also accept leading spaces and signs.
  // Text such as "12x" fails below at the end check.
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > INT_MAX) return -1;
  return int(value);
}

int AdoptLinkDescriptor(int fd) {
  if (fd < 0) return -1;
  struct stat st {};
  // fstat also fails for a number that isn't open.
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return -1;
  if (!SetNonBlocking(fd)) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}
