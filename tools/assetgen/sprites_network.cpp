// Network pieces: power lines, roads, rails, crossings, tunnels, highways,
// bridges, on-ramps, underground pieces, and the traffic drawn over them.
#include <cmath>

#include "tools/assetgen/sprites.h"

namespace assetgen {

int PieceMask(int offset) {
  static const int masks[15] = {5, 10, 0, 0, 0, 0, 3, 6, 12, 9, 11, 7, 14, 13, 15};
  return offset >= 0 && offset < 15 ? masks[offset] : 0;
}
int PieceSlope(int offset) { return offset >= 2 && offset <= 5 ? offset - 1 : 0; }

Mat RoadMat() {
  Mat m;
  m.tex = Tex::Road;
  return m;
}
Mat RailMat() {
  Mat m = Plain(pal::kStone);
  m.tex = Tex::Rail;
  return m;
}

namespace {

constexpr double kRoadHw = 0.3, kRailHw = 0.2, kLift = 0.012;
constexpr double kDeck = 0.9;  // height of elevated highways and bridges

// Corner heights of a slope code 1-4 (0 is flat).
std::array<double, 4> SlopeCorners(int code) { return ShapeCorners(code); }

// Arms of a piece from the cell centre toward the sides in mask (1 y-1,
// 2 x+1, 4 y+1, 8 x-1), on the surface with these corners.
void Arms(Scene& s, int mask, const std::array<double, 4>& c, double hw, const Mat& m, double lift) {
  auto z = [&](double x, double y) { return SurfaceZ(c, x, y) + lift; };
  // A straight run through the cell makes one strip (no seam at the centre).
  if ((mask & 5) == 5) {
    s.Strip(1, 0, 1, 0.5, hw, z(0.5, 0), z(0.5, 1), m);
    mask &= ~5;
  }
  if ((mask & 10) == 10) {
    s.Strip(0, 0, 1, 0.5, hw, z(0, 0.5), z(1, 0.5), m);
    mask &= ~10;
  }
  const double in = 0.5 - hw, out = 0.5 + hw;
  if (mask & 1) s.Strip(1, 0, out, 0.5, hw, z(0.5, 0), z(0.5, out), m);
  if (mask & 4) s.Strip(1, in, 1, 0.5, hw, z(0.5, in), z(0.5, 1), m);
  if (mask & 8) s.Strip(0, 0, out, 0.5, hw, z(0, 0.5), z(out, 0.5), m);
  if (mask & 2) s.Strip(0, in, 1, 0.5, hw, z(in, 0.5), z(1, 0.5), m);
}

int SlopeMask(int code) { return code == 1 || code == 3 ? 10 : 5; }

void Road(Scene& s, int offset) {
  const int slope = PieceSlope(offset);
  Arms(s, slope ? SlopeMask(slope) : PieceMask(offset), SlopeCorners(slope), kRoadHw, RoadMat(), kLift);
}

void Rail(Scene& s, int offset, int zoom) {
  const int slope = PieceSlope(offset);
  const auto c = SlopeCorners(slope);
  const int mask = slope ? SlopeMask(slope) : PieceMask(offset);
  Arms(s, mask, c, kRailHw, RailMat(), kLift);
  (void)zoom;
}

// Power: poles at the centre and wires toward each side.
void Power(Scene& s, int offset, int zoom) {
  const int slope = PieceSlope(offset);
  const auto c = SlopeCorners(slope);
  const int mask = slope ? SlopeMask(slope) : PieceMask(offset);
  const Mat wood = Plain(pal::kBrown, -0.1), wire = Fixed(pal::kNearBlack);
  const double z0 = SurfaceZ(c, 0.5, 0.5), top = z0 + 1.6;
  const double r = zoom == 0 ? 0.07 : 0.05;
  s.Box(0.5 - r, 0.5 - r, z0, 0.5 + r, 0.5 + r, top, wood);
  s.Box(0.5 - 0.28, 0.5 - r, top - 0.2, 0.5 + 0.28, 0.5 + r, top - 0.1, wood);
  s.Box(0.5 - r, 0.5 - 0.28, top - 0.2, 0.5 + r, 0.5 + 0.28, top - 0.1, wood);
  const double wr = zoom == 2 ? 0.012 : 0.02;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(mask & (1 << bit))) continue;
    const double ex = bit == 1 ? 1 : bit == 3 ? 0 : 0.5, ey = bit == 0 ? 0 : bit == 2 ? 1 : 0.5;
    const double ez = SurfaceZ(c, ex, ey) + 1.6 - 0.18;
    for (double off : {-0.22, 0.22}) {
      const double ox = (bit == 0 || bit == 2) ? off : 0, oy = (bit == 1 || bit == 3) ? off : 0;
      s.Beam({0.5 + ox, 0.5 + oy, top - 0.15}, {ex + ox, ey + oy, ez}, wr, wire);
    }
  }
}

