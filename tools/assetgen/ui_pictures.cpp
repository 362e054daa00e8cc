// The interface pictures, as 8-bit BMP files in game palette indices, in
// the "bitmaps" folder: tool pictures and arrows, button and menu frames,
// the compass, the splash, the City Info buttons and neighbour pictures,
// budget, advisor, contract, cheque, bridge, player and About pictures.
// Numbered picture resources are named by number ("163.bmp").
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tools/assetgen/generator.h"
#include "tools/assetgen/picture.h"
#include "tools/assetgen/tiles_db.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;
using P = Picture;

const uint8_t kFace = pal::kGrey.At(0.62), kLight = pal::kGrey.At(0.95), kDark = pal::kGrey.At(0.25);
const uint8_t kInk = pal::kNearBlack;

// A tool picture: 20 x 20 on the button face.
P ToolFrame() { return P(20, 20, kFace); }

// The 18 x 18 box starts at (1, 1), so one pixel of button face stays free on every side, whatever
// the size of the sprite's own canvas.
P SpriteTool(int sprite, int zoom = 1) {
  P p = ToolFrame();
  p.Paste(SpriteCanvas(sprite, zoom), 1, 1, 18, 18);
  return p;
}

// Land tile 256 fills the lower part, rows 8 to 17, and extra runs after it. Marks drawn by extra
// therefore lie over the land, and those above row 8 stand on plain button face.
P GroundTool(const std::function<void(P&)>& extra) {
  P p = ToolFrame();
  p.Paste(SpriteCanvas(256, 1), 2, 8, 16, 10);
  extra(p);
  return p;
}

// dir counts quarter turns clockwise on the screen, since y grows downwards: 0 right, 1 down, 2
// left, 3 up. The first corner is the tip and the other two follow at 120 degree steps. For a 12 x
// 24 arrow with dir 2 the centre is (6, 12) and r is 4.32, so the tip lies at (1.68, 12). Taking
// the smaller side for r keeps the triangle inside both shapes.
P Arrow(int dir, bool pressed, int w, int h) {
  P p(w, h, pressed ? pal::kGrey.At(0.45) : kFace);
  p.Frame(0, 0, w, h, pressed ? kDark : kLight, pressed ? kLight : kDark);
  const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.36;
  std::vector<std::pair<double, double>> tri;
  for (int i = 0; i < 3; ++i) {
    const double a = dir * M_PI / 2 + i * 2 * M_PI / 3;
    tri.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
  }
  p.Poly(tri, pressed ? pal::kYellow.At(0.9) : kInk);
  return p;
}

P Magnifier(bool plus) {
  P p = ToolFrame();
  p.Ring(8, 8, 4, 6, kInk);
  p.Disc(8, 8, 4, pal::kBlue.At(0.85));
  p.Line(12, 12, 17, 17, pal::kBrown.At(0.4), 3);
  // Right and lower bounds are exclusive, so this bar is 6 x 2 pixels and centred on the lens at
  // (8, 8). It has to come after the disc, which would cover it; the plus adds the same bar
  // upright.
  p.Fill(5, 7, 11, 9, kInk);
  if (plus) p.Fill(7, 5, 9, 11, kInk);
  return p;
}

// A full ring is drawn first, then one upper quarter is painted over with the face colour to open
// it: the right quarter for left, the left one for right. The arrowhead goes on the opposite side,
// pointing down.
P Rotate(bool left) {
  P p = ToolFrame();
  p.Ring(10, 10, 5, 7.5, pal::kBlue.At(0.5));
  p.Fill(left ? 10 : 0, 0, left ? 20 : 10, 10, kFace);
  if (left)
    p.Poly({{2, 10}, {10, 10}, {6, 15}}, pal::kBlue.At(0.5));
  else
    p.Poly({{10, 10}, {18, 10}, {14, 15}}, pal::kBlue.At(0.5));
  return p;
}

// The text is centred by taking half its width from the middle column, 10, so a label wider than
// 20 pixels would start left of the picture.
P Letters(const std::string& t, uint8_t bg, uint8_t fg) {
  P p(20, 20, bg);
  p.Frame(0, 0, 20, 20, kLight, kDark);
  p.Text(10 - P::TextWidth(t) / 2, 8, t, fg);
  return p;
}

