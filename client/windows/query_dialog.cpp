/*
 * Builds the text and picture for one map tile and paints them together on a fresh surface.
 * OnPaint calls Paint, which takes the background from MakePicture and then writes either the
 * quotation or the lines from Report. Report picks the statistics or the tile rows by the cell's
 * text index, and both return positioned lines without drawing. The city must be present for the
 * report, which Run checks before a box is made. Typed characters take a separate path into a
 * phrase buffer that outlives the box.
 */
#include "client/windows/query_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/core/building_names.h"
#include "client/core/client_city.h"
#include "client/core/map_thing.h"
#include "client/core/thing_table.h"
#include "client/view/display_window.h"
#include "client/view/font.h"
#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "client/windows/page_canvas.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/tile_info.h"

namespace {

// Both ends belong to the range.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

constexpr int32_t kBoatKind = 9;

// Row kind - 1 holds the five lines of a report kind. A # and the character after it are replaced
// by QueryGradeLine, and what follows is literal: "#1000" with a value of 8 reads 8000. An empty
// string leaves its row blank, while a single space still produces a line.
const char* const kTemplates[25][5] = {
    {"Max. Output : #1 MWatts", "Running at #2% of Capacity", "Age(Max) : #0 yrs (50)", "", ""},
    {"Employees : #1", " Built in : #2", " ", " ", " "},
    {"Beds : 1000", "Patients : #1", "Doctors : #2", "Grade : #G", "Annual Cost : $#3"},
    {"Officers : #1", "Crimes Reported : #2", "Arrests : #3", "", "Annual Cost : $#0"},
    {"Firefighters : #1", "Fire Engines : #2", "Response Time : #3 minutes", "", "Annual Cost : $#0"},
    {"Capacity : 1500", "Students : #1", "Teachers : #2", "Grade : #G", "Annual Cost : $#3"},
    {"Capacity : 25000", "Attendance : #1", "Wins-Losses : #W", "", ""},
    {"Capacity : 10000", "Inmates : #1", "Guards : #2", "Escapes : #0", "% of Capacity : #3"},
    {"Capacity : 5000", "Attendance : #1", "Teachers : #2", "Grade : #G", "Annual Cost : $#3"},
    {"Peruvian Llamas : #1", "Andean Llamas : #2", "Alpacas : #3", "Other Dromedaries : #0", ""},
    {"Height : 65 feet", "Material : Bronze", "Built in : #1", "Pigeons perched : #2", " "},
    {"Approval Rating : #2%", "Built in : #1", "Employees : #3", "Doorstops : #0", ""},
    {"Capacity : 5,000 cubic feet/minute", "", "Untreated filth : #1,000 cubic feet",
     "  Treated filth : #2,000 cubic feet", ""},
    {"Running at #0% of Capacity", "salt/tons removed : #1 ", "         Employees : #2", "", ""},
    {"Design Capacity : #1000", "Residents : #2", "Built in : #3", "", "Conditions : #G"},
    {"Weddings : #0", "Visitors : #1", "Llama Sightings : #2", "Complaints : #3", "Bungee Jumps : #0"},
    {"Bus Stations   : #1", "Buses          : #2", "Passengers/day : #3", "(statistics are for ",
     " citywide bus system)"},
    {"Rail Stations  : #1", "Passengers/day : #3", "", "(statistics are for ", " citywide rail system)"},
    {"Subway Stations : #1", "Passengers/day  : #3", "", "(statistics are for ", "citywide subway system)"},
    {"Wind generators : #1", "Max. system Output : #2 MWatts", "", "(statistics are for citywide",
     "wind power system)"},
    {"Hydro generators : #1", "Max. system Output : #2 MWatts", "", "(statistics are for citywide",
     "hydroelectric system)"},
    {"Attendance : #1 (last year)", "Acres : #2 (citywide)", "Employees : #3", "(statistics are for ",
     " citywide park system)"},
    {"Attendance : #1 (last year)", "Exhibits   : #2", "  ", "(statistics are total", "for all city museums)"},
    {"Attendance : #1", "Books : #2", "Grade : #G", "(statistics are total", "for all city libraries)"},
    {"Boats : #1", "", "", "(statistics are total", "for all city marinas)"},
};

// Indexed by the low four bits of the zone byte, capped at 9, the last entry.
const char* const kZoneNames[10] = {"none",
                                    "Light Residential",
                                    "Dense Residential",
                                    "Light Commercial",
                                    "Dense Commercial",
                                    "Light Industrial",
                                    "Dense Industrial",
                                    "Military",
                                    "Airport",
                                    "Seaport"};

const char* Level(int v) {
  if (v >= 180) return "Very High";
  if (v >= 120) return "High";
  if (v >= 60) return "Medium";
  if (v >= 1) return "Low";
  return "None";
}

// The hidden quotation, painted in place of one building's report.
const char* const kQuotation[14] = {
    "Here a city grew",
    "where none had stood,",
    "road by road",
    "and block by block,",
    "wires across the water,",
    "pipes beneath the hill.",
    "Four mayors argued",
    "over every street,",
    "and the llamas watched",
    "from the dome on the rise,",
    "patient, unimpressed,",
    "while the budget balanced",
    "itself, most months.",
    "          - the city's founders",
};

// Kept in lower case because typed characters are lowered before the comparison; an upper-case
// letter here could never match.
constexpr char kPhrase[] = "tessalt lives";
constexpr char kPhraseShown[] = "Tessalt Lives";
// The buffer and the comparison use kPhraseLength, so a phrase of another length must change both.
static_assert(sizeof(kPhrase) - 1 == CQueryDlg::kPhraseLength);

// Lives outside the dialog, so characters typed in one box still count in the next until
// ForgetPhrase is called.
char g_phrase[CQueryDlg::kPhraseLength + 1] = {};

}  // namespace

