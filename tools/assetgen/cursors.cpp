// Cursor pictures. The view's cursors are pairs of files beside the data
// (colour and mask, 32 x 32 or 64 x 64); the tool cursors are numbered
// pairs in "cursors" with their hot spots listed in "cursors/cursors.txt"
// (id colour mask x y). Colour pictures use index 0 where the mask is white;
// a mask is white (255) where the screen shows through and black (0) where
// the cursor covers it.
#include <cmath>
#include <functional>
#include <string>

#include "tools/assetgen/generator.h"
#include "tools/assetgen/picture.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;
using P = Picture;

// Ink is index 1 and not 0, because MaskOf takes 0 as "not covered" and would cut black lines out
// of the cursor.
const uint8_t kInk = pal::kNearBlack, kPaper = pal::kWhite;

// The mask of a colour picture: covered wherever the colour is not 0.
P MaskOf(const P& c) {
  // Starts fully see-through; only pixels with a colour are turned to 0 below.
  P m(c.Width(), c.Height(), 255);
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if (c.At(x, y)) m.Set(x, y, 0);
  return m;
}

// The arrow every tool cursor starts from, tip at (0, 0).
void ArrowShape(P& p, int scale = 1) {
  const std::vector<std::pair<double, double>> outline = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
  std::vector<std::pair<double, double>> o;
  for (auto [x, y] : outline) o.push_back({x * scale + 0.01, y * scale + 0.01});
  p.Poly(o, kInk);
  std::vector<std::pair<double, double>> in;
  // The white inside is the same outline shrunk and pushed right and down, painted over the ink so
  // that a dark edge remains. At scale 1 the corner (0, 15) moves to (1.2, 14.5). The shift itself
  // does not grow with scale.
  for (auto [x, y] : outline) in.push_back({x * scale * 0.8 + 1.2, y * scale * 0.82 + 2.2});
  p.Poly(in, kPaper);
}

P Selector() {
  P p(32, 32);
  ArrowShape(p);
  return p;
}

// Terrain brushes: fifteen tones from small to large, and a gradient.
P Tone(int k) {
  P p(32, 32);
  // k = 1 gives an outer radius of 2.5 and k = 15 gives 16.5, about the half width of the picture.
  // Inside the dark ring lies a light one, which keeps the circle visible on dark ground; between
  // that and the centre dot the larger tones stay at 0, so the map shows through.
  const double r = 1.5 + k;
  p.Ring(16, 16, r - 1.2, r, kInk);
  p.Ring(16, 16, r - 2.2, r - 1.2, kPaper);
  p.Fill(15, 15, 17, 17, kInk);
  return p;
}

P Spraycan() {
  P p(32, 32);
  p.Fill(10, 10, 20, 28, pal::kRed.At(0.6));
  p.Frame(10, 10, 20, 28, pal::kRed.At(0.9), pal::kRed.At(0.2));
  p.Fill(13, 6, 17, 10, pal::kGrey.At(0.6));
  // Six specks of spray left of the nozzle: (4,5), (5,5), (6,6), (4,6), (5,7), (6,7).
  for (int i = 0; i < 6; ++i) p.Set(4 + i % 3, 5 + i / 2, kInk);
  return p;
}

P Eraser(int size) {
  P p(size, size);
  // All corners are multiples of w, so one shape serves every size. The farthest corner lies at
  // 1.6 * w, which is 25.6 for size 32. The red and the pale face share the edge from (0.4w, w) to
  // (w, 0.4w).
  const int w = size / 2;
  p.Poly({{0.5, w * 0.6}, {w * 0.6, 0.5}, {w * 1.0, w * 0.4}, {w * 0.4, w * 1.0}}, pal::kRed.At(0.75));
  p.Poly({{w * 0.4, w * 1.0}, {w * 1.0, w * 0.4}, {w * 1.6, w * 1.0}, {w * 1.0, w * 1.6}}, pal::kStone.At(0.9));
  p.Line(0, static_cast<int>(w * 0.6), static_cast<int>(w * 1.0), static_cast<int>(w * 1.6), kInk);
  return p;
}

P Magnify() {
  P p(32, 32);
  p.Ring(11, 11, 7, 9, kInk);
  // The glass is painted and not left at 0, so the mask covers it and the view does not show
  // through the lens.
  p.Disc(11, 11, 7, pal::kBlue.At(0.85));
  p.Line(18, 18, 28, 28, pal::kBrown.At(0.35), 4);
  return p;
}

