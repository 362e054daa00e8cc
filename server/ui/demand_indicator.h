// The residential, commercial and industrial demand of the city as three bars
// around a zero line. The geometry is plain arithmetic so that it can be
// checked without a display.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/toolkit.h"

namespace srvui {

struct DemandLayout {
  int textHeight = 0;
  int halfHeight = 0;  // h: what the maximum fills
  int zeroY = 0;
  int scale = 1;
  bool bars = false;  // false when the control is too small for any bar
  std::array<plat::ui::Rect, 3> bar{};  // R, C, I; empty rectangles when a value draws nothing
  std::array<int, 3> labelX{};
  int lineX0 = 0, lineX1 = 0;
};

class DemandIndicator {
 public:
  static constexpr plat::ui::Rgb kResidential{0, 255, 0};
  static constexpr plat::ui::Rgb kCommercial{0, 0, 255};
  static constexpr plat::ui::Rgb kIndustrial{255, 255, 0};

  void SetMax(int32_t max) { m_max = max; }
  int32_t Max() const { return m_max; }
  // Clamps each value to -max .. +max.
  void SetValues(int32_t r, int32_t c, int32_t i);
  std::array<int32_t, 3> Values() const { return {m_r, m_c, m_i}; }

  DemandLayout Layout(const plat::ui::Rect& client, int textHeight) const;
  // labels: the texts of R, C and I.
  void Paint(plat::ui::Painter& p, int width, int height, const std::array<std::string, 3>& labels) const;

 private:
  int32_t m_max = 127;
  int32_t m_r = 0, m_c = 0, m_i = 0;
};

}  // namespace srvui
