// Paints the isometric picture of the client city into the view surface:
// exactly the view's dirty rectangle, every cell visited back to front along
// the view's diagonals. Three passes: the normal picture, the underground
// picture and the overlay of one city statistic.
#pragma once
#include <cstdint>
#include <list>
#include <vector>
#include <string>

#include "client/view/city_view_state.h"

class CCity;
class CSurface;
class CSpriteDrawer;
class CTileShapes;

// The client simulator's table of moving map objects, as the renderer asks it.
class IMovingObjects {
 public:
  virtual ~IMovingObjects() = default;
  // Sprite (without the zoom record offset), mirror flags and height above
  // the ground of object `index` (0 to 19) seen at `rotation`; false when the
  // entry holds no object.
  virtual bool GetSprite(int index, int rotation, int32_t& sprite, uint32_t& flags, int32_t& height) = 0;
};

// Signs carry text, which needs fonts: the window that owns the view draws
// them. (x, baseY) is the cell's screen point on its base line.
class ISignPainter {
 public:
  virtual ~ISignPainter() = default;
  virtual void DrawSign(CSurface& surface, int32_t x, int32_t baseY, int zoom, const std::string& text) = 0;
};

class CCityRenderer {
 public:
  CCityRenderer(CityViewState& view, CCity* city, const CTileShapes& tiles);

  void SetOwnPlayer(uint8_t player) { m_ownPlayer = player; }
  void SetMovingObjects(IMovingObjects* things) { m_things = things; }
  void SetSignPainter(ISignPainter* signs) { m_signs = signs; }

  // Redraws the view's dirty rectangle of the surface (clamped to it, and the
  // clamped rectangle kept in the view).
  void Render(CSurface* viewSurface);
  // Inverts the ground diamond of view cell (x, y): the tool footprint.
  void DrawTile(CSurface* viewSurface, int32_t x, int32_t y);

  // Draws the drag marker of view cell (x, y) straight into the window
  // surface, pointing from the previous drag cell; the caller presents.
  void DrawTileNow(CSurface* windowSurface, int32_t x, int32_t y);

  // Sprites drawn after the cells of the next diagonal; empty after a pass.
  size_t DeferredCount() const { return m_deferred.size(); }

 private:
  struct Deferred {
    int32_t thing, x, y, sprite;
    uint32_t flags;
    int32_t row, height;
  };
  struct Frame;

  void RenderNormal(Frame& f);
  void RenderUnderground(Frame& f);
  void RenderOverlay(Frame& f);
  void DrawCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy);
  void DrawUndergroundCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy);
  void DrawOverlayCell(Frame& f, int32_t x, int32_t y, int32_t sx, int32_t sy);
  void DrawDeferred(Frame& f, const Deferred& d);
  void DrawText(Frame& f, int32_t mx, int32_t my, int32_t sx, int32_t baseY);
  uint16_t OwnerTint(uint8_t owner, bool overlay) const;
  int32_t Height(int32_t mx, int32_t my) const;
  bool Culled(const Frame& f, int32_t sx, int32_t baseY, int32_t rows) const;

  CityViewState& m_view;
  CCity* m_city;
  const CTileShapes& m_tiles;
  IMovingObjects* m_things = nullptr;
  ISignPainter* m_signs = nullptr;
  uint8_t m_ownPlayer = 0;
  std::list<Deferred> m_deferred;
  int32_t m_diagonal = 0;
  // Per diagonal of the view, the x of its cells that carry an object or text
  // (the cells the cull test never leaves out), for a partial redraw.
  std::vector<std::vector<int16_t>> m_uncullable = std::vector<std::vector<int16_t>>(255);
  ViewPoint m_lastDrag{0, 0};
};

// Turning of the pieces whose picture depends on the rotation and the cell's
// facing bit.
int32_t RotateTunnelTile(int32_t id, int rotation, bool flag);
int32_t RotateHighwayTile(int32_t id, int rotation, bool flag);

// Ground sprite by rotated terrain value (normal and underground pictures).
int32_t GroundSprite(int32_t terrain);
int32_t UndergroundSprite(int32_t terrain);
// Traffic sprite offset by rotated tile id, and its heavy-traffic form.
int32_t TrafficOffset(int32_t tile);
int32_t HeavyTrafficOffset(int32_t k);
