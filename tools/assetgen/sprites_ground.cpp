// Ground by terrain shape, water and shores, zoned ground, zone plates,
// underground ground and the statistics overlays.
#include <cmath>

#include "tools/assetgen/sprites.h"

namespace assetgen {

std::array<double, 4> ShapeCorners(int shape) {
  // Raised corners by shape: bit 1 top, 2 right, 4 bottom, 8 left.
  static const int raised[14] = {0, 9, 3, 6, 12, 11, 7, 14, 13, 1, 2, 4, 8, 5};
  const int m = shape >= 0 && shape < 14 ? raised[shape] : 0;
  return {m & 1 ? kStep : 0, m & 2 ? kStep : 0, m & 4 ? kStep : 0, m & 8 ? kStep : 0};
}

double SurfaceZ(const std::array<double, 4>& c, double x, double y) {
  // Top (0,0), right (1,0), bottom (1,1), left (0,1).
  const double a = c[0] + (c[1] - c[0]) * x, b = c[3] + (c[2] - c[3]) * x;
  return a + (b - a) * y;
}

void GroundSurface(Scene& s, const std::array<double, 4>& c, const Mat& m, double lift) {
  const V3 t{0, 0, c[0] + lift}, r{1, 0, c[1] + lift}, b{1, 1, c[2] + lift}, l{0, 1, c[3] + lift};
  // Fold along the diagonal whose ends are level.
  if (c[0] == c[2] && c[1] != c[3]) {
    s.Poly({t, r, b}, m);
    s.Poly({t, b, l}, m);
  } else {
    s.Poly({t, r, l}, m);
    s.Poly({r, b, l}, m);
  }
}

Mat GroundMat() { return Grain(pal::kGround, 0.02); }
Mat WaterMat() {
  Mat m;
  m.tex = Tex::Water;
  return m;
}

namespace {

Mat Sand() { return Grain(pal::kSand, 0.05); }

// A cell of water with a beach along the sides that are not water (bits:
// 1 y+1, 2 x+1, 4 y-1, 8 x-1 are water).
void Shore(Scene& s, int waterMask) {
  s.Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, WaterMat());
  const double b = 0.26;
  const double z = 0.04;
  if (!(waterMask & 4)) s.Poly({{0, 0, z}, {1, 0, z}, {1, b, z * 0.2}, {0, b, z * 0.2}}, Sand());
  if (!(waterMask & 1)) s.Poly({{0, 1 - b, z * 0.2}, {1, 1 - b, z * 0.2}, {1, 1, z}, {0, 1, z}}, Sand());
  if (!(waterMask & 8)) s.Poly({{0, 0, z}, {b, 0, z * 0.2}, {b, 1, z * 0.2}, {0, 1, z}}, Sand());
  if (!(waterMask & 2)) s.Poly({{1 - b, 0, z * 0.2}, {1, 0, z}, {1, 1, z}, {1 - b, 1, z * 0.2}}, Sand());
  // Surf where the beach meets the water.
  Mat surf = Fixed(pal::kSurf);
  const double e = 0.05;
  if (!(waterMask & 4)) s.Poly({{0, b, 0.015}, {1, b, 0.015}, {1, b + e, 0.015}, {0, b + e, 0.015}}, surf);
  if (!(waterMask & 1)) s.Poly({{0, 1 - b - e, 0.015}, {1, 1 - b - e, 0.015}, {1, 1 - b, 0.015}, {0, 1 - b, 0.015}}, surf);
  if (!(waterMask & 8)) s.Poly({{b, 0, 0.015}, {b + e, 0, 0.015}, {b + e, 1, 0.015}, {b, 1, 0.015}}, surf);
  if (!(waterMask & 2)) s.Poly({{1 - b - e, 0, 0.015}, {1 - b, 0, 0.015}, {1 - b, 1, 0.015}, {1 - b - e, 1, 0.015}}, surf);
}

// Water-neighbour mask of the shore terrain codes 33-46 and 64-69.
int ShoreMask(int code) {
  switch (code) {
    case 33: return 7;
    case 34: return 11;
    case 35: return 13;
    case 36: return 14;
    case 37: return 3;
    case 38: return 9;
    case 39: return 12;
    case 40: return 6;
    case 45: return 0;
    case 64: return 5;
    case 65: return 10;
    case 66: return 2;
    case 67: return 1;
    case 68: return 8;
    case 69: return 4;
    default: return 15;
  }
}

// Zone colours: residential greens, commercial blues, industrial yellows,
// then military, airport, seaport.
Ramp ZoneRamp(int zone) {
  switch (zone) {
    case 1: case 2: return pal::kLawn;
    case 3: case 4: return pal::kBlue;
    case 5: case 6: return {48, 4, true};
    case 7: return pal::kRubble;
    case 8: return pal::kStone;
    default: return pal::kSteel;
  }
}

void ZonedGround(Scene& s, int zone, int zoom) {
  s.Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, GroundMat());
  const Mat m = Plain(ZoneRamp(zone), zone % 2 == 0 ? -0.2 : 0.15);
  const double z = 0.01, in = 0.12, w = zoom == 0 ? 0.14 : 0.09;
  // Corner brackets on light zones, a full border on dense ones.
  const bool dense = zone % 2 == 0 && zone <= 6;
  for (int side = 0; side < 4; ++side) {
    const double a = dense ? in : 0.3, b = dense ? 1 - in : 0.7;
    if (!dense) {
      // Two short ticks per side near the corners.
      for (double c : {in, 1 - in - 0.2}) {
        if (side == 0) s.Poly({{c, in, z}, {c + 0.2, in, z}, {c + 0.2, in + w, z}, {c, in + w, z}}, m);
        if (side == 1) s.Poly({{1 - in - w, c, z}, {1 - in, c, z}, {1 - in, c + 0.2, z}, {1 - in - w, c + 0.2, z}}, m);
        if (side == 2) s.Poly({{c, 1 - in - w, z}, {c + 0.2, 1 - in - w, z}, {c + 0.2, 1 - in, z}, {c, 1 - in, z}}, m);
        if (side == 3) s.Poly({{in, c, z}, {in + w, c, z}, {in + w, c + 0.2, z}, {in, c + 0.2, z}}, m);
      }
      continue;
    }
    if (side == 0) s.Poly({{a, in, z}, {b, in, z}, {b, in + w, z}, {a, in + w, z}}, m);
    if (side == 1) s.Poly({{1 - in - w, a, z}, {1 - in, a, z}, {1 - in, b, z}, {1 - in - w, b, z}}, m);
    if (side == 2) s.Poly({{a, 1 - in - w, z}, {b, 1 - in - w, z}, {b, 1 - in, z}, {a, 1 - in, z}}, m);
    if (side == 3) s.Poly({{in, a, z}, {in + w, a, z}, {in + w, b, z}, {in, b, z}}, m);
  }
  if (zone >= 7) s.Poly({{0.4, 0.4, z}, {0.6, 0.4, z}, {0.6, 0.6, z}, {0.4, 0.6, z}}, m);
}

}  // namespace

