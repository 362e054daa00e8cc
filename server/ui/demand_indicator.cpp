/*
 * Turns three demand values into bars and paints them. SetValues clamps with the maximum held at
 * that moment, so SetMax has to come first. Paint calls Layout afresh, then draws background,
 * bars, labels and zero line in that order.
 */
#include "server/ui/demand_indicator.h"

#include <algorithm>

namespace srvui {

void DemandIndicator::SetValues(int32_t r, int32_t c, int32_t i) {
  const int32_t m = std::max<int32_t>(m_max, 0);  // a negative maximum would give no range
  m_r = std::clamp(r, -m, m);
  m_c = std::clamp(c, -m, m);
  m_i = std::clamp(i, -m, m);
}

DemandLayout DemandIndicator::Layout(const plat::ui::Rect& client, int textHeight) const {
  DemandLayout l;
  l.textHeight = textHeight;
  l.halfHeight = (client.bottom - textHeight - client.top) / 2;
  l.zeroY = client.top + textHeight + l.halfHeight;
  // Seven columns, with bars in the second, fourth and sixth: a width of 70 puts them at 10, 30
  // and 50.
  const int w = (client.right - client.left) / 7;
  const int lefts[3] = {client.left + w, client.left + 3 * w, client.left + 5 * w};
  const int32_t values[3] = {m_r, m_c, m_i};
  l.bars = l.halfHeight >= 1;
  if (l.bars) {
    // At least 1, since a half height of 200 would give 127 / 200 = 0 and a division by zero
    // below.
    l.scale = std::max<int32_t>(m_max / l.halfHeight, 1);
  }
  for (int k = 0; k < 3; ++k) {
    l.labelX[k] = lefts[k] + w / 2 - 1;
    plat::ui::Rect r{lefts[k], l.zeroY, lefts[k] + w, l.zeroY};
    if (l.bars) {
      // At scale 2, 7 rises 3 pixels, -7 drops 3 and 1 draws nothing.
      int b = values[k] / l.scale;  // toward zero
      if (b >= 1) {
        r.top = l.zeroY - b;
      } else {
        r.bottom = l.zeroY - b;
      }
    }
    l.bar[k] = r;
  }
  l.lineX0 = lefts[0];
  l.lineX1 = lefts[2] + w;
  return l;
}

void DemandIndicator::Paint(plat::ui::Painter& p, int width, int height,
                            const std::array<std::string, 3>& labels) const {
  const plat::ui::Rect client{0, 0, width, height};
  DemandLayout l = Layout(client, p.TextHeight(labels[0]));
  p.FillRect(client, p.Background());
  if (l.bars) {
    const plat::ui::Rgb colours[3] = {kResidential, kCommercial, kIndustrial};
    for (int k = 0; k < 3; ++k)
      if (l.bar[k].Height() > 0) p.FillRect(l.bar[k], colours[k]);
  }
  for (int k = 0; k < 3; ++k) p.Text(l.labelX[k], client.top, labels[k]);
  p.Line(l.lineX0, l.zeroY, l.lineX1, l.zeroY);
}

}  // namespace srvui