void Tools(std::map<std::string, P>& out) {
  // Buildings and pieces drawn from their own sprites.
  const std::pair<const char*, int> sprites[] = {
      {"t035", 43},  {"t036", 105}, {"t037", 63},  {"t038", 93},  {"t040", 58},  {"t010", 28},  {"t006", 270},
      {"t005", 10},  {"t047", 114}, {"t048", 143}, {"t049", 125}, {"t050", 150}, {"t051", 133}, {"t052", 160},
      {"t041", 333}, {"t021", 348}, {"t046", 225}, {"t045", 224}, {"t044", 108}, {"t057", 210}, {"t058", 211},
      {"t053", 214}, {"t054", 217}, {"t055", 245}, {"t056", 212}, {"t061", 13},  {"t062", 213}, {"t063", 218},
      {"t064", 215}, {"t065", 248}, {"t023", 235}, {"t022", 220}, {"t060", 216}, {"t026", 243}, {"t028", 219},
      {"t027", 208}, {"t031", 251}, {"t024", 244}, {"t025", 250}, {"t039", 236}, {"t042", 237}, {"t043", 233},
      {"t059", 209}, {"t012", 207}, {"t013", 198}, {"t014", 202}, {"t015", 201}, {"t016", 203}, {"t017", 200},
      {"t018", 204}, {"t019", 205}, {"t020", 206}, {"t032", 252}, {"t033", 253}, {"t030", 254}, {"t029", 255},
  };
  // Sprites 201 to 255 are taken at zoom 0 and the rest at zoom 1, including the numbers from 256
  // up. So t014 (202) uses zoom 0, while t013 (198) and t006 (270) use zoom 1. All of them end up
  // in the same 18 x 18 box.
  for (const auto& [name, n] : sprites) out[name] = SpriteTool(n, n >= 201 && n < 256 ? 0 : 1);
  // Bulldozer for demolish.
  {
    P p = ToolFrame();
    p.Fill(4, 8, 15, 13, pal::kYellow.At(0.8));
    p.Fill(8, 4, 13, 8, pal::kYellow.At(0.6));
    p.Fill(9, 5, 12, 7, pal::kDarkGlass);
    p.Fill(2, 7, 4, 15, pal::kGrey.At(0.4));
    p.Fill(4, 13, 16, 16, kInk);
    out["t000"] = p;
  }
  out["t001"] = GroundTool([](P& p) { p.Fill(4, 4, 16, 6, kInk); });
  out["t002"] = GroundTool([](P& p) { p.Poly({{10, 1}, {15, 7}, {5, 7}}, pal::kLawn.At(0.2)); });
  out["t003"] = GroundTool([](P& p) { p.Poly({{10, 7}, {15, 1}, {5, 1}}, pal::kRed.At(0.6)); });
  out["t004"] = GroundTool([](P& p) {
    p.Line(5, 5, 15, 15, pal::kRed.At(0.75), 2);
    p.Line(15, 5, 5, 15, pal::kRed.At(0.75), 2);
  });
  out["buyland"] = GroundTool([](P& p) { p.Text(8, 2, "$", pal::kLawn.At(0.1), 1); });
  out["selland"] = GroundTool([](P& p) {
    p.Text(8, 2, "$", pal::kRed.At(0.6), 1);
    p.Line(6, 2, 14, 8, pal::kRed.At(0.6));
  });
  out["t066"] = Letters("?", kFace, pal::kBlue.At(0.3));
  {
    P p = ToolFrame();
    p.Fill(9, 8, 11, 18, pal::kBrown.At(0.4));
    p.Fill(3, 3, 17, 10, kLight);
    p.Frame(3, 3, 17, 10, kLight, kDark);
    p.Line(5, 6, 14, 6, kInk);
    out["writsign"] = p;
  }
  {
    P p = ToolFrame();
    p.Ring(10, 10, 5, 6.5, pal::kRed.At(0.7));
    p.Fill(9, 2, 11, 18, pal::kRed.At(0.7));
    p.Fill(2, 9, 18, 11, pal::kRed.At(0.7));
    out["tg1004"] = p;
  }
  out["t1011"] = Magnifier(false);
  out["t1010"] = Magnifier(true);
  out["larrow"] = Rotate(true);
  out["rarrow"] = Rotate(false);
  // Layer buttons.
  {
    P p = ToolFrame();
    p.Fill(2, 10, 18, 18, pal::kBrown.At(0.35));
    p.Fill(2, 13, 18, 15, pal::kGrey.At(0.6));
    // Pasted after the two earth bands, so that the lower edge of the land tile lies on top of
    // them where they meet.
    p.Paste(SpriteCanvas(256, 1), 2, 2, 16, 8);
    out["more02"] = p;  // underground
  }
  {
    P p = ToolFrame();
    p.Paste(SpriteCanvas(291, 1), 1, 3, 18, 14);
    out["more04"] = p;  // zone layer
  }
  {
    P p = ToolFrame();
    p.Fill(4, 3, 16, 9, kLight);
    p.Frame(4, 3, 16, 9, kLight, kDark);
    p.Fill(9, 9, 11, 17, pal::kBrown.At(0.4));
    out["signlyry"] = p;
  }
  {
    P p = ToolFrame();
    p.Paste(SpriteCanvas(256, 1), 2, 5, 16, 10);
    // The rhombus is 16 wide and 8 high, the 2:1 outline of a land tile, and is laid over the tile
    // pasted just before it.
    p.Poly({{10, 5}, {18, 9}, {10, 13}, {2, 9}}, pal::kOwnTint);
    out["landolyr"] = p;
  }
  out["more01"] = SpriteTool(43, 1);  // infrastructure
  out["newslayr"] = Letters("NEWS", kLight, kInk);
  {
    P p = ToolFrame();
    p.Fill(4, 2, 16, 18, kLight);
    for (int y = 5; y < 15; y += 3) p.Line(6, y, 14, y, pal::kGrey.At(0.4));
    p.Line(6, 16, 12, 14, pal::kBlue.At(0.3));
    out["agreemnt"] = p;
  }
  out["tg017"] = Letters("$", pal::kLawn.At(0.55), pal::kNearBlack);
  // The arrows beside the pop-up buttons, closed and open: 12 x 24 beside a
  // button (left, right), 24 x 12 below or above it (down, up).
  const char* arrows[4][2] = {{"larrowa", "larrowb"}, {"rtarrowa", "rtarrowb"}, {"DNarrowa", "DNarrowb"}, {"UParrowa", "UParrowb"}};
  // One direction for each row of arrows, in the same order: left, right, down, up. The two tables
  // must be reordered together, and the first two rows must stay the upright 12 x 24 ones because
  // beside depends on i. The second name in a row is the pressed picture.
  const int dirs[4] = {2, 0, 1, 3};
  for (int i = 0; i < 4; ++i) {
    const bool beside = i < 2;
    for (int j = 0; j < 2; ++j) out[arrows[i][j]] = Arrow(dirs[i], j == 1, beside ? 12 : 24, beside ? 24 : 12);
  }
}