const char* QueryGrade(int value) {
  static const char* const grades[13] = {"F", "D-", "D", "D+", "C-", "C", "C+", "B-", "B", "B+", "A-", "A", "A+"};
  return value >= 0 && value <= 12 ? grades[value] : "";
}

// The kinds are 1-based rows of kTemplates and do not follow the order of the building ids, so a
// new template row needs its own case here. Kind 0 is refused by QueryGradeLine, which leaves all
// five lines empty.
int QueryReportKind(int b) {
  if (b == 198 || b == 199) return 21;
  if (b == 200) return 20;
  if (In(b, 201, 207)) return 1;
  if (In(b, 251, 254)) return 15;
  switch (b) {
    case 208: return 2;
    case 209: return 3;
    case 210: return 4;
    case 211: return 5;
    case 212: return 23;
    case 213: return 22;
    case 214: return 6;
    case 215: return 7;
    case 216: return 8;
    case 217: return 9;
    case 218: return 10;
    case 219: return 11;
    case 233: return 19;
    case 236: return 17;
    case 237: return 18;
    case 243: return 12;
    case 244: return 13;
    case 245: return 24;
    case 248: return 25;
    case 250: return 14;
    case 255: return 16;
    default: return 0;
  }
}

std::string QueryGradeLine(int kind, int line, uint8_t small, uint16_t a, uint16_t b, uint16_t c) {
  if (kind < 1 || kind > 25 || line < 0 || line > 4) return {};
  const char* t = kTemplates[kind - 1][line];
  std::string out;
  for (size_t i = 0; t[i] != 0; ++i) {
    // A # at the very end has no key after it and is copied as it stands, so the read of the next
    // character stays within the string.
    if (t[i] != '#' || t[i + 1] == 0) {
      out += t[i];
      continue;
    }
    const char k = t[++i];
    switch (k) {
      case '0': out += std::to_string(unsigned(small)); break;
      case '1': out += std::to_string(unsigned(a)); break;
      case '2': out += std::to_string(unsigned(b)); break;
      case '3': out += std::to_string(unsigned(c)); break;
      case 'G': out += QueryGrade(small); break;
      case 'W':
        // The two numbers add up to 40, so 25 gives "25-15"; zero leaves the space after the label
        // blank.
        if (small != 0) out += std::to_string(unsigned(small)) + "-" + std::to_string(40 - int(small));
        break;
      // An unknown key is put back with its #, so the text shows unchanged.
      default: out += '#', out += k; break;
    }
  }
  return out;
}

