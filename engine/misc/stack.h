// The process-wide ring of 512 point slots that the power and water floods use
// as their queue and the traffic trip as its path. One user at a time. The
// operations are inline: the floods call them for every tile they reach.
#pragma once
#include <cstdint>

struct StackPoint {
  int32_t x;
  int32_t y;
};

class Stack {
 public:
  static constexpr int32_t kSlots = 512;
  static constexpr int32_t kMask = kSlots - 1;

  static void Reset(int32_t x, int32_t y) {
    s_head = s_tail = 0;
    Push(x, y);
  }
  // A full ring drops its oldest point to make room.
  static void Push(int32_t x, int32_t y) {
    s_slots[s_tail] = {x, y};
    s_tail = (s_tail + 1) & kMask;
    if (s_tail == s_head) s_head = (s_tail + 1) & kMask;
  }
  static StackPoint PopFront() {
    const StackPoint p = s_slots[s_head];
    s_head = (s_head + 1) & kMask;
    return p;
  }
  static StackPoint PopBack() {
    s_tail = (s_tail - 1) & kMask;
    return s_slots[s_tail];
  }
  static StackPoint PeekBack() { return s_slots[(s_tail - 1) & kMask]; }
  static int32_t IsEmpty() { return s_head == s_tail ? 1 : 0; }

 private:
  inline static StackPoint s_slots[kSlots] = {};
  inline static int32_t s_head = 0;
  inline static int32_t s_tail = 0;
};
