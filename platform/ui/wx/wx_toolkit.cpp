/*
 * Implements the desktop backend on wxWidgets and joins two loops that both want to wait, the
 * program's EventLoop and the window system's. Resync mirrors the EventLoop's descriptors and next
 * deadline into wx event sources and a one-shot timer, so that work for either one wakes the
 * thread. It has to run after handler code, which may have changed them. Open dialogs and message
 * boxes form the stack m_open, whose top is the active dialog and the parent of the next one.
 * CreateDesktopToolkit is the way in, and windows can be made once its Start has succeeded.
 */
#include "platform/ui/wx/wx_toolkit.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/sysopt.h>
#include <wx/valtext.h>
#include <wx/wx.h>
// After wx.h: it needs the message dialog base.
#include <wx/generic/msgdlgg.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/event_loop.h"
#include "platform/wait.h"

namespace plat::ui {

namespace {

// Dialog units of the 8-point dialog font: pixels per 4 horizontal and per 8
// vertical units. A fixed scale keeps every template's proportions.
constexpr int kBaseX = kDialogBaseX;
constexpr int kBaseY = kDialogBaseY;
// How often the window system is served from the event loop when the loop is
// pumped directly (redraws, timers and input of the windows).
constexpr uint32_t kServeMs = 20;
// Integer division drops the fraction: 50 horizontal units are 50 * 7 / 4 = 87 pixels, and 14
// vertical units are 14 * 15 / 8 = 26.
int PxX(int du) { return du * kBaseX / 4; }
int PxY(int du) { return du * kBaseY / 8; }

// Text is UTF-8 outside wx and wxString inside; W and U are the two crossings. Bytes that are not
// valid UTF-8 give an empty wxString, and c_str() ends the text at an embedded zero byte.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Our mnemonics use "&", as wx does; nothing to convert but the text.
wxString Label(const std::string& s) { return W(s); }

// The dialogs call back into the toolkit and the toolkit creates the dialogs, so one of the two
// has to be declared ahead.
class WxToolkit;

// Lives for one paint event: it borrows the device context of the control's paint handler, so a
// handler must not keep it after OnPaint returns. The text colour is held here and applied at each
// Text call, and a new painter starts with black again.
class WxPainter : public Painter {
 public:
  WxPainter(wxDC& dc, wxColour bg) : m_dc(dc), m_bg(bg) {
    m_dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Light());
  }
  Rgb Background() const override { return {m_bg.Red(), m_bg.Green(), m_bg.Blue()}; }
  void FillRect(const Rect& r, Rgb c) override {
    // With no pen the fill covers just the half-open rectangle: {10, 20, 15, 21} colours five
    // pixels of one row. A pen left over from Line would add an outline in its own colour.
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
    m_dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
  }
  void Line(int x0, int y0, int x1, int y1) override {
    m_dc.SetPen(*wxBLACK_PEN);
    m_dc.DrawLine(x0, y0, x1, y1);
  }
  void Text(int x, int y, const std::string& text) override {
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc.SetTextForeground(m_text);
    m_dc.DrawText(W(text), x, y);
  }
  int TextHeight(const std::string& text) const override {
    wxCoord w = 0, h = 0;
    // Empty text is measured as "X", so a caller that stacks lines still gets a full line's height
    // for a blank one.
    m_dc.GetTextExtent(W(text.empty() ? "X" : text), &w, &h);
    return h;
  }
  void SetTextColour(Rgb c) override { m_text = wxColour(c.r, c.g, c.b); }
  int TextWidth(const std::string& text) const override {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(W(text), &w, &h);
    return w;
  }
  // Expands the indices to RGB and draws one bitmap, where the base form would issue a rectangle
  // for each colour run. A picture with a negative or zero side, or with fewer pixels than its
  // size needs, draws nothing.
  void Picture(int x, int y, const IndexedFrame& picture) override {
    const size_t n = static_cast<size_t>(std::max(picture.width, 0)) * static_cast<size_t>(std::max(picture.height, 0));
    if (n == 0 || picture.pixels.size() < n) return;
    // The false leaves the image memory uncleared, which is fine because the loop below writes all
    // n pixels.
    wxImage image(picture.width, picture.height, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < n; ++i) {
      const Rgb& c = picture.colours[picture.pixels[i]];
      rgb[3 * i] = c.r;
      rgb[3 * i + 1] = c.g;
      rgb[3 * i + 2] = c.b;
    }
    m_dc.DrawBitmap(wxBitmap(image), x, y);
  }

 private:
  wxDC& m_dc;
  wxColour m_bg;
  wxColour m_text = *wxBLACK;
};

uint32_t MouseMods(const wxMouseEvent& e) {
  return (e.ShiftDown() ? kModShift : 0u) | (e.ControlDown() ? kModCtrl : 0u) | (e.AltDown() ? kModAlt : 0u);
}

// An open window of ours: a template dialog or a message box.
class WxOpen : public Dialog {
 public:
  // Can be null for a dialog whose window was destroyed together with its parent window.
  virtual wxWindow* Wx() = 0;
  // What a picture of the window is made of.
  virtual std::vector<wxWindow*> Parts() { return {Wx()}; }
};

// A message box as an ActiveDialog, so that a scripted run can answer it.
class WxMessageBox : public WxOpen {
 public:
  WxMessageBox(wxGenericMessageDialog& box, std::string text, std::string caption)
      : m_box(box), m_text(std::move(text)), m_caption(std::move(caption)) {}
  wxWindow* Wx() override { return &m_box; }
  int TemplateId() const override { return kMessageBoxTemplate; }
  // A message box has no controls to address, so the setters do nothing and the getters return
  // neutral values. A script reads the message or title with GetText and answers with Command or
  // End.
  void SetText(int, const std::string&) override {}
  std::string GetText(int id) const override { return id == kIdTitle ? m_caption : m_text; }
  void Enable(int, bool) override {}
  bool IsEnabled(int) const override { return true; }
  void Show(int, bool) override {}
  bool IsShown(int) const override { return true; }
  void SetCheck(int, bool) override {}
  bool GetCheck(int) const override { return false; }
  void SetFocus(int) override {}
  void ClearItems(int) override {}
  int AddItem(int, const std::string&, int64_t) override { return -1; }
  int InsertItem(int, int, const std::string&, int64_t) override { return -1; }
  int ItemCount(int) const override { return 0; }
  std::string ItemText(int, int) const override { return {}; }
  int64_t ItemData(int, int) const override { return 0; }
  int GetSel(int) const override { return -1; }
  void SetSel(int, int) override {}
  void SetRange(int, int, int) override {}
  void SetPos(int, int) override {}
  int GetPos(int) const override { return 0; }
  void Invalidate(int) override {}
  void EnableMenuItem(int, bool) override {}
  void CheckMenuItem(int, bool) override {}
  bool IsMenuItemEnabled(int) const override { return false; }
  bool IsMenuItemChecked(int) const override { return false; }
  void EnableTopMenu(int, bool) override {}
  bool IsTopMenuEnabled(int) const override { return false; }
  // The command id is itself the answer, whatever the notification says.
  void Command(int id, Notify) override { End(id); }
  void End(int result) override {
    // A modal run can be ended once; a second answer that arrives before ShowModal has returned is
    // dropped here.
    if (m_ended) return;
    int wxid = result == kIdYes ? wxID_YES : result == kIdNo ? wxID_NO : result == kIdCancel ? wxID_CANCEL
             : result == kIdOk ? wxID_OK : 0;
    // An id that is none of the four answers leaves the box open and m_ended unset, so a later
    // valid answer still counts.
    if (!wxid) return;
    m_ended = true;
    m_box.EndModal(wxid);
  }
  bool Ended() const override { return m_ended; }

 private:
  wxGenericMessageDialog& m_box;
  std::string m_text, m_caption;
  bool m_ended = false;
};

// A template dialog made of native controls on one panel. Construction builds the window, Init
// then runs the handler's OnInit, and from there events reach the handler through Deliver or
// direct calls. Controls are found by template id in m_ctls, menu commands through m_cmdToWx. End
// merely records the result: the loop in RunModal notices it, or onEnd takes over for modeless
// dialogs.
class WxDialog : public WxOpen {
 public:
  WxDialog(WxToolkit& tk, const DialogTemplate& t, DialogHandler& h, const Resources& res, wxWindow* parent);
  ~WxDialog() override;