CQueryDlg::CQueryDlg(int16_t x, int16_t y, QuerySources sources) : m_x(x), m_y(y), m_src(std::move(sources)) {}

CQueryDlg::~CQueryDlg() = default;

int CQueryDlg::Run(const ModalRunner& runModal, int16_t x, int16_t y, QuerySources sources) {
  // TileName, QuotationDue and the reports use the city without a null test and index the map with
  // x and y, so both are settled before the dialog exists. The return of 0 here means no box was
  // run.
  if (!runModal || sources.city == nullptr || !IsOnMap(x, y)) return 0;
  CQueryDlg dlg(x, y, std::move(sources));
  return runModal(kTemplate, dlg);
}

void CQueryDlg::OnInit(plat::ui::Dialog& d) {
  const plat::ui::Rect r = d.ControlRect(kCtlPicture);
  if (r.Width() > 0 && r.Height() > 0) m_surface = MakePicture(r.Width(), r.Height());
}

// ---- The report ----

std::string CQueryDlg::OwnerName(bool* none) const {
  *none = true;
  const uint8_t owner = m_src.city->GetOwner(m_x, m_y);
  // Numbers 1 to 199 are looked up in the roster; the rest, a missing roster or an unknown player
  // all read as "None".
  if (owner == 0 || owner >= 200 || m_src.roster == nullptr) return "None";
  CPlayer* p = m_src.roster->GetPlayerByNumber(owner);
  if (p == nullptr) return "None";
  *none = false;
  return p->GetName();
}

// Tiles 1 to 111 are all named by the ranges below, which do not overlap, so their order is free.
// Higher tiles take their name from the building table, with "Building" when that is empty.
std::string CQueryDlg::TileName() const {
  CClientCity& city = *m_src.city;
  const int t = city.GetTile(m_x, m_y);
  if (t == 0) {
    if (!city.IsWater(m_x, m_y)) return "Clear Terrain";
    // A boat is a thing on the water rather than a tile, so it is looked for before the water
    // itself is named. Without a thing table the answer falls through to salt or fresh.
    const uint8_t thing = city.GetThing(m_x, m_y);
    const CMapThing* object = m_src.things ? m_src.things->ObjectOnCell(thing) : nullptr;
    if (object && object->GetKind() == kBoatKind) return kBoatName;
    return city.TestBits(m_x, m_y, 1) ? "Salt Water" : "Fresh Water";
  }
  if (In(t, 1, 5)) return "Rubble";
  if (In(t, 6, 12)) return "Trees";
  if (t == 13) return "Small Park";
  if (In(t, 14, 28) || t == 67 || t == 68 || t == 71 || t == 72) return "Wires";
  if (In(t, 29, 43) || t == 69 || t == 70 || t == 75 || t == 76) return "Roads";
  if (In(t, 63, 66)) return "Tunnel Entrance";
  if (In(t, 44, 62) || t == 77 || t == 78 || t == 90 || t == 91 || In(t, 108, 111)) return "Rails";
  if (t == 73 || t == 74 || t == 79 || t == 80 || In(t, 97, 105)) return "Highway";
  if (In(t, 81, 89) || t == 92 || t == 106 || t == 107) return "Bridge";
  if (In(t, 93, 96)) return "Onramp";
  const std::string name = BuildingNameOfTile(t);
  return name.empty() ? "Building" : name;
}

bool CQueryDlg::QuotationDue() const {
  const int index = m_src.city->GetTextIndex(m_x, m_y);
  // The callback comes last, so it is asked only for tile 247 without a statistics record.
  return !In(index, 51, 200) && m_src.city->GetTile(m_x, m_y) == 247 && m_src.cheatMenuAdded &&
         m_src.cheatMenuAdded();
}

