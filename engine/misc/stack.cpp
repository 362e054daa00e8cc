/*
 * Keeps points in a fixed ring between a head and a tail cursor, taken from either end; equal
 * cursors mean empty, so at most 511 of the 512 slots hold points at once.
 */
#include "engine/misc/stack.h"

StackPoint Stack::s_slots[Stack::kSlots] = {};
int32_t Stack::s_head = 0;
int32_t Stack::s_tail = 0;

void Stack::Reset(int32_t x, int32_t y) {
  s_head = s_tail = 0;
  Push(x, y);
}

void Stack::Push(int32_t x, int32_t y) {
  s_slots[s_tail] = {x, y};
  s_tail = (s_tail + 1) & kMask;
  if (s_tail == s_head) s_head = (s_tail + 1) & kMask;
}

StackPoint Stack::PopFront() {
  StackPoint p = s_slots[s_head];
  s_head = (s_head + 1) & kMask;
  return p;
}

StackPoint Stack::PopBack() {
  s_tail = (s_tail - 1) & kMask;
  return s_slots[s_tail];
}

StackPoint Stack::PeekBack() { return s_slots[(s_tail - 1) & kMask]; }

int32_t Stack::IsEmpty() { return s_head == s_tail ? 1 : 0; }
