/*
 * Builds scenes from convex polygons and spheres and casts one ray per pixel to turn them into
 * canvases of palette indices. The Scene methods append faces and balls; Render projects each face
 * once, finds the surface nearest the viewer at each pixel and asks Colour for its index. The view
 * runs along the diagonal (1, 1, 1): a point lands at u = x - y, v = (x + y) / 2 - z, and moving
 * it along that diagonal changes neither. Variation comes from Hash, so the same scene and options
 * give the same picture.
 */
#include "tools/assetgen/render.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Mat Plain(Ramp r, double shift) {
  Mat m;
  m.ramp = r;
  m.shift = shift;
  return m;
}
Mat Grain(Ramp r, double shift) {
  Mat m = Plain(r, shift);
  m.tex = Tex::Noise;
  return m;
}
Mat Fixed(uint8_t index) {
  Mat m;
  m.tex = Tex::Fixed;
  m.index = index;
  return m;
}
Mat Wall(Ramp r, double storey, double shift) {
  Mat m = Plain(r, shift);
  m.tex = Tex::Windows;
  m.param = storey;
  return m;
}

// Works in unsigned arithmetic, where negative inputs and overflow wrap in a defined way. Dividing
// 24 bits by 2^24 keeps the result below 1, which Colour relies on when it scales it to a table
// index.
double Hash(int a, int b, int c) {
  uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u ^
               static_cast<uint32_t>(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

void Scene::Poly(std::vector<V3> pts, const Mat& m) { faces.push_back({std::move(pts), m}); }

// The three other sides face away from the viewer and are left out. Winding does not matter, since
// Render turns the normals itself.
void Scene::Box(double x0, double y0, double z0, double x1, double y1, double z1, const Mat& top, const Mat& side) {
  Poly({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, top);
  Poly({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, side);
  Poly({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, side);
}

// Both slopes are added, because the far one still faces the viewer while h is less than half the
// span. Only the +X or +Y gable end is drawn.
void Scene::Gable(double x0, double y0, double x1, double y1, double z, double h, bool alongX, const Mat& roof,
                  const Mat& gable) {
  if (alongX) {
    const double ym = (y0 + y1) / 2;
    Poly({{x0, y0, z}, {x1, y0, z}, {x1, ym, z + h}, {x0, ym, z + h}}, roof);
    Poly({{x0, y1, z}, {x1, y1, z}, {x1, ym, z + h}, {x0, ym, z + h}}, roof);
    Poly({{x1, y0, z}, {x1, y1, z}, {x1, ym, z + h}}, gable);
  } else {
    const double xm = (x0 + x1) / 2;
    Poly({{x0, y0, z}, {x0, y1, z}, {xm, y1, z + h}, {xm, y0, z + h}}, roof);
    Poly({{x1, y0, z}, {x1, y1, z}, {xm, y1, z + h}, {xm, y0, z + h}}, roof);
    Poly({{x0, y1, z}, {x1, y1, z}, {xm, y1, z + h}}, gable);
  }
}

void Scene::Hip(double x0, double y0, double x1, double y1, double z, double h, const Mat& roof) {
  const double w = x1 - x0, d = y1 - y0;
  const double in = std::min(w, d) / 2;
  const V3 a{x0 + in, y0 + in, z + h}, b{x1 - in, y1 - in, z + h};
  Poly({{x0, y0, z}, {x1, y0, z}, {b.x, a.y, z + h}, {a.x, a.y, z + h}}, roof);
  Poly({{x1, y0, z}, {x1, y1, z}, {b.x, b.y, z + h}, {b.x, a.y, z + h}}, roof);
  Poly({{x1, y1, z}, {x0, y1, z}, {a.x, b.y, z + h}, {b.x, b.y, z + h}}, roof);
  Poly({{x0, y1, z}, {x0, y0, z}, {a.x, a.y, z + h}, {a.x, b.y, z + h}}, roof);
}

// All n sides are added, and the depth test in Render hides the far ones. There is no bottom face.
void Scene::Cylinder(double cx, double cy, double r, double z0, double z1, const Mat& side, const Mat& top, int n) {
  std::vector<V3> cap;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
    const V3 p0{cx + r * std::cos(a0), cy + r * std::sin(a0), 0}, p1{cx + r * std::cos(a1), cy + r * std::sin(a1), 0};
    Poly({{p0.x, p0.y, z0}, {p1.x, p1.y, z0}, {p1.x, p1.y, z1}, {p0.x, p0.y, z1}}, side);
    cap.push_back({p0.x, p0.y, z1});
  }
  Poly(cap, top);
}

void Scene::Cone(double cx, double cy, double r0, double r1, double z0, double z1, const Mat& side, int n, bool cap) {
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
    std::vector<V3> q = {{cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), z0},
                         {cx + r0 * std::cos(a1), cy + r0 * std::sin(a1), z0}};
    // A top radius near zero ends in one apex point, and such a cone gets no cap below.
    if (r1 > 1e-6) {
      q.push_back({cx + r1 * std::cos(a1), cy + r1 * std::sin(a1), z1});
      q.push_back({cx + r1 * std::cos(a0), cy + r1 * std::sin(a0), z1});
    } else {
      q.push_back({cx, cy, z1});
    }
    Poly(q, side);
  }
  if (cap && r1 > 1e-6) {
    std::vector<V3> top;
    for (int i = 0; i < n; ++i) top.push_back({cx + r1 * std::cos(2 * M_PI * i / n), cy + r1 * std::sin(2 * M_PI * i / n), z1});
    Poly(top, side);
  }
}

// Height changes only along the strip, from z0 to z1, so an arm can slope. The face is filled in
// directly rather than through Poly because Colour needs axis, centre and halfWidth to place
// lanes, kerbs and rails.
void Scene::Strip(int axis, double from, double to, double centre, double hw, double z0, double z1, const Mat& m) {
  Face f;
  f.mat = m;
  f.axis = axis;
  f.centre = centre;
  f.halfWidth = hw;
  if (axis == 0)
    f.pts = {{from, centre - hw, z0}, {to, centre - hw, z1}, {to, centre + hw, z1}, {from, centre + hw, z0}};
  else
    f.pts = {{centre - hw, from, z0}, {centre + hw, from, z0}, {centre + hw, to, z1}, {centre - hw, to, z1}};
  faces.push_back(std::move(f));
}

void Scene::Beam(V3 a, V3 b, double r, const Mat& m) {
  // A square prism from a to b.
  V3 d = b - a;
  const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len < 1e-9) return;
  d = d * (1 / len);
  // The horizontal perpendicular (-d.y, d.x, 0) shrinks to zero for a vertical beam, so steep
  // beams use the X axis instead. Otherwise the division by pl would fail.
  V3 p = std::fabs(d.z) > 0.9 ? V3{1, 0, 0} : V3{-d.y, d.x, 0};
  const double pl = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  p = p * (r / pl);
  V3 q{d.y * p.z - d.z * p.y, d.z * p.x - d.x * p.z, d.x * p.y - d.y * p.x};
  // The corners go round the square in order, so each neighbouring pair spans one side of the
  // prism.
  const V3 c[4] = {p + q, p - q, p * -1 - q, p * -1 + q};
  for (int i = 0; i < 4; ++i) {
    const V3 u = c[i], w = c[(i + 1) % 4];
    Poly({a + u, a + w, b + w, b + u}, m);
  }
  Poly({a + c[0], a + c[1], a + c[2], a + c[3]}, m);
  Poly({b + c[0], b + c[1], b + c[2], b + c[3]}, m);
}

namespace {

// The vector is nearly of unit length, so its dot product with a unit normal stays below 1. With
// the shade formula in Colour and no shift, a top face gets about 0.80, a +Y wall 0.66 and a +X
// wall 0.41.
constexpr double kLx = 0.28, kLy = 0.58, kLz = 0.76;  // toward the light

// What Render works out once per face: n is the unit normal turned to the viewer, d the plane
// offset and nd the dot product of n with (1, 1, 1). f points into the scene, which must outlive
// it.
struct Prepared {
  const Face* f;
  V3 n;
  double d, nd;
  std::vector<std::pair<double, double>> uv;  // projected corners
  double umin, umax, vmin, vmax;
};

double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) {
  const double l = std::sqrt(Dot(a, a));
  return l > 0 ? a * (1 / l) : a;
}

// Returns the palette index, or -1 for nothing (transparent).
int Colour(const Mat& m, V3 n, V3 p, const Face* f, const RenderOpts& o, int px, int py) {
  const int zoom = o.zoom;
  const double light = std::max(0.0, n.x * kLx + n.y * kLy + n.z * kLz);
  double shade = 0.18 + 0.82 * light + m.shift;
  if (o.traffic) {
    // Other surfaces draw nothing here but have already won the depth test, so a building in front
    // still hides the cars behind it.
    if (m.tex != Tex::Road || !f || f->axis < 0) return -1;
    const double along = f->axis == 0 ? p.x : p.y;
    const double across = (f->axis == 0 ? p.y : p.x) - f->centre;
    const double lane = across < 0 ? 0 : 1;
    const double a = std::fabs(across) / f->halfWidth;
    if (a < 0.12 || a > 0.85) return -1;
    const double pitch = o.traffic == 2 ? 0.34 : 0.62;
    // Cuts the lane into slots of one pitch, each holding at most one car in its first part. Light
    // traffic has cars 0.45 * 0.62 = 0.28 cells long and leaves about 30% of the slots empty. The
    // lane and seed terms shift the pattern so that lanes and seeds differ.
    const double q = along / pitch + lane * 0.37 + o.trafficSeed * 0.23;
    const int car = static_cast<int>(std::floor(q));
    const double fr = q - car;
    if (fr > (o.traffic == 2 ? 0.62 : 0.45)) return -1;
    if (o.traffic == 1 && Hash(car, static_cast<int>(lane), o.trafficSeed) < 0.3) return -1;
    static const uint8_t colours[] = {26, 88, 13, 49, 43, 251, 20, 84};
    const uint8_t c = colours[static_cast<int>(Hash(car, static_cast<int>(lane) + 7, o.trafficSeed) * 8) & 7];
    // Windscreen: the front of each car a little darker from zoom 1.
    if (zoom >= 1 && fr > 0.35 && fr < 0.45 && c != 13) return pal::kDarkGlass;
    return c;
  }
  switch (m.tex) {
    case Tex::Hidden: return -1;
    case Tex::Fixed: return m.index;
    case Tex::Noise:
      // Hashes screen pixels rather than scene positions, so the grain is one pixel fine at every
      // zoom.
      shade += (Hash(px, py, 3) - 0.5) * 0.22;
      return m.ramp.At(shade);
    case Tex::Water: {
      const double w = std::sin(p.x * 9.0 + std::sin(p.y * 5.0) * 1.4) + std::sin(p.y * 11.0 - p.x * 2.0);
      if (w > 1.35) {
        // The remainder of a negative number is negative in C++, hence the second step: -3 becomes
        // 5. The phase therefore stays in 0 to 7.
        const int phase = (static_cast<int>(std::floor((p.x + p.y) * 6)) % 8 + 8) % 8;
        return ((px + py) & 1 ? pal::kWaterShimmerA : pal::kWaterShimmerB) + phase;
      }
      return Hash(px, py, 11) < 0.1 ? pal::kWater + 1 : pal::kWater;
    }
    case Tex::Stripes: {
      const double along = std::fabs(n.x) > std::fabs(n.y) ? p.y : p.x;
      const double k = (p.z + along * 0.3) / m.param;
      if (zoom >= 1 && k - std::floor(k) < 0.3) shade -= 0.12;
      return m.ramp.At(shade);
    }
    case Tex::Windows: {
      if (zoom == 0 || std::fabs(n.z) > 0.5) return m.ramp.At(shade);
      // A wall whose normal points mostly along X runs along Y, and the other way round.
      const double along = std::fabs(n.x) > std::fabs(n.y) ? p.y : p.x;
      const double storey = m.param;
      const double fz = p.z / storey - std::floor(p.z / storey);
      const double width = zoom == 1 ? 0.25 : 0.16;
      const double fa = along / width - std::floor(along / width);
      if (fz > 0.35 && fz < 0.8 && fa > 0.3 && fa < 0.8) {
        if (m.glass == pal::kNearBlack) return m.glass;  // empty buildings show no light
        const int wx = static_cast<int>(std::floor(along / width)), wz = static_cast<int>(std::floor(p.z / storey));
        // Hashes the window's column and storey, not the pixel, so a whole window gets one colour.
        // The last argument is 3 for a +X wall and 5 for a +Y wall, which gives the two sides
        // different lights.
        const double h = Hash(wx, wz, static_cast<int>(std::lround(n.x * 3 + n.y * 5)));
        if (h < 0.03) return pal::kBlinkWindow;
        if (h < 0.1) return pal::kGlow;
        if (h < 0.14) return pal::kWarmLight;
        // Glass picks up the sky a little on the lit side.
        return (m.glass == pal::kDarkGlass && light > 0.5 && h > 0.7) ? pal::kBlue.At(0.35) : m.glass;
      }
      return m.ramp.At(shade);
    }
    case Tex::Road: {
      if (f && f->axis >= 0) {
        const double along = f->axis == 0 ? p.x : p.y;
        const double across = std::fabs((f->axis == 0 ? p.y : p.x) - f->centre) / f->halfWidth;
        if (zoom >= 1 && across > 0.88) return pal::kGrey.At(0.75);  // kerb
        // fmod keeps the sign of its argument, so 10 is added to keep the dashes regular for
        // slightly negative positions. Dashes are 0.12 long and repeat every 0.25.
        if (zoom == 2 && across < 0.07 && std::fmod(along + 10, 0.25) < 0.12) return 48;
      }
      return pal::kAsphalt;
    }
    case Tex::Rail: {
      if (!f || f->axis < 0) return pal::kStone.At(shade * 0.8);
      const double along = f->axis == 0 ? p.x : p.y;
      const double across = std::fabs((f->axis == 0 ? p.y : p.x) - f->centre) / f->halfWidth;
      const double rail = zoom == 0 ? 0.3 : 0.45;
      // across is an absolute value, so this one test draws both rails. It comes before the
      // sleepers, which therefore pass beneath.
      if (std::fabs(across - rail) < (zoom == 2 ? 0.1 : 0.16)) return pal::kSteel.At(shade + 0.25);
      if (zoom >= 1 && across < 0.75 && std::fmod(along + 10, 0.125) < 0.05) return pal::kBrown.At(shade * 0.55);
      return pal::kRubble.At(shade * 0.9 + (Hash(px, py, 5) - 0.5) * 0.3);
    }
    case Tex::Plain: break;
  }
  return m.ramp.At(shade);
}

}  // namespace

