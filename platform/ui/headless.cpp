/*
 * Stands in for a window system: dialogs, frames and pictures are plain state in memory, and calls
 * such as Command, Type, Select and Mouse play the user's part. A HeadlessDialog builds its state
 * from a template; simulated input changes that state first and then calls the handler, which
 * reads it back through the same object. HeadlessToolkit runs dialogs, records what was shown and
 * lets hooks such as onModal, onMessage and onFile supply the answers. Frames and modeless dialogs
 * list themselves in the toolkit while they live, so the toolkit must outlive them; frame paints
 * go through its event loop.
 */
#include "platform/ui/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/event_loop.h"
#include "platform/wait.h"

namespace plat::ui {

// Each State keeps a pointer to its control in tmpl, so the template must outlive the dialog.
HeadlessDialog::HeadlessDialog(const DialogTemplate& tmpl, DialogHandler& handler, const Resources& res)
    : m_tmpl(tmpl), m_handler(handler), m_title(tmpl.caption), m_clientW(DialogUnitsX(tmpl.w)),
      m_clientH(DialogUnitsY(tmpl.h)) {
  for (const auto& c : tmpl.controls) {
    // Controls with a negative id get no state, so the calls that take an id find nothing for
    // them.
    if (c.id < 0) continue;
    State s;
    s.tmpl = &c;
    // Position and size are converted separately, so controls of equal width in dialog units are
    // equally wide in pixels wherever they stand.
    s.rect = {DialogUnitsX(c.x), DialogUnitsY(c.y), DialogUnitsX(c.x) + DialogUnitsX(c.w),
              DialogUnitsY(c.y) + DialogUnitsY(c.h)};
    s.text = c.text;
    s.enabled = !(c.flags & kDisabled);
    s.shown = !(c.flags & kHidden);
    for (const auto& e : c.items) s.items.push_back({e, 0});
    m_controls[c.id] = std::move(s);
  }
  if (tmpl.menu) {
    if (const MenuTemplate* m = res.Menu(tmpl.menu)) {
      // Each command remembers the position of its top-level popup, which Command uses to refuse
      // commands under a disabled one.
      for (size_t i = 0; i < m->popups.size(); ++i) AddMenu(m->popups[i].children, static_cast<int>(i));
      m_topEnabled.assign(m->popups.size(), true);
    }
  }
}

void HeadlessDialog::AddMenu(const std::vector<MenuItem>& items, int top) {
  for (const auto& it : items) {
    if (it.separator) continue;
    if (!it.children.empty()) {
      // Nested submenus pass on the same top, and only their leaves get an entry. If an id occurs
      // twice, the later item's state replaces the earlier one.
      AddMenu(it.children, top);
      continue;
    }
    m_menu[it.id] = MenuState{!it.grayed, it.checked, top};
  }
}

HeadlessDialog::State* HeadlessDialog::Find(int id) {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : &it->second;
}
const HeadlessDialog::State* HeadlessDialog::Find(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : &it->second;
}

void HeadlessDialog::SetText(int id, const std::string& text) {
  if (id == kIdTitle) {
    m_title = text;
  } else if (State* s = Find(id)) {
    s->text = text;
  }
}

std::string HeadlessDialog::GetText(int id) const {
  if (id == kIdTitle) return m_title;
  const State* s = Find(id);
  if (!s) return {};
  // A combo box with a selection reports the chosen item's text; without one it reports its own
  // text. The index is valid because SetSel, InsertItem and ClearItems keep sel at -1 or inside
  // the list.
  if (s->tmpl->kind == ControlKind::kCombo && s->sel >= 0) return s->items[s->sel].text;
  return s->text;
}

void HeadlessDialog::Enable(int id, bool on) {
  if (State* s = Find(id)) s->enabled = on;
}
bool HeadlessDialog::IsEnabled(int id) const {
  const State* s = Find(id);
  return s && s->enabled;
}
void HeadlessDialog::Show(int id, bool on) {
  if (State* s = Find(id)) s->shown = on;
}
bool HeadlessDialog::IsShown(int id) const {
  const State* s = Find(id);
  return s && s->shown;
}
void HeadlessDialog::SetCheck(int id, bool on) {
  if (State* s = Find(id)) s->checked = on;
}
bool HeadlessDialog::GetCheck(int id) const {
  const State* s = Find(id);
  return s && s->checked;
}

void HeadlessDialog::ClearItems(int id) {
  if (State* s = Find(id)) {
    s->items.clear();
    s->sel = -1;
  }
}

int HeadlessDialog::AddItem(int id, const std::string& text, int64_t data) {
  State* s = Find(id);
  if (!s) return -1;
  int index = static_cast<int>(s->items.size());
  if (s->tmpl->flags & kSorted) {
    // Finds the place after any equal texts, comparing bytes, so "Zed" comes before "alpha".
    // Adding "Beta" to "Alpha", "Delta" gives index 1. The search counts on the items being in
    // this order already.
    auto it = std::upper_bound(s->items.begin(), s->items.end(), text,
                               [](const std::string& t, const Item& i) { return t < i.text; });
    index = static_cast<int>(it - s->items.begin());
  }
  return InsertItem(id, index, text, data);
}

int HeadlessDialog::InsertItem(int id, int index, const std::string& text, int64_t data) {
  State* s = Find(id);
  if (!s) return -1;
  int n = static_cast<int>(s->items.size());
  // An index outside 0..n, such as -1, means append.
  if (index < 0 || index > n) index = n;
  s->items.insert(s->items.begin() + index, Item{text, data});
  // Keeps the same item selected: with item 1 selected, inserting at 1 moves the selection to 2. A
  // selection of -1 stays, since index is at least 0 here.
  if (s->sel >= index) ++s->sel;
  return index;
}

int HeadlessDialog::ItemCount(int id) const {
  const State* s = Find(id);
  return s ? static_cast<int>(s->items.size()) : 0;
}
std::string HeadlessDialog::ItemText(int id, int index) const {
  const State* s = Find(id);
  if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return {};
  return s->items[index].text;
}
int64_t HeadlessDialog::ItemData(int id, int index) const {
  const State* s = Find(id);
  if (!s || index < 0 || index >= static_cast<int>(s->items.size())) return 0;
  return s->items[index].data;
}
int HeadlessDialog::GetSel(int id) const {
  const State* s = Find(id);
  return s ? s->sel : -1;
}
void HeadlessDialog::SetSel(int id, int index) {
  State* s = Find(id);
  if (!s) return;
  // An index outside the list clears the selection.
  s->sel = (index >= 0 && index < static_cast<int>(s->items.size())) ? index : -1;
}

void HeadlessDialog::SetRange(int id, int low, int high) {
  if (State* s = Find(id)) {
    s->low = low;
    s->high = high;
    // std::clamp requires low <= high, so a reversed range shrinks to its low end: SetRange(id, 5,
    // 2) puts the position at 5.
    s->pos = std::clamp(s->pos, low, std::max(low, high));
  }
}
void HeadlessDialog::SetPos(int id, int pos) {
  if (State* s = Find(id)) s->pos = std::clamp(pos, s->low, std::max(s->low, s->high));
}
int HeadlessDialog::GetPos(int id) const {
  const State* s = Find(id);
  return s ? s->pos : 0;
}
void HeadlessDialog::Invalidate(int id) {
  if (State* s = Find(id)) ++s->repaints;
}
void HeadlessDialog::SetLimit(int id, int n) {
  // Zero, or a negative number turned into zero, makes Type fall back to the template's limit.
  if (State* s = Find(id)) s->limit = std::max(0, n);
}
Rect HeadlessDialog::ControlRect(int id) const {
  const State* s = Find(id);
  return s ? s->rect : Rect{};
}

void HeadlessDialog::SetControlRect(int id, const Rect& r) {
  if (State* s = Find(id)) s->rect = r;
}

void HeadlessDialog::ClientSize(int* width, int* height) const {
  *width = m_clientW;
  *height = m_clientH;
}

void HeadlessDialog::SetMinClientSize(int width, int height) {
  // Takes effect at the next Resize; the current size is left alone.
  m_minW = std::max(0, width);
  m_minH = std::max(0, height);
}

void HeadlessDialog::Resize(int width, int height) {
  // A dialog of fixed size ignores the request and its handler hears nothing.
  if (!m_tmpl.resizable) return;
  m_clientW = std::max(width, m_minW);
  m_clientH = std::max(height, m_minH);
  m_handler.OnSize(*this, m_clientW, m_clientH);
}

void HeadlessDialog::Init() {
  m_handler.OnInit(*this);
  // The first size comes after OnInit, so the handler can lay out controls it has already set up.
  if (m_tmpl.resizable) m_handler.OnSize(*this, m_clientW, m_clientH);
}

void HeadlessDialog::PressEnter(int id) {
  const State* s = Find(id);
  // Enter reaches the handler only from a visible, enabled edit control that asks for it;
  // otherwise it is dropped and does not press the default button.
  if (!s || s->tmpl->kind != ControlKind::kEdit || !(s->tmpl->flags & kProcessEnter) || !s->enabled || !s->shown)
    return;
  m_handler.OnCommand(*this, id, Notify::kEnter);
}

void HeadlessDialog::Scroll(int id, ScrollAction action, int thumb) {
  State* s = Find(id);
  if (!s || s->tmpl->kind != ControlKind::kScrollBar || !s->enabled || !s->shown) return;
  int pos = s->pos;
  // Lines and pages both move by one step; only kThumb uses the thumb argument.
  switch (action) {
    case ScrollAction::kLineUp:
    case ScrollAction::kPageUp: --pos; break;
    case ScrollAction::kLineDown:
    case ScrollAction::kPageDown: ++pos; break;
    case ScrollAction::kThumb: pos = thumb; break;
  }
  // With a range of 0 to 10 and the position at 10, a line down gives 11 and is clamped back to
  // 10. The handler is called even though nothing moved.
  s->pos = std::clamp(pos, s->low, std::max(s->low, s->high));
  m_handler.OnScroll(*this, id, action, s->pos);
}

void HeadlessDialog::Mouse(int id, const MouseEvent& e) {
  const State* s = Find(id);
  if (!s || s->tmpl->kind != ControlKind::kCustom) return;
  // With the mouse captured, a drag's moves and release go where it began.
  if (m_pressed && m_pressed != id) return;
  // Visibility and enabling count only outside a drag, so a control disabled while the button is
  // down still gets its release. Zero in m_pressed means no capture.
  if (!m_pressed && (!s->shown || !s->enabled)) return;
  // The capture is updated before the handler runs, so mouse input sent from inside the handler
  // already sees the new state.
  if (e.kind == MouseKind::kLeftDown) m_pressed = id;
  if (e.kind == MouseKind::kLeftUp) m_pressed = 0;
  m_handler.OnMouse(*this, id, e);
}

int HeadlessDialog::Repaints(int id) const {
  const State* s = Find(id);
  return s ? s->repaints : 0;
}
void HeadlessDialog::LoadPage(int id, const std::string& address) {
  State* s = Find(id);
  // Loaded addresses and direct HTML go into one list in call order; the field that is not used
  // stays empty.
  if (s && s->tmpl->kind == ControlKind::kHtml) s->pages.push_back({address, {}});
}
void HeadlessDialog::SetPage(int id, const std::string& html) {
  State* s = Find(id);
  if (s && s->tmpl->kind == ControlKind::kHtml) s->pages.push_back({{}, html});
}
std::vector<HeadlessDialog::Page> HeadlessDialog::Pages(int id) const {
  const State* s = Find(id);
  return s ? s->pages : std::vector<Page>{};
}

void HeadlessDialog::EnableMenuItem(int command, bool on) {
  auto it = m_menu.find(command);
  if (it != m_menu.end()) it->second.enabled = on;
}
void HeadlessDialog::CheckMenuItem(int command, bool on) {
  auto it = m_menu.find(command);
  if (it != m_menu.end()) it->second.checked = on;
}
bool HeadlessDialog::IsMenuItemEnabled(int command) const {
  auto it = m_menu.find(command);
  return it != m_menu.end() && it->second.enabled;
}
bool HeadlessDialog::IsMenuItemChecked(int command) const {
  auto it = m_menu.find(command);
  return it != m_menu.end() && it->second.checked;
}
void HeadlessDialog::EnableTopMenu(int position, bool on) {
  if (position >= 0 && position < static_cast<int>(m_topEnabled.size())) m_topEnabled[position] = on;
}
bool HeadlessDialog::IsTopMenuEnabled(int position) const {
  return position >= 0 && position < static_cast<int>(m_topEnabled.size()) && m_topEnabled[position];
}

// A control is looked up before a menu command of the same id. An id that is neither still reaches
// the handler, so a command needs no control behind it.
void HeadlessDialog::Command(int id, Notify how) {
  if (State* s = Find(id)) {
    if (!s->enabled || !s->shown) return;
    // Toggled before the handler is called, so GetCheck gives it the new state.
    if (how == Notify::kClicked && s->tmpl->kind == ControlKind::kCheck) s->checked = !s->checked;
    if (how == Notify::kClicked && s->tmpl->kind == ControlKind::kRadio) {
      // Automatic radio buttons: a group runs from a radio button marked as
      // its first to the next one so marked; other controls may sit between.
      const auto& cs = m_tmpl.controls;
      // Gives the control's index only while tmpl points into this same array.
      size_t at = static_cast<size_t>(s->tmpl - cs.data());
      size_t first = at;
      while (first > 0 && !(cs[first].kind == ControlKind::kRadio && (cs[first].flags & kFirstOfGroup))) --first;
      // Say controls 0 and 4 are radios marked first, 1 and 3 plain radios and 2 an edit. A click
      // on 3 walks back to 0, clears 0 and 1, skips 2, checks 3 and stops at 4. The test i !=
      // first keeps the group's own mark from ending the loop at once.
      for (size_t i = first; i < cs.size(); ++i) {
        if (cs[i].kind != ControlKind::kRadio) continue;
        if (i != first && (cs[i].flags & kFirstOfGroup)) break;
        if (State* o = Find(cs[i].id)) o->checked = (i == at);
      }
    }
  } else if (auto m = m_menu.find(id); m != m_menu.end()) {
    // A command is dropped if it is disabled itself or if its top-level popup is.
    if (!m->second.enabled || !IsTopMenuEnabled(m->second.top)) return;
  }
  m_handler.OnCommand(*this, id, how);
}

void HeadlessDialog::End(int result) {
  // With onEnd set, the call is only passed on: m_ended and m_result stay unchanged, so such a
  // dialog can be ended again.
  if (onEnd) {
    onEnd(result);
    return;
  }
  // The first result stands; later calls change nothing.
  if (m_ended) return;
  m_ended = true;
  m_result = result;
}

void HeadlessDialog::Type(int id, const std::string& text) {
  State* s = Find(id);
  if (!s || !s->enabled || (s->tmpl->flags & kReadOnly)) return;
  // The input replaces the control's text instead of being added to it. Digits are filtered before
  // the limit applies: "a12b345" in a digits-only control with limit 3 becomes "123".
  std::string t;
  for (char c : text) {
    if ((s->tmpl->flags & kDigits) && !std::isdigit(static_cast<unsigned char>(c))) continue;
    t += c;
  }
  // A limit set by SetLimit comes before the template's; if both are zero the length is free. The
  // count is in bytes.
  const int limit = s->limit > 0 ? s->limit : s->tmpl->limit;
  if (limit > 0 && static_cast<int>(t.size()) > limit) t.resize(limit);
  s->text = t;
  m_handler.OnCommand(*this, id, Notify::kChange);
}

void HeadlessDialog::Select(int id, int index) {
  State* s = Find(id);
  if (!s || !s->enabled) return;
  // An index outside the list clears the selection, and the handler is still told of a change.
  SetSel(id, index);
  m_handler.OnCommand(*this, id, Notify::kSelChange);
}

void HeadlessDialog::DoubleClick(int id, int index) {
  State* s = Find(id);
  if (!s || !s->enabled) return;
  SetSel(id, index);
  m_handler.OnCommand(*this, id, Notify::kDblClick);
}

// Lets the handler update menu items as it would when a menu opens. Command does not do this
// itself, so a caller that depends on it must call this first.
void HeadlessDialog::OpenMenus() { m_handler.OnMenuOpen(*this); }

HeadlessToolkit::HeadlessToolkit(EventLoop& loop, const Resources& res) : m_loop(loop), m_res(res) {}
HeadlessToolkit::~HeadlessToolkit() = default;

int HeadlessToolkit::Run(int templateId, DialogHandler& handler, bool main) {
  const DialogTemplate* t = m_res.Dialog(templateId);
  // Without a template the result is the same as a cancel, and the id does not enter modalsShown.
  if (!t) {
    std::fprintf(stderr, "dialog %d: no template\n", templateId);
    return kIdCancel;
  }
  modalsShown.push_back(templateId);
  HeadlessDialog d(*t, handler, m_res);
  // The pointer is to a local object, so it must be popped before returning. Dialogs run from
  // inside a handler push and pop in stack order, which makes pop_back remove the right one.
  m_open.push_back(&d);
  d.Init();
  if (main) {
    if (onMain && !d.Ended()) onMain(d);
    while (!d.Ended()) {
      // Asked before each wait, because PumpOnce with no time limit could block after a quit was
      // requested.
      if (m_loop.QuitRequested()) {
        d.End(kIdCancel);
        break;
      }
      m_loop.PumpOnce(kWaitInfinite);
    }
  } else {
    // A modal run does not wait for events: the hook acts first, then the default button is
    // pressed, and a dialog still open after that is cancelled. A disabled default button
    // therefore leads to kIdCancel.
    if (onModal && !d.Ended()) onModal(d);
    if (!d.Ended() && t->DefaultButton() > 0) d.Command(t->DefaultButton());
    if (!d.Ended()) d.End(kIdCancel);
  }
  m_open.pop_back();
  return d.Result();
}

int HeadlessToolkit::RunModal(int templateId, DialogHandler& handler) { return Run(templateId, handler, false); }
int HeadlessToolkit::RunMain(int templateId, DialogHandler& handler) { return Run(templateId, handler, true); }

int HeadlessToolkit::MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  MessageRecord rec{text, caption, buttons, icon};
  messages.push_back(rec);
  if (!quiet) std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  int answer = buttons == Buttons::kYesNo ? kIdYes : kIdOk;
  // The hook gets the local record, not the one in messages, so a further message box shown from
  // the hook cannot invalidate it by growing the list.
  if (onMessage) answer = onMessage(rec);
  return answer;
}