// Elevated highway deck over the whole cell along an axis, on two piers.
void HighwayDeck(Scene& s, int axis, double z0 = 0, double z1 = 0, bool piers = true) {
  const Mat concrete = Plain(pal::kStone, -0.05), barrier = Plain(pal::kStone, 0.1);
  const double a = kDeck + z0, b = kDeck + z1;
  if (piers) {
    if (axis == 1)
      s.Box(0.35, 0.42, 0, 0.65, 0.58, (a + b) / 2, concrete);
    else
      s.Box(0.42, 0.35, 0, 0.58, 0.65, (a + b) / 2, concrete);
  }
  if (axis == 1) {
    s.Poly({{1, 0, a - 0.15}, {1, 1, b - 0.15}, {1, 1, b}, {1, 0, a}}, Plain(pal::kStone, -0.15));
    s.Strip(1, 0, 1, 0.5, 0.5, a, b, RoadMat());
    s.Poly({{0, 0, a}, {0.06, 0, a}, {0.06, 1, b}, {0, 1, b}}, barrier);
    s.Poly({{0.94, 0, a}, {1, 0, a}, {1, 1, b}, {0.94, 1, b}}, barrier);
  } else {
    s.Poly({{0, 1, a - 0.15}, {1, 1, b - 0.15}, {1, 1, b}, {0, 1, a}}, Plain(pal::kStone, -0.15));
    s.Strip(0, 0, 1, 0.5, 0.5, a, b, RoadMat());
    s.Poly({{0, 0, a}, {1, 0, b}, {1, 0.06, b}, {0, 0.06, a}}, barrier);
    s.Poly({{0, 0.94, a}, {1, 0.94, b}, {1, 1, b}, {0, 1, a}}, barrier);
  }
}

void Tunnel(Scene& s, int code) {
  // The road climbs toward the portal on the high side.
  Road(s, code + 1);
  const Mat stone = Plain(pal::kStone, -0.05), dark = Fixed(pal::kNearBlack);
  const double h = kStep;
  switch (code) {
    case 1:  // high toward x-1: portal face looks toward +x
      s.Box(0, 0.1, 0, 0.2, 0.9, h + 0.55, stone);
      s.Poly({{0.2, 0.22, h - 0.7 + 0.05}, {0.2, 0.78, h - 0.7 + 0.05}, {0.2, 0.78, h + 0.35}, {0.2, 0.22, h + 0.35}}, dark);
      break;
    case 2:  // high toward y-1: face looks toward +y
      s.Box(0.1, 0, 0, 0.9, 0.2, h + 0.55, stone);
      s.Poly({{0.22, 0.2, h - 0.65}, {0.78, 0.2, h - 0.65}, {0.78, 0.2, h + 0.35}, {0.22, 0.2, h + 0.35}}, dark);
      break;
    case 3:  // high toward x+1: the face looks away; show the hillside wall
      s.Box(0.8, 0.1, 0, 1, 0.9, h + 0.55, stone);
      break;
    default:
      s.Box(0.1, 0.8, 0, 0.9, 1, h + 0.55, stone);
      break;
  }
}

