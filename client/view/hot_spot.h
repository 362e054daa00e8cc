// The in-game controls drawn over the city view: rectangles in the view's
// client coordinates that draw themselves into the view's window surface and
// answer presses, releases and moves with a command id (0 for none). The
// family: inert panels (CStaticHotSpot), widgets with a state and a command
// (CToggleHotSpot), push buttons (CButtonHotSpot) and a container that shows
// one selected child among its children (CHotSpotGroup). They hold no lock:
// the view draws them under the city lock on the thread that repaints, the
// controller gives them the mouse on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/view/city_view.h"

class CDisplayWindow;

// The states of a toggle.
enum HotSpotState : int32_t {
  kHotSpotUp = 0,
  kHotSpotDown = 1,
  kHotSpotHighlighted = 2,  // menu items
  kHotSpotDisabled = 3,
};

// Draw result of a widget that has nothing to draw in its state.
constexpr uint32_t kHotSpotNothingDrawn = 0x80000000u;

class CHotSpot : public IViewWidget {
 public:
  CHotSpot(int32_t left, int32_t top, int32_t right, int32_t bottom);
  ~CHotSpot() override = default;

  // 1 when left <= x < right and top <= y < bottom.
  virtual int32_t HitTest(int32_t x, int32_t y) const;
  virtual int32_t OnMouseDown(int32_t x, int32_t y) = 0;
  virtual int32_t OnMouseUp(int32_t x, int32_t y) = 0;
  virtual int32_t OnMouseMove(int32_t x, int32_t y);
  // Draws into the window's surface; clip is the part being repainted.
  uint32_t Draw(CCityView& window, const ViewRect& clip) override = 0;
  // Store the flag, then re-anchor at once against the parent's client size.
  virtual int32_t SetAnchorRight(CDisplayWindow* parent, int32_t flag);
  virtual int32_t SetAnchorBottom(CDisplayWindow* parent, int32_t flag);
  // Grows r by this widget.
  virtual void AddToBounds(ViewRect& r) const;
  virtual void SetActive(int32_t flag) { m_pressed = flag; }
  virtual int32_t IsActive() const { return m_pressed; }
  ViewRect GetRect() const override;
  // Keeps the distance 0 to the anchored edges.
  void OnParentSize(int32_t width, int32_t height) override;
  virtual int32_t GetAnchorRight() const { return m_anchorRight; }
  virtual int32_t GetAnchorBottom() const { return m_anchorBottom; }
  virtual void Offset(int32_t dx, int32_t dy);

  // The window is not used.
  int32_t GetLeft(CDisplayWindow* /*window*/) const { return m_left; }
  int32_t GetTop(CDisplayWindow* /*window*/) const { return m_top; }

 protected:
  int32_t m_left;
  int32_t m_top;
  int32_t m_right;
  int32_t m_bottom;
  int32_t m_pressed = 0;
  int32_t m_anchorRight = 0;
  int32_t m_anchorBottom = 0;
};

// A panel that takes no mouse input.
class CStaticHotSpot : public CHotSpot {
 public:
  CStaticHotSpot(int32_t left, int32_t top, int32_t right, int32_t bottom) : CHotSpot(left, top, right, bottom) {}
  int32_t OnMouseDown(int32_t, int32_t) override { return 0; }
  int32_t OnMouseUp(int32_t, int32_t) override { return 0; }
};

class CToggleHotSpot : public CHotSpot {
 public:
  // The base of a group: empty rectangle, state 0, no command.
  CToggleHotSpot() : CHotSpot(0, 0, 0, 0) {}
  CToggleHotSpot(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command)
      : CHotSpot(left, top, right, bottom), m_command(command) {}

  virtual int32_t GetState() const { return m_state; }
  virtual void SetState(int32_t state) { m_state = state; }
  virtual void SetCommand(int32_t id) { m_command = id; }
  virtual int32_t GetCommand() const { return m_command; }
  // Show a tool as chosen without a click: nonzero when this widget holds it.
  virtual int32_t HandleCommand(int32_t id) = 0;

 protected:
  int32_t m_state = kHotSpotUp;
  int32_t m_command = 0;
};

class CButtonHotSpot : public CToggleHotSpot {
 public:
  CButtonHotSpot(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command)
      : CToggleHotSpot(left, top, right, bottom, command) {}

  // A hit goes down and answers the command.
  int32_t OnMouseDown(int32_t x, int32_t y) override;
  // A release anywhere completes a press that began here; a release here
  // completes even without a press.
  int32_t OnMouseUp(int32_t x, int32_t y) override;
  // By state: up, down, disabled; any other state draws nothing.
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  virtual uint32_t DrawUp(CCityView& window) = 0;
  virtual uint32_t DrawDown(CCityView& window) = 0;
  virtual uint32_t DrawDisabled(CCityView& window) = 0;
};

class CHotSpotGroup : public CToggleHotSpot {
 public:
  CHotSpotGroup();
  ~CHotSpotGroup() override;
  CHotSpotGroup(const CHotSpotGroup&) = delete;
  CHotSpotGroup& operator=(const CHotSpotGroup&) = delete;

  // Takes ownership. Anchored children stretch the bounds to 65535 on that
  // side; a child that is down becomes the selected one.
  virtual int32_t AddChild(CToggleHotSpot* child);
  // The first child that answers a press is the selected one; the one
  // selected before shows up again.
  int32_t OnMouseDown(int32_t x, int32_t y) override;
  // Answered by the selected child, once per press.
  int32_t OnMouseUp(int32_t x, int32_t y) override;
  // Every child gets the move; the last that takes it is selected.
  int32_t OnMouseMove(int32_t x, int32_t y) override;
  int32_t HandleCommand(int32_t id) override;
  // The children that touch the clip rectangle, in order.
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  // Every child; the bounds stay as they are.
  void OnParentSize(int32_t width, int32_t height) override;
  ViewRect GetRect() const override { return m_bounds; }

  size_t ChildCount() const { return m_count; }
  CToggleHotSpot* Child(size_t i) const { return i < m_count ? m_children[i] : nullptr; }
  CToggleHotSpot* Captured() const { return m_captured; }

 private:
  void Grow();

  CToggleHotSpot** m_children = nullptr;
  size_t m_count = 0;
  size_t m_capacity = 0;
  ViewRect m_bounds{65535, 65535, 0, 0};
  CToggleHotSpot* m_captured = nullptr;
};

// ---- Bitmaps of the widgets ----
// The folder the frame and panel bitmaps are read from (default: the data
// folder's "bitmaps").
void SetWidgetBitmapFolder(std::filesystem::path folder);
// A copy of the named bitmap of that folder for the widget to own; an empty
// picture (which draws nothing) when the file is missing or unreadable.
std::unique_ptr<CBitmapSurface> LoadWidgetBitmap(const char* file);
// A copy of a picture.
std::unique_ptr<CBitmapSurface> CopyPicture(const CSurface& picture);
// The whole picture into the window's surface at (x, y), cut at its right
// and bottom edges; palette index 0 is skipped when transparent.
void BlitIntoWindow(CCityView& window, const CSurface* picture, int32_t x, int32_t y, bool transparent = false);