std::optional<std::filesystem::path> HeadlessToolkit::FileDialog(const FileDialogSpec& spec) {
  fileDialogs.push_back(spec);
  // Without a hook the dialog counts as cancelled.
  if (!onFile) return std::nullopt;
  auto p = onFile(spec);
  if (!p) return p;
  // A relative answer is resolved against the current folder.
  return std::filesystem::absolute(WithDefaultExtension(*p, spec.defaultExt));
}

void HeadlessToolkit::Pump(uint32_t timeoutMs) { m_loop.PumpOnce(timeoutMs); }

int HeadlessToolkit::Run() { return m_loop.Run(); }

std::unique_ptr<Frame> HeadlessToolkit::CreateFrame(const FrameSpec& spec, FrameHandler& handler) {
  return std::make_unique<HeadlessFrame>(*this, spec, handler);
}

std::unique_ptr<ModelessDialog> HeadlessToolkit::CreateModeless(int templateId, DialogHandler& handler, Frame*) {
  const DialogTemplate* t = m_res.Dialog(templateId);
  if (!t) {
    std::fprintf(stderr, "dialog %d: no template\n", templateId);
    return nullptr;
  }
  return std::make_unique<HeadlessModeless>(*this, *t, handler, m_res);
}

std::unique_ptr<Cursor> HeadlessToolkit::CreateCursor(const RgbaPicture& picture, int hotX, int hotY) {
  // The signs are tested before the casts, which would turn a negative side into a huge number. A
  // 32 by 32 picture must have exactly 1024 pixels.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return nullptr;
  return std::make_unique<HeadlessCursor>(picture, hotX, hotY);
}