// Bridge pieces along y (mirrored for x): deck on piers over water.
void Bridge(Scene& s, int id, int zoom) {
  const Mat steel = Plain(pal::kSteel), stone = Plain(pal::kStone, -0.1), red = Plain(pal::kRed, 0.05);
  const double d = 0.6;  // deck height above the water
  s.Box(0.14, 0, d - 0.1, 0.86, 1, d, stone);
  if (id == 90 || id == 91) {
    s.Strip(1, 0, 1, 0.5, kRailHw, d + 0.01, d + 0.01, RailMat());
  } else if (id == 92) {
    s.Box(0.42, 0.42, 0, 0.58, 0.58, 2.2, steel);
    s.Beam({0.5, 0, 2.0}, {0.5, 1, 2.0}, 0.02, Fixed(pal::kNearBlack));
    return;
  } else {
    s.Strip(1, 0, 1, 0.5, kRoadHw + 0.05, d + 0.01, d + 0.01, RoadMat());
  }
  // Piers, and by piece: towers (ends), cables (spans) or arches.
  s.Box(0.3, 0.4, -0.2, 0.7, 0.6, d - 0.1, stone);
  const double rail = zoom == 0 ? 0.05 : 0.03;
  s.Box(0.14, 0, d, 0.14 + rail, 1, d + 0.18, steel);
  s.Box(0.86 - rail, 0, d, 0.86, 1, d + 0.18, steel);
  if (id == 81 || id == 85 || id == 86 || id == 89) {
    const double h = id <= 85 ? 2.2 : 1.4;
    s.Box(0.1, 0.42, 0, 0.2, 0.58, d + h, red);
    s.Box(0.8, 0.42, 0, 0.9, 0.58, d + h, red);
    s.Box(0.1, 0.42, d + h - 0.15, 0.9, 0.58, d + h, red);
  } else if (id == 82 || id == 84 || id == 83) {
    const double h = id == 83 ? 0.5 : 1.4;
    for (double x : {0.14, 0.86}) {
      s.Beam({x, 0, d + h}, {x, 1, d + h * 0.6}, 0.015, steel);
      s.Beam({x, 0.5, d + 0.1}, {x, 0.5, d + h * 0.8}, 0.012, steel);
    }
  } else if (id == 87 || id == 88) {
    for (double y = 0.1; y < 1; y += 0.2) s.Box(0.14, y, d - 0.45 + std::fabs(y - 0.5) * 0.6, 0.86, y + 0.06, d - 0.1, stone);
  }
}

// On-ramps: a deck sloping up from the ground to the highway level.
void OnRamp(Scene& s, int id) {
  const int k = id - 93;  // 0-3: up toward y-1, x+1, y+1, x-1
  const int axis = k % 2 == 0 ? 1 : 0;
  const bool upAtStart = k == 0 || k == 3;
  const double a = upAtStart ? kDeck : 0.05, b = upAtStart ? 0.05 : kDeck;
  const Mat side = Plain(pal::kStone, -0.15);
  if (axis == 1) {
    s.Poly({{0.8, 0, 0}, {0.8, 1, 0}, {0.8, 1, b}, {0.8, 0, a}}, side);
    s.Strip(1, 0, 1, 0.5, 0.3, a, b, RoadMat());
  } else {
    s.Poly({{0, 0.8, 0}, {1, 0.8, 0}, {1, 0.8, b}, {0, 0.8, a}}, side);
    s.Strip(0, 0, 1, 0.5, 0.3, a, b, RoadMat());
  }
}