void Frames(std::map<std::string, P>& out) {
  P up(24, 24, kFace), down(24, 24, pal::kGrey.At(0.5));
  up.Frame(0, 0, 24, 24, kLight, kDark);
  up.Frame(1, 1, 23, 23, pal::kGrey.At(0.8), pal::kGrey.At(0.4));
  // Light and dark change places against the raised button, which makes this one look pushed in;
  // it has no second inner frame.
  down.Frame(0, 0, 24, 24, kDark, kLight);
  out["buttona"] = up;
  out["buttonb"] = down;
  P item(220, 24, kFace), sel(220, 24, pal::kBlue.At(0.35));
  item.Frame(0, 0, 220, 24, kLight, kDark);
  sel.Frame(0, 0, 220, 24, pal::kBlue.At(0.6), pal::kBlue.At(0.1));
  out["menuitem"] = item;
  out["menusel"] = sel;
}

void Compass(std::map<std::string, P>& out) {
  const char* names[4] = {"Comp_n", "Comp_e", "Comp_s", "Comp_w"};
  const char* letters[4] = {"N", "E", "S", "W"};
  for (int d = 0; d < 4; ++d) {
    P p(116, 56, 0);  // index 0 is see-through
    p.Poly({{58, 4}, {112, 28}, {58, 52}, {4, 28}}, pal::kStone.At(0.75));
    p.Poly({{58, 8}, {106, 28}, {58, 48}, {10, 28}}, pal::kStone.At(0.55));
    // The needle points to the view's north: the map's north turns with the view.
    const double ang[4] = {-0.46, 0.46, M_PI - 0.46, M_PI + 0.46};
    const double a = ang[d];
    // The factors 40 and 18 flatten the circle to fit the rhombus. For d = 0 this gives nx = -17.8
    // and ny = -16.1, which puts the tip at about (40, 12).
    const double nx = std::sin(a) * 40, ny = -std::cos(a) * 18;
    p.Poly({{58 + nx, 28 + ny}, {58 - ny * 0.4, 28 + nx * 0.15}, {58 + ny * 0.4, 28 - nx * 0.15}}, pal::kRed.At(0.7));
    // The pale half mirrors the red one through the centre (58, 28) and uses the same two base
    // points, so the halves meet without a gap.
    p.Poly({{58 - nx, 28 - ny}, {58 - ny * 0.4, 28 + nx * 0.15}, {58 + ny * 0.4, 28 - nx * 0.15}}, kLight);
    // The needle's tip is marked N in all four pictures; the letter in the lower left corner is
    // the one that changes with d.
    p.Text(static_cast<int>(58 + nx * 1.15) - 2, static_cast<int>(28 + ny * 1.25) - 3, letters[0], kInk);
    p.Text(4, 46, letters[d], kInk);
    out[names[d]] = p;
  }
}

