// What the tests of the windows between players share: the client's own
// templates on the headless toolkit, a painter that keeps the pictures it is
// given, the game's colours and a place to write pictures for the eye.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/view/surface.h"
#include "platform/ui/headless.h"

namespace socialtest {

const plat::ui::Resources& ClientResources();
// The game palette's 256 colours.
const PaletteQuad* GameColours();
// A picture of the data folder's bitmaps (empty when missing).
std::unique_ptr<CBitmapSurface> DataPicture(const std::string& name);

// Keeps the last picture drawn, at its place.
class PictureCatcher : public plat::ui::Painter {
 public:
  plat::ui::Rgb Background() const override { return {192, 192, 192}; }
  void FillRect(const plat::ui::Rect&, plat::ui::Rgb) override {}
  void Line(int, int, int, int) override {}
  void Text(int, int, const std::string& text) override { texts.push_back(text); }
  int TextHeight(const std::string&) const override { return 12; }
  void Picture(int x, int y, const plat::ui::IndexedFrame& picture) override {
    last = picture;
    at = {x, y};
    ++pictures;
  }
  plat::ui::IndexedFrame last;
  std::pair<int, int> at{0, 0};
  int pictures = 0;
  std::vector<std::string> texts;
};

// Paints a custom control of the dialog at its size and returns the picture.
plat::ui::IndexedFrame PaintControl(plat::ui::HeadlessDialog& d, int id);
// How many pixels of the picture inside r are not the colour index.
int PixelsNot(const plat::ui::IndexedFrame& f, const plat::ui::Rect& r, uint8_t index);
uint8_t At(const plat::ui::IndexedFrame& f, int x, int y);
// Writes build*/social/<name>.png.
void WritePicture(const plat::ui::IndexedFrame& f, const std::string& name);

}  // namespace socialtest
