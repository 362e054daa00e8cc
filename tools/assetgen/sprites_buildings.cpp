// Zone buildings and large buildings, each on its own lot at the footprint
// of the building-size table.
#include <cmath>

#include "tools/assetgen/building_sizes.h"
#include "tools/assetgen/sprites.h"
#include "engine/tile_properties.h"

namespace assetgen {

namespace {

// Builds the 3D scenes for building sprites 112 to 255. BuildingSprite looks up the footprint and
// kind of a number, wraps the scene in a Kit and hands it to one builder, which lays the lot first
// and then adds solids through the Kit helpers or directly on the scene. Coordinates are in cells:
// x and y run from 0 to the footprint, z is height. Variety comes from the id, the table's variant
// and a hash of the id, so a building keeps its design at each zoom. The Kit only refers to the
// scene, so it must not outlive the SpriteSpec.
struct Kit {
  Scene& s;
  int zoom;
  int id;
  // Footprint side in cells, a whole number held as a double, so tests such as f == 2 are exact.
  double f;

  // Depends on id and salt alone, not on zoom. Callers use different salts for values that should
  // vary independently, and scale the result as a fraction.
  double H(int salt) const { return Hash(id, salt, 17); }

  void Lot(const Mat& m) { s.Poly({{0, 0, 0}, {f, 0, 0}, {f, f, 0}, {0, f, 0}}, m); }
  // The default z lifts the pad just off the lot at z = 0, so the two never share a plane. A pad
  // on top of something else needs its own z, as on the stadium pitch.
  void Pad(double x0, double y0, double x1, double y1, const Mat& m, double z = 0.008) {
    s.Poly({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, m);
  }
  // The crown spans 0.55 to 1.55 times size and the trunk stops at 0.9, inside it, so no gap
  // shows. For size 0.4 the crown runs from 0.22 to 0.62. The trunk stays 0.08 wide at any size.
  void Tree(double x, double y, double size) {
    s.Box(x - 0.04, y - 0.04, 0, x + 0.04, y + 0.04, size * 0.9, Plain(pal::kBrown, -0.2));
    s.Sphere({x, y, size * 1.05}, size * 0.5, Grain(pal::kFoliage, 0.05));
  }
  void House(double x0, double y0, double x1, double y1, double wall, double roof, bool alongX, const Mat& walls,
             const Mat& roofMat) {
    s.Box(x0, y0, 0, x1, y1, wall, walls);
    Mat gable = walls;
    // The roof overhangs the walls by 0.03 on each side. The roof argument is a rise above wall,
    // not an absolute height: wall 0.42 and roof 0.35 put the ridge at 0.77.
    s.Gable(x0 - 0.03, y0 - 0.03, x1 + 0.03, y1 + 0.03, wall, roof, alongX, roofMat, gable);
  }
  // A flat-roofed block with windows, a parapet and a roof box.
  void Block(double x0, double y0, double x1, double y1, double h, const Mat& walls, const Mat& roof) {
    // Box takes the top material before the side material, the reverse of this method's own
    // parameter order.
    s.Box(x0, y0, 0, x1, y1, h, roof, walls);
    const double p = 0.04;
    // Only the two edges at low x and low y get a parapet, and only from zoom 1 up.
    if (zoom >= 1) {
      s.Box(x0, y0, h, x1, y0 + p, h + 0.06, roof);
      s.Box(x0, y0, h, x0 + p, y1, h + 0.06, roof);
    }
    // Small blocks stay bare; both sides must exceed 0.5. On a shop from 0.12 to 0.88 the roof box
    // spans x from 0.348 to 0.538.
    if (x1 - x0 > 0.5 && y1 - y0 > 0.5)
      s.Box(x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.35, h, x0 + (x1 - x0) * 0.55, y0 + (y1 - y0) * 0.6, h + 0.15,
            Plain(pal::kGrey, 0.1));
  }
  void Chimney(double x, double y, double r, double h) {
    s.Cylinder(x, y, r, 0, h, Plain(pal::kRed, -0.15), Fixed(pal::kNearBlack), 8);
    // The band is 5% wider than the shaft so that it stands out from the surface instead of
    // coinciding with it.
    s.Cylinder(x, y, r * 1.05, h * 0.8, h * 0.86, Plain(pal::kStone, 0.2), Fixed(pal::kNearBlack), 8);
    // The puff's underside sits 0.2 r above the mouth. Its shade hashes the id with a fixed salt,
    // so all chimneys of one building smoke in the same colour.
    s.Sphere({x + 0.05, y - 0.05, h + r * 1.5}, r * 1.3, Fixed(pal::kSmoke + static_cast<int>(H(7) * 4)));
  }
  void Tank(double x, double y, double r, double h, const Mat& m) { s.Cylinder(x, y, r, 0, h, m, m, 12); }
};

Mat Paving() { return Grain(pal::kStone, 0.05); }
Mat Lawn() { return Grain(pal::kLawn, 0.0); }

// pick wraps round the seven ramps, so callers can add any offset to a variant to give parts of
// one building different walls. It must not be negative, or the index would be too. Stone is
// listed twice and so turns up twice as often as the others.
Mat WallOf(int pick, double storey) {
  static const Ramp ramps[] = {pal::kStone, pal::kRed, pal::kSand, pal::kBrown, pal::kBlue, pal::kStone, pal::kGrey};
  Mat m = Wall(ramps[pick % 7], storey, pick % 7 == 3 ? 0.1 : 0);
  return m;
}
// Wraps like WallOf, here over six ramps, and also needs a pick that is not negative. Fixed picks
// elsewhere rely on this order: 1 is grey, 2 brown, 4 steel. Reordering the table would recolour
// those buildings.
Mat RoofOf(int pick) {
  static const Ramp ramps[] = {pal::kRoof, pal::kGrey, pal::kBrown, pal::kRoof, pal::kSteel, pal::kRed};
  Mat m = Plain(ramps[pick % 6], pick % 6 == 1 ? -0.2 : 0);
  m.tex = Tex::Stripes;
  m.param = 0.09;
  return m;
}

void LightResidential(Kit& k) {
  k.Lot(Lawn());
  // The variant is counted from the id here, not taken from the tile table, so it relies on this
  // kind starting at 112.
  const int v = k.id - 112;
  const bool alongX = v % 2 == 0;
  const double w = 0.14 + 0.04 * (v % 3);
  // Size, height, ridge direction and colours cycle at different rates, so neighbouring ids look
  // different. For id 117, v is 5: margin 0.22, wall 0.48, ridge along y, brown walls (17 % 7 = 3)
  // and a red roof.
  k.House(w, w + 0.05, 1 - w, 1 - w - 0.05, 0.42 + 0.06 * (v % 2), 0.35, alongX, WallOf(v * 3 + 2, 0.5), RoofOf(v));
  if (v % 3 != 1) k.Tree(0.12, 0.88, 0.3);
  k.Pad(0.42, 0.85, 0.58, 1.0, Paving());
}

void LightCommercial(Kit& k) {
  k.Lot(Paving());
  const int v = k.id - 124;
  // Three heights in turn: 0.55, 0.75 and 0.95. The lowest still clears the awnings, which meet
  // the wall at 0.32.
  const double h = 0.55 + 0.2 * (v % 3);
  k.Block(0.12, 0.12, 0.88, 0.88, h, WallOf(v + 4, 0.32), Plain(pal::kStone, 0.1));
  // An awning in a bright colour over the shop front.
  static const Ramp awn[] = {pal::kRed, pal::kBlue, {48, 4, true}, pal::kLawn};
  k.s.Poly({{0.12, 0.88, 0.32}, {0.88, 0.88, 0.32}, {0.88, 1.0, 0.24}, {0.12, 1.0, 0.24}}, Plain(awn[v % 4], 0.1));
  // The same awning on the high-x side, without the 0.1 shade offset, so the two faces can be told
  // apart at the corner.
  k.s.Poly({{0.88, 0.12, 0.32}, {1.0, 0.12, 0.24}, {1.0, 0.88, 0.24}, {0.88, 0.88, 0.32}}, Plain(awn[v % 4], 0.0));
}

// Light and medium industry both come here with heavy false, so between them only the footprint
// and v make a difference. heavy raises the hall from 0.7 to 1.0 and adds two tanks and a second
// chimney.
void Industry(Kit& k, int v, bool heavy) {
  k.Lot(Grain(pal::kRubble, 0.1));
  const double f = k.f;
  const Mat shed = Wall(v % 2 ? pal::kSteel : pal::kBrown, 0.4, 0.05);
  if (f == 1) {
    k.s.Box(0.1, 0.3, 0, 0.75, 0.9, 0.45, Plain(pal::kGrey, 0.1), shed);
    // Saw-tooth roof: three teeth, each 0.2 deep, cover the shed from y = 0.3 to 0.9. Each slopes
    // up from 0.45 to 0.6 and drops in a vertical strip of dark glass.
    for (int i = 0; i < 3; ++i) {
      const double y0 = 0.3 + i * 0.2;
      k.s.Poly({{0.1, y0, 0.45}, {0.75, y0, 0.45}, {0.75, y0 + 0.2, 0.6}, {0.1, y0 + 0.2, 0.6}}, Plain(pal::kGrey, 0.1));
      k.s.Poly({{0.1, y0 + 0.2, 0.45}, {0.75, y0 + 0.2, 0.45}, {0.75, y0 + 0.2, 0.6}, {0.1, y0 + 0.2, 0.6}}, Fixed(pal::kDarkGlass));
    }
    k.Chimney(0.85, 0.2, 0.07, 1.4);
    return;
  }
  const double m = 0.1;
  k.s.Box(m, f * 0.35, 0, f * 0.7, f - m, heavy ? 1.0 : 0.7, Plain(pal::kGrey, 0.05), shed);
  k.s.Gable(m, f * 0.35, f * 0.7, f - m, heavy ? 1.0 : 0.7, 0.3, true, RoofOf(v + 1), shed);
  const int tanks = heavy ? 3 : 1;
  // Tanks stand at a quarter, half and three quarters of the depth, with heights 0.8, 1.0 and 0.8.
  // They stay beyond the hall, which ends at 0.7 f.
  for (int i = 0; i < tanks; ++i) k.Tank(f * 0.85, f * (0.25 + 0.25 * i), 0.2, 0.8 + 0.2 * (i % 2), Plain(pal::kSteel, 0.1));
  // The chimneys use the strip below y = 0.35 f that the hall leaves free.
  k.Chimney(f * 0.25, f * 0.2, 0.1, heavy ? 3.0 : 2.0);
  if (heavy) k.Chimney(f * 0.45, f * 0.15, 0.09, 2.6);
}

void Construction(Kit& k) {
  k.Lot(Grain(pal::kBrown, -0.05));
  const double f = k.f, h = 0.5 * f;
  const Mat scaffold = Plain(pal::kYellow, 0.0);
  // Beams are thicker at zoom 0; the crane's mast and jib are multiples of r and follow along.
  const double r = k.zoom == 0 ? 0.04 : 0.025;
  // The half-built floor reaches 40% of the scaffold height, so the posts stand well above it. On
  // a one-cell site that is 0.2 against 0.5.
  k.s.Box(0.2, 0.2, 0, f - 0.2, f - 0.2, h * 0.4, Plain(pal::kStone), Plain(pal::kStone, -0.1));
  for (double x : {0.2, f - 0.2})
    for (double y : {0.2, f - 0.2}) k.s.Beam({x, y, 0}, {x, y, h}, r, scaffold);
  // Only the two sides at high x and high y get a top rail; the other posts stay free.
  k.s.Beam({0.2, f - 0.2, h}, {f - 0.2, f - 0.2, h}, r, scaffold);
  k.s.Beam({f - 0.2, 0.2, h}, {f - 0.2, f - 0.2, h}, r, scaffold);
  // A crane on the bigger sites.
  if (f >= 2) {
    // The crane scales with the site: for f = 2 the mast stands at (0.6, 0.6) and is 2.2 high, and
    // the jib runs from y = 0.2 to 1.9.
    k.s.Beam({f * 0.3, f * 0.3, 0}, {f * 0.3, f * 0.3, h * 2.2}, r * 1.5, Plain(pal::kYellow));
    k.s.Beam({f * 0.3, f * 0.1, h * 2.2}, {f * 0.3, f * 0.95, h * 2.2}, r * 1.2, Plain(pal::kYellow));
  }
}

void Abandoned(Kit& k) {
  k.Lot(Grain(pal::kRubble, 0.15));
  const double f = k.f;
  // Grimy walls with dark, broken windows; a caved-in corner and debris.
  Mat grim = Wall(pal::kGrey, 0.3, -0.2);
  grim.glass = pal::kNearBlack;
  // A single-cell ruin is kept lower than the formula would make it (0.85). Two cells give 1.3 and
  // three give 1.75.
  const double h = f == 1 ? 0.6 : 0.45 * f + 0.4;
  k.s.Box(0.15, 0.15, 0, f - 0.15, f - 0.15, h, Grain(pal::kGrey, -0.35), grim);
  // Ending 0.01 above the roof lets the black box cover the roof at that corner, so it reads as a
  // hole.
  k.s.Box(f * 0.55, 0.15, h * 0.6, f - 0.15, f * 0.45, h + 0.01, Fixed(pal::kNearBlack));
  k.s.Box(0.05, f - 0.3, 0, 0.3, f - 0.05, 0.12, Plain(pal::kRubble, 0.2));
  k.s.Box(f - 0.35, f - 0.12, 0, f - 0.1, f - 0.02, 0.08, Plain(pal::kBrown, 0.0));
}

// Any footprint other than 2 falls through to the high-rise, whose coordinates are written for a
// lot of 3 cells.
void DenseResidential(Kit& k, int v) {
  k.Lot(Lawn());
  const double f = k.f;
  if (f == 2) {
    const double h = 1.2 + 0.25 * (v % 4);
    k.Block(0.2, 0.15, 1.8, 1.1, h, WallOf(v + 1, 0.28), Plain(pal::kStone, 0.05));
    k.Block(0.2, 1.2, 0.9, 1.85, h * 0.7, WallOf(v + 2, 0.28), Plain(pal::kStone, 0.05));
    k.Tree(1.5, 1.55, 0.35);
    return;
  }
  // High-rise: two slim towers on a podium.
  const double h = 3.2 + 0.5 * (v % 3);
  k.Block(0.2, 0.2, 2.8, 2.8, 0.4, WallOf(v, 0.3), Plain(pal::kStone, 0.1));
  k.s.Box(0.4, 0.4, 0.4, 1.4, 1.4, h, Plain(pal::kStone, 0.1), WallOf(v + 3, 0.26));
  k.s.Box(1.6, 1.5, 0.4, 2.6, 2.6, h * 0.8, Plain(pal::kStone, 0.1), WallOf(v + 5, 0.26));
}

void DenseCommercial(Kit& k, int v) {
  k.Lot(Paving());
  const double f = k.f;
  Mat glass = Wall(v % 2 ? pal::kBlue : pal::kSteel, 0.22, 0.05);
  // Every third variant has lit windows, the others dark ones.
  glass.glass = v % 3 == 0 ? pal::kCoolLight : pal::kDarkGlass;
  if (f == 2) {
    const double h = 1.6 + 0.35 * (v % 4);
    // On two cells only odd variants use the glass facade; even ones get ordinary walls, so the
    // window choice above does not show on them.
    k.Block(0.15, 0.15, 1.85, 1.85, h, v % 2 ? glass : WallOf(v, 0.25), Plain(pal::kStone, 0.1));
    return;
  }
  // From here on the coordinates assume 3 cells. Height repeats every five variants, inset every
  // two and roof shape every three, so the combinations repeat only after 30. Variant 3 gives h =
  // 8.3, inset 0.55 and the stepped top with its light at 9.95.
  const double h = 5.0 + 1.1 * (v % 5);
  k.Block(0.2, 0.2, 2.8, 2.8, 0.5, WallOf(v + 2, 0.25), Plain(pal::kStone));
  const double in = 0.45 + 0.1 * (v % 2);
  k.s.Box(in, in, 0.5, 3 - in, 3 - in, h, Plain(pal::kSteel, 0.15), glass);
  // The remainder picks the top: 0 a smaller storey with mast and red light, 1 a hipped roof, 2 a
  // flat roof.
  if (v % 3 == 0) {
    k.s.Box(1.1, 1.1, h, 1.9, 1.9, h + 0.8, Plain(pal::kSteel, 0.2), glass);
    k.s.Beam({1.5, 1.5, h + 0.8}, {1.5, 1.5, h + 1.6}, 0.03, Plain(pal::kSteel));
    k.s.Sphere({1.5, 1.5, h + 1.65}, 0.05, Fixed(pal::kBlinkRed));
  } else if (v % 3 == 1) {
    k.s.Hip(in, in, 3 - in, 3 - in, h, 0.9, Plain(pal::kSteel, 0.1));
  }
}

// Ids 198 to 200 are single-cell plants that lay their own lot and return early. The rest share
// the paving and use coordinates fixed for 4 cells, so a changed footprint in the size table needs
// changes here as well.
void PowerPlant(Kit& k) {
  const int id = k.id;
  if (id == 198 || id == 199) {  // hydro dam
    k.Lot(WaterMat());
    k.s.Box(0.1, 0.35, 0, 0.9, 0.65, 1.0, Plain(pal::kStone, 0.1), Plain(pal::kStone, -0.05));
    // The spillway leaves the dam face at z = 0.6 and ends at 0.02, just above the water of the
    // lot.
    k.s.Poly({{0.3, 0.65, 0.6}, {0.7, 0.65, 0.6}, {0.7, 0.95, 0.02}, {0.3, 0.95, 0.02}}, Fixed(pal::kSurf + 2));
    return;
  }
  if (id == 200) {  // wind turbine
    k.Lot(Lawn());
    const double r = k.zoom == 0 ? 0.06 : 0.035;
    k.s.Cylinder(0.5, 0.5, r, 0, 3.6, Plain(pal::kStone, 0.3), Plain(pal::kStone), 6);
    // Three blades 120 degrees apart, turned by 0.3 radians so that none points exactly sideways.
    for (int i = 0; i < 3; ++i) {
      const double a = i * 2 * M_PI / 3 + 0.3;
      k.s.Beam({0.5, 0.42, 3.6}, {0.5, 0.42 + std::cos(a) * 0.9, 3.6 + std::sin(a) * 0.9}, r * 0.7,
               Plain(pal::kStone, 0.35));
    }
    return;
  }
  k.Lot(Paving());
  const Mat wall = Wall(pal::kStone, 0.4), roof = Plain(pal::kGrey, 0.05);
  switch (id) {
    case 203:  // nuclear: two cooling towers and a containment dome
      for (double x : {1.0, 2.7}) {
        // Each tower is two cones that meet at radius 0.5 and z = 1.8, which gives the narrow
        // waist. The steam ball's underside is at 2.65, just over the rim at 2.6.
        k.s.Cone(x, 1.0, 0.8, 0.5, 0, 1.8, Plain(pal::kStone, 0.15), 16);
        k.s.Cone(x, 1.0, 0.5, 0.58, 1.8, 2.6, Plain(pal::kStone, 0.15), 16);
        k.s.Sphere({x - 0.1, 0.9, 3.1}, 0.45, Fixed(pal::kSmoke + 1));
      }
      k.s.Cylinder(2.8, 2.8, 0.7, 0, 1.0, Plain(pal::kStone, 0.2), roof, 16);
      // The sphere is centred on the cylinder's top with the same radius, so only its upper half
      // shows, as a dome. The city hall dome works the same way.
      k.s.Sphere({2.8, 2.8, 1.0}, 0.7, Plain(pal::kStone, 0.25));
      k.Block(0.4, 2.2, 1.8, 3.6, 0.9, wall, roof);
      break;
    case 204:  // solar: rows of panels
      for (int i = 0; i < 7; ++i) {
        // Rows are 0.52 apart and 0.36 deep, leaving gaps of 0.16. The seventh ends at 3.78, still
        // on the lot.
        const double y = 0.3 + i * 0.52;
        k.s.Poly({{0.3, y, 0.1}, {3.7, y, 0.1}, {3.7, y + 0.36, 0.35}, {0.3, y + 0.36, 0.35}}, Plain(pal::kBlue, -0.1));
      }
      break;
    case 205:  // microwave receiver dish
      k.Block(0.3, 2.4, 1.6, 3.7, 0.8, wall, roof);
      k.s.Cylinder(2.4, 1.8, 0.25, 0, 1.6, Plain(pal::kSteel), Plain(pal::kSteel), 10);
      k.s.Cone(2.4, 1.8, 0.2, 1.3, 1.6, 2.4, Plain(pal::kStone, 0.3), 16, false);
      break;
    case 206:  // fusion: a torus-like ring of domes
      for (int i = 0; i < 8; ++i) {
        const double a = i * 2 * M_PI / 8;
        // Neighbouring centres are about 0.84 apart, less than the diameter of 1.0, so the spheres
        // merge into a closed ring.
        k.s.Sphere({2 + std::cos(a) * 1.1, 2 + std::sin(a) * 1.1, 0.4}, 0.5, Plain(pal::kViolet, 0.2));
      }
      k.s.Sphere({2, 2, 0.9}, 0.6, Fixed(pal::kGlow));
      break;
    // Also takes any other id that reaches this function without a case of its own. Only 207 has
    // the taller chimney, a second one and the dark heap; the others get three tanks, lower ones
    // for 202.
    default: {  // coal, oil and gas: halls, chimneys, tanks or coal
      k.Block(0.3, 1.6, 2.6, 3.7, 1.4, wall, roof);
      k.Chimney(3.0, 0.7, 0.2, id == 207 ? 4.2 : 3.2);
      if (id == 207) {
        k.Chimney(3.5, 1.4, 0.18, 3.8);
        k.s.Cone(1.2, 0.8, 0.7, 0, 0, 0.6, Grain(pal::kGrey, -0.45), 10);
      } else {
        for (int i = 0; i < 3; ++i) k.Tank(0.6 + i * 0.75, 0.7, 0.32, id == 202 ? 0.9 : 1.3, Plain(pal::kSteel, 0.15));
      }
      break;
    }
  }
}

// Civic and special buildings.
void Civic(Kit& k) {
  const double f = k.f;
  const int id = k.id;
  const Mat stone = Wall(pal::kStone, 0.45, 0.1), brick = Wall(pal::kRed, 0.4, 0.05);
  const Mat roofGrey = Plain(pal::kGrey, 0.05);
  switch (id) {
    case 208:  // city hall: columns and a dome
    case 212:  // museum: columns and a pediment
      k.Lot(Paving());
      k.Block(0.3, 0.5, 2.7, 2.5, 1.2, stone, Plain(pal::kStone, 0.15));
      // The columns stand in front of the wall at y = 2.5 and end at 1.2, where the beam above
      // them begins.
      for (int i = 0; i < 6; ++i) k.s.Cylinder(0.45 + i * 0.42, 2.62, 0.06, 0, 1.2, Plain(pal::kStone, 0.3), roofGrey, 6);
      k.s.Box(0.3, 2.5, 1.2, 2.7, 2.75, 1.35, Plain(pal::kStone, 0.2));
      if (id == 208) {
        k.s.Cylinder(1.5, 1.5, 0.55, 1.2, 1.7, Plain(pal::kStone, 0.2), roofGrey, 16);
        k.s.Sphere({1.5, 1.5, 1.7}, 0.55, Plain(pal::kLawn, -0.2));
      } else {
        // The ridge runs along y, which turns a triangular gable end towards the columns and makes
        // the pediment.
        k.s.Gable(0.3, 0.5, 2.7, 2.75, 1.35, 0.5, false, Plain(pal::kStone, 0.1), Plain(pal::kStone, 0.2));
      }
      break;
    case 209:  // hospital: white block with a red cross
      k.Lot(Paving());
      k.Block(0.3, 0.3, 2.7, 1.8, 1.8, Wall(pal::kStone, 0.3, 0.25), Plain(pal::kStone, 0.3));
      k.Block(0.3, 1.9, 1.6, 2.8, 1.0, Wall(pal::kStone, 0.3, 0.25), Plain(pal::kStone, 0.3));
      // Two slabs with a common centre at (1.5, 1.05) form the cross, rising 0.03 above the roof
      // at 1.8.
      k.s.Box(1.3, 0.7, 1.8, 1.7, 1.4, 1.83, Fixed(pal::kRed.At(0.75)));
      k.s.Box(1.15, 0.85, 1.8, 1.85, 1.25, 1.83, Fixed(pal::kRed.At(0.75)));
      break;
    case 210:  // police
    case 211:  // fire station
      k.Lot(Paving());
      k.Block(0.3, 0.3, 2.7, 2.0, 1.1, id == 210 ? Wall(pal::kBlue, 0.4, 0.1) : brick, Plain(pal::kStone, 0.1));
      if (id == 211) {
        for (int i = 0; i < 3; ++i) k.s.Poly({{0.5 + i * 0.7, 2.0, 0}, {1.0 + i * 0.7, 2.0, 0}, {1.0 + i * 0.7, 2.0, 0.6}, {0.5 + i * 0.7, 2.0, 0.6}}, Plain(pal::kRed, 0.25));
        k.s.Box(2.3, 2.2, 0, 2.6, 2.5, 1.8, brick);
      } else {
        k.s.Sphere({1.5, 1.1, 1.2}, 0.08, Fixed(pal::kBlinkBlue));
        k.s.Box(0.5, 2.3, 0, 0.9, 2.5, 0.25, Plain(pal::kBlue, 0.1));
      }
      break;
    case 213:  // large park
      k.Lot(Lawn());
      k.Pad(1.2, 0, 1.8, 3, Grain(pal::kSand, 0.1));
      k.Pad(0.3, 1.8, 1.1, 2.7, WaterMat(), 0.01);
      // Separate salts make x, y and size independent of each other. y stays below 1.6, which
      // keeps the trunks out of the pond starting at 1.8.
      for (int i = 0; i < 9; ++i) k.Tree(0.3 + k.H(i) * 2.4, 0.3 + k.H(i + 20) * 1.3, 0.35 + 0.15 * k.H(i + 40));
      k.Tree(2.4, 2.4, 0.5);
      break;
    case 214:  // school: brick L and a playing field
      k.Lot(Lawn());
      k.Block(0.2, 0.2, 2.8, 1.0, 1.0, brick, roofGrey);
      k.Block(0.2, 1.0, 1.0, 2.8, 1.0, brick, roofGrey);
      k.Pad(1.3, 1.3, 2.7, 2.7, Plain(pal::kLawn, 0.2));
      break;
    case 215:  // stadium: ring of stands round a pitch
      k.Lot(Paving());
      // The stands are closed by matching edges: the outer wall reaches radius 1.9 at 1.2, the
      // seats slope from there down to radius 1.2 at 0.3, and the turf is a disc of that radius
      // and height. Change one and its neighbour must follow.
      k.s.Cone(2, 2, 1.8, 1.9, 0, 1.2, Wall(pal::kStone, 0.3, 0.1), 20, false);
      k.s.Cone(2, 2, 1.9, 1.2, 1.2, 0.3, Plain(pal::kRed, 0.0), 20, false);
      k.s.Cylinder(2, 2, 1.2, 0, 0.3, Plain(pal::kStone), Grain(pal::kLawn, 0.15), 20);
      k.Pad(1.95, 1.2, 2.05, 2.8, Fixed(pal::kWhite), 0.31);
      break;
    case 216:  // prison: wall, towers, blocks
      k.Lot(Paving());
      k.s.Box(0.1, 0.1, 0, 3.9, 0.25, 0.8, Plain(pal::kGrey, 0.1));
      k.s.Box(0.1, 0.1, 0, 0.25, 3.9, 0.8, Plain(pal::kGrey, 0.1));
      k.s.Box(3.75, 0.1, 0, 3.9, 3.9, 0.8, Plain(pal::kGrey, 0.1));
      k.s.Box(0.1, 3.75, 0, 3.9, 3.9, 0.8, Plain(pal::kGrey, 0.1));
      k.Block(0.7, 0.7, 2.2, 3.3, 1.5, Wall(pal::kGrey, 0.3, 0.2), roofGrey);
      k.Block(2.6, 0.7, 3.3, 2.4, 1.2, Wall(pal::kGrey, 0.3, 0.2), roofGrey);
      for (double x : {0.2, 3.8})
        for (double y : {0.2, 3.8}) k.s.Box(x - 0.15, y - 0.15, 0, x + 0.15, y + 0.15, 1.5, Plain(pal::kGrey, 0.2));
      break;
    case 217:  // college: halls round a green and a clock tower
      k.Lot(Lawn());
      k.House(0.3, 0.3, 3.7, 1.2, 1.2, 0.6, true, brick, RoofOf(1));
      k.House(0.3, 1.4, 1.2, 3.7, 1.0, 0.5, false, brick, RoofOf(1));
      k.s.Box(2.6, 2.6, 0, 3.1, 3.1, 2.8, Plain(pal::kRed, 0.1), brick);
      k.s.Hip(2.55, 2.55, 3.15, 3.15, 2.8, 0.7, Plain(pal::kLawn, -0.3));
      break;
    case 218:  // zoo: enclosures, pond, trees
      k.Lot(Lawn());
      k.Pad(0.3, 0.3, 1.8, 1.8, Grain(pal::kSand, 0.0));
      k.Pad(2.2, 2.2, 3.6, 3.6, WaterMat(), 0.01);
      // Trees with even i stay in the strip between y = 2.0 and 2.2; odd ones spread up to 1.5
      // further.
      for (int i = 0; i < 10; ++i) k.Tree(0.3 + k.H(i) * 3.4, 2.0 + k.H(i + 9) * 0.2 + (i % 2) * 1.5 * k.H(i + 3), 0.4);
      k.House(2.3, 0.4, 3.6, 1.6, 0.6, 0.4, true, Wall(pal::kBrown, 0.5, 0.2), RoofOf(2));
      break;
    case 219:  // statue
      k.Lot(Paving());
      k.s.Box(0.3, 0.3, 0, 0.7, 0.7, 0.4, Plain(pal::kStone, 0.1));
      k.s.Cylinder(0.5, 0.5, 0.08, 0.4, 1.2, Plain(pal::kLawn, -0.3), Plain(pal::kLawn, -0.3), 8);
      k.s.Sphere({0.5, 0.5, 1.3}, 0.1, Plain(pal::kLawn, -0.3));
      break;
    case 220:  // water pump
      k.Lot(Paving());
      k.House(0.15, 0.35, 0.65, 0.85, 0.4, 0.25, true, brick, RoofOf(1));
      k.Tank(0.75, 0.3, 0.18, 0.9, Plain(pal::kBlue, 0.2));
      break;
    case 221:
    case 222:  // runway and its crossing
      k.Lot(Fixed(pal::kGrey.At(0.3)));
      k.Pad(0.45, 0.1, 0.55, 0.35, Fixed(pal::kWhite));
      k.Pad(0.45, 0.65, 0.55, 0.9, Fixed(pal::kWhite));
      // The comma joins both Pad calls into one statement, so both depend on the if. They add the
      // markings along x that make the crossing.
      if (id == 222) k.Pad(0.1, 0.45, 0.35, 0.55, Fixed(pal::kWhite)), k.Pad(0.65, 0.45, 0.9, 0.55, Fixed(pal::kWhite));
      break;
    case 223:  // pier over the water
      k.Lot(WaterMat());
      // The deck spans the full cell in y, so piers on adjoining cells join up; its underside
      // stays 0.05 above the water.
      k.s.Box(0.2, 0, 0.05, 0.8, 1, 0.2, Plain(pal::kBrown, 0.1));
      break;
    case 224:  // crane
      k.Lot(Paving());
      k.s.Beam({0.5, 0.5, 0}, {0.5, 0.5, 3.4}, 0.07, Plain(pal::kRed, 0.1));
      k.s.Beam({0.5, 0.0, 3.4}, {0.5, 1.4, 3.4}, 0.05, Plain(pal::kRed, 0.1));
      k.s.Box(0.3, 0.3, 0, 0.7, 0.7, 0.3, Plain(pal::kYellow));
      break;
    case 225:  // control tower
      k.Lot(Paving());
      k.s.Cylinder(0.5, 0.5, 0.14, 0, 2.5, Plain(pal::kStone, 0.2), roofGrey, 10);
      k.s.Cylinder(0.5, 0.5, 0.3, 2.5, 2.9, Fixed(pal::kCoolLight), roofGrey, 10);
      k.s.Sphere({0.5, 0.5, 3.0}, 0.06, Fixed(pal::kBlinkRed));
      break;
    case 233:  // subway station entrance
      k.Lot(Paving());
      k.s.Box(0.25, 0.25, 0, 0.75, 0.75, 0.5, Plain(pal::kLawn, -0.1), Wall(pal::kStone, 0.3));
      k.s.Poly({{0.4, 0.75, 0}, {0.6, 0.75, 0}, {0.6, 0.75, 0.3}, {0.4, 0.75, 0.3}}, Fixed(pal::kNearBlack));
      break;
    case 234:  // radar
      k.Lot(Paving());
      k.s.Beam({0.5, 0.5, 0}, {0.5, 0.5, 2.2}, 0.06, Plain(pal::kSteel));
      k.s.Sphere({0.5, 0.5, 2.5}, 0.35, Plain(pal::kStone, 0.3));
      break;
    case 235:  // reservoir / water tower
      k.Lot(Lawn());
      k.s.Box(0.2, 0.2, 0, 1.8, 1.8, 0.4, Fixed(pal::kWater), Plain(pal::kStone, 0.0));
      k.s.Poly({{0.3, 0.3, 0.38}, {1.7, 0.3, 0.38}, {1.7, 1.7, 0.38}, {0.3, 1.7, 0.38}}, WaterMat());
      break;
    case 243:  // mayor's house
      k.Lot(Lawn());
      k.House(0.3, 0.4, 1.7, 1.4, 0.8, 0.5, true, Wall(pal::kSand, 0.4, 0.2), RoofOf(4));
      k.Tree(0.3, 1.7, 0.4);
      k.Tree(1.7, 1.7, 0.35);
      k.Pad(0.9, 1.4, 1.1, 2.0, Paving());
      break;
    case 244:  // water treatment: round basins
      k.Lot(Paving());
      for (double x : {0.6, 1.4})
        for (double y : {0.6, 1.4}) k.s.Cylinder(x, y, 0.32, 0, 0.3, Plain(pal::kStone, 0.1), WaterMat(), 14);
      break;
    case 245:  // library
      k.Lot(Paving());
      k.Block(0.25, 0.3, 1.75, 1.7, 1.1, stone, Plain(pal::kStone, 0.1));
      for (int i = 0; i < 4; ++i) k.s.Cylinder(0.4 + i * 0.4, 1.8, 0.05, 0, 1.1, Plain(pal::kStone, 0.3), roofGrey, 6);
      break;
    case 246:  // hangar
      k.Lot(Paving());
      k.s.Box(0.15, 0.2, 0, 1.85, 1.8, 0.8, Plain(pal::kSteel), Wall(pal::kSteel, 0.8));
      k.s.Gable(0.15, 0.2, 1.85, 1.8, 0.8, 0.45, false, Plain(pal::kSteel, 0.1), Plain(pal::kSteel));
      break;
    case 247:  // church
      k.Lot(Lawn());
      k.House(0.4, 0.3, 1.4, 1.7, 1.0, 0.6, false, Wall(pal::kStone, 0.6, 0.15), RoofOf(1));
      k.s.Box(0.55, 1.5, 0, 1.25, 1.9, 2.2, Plain(pal::kStone, 0.15), stone);
      // With four segments the cone becomes a pyramid, used as the spire.
      k.s.Cone(0.9, 1.7, 0.35, 0, 2.2, 3.4, Plain(pal::kGrey, -0.1), 4);
      break;
    case 248:  // marina
      k.Lot(WaterMat());
      k.Pad(0, 0, 3, 0.8, Paving());
      for (int i = 0; i < 4; ++i) k.s.Box(0.3 + i * 0.7, 0.8, 0.05, 0.4 + i * 0.7, 2.8, 0.15, Plain(pal::kBrown, 0.1));
      k.House(0.3, 0.1, 1.5, 0.7, 0.6, 0.3, true, Wall(pal::kStone, 0.3, 0.2), RoofOf(4));
      break;
    case 250:  // desalination plant
      k.Lot(Paving());
      k.Block(0.3, 0.3, 1.6, 2.7, 1.2, Wall(pal::kStone, 0.4, 0.15), roofGrey);
      for (int i = 0; i < 3; ++i) k.Tank(2.2, 0.6 + i * 0.85, 0.35, 1.1, Plain(pal::kBlue, 0.2));
      break;
    case 251:
    case 252:
    case 253:
    case 254: {  // arcologies
      k.Lot(Paving());
      if (id == 251) {  // stepped pyramid city
        for (int i = 0; i < 5; ++i) {
          // Each of the five tiers is 1.3 high and set in 0.35 further than the one below. The
          // last spans 1.6 to 2.4 and ends at 6.5, where the mast starts.
          const double in = 0.2 + i * 0.35;
          k.s.Box(in, in, i * 1.3, 4 - in, 4 - in, (i + 1) * 1.3, Plain(pal::kStone, 0.1), Wall(pal::kSand, 0.26, 0.0));
        }
        k.s.Beam({2, 2, 6.5}, {2, 2, 8.5}, 0.05, Plain(pal::kSteel));
        k.s.Sphere({2, 2, 8.6}, 0.08, Fixed(pal::kBlinkRed));
      } else if (id == 252) {  // forest arcology: a green tower with terraces of trees
        k.s.Cylinder(2, 2, 1.5, 0, 8, Wall(pal::kLawn, 0.3, -0.1), Grain(pal::kFoliage, 0.1), 16);
        // The spheres are only 0.05 wider than the tower, so each shows as a green band around it.
        // The last, centred at 7.75, also rises over the roof at 8.
        for (int i = 0; i < 6; ++i) k.s.Sphere({2, 2, 1.5 + i * 1.25}, 1.55, Grain(pal::kFoliage, 0.0));
      } else if (id == 253) {  // slim needle with rings
        k.s.Cone(2, 2, 1.8, 0.6, 0, 9, Wall(pal::kViolet, 0.3, 0.1), 16);
        // Ring radii 1.5, 1.2 and 0.9 follow the taper of the cone closely, so each ring only just
        // stands out. Changing the taper would bury them or leave them hanging wide.
        for (int i = 1; i < 4; ++i) k.s.Cylinder(2, 2, 1.8 - i * 0.3, i * 2.2, i * 2.2 + 0.3, Plain(pal::kSteel, 0.2), Plain(pal::kSteel, 0.3), 16);
        k.s.Cone(2, 2, 0.6, 0, 9, 12, Plain(pal::kViolet, 0.2), 16);
      } else {  // launch arcology: a tower with a rocket
        k.Block(0.3, 0.3, 2.6, 2.6, 7.5, Wall(pal::kSteel, 0.26, 0.05), Plain(pal::kSteel, 0.2));
        k.s.Cylinder(3.3, 3.3, 0.3, 0, 5.5, Plain(pal::kStone, 0.35), Plain(pal::kStone, 0.3), 12);
        k.s.Cone(3.3, 3.3, 0.3, 0, 5.5, 6.6, Plain(pal::kRed, 0.1), 12);
      }
      break;
    }
    case 255:  // dome
      k.Lot(Paving());
      // Centred at ground level, so half of the sphere lies below the lot.
      k.s.Sphere({2, 2, 0}, 1.9, Plain(pal::kSand, 0.1));
      k.s.Box(1.7, 3.5, 0, 2.3, 3.95, 0.5, Plain(pal::kSand, 0.2));
      break;
    default: {  // airport, seaport and military buildings
      // Takes every id from 208 up without its own case. These two flags choose the lot and the
      // walls, and military also the roof and the corner tower.
      const bool military = id == 226 || id == 231 || id == 239 || id == 241 || id == 249;
      const bool port = id == 227 || id == 240 || id == 242;
      k.Lot(military ? Grain(pal::kRubble, 0.05) : Paving());
      const Mat walls = military ? Wall(pal::kLawn, 0.4, -0.35) : Wall(port ? pal::kBrown : pal::kStone, 0.35, 0.1);
      if (id == 242) {
        static const Ramp c[] = {pal::kRed, pal::kBlue, {48, 4, true}, pal::kLawn, pal::kSteel};
        // Six stacks in three columns and two rows, alternately 0.35 and 0.7 high. With five
        // colours, the sixth stack repeats the first.
        for (int i = 0; i < 6; ++i)
          k.s.Box(0.2 + (i % 3) * 0.55, 0.2 + (i / 3) * 0.85, 0, 0.65 + (i % 3) * 0.55, 0.95 + (i / 3) * 0.85,
                  0.35 + 0.35 * (i % 2), Plain(c[i % 5], 0.05));
      } else if (f == 1) {
        k.House(0.15, 0.2, 0.85, 0.8, 0.45, 0.25, id % 2 == 0, walls, military ? Plain(pal::kLawn, -0.4) : RoofOf(id));
      } else {
        // Height grows with the lot: 0.8 on two cells, 0.95 on three. The block stops at f - 0.3
        // in y, leaving a strip that the glazed front of 230 or the apron of 236 and 237 uses.
        k.Block(0.2, 0.2, f - 0.2, f - 0.3, 0.5 + 0.15 * f, walls, military ? Plain(pal::kLawn, -0.4) : Plain(pal::kGrey, 0.1));
        if (military) k.s.Box(f - 0.5, f - 0.5, 0, f - 0.2, f - 0.2, 1.2, Plain(pal::kLawn, -0.3));
        if (id == 230) k.s.Box(0.2, f - 0.3, 0, f - 0.2, f - 0.1, 0.5, Fixed(pal::kCoolLight));
        if (id == 236 || id == 237) k.Pad(0, f - 0.3, f, f, Fixed(pal::kGrey.At(0.3)));
      }
      break;
    }
  }
}

}  // namespace

// Numbers outside 112 to 255 return false with spec untouched. The footprint must be set before
// the Kit is made, since the Kit copies it. The switch has no default, so a new ZoneBuildingKind
// needs a case, or its sprite would come out as an empty scene reported as drawn.
bool BuildingSprite(int n, int zoom, SpriteSpec& spec) {
  if (n < 112 || n > 255) return false;
  spec.empty = false;
  spec.opts.footprint = BuildingSize(n).footprint;
  Kit k{spec.scene, zoom, n, static_cast<double>(spec.opts.footprint)};
  const TileProperties& p = TilePropertiesOf(n);
  const int v = p.variant;
  using K = ZoneBuildingKind;
  switch (p.kind) {
    case K::kLightResidential: LightResidential(k); break;
    case K::kLightCommercial: LightCommercial(k); break;
    case K::kLightIndustry: Industry(k, v, false); break;
    case K::kMediumIndustry: Industry(k, v, false); break;
    case K::kHeavyIndustry: Industry(k, v, true); break;
    case K::kDenseResidential: DenseResidential(k, v); break;
    case K::kDenseCommercial: DenseCommercial(k, v); break;
    case K::kConstruction: Construction(k); break;
    case K::kAbandoned: Abandoned(k); break;
    case K::kNone:
      // kNone means a building outside the zones; the split at 207 must agree with the ids each
      // function handles.
      if (n <= 207) PowerPlant(k);
      else Civic(k);
      break;
  }
  return true;
}

}  // namespace assetgen