std::vector<QueryLine> CQueryDlg::Report(int width, const CSurface& metrics) const {
  // The extent of an empty string still carries the line height, which spaces all the rows.
  const int rowHeight = metrics.TextExtent("").cy;
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The average letter width becomes the left margin of the statistics lines: 52 letters measuring
  // 364 pixels give 7. The minimum of 1 keeps the margin positive.
  const int avgWidth = std::max(1, metrics.TextExtent(letters).cx / int(letters.size()));
  const int c = width / 4;
  const int index = m_src.city->GetTextIndex(m_x, m_y);
  // Text indexes 51 to 200 stand for statistics records, so these cells get the five-line report
  // instead of the tile rows.
  if (In(index, 51, 200)) return StatisticsReport(width, c, rowHeight, avgWidth, metrics);
  return TileReport(c, rowHeight, metrics);
}

std::vector<QueryLine> CQueryDlg::StatisticsReport(int width, int c, int rowHeight, int avgWidth,
                                                   const CSurface& metrics) const {
  CClientCity& city = *m_src.city;
  std::vector<QueryLine> out;
  const std::string name = BuildingNameOfTile(city.GetTile(m_x, m_y));
  out.push_back({c + 4, 2 * rowHeight, name.empty() ? "Building" : name});
  bool none = true;
  const std::string owner = OwnerName(&none);
  out.push_back({c + 4, 3 * rowHeight, "Owner: " + owner});
  const FiveWordRecord* records = city.GetMicroRecords();
  // Without records the report ends after the name and the owner.
  if (records == nullptr) return out;
  // Index 51 is record 0 and index 200 is record 149; Report has already checked that range.
  const FiveWordRecord& r = records[city.GetTextIndex(m_x, m_y) - 51];
  // A record whose building id is below 198 has no report kind. Its message is centred: in a box
  // 300 wide, a text of 80 starts at x 110.
  if (r.building < 198) {
    const std::string text = "Not yet open";
    out.push_back({(width - metrics.TextExtent(text).cx) / 2, 5 * rowHeight, text});
    return out;
  }
  const int kind = QueryReportKind(r.building);
  for (int line = 0; line < 5; ++line) {
    const std::string text = QueryGradeLine(kind, line, r.third, r.valueA, r.valueB, r.valueC);
    // An empty line adds nothing, but the row number still comes from line, so later lines keep
    // their places.
    if (!text.empty()) out.push_back({avgWidth, (5 + line) * rowHeight, text});
  }
  return out;
}