void Splash(std::map<std::string, P>& out) {
  P p(640, 480);
  p.Gradient(0, 0, 640, 300, pal::kBlue, 0.75, 0.35);
  p.Gradient(0, 300, 640, 480, pal::kFoliage, 0.5, 0.1);
  // A skyline of sprites along the horizon.
  const int skyline[] = {182, 178, 185, 175, 181, 208, 187, 183, 176, 180, 184};
  int x = 10;
  for (int id : skyline) {
    const auto c = SpriteCanvas(id, 1);
    // The feet of the sprites stand at row 330, 30 rows below the horizon at 300, so they overlap
    // the green. Each next sprite starts 18 pixels before the end of the last and is painted over
    // it, which makes the order of the list matter.
    p.Paste(c, x, 300 - c.height + 30, c.width, c.height);
    x += c.width - 18;
  }
  // TextWidth must be given the same scale as Text, here 10, or the title would not be centred on
  // column 320.
  p.Text(320 - P::TextWidth("TESSALT", 10) / 2, 60, "TESSALT", pal::kWhite, 10);
  p.Text(320 - P::TextWidth("NETWORK EDITION", 3) / 2, 130, "NETWORK EDITION", pal::kYellow.At(0.8), 3);
  out["splash"] = p;
}

// The client's window icon (index 0 shows through): a small skyline.
void Icon(std::map<std::string, P>& out) {
  P p(32, 32, 0);
  p.Fill(2, 20, 30, 30, pal::kLawn.At(0.45));
  p.Fill(4, 10, 10, 24, pal::kBlue.At(0.55));
  p.Fill(12, 4, 19, 24, pal::kStone.At(0.8));
  p.Fill(21, 13, 28, 24, pal::kRed.At(0.55));
  // Four windows, at rows 6, 10, 14 and 18, each 3 x 2 pixels inside the middle tower. The outline
  // is drawn afterwards.
  for (int y = 6; y < 22; y += 4) p.Fill(14, y, 17, y + 2, pal::kYellow.At(0.85));
  p.Frame(12, 4, 19, 24, kInk, kInk);
  out["icon128"] = p;
}