// Highway pieces 97-107 cover two by two cells.
void BigHighway(Scene& s, int id) {
  const Mat concrete = Plain(pal::kStone, -0.05), barrier = Plain(pal::kStone, 0.1), side = Plain(pal::kStone, -0.2);
  const double d = kDeck;
  auto pier = [&](double x, double y) { s.Box(x - 0.12, y - 0.12, 0, x + 0.12, y + 0.12, d, concrete); };
  auto deckY = [&](double x0, double x1, double y0, double y1, double z0, double z1) {
    s.Poly({{x1, y0, z0 - 0.15}, {x1, y1, z1 - 0.15}, {x1, y1, z1}, {x1, y0, z0}}, side);
    s.Poly({{x0, y1, z1 - 0.15}, {x1, y1, z1 - 0.15}, {x1, y1, z1}, {x0, y1, z1}}, side);
    Face f;
    f.pts = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}};
    f.mat = RoadMat();
    f.axis = 1;
    f.centre = (x0 + x1) / 2;
    f.halfWidth = (x1 - x0) / 2;
    s.faces.push_back(f);
  };
  auto deckX = [&](double x0, double x1, double y0, double y1, double z0, double z1) {
    s.Poly({{x1, y0, z1 - 0.15}, {x1, y1, z1 - 0.15}, {x1, y1, z1}, {x1, y0, z1}}, side);
    s.Poly({{x0, y1, z0 - 0.15}, {x1, y1, z1 - 0.15}, {x1, y1, z1}, {x0, y1, z0}}, side);
    Face f;
    f.pts = {{x0, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z0}};
    f.mat = RoadMat();
    f.axis = 0;
    f.centre = (y0 + y1) / 2;
    f.halfWidth = (y1 - y0) / 2;
    s.faces.push_back(f);
  };
  if (id >= 97 && id <= 100) {
    // On a slope: code 1 high toward x-1, 2 toward y-1, 3 toward x+1, 4 toward y+1.
    const int code = id - 96;
    const double lo = 0.3, hi = d + kStep;
    if (code == 1) deckX(0, 2, 0.1, 0.95, hi, lo), deckX(0, 2, 1.05, 1.9, hi, lo);
    if (code == 3) deckX(0, 2, 0.1, 0.95, lo, hi), deckX(0, 2, 1.05, 1.9, lo, hi);
    if (code == 2) deckY(0.1, 0.95, 0, 2, hi, lo), deckY(1.05, 1.9, 0, 2, hi, lo);
    if (code == 4) deckY(0.1, 0.95, 0, 2, lo, hi), deckY(1.05, 1.9, 0, 2, lo, hi);
    pier(1, 1);
    return;
  }
  pier(0.6, 0.6);
  pier(1.4, 1.4);
  pier(0.6, 1.4);
  pier(1.4, 0.6);
  if (id >= 101 && id <= 104) {
    // Corners: 101 open to y-1 and x+1, 102 x+1 and y+1, 103 y+1 and x-1, 104 y-1 and x-1.
    const bool north = id == 101 || id == 104, east = id == 101 || id == 102;
    const double ax0 = 0.1, ax1 = 1.9;
    // One arm along y covering the half toward the open y side, one along x.
    deckY(ax0, ax1, north ? 0 : 1.0, north ? 1.0 : 2, d, d);
    deckX(east ? 1.0 : 0, east ? 2 : 1.0, ax0, ax1, d, d);
    s.Box(east ? 0.1 : 1.84, north ? 1.84 : 0.1, d, east ? 0.16 : 1.9, north ? 1.9 : 0.16, d + 0.12, barrier);
    return;
  }
  if (id == 105) {
    deckY(0.1, 1.9, 0, 2, d, d);
    deckX(0, 2, 0.6, 1.4, d + 0.01, d + 0.01);
    return;
  }
  // 106 along y, 107 along x: straight blocks.
  if (id == 106)
    deckY(0.1, 0.95, 0, 2, d, d), deckY(1.05, 1.9, 0, 2, d, d);
  else
    deckX(0, 2, 0.1, 0.95, d, d), deckX(0, 2, 1.05, 1.9, d, d);
}

