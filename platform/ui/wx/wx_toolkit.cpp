#include "platform/ui/wx/wx_toolkit.h"

#include <wx/artprov.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/valtext.h>
#include <wx/wx.h>
// After wx.h: it needs the message dialog base.
#include <wx/generic/msgdlgg.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/event_loop.h"
#include "platform/wait.h"

namespace plat::ui {

namespace {

// Dialog units of the 8-point dialog font: pixels per 4 horizontal and per 8
// vertical units. A fixed scale keeps every template's proportions.
constexpr int kBaseX = 7;
constexpr int kBaseY = 15;
// How often the window system is served from the event loop when the loop is
// pumped directly (redraws, timers and input of the windows).
constexpr uint32_t kServeMs = 20;
int PxX(int du) { return du * kBaseX / 4; }
int PxY(int du) { return du * kBaseY / 8; }

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Our mnemonics use "&", as wx does; nothing to convert but the text.
wxString Label(const std::string& s) { return W(s); }

class WxToolkit;

class WxPainter : public Painter {
 public:
  WxPainter(wxDC& dc, wxColour bg) : m_dc(dc), m_bg(bg) {
    m_dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Light());
  }
  Rgb Background() const override { return {m_bg.Red(), m_bg.Green(), m_bg.Blue()}; }
  void FillRect(const Rect& r, Rgb c) override {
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
    m_dc.SetTextForeground(*wxBLACK);
    m_dc.DrawText(W(text), x, y);
  }
  int TextHeight(const std::string& text) const override {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(W(text.empty() ? "X" : text), &w, &h);
    return h;
  }

 private:
  wxDC& m_dc;
  wxColour m_bg;
};

// An open window of ours: a template dialog or a message box.
class WxOpen : public Dialog {
 public:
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
  void Command(int id, Notify) override { End(id); }
  void End(int result) override {
    if (m_ended) return;
    int wxid = result == kIdYes ? wxID_YES : result == kIdNo ? wxID_NO : result == kIdCancel ? wxID_CANCEL
             : result == kIdOk ? wxID_OK : 0;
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
  void EnableMenuItem(int command, bool on) override {
    if (m_menuBar && m_menuBar->FindItem(m_cmdToWx.count(command) ? m_cmdToWx.at(command) : -1))
      m_menuBar->Enable(m_cmdToWx.at(command), on);
  }
  void CheckMenuItem(int command, bool on) override {
    if (!m_menuBar || !m_cmdToWx.count(command)) return;
    wxMenuItem* it = m_menuBar->FindItem(m_cmdToWx.at(command));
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
    if (m_menuBar && position >= 0 && position < static_cast<int>(m_menuBar->GetMenuCount()))
      m_menuBar->EnableTop(position, on);
  }
  bool IsTopMenuEnabled(int position) const override {
    return m_menuBar && position >= 0 && position < static_cast<int>(m_menuBar->GetMenuCount()) &&
           m_menuBar->IsEnabledTop(position);
  }
  void Command(int id, Notify how) override;
  void End(int result) override {
    if (m_ended) return;
    m_ended = true;
    m_result = result;
    wxWakeUpIdle();
  }
  bool Ended() const override { return m_ended; }

  wxTopLevelWindow* Window() { return m_top; }
  wxWindow* Wx() override { return m_top; }
  std::vector<wxWindow*> Parts() override {
    if (m_menuBar) return {m_menuBar, m_panel};
    return {m_panel};
  }
  int Result() const { return m_result; }
  void Init();

 private:
  struct Ctl {
    const ControlTemplate* tmpl;
    wxWindow* win;
    std::vector<int64_t> data;  // list entries' values
    int low = 0;
  };
  Ctl* Find(int id) {
    auto it = m_ctls.find(id);
    return it == m_ctls.end() ? nullptr : &it->second;
  }
  const Ctl* Find(int id) const {
    auto it = m_ctls.find(id);
    return it == m_ctls.end() ? nullptr : &it->second;
  }
  void Build(const Resources& res);
  void BuildMenu(wxMenu* into, const std::vector<MenuItem>& items);
  wxWindow* Create(const ControlTemplate& c);
  void Deliver(int id, Notify how);

  WxToolkit& m_tk;
  const DialogTemplate& m_tmpl;
  DialogHandler& m_handler;
  wxTopLevelWindow* m_top = nullptr;
  wxPanel* m_panel = nullptr;
  wxMenuBar* m_menuBar = nullptr;
  std::map<int, Ctl> m_ctls;
  std::map<int, int> m_cmdToWx, m_wxToCmd;
  bool m_ended = false;
  int m_result = kIdCancel;
};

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
    if (busy && !m_busy) wxBeginBusyCursor();
    if (!busy && m_busy) wxEndBusyCursor();
    m_busy = busy;
  }
  bool Screenshot(Dialog& dialog, const std::filesystem::path& file) override;