HeadlessFrame* HeadlessToolkit::FindFrame(const std::string& title) const {
  // Frames stand in order of creation, so of several with the same title the oldest is returned.
  for (HeadlessFrame* f : frames)
    if (f->Title() == title) return f;
  return nullptr;
}

// ----------------------------------------------------------------------------

void HeadlessPresenter::Present(IndexedFrame frame) {
  // The frame and its counter change under one lock, so calls from several threads do not mix.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_last = std::move(frame);
  ++m_presents;
}

void HeadlessPresenter::SetColours(int first, int count, const Rgb* colours) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Changes the palette of the stored picture and drops entries outside 0..255: first 250 with
  // count 10 sets 250 to 255 and ignores the last four. The whole call counts as one change.
  for (int i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < 256) m_last.colours[first + i] = colours[i];
  ++m_colourChanges;
}

IndexedFrame HeadlessPresenter::Last() const {
  // Returns a copy made under the lock, so the caller can examine it while newer frames arrive.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_last;
}
int HeadlessPresenter::Presents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_presents;
}
int HeadlessPresenter::ColourChanges() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_colourChanges;
}

HeadlessFrame::HeadlessFrame(HeadlessToolkit& tk, const FrameSpec& spec, FrameHandler& handler)
    : m_tk(tk), m_handler(handler), m_title(spec.title), m_rect(spec.rect), m_restored(spec.rect), m_parent(spec.parent) {
  m_borderless = spec.borderless;
  if (spec.menu) {
    if (const MenuTemplate* m = tk.Res().Menu(spec.menu)) {
      m_hasMenu = true;
      for (const auto& popup : m->popups) {
        m_menuTitles.push_back(StripMnemonic(popup.text));
        AddMenu(popup.children);
      }
    }
  }
  m_status.assign(spec.statusPanes.size(), std::string());
  m_tk.frames.push_back(this);
  // Comes last, because showing the frame posts a paint to the toolkit's loop.
  if (spec.visible) Show(true);
}

