// The sprite catalogue: for each sprite number (zoom 0 numbering) and zoom,
// the scene that draws it. Sprite n at zoom z is record n + 500 z.
#pragma once
#include <array>

#include "tools/assetgen/render.h"

namespace assetgen {

struct SpriteSpec {
  Scene scene;
  RenderOpts opts;
  bool empty = true;  // nothing to draw (a record of 0 rows)
};

// Fills spec for sprite n at zoom z; false leaves the number unused.
bool GroundSprite(int n, int zoom, SpriteSpec& spec);    // 256-318, 468-477
bool NetworkSprite(int n, int zoom, SpriteSpec& spec);   // 1-111, 319-353, 400-467
bool BuildingSprite(int n, int zoom, SpriteSpec& spec);  // 112-255
bool ThingSprite(int n, int zoom, SpriteSpec& spec);     // vehicles, markers, disasters

// The shared vocabulary of the catalogue.
constexpr double kStep = 0.75;  // one unit of altitude in cell units

// Corner heights of a terrain shape 0-13: top (x-1, y-1 corner), right,
// bottom, left.
std::array<double, 4> ShapeCorners(int shape);
double SurfaceZ(const std::array<double, 4>& c, double x, double y);
// The ground surface of a cell with these corners, as two triangles.
void GroundSurface(Scene& s, const std::array<double, 4>& c, const Mat& m, double lift = 0);
// The road, rail or power layout of a piece offset 0-14: neighbour mask, or
// a slope code 1-4 (offsets 2-5).
int PieceMask(int offset);
int PieceSlope(int offset);

// Materials used across the catalogue.
Mat GroundMat();
Mat WaterMat();
Mat RoadMat();
Mat RailMat();

}  // namespace assetgen