bool GroundSprite(int n, int zoom, SpriteSpec& spec) {
  Scene& s = spec.scene;
  spec.empty = false;
  if (n >= 256 && n <= 268) {
    GroundSurface(s, ShapeCorners(n - 256), GroundMat());
  } else if (n == 269) {
    // A block of land one step high: the map-edge skirt and the two-corner shape.
    s.Box(0, 0, 0, 1, 1, kStep, GroundMat(), Grain(pal::kBrown, -0.05));
  } else if (n == 270) {
    s.Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, WaterMat());
  } else if ((n >= 271 && n <= 283) || (n >= 285 && n <= 290)) {
    const int code = n <= 283 ? n - 271 + 33 : n - 285 + 64;
    Shore(s, ShoreMask(code));
  } else if (n == 284) {
    s.Box(0, 0, 0, 1, 1, kStep, WaterMat(), Plain(pal::kWaterRamp, -0.25));
  } else if (n >= 291 && n <= 299) {
    ZonedGround(s, n - 290, zoom);
  } else if (n >= 300 && n <= 304) {
    // Zone plates: a slab in the zone's colour on a rim of ground.
    static const int zoneOf[5] = {1, 3, 5, 0, 9};
    const int z = zoneOf[n - 300];
    s.Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, GroundMat());
    const Mat top = z == 0 ? Plain(pal::kStone, -0.1) : Plain(ZoneRamp(z), -0.05);
    s.Box(0.12, 0.12, 0, 0.88, 0.88, 0.06, top, Plain(pal::kStone, -0.2));
  } else if (n >= 305 && n <= 318) {
    // Underground: a see-through grid over the shape, in the recolourable range.
    const auto c = ShapeCorners(n == 318 ? 0 : n - 305);
    const Mat line = Plain(pal::kGround, -0.15);
    const double w = zoom == 0 ? 0.09 : 0.05;
    auto seg = [&](double x0, double y0, double x1, double y1, bool alongX) {
      const double dx = alongX ? 0 : w, dy = alongX ? w : 0;
      s.Poly({{x0 - dx, y0 - dy, SurfaceZ(c, x0, y0)}, {x1 - dx, y1 - dy, SurfaceZ(c, x1, y1)},
              {x1 + dx, y1 + dy, SurfaceZ(c, x1, y1)}, {x0 + dx, y0 + dy, SurfaceZ(c, x0, y0)}},
             line);
    };
    seg(0, w, 1, w, true);
    seg(w, 0, w, 1, false);
    seg(0, 1 - w, 1, 1 - w, true);
    seg(1 - w, 0, 1 - w, 1, false);
    if (zoom >= 1) {
      seg(0, 0.5, 1, 0.5, true);
      seg(0.5, 0, 0.5, 1, false);
    }
  } else if (n >= 468 && n <= 477) {
    // Statistics: a level-coloured tile framed by the owner's colour.
    uint8_t idx = n <= 475 ? static_cast<uint8_t>(162 + (n - 468)) : (n == 476 ? pal::kLawn.At(0.7) : pal::kRed.At(0.8));
    s.Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Plain(pal::kGround, 0.1));
    s.Poly({{0.1, 0.1, 0.01}, {0.9, 0.1, 0.01}, {0.9, 0.9, 0.01}, {0.1, 0.9, 0.01}}, Fixed(idx));
  } else {
    spec.empty = true;
    return false;
  }
  return true;
}

}  // namespace assetgen