HeadlessFrame::~HeadlessFrame() {
  auto& v = m_tk.frames;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void HeadlessFrame::AddMenu(const std::vector<MenuItem>& items) {
  for (const auto& it : items) {
    if (it.separator) continue;
    if (!it.children.empty()) {
      AddMenu(it.children);
      continue;
    }
    m_menu[it.id] = MenuState{!it.grayed, it.checked};
  }
}

void HeadlessFrame::SetStatusText(int pane, const std::string& text) {
  if (pane >= 0 && pane < static_cast<int>(m_status.size())) m_status[pane] = text;
}
std::string HeadlessFrame::StatusText(int pane) const {
  return pane >= 0 && pane < static_cast<int>(m_status.size()) ? m_status[pane] : std::string();
}

void HeadlessFrame::EnableMenuItem(int command, bool on) {
  auto it = m_menu.find(command);
  if (it != m_menu.end()) it->second.enabled = on;
}
void HeadlessFrame::CheckMenuItem(int command, bool on) {
  auto it = m_menu.find(command);
  if (it != m_menu.end()) it->second.checked = on;
}
bool HeadlessFrame::IsMenuItemEnabled(int command) const {
  auto it = m_menu.find(command);
  return it != m_menu.end() && it->second.enabled;
}
bool HeadlessFrame::IsMenuItemChecked(int command) const {
  auto it = m_menu.find(command);
  return it != m_menu.end() && it->second.checked;
}
void HeadlessFrame::AppendMenu(const std::string& title, const std::vector<MenuItem>& items) {
  m_hasMenu = true;
  m_menuTitles.push_back(StripMnemonic(title));
  AddMenu(items);
}

void HeadlessFrame::ClientSize(int* width, int* height) const {
  // A minimized frame has no client area, although m_rect keeps its size for later.
  if (m_minimized) {
    *width = *height = 0;
    return;
  }
  *width = std::max(0, m_rect.Width());
  *height = std::max(0, m_rect.Height() - (m_borderless ? 0 : kCaption) - (m_hasMenu ? kMenuBar : 0));
}

void HeadlessFrame::CentreOnScreen() {
  // A 640 by 480 frame on a 1024 by 768 screen goes to left 192, top 144. The size is read first
  // because the edges are overwritten one by one.
  const int w = m_rect.Width(), h = m_rect.Height();
  m_rect.left = (m_tk.screenWidth - w) / 2;
  m_rect.top = (m_tk.screenHeight - h) / 2;
  m_rect.right = m_rect.left + w;
  m_rect.bottom = m_rect.top + h;
  // While maximized, m_rect covers the screen, and copying it would lose the size to restore.
  if (!m_maximized) m_restored = m_rect;
}

void HeadlessFrame::Show(bool on) {
  m_shown = on;
  // Only the first showing asks for a paint; hiding and showing again does not.
  if (on && !m_everShown) {
    m_everShown = true;
    InvalidateView();
  }
}

void HeadlessFrame::SendSize(SizeKind kind) {
  int w = 0, h = 0;
  ClientSize(&w, &h);
  m_handler.OnSize(*this, kind, w, h);
}

void HeadlessFrame::Maximize() {
  if (m_maximized && !m_minimized) return;
  // Saved only from the normal state. When minimized from there, m_restored already holds the
  // normal rectangle.
  if (!m_maximized && !m_minimized) m_restored = m_rect;
  // The state must be settled before SendSize, since ClientSize reports 0 by 0 while m_minimized
  // is set.
  m_minimized = false;
  m_maximized = true;
  m_rect = Rect{0, 0, m_tk.screenWidth, m_tk.screenHeight};
  SendSize(SizeKind::kMaximized);
}

void HeadlessFrame::Minimize() {
  if (m_minimized) return;
  // m_maximized is left as it is, so Restore knows which state to return to.
  m_minimized = true;
  SendSize(SizeKind::kMinimized);
}

void HeadlessFrame::Restore() {
  if (!m_minimized && !m_maximized) return;
  // A frame minimized while maximized goes back to maximized first; a second Restore brings the
  // normal rectangle.
  if (m_minimized && m_maximized) {
    m_minimized = false;
    SendSize(SizeKind::kMaximized);
    return;
  }
  m_minimized = m_maximized = false;
  m_rect = m_restored;
  SendSize(SizeKind::kRestored);
}

void HeadlessFrame::Resize(int width, int height) {
  m_minimized = m_maximized = false;
  // Width and height are those of the whole frame; the handler gets what remains after caption and
  // menu bar.
  m_rect.right = m_rect.left + width;
  m_rect.bottom = m_rect.top + height;
  m_restored = m_rect;
  SendSize(SizeKind::kRestored);
}

void HeadlessFrame::InvalidateView() {
  ++m_paintRequests;
  // The paint runs later from the loop, when the frame may be gone. The weak pointer has then
  // expired, and the callback returns without touching this.
  std::weak_ptr<int> alive = m_alive;
  // Requests are not merged: each call posts its own paint.
  m_tk.Loop().Post([this, alive] {
    if (alive.lock()) m_handler.OnPaint(*this);
  });
}

void HeadlessFrame::Command(int id) {
  auto it = m_menu.find(id);
  // Unlike in a dialog, an id that is not in the menu is dropped.
  if (it == m_menu.end() || !it->second.enabled) return;
  m_handler.OnCommand(*this, id);
}

HeadlessModeless::HeadlessModeless(HeadlessToolkit& tk, const DialogTemplate& tmpl, DialogHandler& handler,
                                   const Resources& res)
    : m_tk(tk), m_dialog(tmpl, handler, res) {
  // Set before Init, because the handler may end the dialog from OnInit. Ending only hides it; the
  // object lives until its owner destroys it.
  m_dialog.onEnd = [this](int) { m_visible = false; };
  m_tk.modeless.push_back(this);
  m_dialog.Init();
}

HeadlessModeless::~HeadlessModeless() {
  auto& v = m_tk.modeless;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace plat::ui