  int TemplateId() const override { return m_tmpl.id; }
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void Enable(int id, bool on) override {
    if (auto* c = Find(id)) c->win->Enable(on);
  }
  bool IsEnabled(int id) const override {
    auto* c = Find(id);
    // The control's own flag, not its effective state: while a nested dialog is open its parents'
    // windows are disabled, and IsEnabled() of wx would then report every control in them as
    // disabled.
    return c && c->win->IsThisEnabled();
  }
  void Show(int id, bool on) override {
    if (auto* c = Find(id)) c->win->Show(on);
  }
  bool IsShown(int id) const override {
    auto* c = Find(id);
    return c && c->win->IsShown();
  }
  void SetCheck(int id, bool on) override;
  bool GetCheck(int id) const override;
  void SetFocus(int id) override {
    if (auto* c = Find(id)) c->win->SetFocus();
  }
  void ClearItems(int id) override;
  int AddItem(int id, const std::string& text, int64_t data) override;
  int InsertItem(int id, int index, const std::string& text, int64_t data) override;
  int ItemCount(int id) const override {
    auto* c = Find(id);
    return c ? static_cast<int>(c->data.size()) : 0;
  }
  std::string ItemText(int id, int index) const override;
  int64_t ItemData(int id, int index) const override {
    auto* c = Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->data.size())) return 0;
    return c->data[index];
  }
  int GetSel(int id) const override;
  void SetSel(int id, int index) override;
  void SetRange(int id, int low, int high) override;
  void SetPos(int id, int pos) override;
  int GetPos(int id) const override;
  void Invalidate(int id) override {
    if (auto* c = Find(id)) c->win->Refresh();
  }
  Rect ControlRect(int id) const override {
    const Ctl* c = Find(id);
    if (!c) return {};
    // GetRect is relative to the panel, and the panel fills the client area from its top-left
    // corner, so these are client coordinates too.
    const wxRect r = c->win->GetRect();
    return {r.x, r.y, r.x + r.width, r.y + r.height};
  }
  void SetControlRect(int id, const Rect& r) override {
    // Negative sizes become 0, because wx reads a size of -1 as a request for the default and
    // would not shrink the control.
    if (auto* c = Find(id)) c->win->SetSize(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
  }
  void ClientSize(int* width, int* height) const override { m_top->GetClientSize(width, height); }
  void SetWindowRect(const Rect& r) override {
    m_top->SetSize(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
  }
  void SetMinClientSize(int width, int height) override { m_top->SetMinClientSize(wxSize(width, height)); }
  void SetClientWidth(int width) override {
    m_top->SetClientSize(std::max(width, 1), m_top->GetClientSize().y);
    // The panel is sized by hand since the size event that does it is bound for resizable dialogs
    // alone.
    m_panel->SetSize(m_top->GetClientSize());
  }
  void Centre() override { m_top->CentreOnScreen(); }
  void SetLimit(int id, int n) override {
    if (auto* c = Find(id))
      if (auto* t = dynamic_cast<wxTextCtrl*>(c->win)) t->SetMaxLength(std::max(0, n));
  }
  void Flash() override {
    if (m_top) m_top->RequestUserAttention(wxUSER_ATTENTION_INFO);
  }
  void LoadPage(int id, const std::string& address) override {
    if (auto* h = Html(id)) {
      wxLogNull quiet;  // a page that cannot be read shows empty, without a box
      if (!h->LoadPage(W(address))) h->SetPage(wxEmptyString);
    }
  }
  void SetPage(int id, const std::string& html) override {
    if (auto* h = Html(id)) h->SetPage(W(html));
  }
  void EnableMenuItem(int command, bool on) override {
    if (m_menuBar && m_menuBar->FindItem(m_cmdToWx.count(command) ? m_cmdToWx.at(command) : -1))
      m_menuBar->Enable(m_cmdToWx.at(command), on);
  }
  void CheckMenuItem(int command, bool on) override {
    if (!m_menuBar || !m_cmdToWx.count(command)) return;
    wxMenuItem* it = m_menuBar->FindItem(m_cmdToWx.at(command));
    // wx takes a check mark only on items created as checkable; for the others the call has no
    // effect.
    if (it && it->IsCheckable()) it->Check(on);
  }
  bool IsMenuItemEnabled(int command) const override {
    if (!m_menuBar || !m_cmdToWx.count(command)) return false;
    wxMenuItem* it = m_menuBar->FindItem(m_cmdToWx.at(command));
    return it && it->IsEnabled();
  }
  bool IsMenuItemChecked(int command) const override {
    if (!m_menuBar || !m_cmdToWx.count(command)) return false;
    wxMenuItem* it = m_menuBar->FindItem(m_cmdToWx.at(command));
    return it && it->IsCheckable() && it->IsChecked();
  }
  void EnableTopMenu(int position, bool on) override {
    // Positions come from the caller and wx expects a valid one, so an index outside the menu bar
    // is ignored.
    if (m_menuBar && position >= 0 && position < static_cast<int>(m_menuBar->GetMenuCount()))
      m_menuBar->EnableTop(position, on);
  }
  bool IsTopMenuEnabled(int position) const override {
    return m_menuBar && position >= 0 && position < static_cast<int>(m_menuBar->GetMenuCount()) &&
           m_menuBar->IsEnabledTop(position);
  }
  void Command(int id, Notify how) override;
  // The first result wins and later calls change nothing. The window stays up until the loop in
  // RunModal sees Ended, so a handler may go on using the dialog after it has called End.
  void End(int result) override {
    if (onEnd) {
      onEnd(result);
      return;
    }
    if (m_ended) return;
    m_ended = true;
    m_result = result;
    // RunModal may be blocked in an unlimited Dispatch, for example when End came from an event
    // loop task. Without this wake-up it would notice the end only at the next window event.
    wxWakeUpIdle();
  }
  bool Ended() const override { return m_ended; }
  // Called by End instead of ending the dialog (modeless dialogs hide).
  std::function<void(int)> onEnd;

  wxTopLevelWindow* Window() { return m_top; }
  wxWindow* Wx() override { return m_top; }
  std::vector<wxWindow*> Parts() override {
    // The menu bar has a surface apart from the panel's, so a picture has to be put together from
    // both.
    if (m_menuBar) return {m_menuBar, m_panel};
    return {m_panel};
  }
  int Result() const { return m_result; }
  void Init();

 private:
  // What the dialog knows about one addressable control. For lists, data runs parallel to the
  // native entries and its size serves as the entry count, so whatever adds or removes native
  // entries must change data in the same step.
  struct Ctl {
    const ControlTemplate* tmpl;
    wxWindow* win;
    std::vector<int64_t> data;  // list entries' values
    // The value the caller counts from. wx gauges and scroll bars start at 0, so SetPos subtracts
    // low and GetPos adds it back; sliders take the caller's range directly.
    int low = 0;
  };
  // Null for an unknown id. Controls with a negative id are never entered in the map, so they
  // cannot be found either.
  Ctl* Find(int id) {
    auto it = m_ctls.find(id);
    return it == m_ctls.end() ? nullptr : &it->second;
  }
  const Ctl* Find(int id) const {
    auto it = m_ctls.find(id);
    return it == m_ctls.end() ? nullptr : &it->second;
  }
  wxHtmlWindow* Html(int id) {
    Ctl* c = Find(id);
    // Null as well when the id belongs to a control of another kind, which makes LoadPage and
    // SetPage do nothing there.
    return c ? dynamic_cast<wxHtmlWindow*>(c->win) : nullptr;
  }
  void Build(const Resources& res);
  void BuildMenu(wxMenu* into, const std::vector<MenuItem>& items);
  wxWindow* Create(const ControlTemplate& c);
  void Deliver(int id, Notify how);

  WxToolkit& m_tk;
  // Held by reference, and Ctl::tmpl points into its controls, so the template has to outlive the
  // dialog.
  const DialogTemplate& m_tmpl;
  DialogHandler& m_handler;
  wxTopLevelWindow* m_top = nullptr;
  wxPanel* m_panel = nullptr;
  wxMenuBar* m_menuBar = nullptr;
  std::map<int, Ctl> m_ctls;
  // Template command ids and wx menu ids, in both directions. If a command appears twice in the
  // menus, both items deliver it, while enabling and checking reach the item built last.
  std::map<int, int> m_cmdToWx, m_wxToCmd;
  bool m_ended = false;
  // Holds back OnSize until OnInit has run, because creating and sizing the window may already
  // raise size events.
  bool m_initialised = false;
  // A dialog that ends without a result of its own counts as cancelled.
  int m_result = kIdCancel;
};

// Owns the wx library's lifetime and the bridge between the two loops. It is also the handler of
// the descriptor sources that Resync registers. Everything here belongs to the user-interface
// thread, and the EventLoop and Resources are borrowed, so they must outlive it.
class WxToolkit : public Toolkit, public wxEventLoopSourceHandler {
 public:
  WxToolkit(EventLoop& loop, const Resources& res) : m_loop(loop), m_res(res) {}
  ~WxToolkit() override;
  bool Start(int argc, char** argv);

  const char* Name() const override { return "desktop"; }
  const Resources& Res() const override { return m_res; }
  EventLoop& Loop() override { return m_loop; }
  int RunModal(int templateId, DialogHandler& handler) override;
  int RunMain(int templateId, DialogHandler& handler) override { return RunModal(templateId, handler); }
  Dialog* ActiveDialog() override { return m_open.empty() ? nullptr : m_open.back(); }
  int MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) override;
  std::optional<std::filesystem::path> FileDialog(const FileDialogSpec& spec) override;
  void Pump(uint32_t timeoutMs) override;
  void SetBusyCursor(bool busy) override {
    // wx counts nested busy cursors; m_busy keeps this to one begin matched by one end, however
    // often the caller repeats the same state.
    if (busy && !m_busy) wxBeginBusyCursor();
    if (!busy && m_busy) wxEndBusyCursor();
    m_busy = busy;
  }
  bool Screenshot(Dialog& dialog, const std::filesystem::path& file) override;
  std::unique_ptr<Frame> CreateFrame(const FrameSpec& spec, FrameHandler& handler) override;
  std::unique_ptr<ModelessDialog> CreateModeless(int templateId, DialogHandler& handler, Frame* parent) override;
  std::unique_ptr<Cursor> CreateCursor(const RgbaPicture& picture, int hotX, int hotY) override;
  void ScreenSize(int* width, int* height) const override;
  int ScreenDepth() const override;
  int Run() override;

  // After any of our code ran: the event loop's descriptors and next timer
  // may have changed.
  void Resync();
  // Frames register so that dialogs opened over them have them as parent.
  void AddFrame(wxWindow* w) { m_frames.push_back(w); }
  void RemoveFrame(wxWindow* w) { m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), w), m_frames.end()); }

 private:
  // The event loop is served from a one-shot timer. A GLib source does not
  // run again while its callback is on the stack, so each pass arms a fresh
  // timer before it runs the loop's work: modal loops opened by that work
  // keep the event loop alive, however deep they nest.
  class PumpTimer : public wxTimer {
   public:
    explicit PumpTimer(WxToolkit* tk) : m_tk(tk) {}
    void Notify() override { m_tk->OnPumpTimer(); }

   private:
    WxToolkit* m_tk;
  };
  void OnPumpTimer();
  void PumpSoon();
  // Runs what the window system has waiting, when the event loop is pumped
  // by code that does not go through Pump (the game's own waits).
  void ServeWindowSystem();
  // Called while wx is dispatching a descriptor's source, which cannot run again until it returns.
  // The work is therefore handed to the timer, so a modal dialog opened by a loop callback does
  // not block that descriptor.
  void OnReadWaiting() override { PumpSoon(); }
  void OnWriteWaiting() override { PumpSoon(); }
  void OnExceptionWaiting() override { PumpSoon(); }
  // The innermost open dialog or message box, otherwise the most recently created frame that is
  // shown, otherwise none. Hidden frames are passed over, as a dialog should not hang on a window
  // the user cannot see.
  wxWindow* Parent() {
    if (!m_open.empty()) return m_open.back()->Wx();
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
      if ((*it)->IsShown()) return *it;
    return nullptr;
  }

  EventLoop& m_loop;
  const Resources& m_res;
  std::unique_ptr<PumpTimer> m_timer;  // made once the window system runs
  // A pump with no delay is already armed. It stops further requests from piling up and keeps
  // Resync from overwriting the timer with a later deadline.
  bool m_pumpSoon = false;
  // The serve timer armed last. The timer fires once and is replaced at each pass, so the
  // destructor has to cancel this id and no earlier one.
  EventLoop::TimerId m_serveTimer = 0;
  // By descriptor: the events it was registered for and its source, owned here. The events are
  // kept so that Resync can tell when a registration is out of date.
  std::map<int, std::pair<uint32_t, wxEventLoopSource*>> m_sources;
  // Dispatched a step at a time and never run as a whole; it serves whenever wx has no other
  // active loop.
  wxGUIEventLoop* m_mainLoop = nullptr;
  // Innermost last. Modal runs nest strictly, so each one pops the entry it pushed; the pointers
  // refer to objects on the stacks of those runs.
  std::vector<WxOpen*> m_open;
  std::vector<wxWindow*> m_frames;
  bool m_started = false;
  bool m_busy = false;
};

// ----------------------------------------------------------------------------
// Frames.

int KeyCode(int wxKey) {
  if (wxKey >= 'a' && wxKey <= 'z') return wxKey - 'a' + 'A';
  if ((wxKey >= '0' && wxKey <= '9') || (wxKey >= 'A' && wxKey <= 'Z')) return wxKey;
  // Both ranges are contiguous, so F3 gives 0x70 + 2 = 0x72.
  if (wxKey >= WXK_F1 && wxKey <= WXK_F24) return kKeyF1 + (wxKey - WXK_F1);
  // The keypad digits keep codes apart from the top row: keypad 5 gives 0x65, while the other 5
  // gives '5' (0x35).
  if (wxKey >= WXK_NUMPAD0 && wxKey <= WXK_NUMPAD9) return 0x60 + (wxKey - WXK_NUMPAD0);
  switch (wxKey) {
    case WXK_BACK: return kKeyBack;
    case WXK_TAB: return kKeyTab;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return kKeyReturn;
    case WXK_ESCAPE: return kKeyEscape;
    case WXK_SPACE: return kKeySpace;
    case WXK_LEFT: return kKeyLeft;
    case WXK_UP: return kKeyUp;
    case WXK_RIGHT: return kKeyRight;
    case WXK_DOWN: return kKeyDown;
    case WXK_DELETE: return kKeyDelete;
    // The remaining ASCII keys pass as they are. Codes from 128 up are wx's own numbers and would
    // be mistaken for other keys, so they are reported as none.
    default: return wxKey < 128 ? wxKey : 0;
  }
}