std::vector<QueryLine> CQueryDlg::TileReport(int c, int rowHeight, const CSurface& metrics) const {
  CClientCity& city = *m_src.city;
  const int16_t x = m_x, y = m_y;
  const int t = city.GetTile(x, y);
  std::vector<QueryLine> out;
  int row = 2;
  // Labels end at c and values start 4 pixels after it. In a box 200 wide c is 50, so a label of
  // 40 starts at x 10 and its value at x 54.
  auto label = [&](const std::string& text) { out.push_back({c - metrics.TextExtent(text).cx, row * rowHeight, text}); };
  auto value = [&](const std::string& text, bool red = false) { out.push_back({c + 4, row * rowHeight, text, red}); };

  value(TileName());
  row = 4;
  bool none = true;
  const std::string owner = OwnerName(&none);
  label("Owner:");
  value(owner);
  row = 5;
  const uint8_t zone = city.GetZoneByte(x, y);
  if (zone != 0) {
    label("Zoned as:");
    value(kZoneNames[std::min(zone & 15, 9)]);
  }
  // Row 5 stays reserved for the zone even when it is blank. The traffic row below is different:
  // without it, everything after moves up one row.
  ++row;
  if (In(t, 29, 43) || In(t, 63, 70) || In(t, 73, 91) || In(t, 93, 107)) {
    int sum = 0;
    // Traffic is stored for blocks of two by two tiles, so tile coordinates are halved. The
    // neighbours are sampled rather than the tile itself.
    auto add = [&](int nx, int ny) { sum += city.GetTraffic(int16_t(nx / 2), int16_t(ny / 2)); };
    if (x > 0) add(x - 1, y);
    if (y > 0) add(x, y - 1);
    if (x < 127) add(x + 1, y);
    if (y < 127) add(x, y + 1);
    if (In(t, 73, 80) || In(t, 97, 107)) sum *= 2;
    label("Traffic:");
    // Averages the four neighbours and halves the result: four values of 40 give 160 / 4 / 2 = 20,
    // or 40 when doubled. At the map edge the missing neighbour counts as zero, and the divisor
    // remains 4.
    value(std::to_string(sum / 4 / 2) + " cars/minute");
    ++row;
  }
  const int h = city.GetSurfaceHeight(x, y);
  const int land = city.GetAltitudeRows()[x][y] & kAltLandMask;
  label("Altitude:");
  // Land below the surface means standing water, so the depth is shown instead of the height.
  // Surface 6 over land 4 reads "100 ft deep"; with both at 4 it reads "200 ft".
  value(land < h ? std::to_string((h - land) * 50) + " ft deep" : std::to_string(h * 50) + " ft");
  ++row;
  if (!city.IsWater(x, y)) {
    // The stored land value is halved and a cost is added that depends on whether the tile has an
    // owner. A value of 101 with a cost of 3 reads "$53".
    const int cost = city.GetCost(CostKey(city.GetOwner(x, y) == 0 ? 13 : 14));
    label("Land Value:");
    value("$" + std::to_string(city.GetLandValue(int16_t(x / 2), int16_t(y / 2)) / 2 + cost));
  }
  // Advances for water too, so the land value row stays blank there and the rows below do not
  // shift.
  ++row;
  label("Crime:");
  value(Level(city.GetCrime(int16_t(x / 2), int16_t(y / 2))));
  ++row;
  label("Pollution:");
  value(Level(city.GetPollution(int16_t(x / 2), int16_t(y / 2))));
  ++row;
  // Tiles below 14 are bare ground, rubble, trees or a small park and get neither a power nor a
  // water row.
  if (t >= 14) {
    label("Powered:");
    if (city.IsPowered(x, y)) {
      value("Yes");
    } else {
      value("No", true);
    }
  }
  ++row;
  if (t < 14) return out;
  label("Watered:");
  if (t == 220) {
    int s = 0;
    // Without this bit the sum stays 0 and the row reads "0 Gallons per Month".
    if (city.TestBits(x, y, 0x40)) {
      // The nine cells around and including the tile add 10 each when mask 4 is set and mask 1,
      // which TileName reads as salt, is clear. Humidity 40, sea level 4 and three such cells give
      // 20 + 20 + 30 = 70, shown as 50400.
      s = city.m_nHumidity / 2 + 5 * g_nSeaLevel;
      for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
          if (IsOnMap(i, j) && city.TestBits(int16_t(i), int16_t(j), 5) == 4) s += 10;
    }
    value(std::to_string(720 * s) + " Gallons per Month");
  } else if (t == 235) {
    int16_t ox = x, oy = y;
    // Any cell of the building may have been queried, so the origin is found first; the other
    // cells lie at x + 1 and y - 1 from it. Each cell with bit 0x10 adds 10000, so three of them
    // read "30000 Stored Gallons".
    city.GetBuildingOrigin(&ox, &oy, uint8_t(t));
    int count = 0;
    const int cells[4][2] = {{ox, oy}, {ox + 1, oy}, {ox, oy - 1}, {ox + 1, oy - 1}};
    for (const auto& cell : cells)
      if (IsOnMap(cell[0], cell[1]) && city.TestBits(int16_t(cell[0]), int16_t(cell[1]), 0x10)) ++count;
    value(std::to_string(count * 10000) + " Stored Gallons");
  } else if (city.TestBits(x, y, 0x10)) {
    value("Yes");
  } else {
    value("No", true);
  }
  return out;
}

// ---- Painting ----