// Makes 48 button pictures, twelve subjects in four states, then the neighbour map and the five
// city clusters. A file name is the subject followed by the state letter, as in "RoadD". U is the
// plain look, D swaps the frame colours, F adds an inner blue frame, and X differs from U only in
// its grey text. names and labels are read with the same index and must stay in step.
void CityInfo(std::map<std::string, P>& out) {
  const char* names[] = {"CityForm", "Road", "Power", "Pollution", "Value", "Crime", "Population", "Water", "Zones",
                         "1Year", "10Years", "100Years"};
  const char* labels[] = {"MAP", "RD", "PWR", "POL", "$", "CRM", "POP", "H2O", "ZON", "1", "10", "100"};
  for (int i = 0; i < 12; ++i) {
    for (const char* st : {"U", "D", "F", "X"}) {
      const bool down = st[0] == 'D', focus = st[0] == 'F', off = st[0] == 'X';
      // The City Info window's buttons are 32 x 32.
      P p(32, 32, down ? pal::kGrey.At(0.5) : kFace);
      p.Frame(0, 0, 32, 32, down ? kDark : kLight, down ? kLight : kDark);
      if (focus) p.Frame(2, 2, 30, 30, pal::kBlue.At(0.4), pal::kBlue.At(0.4));
      const std::string t = labels[i];
      // A pressed button moves its text one pixel right and down, along with the swapped frame.
      p.Text(16 - P::TextWidth(t) / 2 + (down ? 1 : 0), 13 + (down ? 1 : 0), t, off ? pal::kGrey.At(0.45) : kInk);
      out[std::string(names[i]) + st] = p;
    }
  }
  P bg(256, 256);
  bg.Gradient(0, 0, 256, 256, pal::kLand, 0.2, 0.8);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (std::hypot(x - 128, y - 128) < 60) bg.Set(x, y, pal::kLand.At(0.85));
  // The water is painted over the gradient last. It reaches down to row 50 at most, while the
  // bright disc of radius 60 around (128, 128) begins below row 68, so the two never touch.
  bg.Poly({{0, 0}, {256, 0}, {256, 30}, {140, 50}, {0, 26}}, pal::kWater);
  out["neighbrb"] = bg;
  // Cities growing from a hamlet to a metropolis, standing in the upper part
  // of the picture: the City Info window writes the city's name below them.
  const int sizes[5] = {2, 4, 7, 10, 14};
  for (int k = 0; k < 5; ++k) {
    P p(128, k == 4 ? 65 : 64, 0);
    const int count = sizes[k];
    // Rows of four, the back rows first; a tight cluster keeps clear of the
    // names beside the own city in the middle.
    const int cols = std::min(count, 4);
    // Counting down paints the back rows first, because a higher i means a higher row and a
    // smaller y. Counting up would put the back buildings over the front ones.
    for (int i = count - 1; i >= 0; --i) {
      // The multipliers mix the sprites: the two smallest cities draw from 112-123, the next two
      // from 140-157 and the largest from 174-187. With 14 buildings and a step of 3 modulo 14,
      // the largest city shows each of its sprites once.
      const int id = k < 2 ? 112 + (i * 5) % 12 : (k < 4 ? 140 + (i * 3) % 18 : 174 + (i * 3) % 14);
      const auto c = SpriteCanvas(id, 0);
      const int col = i % 4, row = i / 4;
      // Columns are 7 pixels apart, and odd rows move 3 to the right so that they show between the
      // buildings in front. For k = 4 and i = 5, col and row are both 1: 64 - 14 + 7 + 2 - 8 + 3 =
      // 54. The base line rises 5 pixels with each row, from 40 to 35, 30 and 25.
      const int x = 64 - cols * 7 / 2 + col * 7 + ((i * 7) % 3) - 8 + (row % 2) * 3;
      const int y = 40 - row * 5 - c.height - ((i * 3) % 3);
      p.Paste(c, x, y, c.width, c.height);
    }
    out["neighbr" + std::to_string(k)] = p;
  }
}

void Budget(std::map<std::string, P>& out) {
  for (const char* st : {"U", "D", "F"}) {
    const bool down = st[0] == 'D';
    P a(24, 20, down ? pal::kGrey.At(0.5) : kFace), b(24, 20, down ? pal::kGrey.At(0.5) : kFace);
    for (P* p : {&a, &b}) p->Frame(0, 0, 24, 20, down ? kDark : kLight, down ? kLight : kDark);
    // The comma joins both calls into one statement, so the if governs both; a semicolon there
    // would put the focus frame on every ledger button.
    if (st[0] == 'F') a.Frame(2, 2, 22, 18, pal::kBlue.At(0.4), pal::kBlue.At(0.4)), b.Frame(2, 2, 22, 18, pal::kBlue.At(0.4), pal::kBlue.At(0.4));
    a.Disc(12, 7, 4, pal::kSand.At(0.8));  // an advisor's head
    a.Fill(6, 12, 18, 18, pal::kBlue.At(0.35));
    b.Fill(5, 4, 19, 16, pal::kRed.At(0.45));  // a ledger
    b.Fill(11, 4, 13, 16, pal::kYellow.At(0.6));
    out[std::string("ADVICE") + st] = a;
    out[std::string("BOOK") + st] = b;
  }
  // Advisors 163-170: portraits 64 x 82.
  for (int i = 0; i < 8; ++i) {
    // The cycles of 2, 3 and 4 differ, so the faces vary without a table for each. For i = 5,
    // picture 168, the background is blue, the suit is kSteel, the face shade is 0.55, and the
    // headpiece is brown at 0.35 from row 20. suits needs one entry for each pass of the loop.
    P p(64, 82);
    p.Gradient(0, 0, 64, 82, i % 2 ? pal::kBlue : pal::kStone, 0.8, 0.4);
    static const Ramp suits[] = {pal::kGrey, pal::kBlue, pal::kBrown, pal::kRed, pal::kLawn, pal::kSteel, pal::kViolet, pal::kRoof};
    p.Poly({{8, 82}, {14, 58}, {50, 58}, {56, 82}}, suits[i].At(0.35));
    p.Poly({{28, 58}, {36, 58}, {32, 74}}, kLight);
    p.Disc(32, 36, 16, pal::kSand.At(0.75 - 0.1 * (i % 3)));
    // Covers the top of the head, which starts at row 20, so it has to be painted after the disc.
    p.Fill(16, 18 + (i % 2) * 2, 48, 26, (i % 3 == 0 ? pal::kGrey : pal::kBrown).At(0.25 + 0.1 * (i % 4)));
    p.Disc(26, 36, 2, kInk);
    p.Disc(38, 36, 2, kInk);
    p.Line(26, 44, 38, 44, pal::kRed.At(0.4));
    out[std::to_string(163 + i)] = p;
  }
}

