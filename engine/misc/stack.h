// The process-wide ring of 512 point slots that the power and water floods use
// as their queue and the traffic trip as its path. One user at a time.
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

  static void Reset(int32_t x, int32_t y);
  // A full ring drops its oldest point to make room.
  static void Push(int32_t x, int32_t y);
  static StackPoint PopFront();
  static StackPoint PopBack();
  static StackPoint PeekBack();
  static int32_t IsEmpty();

 private:
  static StackPoint s_slots[kSlots];
  static int32_t s_head;
  static int32_t s_tail;
};