uint32_t Mods(const wxKeyboardState& e) {
  return (e.ShiftDown() ? kModShift : 0u) | (e.ControlDown() ? kModCtrl : 0u) | (e.AltDown() ? kModAlt : 0u);
}

// Looks each index up in the frame's colour table and writes three bytes a pixel: pixel 2 fills
// bytes 6, 7 and 8. Width and height must be positive, which WxPresenter::Flush checks beforehand.
wxImage ToImage(const IndexedFrame& f) {
  wxImage img(f.width, f.height, false);
  unsigned char* rgb = img.GetData();
  const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  // The second bound keeps a frame with too few pixels from being read past its end.
  for (size_t i = 0; i < n && i < f.pixels.size(); ++i) {
    const Rgb& c = f.colours[f.pixels[i]];
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
  return img;
}

// Splits 0xAARRGGBB into wx's separate colour and alpha planes: 0x80FF0000 becomes red 255, green
// 0, blue 0 and alpha 128. The loop follows the number of pixels given, so that must not exceed
// width * height.
wxImage ToImage(const RgbaPicture& p) {
  wxImage img(p.width, p.height, false);
  img.InitAlpha();
  unsigned char* rgb = img.GetData();
  unsigned char* alpha = img.GetAlpha();
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    const uint32_t v = p.pixels[i];
    rgb[3 * i] = static_cast<unsigned char>(v >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(v >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(v);
    alpha[i] = static_cast<unsigned char>(v >> 24);
  }
  return img;
}

// The view of a frame: shows the newest presented picture.
class WxView : public wxWindow {
 public:
  // wxWANTS_CHARS lets the view receive keys such as Tab and Enter that wx would otherwise use for
  // moving between controls. The full repaint on resize keeps the black margins right when the
  // window grows.
  explicit WxView(wxWindow* parent)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    // The paint handler covers the whole client area itself, so wx is told not to erase it first;
    // erasing would flicker between frames.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      const wxSize cs = GetClientSize();
      int bw = 0, bh = 0;
      if (m_bitmap.IsOk()) {
        dc.DrawBitmap(m_bitmap, 0, 0, false);
        bw = m_bitmap.GetWidth();
        bh = m_bitmap.GetHeight();
      }
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(*wxBLACK_BRUSH);
      // Two strips fill what the picture leaves free. A 640 x 480 picture in an 800 x 600 view
      // gets 160 x 600 on the right and 640 x 120 below it. Without a picture bw is 0 and the
      // first strip covers the whole view.
      if (cs.x > bw) dc.DrawRectangle(bw, 0, cs.x - bw, cs.y);
      if (cs.y > bh) dc.DrawRectangle(0, bh, std::min(bw, cs.x), cs.y - bh);
    });
    // wx insists on a handler for losing the mouse to another window, and asserts when a window
    // that captures has none. There is nothing to undo here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  }
  void SetPicture(const wxImage& img) {
    m_bitmap = wxBitmap(img);
    Refresh(false);
  }

 private:
  wxBitmap m_bitmap;
};

// Hands frames from any thread to the view on the user-interface thread.
class WxPresenter : public ViewPresenter, public std::enable_shared_from_this<WxPresenter> {
 public:
  explicit WxPresenter(EventLoop& loop) : m_loop(loop) {}
  // The new frame replaces one that has not been shown yet, so a fast producer costs no queue:
  // Flush finds just the newest.
  void Present(IndexedFrame frame) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown = std::move(frame);
    Changed();
  }
  void SetColours(int first, int count, const Rgb* colours) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries outside the table are passed over one by one, without shifting the rest: first = -2
    // and count = 5 set entries 0, 1 and 2 from colours[2], [3] and [4].
    for (int i = 0; i < count; ++i)
      if (first + i >= 0 && first + i < 256) m_shown.colours[first + i] = colours[i];
    Changed();
  }
  // User-interface thread.
  void Attach(WxView* view) { m_view = view; }
  // Runs as a posted task of the event loop. The picture is converted under the lock, because
  // another thread may replace m_shown at any moment, and is handed to the view after the lock is
  // released.
  void Flush() {
    wxImage img;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Cleared before the early return, so that a flush that finds nothing to show does not keep
      // later changes from posting a new one.
      m_posted = false;
      // With no view attached or no frame presented yet, m_dirty stays set, and the change goes
      // out with a later flush.
      if (!m_dirty || !m_view || m_shown.width <= 0 || m_shown.height <= 0) return;
      m_dirty = false;
      img = ToImage(m_shown);
    }
    m_view->SetPicture(img);
  }

 private:
  void Changed() {  // m_mutex held
    m_dirty = true;
    // One task in the queue is enough, since it will pick up whatever m_shown holds by then.
    if (m_posted) return;
    m_posted = true;
    // The task may run after the frame and the last user of the presenter are gone. A weak pointer
    // lets it find that out without keeping the presenter alive.
    std::weak_ptr<WxPresenter> self = weak_from_this();
    m_loop.Post([self] {
      if (auto p = self.lock()) p->Flush();
    });
  }
  EventLoop& m_loop;
  // Guards m_shown, m_dirty and m_posted. m_view is outside it: the user-interface thread alone
  // sets and reads it, in Attach and Flush.
  std::mutex m_mutex;
  IndexedFrame m_shown;
  bool m_dirty = false;
  bool m_posted = false;
  WxView* m_view = nullptr;
};

class WxCursor : public Cursor {
 public:
  // wx reads the hot spot from these two image options when it turns an image into a cursor, so
  // they have to be set before the wxCursor is made.
  WxCursor(const RgbaPicture& p, int hotX, int hotY) : m_w(p.width), m_h(p.height), m_hx(hotX), m_hy(hotY) {
    wxImage img = ToImage(p);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
    cursor = wxCursor(img);
  }
  int Width() const override { return m_w; }
  int Height() const override { return m_h; }
  int HotX() const override { return m_hx; }
  int HotY() const override { return m_hy; }
  // Read by WxFrame::SetCursor. CreateCursor also tests it, because wx reports a failed conversion
  // only through IsOk.
  wxCursor cursor;

 private:
  int m_w, m_h, m_hx, m_hy;
};

// A top-level wxFrame with a view, and a status bar and menus when asked for. Native events are
// translated and passed to the FrameHandler, followed by Resync; repaint requests take a detour
// through the event loop. The wx window is owned by hand: it outlives this object for a moment,
// which is what m_alive is for.
class WxFrame : public Frame {
 public:
  WxFrame(WxToolkit& tk, const FrameSpec& spec, FrameHandler& handler);
  ~WxFrame() override;

  void SetTitle(const std::string& title) override { m_top->SetTitle(W(title)); }
  std::string Title() const override { return U(m_top->GetTitle()); }
  void SetIcon(const RgbaPicture& icon) override {
    if (icon.width <= 0 || icon.height <= 0) return;
    wxIcon i;
    i.CopyFromBitmap(wxBitmap(ToImage(icon)));
    m_top->SetIcon(i);
  }
  void SetStatusText(int pane, const std::string& text) override {
    if (m_status && pane >= 0 && pane < m_status->GetFieldsCount()) m_status->SetStatusText(W(text), pane);
  }
  std::string StatusText(int pane) const override {
    if (!m_status || pane < 0 || pane >= m_status->GetFieldsCount()) return {};
    return U(m_status->GetStatusText(pane));
  }
  int StatusBarHeight() const override { return m_status ? m_status->GetSize().y : 0; }
  void EnableMenuItem(int command, bool on) override {
    if (wxMenuItem* it = Item(command)) it->Enable(on);
  }
  void CheckMenuItem(int command, bool on) override {
    if (wxMenuItem* it = Item(command); it && it->IsCheckable()) it->Check(on);
  }
  bool IsMenuItemEnabled(int command) const override {
    wxMenuItem* it = Item(command);
    return it && it->IsEnabled();
  }
  bool IsMenuItemChecked(int command) const override {
    wxMenuItem* it = Item(command);
    return it && it->IsCheckable() && it->IsChecked();
  }
  void AppendMenu(const std::string& title, const std::vector<MenuItem>& items) override;
  std::vector<std::string> MenuTitles() const override;
  Rect WindowRect() const override {
    const wxRect r = m_top->GetScreenRect();
    return Rect{r.x, r.y, r.x + r.width, r.y + r.height};
  }
  void ClientSize(int* width, int* height) const override {
    // The client area of wx leaves the status bar out, while callers expect it included: 800 x 576
    // with a bar of 24 is reported as 800 x 600.
    const wxSize cs = m_top->GetClientSize();
    *width = cs.x;
    *height = cs.y + StatusBarHeight();
  }
  void CentreOnScreen() override { m_top->CentreOnScreen(); }
  void Show(bool on) override;
  bool IsShown() const override { return m_top->IsShown(); }
  void Maximize() override { m_top->Maximize(true); }
  void Minimize() override { m_top->Iconize(true); }
  void Restore() override {
    // Undoes one state at a time: a window minimised from the maximised state is brought back
    // first, and only another call takes it out of the maximised state.
    if (m_top->IsIconized()) m_top->Iconize(false);
    else m_top->Maximize(false);
  }
  bool IsMinimized() const override { return m_top->IsIconized(); }
  bool IsMaximized() const override { return m_top->IsMaximized(); }
  void SetFocus() override { m_view->SetFocus(); }
  std::shared_ptr<ViewPresenter> Presenter() override { return m_presenter; }
  void InvalidateView() override;
  void CaptureMouse() override {
    // wx keeps a stack of captures and expects each to be released; the test holds it to one, and
    // ReleaseMouse is likewise harmless without a capture.
    if (!m_view->HasCapture()) m_view->CaptureMouse();
  }
  void ReleaseMouse() override {
    if (m_view->HasCapture()) m_view->ReleaseMouse();
  }
  bool HasCapture() const override { return m_view->HasCapture(); }
  void SetCursor(const Cursor* cursor) override {
    // Null, or a cursor that another backend made, falls back to the standard arrow.
    auto* c = dynamic_cast<const WxCursor*>(cursor);
    m_view->SetCursor(c ? c->cursor : *wxSTANDARD_CURSOR);
  }
  void Command(int id) override;
  void Close() override {
    // Asks the handler just as the title bar does. The window does not go away by itself: the
    // owner destroys the Frame.
    m_handler.OnClose(*this);
    m_tk.Resync();
  }
  bool Screenshot(const std::filesystem::path& file) override;
  wxFrame* Top() { return m_top; }

