/*
 * Implements the tool palette's buttons: a plain picture button, the entries of a pop-up menu, and
 * the button that owns such a menu. Mouse handlers change the state and return a tool or command
 * number, and the draw methods later pick the frame from that state. A menu button shows the
 * current tool's picture, opens its items from the arrow beside it and takes over the item on
 * which the mouse is released. The menu buttons share one global pointer, through which a button
 * can close another's menu when the mouse moves across.
 */
#include "client/view/picture_buttons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "client/view/display_window.h"
#include "client/view/media_tables.h"

// The menu button that last took a press or opened its menu, or null after a release. It owns
// nothing, so a button must clear it before going away.
CPopupMenuButton* g_pOpenMenu = nullptr;

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The whole picture into the frame at (2, 2), cut at the frame's edges.
void PutPicture(CBitmapSurface& frame, const CSurface* picture) {
  // Without a picture the frame stays as it is.
  if (picture == nullptr || !picture->HasBitmap() || !frame.HasBitmap()) return;
  frame.Lock();
  // Frame pixels that the picture does not cover keep their old content. The offset of 2 also
  // limits the copy: a frame 36 pixels wide takes at most 34 columns.
  for (int y = 0; y < picture->Height() && y + 2 < frame.Height(); ++y)
    for (int x = 0; x < picture->Width() && x + 2 < frame.Width(); ++x) *frame.Pixel(x + 2, y + 2) = picture->At(x, y);
  frame.Unlock();
}