std::unique_ptr<CBitmapSurface> CQueryDlg::MakePicture(int width, int height) const {
  // Always goes past the given width, even from an exact multiple: both 200 and 203 become 204.
  const int w = (width / 4 + 1) * 4;
  PaletteQuad grey[256];
  // Serves as the colour table when no palette is given.
  for (int i = 0; i < 256; ++i) grey[i] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  auto surface = std::make_unique<CBitmapSurface>(w, std::max(1, height), m_src.colours ? m_src.colours : grey);
  surface->FillRect(surface->NearestIndex(kLightGrey), 0, 0, w, surface->Height());
  const int t = m_src.city ? m_src.city->GetTile(m_x, m_y) : 0;
  // A surface with only the background is a valid result, so a missing city, missing tiles or a
  // tile below 13 still leaves something to write the report on.
  if (t < 13 || m_src.tiles == nullptr) return surface;
  const CTileShapes& tiles = *m_src.tiles;
  int sprite = t + 1000, perCell = 32;
  // The large sprite counts 32 pixels per cell. When it is taller than three quarters of the box,
  // the one at 16 is used; a box 160 high changes over above 120 rows.
  if (tiles.Rows(sprite) > height * 3 / 4) {
    sprite = t + 500;
    perCell = 16;
  }
  // A tile without a record in the database has no picture.
  const int record = tiles.RecordOf(sprite);
  if (record < 0 || tiles.Rows(sprite) <= 0 || tiles.Shape(record) == nullptr) return surface;
  const int footprint = GetBuildingSize(t) * perCell;
  // Centres the picture at three quarters of the width, leaving the left side to the text. With w
  // = 400 and a footprint of 64, x is 100 + 200 - 32 = 268.
  tiles.DrawShape(*surface, w / 4 + w / 2 - footprint / 2, height / 2 - tiles.Rows(sprite) / 2, record);
  return surface;
}

std::unique_ptr<CBitmapSurface> CQueryDlg::Paint(int width, int height) const {
  std::unique_ptr<CBitmapSurface> s = MakePicture(width, height);
  if (m_src.city == nullptr) return s;
  // Keeps the text from blanking out the picture behind its letters; the former mode is put back
  // before the surface is returned.
  const int mode = s->SetBackMode(kBackTransparent);
  if (QuotationDue()) {
    // Created at the first quotation and then kept for the whole run, so later paintings reuse it.
    static const Font* font = [] {
      std::string error;
      static std::unique_ptr<Font> f = Font::Create(FontRequest{"DejaVu Serif", 18, 6, 400, true}, &error);
      return f.get();
    }();
    const Font* previous = s->SelectFont(font);
    const int rowHeight = s->TextExtent("").cy;
    s->SetTextColour(kBlack);
    for (int i = 0; i < 14; ++i) s->TextOut(4, i * rowHeight, kQuotation[i]);
    s->SelectFont(previous);
  } else {
    // The lines are measured on the same surface they are painted on, so their positions fit its
    // selected font.
    for (const QueryLine& line : Report(width, *s)) {
      s->SetTextColour(line.red ? Rgb(255, 0, 0) : kBlack);
      s->TextOut(line.x, line.y, line.text);
    }
  }
  s->SetBackMode(mode);
  return s;
}

void CQueryDlg::OnPaint(plat::ui::Dialog&, int id, plat::ui::Painter& painter, int width, int height) {
  if (id != kCtlPicture || width <= 0 || height <= 0) return;
  // Composes everything anew, so each repaint shows the city's present state; s holds the pixels
  // until Picture has returned.
  const std::unique_ptr<CBitmapSurface> s = Paint(width, height);
  painter.Picture(0, 0, FrameOf(*s));
}

// ---- The hidden phrase ----

bool CQueryDlg::TypePhraseCharacter(int ch) {
  // Drops the oldest character and shifts the other 12 left. The regions overlap, which memmove
  // allows and memcpy does not.
  std::memmove(g_phrase, g_phrase + 1, kPhraseLength - 1);
  // The cast comes first because tolower is undefined for negative values other than EOF.
  g_phrase[kPhraseLength - 1] = char(std::tolower(static_cast<unsigned char>(ch)));
  return std::strncmp(g_phrase, kPhrase, kPhraseLength) == 0;
}

// Zeros match no letter of the phrase, so all 13 characters must be typed again.
void CQueryDlg::ForgetPhrase() { std::memset(g_phrase, 0, sizeof g_phrase); }

const char* CQueryDlg::PhraseText() { return kPhraseShown; }

void CQueryDlg::OnChar(plat::ui::Dialog&, int ch) {
  if (TypePhraseCharacter(ch) && m_src.phraseBox) m_src.phraseBox(kPhraseShown);
}
