/*
 * Implements the rectangles, buttons and groups of controls drawn over the view, and supplies the
 * bitmaps they show. A group offers a press to its children in order; the one that answers becomes
 * m_captured, and the release goes to the captured child wherever the pointer is. The command id
 * it returns passes back through the group to the caller. Input changes only state, and the
 * picture follows at the next Draw. Bitmap files are read once for each name under a mutex, and
 * each caller gets a surface of its own.
 */
#include "client/view/hot_spot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "client/view/display_window.h"
#include "platform/process.h"

// ---- CHotSpot ----

CHotSpot::CHotSpot(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

// The right and bottom edges are outside, so two widgets that share an edge are not both hit.
int32_t CHotSpot::HitTest(int32_t x, int32_t y) const {
  return x >= m_left && x < m_right && y >= m_top && y < m_bottom ? 1 : 0;
}

int32_t CHotSpot::OnMouseMove(int32_t, int32_t) { return 0; }

ViewRect CHotSpot::GetRect() const { return {m_left, m_top, m_right, m_bottom}; }

void CHotSpot::AddToBounds(ViewRect& r) const {
  r.left = std::min(r.left, m_left);
  r.right = std::max(r.right, m_right);
  r.top = std::min(r.top, m_top);
  r.bottom = std::max(r.bottom, m_bottom);
}

void CHotSpot::Offset(int32_t dx, int32_t dy) {
  m_left += dx;
  m_right += dx;
  m_top += dy;
  m_bottom += dy;
}

// Moves the widget without resizing it: at width 800, a widget from 100 to 200 shifts by 600 to
// 700..800.
void CHotSpot::OnParentSize(int32_t width, int32_t height) {
  if (m_anchorRight) Offset(width - m_right, 0);
  if (m_anchorBottom) Offset(0, height - m_bottom);
}

int32_t CHotSpot::SetAnchorRight(CDisplayWindow* parent, int32_t flag) {
  m_anchorRight = flag;
  int32_t w = 0, h = 0;
  // Without a parent the size stays 0, so an anchored widget ends at coordinate 0 until
  // OnParentSize brings the real size.
  if (parent) parent->GetClientSize(&w, &h);
  OnParentSize(w, h);
  return 0;
}

int32_t CHotSpot::SetAnchorBottom(CDisplayWindow* parent, int32_t flag) {
  m_anchorBottom = flag;
  int32_t w = 0, h = 0;
  if (parent) parent->GetClientSize(&w, &h);
  OnParentSize(w, h);
  return 0;
}

// ---- CButtonHotSpot ----

int32_t CButtonHotSpot::OnMouseDown(int32_t x, int32_t y) {
  if (!HitTest(x, y)) return 0;
  m_state = kHotSpotDown;
  m_pressed = 1;
  return m_command;
}

int32_t CButtonHotSpot::OnMouseUp(int32_t x, int32_t y) {
  if (!m_pressed && !HitTest(x, y)) return 0;
  m_state = kHotSpotUp;
  m_pressed = 0;
  return m_command;
}

uint32_t CButtonHotSpot::Draw(CCityView& window, const ViewRect&) {
  switch (m_state) {
    case kHotSpotUp: return DrawUp(window);
    case kHotSpotDown: return DrawDown(window);
    case kHotSpotDisabled: return DrawDisabled(window);
    default: return kHotSpotNothingDrawn;
  }
}

// ---- CHotSpotGroup ----

CHotSpotGroup::CHotSpotGroup() = default;

CHotSpotGroup::~CHotSpotGroup() {
  for (size_t i = m_count; i-- > 0;) delete m_children[i];
  delete[] m_children;
}

// Room for children starts at 1024 and doubles. The old array is freed only after its pointers are
// copied, and the children themselves do not move.
void CHotSpotGroup::Grow() {
  const size_t capacity = m_capacity == 0 ? 1024 : m_capacity * 2;
  auto* grown = new (std::nothrow) CToggleHotSpot*[capacity];
  if (grown == nullptr) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  std::copy_n(m_children, m_count, grown);
  delete[] m_children;
  m_children = grown;
  m_capacity = capacity;
}

int32_t CHotSpotGroup::AddChild(CToggleHotSpot* child) {
  if (child == nullptr) return 0;
  if (m_count == m_capacity) Grow();
  m_children[m_count++] = child;
  // The bounds are not recomputed when the parent grows, so this side is stretched far enough to
  // keep covering a child that moves with the edge.
  if (child->GetAnchorRight()) m_bounds.right = 65535;
  if (child->GetAnchorBottom()) m_bounds.bottom = 65535;
  // The bounds start inside out, so the first child sets them: a child from 10 to 50 gives
  // min(65535, 10) = 10 and max(0, 50) = 50.
  child->AddToBounds(m_bounds);
  if (child->GetState() == kHotSpotDown) m_captured = child;
  return 0;
}

int32_t CHotSpotGroup::OnMouseDown(int32_t x, int32_t y) {
  for (size_t i = 0; i < m_count; ++i) {
    const int32_t r = m_children[i]->OnMouseDown(x, y);
    if (r == 0) continue;
    // The child that answered has already set its own state, so raising it here as well would undo
    // the press.
    if (m_captured && m_captured != m_children[i]) m_captured->SetState(kHotSpotUp);
    m_captured = m_children[i];
    m_pressed = 1;
    return r;
  }
  return 0;
}

int32_t CHotSpotGroup::OnMouseUp(int32_t x, int32_t y) {
  // The press flag is cleared but m_captured stays, so the selection outlasts the release while a
  // second release answers 0.
  const bool answer = m_pressed && m_captured;
  m_pressed = 0;
  return answer ? m_captured->OnMouseUp(x, y) : 0;
}

int32_t CHotSpotGroup::OnMouseMove(int32_t x, int32_t y) {
  int32_t any = 0;
  for (size_t i = 0; i < m_count; ++i) {
    if (m_children[i]->OnMouseMove(x, y) != 0) {
      m_captured = m_children[i];
      any = 1;
    }
  }
  return any;
}

int32_t CHotSpotGroup::HandleCommand(int32_t id) {
  int32_t any = 0;
  // Every child is asked even after one has answered; the last that holds the command becomes the
  // captured one.
  for (size_t i = 0; i < m_count; ++i) {
    if (m_children[i]->HandleCommand(id) != 0) {
      m_captured = m_children[i];
      any = 1;
    }
  }
  return any;
}

uint32_t CHotSpotGroup::Draw(CCityView& window, const ViewRect& clip) {
  for (size_t i = 0; i < m_count; ++i) {
    const ViewRect r = m_children[i]->GetRect();
    // The comparison includes the edges: a child starting at 100 is drawn for a clip that ends at
    // 100.
    if (r.right >= clip.left && clip.right >= r.left && r.top <= clip.bottom && clip.top <= r.bottom)
      m_children[i]->Draw(window, clip);
  }
  return 0;
}

void CHotSpotGroup::OnParentSize(int32_t width, int32_t height) {
  for (size_t i = 0; i < m_count; ++i) m_children[i]->OnParentSize(width, height);
}

// ---- Bitmaps ----

namespace {

struct BitmapStore {
  std::mutex mutex;
  std::filesystem::path folder;
  bool folderSet = false;
  std::map<std::string, std::vector<uint8_t>> files;  // what each name read, kept for the copies
};

BitmapStore& Store() {
  static BitmapStore store;
  return store;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // Files over 1 MiB are refused before any memory is reserved for them.
  if (ec || size > (1u << 20)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

}  // namespace

void SetWidgetBitmapFolder(std::filesystem::path folder) {
  BitmapStore& s = Store();
  std::lock_guard lock(s.mutex);
  s.folder = std::move(folder);
  s.folderSet = true;
  // Entries are keyed by name without the folder, so bytes from the old folder would otherwise be
  // served for the new one.
  s.files.clear();
}

std::unique_ptr<CBitmapSurface> LoadWidgetBitmap(const char* file) {
  BitmapStore& s = Store();
  std::lock_guard lock(s.mutex);
  if (!s.folderSet) {
    s.folder = plat::DataDir() / "bitmaps";
    s.folderSet = true;
  }
  auto it = s.files.find(file);
  // An empty result is kept as well, so a missing file is not looked for again until the folder is
  // set anew.
  if (it == s.files.end()) it = s.files.emplace(file, ReadFile(s.folder / file)).first;
  return std::make_unique<CBitmapSurface>(it->second.data(), it->second.size());
}

std::unique_ptr<CBitmapSurface> CopyPicture(const CSurface& picture) {
  auto copy = std::make_unique<CBitmapSurface>(picture.Width(), picture.Height(), picture.Colours());
  // Copying by coordinates does not depend on how either surface lays out its rows.
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) *copy->Pixel(x, y) = picture.At(x, y);
  return copy;
}

void BlitIntoWindow(CCityView& window, const CSurface* picture, int32_t x, int32_t y, bool transparent) {
  CSurface* dest = window.WindowSurface();
  if (picture == nullptr || dest == nullptr || !picture->HasBitmap() || !dest->HasBitmap()) return;
  // The left and top are cut too. With x = -5, a picture 20 wide and a surface 10 wide, sx runs
  // from 5 to 14 and lands on columns 0 to 9.
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(picture->Width(), dest->Width() - x);
  const int y1 = std::min(picture->Height(), dest->Height() - y);
  for (int sy = y0; sy < y1; ++sy)
    for (int sx = x0; sx < x1; ++sx) {
      const uint8_t p = picture->At(sx, sy);
      if (transparent && p == 0) continue;
      *dest->Pixel(x + sx, y + sy) = p;
    }
}