 private:
  wxMenuItem* Item(int command) const {
    // Null when there is no menu bar or the command is not in it; the callers treat that as
    // disabled and unchecked.
    auto it = m_cmdToWx.find(command);
    return (m_menuBar && it != m_cmdToWx.end()) ? m_menuBar->FindItem(it->second) : nullptr;
  }
  void BuildMenu(wxMenu* into, const std::vector<MenuItem>& items);
  void SendSize();
  void Layout();
  bool Alive() const { return *m_alive; }

  WxToolkit& m_tk;
  FrameHandler& m_handler;
  wxFrame* m_top = nullptr;
  WxView* m_view = nullptr;
  wxStatusBar* m_status = nullptr;
  wxMenuBar* m_menuBar = nullptr;
  std::map<int, int> m_cmdToWx, m_wxToCmd;
  std::shared_ptr<WxPresenter> m_presenter;
  // Cleared by the destructor: events that wx still delivers to the window
  // afterwards find nobody.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // Set by the first Show(true), which is the one that asks for a repaint.
  bool m_shownOnce = false;
  // The size and minimised state the handler was last told about; SendSize compares with them to
  // drop repeats.
  wxSize m_lastSize;
  bool m_lastIconized = false;
};

WxFrame::WxFrame(WxToolkit& tk, const FrameSpec& spec, FrameHandler& handler)
    : m_tk(tk), m_handler(handler), m_presenter(std::make_shared<WxPresenter>(tk.Loop())) {
  wxWindow* parent = nullptr;
  if (auto* p = dynamic_cast<WxFrame*>(spec.parent)) parent = p->m_top;
  long style = spec.resizable ? wxDEFAULT_FRAME_STYLE : (wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
  // GTK gives a window the user may not resize its content's natural size, far
  // too small here: this one is resizable in GTK's eyes and held at its size
  // by its size limits (it has no border to drag anyway).
  if (spec.borderless) style = wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxRESIZE_BORDER;
  // wx accepts this style only together with a parent, so it is added after the parent is known.
  if (parent) style |= wxFRAME_FLOAT_ON_PARENT;
  m_top = new wxFrame(parent, wxID_ANY, W(spec.title), wxPoint(spec.rect.left, spec.rect.top),
                      wxSize(spec.rect.Width(), spec.rect.Height()), style);
  if (spec.borderless) {
    const wxSize size(spec.rect.Width(), spec.rect.Height());
    // Equal lower and upper limits pin the window to the size that was asked for.
    m_top->SetMinClientSize(size);
    m_top->SetMaxClientSize(size);
    m_top->SetClientSize(size);
  }
  m_top->SetBackgroundColour(*wxBLACK);
  if (spec.menu) {
    if (const MenuTemplate* m = tk.Res().Menu(spec.menu)) {
      m_menuBar = new wxMenuBar;
      for (const auto& popup : m->popups) {
        auto* menu = new wxMenu;
        BuildMenu(menu, popup.children);
        m_menuBar->Append(menu, Label(popup.text));
      }
      m_top->SetMenuBar(m_menuBar);
    }
  }
  if (!spec.statusPanes.empty()) {
    m_status = m_top->CreateStatusBar(static_cast<int>(spec.statusPanes.size()));
    std::vector<int> widths(spec.statusPanes.begin(), spec.statusPanes.end());
    // wx wants one width for each field, which holds as the bar was created with the same count.
    // Negative widths share the space that the fixed ones leave.
    m_status->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
  }
  // The view has to exist before the presenter is attached and before the size handler is bound,
  // as both use it.
  m_view = new WxView(m_top);
  m_presenter->Attach(m_view);
  m_tk.AddFrame(m_top);

  std::shared_ptr<bool> alive = m_alive;
  m_top->Bind(wxEVT_CLOSE_WINDOW, [this, alive](wxCloseEvent& e) {
    // After the destructor has run, wx's own handling is let through, which closes the window for
    // good.
    if (!*alive) return e.Skip();
    // The close is refused and turned into a question to the handler, because destroying the
    // window here would leave the Frame object without one.
    e.Veto();
    m_handler.OnClose(*this);
    m_tk.Resync();
  });
  m_top->Bind(wxEVT_MENU, [this, alive](wxCommandEvent& e) {
    if (!*alive) return;
    auto it = m_wxToCmd.find(e.GetId());
    // Menu ids that did not come from BuildMenu are not in the map and are ignored.
    if (it != m_wxToCmd.end()) m_handler.OnCommand(*this, it->second);
    m_tk.Resync();
  });
  m_top->Bind(wxEVT_MENU_OPEN, [this, alive](wxMenuEvent& e) {
    e.Skip();
    if (!*alive) return;
    m_handler.OnMenuOpen(*this);
    m_tk.Resync();
  });
  m_top->Bind(wxEVT_SIZE, [this, alive](wxSizeEvent& e) {
    e.Skip();
    if (!*alive) return;
    Layout();
    SendSize();
  });
  m_top->Bind(wxEVT_ICONIZE, [this, alive](wxIconizeEvent& e) {
    e.Skip();
    if (*alive) SendSize();
  });
  m_top->Bind(wxEVT_MAXIMIZE, [this, alive](wxMaximizeEvent& e) {
    e.Skip();
    if (*alive) SendSize();
  });
  // The hook sees a key before the focused child does, so the handler gets keys wherever the focus
  // is in this window. Skip lets the key take its normal way afterwards.
  m_top->Bind(wxEVT_CHAR_HOOK, [this, alive](wxKeyEvent& e) {
    e.Skip();
    if (!*alive) return;
    const int key = KeyCode(e.GetKeyCode());
    if (key) m_handler.OnKey(*this, KeyEvent{key, Mods(e)});
    m_tk.Resync();
  });
  // Builds one handler for each kind of event, so that the bindings below differ just in the kind
  // they report.
  auto mouse = [this, alive](MouseKind kind) {
    return [this, alive, kind](wxMouseEvent& e) {
      e.Skip();
      if (!*alive) return;
      // A press gives the view the keyboard, as a click into a control would.
      if (kind == MouseKind::kLeftDown || kind == MouseKind::kRightDown) m_view->SetFocus();
      MouseEvent m;
      m.kind = kind;
      m.x = e.GetX();
      m.y = e.GetY();
      m.mods = Mods(e);
      m.leftHeld = e.LeftIsDown();
      m_handler.OnMouse(*this, m);
      m_tk.Resync();
    };
  };
  m_view->Bind(wxEVT_LEFT_DOWN, mouse(MouseKind::kLeftDown));
  // wx sends this in place of the second press of a double click. Reported as an ordinary press,
  // it keeps fast clicking from losing every other one.
  m_view->Bind(wxEVT_LEFT_DCLICK, mouse(MouseKind::kLeftDown));
  m_view->Bind(wxEVT_LEFT_UP, mouse(MouseKind::kLeftUp));
  m_view->Bind(wxEVT_RIGHT_DOWN, mouse(MouseKind::kRightDown));
  m_view->Bind(wxEVT_RIGHT_UP, mouse(MouseKind::kRightUp));
  m_view->Bind(wxEVT_MOTION, mouse(MouseKind::kMove));
  Layout();
  // Recorded before the window is shown, so that a size event that brings no new size is not
  // reported to the handler.
  m_lastSize = m_top->GetClientSize();
  if (spec.visible) Show(true);
}

// Callers on other threads may still hold the presenter, so it is detached instead of relied on to
// die here. Destroy may put off deleting the window until wx is idle; the cleared flag covers the
// events that arrive until then.
WxFrame::~WxFrame() {
  *m_alive = false;
  m_presenter->Attach(nullptr);
  m_tk.RemoveFrame(m_top);
  if (m_view->HasCapture()) m_view->ReleaseMouse();
  m_top->Hide();
  m_top->Destroy();
}

// Adds the entries recursively: a separator, a submenu when there are children, otherwise a
// command. Each command gets a fresh wx id, because template numbers could coincide with ids that
// wx gives a meaning of its own, and is entered in both maps.
void WxFrame::BuildMenu(wxMenu* into, const std::vector<MenuItem>& items) {
  for (const auto& it : items) {
    if (it.separator) {
      into->AppendSeparator();
    } else if (!it.children.empty()) {
      auto* sub = new wxMenu;
      BuildMenu(sub, it.children);
      into->AppendSubMenu(sub, Label(it.text));
    } else {
      int wxid = wxWindow::NewControlId();
      m_cmdToWx[it.id] = wxid;
      m_wxToCmd[wxid] = it.id;
      wxMenuItem* mi = into->Append(wxid, Label(it.text), wxEmptyString, it.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
      if (it.checkable) mi->Check(it.checked);
      mi->Enable(!it.grayed);
    }
  }
}

// A frame created without a menu gets its bar here. The new commands go into the same maps as
// those of the template, so they are enabled, checked and delivered alike.
void WxFrame::AppendMenu(const std::string& title, const std::vector<MenuItem>& items) {
  if (!m_menuBar) {
    m_menuBar = new wxMenuBar;
    m_top->SetMenuBar(m_menuBar);
  }
  auto* menu = new wxMenu;
  BuildMenu(menu, items);
  m_menuBar->Append(menu, Label(title));
  m_menuBar->Refresh();
}

std::vector<std::string> WxFrame::MenuTitles() const {
  std::vector<std::string> out;
  if (!m_menuBar) return out;
  // GetMenuLabelText returns the title without its mnemonic marker: "&File" is listed as "File".
  for (size_t i = 0; i < m_menuBar->GetMenuCount(); ++i) out.push_back(U(m_menuBar->GetMenuLabelText(i)));
  return out;
}

void WxFrame::Layout() {
  const wxSize cs = m_top->GetClientSize();
  // The client area already excludes the status bar, so the view takes the whole of it.
  m_view->SetSize(0, 0, cs.x, cs.y);
}

// Size, minimise and maximise events all end here, and one user action can raise several of them.
// Comparing with the last report turns them into one call of OnSize.
void WxFrame::SendSize() {
  const bool iconized = m_top->IsIconized();
  const wxSize cs = m_top->GetClientSize();
  // A minimised window is reported each time, even when nothing differs from the last report.
  if (iconized == m_lastIconized && cs == m_lastSize && !iconized) return;
  m_lastIconized = iconized;
  m_lastSize = cs;
  if (iconized) {
    // A minimised window has no usable client area, so the size is given as 0 x 0 and no repaint
    // is requested.
    m_handler.OnSize(*this, SizeKind::kMinimized, 0, 0);
  } else {
    int w = 0, h = 0;
    ClientSize(&w, &h);
    m_handler.OnSize(*this, m_top->IsMaximized() ? SizeKind::kMaximized : SizeKind::kRestored, w, h);
    InvalidateView();
  }
  m_tk.Resync();
}

void WxFrame::Show(bool on) {
  m_top->Show(on);
  if (on && !m_shownOnce) {
    m_shownOnce = true;
    InvalidateView();
  }
}

// Posts the repaint instead of calling OnPaint, so the handler is never entered from inside its
// own call, nor from the constructor before the caller has the Frame. Resync follows because the
// posted task may need the timer sooner than it was set.
void WxFrame::InvalidateView() {
  std::weak_ptr<bool> alive = m_alive;
  m_tk.Loop().Post([this, alive] {
    // The frame may be destroyed between the request and the task; the weak pointer is then empty
    // or the flag is false, and this is not touched.
    auto a = alive.lock();
    if (a && *a) m_handler.OnPaint(*this);
  });
  m_tk.Resync();
}

void WxFrame::Command(int id) {
  wxMenuItem* mi = Item(id);
  // An unknown command is refused in the same way as a disabled one. No native event is involved:
  // the handler is called directly.
  if (!mi || !mi->IsEnabled()) return;
  m_handler.OnCommand(*this, id);
  m_tk.Resync();
}

// Puts the view and the status bar together from their own surfaces; title bar and menu bar are
// not in the picture. The box is the union of their screen rectangles, so a status bar at (100,
// 680) in a box starting at (100, 200) is drawn at (0, 480).
bool WxFrame::Screenshot(const std::filesystem::path& file) {
  std::vector<wxWindow*> parts = {m_view};
  if (m_status) parts.push_back(m_status);
  wxRect box;
  for (wxWindow* p : parts) {
    // Carries out pending repaints first, or the picture would show stale contents.
    p->Update();
    box = box.IsEmpty() ? p->GetScreenRect() : box.Union(p->GetScreenRect());
  }
  if (box.width <= 0 || box.height <= 0) return false;
  wxBitmap bmp(box.width, box.height, 24);
  {
    // The inner block ends the memory context before the file is written, since a bitmap should
    // not be saved while it is still selected into one.
    wxMemoryDC mem(bmp);
    mem.SetBackground(*wxBLACK_BRUSH);
    mem.Clear();
    for (wxWindow* p : parts) {
      wxWindowDC src(p);
      wxRect r = p->GetScreenRect();
      if (!mem.Blit(r.x - box.x, r.y - box.y, r.width, r.height, &src, 0, 0)) return false;
    }
  }
  return bmp.SaveFile(W(file.string()), wxBITMAP_TYPE_PNG);
}

class WxModeless : public ModelessDialog {
 public:
  WxModeless(WxToolkit& tk, const DialogTemplate& t, DialogHandler& h, const Resources& res, wxWindow* parent)
      : m_dialog(tk, t, h, res, parent) {
    // Set before Init, so that an End called from OnInit already hides the dialog and does not
    // mark it as ended.
    m_dialog.onEnd = [this](int) { SetVisible(false); };
    m_dialog.Init();
  }
  Dialog& Controls() override { return m_dialog; }
  void SetVisible(bool on) override {
    // The owner of this object may outlive the parent window, and with it the native dialog.
    wxTopLevelWindow* w = m_dialog.Window();
    if (!w) return;  // its parent window has taken it down
    w->Show(on);
    if (on) w->Raise();
  }
  bool IsVisible() const override {
    wxTopLevelWindow* w = const_cast<WxDialog&>(m_dialog).Window();
    return w && w->IsShown();
  }

 private:
  WxDialog m_dialog;
};

// ----------------------------------------------------------------------------

WxDialog::WxDialog(WxToolkit& tk, const DialogTemplate& t, DialogHandler& h, const Resources& res, wxWindow* parent)
    : m_tk(tk), m_tmpl(t), m_handler(h) {
  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
  if (t.minimizeBox) style |= wxMINIMIZE_BOX;
  if (t.resizable) style |= wxRESIZE_BORDER;
  // Replaces the whole style, so a dialog without a title bar gets neither the minimise box nor
  // the sizing border set above.
  if (t.noCaption) style = wxBORDER_RAISED;
  // Only a wxFrame can carry a menu bar, so the template's menu decides the window class. Build
  // relies on this same test when it casts m_top.
  if (t.menu) {
    m_top = new wxFrame(parent, wxID_ANY, W(t.caption), wxDefaultPosition, wxDefaultSize, style);
  } else {
    m_top = new wxDialog(parent, wxID_ANY, W(t.caption), wxDefaultPosition, wxDefaultSize, style);
  }
  m_panel = new wxPanel(m_top, wxID_ANY);
  // Set before the controls are made, because they take over the font of their parent on creation.
  m_panel->SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
  // Comes before the client size is set: a menu bar takes room of its own, and the template's size
  // is meant for the area below it.
  Build(res);
  m_top->SetClientSize(PxX(t.w), PxY(t.h));
  m_panel->SetSize(m_top->GetClientSize());
  m_top->CentreOnScreen();

  if (t.resizable) {
    m_top->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      const wxSize cs = m_top->GetClientSize();
      // The panel follows the window even before Init; just the report to the handler waits for
      // it.
      m_panel->SetSize(cs);
      if (m_initialised) {
        m_handler.OnSize(*this, cs.x, cs.y);
        m_tk.Resync();
      }
    });
  }
  // A parent window destroys its child windows with it: from then on this
  // dialog has no window, and its destructor has none to delete.
  m_top->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
    e.Skip();
    // Destroy events of child controls travel up to the window as well; the comparison picks out
    // the window's own.
    if (e.GetEventObject() == m_top) m_top = nullptr;
  });
  m_top->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // Refused so that the window lives until the destructor. The handler decides, by default
    // through Cancel and End.
    e.Veto();
    m_handler.OnClose(*this);
    m_tk.Resync();
  });
  m_top->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      // Escape acts as the Cancel command, not as the close button, so OnClose is not asked. It is
      // not passed on, which keeps wx from treating it a second time.
      Deliver(kIdCancel, Notify::kClicked);
      return;
    }
    const wxChar ch = e.GetUnicodeKey();
    // Printable ASCII only, 32 to 126. Combinations with Ctrl or Alt are shortcuts and no typed
    // text.
    if (ch != WXK_NONE && ch >= 32 && ch < 127 && !e.ControlDown() && !e.AltDown()) {
      // The hook reports the key and not the character, so a letter arrives in upper case: A
      // without Shift is 'A' here and becomes 'a'.
      const int typed = e.ShiftDown() ? ch : std::tolower(ch);
      m_handler.OnChar(*this, typed);
      m_tk.Resync();
    }
    e.Skip();
  });
  if (m_menuBar) {
    m_top->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      auto it = m_wxToCmd.find(e.GetId());
      if (it != m_wxToCmd.end()) Deliver(it->second, Notify::kClicked);
    });
    m_top->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent&) {
      m_handler.OnMenuOpen(*this);
      m_tk.Resync();
    });
  }
}