void Documents(std::map<std::string, P>& out) {
  // The contract papers (171-173): the proposal, the offer to sign, the list
  // of contracts. Stretched behind the windows' controls: the seal of the
  // offer and of the list sits in the top corner, clear of the buttons.
  for (int i = 0; i < 3; ++i) {
    P p(320, 240, pal::kSand.At(0.95));
    p.Frame(6, 6, 314, 234, pal::kBrown.At(0.5), pal::kBrown.At(0.3));
    p.Frame(10, 10, 310, 230, pal::kBrown.At(0.6), pal::kBrown.At(0.6));
    // With outer radius 12 the seal covers columns 280 to 304 and rows 16 to 40, inside the inner
    // frame that ends at 310. The first paper, 171, gets no seal.
    if (i == 1) p.Ring(292, 28, 9, 12, pal::kLawn.At(0.3));
    if (i == 2) p.Ring(292, 28, 9, 12, pal::kRed.At(0.6));
    out[std::to_string(171 + i)] = p;
  }
  // The cheque (250).
  {
    P p(400, 180, pal::kLawn.At(0.9));
    for (int y = 0; y < 180; y += 6) p.Fill(0, y, 400, y + 1, pal::kLawn.At(0.8));
    p.Frame(4, 4, 396, 176, pal::kLawn.At(0.3), pal::kLawn.At(0.3));
    p.Line(30, 130, 250, 130, kInk);
    p.Fill(280, 40, 380, 62, kLight);
    p.Frame(280, 40, 380, 62, kDark, kDark);
    p.Text(20, 16, "BANK OF TESSALT", pal::kLawn.At(0.1), 2);
    out["250"] = p;
  }
  // About (415): the skyline at dusk. The credits scroll in a frame over its
  // right half (from x 260, y 106), so the town and the title keep to the left.
  {
    P p(480, 299);
    p.Gradient(0, 0, 480, 200, pal::kViolet, 0.5, 0.9);
    p.Gradient(0, 200, 480, 299, pal::kBlue, 0.25, 0.05);
    const int ids[] = {186, 179, 253, 182, 177, 184};
    int x = 8;
    for (int id : ids) {
      const auto c = SpriteCanvas(id, 1);
      // Tested before pasting: the row ends at the first sprite that would pass column 252,
      // leaving 8 pixels before the credits frame. The ids after it are dropped too, even if a
      // narrower one would fit.
      if (x + c.width > 252) break;
      p.Paste(c, x, 250 - c.height, c.width, c.height);
      x += c.width - 14;
    }
    p.Text(130 - P::TextWidth("TESSALT", 6) / 2, 24, "TESSALT", pal::kWhite, 6);
    out["415"] = p;
  }
  // Bridge kinds 176-182, 60 x 40: wire, rail, causeway, suspension, raised, highway, girder.
  for (int k = 0; k < 7; ++k) {
    P p(60, 40, pal::kWhite);
    p.Fill(0, 28, 60, 40, pal::kWater);
    const uint8_t deck = pal::kStone.At(0.5), steel = pal::kRed.At(0.55);
    switch (k) {
      case 0:
        p.Fill(8, 4, 11, 30, pal::kSteel.At(0.4));
        p.Fill(49, 4, 52, 30, pal::kSteel.At(0.4));
        // A parabola for the hanging wire: at x = 10 the term is 0 and the wire is at row 6, in
        // the middle at x = 30 it is 4 and the wire sags to row 10.
        for (int x = 10; x < 50; ++x) p.Set(x, 6 + static_cast<int>(std::pow((x - 30) / 20.0, 2) * -4 + 4), kInk);
        break;
      case 2:
        p.Fill(0, 24, 60, 28, pal::kSand.At(0.6));
        p.Fill(0, 22, 60, 24, deck);
        break;
      case 3:
        p.Fill(14, 4, 17, 28, steel);
        p.Fill(43, 4, 46, 28, steel);
        // The cable touches row 4 at x = 15 and x = 43, at the two towers, where the sine is zero.
        // Halfway, at x = 29, it hangs 14 lower at row 18, just above the deck. The absolute value
        // makes the outer spans sag as well.
        for (int x = 0; x < 60; ++x) p.Set(x, 4 + static_cast<int>(std::fabs(std::sin((x - 15) / 28.0 * M_PI)) * 14), kInk);
        p.Fill(0, 20, 60, 22, deck);
        break;
      case 4:
        p.Fill(0, 20, 24, 22, deck);
        p.Line(36, 20, 50, 8, deck, 2);
        p.Fill(22, 14, 26, 28, pal::kStone.At(0.3));
        break;
      case 6:
        p.Fill(0, 18, 60, 20, deck);
        // Each pass draws one peak 6 pixels wide, from the deck at row 18 up to row 12. The comma
        // keeps both strokes within the loop.
        for (int x = 0; x < 60; x += 6) p.Line(x, 18, x + 3, 12, steel), p.Line(x + 3, 12, x + 6, 18, steel);
        p.Fill(0, 11, 60, 12, steel);
        break;
      default:  // rail and highway: deck on piers
        p.Fill(0, 18, 60, 22, deck);
        // Three piers, at x = 8, 28 and 48, each 4 pixels wide.
        for (int x = 8; x < 60; x += 20) p.Fill(x, 22, x + 4, 30, pal::kStone.At(0.3));
        if (k == 1) for (int x = 0; x < 60; x += 3) p.Set(x, 17, pal::kBrown.At(0.3));
        if (k == 5) p.Fill(0, 16, 60, 18, pal::kStone.At(0.7));
        break;
    }
    out[std::to_string(176 + k)] = p;
  }
  // Player images (413): five 24 x 24 faces on red, the image list's mask colour.
  {
    // The background is index 254, and WriteUiPictures relies on it when it saves this picture
    // with red. Change both together, and keep the faces and shirts off that index.
    P p(120, 24, 254);
    const uint8_t shirts[5] = {pal::kGrey.At(0.5), pal::kRed.At(0.6), pal::kBlue.At(0.6), pal::kLawn.At(0.5), pal::kYellow.At(0.8)};
    for (int i = 0; i < 5; ++i) {
      p.Disc(i * 24 + 12, 9, 6, pal::kSand.At(0.8));
      p.Poly({{i * 24 + 3.0, 24}, {i * 24 + 6.0, 16}, {i * 24 + 18.0, 16}, {i * 24 + 21.0, 24}}, shirts[i]);
    }
    out["413"] = p;
  }
}

// Paints everything in memory before the first file is written. The map writes in name order, and
// a name used twice would keep only the later picture. The first failed write ends the step and
// leaves the files before it in place.
bool WriteUiPictures(const fs::path& outDir) {
  std::map<std::string, P> all;
  Tools(all);
  Frames(all);
  Compass(all);
  Splash(all);
  Icon(all);
  CityInfo(all);
  Budget(all);
  Documents(all);
  for (const auto& [name, pic] : all) {
    const Rgb red{255, 0, 0};
    const auto bytes = name == "413" ? pic.Bmp(&red, 254) : pic.Bmp();
    if (!WriteFileAtomic(outDir / "bitmaps" / (name + ".bmp"), bytes.data(), bytes.size())) return false;
  }
  return true;
}

}  // namespace

ASSETGEN_REGISTER("ui_pictures", WriteUiPictures);

}  // namespace assetgen