  // After any of our code ran: the event loop's descriptors and next timer
  // may have changed.
  void Resync();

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
  void OnReadWaiting() override { PumpSoon(); }
  void OnWriteWaiting() override { PumpSoon(); }
  void OnExceptionWaiting() override { PumpSoon(); }
  wxWindow* Parent() { return m_open.empty() ? nullptr : m_open.back()->Wx(); }

  EventLoop& m_loop;
  const Resources& m_res;
  std::unique_ptr<PumpTimer> m_timer;  // made once the window system runs
  bool m_pumpSoon = false;
  EventLoop::TimerId m_serveTimer = 0;
  std::map<int, std::pair<uint32_t, wxEventLoopSource*>> m_sources;
  wxGUIEventLoop* m_mainLoop = nullptr;
  std::vector<WxOpen*> m_open;
  bool m_started = false;
  bool m_busy = false;
};

// ----------------------------------------------------------------------------

WxDialog::WxDialog(WxToolkit& tk, const DialogTemplate& t, DialogHandler& h, const Resources& res, wxWindow* parent)
    : m_tk(tk), m_tmpl(t), m_handler(h) {
  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
  if (t.minimizeBox) style |= wxMINIMIZE_BOX;
  if (t.menu) {
    m_top = new wxFrame(parent, wxID_ANY, W(t.caption), wxDefaultPosition, wxDefaultSize, style);
  } else {
    m_top = new wxDialog(parent, wxID_ANY, W(t.caption), wxDefaultPosition, wxDefaultSize, style);
  }
  m_panel = new wxPanel(m_top, wxID_ANY);
  m_panel->SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
  Build(res);
  m_top->SetClientSize(PxX(t.w), PxY(t.h));
  m_panel->SetSize(m_top->GetClientSize());
  m_top->CentreOnScreen();

  m_top->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    e.Veto();
    m_handler.OnClose(*this);
    m_tk.Resync();
  });
  m_top->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      Deliver(kIdCancel, Notify::kClicked);
      return;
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

WxDialog::~WxDialog() {
  if (m_top) {
    m_top->Hide();
    delete m_top;
  }
}

void WxDialog::Init() {
  m_handler.OnInit(*this);
  m_tk.Resync();
}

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
  for (const auto& c : m_tmpl.controls) {
    wxWindow* w = Create(c);
    if (!w) continue;
    if (c.flags & kDisabled) w->Enable(false);
    if (c.flags & kHidden) w->Show(false);
    if (c.id >= 0) {
      Ctl ctl{&c, w, {}, 0};
      for (size_t i = 0; i < c.items.size(); ++i) ctl.data.push_back(0);
      m_ctls[c.id] = std::move(ctl);
    }
  }
}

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
      wxTextCtrl* t;
      if (c.flags & kDigits) {
        t = new wxTextCtrl(p, wxID_ANY, W(c.text), pos, size, style, wxTextValidator(wxFILTER_DIGITS));
      } else {
        t = new wxTextCtrl(p, wxID_ANY, W(c.text), pos, size, style);
      }
      if (c.limit > 0) t->SetMaxLength(c.limit);
      t->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { Deliver(id, Notify::kChange); });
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
      for (const auto& e : c.items) nb->AddPage(new wxPanel(nb), W(e));
      nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this, id](wxBookCtrlEvent&) { Deliver(id, Notify::kSelChange); });
      return nb;
    }
    case ControlKind::kScrollBar: {
      auto* s = new wxScrollBar(p, wxID_ANY, pos, size, (c.flags & kVertical) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
      s->SetScrollbar(0, 1, 101, 1);
      s->Bind(wxEVT_SCROLL_CHANGED, [this, id](wxScrollEvent&) { Deliver(id, Notify::kChange); });
      s->Bind(wxEVT_SCROLL_THUMBTRACK, [this, id](wxScrollEvent&) { Deliver(id, Notify::kChange); });
      return s;
    }
    case ControlKind::kIcon:
      return new wxStaticBitmap(p, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX), pos);
    case ControlKind::kCustom: {
      auto* panel = new wxPanel(p, wxID_ANY, pos, size, wxBORDER_SUNKEN);
      panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
      panel->Bind(wxEVT_PAINT, [this, id, panel](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(panel);
        WxPainter painter(dc, panel->GetBackgroundColour());
        wxSize cs = panel->GetClientSize();
        m_handler.OnPaint(*this, id, painter, cs.x, cs.y);
      });
      return panel;
    }
  }
  return nullptr;
}