// Deleting the window raises its destroy event, which clears m_top, so the pointer is copied
// first. It is deleted at once and not through Destroy, because the bound handlers hold this and
// must not run after the dialog is gone.
WxDialog::~WxDialog() {
  if (wxTopLevelWindow* top = m_top) {
    top->Hide();
    delete top;
  }
}

// Separate from the constructor so that the caller can prepare first: RunModal puts the dialog on
// m_open, which makes it the parent of anything OnInit opens, and WxModeless sets onEnd.
void WxDialog::Init() {
  m_handler.OnInit(*this);
  m_initialised = true;
  // Gives the handler one size to lay out from, even if the window is never dragged.
  if (m_tmpl.resizable) {
    const wxSize cs = m_top->GetClientSize();
    m_handler.OnSize(*this, cs.x, cs.y);
  }
  m_tk.Resync();
}

// Works as WxFrame::BuildMenu, on this dialog's maps. The wx ids are new for each dialog, so two
// open dialogs of the same template do not share any.
void WxDialog::BuildMenu(wxMenu* into, const std::vector<MenuItem>& items) {
  for (const auto& it : items) {
    if (it.separator) {
      into->AppendSeparator();
    } else if (!it.children.empty()) {
      auto* sub = new wxMenu;
      BuildMenu(sub, it.children);
      into->AppendSubMenu(sub, Label(it.text));
    } else {
      int wxid = wxWindow::NewControlId();
      m_cmdToWx[it.id] = wxid;
      m_wxToCmd[wxid] = it.id;
      wxMenuItem* mi = into->Append(wxid, Label(it.text), wxEmptyString, it.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
      if (it.checkable) mi->Check(it.checked);
      mi->Enable(!it.grayed);
    }
  }
}

void WxDialog::Build(const Resources& res) {
  if (m_tmpl.menu) {
    if (const MenuTemplate* m = res.Menu(m_tmpl.menu)) {
      m_menuBar = new wxMenuBar;
      for (const auto& popup : m->popups) {
        auto* menu = new wxMenu;
        BuildMenu(menu, popup.children);
        m_menuBar->Append(menu, Label(popup.text));
      }
      static_cast<wxFrame*>(m_top)->SetMenuBar(m_menuBar);
    }
  }
  // Template order matters: a radio button joins the group opened by the last one flagged
  // kFirstOfGroup before it.
  for (const auto& c : m_tmpl.controls) {
    wxWindow* w = Create(c);
    if (!w) continue;
    if (c.flags & kDisabled) w->Enable(false);
    if (c.flags & kHidden) w->Show(false);
    // Controls without an id still appear but cannot be addressed. When two share an id, the later
    // one is the one found.
    if (c.id >= 0) {
      Ctl ctl{&c, w, {}, 0};
      // The initial entries are already in the native control, so they get a value of 0 each to
      // keep data in step with them.
      for (size_t i = 0; i < c.items.size(); ++i) ctl.data.push_back(0);
      m_ctls[c.id] = std::move(ctl);
    }
  }
}

// Makes the native control and binds its events. The handlers capture this and the template id,
// which is valid because the controls die with the window, before the dialog object does. The
// notifications end in Deliver, or call the handler and then Resync.
wxWindow* WxDialog::Create(const ControlTemplate& c) {
  const wxPoint pos(PxX(c.x), PxY(c.y));
  const wxSize size(PxX(c.w), PxY(c.h));
  wxWindow* p = m_panel;
  const int id = c.id;
  wxArrayString items;
  for (const auto& e : c.items) items.Add(W(e));
  switch (c.kind) {
    case ControlKind::kButton:
    case ControlKind::kDefButton: {
      auto* b = new wxButton(p, wxID_ANY, Label(c.text), pos, size);
      // Makes the Enter key press this button, except in an edit that asks for Enter itself.
      if (c.kind == ControlKind::kDefButton) b->SetDefault();
      b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Deliver(id, Notify::kClicked); });
      return b;
    }
    case ControlKind::kLabel:
    case ControlKind::kCenterLabel:
    case ControlKind::kRightLabel: {
      long style = wxST_NO_AUTORESIZE | (c.kind == ControlKind::kCenterLabel ? wxALIGN_CENTRE_HORIZONTAL
                                         : c.kind == ControlKind::kRightLabel ? wxALIGN_RIGHT
                                                                              : wxALIGN_LEFT);
      return new wxStaticText(p, wxID_ANY, Label(c.text), pos, size, style);
    }
    case ControlKind::kEdit: {
      long style = (c.flags & kReadOnly) ? wxTE_READONLY : 0;
      // Without this style Enter goes to the default button and wxEVT_TEXT_ENTER is not sent.
      if (c.flags & kProcessEnter) style |= wxTE_PROCESS_ENTER;
      wxTextCtrl* t;
      // The validator filters what is typed; text set by the program does not pass through it.
      if (c.flags & kDigits) {
        t = new wxTextCtrl(p, wxID_ANY, W(c.text), pos, size, style, wxTextValidator(wxFILTER_DIGITS));
      } else {
        t = new wxTextCtrl(p, wxID_ANY, W(c.text), pos, size, style);
      }
      if (c.limit > 0) t->SetMaxLength(c.limit);
      // Bound after creation, so the template's own text is not reported as a change.
      t->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { Deliver(id, Notify::kChange); });
      if (c.flags & kProcessEnter) t->Bind(wxEVT_TEXT_ENTER, [this, id](wxCommandEvent&) { Deliver(id, Notify::kEnter); });
      return t;
    }
    case ControlKind::kCheck: {
      auto* b = new wxCheckBox(p, wxID_ANY, Label(c.text), pos, size);
      b->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { Deliver(id, Notify::kClicked); });
      return b;
    }
    case ControlKind::kRadio: {
      auto* b = new wxRadioButton(p, wxID_ANY, Label(c.text), pos, size, (c.flags & kFirstOfGroup) ? wxRB_GROUP : 0);
      b->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) { Deliver(id, Notify::kClicked); });
      return b;
    }
    case ControlKind::kGroup:
      return new wxStaticBox(p, wxID_ANY, Label(c.text), pos, size);
    case ControlKind::kListBox: {
      auto* l = new wxListBox(p, wxID_ANY, pos, size, items, (c.flags & kVScroll) ? wxLB_ALWAYS_SB : 0);
      l->Bind(wxEVT_LISTBOX, [this, id, l, noSel = (c.flags & kNoSelection) != 0](wxCommandEvent&) {
        // A list meant just for reading takes the selection back and stays silent about it. A
        // double click is still reported by the binding below.
        if (noSel) {
          l->SetSelection(wxNOT_FOUND);
          return;
        }
        Deliver(id, Notify::kSelChange);
      });
      l->Bind(wxEVT_LISTBOX_DCLICK, [this, id](wxCommandEvent&) { Deliver(id, Notify::kDblClick); });
      return l;
    }
    case ControlKind::kCombo: {
      // The template's height includes the dropped-down list.
      auto* ch = new wxChoice(p, wxID_ANY, pos, wxSize(size.x, -1), items);
      ch->Bind(wxEVT_CHOICE, [this, id](wxCommandEvent&) { Deliver(id, Notify::kSelChange); });
      return ch;
    }
    case ControlKind::kListView: {
      // Report mode with one column and no header makes it look like a plain list; the single
      // empty column carries the text of the entries.
      auto* l = new wxListCtrl(p, wxID_ANY, pos, size, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
      l->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, size.x - 24);
      l->Bind(wxEVT_LIST_ITEM_SELECTED, [this, id](wxListEvent&) { Deliver(id, Notify::kSelChange); });
      l->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, id](wxListEvent&) { Deliver(id, Notify::kDblClick); });
      return l;
    }
    case ControlKind::kProgress:
      return new wxGauge(p, wxID_ANY, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
    case ControlKind::kTrackbar: {
      auto* s = new wxSlider(p, wxID_ANY, 0, 0, 100, pos, size, (c.flags & kVertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
      s->Bind(wxEVT_SLIDER, [this, id](wxCommandEvent&) { Deliver(id, Notify::kChange); });
      return s;
    }
    case ControlKind::kTab: {
      auto* nb = new wxNotebook(p, wxID_ANY, pos, size);
      // The pages are empty panels that supply the tabs; nothing is placed inside them.
      for (const auto& e : c.items) nb->AddPage(new wxPanel(nb), W(e));
      // The controls of a template lie over the tab control, beside it in the
      // dialog: its pages go below them, or the page shown would take their
      // mouse (GTK raises it when it is shown).
      auto lowerPages = [nb] {
        for (size_t i = 0; i < nb->GetPageCount(); ++i) nb->GetPage(i)->Lower();
      };
      nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, id, lowerPages](wxBookCtrlEvent&) {
        lowerPages();
        Deliver(id, Notify::kSelChange);
      });
      nb->Bind(wxEVT_SHOW, [lowerPages](wxShowEvent& e) {
        lowerPages();
        e.Skip();
      });
      return nb;
    }
    case ControlKind::kScrollBar: {
      auto* s = new wxScrollBar(p, wxID_ANY, pos, size, (c.flags & kVertical) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
      // Thumb size 1 in a range of 101 gives positions 0 to 100, the range that gauge and slider
      // start with. SetRange replaces it.
      s->SetScrollbar(0, 1, 101, 1);
      // One report for each move; the position is the handler's to keep or change.
      auto scrolled = [this, id](ScrollAction action) {
        m_handler.OnScroll(*this, id, action, GetPos(id));
        m_tk.Resync();
      };
      s->Bind(wxEVT_SCROLL_LINEUP, [scrolled](wxScrollEvent&) { scrolled(ScrollAction::kLineUp); });
      s->Bind(wxEVT_SCROLL_LINEDOWN, [scrolled](wxScrollEvent&) { scrolled(ScrollAction::kLineDown); });
      s->Bind(wxEVT_SCROLL_PAGEUP, [scrolled](wxScrollEvent&) { scrolled(ScrollAction::kPageUp); });
      s->Bind(wxEVT_SCROLL_PAGEDOWN, [scrolled](wxScrollEvent&) { scrolled(ScrollAction::kPageDown); });
      // A jump to either end counts as moving the thumb, since the handler gets the new position
      // with it. A drag is reported both while it goes on and when it is let go.
      for (auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        s->Bind(type, [scrolled](wxScrollEvent&) { scrolled(ScrollAction::kThumb); });
      return s;
    }
    case ControlKind::kArrows: {
      // Drawn here: the desktop's scroll bars need not show arrows at all.
      auto* panel = new wxPanel(p, wxID_ANY, pos, size, wxBORDER_NONE);
      panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
      panel->Bind(wxEVT_PAINT, [panel](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(panel);
        const wxSize cs = panel->GetClientSize();
        const bool on = panel->IsThisEnabled();
        dc.SetBackground(wxBrush(panel->GetParent()->GetBackgroundColour()));
        dc.Clear();
        const int half = cs.y / 2;
        for (int k = 0; k < 2; ++k) {
          // The lower half takes the odd pixel: a height of 25 gives 12 for the up arrow and 13
          // for the down arrow.
          const int top = k * half, h = k ? cs.y - half : half;
          dc.SetPen(wxPen(wxColour(120, 120, 120)));
          dc.SetBrush(wxBrush(wxColour(236, 236, 236)));
          dc.DrawRectangle(0, top, cs.x, h);
          // Half the width of the triangle, fitted to the smaller side and at least 2. A control
          // 16 wide with a half of 12 has w = min(12, 10) / 2 = 5, y0 = 4 and y1 = 7, so the up
          // arrow runs from (3, 7) and (13, 7) to its tip at (8, 3).
          const int cx = cs.x / 2, w = std::max(2, std::min(cs.x - 4, h - 2) / 2);
          const int y0 = top + h / 2 - w / 2, y1 = y0 + w / 2 + 1;
          wxPoint tri[3];
          if (k == 0) {
            tri[0] = wxPoint(cx - w, y1);
            tri[1] = wxPoint(cx + w, y1);
            tri[2] = wxPoint(cx, y0 - 1);
          } else {
            tri[0] = wxPoint(cx - w, y0);
            tri[1] = wxPoint(cx + w, y0);
            tri[2] = wxPoint(cx, y1 + 1);
          }
          dc.SetPen(*wxTRANSPARENT_PEN);
          dc.SetBrush(wxBrush(on ? wxColour(20, 20, 20) : wxColour(160, 160, 160)));
          dc.DrawPolygon(3, tri);
        }
      });
      panel->Bind(wxEVT_LEFT_DOWN, [this, id, panel](wxMouseEvent& e) {
        Deliver(id, e.GetY() < panel->GetClientSize().y / 2 ? Notify::kLineUp : Notify::kLineDown);
      });
      // The second press of a double click arrives as this event and has to count, or quick
      // clicking would step at half the speed.
      panel->Bind(wxEVT_LEFT_DCLICK, [this, id, panel](wxMouseEvent& e) {
        Deliver(id, e.GetY() < panel->GetClientSize().y / 2 ? Notify::kLineUp : Notify::kLineDown);
      });
      return panel;
    }
    case ControlKind::kIcon:
      // Shows the standard information picture at its own size; the template's text and size are
      // not used.
      return new wxStaticBitmap(p, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX), pos);
    case ControlKind::kHtml:
      // Pages are known by their names' endings: the desktop's type table
      // may call ".htm" another type, and the page would show as plain text.
      wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
      return new wxHtmlWindow(p, wxID_ANY, pos, size, wxHW_SCROLLBAR_AUTO | wxBORDER_SUNKEN);
    case ControlKind::kCustom: {
      auto* panel = new wxPanel(p, wxID_ANY, pos, size, (c.flags & kFlat) ? wxBORDER_NONE : wxBORDER_SUNKEN);
      // The buffered paint context requires this style, and without it the background would be
      // erased before each paint.
      panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
      // The painter lives on this stack frame, and OnPaint gets the client size, which is smaller
      // than the template's when the control has a sunken border.
      panel->Bind(wxEVT_PAINT, [this, id, panel](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(panel);
        WxPainter painter(dc, panel->GetBackgroundColour());
        wxSize cs = panel->GetClientSize();
        m_handler.OnPaint(*this, id, painter, cs.x, cs.y);
      });
      auto mouse = [this, id, panel](wxMouseEvent& e) {
        MouseEvent m;
        m.x = e.GetX();
        m.y = e.GetY();
        m.mods = MouseMods(e);
        m.leftHeld = e.LeftIsDown();
        if (e.LeftDown()) {
          m.kind = MouseKind::kLeftDown;
          // Captured before the handler runs, so that a drag begun in OnMouse receives its moves
          // from outside the control as well.
          if (!panel->HasCapture()) panel->CaptureMouse();
        } else if (e.LeftUp()) {
          m.kind = MouseKind::kLeftUp;
          // Released before the handler runs: it may open a dialog on the release, and that must
          // not happen with the mouse still captured.
          if (panel->HasCapture()) panel->ReleaseMouse();
        } else if (e.RightDown()) {
          m.kind = MouseKind::kRightDown;
        } else if (e.RightUp()) {
          m.kind = MouseKind::kRightUp;
        } else {
          m.kind = MouseKind::kMove;
        }
        m_handler.OnMouse(*this, id, m);
        m_tk.Resync();
      };
      for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
        panel->Bind(type, mouse);
      // A capture taken away (another window grabbed the mouse) ends the drag.
      panel->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this, id](wxMouseCaptureLostEvent&) {
        MouseEvent m;
        m.kind = MouseKind::kLeftUp;
        // The place of the release is unknown, so a point outside the control stands for it.
        m.x = m.y = -1;
        m_handler.OnMouse(*this, id, m);
        m_tk.Resync();
      });
      return panel;
    }
  }
  // Tells Build to skip a kind that the switch does not know.
  return nullptr;
}

