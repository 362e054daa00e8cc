// The query box: a small modal window that describes one map tile of the
// client city with a picture of what stands there and a report (its name,
// owner, zoning, traffic, altitude, land value, crime, pollution, power and
// water), or, for the city's large service buildings, a five-line report of
// their statistics. It reads the city at every painting and changes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/windows/launch_dialogs.h"
#include "platform/ui/toolkit.h"

class CClientCity;
class CSurface;
class CBitmapSurface;
class CTileShapes;
class CThingTable;
class PlayerList;
class Font;
struct PaletteQuad;

// What the box reads.
struct QuerySources {
  CClientCity* city = nullptr;
  const CTileShapes* tiles = nullptr;   // the picture (null: none)
  const CThingTable* things = nullptr;  // boats on the water (null: none)
  PlayerList* roster = nullptr;         // owners' names (null: nobody owns)
  const PaletteQuad* colours = nullptr;  // the city view's palette (null: a grey ramp)
  std::function<bool()> cheatMenuAdded;  // the Cheat menu came this run
  // The box the hidden phrase shows (text, no caption of its own).
  std::function<void(const std::string& text)> phraseBox;
};

// One text of the report: its top-left corner in the box, red or black.
struct QueryLine {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
  bool red = false;
  friend bool operator==(const QueryLine&, const QueryLine&) = default;
};

class CQueryDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kTemplate = 141, kCtlPicture = 1000 };
  static constexpr int kPhraseLength = 13;
  static constexpr const char* kBoatName = "Fishing Boat";

  CQueryDlg(int16_t x, int16_t y, QuerySources sources);
  ~CQueryDlg() override;
  // Builds the box for the map tile and runs it modally; the result is not used.
  static int Run(const ModalRunner& runModal, int16_t x, int16_t y, QuerySources sources);

  void OnInit(plat::ui::Dialog& d) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& painter, int width, int height) override;
  void OnChar(plat::ui::Dialog& d, int ch) override;

  // The name of the first row of the tile report.
  std::string TileName() const;
  // The report as painted in a box of that width, measured with the font
  // of metrics (the box's default font). The hidden quotation is not here.
  std::vector<QueryLine> Report(int width, const CSurface& metrics) const;
  // Whether the hidden quotation stands in place of the tile report.
  bool QuotationDue() const;
  // The box's background with the tile's picture, width raised to the next
  // multiple of 4 above it.
  std::unique_ptr<CBitmapSurface> MakePicture(int width, int height) const;
  // Everything painted: the picture, then the report (or the quotation).
  std::unique_ptr<CBitmapSurface> Paint(int width, int height) const;

  // The hidden phrase: one typed character into the buffer all boxes share;
  // true when the last 13 match.
  static bool TypePhraseCharacter(int ch);
  static void ForgetPhrase();
  static const char* PhraseText();  // its capitalised form

 private:
  std::vector<QueryLine> TileReport(int c, int rowHeight, const CSurface& metrics) const;
  std::vector<QueryLine> StatisticsReport(int width, int c, int rowHeight, int avgWidth, const CSurface& metrics) const;
  std::string OwnerName(bool* none) const;

  int16_t m_x;
  int16_t m_y;
  QuerySources m_src;
  std::unique_ptr<CBitmapSurface> m_surface;
};

// The grade text of a value 0 to 12 ("F" to "A+"); empty outside.
const char* QueryGrade(int value);
// One statistics line of a report kind (1 to 25, line 0 to 4) expanded with a record.
std::string QueryGradeLine(int kind, int line, uint8_t small, uint16_t a, uint16_t b, uint16_t c);
// The report kind of a building id (0: five empty lines).
int QueryReportKind(int building);
