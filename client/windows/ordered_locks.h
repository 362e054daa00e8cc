// Locks held while a window reads or edits what the update thread's month
// works on: taken in the order given (the city's, the mirror's, the
// players'), let go in reverse. A null lock is skipped.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>
#include <mutex>

class OrderedLocks {
 public:
  OrderedLocks(std::initializer_list<std::recursive_mutex*> locks) {
    for (std::recursive_mutex* m : locks) {
      if (m == nullptr || m_count == m_locks.size()) continue;
      m->lock();
      m_locks[m_count++] = m;
    }
  }
  ~OrderedLocks() {
    while (m_count > 0) m_locks[--m_count]->unlock();
  }
  OrderedLocks(const OrderedLocks&) = delete;
  OrderedLocks& operator=(const OrderedLocks&) = delete;

 private:
  std::array<std::recursive_mutex*, 3> m_locks{};
  std::size_t m_count = 0;
};
