// The one table of building sizes: for every tile id 0 to 255 its footprint
// (edge length in tiles, 1 to 4) and the height of its sprite in pixels at the
// smallest zoom, where a tile is 8 pixels wide and its ground diamond 4 pixels
// high. The height includes the ground diamond (4 x footprint) and everything
// that stands on it.
//
// "hostiles.db" is written from this table (the server places buildings by
// it) and the zoom-0 sprites are sized from it (the client derives footprints
// from sprite widths, 8 x footprint), so the two can never disagree. Change a
// size here and nowhere else.
#pragma once
#include <cstdint>

namespace assetgen {

constexpr int kZoom0TileWidth = 8;
constexpr int kZoom0TileHeight = 4;

struct BuildingSizeInfo {
  int footprint;  // tiles along each edge, 1 to 4
  int height;     // zoom-0 sprite height in pixels
};

// A run of consecutive tile ids of one size.
struct BuildingSizeRun {
  int first;
  int last;
  int footprint;
  int height;
  const char* what;
};

// Heights are the ground diamond plus a rise: 0 for flat pieces, a few pixels
// for poles, trees and low structures, more for taller buildings. Pieces on a
// slope rise by 3, the lift of one height step.
inline constexpr BuildingSizeRun kBuildingSizeRuns[] = {
    {0, 0, 1, 4, "clear land"},
    {1, 4, 1, 6, "rubble"},
    {5, 5, 1, 4, "radioactivity"},
    {6, 8, 1, 9, "sparse trees"},
    {9, 12, 1, 12, "dense trees"},
    {13, 13, 1, 6, "small park"},
    {14, 15, 1, 12, "power line, straight"},
    {16, 19, 1, 15, "power line on a slope"},
    {20, 28, 1, 12, "power line corners and junctions"},
    {29, 30, 1, 4, "road, straight"},
    {31, 34, 1, 7, "road on a slope"},
    {35, 43, 1, 4, "road corners and junctions"},
    {44, 45, 1, 5, "rail, straight"},
    {46, 49, 1, 8, "rail on a slope"},
    {50, 58, 1, 5, "rail corners and junctions"},
    {59, 62, 1, 5, "rail leading onto a slope"},
    {63, 66, 1, 10, "tunnel entrances"},
    {67, 68, 1, 12, "road and power line crossings"},
    {69, 70, 1, 5, "road and rail crossings"},
    {71, 72, 1, 12, "rail and power line crossings"},
    {73, 78, 1, 8, "highway blocks and highway over road or rail"},
    {79, 80, 1, 14, "highway over power line"},
    {81, 92, 1, 10, "bridge pieces"},
    {93, 96, 1, 8, "highway on-ramps"},
    {97, 100, 1, 11, "highway on a slope"},
    {101, 105, 1, 8, "highway corners and junction"},
    {106, 107, 1, 10, "highway bridge pieces"},
    {108, 111, 1, 5, "rail pieces of four orientations"},
    {112, 123, 1, 12, "light residential"},
    {124, 131, 1, 14, "light commercial"},
    {132, 135, 1, 13, "light industrial"},
    {136, 137, 1, 8, "small construction sites"},
    {138, 139, 1, 11, "small abandoned buildings"},
    {140, 147, 2, 26, "dense residential, two by two"},
    {148, 157, 2, 30, "dense commercial, two by two"},
    {158, 165, 2, 24, "industry, two by two"},
    {166, 169, 2, 14, "construction sites, two by two"},
    {170, 173, 2, 20, "abandoned buildings, two by two"},
    {174, 177, 3, 48, "high-rise residential, three by three"},
    {178, 187, 3, 56, "high-rise commercial, three by three"},
    {188, 193, 3, 36, "heavy industry, three by three"},
    {194, 195, 3, 20, "construction sites, three by three"},
    {196, 197, 3, 34, "abandoned buildings, three by three"},
    {198, 199, 1, 12, "hydroelectric plant"},
    {200, 200, 1, 22, "wind turbine"},
    {201, 207, 4, 44, "power plants"},
    {208, 208, 3, 36, "city hall"},
    {209, 209, 3, 30, "hospital"},
    {210, 211, 3, 24, "police and fire stations"},
    {212, 212, 3, 28, "museum"},
    {213, 213, 3, 14, "large park"},
    {214, 214, 3, 24, "school"},
    {215, 215, 4, 34, "stadium"},
    {216, 216, 4, 30, "prison"},
    {217, 217, 4, 38, "college"},
    {218, 218, 4, 24, "zoo"},
    {219, 219, 1, 14, "statue"},
    {220, 220, 1, 10, "water pump"},
    {221, 222, 1, 4, "runway and runway crossing"},
    {223, 223, 1, 5, "pier"},
    {224, 224, 1, 22, "crane"},
    {225, 225, 1, 20, "control tower"},
    {226, 226, 1, 10, "military post"},
    {227, 229, 1, 12, "port and airport support buildings"},
    {230, 230, 1, 14, "civilian terminal"},
    {231, 232, 1, 10, "military and airfield sheds"},
    {233, 233, 1, 9, "subway station"},
    {234, 234, 1, 16, "radar"},
    {235, 235, 2, 12, "reservoir"},
    {236, 236, 2, 16, "bus depot"},
    {237, 237, 2, 18, "rail depot"},
    {238, 238, 2, 12, "airport car park"},
    {239, 239, 2, 16, "military barracks"},
    {240, 240, 2, 18, "warehouse"},
    {241, 241, 2, 16, "military depot"},
    {242, 242, 2, 22, "container stacks"},
    {243, 243, 2, 18, "mayor's house"},
    {244, 244, 2, 16, "water treatment plant"},
    {245, 245, 2, 20, "library"},
    {246, 246, 2, 20, "hangar"},
    {247, 247, 2, 26, "church"},
    {248, 248, 3, 18, "marina"},
    {249, 249, 3, 26, "military base"},
    {250, 250, 3, 28, "desalination plant"},
    {251, 254, 4, 96, "arcologies"},
    {255, 255, 4, 44, "dome"},
};

constexpr BuildingSizeInfo BuildingSize(int id) {
  for (const BuildingSizeRun& r : kBuildingSizeRuns)
    if (id >= r.first && id <= r.last) return {r.footprint, r.height};
  return {1, kZoom0TileHeight};
}

constexpr int Zoom0SpriteWidth(int id) { return kZoom0TileWidth * BuildingSize(id).footprint; }

namespace detail {
// The runs cover 0..255 without gaps or overlaps, in order, with sizes in range.
constexpr bool RunsAreWellFormed() {
  int next = 0;
  for (const BuildingSizeRun& r : kBuildingSizeRuns) {
    if (r.first != next || r.last < r.first) return false;
    if (r.footprint < 1 || r.footprint > 4) return false;
    if (r.height < kZoom0TileHeight * r.footprint) return false;
    next = r.last + 1;
  }
  return next == 256;
}
static_assert(RunsAreWellFormed());
}  // namespace detail

}  // namespace assetgen