P Tweezer(bool closed) {
  P p(32, 32);
  // Half the distance between the tips along each axis: open legs end at (26, 22) and (22, 26),
  // closed ones at (23, 25) and (25, 23).
  const int spread = closed ? 1 : 4;
  p.Line(3, 3, 22 + spread, 26 - spread, pal::kSteel.At(0.6), 2);
  // The second leg ends on the other side of the first when closed, so its start moves too, from
  // (3, 4) to (4, 3); that keeps the legs from crossing.
  p.Line(3 + (closed ? 1 : 0), 3 + (closed ? 0 : 1), 26 - spread, 22 + spread, pal::kSteel.At(0.8), 2);
  return p;
}

// Tool cursors: an arrow with a small badge for the kind of tool.
P ToolCursor(const std::function<void(P&)>& badge) {
  P p(32, 32);
  ArrowShape(p);
  // The badge is drawn last, so it may paint over the arrow or wipe it out, as the one for 274
  // does.
  badge(p);
  return p;
}

struct ToolCursorSpec {
  int id;
  // Hot spot in pixels from the top left, copied to cursors.txt. It is 0, 0 for the cursors that
  // keep the arrow, whose tip is there.
  int hx, hy;
  std::function<void(P&)> badge;
};

// Draws each cursor, derives its mask from the colour picture and writes both. After the first
// failed write, ok short-circuits the later ones; drawing goes on, but the result is false.
bool WriteCursors(const fs::path& outDir) {
  auto write = [&](const fs::path& path, const P& p) { return WritePicture(path, p); };
  // The view's cursors.
  bool ok = write(outDir / "Selector.bmp", Selector());
  // One mask shared by 17 pictures: the fifteen tones, the gradient and the selector, which get no
  // mask files of their own here. It starts all white and each picture blackens the pixels it
  // covers, so it must not be written before the last of them is merged.
  P tonemask(32, 32, 255);
  for (int k = 1; k <= 15; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "Tone%02d.bmp", k);
    const P t = Tone(k);
    ok = ok && write(outDir / name, t);
    const P m = MaskOf(t);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (m.At(x, y) == 0) tonemask.Set(x, y, 0);
  }
  {
    P g(32, 32);
    // Shades run from dark at the top to light at the bottom: row 4 gets grey index 3, row 16
    // index 9. None of them is 0, so the whole square counts as covered.
    for (int y = 4; y < 28; ++y) g.Fill(4, y, 28, y + 1, pal::kGrey.At((y - 4) / 24.0));
    g.Frame(4, 4, 28, 28, kInk, kInk);
    ok = ok && write(outDir / "Gradient.bmp", g);
    const P m = MaskOf(g);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (m.At(x, y) == 0) tonemask.Set(x, y, 0);
    const P sel = MaskOf(Selector());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (sel.At(x, y) == 0) tonemask.Set(x, y, 0);
  }
  ok = ok && write(outDir / "Tonemask.bmp", tonemask);
  const P spray = Spraycan(), e0 = Eraser(32), e1 = Eraser(24), e2 = Eraser(64), mag = Magnify();
  const P t0 = Tweezer(false), t1 = Tweezer(true);
  // The 24-pixel eraser is copied into the top left of a 32 x 32 picture, since the view's cursors
  // come only in 32 and 64. The rest is never drawn on, so MaskOf leaves it see-through.
  P e1full(32, 32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) e1full.Set(x, y, e1.At(x, y));
  const std::pair<const char*, const P*> pairs[] = {{"Spraycan", &spray}, {"Eraser0", &e0},  {"Eraser1", &e1full},
                                                    {"Eraser2", &e2},     {"Magnify", &mag}, {"Tweezer0", &t0},
                                                    {"Tweezer1", &t1}};
  // Matched to pairs by index, because these names follow no common rule: Spraycan goes with
  // Sprymask, Magnify with Mgnfmask.
  const char* masks[] = {"Sprymask", "ers0mask", "ers1mask", "ers2mask", "Mgnfmask", "Twz0mask", "Twz1mask"};
  // The 7 is the length of both arrays; a new cursor needs an entry in each and a higher bound
  // here.
  for (size_t i = 0; i < 7; ++i) {
    ok = ok && write(outDir / (std::string(pairs[i].first) + ".bmp"), *pairs[i].second);
    ok = ok && write(outDir / (std::string(masks[i]) + ".bmp"), MaskOf(*pairs[i].second));
  }
  // The tool cursors by resource id.
  auto house = [](uint8_t c) {
    // The colour is captured by value, as the returned function is stored in the table and runs
    // after house has returned.
    return [c](P& p) {
      p.Fill(18, 22, 28, 30, c);
      p.Poly({{16.5, 22.5}, {23, 16}, {29.5, 22.5}}, pal::kRoof.At(0.5));
    };
  };
  const ToolCursorSpec tools[] = {
      {264, 0, 0, [](P& p) { p.Text(20, 20, "?", pal::kBlue.At(0.3), 2); }},
      {265, 0, 0, [](P& p) { p.Fill(17, 22, 29, 28, pal::kYellow.At(0.8)), p.Fill(15, 21, 17, 29, pal::kGrey.At(0.4)); }},
      {266, 0, 0, [](P& p) { p.Disc(23, 21, 5, pal::kFoliage.At(0.5)), p.Fill(22, 25, 24, 30, pal::kBrown.At(0.3)); }},
      {267, 0, 0, house(pal::kLawn.At(0.6))},
      {268, 0, 0, house(pal::kBlue.At(0.6))},
      {269, 0, 0, house(pal::kYellow.At(0.7))},
      {270, 0, 0, house(pal::kRed.At(0.55))},
      {271, 0, 0, [](P& p) { p.Poly({{24, 14}, {18, 23}, {23, 23}, {20, 31}, {28, 20}, {23, 20}}, pal::kYellow.At(0.9)); }},
      {274, 15, 15, [](P& p) {
         // Wipes the arrow, leaving only the cross-hair. Its hot spot of 15, 15 lies where the two
         // bars cross.
         p.Fill(0, 0, 32, 32, 0);
         p.Ring(16, 16, 8, 10, pal::kRed.At(0.7));
         p.Fill(15, 2, 17, 30, pal::kRed.At(0.7));
         p.Fill(2, 15, 30, 17, pal::kRed.At(0.7));
       }},
      {279, 0, 0, [](P& p) { p.Poly({{23, 14}, {28, 24}, {23, 29}, {18, 24}}, pal::kBlue.At(0.7)); }},
      {282, 0, 0, [](P& p) { p.Fill(16, 20, 30, 25, pal::kSteel.At(0.6)), p.Fill(20, 16, 25, 30, pal::kSteel.At(0.6)); }},
      {283, 0, 0, [](P& p) { p.Fill(17, 18, 29, 29, pal::kStone.At(0.9)), p.Fill(21, 19, 25, 28, pal::kRed.At(0.7)), p.Fill(18, 22, 28, 25, pal::kRed.At(0.7)); }},
      {284, 0, 0, [](P& p) { p.Fill(16, 20, 30, 28, pal::kAsphalt), p.Fill(17, 23, 29, 24, pal::kWhite); }},
      {285, 0, 0, [](P& p) { p.Fill(16, 21, 30, 23, pal::kSteel.At(0.7)), p.Fill(16, 26, 30, 28, pal::kSteel.At(0.7)); for (int x = 17; x < 30; x += 3) p.Fill(x, 20, x + 1, 29, pal::kBrown.At(0.3)); }},
      {288, 0, 0, [](P& p) { p.Poly({{16, 24}, {30, 18}, {30, 22}, {20, 28}}, pal::kStone.At(0.9)); }},
      {289, 0, 0, [](P& p) { p.Disc(23, 21, 6, pal::kLawn.At(0.6)); }},
      {290, 0, 0, [](P& p) { p.Text(19, 18, "$", pal::kLawn.At(0.2), 2); }},
      {294, 0, 0, [](P& p) { p.Poly({{23, 14}, {25, 20}, {31, 20}, {26, 24}, {28, 30}, {23, 26}, {18, 30}, {20, 24}, {15, 20}, {21, 20}}, pal::kYellow.At(0.9)); }},
  };
  std::string list = "# id colour mask hot-x hot-y\n";
  for (const auto& t : tools) {
    const P c = ToolCursor(t.badge);
    // Id 264 gives cur264.bmp and cur264m.bmp. The list names them without a folder, as it sits in
    // the same one.
    const std::string colour = "cur" + std::to_string(t.id) + ".bmp", mask = "cur" + std::to_string(t.id) + "m.bmp";
    ok = ok && write(outDir / "cursors" / colour, c) && write(outDir / "cursors" / mask, MaskOf(c));
    list += std::to_string(t.id) + " " + colour + " " + mask + " " + std::to_string(t.hx) + " " + std::to_string(t.hy) + "\n";
  }
  // Written last and only if every picture was, so a new list never names a file that this run
  // failed to write.
  return ok && WriteFileAtomic(outDir / "cursors" / "cursors.txt", list.data(), list.size());
}

}  // namespace

ASSETGEN_REGISTER("cursors", WriteCursors);

}  // namespace assetgen
