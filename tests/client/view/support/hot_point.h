// A screen point strictly inside the raised diamond that view cell (x, y) is
// drawn as, chosen where the inverse search's flat estimate lies on the cell's
// own diagonal. Picking it must give the cell back unless a cell in front hides it.
#pragma once
#include <cstdlib>

#include "client/view/city_view_state.h"

inline int32_t FloorDivForTest(int32_t a, int32_t b) { return a / b - (a % b != 0 && a < 0); }

inline ViewPoint HotPoint(const CityViewState& s, int32_t x, int32_t y) {
  // Half tile width, lift per unit of height and the axis offsets, by zoom.
  static const int32_t kD[3] = {4, 8, 16}, kA[3] = {3, 6, 12};
  static const int32_t kDU[3] = {8, 12, 16}, kDV[3] = {6, 12, 24};
  const int z = s.Zoom();
  const int32_t d = kD[z];
  const int32_t lift = kA[z] * s.GetCellHeight(x, y);
  for (int32_t step = 0; step < d; ++step) {
    const int32_t su = d / 2 + (step % 2 ? -(step + 1) / 2 : step / 2);
    if (su < 1 || su >= d) continue;
    for (int32_t sv : {su - 1, su + 1}) {
      if (sv < 1 || sv >= d) continue;
      const int32_t U = x * d - lift + su, V = y * d - lift + sv;
      if (FloorDivForTest(U, d) - x != FloorDivForTest(V, d) - y) continue;
      const int32_t u = U - kDU[z], v = V - kDV[z];
      for (int32_t X = u - v - 8; X <= u - v + 8; ++X) {
        if (X / 2 - (6 - X) / 2 != u - v) continue;
        const int32_t Y = u - X / 2;
        return {Wrap16(s.OriginX() + X), Wrap16(s.OriginY() + Y)};
      }
    }
  }
  std::abort();
}
