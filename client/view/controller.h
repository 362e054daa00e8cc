// The input controllers of the city view: the view hands every mouse event
// of its window to its active controller. Outside a game that is the idle
// controller, which ignores everything.
#pragma once
#include <cstdint>

class CCityView;

// Flags of the mouse handlers.
constexpr int32_t kMouseShift = 1;
constexpr int32_t kMouseCtrl = 8;

class CController {
 public:
  virtual ~CController() = default;
  virtual int32_t OnIdle() = 0;
  virtual int32_t Reserved2(int32_t, int32_t) = 0;
  virtual int32_t OnMouseDown(int32_t x, int32_t y, int32_t flags) = 0;
  virtual int32_t OnMouseUp(int32_t x, int32_t y, int32_t flags) = 0;
  virtual int32_t OnMouseMove(int32_t x, int32_t y, int32_t flags) = 0;
  virtual int32_t Reserved6() = 0;
  virtual int32_t Reserved7() = 0;
  // Stores the view; returns the previous one, or null when it is unchanged.
  virtual CCityView* Attach(CCityView* view);
  CCityView* View() const { return m_view; }

 protected:
  CCityView* m_view = nullptr;
};

class CIdleController : public CController {
 public:
  int32_t OnIdle() override { return 0; }
  int32_t Reserved2(int32_t, int32_t) override { return 0; }
  int32_t OnMouseDown(int32_t, int32_t, int32_t) override { return 0; }
  int32_t OnMouseUp(int32_t, int32_t, int32_t) override { return 0; }
  int32_t OnMouseMove(int32_t, int32_t, int32_t) override { return 0; }
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
};

// Its mouse-down centres the view on the clicked point and redraws it.
class CCenterController : public CIdleController {
 public:
  int32_t OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
};