rle::Canvas Render(const Scene& s, const RenderOpts& o) {
  // u spans -f to f, so the width is 2 * f * sc: at zoom 0 a footprint of 1 is 8 pixels wide with
  // 4 ground rows, at zoom 2 it is 32 with 16.
  const double sc = 4 << o.zoom;  // pixels per cell unit
  const int f = o.footprint;
  const int W = 8 * f << o.zoom;
  // Height: the highest point decides the top (bottom anchor) or the depth does.
  double zmax = 0;
  for (const auto& fc : s.faces)
    for (const auto& p : fc.pts) zmax = std::max(zmax, p.z - (p.x + p.y) / 2);
  for (const auto& b : s.balls) zmax = std::max(zmax, b.c.z + b.r * 1.2 - (b.c.x + b.c.y) / 2);
  const int groundRows = static_cast<int>(f * sc);
  int H;
  // A fixed top gives equal heights for equal footprint and zoom; whatever rises above it is cut
  // off.
  if (o.anchor == Anchor::Bottom && o.fixedTop > 0)
    H = groundRows + static_cast<int>(std::lround(o.fixedTop * sc));
  else if (o.anchor == Anchor::Bottom)
    H = groundRows + static_cast<int>(std::ceil(std::max(0.0, zmax) * sc)) + 1;
  else
    H = groundRows + static_cast<int>(std::ceil(o.belowZ * sc)) + 1;
  // Puts the lower edge of the last row at v = f, the front corner, or the upper edge of the first
  // row at v = 0, the back corner.
  const double vTop = o.anchor == Anchor::Bottom ? -(H - groundRows) / sc : 0;

  std::vector<Prepared> prep;
  for (const auto& fc : s.faces) {
    if (fc.pts.size() < 3) continue;
    V3 n{0, 0, 0};
    // Summing the cross products over all corners gives a usable normal even when two neighbouring
    // corners coincide, as in a square Hip.
    for (size_t i = 0; i < fc.pts.size(); ++i) n = n + Cross(fc.pts[i], fc.pts[(i + 1) % fc.pts.size()]);
    n = Unit(n);
    if (n.x + n.y + n.z < 0) n = n * -1;
    Prepared p{&fc, n, Dot(n, fc.pts[0]), n.x + n.y + n.z, {}, 1e9, -1e9, 1e9, -1e9};
    // Also drops faces without area, and keeps the division by nd below away from zero.
    if (p.nd < 1e-6) continue;  // seen edge-on
    for (const auto& q : fc.pts) {
      const double u = q.x - q.y, v = (q.x + q.y) / 2 - q.z;
      p.uv.push_back({u, v});
      p.umin = std::min(p.umin, u);
      p.umax = std::max(p.umax, u);
      p.vmin = std::min(p.vmin, v);
      p.vmax = std::max(p.vmax, v);
    }
    prep.push_back(std::move(p));
  }

  rle::Canvas cv(W, H);
  std::vector<double> depth(static_cast<size_t>(W) * H, -1e18);
  for (int py = 0; py < H; ++py) {
    const double v = vTop + (py + 0.5) / sc;
    for (int px = 0; px < W; ++px) {
      const double u = (px + 0.5) / sc - f;
      // The point on z = 0 that projects to (u, v). Each point on the pixel's ray is p0 plus t
      // times (1, 1, 1), and a larger t is nearer the viewer.
      const V3 p0{(u + 2 * v) / 2, (2 * v - u) / 2, 0};
      double best = -1e18;
      int colour = -1;
      for (const auto& p : prep) {
        if (u < p.umin || u > p.umax || v < p.vmin || v > p.vmax) continue;
        // Inside the projected polygon (convex): all edges on one side.
        int sign = 0;
        bool inside = true;
        const size_t m = p.uv.size();
        for (size_t i = 0; i < m && inside; ++i) {
          const auto [au, av] = p.uv[i];
          const auto [bu, bv] = p.uv[(i + 1) % m];
          const double c = (bu - au) * (v - av) - (bv - av) * (u - au);
          // A pixel on an edge counts as inside, so faces that share an edge leave no gap.
          if (std::fabs(c) < 1e-12) continue;
          const int sg = c > 0 ? 1 : -1;
          if (sign == 0) sign = sg;
          else if (sg != sign) inside = false;
        }
        if (!inside) continue;
        const double t = (p.d - Dot(p.n, p0)) / p.nd;
        // On equal depth the earlier surface stays, so order in the scene matters for coplanar
        // faces, and faces win over balls.
        if (t <= best) continue;
        const V3 hit = p0 + V3{t, t, t};
        // Set even when Colour returns -1, which is how Hidden surfaces blank out what lies behind
        // them.
        best = t;
        colour = Colour(p.f->mat, p.n, hit, p.f, o, px, py);
      }
      for (const auto& b : s.balls) {
        const V3 oc = p0 - b.c;
        const double bq = 2 * (oc.x + oc.y + oc.z), cq = Dot(oc, oc) - b.r * b.r;
        // Putting the ray into the sphere equation gives 3t^2 + bq * t + cq = 0. The larger root
        // is the side facing the viewer.
        const double disc = bq * bq - 12 * cq;
        if (disc < 0) continue;
        const double t = (-bq + std::sqrt(disc)) / 6;
        if (t <= best) continue;
        const V3 hit = p0 + V3{t, t, t};
        best = t;
        colour = Colour(b.mat, Unit(hit - b.c), hit, nullptr, o, px, py);
      }
      depth[static_cast<size_t>(py) * W + px] = best;
      cv.at(px, py) = static_cast<int16_t>(colour);
    }
  }
  // Trim empty rows at the free end.
  auto emptyRow = [&](int y) {
    for (int x = 0; x < W; ++x)
      if (cv.at(x, y) >= 0) return false;
    return true;
  };
  int first = 0, last = H;
  if (o.fixedTop > 0)
    return cv;
  // Only the end away from the anchor is trimmed, so the anchored row keeps its place against the
  // ground. An entirely empty picture comes back with height 0.
  if (o.anchor == Anchor::Bottom)
    while (first < H && emptyRow(first)) ++first;
  else
    while (last > 0 && emptyRow(last - 1)) --last;
  if (first >= last) return rle::Canvas(W, 0);
  rle::Canvas out(W, last - first);
  for (int y = first; y < last; ++y)
    for (int x = 0; x < W; ++x) out.at(x, y - first) = cv.at(x, y);
  return out;
}

}  // namespace assetgen