// The common way for buttons, notifications and menu commands to reach the handler.
void WxDialog::Deliver(int id, Notify how) {
  m_handler.OnCommand(*this, id, how);
  m_tk.Resync();
}

// Reproduces what a real use would do before the handler hears of it. What the user could not
// reach is refused: a disabled or hidden control, a disabled menu item, or one under a disabled
// top menu. An id that is neither control nor menu item is still passed to the handler.
void WxDialog::Command(int id, Notify how) {
  if (Ctl* c = Find(id)) {
    if (!c->win->IsThisEnabled() || !c->win->IsShown()) return;
    if (how == Notify::kClicked) {
      // A native click changes the control before its event is sent, and handlers read the new
      // state with GetCheck. Setting the value by program sends no event, so the handler is called
      // once, by Deliver.
      if (auto* cb = dynamic_cast<wxCheckBox*>(c->win)) cb->SetValue(!cb->GetValue());
      if (auto* rb = dynamic_cast<wxRadioButton*>(c->win)) rb->SetValue(true);
    }
  } else if (auto it = m_cmdToWx.find(id); it != m_cmdToWx.end() && m_menuBar) {
    wxMenuItem* mi = m_menuBar->FindItem(it->second);
    if (!mi || !mi->IsEnabled()) return;
    // An item can be enabled while the menu of the bar that holds it is not, so the holder is
    // searched for; FindItem looks into submenus too.
    for (size_t i = 0; i < m_menuBar->GetMenuCount(); ++i)
      if (m_menuBar->GetMenu(i)->FindItem(it->second) && !m_menuBar->IsEnabledTop(i)) return;
  }
  Deliver(id, how);
}

