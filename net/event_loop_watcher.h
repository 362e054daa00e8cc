// NetWatcher over the calling thread's plat::EventLoop.
#pragma once
#include "net/net_watcher.h"

namespace plat {
class EventLoop;
}

class EventLoopWatcher : public NetWatcher {
 public:
  explicit EventLoopWatcher(plat::EventLoop& loop) : m_loop(loop) {}
  bool Watch(int fd, uint32_t events, Handler handler) override;
  bool Modify(int fd, uint32_t events) override;
  void Unwatch(int fd) override;

 private:
  // Held by reference and not owned, so the loop must outlive this watcher and every call made
  // through it.
  plat::EventLoop& m_loop;
};
