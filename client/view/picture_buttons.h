// The bitmap widgets of the tool palette: a 24 by 24 picture button (push
// button or toggle), a 24 by 24 tool-group button with an arrow beside it
// that opens a column of menu items and shows the picture of the tool last
// chosen from it, and the 250 by 24 menu item with a picture and a label.
// Frames are the widgets' own copies of the bitmaps; tool and arrow pictures
// belong to the game object's picture table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "client/view/hot_spot.h"

class MediaTables;
class CPopupMenuButton;

// What RemoveItem answers for a tool the button does not hold.
constexpr uint32_t kNoSuchMenuItem = 0x8000000Bu;

// The pop-up button whose menu is being operated (null when none); at most
// one menu is open at a time. User-interface thread only.
extern CPopupMenuButton* g_pOpenMenu;

class CPictureButton : public CButtonHotSpot {
 public:
  CPictureButton(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command, int32_t toggle);

  // Goes down and keeps the state it had.
  int32_t OnMouseDown(int32_t x, int32_t y) override;
  // A push button springs back; a toggle changes between up and down.
  int32_t OnMouseUp(int32_t x, int32_t y) override;
  int32_t HandleCommand(int32_t) override { return 0; }
  uint32_t DrawUp(CCityView& window) override;
  uint32_t DrawDown(CCityView& window) override;
  // Drawn as down.
  uint32_t DrawDisabled(CCityView& window) override;
  // The picture (20 by 20) into both frames at (2, 2).
  virtual void SetPicture(const CSurface* picture);

  int32_t IsToggle() const { return m_toggle; }
  const CBitmapSurface& UpFrame() const { return *m_up; }
  const CBitmapSurface& DownFrame() const { return *m_down; }

 private:
  int32_t m_toggle;
  std::unique_ptr<CBitmapSurface> m_up;
  std::unique_ptr<CBitmapSurface> m_down;
  int32_t m_keptState = 0;
};

class CPopupMenuItem : public CToggleHotSpot {
 public:
  static constexpr int32_t kWidth = 250;
  static constexpr int32_t kHeight = 24;
  CPopupMenuItem(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tool);

  // A hit answers the item's tool.
  int32_t OnMouseDown(int32_t x, int32_t y) override;
  int32_t OnMouseUp(int32_t x, int32_t y) override;
  // Highlighted under the mouse; always 0.
  int32_t OnMouseMove(int32_t x, int32_t y) override;
  int32_t HandleCommand(int32_t) override { return 0; }
  // The frame of the state and the label at (left + 36, top).
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;

  // Keeps the picture (not owned) and copies it into both frames.
  virtual void SetPicture(const CSurface* picture);
  virtual void SetName(const std::string& text) { m_label = text; }
  virtual const CSurface* GetPicture() const { return m_picture; }
  virtual uint32_t DrawSelected(CCityView& window);
  virtual uint32_t DrawNormal(CCityView& window);

  const std::string& Label() const { return m_label; }

 private:
  std::unique_ptr<CBitmapSurface> m_normal;
  std::unique_ptr<CBitmapSurface> m_highlighted;
  const CSurface* m_picture = nullptr;
  std::string m_label;
};

class CPopupMenuButton : public CButtonHotSpot {
 public:
  static constexpr int32_t kFrameSize = 24;
  // The lowest line a menu that opens downwards reaches.
  static constexpr int32_t kMenuFloor = 400;

  // pictures: the game object's table with the arrows (null: none drawn).
  CPopupMenuButton(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command,
                   const MediaTables* pictures);
  ~CPopupMenuButton() override;
  CPopupMenuButton(const CPopupMenuButton&) = delete;
  CPopupMenuButton& operator=(const CPopupMenuButton&) = delete;

  int32_t OnMouseDown(int32_t x, int32_t y) override;
  int32_t OnMouseUp(int32_t x, int32_t y) override;
  int32_t OnMouseMove(int32_t x, int32_t y) override;
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  int32_t SetAnchorRight(CDisplayWindow* parent, int32_t flag) override;
  int32_t SetAnchorBottom(CDisplayWindow* parent, int32_t flag) override;
  void AddToBounds(ViewRect& r) const override;
  ViewRect GetRect() const override;
  void OnParentSize(int32_t width, int32_t height) override;
  // Shows the tool as chosen when one of the items carries it.
  int32_t HandleCommand(int32_t tool) override;
  uint32_t DrawUp(CCityView& window) override;
  uint32_t DrawDown(CCityView& window) override;
  uint32_t DrawDisabled(CCityView& window) override;
  virtual void SetPicture(const CSurface* picture);
  virtual void LayoutItems(CDisplayWindow* parent);

  // The first item makes its tool the button's command and current tool.
  int32_t AddItem(CDisplayWindow* parent, const CSurface* picture, const std::string& label, int32_t tool);
  // 0, or kNoSuchMenuItem when no item carries the tool.
  uint32_t RemoveItem(CDisplayWindow* parent, int32_t tool);

  int32_t CurrentTool() const { return m_currentTool; }
  void SetCurrentTool(int32_t tool) { m_currentTool = tool; }
  bool MenuOpen() const { return m_menuOpen != 0; }
  size_t ItemCount() const { return m_count; }
  CPopupMenuItem* Item(size_t i) const { return i < m_count ? m_items[i] : nullptr; }
  const ViewRect& ArrowRect() const { return m_arrowRect; }
  const ViewRect& MenuRect() const { return m_menuRect; }
  const ViewRect& ClosedBounds() const { return m_closed; }
  const CSurface* Arrow() const { return m_arrow; }
  const CSurface* OpenArrow() const { return m_openArrow; }
  // The picture the button shows last (not owned).
  const CSurface* ShownPicture() const { return m_shown; }
  const CBitmapSurface& UpFrame() const { return *m_up; }

 private:
  // The arrow's pictures, rectangle and the closed bounds for a placement.
  enum class Side { kRight, kBelow, kLeft, kAbove };
  void PlaceArrow(Side side);
  void RecomputeMenuRect();
  bool Visible() const { return m_currentTool != 0 || m_count > 0; }

  const MediaTables* m_pictures;
  int32_t m_menuOpen = 0;
  std::unique_ptr<CBitmapSurface> m_up;
  std::unique_ptr<CBitmapSurface> m_down;
  const CSurface* m_arrow = nullptr;
  const CSurface* m_openArrow = nullptr;
  const CSurface* m_shown = nullptr;
  CPopupMenuItem** m_items = nullptr;
  size_t m_count = 0;
  size_t m_capacity = 0;
  ViewRect m_menuRect{};
  ViewRect m_arrowRect{};
  ViewRect m_closed{};
  int32_t m_arrowW = 0;
  int32_t m_arrowH = 0;
  int32_t m_currentTool;
};
