// Where a manager registers its descriptors; readiness comes back through the
// handler. Stands in for the window that receives socket notifications.
#pragma once
#include <cstdint>
#include <functional>

class NetWatcher {
 public:
  // The same values as plat::EventLoop's descriptor events.
  enum Events : uint32_t { kReadable = 1, kWritable = 2, kError = 4, kHangup = 8 };
  using Handler = std::function<void(int fd, uint32_t events)>;

  virtual ~NetWatcher() = default;
  // events: kReadable | kWritable; kError and kHangup are always reported.
  virtual bool Watch(int fd, uint32_t events, Handler handler) = 0;
  virtual bool Modify(int fd, uint32_t events) = 0;
  virtual void Unwatch(int fd) = 0;
};
