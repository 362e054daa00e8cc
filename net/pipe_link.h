// What both ends of the pipe link share: the names of its kernel objects and
// the handling of the descriptors passed on the command line.
#pragma once
#include <cstdint>
#include <string>

struct PipeLinkNames {
  std::string inputSemaphore = "Server Input Semaphore";    // client -> server messages
  std::string inputMutex = "Server Input Mutex";
  std::string outputSemaphore = "Server Output Semaphore";  // server -> client messages
  std::string outputMutex = "Server Output Mutex";

  // The same four names with a suffix (tests give each process its own link).
  static PipeLinkNames WithSuffix(const std::string& suffix);
};

// Most messages a direction may hold unread.
constexpr int32_t PIPE_LINK_MAX_QUEUED = 200;
// How long a writer waits for the reader to catch up before the link counts as gone.
constexpr uint32_t PIPE_LINK_WAIT_MS = 5000;

// A descriptor number as given on the command line (decimal text), or -1.
int ParseDescriptorNumber(const char* text);
// fd when it is an open pipe or socket, made non-blocking and close-on-exec;
// else -1.
int AdoptLinkDescriptor(int fd);
bool SetNonBlocking(int fd);
