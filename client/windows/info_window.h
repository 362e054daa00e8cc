// The City Info window: made as an object when the world is created, as a
// window when the player opens it. Its pages come with the game.
#pragma once

class CCity;
class CCityView;
struct PaletteQuad;

namespace plat::ui {
class Frame;
}

class CInfoWindow {
 public:
  CInfoWindow(plat::ui::Frame* parent, CCityView* view, const PaletteQuad* paletteData, CCity* mirrorCity)
      : m_parent(parent), m_view(view), m_palette(paletteData), m_city(mirrorCity) {}
  bool HasWindow() const { return false; }
  // Asks the window to draw itself again (its tracking follows the view).
  void Invalidate() {}
  CCityView* View() const { return m_view; }

 private:
  plat::ui::Frame* m_parent;
  CCityView* m_view;
  const PaletteQuad* m_palette;
  CCity* m_city;
};