void WxDialog::SetText(int id, const std::string& text) {
  if (id == kIdTitle) {
    m_top->SetTitle(W(text));
    return;
  }
  Ctl* c = Find(id);
  if (!c) return;
  if (auto* t = dynamic_cast<wxTextCtrl*>(c->win)) {
    // Skipping equal text leaves the insertion point and selection alone when a handler writes
    // back what was just typed.
    if (U(t->GetValue()) != text) t->ChangeValue(W(text));  // no change notification, as for the program
  } else if (dynamic_cast<wxChoice*>(c->win) || dynamic_cast<wxListBox*>(c->win)) {
  } else if (auto* st = dynamic_cast<wxStaticText*>(c->win)) {
    // SetLabelText shows an & as it is, so data such as file names cannot turn into a mnemonic.
    // Buttons and the rest use SetLabel, where & marks one.
    st->SetLabelText(W(text));
  } else {
    c->win->SetLabel(W(text));
  }
}

std::string WxDialog::GetText(int id) const {
  if (id == kIdTitle) return U(m_top->GetTitle());
  const Ctl* c = Find(id);
  if (!c) return {};
  if (auto* t = dynamic_cast<wxTextCtrl*>(c->win)) return U(t->GetValue());
  if (auto* ch = dynamic_cast<wxChoice*>(c->win)) return U(ch->GetStringSelection());
  // The counterpart of SetLabelText, so a static text reads back as it was set.
  if (auto* st = dynamic_cast<wxStaticText*>(c->win)) return U(st->GetLabelText());
  return U(c->win->GetLabel());
}

void WxDialog::SetCheck(int id, bool on) {
  Ctl* c = Find(id);
  if (!c) return;
  if (auto* cb = dynamic_cast<wxCheckBox*>(c->win)) cb->SetValue(on);
  if (auto* rb = dynamic_cast<wxRadioButton*>(c->win)) {
    // A radio button is cleared by choosing another one of its group; a request to switch it off
    // is ignored.
    if (on) rb->SetValue(true);
  }
}

bool WxDialog::GetCheck(int id) const {
  const Ctl* c = Find(id);
  if (!c) return false;
  if (auto* cb = dynamic_cast<wxCheckBox*>(c->win)) return cb->GetValue();
  if (auto* rb = dynamic_cast<wxRadioButton*>(c->win)) return rb->GetValue();
  return false;
}

void WxDialog::ClearItems(int id) {
  Ctl* c = Find(id);
  if (!c) return;
  // A list view and the box-like lists share no base class with these methods, so both are tried
  // and one at most matches.
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) l->DeleteAllItems();
  if (auto* l = dynamic_cast<wxItemContainer*>(c->win)) l->Clear();
  c->data.clear();
}

// For a sorted list, finds the first entry greater than the text, so equal entries keep the order
// they were added in: "Cat" into Ant, Cat, Dog goes to index 2. The comparison is by bytes, which
// puts "Z" before "a", and it expects the present entries to be in order.
int WxDialog::AddItem(int id, const std::string& text, int64_t data) {
  Ctl* c = Find(id);
  if (!c) return -1;
  int index = static_cast<int>(c->data.size());
  if (c->tmpl->flags & kSorted) {
    index = 0;
    while (index < static_cast<int>(c->data.size()) && !(text < ItemText(id, index))) ++index;
  }
  return InsertItem(id, index, text, data);
}

// An index below 0 or past the end means the end, and the index actually used is returned: -1 with
// three entries gives 3. Other kinds of control return -1.
int WxDialog::InsertItem(int id, int index, const std::string& text, int64_t data) {
  Ctl* c = Find(id);
  if (!c) return -1;
  int n = static_cast<int>(c->data.size());
  if (index < 0 || index > n) index = n;
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) {
    l->InsertItem(index, W(text));
  } else if (auto* ch = dynamic_cast<wxItemContainer*>(c->win)) {
    ch->Insert(W(text), static_cast<unsigned>(index));
  } else {
    return -1;
  }
  // Done after the native insertion, so that a control that takes no entries leaves data
  // untouched.
  c->data.insert(c->data.begin() + index, data);
  return index;
}

std::string WxDialog::ItemText(int id, int index) const {
  const Ctl* c = Find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->data.size())) return {};
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) return U(l->GetItemText(index));
  if (auto* ch = dynamic_cast<wxItemContainer*>(c->win)) return U(ch->GetString(static_cast<unsigned>(index)));
  return {};
}

// Reads the selection from the native control each time, as the user can change it. A tab control
// answers with its page.
int WxDialog::GetSel(int id) const {
  const Ctl* c = Find(id);
  if (!c) return -1;
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win))
    return static_cast<int>(l->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
  if (auto* nb = dynamic_cast<wxNotebook*>(c->win)) return nb->GetSelection();
  if (auto* ch = dynamic_cast<wxItemContainer*>(c->win)) {
    int s = ch->GetSelection();
    return s == wxNOT_FOUND ? -1 : s;
  }
  return -1;
}

