// The pixels of a virtual X display's screen, for the checks that find what
// a program drew there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

// 0x00RRGGBB, rows from the top.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height ? px[size_t(y) * width + x] : 0; }
};

// The whole screen of the display (":N"); empty when it cannot be read.
Screen GrabScreen(const std::string& display);

}  // namespace uitest
