/*
 * Swaps the view a controller works on and lets a mouse click recentre and redraw that view, if
 * any.
 */
#include "client/view/controller.h"

#include "client/view/city_view.h"

CCityView* CController::Attach(CCityView* view) {
  if (view == m_view) return nullptr;
  CCityView* previous = m_view;
  m_view = view;
  return previous;
}

int32_t CCenterController::OnMouseDown(int32_t x, int32_t y, int32_t) {
  if (!m_view) return 0;
  m_view->CenterOn(x, y);
  m_view->RedrawAll();
  return 0;
}
