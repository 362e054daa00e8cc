// Rubble, trees and parks; moving objects with their headings; wreck stages,
// fire, flood and spill; the markers.
#include <cmath>

#include "tools/assetgen/sprites.h"

namespace assetgen {

namespace {

// Kind 0 gets a round crown, and any other value gets a cone. The trunk runs up to 0.8 of size,
// while the round crown spans about 0.53 to 1.37 of size, so the trunk ends inside the crown and
// no gap shows between them.
void Tree(Scene& s, double x, double y, double size, int kind) {
  s.Box(x - 0.035, y - 0.035, 0, x + 0.035, y + 0.035, size * 0.8, Plain(pal::kBrown, -0.25));
  if (kind == 0) {
    s.Sphere({x, y, size * 0.95}, size * 0.42, Grain(pal::kFoliage, 0.08));
  } else {
    s.Cone(x, y, size * 0.38, 0, size * 0.35, size * 1.6, Grain(pal::kFoliage, -0.05), 8);
  }
}

// A vehicle body: a box along the screen direction given as a map vector.
void Vehicle(Scene& s, double dx, double dy, double len, double wid, double z0, double h, const Mat& body,
             const Mat& top) {
  // The body is centred on the cell whatever its heading, so a caller that needs an offset part,
  // such as a tail or a cabin, has to place it itself.
  const double cx = 0.5, cy = 0.5;
  // The heading is scaled to unit length here, so callers may pass diagonals such as (1, -1) and
  // len stays in cell units. A zero vector would divide by zero.
  const double l = std::sqrt(dx * dx + dy * dy);
  dx /= l;
  dy /= l;
  const double px = -dy, py = dx;
  // a runs along the heading and b across it. For heading (1, -1) the unit vector is about (0.71,
  // -0.71) and the across vector (0.71, 0.71), so P(0.35, 0, z) lands near (0.75, 0.25).
  auto P = [&](double a, double b, double z) { return V3{cx + dx * a + px * b, cy + dy * a + py * b, z}; };
  const double L = len / 2, W = wid / 2;
  s.Poly({P(-L, -W, z0 + h), P(L, -W, z0 + h), P(L, W, z0 + h), P(-L, W, z0 + h)}, top);
  // The four sides; only the ones facing the viewer show.
  s.Poly({P(-L, -W, z0), P(L, -W, z0), P(L, -W, z0 + h), P(-L, -W, z0 + h)}, body);
  s.Poly({P(-L, W, z0), P(L, W, z0), P(L, W, z0 + h), P(-L, W, z0 + h)}, body);
  s.Poly({P(L, -W, z0), P(L, W, z0), P(L, W, z0 + h), P(L, -W, z0 + h)}, body);
  s.Poly({P(-L, -W, z0), P(-L, W, z0), P(-L, W, z0 + h), P(-L, -W, z0 + h)}, body);
}

// Screen headings of the vehicle sprites: up, up-right, right, down-right,
// down, as map vectors.
void Heading(int h, double& dx, double& dy) {
  // The index is not checked, so h must be 0 to 4; ThingSprite ensures this by subtracting the
  // first sprite number of each group. The diagonal entries are longer than 1, so whoever uses
  // them for distances must normalise them first.
  static const double v[5][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
  dx = v[h][0];
  dy = v[h][1];
}

void Plane(Scene& s, int h, bool heli) {
  double dx, dy;
  Heading(h, dx, dy);
  // Vehicle normalises for itself, but the tail offset below uses dx and dy directly and would
  // reach too far on diagonals without this.
  const double l = std::sqrt(dx * dx + dy * dy);
  dx /= l;
  dy /= l;
  const double z = 0.4;
  if (heli) {
    Vehicle(s, dx, dy, 0.45, 0.2, z, 0.18, Plain(pal::kRed, 0.1), Plain(pal::kRed, 0.2));
    Vehicle(s, dx, dy, 0.9, 0.05, z + 0.22, 0.02, Fixed(pal::kNearBlack), Fixed(pal::kGrey.At(0.3)));
    // Swapping to (-dy, dx) turns the heading by a quarter, which crosses the second rotor blade
    // over the first. The wings of the aeroplane use the same turn.
    Vehicle(s, -dy, dx, 0.9, 0.05, z + 0.22, 0.02, Fixed(pal::kNearBlack), Fixed(pal::kGrey.At(0.3)));
  } else {
    Vehicle(s, dx, dy, 0.95, 0.14, z, 0.12, Plain(pal::kStone, 0.25), Plain(pal::kStone, 0.35));
    Vehicle(s, -dy, dx, 0.9, 0.18, z + 0.03, 0.03, Plain(pal::kStone, 0.15), Plain(pal::kStone, 0.3));
    // The tail sits 0.42 behind the centre, just inside the fuselage's half length of 0.475.
    s.Sphere({0.5 - dx * 0.42, 0.5 - dy * 0.42, z + 0.18}, 0.07, Plain(pal::kBlue, 0.1));
  }
}

void Ship(Scene& s, int h) {
  double dx, dy;
  Heading(h, dx, dy);
  Vehicle(s, dx, dy, 0.9, 0.3, 0, 0.14, Plain(pal::kRed, -0.1), Plain(pal::kBrown, 0.1));
  const double l = std::sqrt(dx * dx + dy * dy);
  // Cabin and cargo stand on the hull's top at 0.14, so a change of hull height must be repeated
  // in them. Only their centres follow the heading; the boxes themselves stay aligned with the map
  // axes.
  s.Box(0.5 - dx / l * 0.3 - 0.1, 0.5 - dy / l * 0.3 - 0.1, 0.14, 0.5 - dx / l * 0.3 + 0.1, 0.5 - dy / l * 0.3 + 0.1,
        0.4, Plain(pal::kStone, 0.3));
  for (int i = 0; i < 3; ++i) {
    // The cargo centres lie at -0.05, 0.12 and 0.29 along the heading, ahead of the cabin at -0.3.
    // Each takes its own entry of the colour table, so the loop count and the table length must
    // agree.
    const double a = -0.05 + i * 0.17;
    static const Ramp c[] = {pal::kBlue, pal::kRed, {48, 4, true}};
    s.Box(0.5 + dx / l * a - 0.07, 0.5 + dy / l * a - 0.07, 0.14, 0.5 + dx / l * a + 0.07, 0.5 + dy / l * a + 0.07,
          0.26, Plain(c[i], 0.05));
  }
}

// Train cars: along y, on screen horizontal, on screen vertical, sloped.
void TrainCar(Scene& s, int n) {
  const Mat body = Plain(pal::kRed, 0.05), roof = Plain(pal::kGrey, 0.15);
  switch (n) {
    case 374: Vehicle(s, 0, 1, 0.8, 0.3, 0.02, 0.28, body, roof); break;
    case 375: Vehicle(s, 1, -1, 0.7, 0.3, 0.02, 0.28, body, roof); break;
    case 376: Vehicle(s, 1, 1, 0.7, 0.3, 0.02, 0.28, body, roof); break;
    case 377:
    case 378: {
      // Along y rising toward y-1 (377) or along x rising toward x+1 (378).
      const bool x = n == 378;
      const double lo = 0.05, hi = kStep + 0.05;
      // a is always the direction of travel and b the width, so one set of faces serves both
      // sprites. Vehicle cannot be used because it gives the whole body a single base height.
      auto P = [&](double a, double b, double z) { return x ? V3{a, b, z} : V3{b, a, z}; };
      const double a0 = 0.1, a1 = 0.9, b0 = 0.35, b1 = 0.65, h = 0.28;
      // Height at distance a along the track. At a = 0.1 the x car is at 0.05 + 0.1 * kStep, while
      // the y car is at 0.05 + 0.9 * kStep, because its high end is at y = 0.
      auto zAt = [&](double a) { return x ? lo + (hi - lo) * a : hi - (hi - lo) * a; };
      s.Poly({P(a0, b0, zAt(a0) + h), P(a1, b0, zAt(a1) + h), P(a1, b1, zAt(a1) + h), P(a0, b1, zAt(a0) + h)}, roof);
      s.Poly({P(a0, b1, zAt(a0)), P(a1, b1, zAt(a1)), P(a1, b1, zAt(a1) + h), P(a0, b1, zAt(a0) + h)}, body);
      s.Poly({P(a1, b0, zAt(a1)), P(a1, b1, zAt(a1)), P(a1, b1, zAt(a1) + h), P(a1, b0, zAt(a1) + h)}, body);
      s.Poly({P(a0, b0, zAt(a0)), P(a0, b1, zAt(a0)), P(a0, b1, zAt(a0) + h), P(a0, b0, zAt(a0) + h)}, body);
      break;
    }
  }
}

void Boat(Scene& s) {
  Vehicle(s, 0, 1, 0.5, 0.2, 0, 0.08, Plain(pal::kStone, 0.3), Plain(pal::kBrown, 0.2));
  // The sail is a flat triangle standing in the plane x = 0.5, with its foot just above the hull's
  // top at 0.08.
  s.Poly({{0.5, 0.35, 0.1}, {0.5, 0.6, 0.1}, {0.5, 0.48, 0.75}}, Plain(pal::kStone, 0.4));
}

// Explosion, burning and smoking wreck of a train, stage 0-6.
void Wreck(Scene& s, int stage) {
  const Mat debris = Plain(pal::kGrey, -0.3);
  s.Box(0.25, 0.3, 0, 0.75, 0.7, 0.15, debris);
  if (stage <= 3) {
    // The fireball grows from radius 0.2 at stage 0 to 0.56 at stage 3 and rises as it grows. The
    // remainder by 8 keeps the colour within eight entries from kFire.
    const double r = 0.2 + stage * 0.12;
    s.Sphere({0.5, 0.5, 0.25 + stage * 0.1}, r, Fixed(pal::kFire + (stage * 3) % 8));
    // Steps of 2.1 radians are close to a third of a circle, which spreads three smaller fireballs
    // around the main one.
    for (int i = 0; i < 3; ++i)
      s.Sphere({0.5 + std::cos(i * 2.1) * r * 0.8, 0.5 + std::sin(i * 2.1) * r * 0.8, 0.2 + r * 0.6}, r * 0.45,
               Fixed(pal::kFire + (stage + i * 2) % 8));
  } else if (stage <= 5) {
    // Smoke balls climb from 0.3 to 1.14 and widen as they go. They do not depend on the stage, so
    // stages 4 and 5 differ only in the colour of the ember below. Stage 6 takes neither branch
    // and leaves just the debris.
    for (int i = 0; i < 4; ++i)
      s.Sphere({0.45 + i * 0.05, 0.5 - i * 0.05, 0.3 + i * 0.28}, 0.14 + i * 0.05, Fixed(pal::kSmoke + i % 4));
    s.Sphere({0.5, 0.5, 0.18}, 0.12, Fixed(pal::kFire + stage % 8));
  }
}

void Flames(Scene& s) {
  for (int i = 0; i < 6; ++i) {
    // The Hash arguments are only the loop index and constants, with different constants for x, y
    // and height so that the three are not tied to each other.
    const double x = 0.25 + Hash(i, 1, 2) * 0.5, y = 0.25 + Hash(i, 3, 4) * 0.5;
    const double h = 0.4 + Hash(i, 5, 6) * 0.6;
    s.Cone(x, y, 0.12, 0, 0, h, Fixed(pal::kFire + i % 8), 6);
  }
  s.Sphere({0.5, 0.5, 1.2}, 0.25, Fixed(pal::kSmoke + 2));
}

void Puddle(Scene& s, bool toxic) {
  for (int i = 0; i < 5; ++i) {
    // toxic is also a Hash argument, 0 or 1, so the two kinds of puddle draw their layouts from
    // different inputs.
    const double x = 0.25 + Hash(i, 7, toxic) * 0.5, y = 0.25 + Hash(i, 9, toxic) * 0.5;
    const double r = 0.18 + Hash(i, 11, toxic) * 0.1;
    std::vector<V3> poly;
    // Eight corners an eighth of a turn apart make each blob an octagon, held slightly above the
    // ground.
    for (int k = 0; k < 8; ++k)
      poly.push_back({x + r * std::cos(k * M_PI / 4), y + r * std::sin(k * M_PI / 4), 0.02});
    Mat m = toxic ? Fixed(static_cast<uint8_t>(pal::kToxic + i % 8)) : WaterMat();
    s.Poly(poly, m);
  }
}

}  // namespace

bool ThingSprite(int n, int zoom, SpriteSpec& spec) {
  Scene& s = spec.scene;
  spec.empty = false;
  (void)zoom;
  if (n >= 1 && n <= 4) {
    // The number of chunks grows with the sprite number, from 8 for n = 1 to 11 for n = 4.
    for (int i = 0; i < 7 + n; ++i) {
      const double x = 0.15 + Hash(n, i, 1) * 0.7, y = 0.15 + Hash(n, i, 2) * 0.7, r = 0.06 + Hash(n, i, 3) * 0.08;
      s.Box(x - r, y - r, 0, x + r, y + r, r * (1.2 + Hash(n, i, 4)),
            Plain(Hash(n, i, 5) < 0.5 ? pal::kRubble : pal::kBrown, Hash(n, i, 6) * 0.3 - 0.1));
    }
  } else if (n == 5) {
    for (int i = 0; i < 4; ++i) {
      const double x = 0.3 + Hash(5, i, 1) * 0.4, y = 0.3 + Hash(5, i, 2) * 0.4;
      s.Poly({{x - 0.1, y - 0.1, 0.01}, {x + 0.1, y - 0.1, 0.01}, {x + 0.1, y + 0.1, 0.01}, {x - 0.1, y + 0.1, 0.01}},
             Fixed(pal::kToxic + i * 2));
    }
    s.Box(0.44, 0.44, 0, 0.5, 0.5, 0.5, Plain(pal::kGrey));
    s.Box(0.36, 0.44, 0.5, 0.58, 0.5, 0.7, Fixed(pal::kYellow.At(0.8)));
  } else if (n >= 6 && n <= 12) {
    // Odd counts from 1 tree for n = 6 up to 13 for n = 12.
    const int count = (n - 5) * 2 - 1;
    for (int i = 0; i < count; ++i) {
      const double x = 0.2 + Hash(n, i, 8) * 0.6, y = 0.2 + Hash(n, i, 9) * 0.6;
      Tree(s, x, y, 0.45 + Hash(n, i, 10) * 0.4, Hash(n, i, 11) < 0.35 ? 1 : 0);
    }
  } else if (n == 13) {
    s.Poly({{0.05, 0.05, 0.005}, {0.95, 0.05, 0.005}, {0.95, 0.95, 0.005}, {0.05, 0.95, 0.005}}, Grain(pal::kLawn, 0.1));
    // The path lies at 0.01, above the lawn at 0.005, so the two surfaces never share a height.
    s.Strip(0, 0.05, 0.95, 0.5, 0.07, 0.01, 0.01, Grain(pal::kSand, 0.1));
    Tree(s, 0.28, 0.28, 0.55, 0);
    Tree(s, 0.75, 0.75, 0.45, 0);
    s.Box(0.62, 0.3, 0, 0.78, 0.36, 0.08, Plain(pal::kBrown, 0.1));
  } else if (n >= 359 && n <= 363) {
    Plane(s, n - 359, false);
  } else if (n >= 364 && n <= 368) {
    Plane(s, n - 364, true);
  } else if (n >= 369 && n <= 373) {
    Ship(s, n - 369);
  } else if (n >= 374 && n <= 378) {
    TrainCar(s, n);
  } else if (n == 380) {
    Boat(s);
  } else if (n == 386) {
    // No power: a yellow bolt in a red ring above the tile.
    s.Sphere({0.5, 0.5, 0.9}, 0.26, Fixed(pal::kRed.At(0.7)));
    s.Poly({{0.62, 0.62, 0.9}, {0.38, 0.62, 0.9}, {0.5, 0.5, 1.3}, {0.5, 0.5, 1.3}}, Fixed(pal::kYellow.At(0.9)));
    s.Poly({{0.38, 0.38, 1.2}, {0.62, 0.38, 1.2}, {0.5, 0.5, 0.8}}, Fixed(pal::kYellow.At(0.9)));
  } else if (n == 390 || n == 391) {
    // Drag markers: an outlined diamond with an arrow toward y-1 or x+1.
    const Mat edge = Fixed(pal::kWhite), arrow = Fixed(pal::kYellow.At(0.9));
    const double w = 0.07, z = 0.02;
    // The four border strips overlap at the corners, which does not show because they share one
    // height and one colour.
    s.Poly({{0, 0, z}, {1, 0, z}, {1, w, z}, {0, w, z}}, edge);
    s.Poly({{0, 1 - w, z}, {1, 1 - w, z}, {1, 1, z}, {0, 1, z}}, edge);
    s.Poly({{0, 0, z}, {w, 0, z}, {w, 1, z}, {0, 1, z}}, edge);
    s.Poly({{1 - w, 0, z}, {1, 0, z}, {1, 1, z}, {1 - w, 1, z}}, edge);
    if (n == 390)
      s.Poly({{0.3, 0.7, z}, {0.7, 0.7, z}, {0.5, 0.15, z}}, arrow);
    else
      s.Poly({{0.3, 0.3, z}, {0.3, 0.7, z}, {0.85, 0.5, z}}, arrow);
  } else if (n == 387 || n == 388 || (n >= 392 && n <= 395) || n == 389) {
    // The wreck numbers are not consecutive: 387 and 388 give stages 0 and 1, 392 to 395 give 2 to
    // 5 through n - 390, and 389 gives the last stage, 6.
    static const int stageOf[] = {0, 1, 6};  // 387, 388, 389
    Wreck(s, n <= 389 ? stageOf[n - 387] : n - 390);
  } else if (n == 396) {
    Flames(s);
  } else if (n == 492 || n == 496) {
    Puddle(s, n == 496);
  } else {
    // Numbers not handled above, such as 379, add nothing to the scene and are reported both by
    // the flag and by the return value.
    spec.empty = true;
    return false;
  }
  return true;
}

}  // namespace assetgen