// Underground: subway tubes below the surface, pipes on it.
void Subway(Scene& s, int offset, int zoom) {
  const int slope = PieceSlope(offset);
  const int mask = slope ? SlopeMask(slope) : PieceMask(offset);
  const double z = -0.45;
  const Mat tube = Plain(pal::kGrey, -0.1);
  const double hw = 0.22;
  auto arm = [&](int axis, double from, double to) {
    if (axis == 1) s.Box(0.5 - hw, from, z - 0.3, 0.5 + hw, to, z, tube, Plain(pal::kGrey, -0.25));
    else s.Box(from, 0.5 - hw, z - 0.3, to, 0.5 + hw, z, tube, Plain(pal::kGrey, -0.25));
    s.Strip(axis, from, to, 0.5, 0.14, z + 0.005, z + 0.005, RailMat());
  };
  if (mask & 1) arm(1, 0, 0.5 + hw);
  if (mask & 4) arm(1, 0.5 - hw, 1);
  if (mask & 8) arm(0, 0, 0.5 + hw);
  if (mask & 2) arm(0, 0.5 - hw, 1);
  (void)zoom;
}

void Pipe(Scene& s, int offset, bool watered) {
  const int slope = PieceSlope(offset);
  const int mask = slope ? SlopeMask(slope) : PieceMask(offset);
  const auto c = SlopeCorners(slope);
  const Mat m = watered ? Plain(pal::kBlue, 0.1) : Plain(pal::kSteel, -0.05);
  const double r = 0.1;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(mask & (1 << bit))) continue;
    const double ex = bit == 1 ? 1 : bit == 3 ? 0 : 0.5, ey = bit == 0 ? 0 : bit == 2 ? 1 : 0.5;
    s.Beam({0.5, 0.5, SurfaceZ(c, 0.5, 0.5) + r}, {ex, ey, SurfaceZ(c, ex, ey) + r}, r, m);
  }
  s.Box(0.5 - r * 1.5, 0.5 - r * 1.5, SurfaceZ(c, 0.5, 0.5), 0.5 + r * 1.5, 0.5 + r * 1.5,
        SurfaceZ(c, 0.5, 0.5) + 2.5 * r, m);
}

void Underground(Scene& s, int p, bool watered, int zoom, RenderOpts& o) {
  if ((p >= 1 && p <= 15) || p == 31 || p == 32 || p == 34 || p == 35) {
    o.anchor = Anchor::Top;
    o.belowZ = 1.0;
    if (p <= 15) Subway(s, p - 1, zoom);
    if (p == 31 || p == 32) {
      Subway(s, p == 31 ? 0 : 1, zoom);
      Pipe(s, p == 31 ? 1 : 0, watered);
    }
    if (p == 34) {  // tunnel tube
      s.Box(0.25, 0, -0.55, 0.75, 1, -0.15, Plain(pal::kStone, -0.1), Plain(pal::kStone, -0.3));
      s.Box(0, 0.25, -0.55, 1, 0.75, -0.15, Plain(pal::kStone, -0.1), Plain(pal::kStone, -0.3));
    }
    if (p == 35) {  // station platform
      Subway(s, 0, zoom);
      s.Box(0.1, 0.15, -0.75, 0.28, 0.85, -0.55, Plain(pal::kStone, 0.1));
      s.Box(0.72, 0.15, -0.75, 0.9, 0.85, -0.55, Plain(pal::kStone, 0.1));
    }
    return;
  }
  if (p >= 16 && p <= 30) {
    Pipe(s, p - 16, watered);
    return;
  }
  if (p == 33) {  // a building's water connection
    const Mat m = watered ? Plain(pal::kBlue, 0.1) : Plain(pal::kSteel, -0.05);
    s.Cylinder(0.5, 0.5, 0.14, 0, 0.6, m, m, 8);
  }
}

}  // namespace

