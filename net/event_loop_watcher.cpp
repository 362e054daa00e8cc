/*
 * Passes each NetWatcher call straight to the event loop, which does the watching and supplies the
 * results.
 */
#include "net/event_loop_watcher.h"

#include <utility>

#include "platform/event_loop.h"

// Event masks are handed over without conversion, so the build must stop if the two sets of bits
// ever differ.
static_assert(uint32_t(NetWatcher::kReadable) == uint32_t(plat::EventLoop::kReadable) &&
              uint32_t(NetWatcher::kWritable) == uint32_t(plat::EventLoop::kWritable) &&
              uint32_t(NetWatcher::kError) == uint32_t(plat::EventLoop::kError) &&
              uint32_t(NetWatcher::kHangup) == uint32_t(plat::EventLoop::kHangup));

bool EventLoopWatcher::Watch(int fd, uint32_t events, Handler handler) {
  return m_loop.WatchFd(fd, events, std::move(handler));
}

bool EventLoopWatcher::Modify(int fd, uint32_t events) { return m_loop.ModifyFd(fd, events); }

void EventLoopWatcher::Unwatch(int fd) { m_loop.UnwatchFd(fd); }