// The right and bottom edges lie outside, so two rectangles that touch never both claim a point.
bool Hit(const ViewRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Grow(ViewRect& r, const ViewRect& by) {
  r.left = std::min(r.left, by.left);
  r.top = std::min(r.top, by.top);
  r.right = std::max(r.right, by.right);
  r.bottom = std::max(r.bottom, by.bottom);
}

void Move(ViewRect& r, int32_t dx, int32_t dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

}  // namespace

// ---- CPictureButton ----

CPictureButton::CPictureButton(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command,
                               int32_t toggle)
    : CButtonHotSpot(left, top, right, bottom, command),
      m_toggle(toggle),
      m_up(LoadWidgetBitmap("buttona.bmp")),
      m_down(LoadWidgetBitmap("buttonb.bmp")) {}

int32_t CPictureButton::OnMouseDown(int32_t x, int32_t y) {
  if (!HitTest(x, y)) return 0;
  m_pressed = 1;
  // Kept before the state is overwritten, because OnMouseUp needs to know whether the button was
  // up or down before this press.
  m_keptState = m_state;
  m_state = kHotSpotDown;
  return m_command;
}

int32_t CPictureButton::OnMouseUp(int32_t x, int32_t y) {
  // A press that began on the button is finished wherever the mouse is released.
  if (!m_pressed && !HitTest(x, y)) return 0;
  // With m_toggle at 1 each click swaps the state: a button that was up stays down, and one that
  // was down comes up. Any other value brings it up after each click.
  m_state = m_toggle == 1 && m_keptState == kHotSpotUp ? kHotSpotDown : kHotSpotUp;
  m_pressed = 0;
  return m_command;
}

uint32_t CPictureButton::DrawUp(CCityView& window) {
  BlitIntoWindow(window, m_up.get(), m_left, m_top);
  return 0;
}

uint32_t CPictureButton::DrawDown(CCityView& window) {
  BlitIntoWindow(window, m_down.get(), m_left, m_top);
  return 0;
}

uint32_t CPictureButton::DrawDisabled(CCityView& window) { return DrawDown(window); }

// The pixels are copied into both frames and the pointer is not kept, so the picture need not
// outlive this call.
void CPictureButton::SetPicture(const CSurface* picture) {
  PutPicture(*m_up, picture);
  PutPicture(*m_down, picture);
}

// ---- CPopupMenuItem ----

CPopupMenuItem::CPopupMenuItem(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tool)
    : CToggleHotSpot(left, top, right, bottom, tool),
      m_normal(LoadWidgetBitmap("menuitem.bmp")),
      m_highlighted(LoadWidgetBitmap("menusel.bmp")) {}

int32_t CPopupMenuItem::OnMouseDown(int32_t x, int32_t y) { return HitTest(x, y) ? m_command : 0; }

int32_t CPopupMenuItem::OnMouseUp(int32_t x, int32_t y) {
  if (!HitTest(x, y)) return 0;
  // Drops the highlight, so the item does not appear selected when the menu is next opened.
  m_state = kHotSpotUp;
  return m_command;
}

// The menu button passes each move to all its items, which is how the highlight leaves one item as
// it reaches another.
int32_t CPopupMenuItem::OnMouseMove(int32_t x, int32_t y) {
  m_state = HitTest(x, y) ? kHotSpotHighlighted : kHotSpotUp;
  return 0;
}

void CPopupMenuItem::SetPicture(const CSurface* picture) {
  PutPicture(*m_normal, picture);
  PutPicture(*m_highlighted, picture);
  // Besides the copied pixels the pointer itself is kept, because the menu button reads it back to
  // show the chosen tool. The picture must therefore outlive the item.
  m_picture = picture;
}

uint32_t CPopupMenuItem::DrawNormal(CCityView& window) {
  BlitIntoWindow(window, m_normal.get(), m_left, m_top);
  // Left set on purpose of the label that Draw writes next: black on the normal frame, white on
  // the highlighted one.
  window.SetTextColour(kBlack);
  return 0;
}

uint32_t CPopupMenuItem::DrawSelected(CCityView& window) {
  BlitIntoWindow(window, m_highlighted.get(), m_left, m_top);
  window.SetTextColour(kWhite);
  return 0;
}

uint32_t CPopupMenuItem::Draw(CCityView& window, const ViewRect&) {
  if (m_state == kHotSpotUp) {
    DrawNormal(window);
  } else if (m_state == kHotSpotHighlighted) {
    DrawSelected(window);
  } else {
    return kHotSpotNothingDrawn;
  }
  if (!m_label.empty()) window.DrawText(m_label, 0, m_left + 36, m_top);
  return 0;
}

// ---- CPopupMenuButton ----

CPopupMenuButton::CPopupMenuButton(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t command,
                                   const MediaTables* pictures)
    : CButtonHotSpot(left, top, right, bottom, command),
      m_pictures(pictures),
      m_up(LoadWidgetBitmap("buttona.bmp")),
      m_down(LoadWidgetBitmap("buttonb.bmp")),
      m_menuRect{left, top, right, bottom},
      m_currentTool(command) {
  // A button at the very top of the window gets its arrow below, others to the right, until an
  // anchor moves it.
  PlaceArrow(top != 0 ? Side::kRight : Side::kBelow);
}

CPopupMenuButton::~CPopupMenuButton() {
  // A menu open while the palette goes must not leave a pointer behind.
  if (g_pOpenMenu == this) g_pOpenMenu = nullptr;
  // The button owns both the items and the array that holds them.
  for (size_t i = m_count; i-- > 0;) delete m_items[i];
  delete[] m_items;
}

// Chooses the arrow pictures for a side and works out the arrow's rectangle and the closed
// outline, which is button and arrow together. A button at {0, 50, 36, 86} with a 12 by 24 arrow
// on its right gets the arrow {36, 50, 48, 74} and the outline {0, 50, 48, 86}.
void CPopupMenuButton::PlaceArrow(Side side) {
  const bool beside = side == Side::kRight || side == Side::kLeft;
  // Each row holds the normal and the open arrow, and the row order must match the values of Side.
  const int32_t keys[4][2] = {{202, 203}, {204, 205}, {200, 201}, {206, 207}};
  const int32_t* k = keys[static_cast<int>(side)];
  // The tables keep these pictures, so they must outlive the button.
  m_arrow = m_pictures ? m_pictures->GetUiBitmap(k[0]) : nullptr;
  m_openArrow = m_pictures ? m_pictures->GetUiBitmap(k[1]) : nullptr;
  m_arrowW = beside ? 12 : 24;
  m_arrowH = beside ? 24 : 12;
  // The real picture size replaces the default one; the default serves when there are no tables or
  // the picture is empty.
  if (m_arrow && m_arrow->HasBitmap()) {
    m_arrowW = m_arrow->Width();
    m_arrowH = m_arrow->Height();
  }
  const int32_t w = m_arrowW, h = m_arrowH;
  switch (side) {
    case Side::kRight:
      m_arrowRect = {m_right, m_top, m_right + w, m_top + h};
      m_closed = {m_left, m_top, m_right + w, m_bottom};
      break;
    case Side::kBelow:
      m_arrowRect = {m_left, m_bottom, m_left + w, m_bottom + h};
      m_closed = {m_left, m_top, m_right, m_bottom + h};
      break;
    case Side::kLeft:
      m_arrowRect = {m_left - w, m_top, m_left, m_top + h};
      m_closed = {m_left - w, m_top, m_right, m_bottom};
      break;
    case Side::kAbove:
      m_arrowRect = {m_left, m_top - h, m_left + w, m_top};
      m_closed = {m_left, m_top - h, m_right, m_bottom};
      break;
  }
}

int32_t CPopupMenuButton::SetAnchorRight(CDisplayWindow* parent, int32_t flag) {
  CHotSpot::SetAnchorRight(parent, flag);
  // Items already added keep their x, since LayoutItems moves them just up or down. The anchor
  // therefore has to be set before AddItem for the menu to open on the proper side.
  if (flag) {
    PlaceArrow(Side::kLeft);
    LayoutItems(parent);
  }
  return 0;
}

int32_t CPopupMenuButton::SetAnchorBottom(CDisplayWindow* parent, int32_t flag) {
  CHotSpot::SetAnchorBottom(parent, flag);
  if (flag) {
    PlaceArrow(Side::kAbove);
    LayoutItems(parent);
  }
  return 0;
}

void CPopupMenuButton::OnParentSize(int32_t width, int32_t height) {
  // The base class moves just the button itself, so the shift is measured around its call and
  // applied to the menu, the arrow, the outline and the items. A left edge going from 600 to 700
  // moves them all by 100.
  const int32_t left = m_left, top = m_top;
  CHotSpot::OnParentSize(width, height);
  const int32_t dx = m_left - left, dy = m_top - top;
  if (dx == 0 && dy == 0) return;
  Move(m_menuRect, dx, dy);
  Move(m_arrowRect, dx, dy);
  Move(m_closed, dx, dy);
  for (size_t i = 0; i < m_count; ++i) m_items[i]->Offset(dx, dy);
}

// Counts the full menu area even while the menu is closed.
void CPopupMenuButton::AddToBounds(ViewRect& r) const { Grow(r, m_menuRect); }

ViewRect CPopupMenuButton::GetRect() const { return m_count > 0 && m_pressed ? m_menuRect : m_closed; }

void CPopupMenuButton::SetPicture(const CSurface* picture) {
  PutPicture(*m_up, picture);
  PutPicture(*m_down, picture);
  // Changes just when there was something to copy, so m_shown keeps naming the picture seen on the
  // button.
  if (picture && picture->HasBitmap()) m_shown = picture;
}

// Starts again from the button because Grow can only enlarge: after a removal or a move the old
// rectangle could be too big.
void CPopupMenuButton::RecomputeMenuRect() {
  m_menuRect = {m_left, m_top, m_right, m_bottom};
  for (size_t i = 0; i < m_count; ++i) Grow(m_menuRect, m_items[i]->GetRect());
}

int32_t CPopupMenuButton::AddItem(CDisplayWindow* parent, const CSurface* picture, const std::string& label,
                                  int32_t tool) {
  if (m_count == m_capacity) {
    // Room grows 16, 32, 64 and so on, so most additions need no copying.
    const size_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
    // The nothrow form returns null when memory runs out, which the test below turns into a
    // message and an exit.
    auto* grown = new (std::nothrow) CPopupMenuItem*[capacity];
    if (grown == nullptr) {
      std::fputs("out of memory\n", stderr);
      std::exit(1);
    }
    std::copy_n(m_items, m_count, grown);
    delete[] m_items;
    m_items = grown;
    m_capacity = capacity;
  }
  // The first item becomes the button's face, its current tool and its command.
  if (m_count == 0) {
    SetPicture(picture);
    m_currentTool = tool;
    m_command = tool;
  }
  const int32_t n = int32_t(m_count);
  // The column stands beyond the arrow: to its left when anchored right, otherwise to its right.
  int32_t x = m_anchorRight ? m_left - m_arrowW - CPopupMenuItem::kWidth : m_left + kFrameSize + m_arrowW;
  int32_t y = m_top + CPopupMenuItem::kHeight * n;
  // A bottom anchor overrides the sideways placing and stacks the items upward. The third item, n
  // = 2, starts three item heights plus the arrow above the button.
  if (m_anchorBottom) {
    x = m_left;
    y = m_top - CPopupMenuItem::kHeight * (n + 1) - m_arrowH;
  }
  auto* item = new CPopupMenuItem(x, y, x + CPopupMenuItem::kWidth, y + CPopupMenuItem::kHeight, tool);
  item->SetPicture(picture);
  item->SetName(label);
  m_items[m_count++] = item;
  Grow(m_menuRect, item->GetRect());
  // Places the whole column again, since one more item may push it past the floor and so move the
  // earlier ones.
  LayoutItems(parent);
  return 0;
}

// Removes the first item with this tool; a tool that is not in the menu changes nothing and gives
// kNoSuchMenuItem.
uint32_t CPopupMenuButton::RemoveItem(CDisplayWindow* parent, int32_t tool) {
  size_t at = m_count;
  for (size_t i = 0; i < m_count; ++i) {
    if (m_items[i]->GetCommand() == tool) {
      at = i;
      break;
    }
  }
  if (at == m_count) return kNoSuchMenuItem;
  delete m_items[at];
  // Closes the gap and keeps the order of the rest.
  std::copy(m_items + at + 1, m_items + m_count, m_items + at);
  --m_count;
  if (m_currentTool != 0) {
    if (m_count == 0) {
      m_currentTool = 0;
      // With the capacity back at 0 a later AddItem allocates afresh, and the cleared global keeps
      // other buttons from treating this menu as open.
      delete[] m_items;
      m_items = nullptr;
      m_capacity = 0;
      m_pressed = 0;
      m_menuOpen = 0;
      if (g_pOpenMenu == this) g_pOpenMenu = nullptr;
    } else {
      // The first remaining item takes over, whichever one was removed.
      m_currentTool = m_items[0]->GetCommand();
      m_command = m_currentTool;
      SetPicture(m_items[0]->GetPicture());
    }
  }
  LayoutItems(parent);
  // Needed here as well, because LayoutItems returns early when the menu is empty or has no
  // parent.
  RecomputeMenuRect();
  return 0;
}

void CPopupMenuButton::LayoutItems(CDisplayWindow* parent) {
  if (m_count == 0 || parent == nullptr) return;
  const int32_t h = CPopupMenuItem::kHeight;
  int32_t y = 0, step = h;
  if (m_anchorBottom) {
    y = m_top - m_arrowH - h;
    step = -h;
  } else {
    // A column that would pass the floor is shifted up until it ends there: five items then start
    // at kMenuFloor minus five item heights.
    y = m_top + h * int32_t(m_count) > kMenuFloor ? kMenuFloor - h * int32_t(m_count) : m_top;
  }
  for (size_t i = 0; i < m_count; ++i, y += step) {
    CPopupMenuItem* item = m_items[i];
    // Moves by the difference from the present top, so repeated calls do not add up.
    item->Offset(0, y - item->GetRect().top);
  }
  RecomputeMenuRect();
}

int32_t CPopupMenuButton::OnMouseDown(int32_t x, int32_t y) {
  if (!Visible()) return 0;
  // A press on the face takes the current tool without opening the menu; a press on the arrow
  // opens it and returns the command.
  if (HitTest(x, y)) {
    m_state = kHotSpotDown;
    m_pressed = 1;
    g_pOpenMenu = this;
    return m_currentTool;
  }
  if (Hit(m_arrowRect, x, y)) {
    m_state = kHotSpotDown;
    m_pressed = 1;
    m_menuOpen = 1;
    g_pOpenMenu = this;
    return m_command;
  }
  return 0;
}

int32_t CPopupMenuButton::OnMouseMove(int32_t x, int32_t y) {
  if (!Visible()) return 0;
  if (m_count > 0 && m_pressed) {
    for (size_t i = 0; i < m_count; ++i) m_items[i]->OnMouseMove(x, y);
    // Dragging from the face onto the arrow opens the menu too. The 1 tells the caller that the
    // move was used.
    if (Hit(m_arrowRect, x, y)) {
      m_menuOpen = 1;
      g_pOpenMenu = this;
      return 1;
    }
  }
  // Sliding from another button onto this arrow closes that button's menu and opens this one
  // without a new press.
  if (g_pOpenMenu != nullptr && g_pOpenMenu != this && Hit(m_arrowRect, x, y)) {
    CPopupMenuButton* other = g_pOpenMenu;
    other->m_pressed = 0;
    other->m_menuOpen = 0;
    other->m_state = kHotSpotUp;
    m_pressed = 1;
    m_menuOpen = 1;
    m_state = kHotSpotDown;
    g_pOpenMenu = this;
    return 1;
  }
  return 0;
}

int32_t CPopupMenuButton::OnMouseUp(int32_t x, int32_t y) {
  if (!Visible()) return 0;
  // Done before the choice, so whichever way the release ends, no menu stays open.
  g_pOpenMenu = nullptr;
  m_menuOpen = 0;
  if (m_count > 0 && m_pressed) {
    m_pressed = 0;
    for (size_t i = 0; i < m_count; ++i) {
      CPopupMenuItem* item = m_items[i];
      // A release away from all items falls through and keeps the current tool.
      if (!item->HitTest(x, y)) continue;
      item->SetState(kHotSpotUp);
      if (item->GetPicture() && item->GetPicture()->HasBitmap()) SetPicture(item->GetPicture());
      m_currentTool = item->GetCommand();
      return m_currentTool;
    }
    return m_currentTool;
  }
  // A button without items acts as a plain one: after a press, it returns its tool wherever the
  // release happens.
  if (m_state == kHotSpotDown) {
    m_pressed = 0;
    return m_currentTool;
  }
  return 0;
}

// Brings the button in line with a tool chosen anywhere. It goes down and shows the item's picture
// if its menu has the tool; otherwise it comes up and keeps its current tool.
int32_t CPopupMenuButton::HandleCommand(int32_t tool) {
  m_state = kHotSpotUp;
  for (size_t i = 0; i < m_count; ++i) {
    if (m_items[i]->GetCommand() != tool) continue;
    SetPicture(m_items[i]->GetPicture());
    m_currentTool = tool;
    m_state = kHotSpotDown;
    return 1;
  }
  return 0;
}

uint32_t CPopupMenuButton::DrawUp(CCityView& window) {
  BlitIntoWindow(window, m_up.get(), m_left, m_top);
  if (m_count > 0) BlitIntoWindow(window, m_arrow, m_arrowRect.left, m_arrowRect.top);
  return 0;
}

uint32_t CPopupMenuButton::DrawDown(CCityView& window) {
  BlitIntoWindow(window, m_down.get(), m_left, m_top);
  if (m_count > 0) BlitIntoWindow(window, m_menuOpen ? m_openArrow : m_arrow, m_arrowRect.left, m_arrowRect.top);
  return 0;
}

// Leaves out the arrow, even when there are items.
uint32_t CPopupMenuButton::DrawDisabled(CCityView& window) {
  BlitIntoWindow(window, m_down.get(), m_left, m_top);
  return 0;
}

uint32_t CPopupMenuButton::Draw(CCityView& window, const ViewRect& clip) {
  if (!Visible()) return 0;
  const uint32_t r = CButtonHotSpot::Draw(window, clip);
  // The items come after the button, so they lie over it where they overlap.
  if (m_count > 0 && m_menuOpen)
    for (size_t i = 0; i < m_count; ++i) m_items[i]->Draw(window, clip);
  return r;
}