// Builds the piece scene of tile id t (1-111 except buildings) into s.
static bool PieceScene(int t, int zoom, Scene& s, RenderOpts& o) {
  if (t >= 14 && t <= 28) return Power(s, t - 14, zoom), true;
  if (t >= 29 && t <= 43) return Road(s, t - 29), true;
  if (t >= 44 && t <= 58) return Rail(s, t - 44, zoom), true;
  if (t >= 59 && t <= 62) {
    // Flat rail leading onto a slope, with a short embankment.
    const int code = t - 58;
    Arms(s, SlopeMask(code), ShapeCorners(0), kRailHw, RailMat(), kLift);
    return true;
  }
  if (t >= 63 && t <= 66) return Tunnel(s, t - 62), true;
  if (t >= 67 && t <= 72) {
    const bool roadY = t == 67 || t == 69, roadX = t == 68 || t == 70;
    if (t == 67 || t == 68) {
      Road(s, roadY ? 0 : 1);
      Power(s, roadY ? 1 : 0, zoom);
    } else if (t == 69 || t == 70) {
      Rail(s, roadY ? 1 : 0, zoom);
      Road(s, roadY ? 0 : 1);
      // Rails show across the road.
      const int axis = roadY ? 0 : 1;
      s.Strip(axis, 0, 1, 0.5, kRailHw * 0.6, kLift * 2, kLift * 2, RailMat());
    } else {
      Rail(s, t == 71 ? 0 : 1, zoom);
      Power(s, t == 71 ? 1 : 0, zoom);
    }
    (void)roadX;
    return true;
  }
  if (t == 73 || t == 74) return HighwayDeck(s, t == 73 ? 1 : 0), true;
  if (t >= 75 && t <= 80) {
    const bool alongY = t % 2 == 1;
    if (t <= 76) Road(s, alongY ? 1 : 0);
    else if (t <= 78) Rail(s, alongY ? 1 : 0, zoom);
    else Power(s, alongY ? 1 : 0, zoom);
    HighwayDeck(s, alongY ? 1 : 0, 0, 0, t <= 78);
    return true;
  }
  if (t >= 81 && t <= 92) return Bridge(s, t, zoom), true;
  if (t >= 93 && t <= 96) return OnRamp(s, t), true;
  if (t >= 97 && t <= 107) {
    o.footprint = 2;
    BigHighway(s, t);
    return true;
  }
  if (t >= 108 && t <= 111) {
    // Rail portal to the subway: track dipping into a covered ramp.
    const int axis = t % 2 == 0 ? 1 : 0;
    Rail(s, axis == 1 ? 0 : 1, zoom);
    const Mat roof = Plain(pal::kRoof, -0.1), wall = Plain(pal::kStone);
    if (axis == 1) s.Box(0.15, t < 110 ? 0 : 0.5, 0, 0.85, t < 110 ? 0.5 : 1, 0.7, roof, wall);
    else s.Box(t < 110 ? 0 : 0.5, 0.15, 0, t < 110 ? 0.5 : 1, 0.85, 0.7, roof, wall);
    return true;
  }
  return false;
}

// Pieces that share a traffic sprite share one height, so that the cars land
// on the road whether the traffic is placed by its top or its bottom.
constexpr double kPieceTop = 2.75;

bool NetworkSprite(int n, int zoom, SpriteSpec& spec) {
  spec.empty = false;
  spec.opts.fixedTop = kPieceTop;
  if (n >= 14 && n <= 111) return PieceScene(n, zoom, spec.scene, spec.opts);
  spec.opts.fixedTop = 0;
  if (n >= 319 && n <= 353) {
    Underground(spec.scene, n - 318, false, zoom, spec.opts);
    return true;
  }
  if (n >= 450 && n <= 467) {
    Underground(spec.scene, n - 434, true, zoom, spec.opts);
    return true;
  }
  if (n >= 400 && n <= 449) {
    // Traffic: the cars of piece k, drawn only over the road surface.
    int k = n - 399;
    int density = 1;
    if (k >= 28 && k <= 41) k -= 27, density = 2;
    else if (k >= 42) k -= 23, density = 2;
    int piece = 0;
    if (k == 1) piece = 29;
    else if (k == 2) piece = 30;
    else if (k <= 10) piece = 28 + k;
    else if (k == 11 || k == 12) piece = 73;
    else if (k <= 14) piece = 83;
    else piece = 78 + k;  // 15-18 on-ramps 93-96, 19-27 highway blocks 97-105
    spec.opts.fixedTop = kPieceTop;
    PieceScene(piece, zoom, spec.scene, spec.opts);
    spec.opts.traffic = density;
    spec.opts.trafficSeed = k == 12 ? 5 : k;
    return true;
  }
  spec.empty = true;
  return false;
}

}  // namespace assetgen
