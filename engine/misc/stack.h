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

  // The same ring with its cursors held here while the object lives, for a
  // flood's or a trip's loop: the byte writes to the city between its pushes
  // could alias the shared cursors and make the compiler reload them at every
  // step. Nothing else may use the ring meanwhile; the cursors go back when
  // the object ends.
  class Local {
   public:
    Local() : head_(s_head), tail_(s_tail) {}
    ~Local() {
      s_head = head_;
      s_tail = tail_;
    }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    void Reset(int32_t x, int32_t y) {
      head_ = tail_ = 0;
      Push(x, y);
    }
    void Push(int32_t x, int32_t y) {
      s_slots[tail_] = {x, y};
      tail_ = (tail_ + 1) & kMask;
      if (tail_ == head_) head_ = (tail_ + 1) & kMask;
    }
    StackPoint PopFront() {
      const StackPoint p = s_slots[head_];
      head_ = (head_ + 1) & kMask;
      return p;
    }
    StackPoint PopBack() {
      tail_ = (tail_ - 1) & kMask;
      return s_slots[tail_];
    }
    StackPoint PeekBack() const { return s_slots[(tail_ - 1) & kMask]; }
    bool IsEmpty() const { return head_ == tail_; }

   private:
    int32_t head_, tail_;
  };

 private:
  inline static StackPoint s_slots[kSlots] = {};
  inline static int32_t s_head = 0;
  inline static int32_t s_tail = 0;
};
