// A small isometric ray caster for the sprites: scenes of flat polygons and
// spheres in cell units (X and Y along the view's map axes, Z up), one light,
// shaded into palette ramps, rendered at the three zooms.
#pragma once
#include <cstdint>
#include <vector>

#include "client/view/rle.h"
#include "tools/assetgen/palette.h"

namespace assetgen {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }

// How a surface picks its palette index.
enum class Tex : uint8_t {
  Plain,     // shaded ramp
  Noise,     // shaded ramp with a little grain
  Fixed,     // one index
  Water,     // water with animated shimmer
  Windows,   // wall with rows of windows (from zoom 1)
  Stripes,   // roof courses
  Road,      // road surface: asphalt, lane marks; cars in traffic renders
  Rail,      // ballast, sleepers and rails
  Hidden,    // occludes but draws nothing
};

struct Mat {
  Ramp ramp{3, 13};
  Tex tex = Tex::Plain;
  uint8_t index = 0;     // Fixed
  double shift = 0;      // added to the shade
  double param = 0.25;   // Windows: storey height; Stripes: spacing
  uint8_t glass = pal::kDarkGlass;
};

Mat Plain(Ramp r, double shift = 0);
Mat Grain(Ramp r, double shift = 0);
Mat Fixed(uint8_t index);
Mat Wall(Ramp r, double storey, double shift = 0);

struct Face {
  std::vector<V3> pts;  // convex, any winding
  Mat mat;
  int axis = -1;        // Road, Rail: 0 runs along X, 1 along Y
  double centre = 0.5;  // Road, Rail: the strip's centre line across the axis
  double halfWidth = 0.2;
};

struct Ball {
  V3 c;
  double r;
  Mat mat;
};

class Scene {
 public:
  std::vector<Face> faces;
  std::vector<Ball> balls;

  void Poly(std::vector<V3> pts, const Mat& m);
  // A box with its visible faces (top, +X, +Y); sides may differ from top.
  void Box(double x0, double y0, double z0, double x1, double y1, double z1, const Mat& top, const Mat& side);
  void Box(double x0, double y0, double z0, double x1, double y1, double z1, const Mat& m) {
    Box(x0, y0, z0, x1, y1, z1, m, m);
  }
  // A gable roof over the rectangle at height z, ridge along X or Y.
  void Gable(double x0, double y0, double x1, double y1, double z, double h, bool ridgeAlongX, const Mat& roof,
             const Mat& gable);
  // A hip (pyramid when square) roof.
  void Hip(double x0, double y0, double x1, double y1, double z, double h, const Mat& roof);
  // A vertical prism with n sides (a cylinder) and a cone on it when top > 0.
  void Cylinder(double cx, double cy, double r, double z0, double z1, const Mat& side, const Mat& top, int n = 12);
  void Cone(double cx, double cy, double r0, double r1, double z0, double z1, const Mat& side, int n = 12, bool cap = true);
  void Sphere(V3 c, double r, const Mat& m) { balls.push_back({c, r, m}); }
  // A flat strip along an axis (a road or rail arm) on the plane z(x, y).
  void Strip(int axis, double from, double to, double centre, double halfWidth, double z0, double z1, const Mat& m);
  // A thin line as a small box.
  void Beam(V3 a, V3 b, double r, const Mat& m);
};

enum class Anchor { Bottom, Top };

struct RenderOpts {
  int footprint = 1;
  int zoom = 0;
  Anchor anchor = Anchor::Bottom;
  int traffic = 0;        // 0 normal; 1 light, 2 heavy: draw only cars on road surfaces
  int trafficSeed = 0;
  double belowZ = 0;      // Top anchor: how deep the picture reaches (cell units, positive)
  double fixedTop = 0;    // Bottom anchor: when > 0, a fixed height above the ground, untrimmed
};

// Renders a scene into a canvas of width 8 * footprint << zoom whose bottom row
// is the footprint's front corner (or whose top row is its back corner).
// Empty rows at the free end are trimmed.
rle::Canvas Render(const Scene& s, const RenderOpts& o);

// Deterministic hash noise in [0, 1).
double Hash(int a, int b, int c = 0);

}  // namespace assetgen