void WxDialog::SetSel(int id, int index) {
  Ctl* c = Find(id);
  if (!c) return;
  // An index out of range means no selection in lists. A tab control always shows a page, so there
  // it is ignored.
  const bool valid = index >= 0 && index < static_cast<int>(c->data.size());
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) {
    // Selecting by program is separate from deselecting in a list view, so the old selection is
    // removed first. The search starts at -1, before the first entry, and goes on from each hit.
    for (long i = -1; (i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
      l->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    if (valid) l->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  } else if (auto* nb = dynamic_cast<wxNotebook*>(c->win)) {
    // ChangeSelection switches the page without a page-changed event, so the handler is not called
    // for its own change.
    if (index >= 0 && index < static_cast<int>(nb->GetPageCount())) nb->ChangeSelection(index);
  } else if (auto* ch = dynamic_cast<wxItemContainer*>(c->win)) {
    ch->SetSelection(valid ? index : wxNOT_FOUND);
  }
}

void WxDialog::SetRange(int id, int low, int high) {
  Ctl* c = Find(id);
  if (!c) return;
  // A reversed range shrinks to the single value low, which keeps the differences below from going
  // negative.
  high = std::max(low, high);
  c->low = low;
  if (auto* g = dynamic_cast<wxGauge*>(c->win)) g->SetRange(high - low);
  if (auto* s = dynamic_cast<wxSlider*>(c->win)) s->SetRange(low, high);
  // The range counts positions, hence the + 1: 10 to 20 gives 11 positions, 0 to 10 in wx, and
  // GetPos adds the 10 back. The thumb returns to the low end.
  if (auto* s = dynamic_cast<wxScrollBar*>(c->win)) s->SetScrollbar(0, 1, high - low + 1, 1);
}

void WxDialog::SetPos(int id, int pos) {
  Ctl* c = Find(id);
  if (!c) return;
  // A gauge takes no value beyond its range: with 10 to 20, a position of 25 gives 15, is cut to
  // 10 and reads back as 20.
  if (auto* g = dynamic_cast<wxGauge*>(c->win)) g->SetValue(std::clamp(pos - c->low, 0, g->GetRange()));
  if (auto* s = dynamic_cast<wxSlider*>(c->win)) s->SetValue(pos);
  if (auto* s = dynamic_cast<wxScrollBar*>(c->win)) s->SetThumbPosition(std::max(0, pos - c->low));
  if (dynamic_cast<wxNotebook*>(c->win)) SetSel(id, pos);
}

int WxDialog::GetPos(int id) const {
  const Ctl* c = Find(id);
  if (!c) return 0;
  if (auto* g = dynamic_cast<wxGauge*>(c->win)) return g->GetValue() + c->low;
  if (auto* s = dynamic_cast<wxSlider*>(c->win)) return s->GetValue();
  if (auto* s = dynamic_cast<wxScrollBar*>(c->win)) return s->GetThumbPosition() + c->low;
  if (dynamic_cast<wxNotebook*>(c->win)) return GetSel(id);
  return 0;
}

// ----------------------------------------------------------------------------

class App : public wxApp {
 public:
  bool OnInit() override { return true; }  // the command line is the program's
};

// Goes from the users of wx to wx itself. The serve timer captures this, so it is cancelled before
// anything else; the pump timer and the sources need a living wx library, so they go before
// wxEntryCleanup. The cleanup is skipped when Start did not get as far as wxEntryStart.
WxToolkit::~WxToolkit() {
  if (m_serveTimer) m_loop.CancelTimer(m_serveTimer);
  if (m_timer) m_timer->Stop();
  m_timer.reset();
  for (auto& [fd, s] : m_sources) delete s.second;
  m_sources.clear();
  if (m_busy) wxEndBusyCursor();
  if (m_mainLoop) {
    // The loop is withdrawn as the active one before it is deleted, so that wx keeps no pointer to
    // it.
    wxEventLoopBase::SetActive(nullptr);
    delete m_mainLoop;
  }
  if (m_started) wxEntryCleanup();
}

bool WxToolkit::Start(int argc, char** argv) {
  (void)argc;
  // Installed before wxEntryStart, which would otherwise make an application object of its own. wx
  // deletes it at cleanup.
  wxApp::SetInstance(new App);
  // Only the program name: the window system must not take the program's options.
  static char* args[2] = {nullptr, nullptr};
  static std::string name;
  name = argv && argv[0] ? argv[0] : "tessalt";
  args[0] = name.data();
  int n = 1;
  if (!wxEntryStart(n, args)) return false;
  m_started = true;
  if (!wxTheApp->CallOnInit()) return false;
  // wx's own main loop is never entered. This one is made active instead, so that code asking wx
  // for the current loop finds one, and Pump dispatches it in steps.
  m_mainLoop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(m_mainLoop);
  // Made after wx has started, as a wxTimer needs it. Until then m_timer is null and Resync does
  // nothing.
  m_timer = std::make_unique<PumpTimer>(this);
  m_serveTimer = m_loop.AddTimer(kServeMs, false, [this] { ServeWindowSystem(); });
  Resync();
  return true;
}

void WxToolkit::ServeWindowSystem() {
  // A fresh one-shot timer before anything runs: what the window system
  // dispatches may run for a long time (a game), and the loop does not run a
  // timer again while it is running further up.
  m_serveTimer = m_loop.AddTimer(kServeMs, false, [this] { ServeWindowSystem(); });
  // Inside ShowModal of a message box or file dialog wx has a loop of its own active; that one has
  // to be served, or the box would stand still.
  wxEventLoopBase* l = wxEventLoopBase::GetActive();
  if (!l) l = m_mainLoop;
  // The limit lets the event loop have its turn even when handling events keeps producing new
  // ones. Testing Pending keeps Dispatch from waiting.
  for (int i = 0; i < 100 && l->Pending(); ++i) l->Dispatch();
  // Idle time of the windows: some controls lay out and repaint only then.
  if (wxTheApp) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

void WxToolkit::PumpSoon() {
  if (m_pumpSoon) return;
  m_pumpSoon = true;
  m_timer->StartOnce(0);
}


void WxToolkit::OnPumpTimer() {
  // Cleared first, or Resync would take the expired timer for one still armed and not set a new
  // one.
  m_pumpSoon = false;
  Resync();  // a fresh timer first: see PumpTimer
  m_loop.PumpOnce(0);
  Resync();
}

// Compares the descriptors the loop wants watched with those registered, drops and adds the
// differences, then sets the timer to the next deadline. With nothing changed it costs a
// comparison, so it can follow each handler call.
void WxToolkit::Resync() {
  if (!m_timer) return;
  std::map<int, uint32_t> want;
  for (const auto& e : m_loop.PollSet()) want[e.fd] = e.events;
  for (auto it = m_sources.begin(); it != m_sources.end();) {
    auto w = want.find(it->first);
    // A source's events are fixed when it is created, so one whose events changed is deleted here
    // and made again by the loop below.
    if (w == want.end() || w->second != it->second.first) {
      delete it->second.second;
      it = m_sources.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [fd, events] : want) {
    if (m_sources.count(fd)) continue;
    int flags = wxEVENT_SOURCE_EXCEPTION;
    if (events & EventLoop::kReadable) flags |= wxEVENT_SOURCE_INPUT;
    if (events & EventLoop::kWritable) flags |= wxEVENT_SOURCE_OUTPUT;
    wxEventLoopSource* src = wxEventLoopBase::AddSourceForFD(fd, this, flags);
    // A descriptor that wx refuses is not recorded, so the next Resync tries it again.
    if (src) m_sources[fd] = {events, src};
  }
  // An immediate pump is due and ends with a Resync of its own; setting the deadline now would put
  // it off.
  if (m_pumpSoon) return;
  uint32_t next = m_loop.NextTimeoutMs();
  if (next == kWaitInfinite) {
    m_timer->Stop();
  } else {
    // Capped at 2^30 milliseconds, about 12 days, so that it fits the int of wx. A pass that comes
    // too early just sets the timer again.
    m_timer->StartOnce(static_cast<int>(std::min<uint32_t>(next, 1u << 30)));
  }
}

int WxToolkit::RunModal(int templateId, DialogHandler& handler) {
  const DialogTemplate* t = m_res.Dialog(templateId);
  if (!t) {
    std::fprintf(stderr, "dialog %d: no template\n", templateId);
    return kIdCancel;
  }
  // The parent is determined before the dialog goes on the stack, otherwise it would be its own.
  WxDialog dlg(*this, *t, handler, m_res, Parent());
  m_open.push_back(&dlg);
  dlg.Init();
  int result = kIdCancel;
  // OnInit may already have ended the dialog; it is then never shown.
  if (!dlg.Ended()) {
    // Blocks the program's other windows while this one runs. Leaving the block enables them again
    // while the dialog still exists, so that the focus can go back to them.
    wxWindowDisabler disabler(dlg.Window());
    dlg.Window()->Show();
    dlg.Window()->Raise();
    while (!dlg.Ended()) Pump(kWaitInfinite);
  }
  result = dlg.Result();
  m_open.pop_back();
  return result;
}

std::unique_ptr<Frame> WxToolkit::CreateFrame(const FrameSpec& spec, FrameHandler& handler) {
  auto f = std::make_unique<WxFrame>(*this, spec, handler);
  Resync();
  return f;
}

std::unique_ptr<ModelessDialog> WxToolkit::CreateModeless(int templateId, DialogHandler& handler, Frame* parent) {
  const DialogTemplate* t = m_res.Dialog(templateId);
  if (!t) {
    std::fprintf(stderr, "dialog %d: no template\n", templateId);
    return nullptr;
  }
  wxWindow* p = nullptr;
  if (auto* f = dynamic_cast<WxFrame*>(parent)) p = f->Top();
  // OnInit runs inside this constructor, so the handler must be ready for calls before the caller
  // has the returned object.
  auto d = std::make_unique<WxModeless>(*this, *t, handler, m_res, p);
  Resync();
  return d;
}

std::unique_ptr<Cursor> WxToolkit::CreateCursor(const RgbaPicture& picture, int hotX, int hotY) {
  // The size has to match exactly: ToImage writes as many pixels as it is given into an image of
  // width * height.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return nullptr;
  auto c = std::make_unique<WxCursor>(picture, hotX, hotY);
  if (!c->cursor.IsOk()) return nullptr;
  return c;
}

void WxToolkit::ScreenSize(int* width, int* height) const {
  const wxRect r = wxDisplay(0u).GetGeometry();
  *width = r.width;
  *height = r.height;
}

int WxToolkit::ScreenDepth() const { return wxDisplayDepth(); }

int WxToolkit::Run() {
  while (!m_loop.QuitRequested()) Pump(kWaitInfinite);
  const int code = m_loop.QuitCode();
  // The request is used up, so that a later Run does not return at once.
  m_loop.ClearQuit();
  return code;
}

// Serves the event loop without waiting, then lets the window system do the waiting. The Resync
// between them is what bounds the wait: it arms the timer for the loop's next deadline and watches
// its descriptors, so even an unlimited Dispatch returns when the loop has work.
void WxToolkit::Pump(uint32_t timeoutMs) {
  // Served here too, in case the caller is itself running inside the
  // event loop's timer callback.
  m_loop.PumpOnce(0);
  Resync();
  wxEventLoopBase* l = wxEventLoopBase::GetActive();
  if (!l) l = m_mainLoop;
  if (timeoutMs == 0) {
    // Dispatch waits when nothing is pending, so a pass that must not wait asks first.
    if (l->Pending()) l->Dispatch();
  } else if (timeoutMs == kWaitInfinite) {
    l->Dispatch();
  } else {
    l->DispatchTimeout(timeoutMs);
  }
  // Events queued by wx for later delivery are not window system events and need this separate
  // step.
  if (wxTheApp) wxTheApp->ProcessPendingEvents();
  Resync();
}

int WxToolkit::MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  long style = buttons == Buttons::kYesNo ? wxYES_NO : buttons == Buttons::kOkCancel ? wxOK | wxCANCEL : wxOK;
  switch (icon) {
    case Icon::kInfo: style |= wxICON_INFORMATION; break;
    case Icon::kWarning: style |= wxICON_WARNING; break;
    case Icon::kError: style |= wxICON_ERROR; break;
    case Icon::kQuestion: style |= wxICON_QUESTION; break;
    case Icon::kNone: break;
  }
  // The generic box is an ordinary wx window, which lets WxMessageBox end it by program and
  // Screenshot take its picture.
  wxGenericMessageDialog box(Parent(), W(text), W(caption), style);
  WxMessageBox open(box, text, caption);
  // On the stack while it is shown, so that ActiveDialog reports it. ShowModal runs a loop of wx,
  // during which the pump timer keeps the event loop going.
  m_open.push_back(&open);
  int r = box.ShowModal();
  m_open.pop_back();
  Resync();
  switch (r) {
    case wxID_YES: return kIdYes;
    case wxID_NO: return kIdNo;
    case wxID_CANCEL: return kIdCancel;
    // The box with a single OK button ends here.
    default: return kIdOk;
  }
}

std::optional<std::filesystem::path> WxToolkit::FileDialog(const FileDialogSpec& spec) {
  wxString wildcard;
  // Rebuilds the filter in wx's form, the same pairs without the closing bars: "Maps
  // (*.map)|*.map||" becomes "Maps (*.map)|*.map". Without a usable pair the dialog shows all
  // files.
  for (const auto& [label, pattern] : ParseFilter(spec.filter)) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += W(label) + "|" + W(pattern);
  }
  if (wildcard.empty()) wildcard = "*";
  long style = spec.save ? wxFD_SAVE | (spec.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0)
                         : wxFD_OPEN | (spec.mustExist ? wxFD_FILE_MUST_EXIST : 0);
  std::filesystem::path folder = spec.folder.empty() ? std::filesystem::current_path() : spec.folder;
  // The file dialog is not put on m_open, so ActiveDialog goes on reporting the dialog below it.
  wxFileDialog dlg(Parent(), W(spec.title), W(folder.string()), W(spec.defaultName), wildcard, style);
  int r = dlg.ShowModal();
  Resync();
  if (r != wxID_OK) return std::nullopt;
  return std::filesystem::absolute(WithDefaultExtension(U(dlg.GetPath()), spec.defaultExt));
}

bool WxToolkit::Screenshot(Dialog& dialog, const std::filesystem::path& file) {
  auto* d = dynamic_cast<WxOpen*>(&dialog);
  // Fails for a dialog of another backend and for one whose window is already gone.
  if (!d || !d->Wx()) return false;
  // Each part's own surface (the screen may hold other windows over it),
  // placed as on the screen.
  std::vector<wxWindow*> parts = d->Parts();
  wxRect box;
  for (wxWindow* p : parts) {
    p->Update();
    box = box.IsEmpty() ? p->GetScreenRect() : box.Union(p->GetScreenRect());
  }
  if (box.width <= 0 || box.height <= 0) return false;
  wxBitmap bmp(box.width, box.height, 24);
  {
    // The block takes the bitmap out of the drawing context before it is saved.
    wxMemoryDC mem(bmp);
    mem.SetBackground(*wxWHITE_BRUSH);
    mem.Clear();
    for (wxWindow* p : parts) {
      wxWindowDC src(p);
      wxRect r = p->GetScreenRect();
      if (!mem.Blit(r.x - box.x, r.y - box.y, r.width, r.height, &src, 0, 0)) return false;
    }
  }
  return bmp.SaveFile(W(file.string()), wxBITMAP_TYPE_PNG);
}

}  // namespace

// Returns null when there is no display or wx does not start, which leaves the caller free to
// choose another backend. The display is tested first, so that wx is not started where it cannot
// work.
std::unique_ptr<Toolkit> CreateDesktopToolkit(EventLoop& loop, const Resources& res, int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
  auto tk = std::make_unique<WxToolkit>(loop, res);
  if (!tk->Start(argc, argv)) return nullptr;
  // Registers the image formats; Screenshot needs the PNG one to write its file.
  wxInitAllImageHandlers();
  return tk;
}

}  // namespace plat::ui