void WxDialog::Deliver(int id, Notify how) {
  m_handler.OnCommand(*this, id, how);
  m_tk.Resync();
}

void WxDialog::Command(int id, Notify how) {
  if (Ctl* c = Find(id)) {
    if (!c->win->IsThisEnabled() || !c->win->IsShown()) return;
    if (how == Notify::kClicked) {
      if (auto* cb = dynamic_cast<wxCheckBox*>(c->win)) cb->SetValue(!cb->GetValue());
      if (auto* rb = dynamic_cast<wxRadioButton*>(c->win)) rb->SetValue(true);
    }
  } else if (auto it = m_cmdToWx.find(id); it != m_cmdToWx.end() && m_menuBar) {
    wxMenuItem* mi = m_menuBar->FindItem(it->second);
    if (!mi || !mi->IsEnabled()) return;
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
    if (U(t->GetValue()) != text) t->ChangeValue(W(text));  // no change notification, as for the program
  } else if (dynamic_cast<wxChoice*>(c->win) || dynamic_cast<wxListBox*>(c->win)) {
  } else if (auto* st = dynamic_cast<wxStaticText*>(c->win)) {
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
  if (auto* st = dynamic_cast<wxStaticText*>(c->win)) return U(st->GetLabelText());
  return U(c->win->GetLabel());
}

void WxDialog::SetCheck(int id, bool on) {
  Ctl* c = Find(id);
  if (!c) return;
  if (auto* cb = dynamic_cast<wxCheckBox*>(c->win)) cb->SetValue(on);
  if (auto* rb = dynamic_cast<wxRadioButton*>(c->win)) {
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
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) l->DeleteAllItems();
  if (auto* l = dynamic_cast<wxItemContainer*>(c->win)) l->Clear();
  c->data.clear();
}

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
  const bool valid = index >= 0 && index < static_cast<int>(c->data.size());
  if (auto* l = dynamic_cast<wxListCtrl*>(c->win)) {
    for (long i = -1; (i = l->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
      l->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    if (valid) l->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  } else if (auto* nb = dynamic_cast<wxNotebook*>(c->win)) {
    if (index >= 0 && index < static_cast<int>(nb->GetPageCount())) nb->ChangeSelection(index);
  } else if (auto* ch = dynamic_cast<wxItemContainer*>(c->win)) {
    ch->SetSelection(valid ? index : wxNOT_FOUND);
  }
}

void WxDialog::SetRange(int id, int low, int high) {
  Ctl* c = Find(id);
  if (!c) return;
  high = std::max(low, high);
  c->low = low;
  if (auto* g = dynamic_cast<wxGauge*>(c->win)) g->SetRange(high - low);
  if (auto* s = dynamic_cast<wxSlider*>(c->win)) s->SetRange(low, high);
  if (auto* s = dynamic_cast<wxScrollBar*>(c->win)) s->SetScrollbar(0, 1, high - low + 1, 1);
}

void WxDialog::SetPos(int id, int pos) {
  Ctl* c = Find(id);
  if (!c) return;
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

WxToolkit::~WxToolkit() {
  if (m_serveTimer) m_loop.CancelTimer(m_serveTimer);
  if (m_timer) m_timer->Stop();
  m_timer.reset();
  for (auto& [fd, s] : m_sources) delete s.second;
  m_sources.clear();
  if (m_busy) wxEndBusyCursor();
  if (m_mainLoop) {
    wxEventLoopBase::SetActive(nullptr);
    delete m_mainLoop;
  }
  if (m_started) wxEntryCleanup();
}

bool WxToolkit::Start(int argc, char** argv) {
  (void)argc;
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
  m_mainLoop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(m_mainLoop);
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
  wxEventLoopBase* l = wxEventLoopBase::GetActive();
  if (!l) l = m_mainLoop;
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
  m_pumpSoon = false;
  Resync();  // a fresh timer first: see PumpTimer
  m_loop.PumpOnce(0);
  Resync();
}

void WxToolkit::Resync() {
  if (!m_timer) return;
  std::map<int, uint32_t> want;
  for (const auto& e : m_loop.PollSet()) want[e.fd] = e.events;
  for (auto it = m_sources.begin(); it != m_sources.end();) {
    auto w = want.find(it->first);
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
    if (src) m_sources[fd] = {events, src};
  }
  if (m_pumpSoon) return;
  uint32_t next = m_loop.NextTimeoutMs();
  if (next == kWaitInfinite) {
    m_timer->Stop();
  } else {
    m_timer->StartOnce(static_cast<int>(std::min<uint32_t>(next, 1u << 30)));
  }
}

int WxToolkit::RunModal(int templateId, DialogHandler& handler) {
  const DialogTemplate* t = m_res.Dialog(templateId);
  if (!t) {
    std::fprintf(stderr, "dialog %d: no template\n", templateId);
    return kIdCancel;
  }
  WxDialog dlg(*this, *t, handler, m_res, Parent());
  m_open.push_back(&dlg);
  dlg.Init();
  int result = kIdCancel;
  if (!dlg.Ended()) {
    wxWindowDisabler disabler(dlg.Window());
    dlg.Window()->Show();
    dlg.Window()->Raise();
    while (!dlg.Ended()) Pump(kWaitInfinite);
  }
  result = dlg.Result();
  m_open.pop_back();
  return result;
}

void WxToolkit::Pump(uint32_t timeoutMs) {
  // Served here too, in case the caller is itself running inside the
  // event loop's timer callback.
  m_loop.PumpOnce(0);
  Resync();
  wxEventLoopBase* l = wxEventLoopBase::GetActive();
  if (!l) l = m_mainLoop;
  if (timeoutMs == 0) {
    if (l->Pending()) l->Dispatch();
  } else if (timeoutMs == kWaitInfinite) {
    l->Dispatch();
  } else {
    l->DispatchTimeout(timeoutMs);
  }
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
  wxGenericMessageDialog box(Parent(), W(text), W(caption), style);
  WxMessageBox open(box, text, caption);
  m_open.push_back(&open);
  int r = box.ShowModal();
  m_open.pop_back();
  Resync();
  switch (r) {
    case wxID_YES: return kIdYes;
    case wxID_NO: return kIdNo;
    case wxID_CANCEL: return kIdCancel;
    default: return kIdOk;
  }
}

std::optional<std::filesystem::path> WxToolkit::FileDialog(const FileDialogSpec& spec) {
  wxString wildcard;
  for (const auto& [label, pattern] : ParseFilter(spec.filter)) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += W(label) + "|" + W(pattern);
  }
  if (wildcard.empty()) wildcard = "*";
  long style = spec.save ? wxFD_SAVE | (spec.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0)
                         : wxFD_OPEN | (spec.mustExist ? wxFD_FILE_MUST_EXIST : 0);
  std::filesystem::path folder = spec.folder.empty() ? std::filesystem::current_path() : spec.folder;
  wxFileDialog dlg(Parent(), W(spec.title), W(folder.string()), W(spec.defaultName), wildcard, style);
  int r = dlg.ShowModal();
  Resync();
  if (r != wxID_OK) return std::nullopt;
  return std::filesystem::absolute(WithDefaultExtension(U(dlg.GetPath()), spec.defaultExt));
}

bool WxToolkit::Screenshot(Dialog& dialog, const std::filesystem::path& file) {
  auto* d = dynamic_cast<WxOpen*>(&dialog);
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

std::unique_ptr<Toolkit> CreateDesktopToolkit(EventLoop& loop, const Resources& res, int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
  auto tk = std::make_unique<WxToolkit>(loop, res);
  if (!tk->Start(argc, argv)) return nullptr;
  wxInitAllImageHandlers();
  return tk;
}

}  // namespace plat::ui
