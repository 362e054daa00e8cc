// The windowless backend: dialogs keep their controls' state in memory, modal
// dialogs answer with their default button, message boxes go to stderr and
// answer with their first button. Tests hook in to play the user.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/toolkit.h"

namespace plat::ui {

class HeadlessDialog : public Dialog {
 public:
  HeadlessDialog(const DialogTemplate& tmpl, DialogHandler& handler, const Resources& res);

  int TemplateId() const override { return m_tmpl.id; }
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void Enable(int id, bool on) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool on) override;
  bool IsShown(int id) const override;
  void SetCheck(int id, bool on) override;
  bool GetCheck(int id) const override;
  void SetFocus(int id) override { m_focus = id; }
  void ClearItems(int id) override;
  int AddItem(int id, const std::string& text, int64_t data) override;
  int InsertItem(int id, int index, const std::string& text, int64_t data) override;
  int ItemCount(int id) const override;
  std::string ItemText(int id, int index) const override;
  int64_t ItemData(int id, int index) const override;
  int GetSel(int id) const override;
  void SetSel(int id, int index) override;
  void SetRange(int id, int low, int high) override;
  void SetPos(int id, int pos) override;
  int GetPos(int id) const override;
  void Invalidate(int id) override;
  // At the template's place until moved (the desktop backend's scale).
  Rect ControlRect(int id) const override;
  void SetControlRect(int id, const Rect& r) override;
  void ClientSize(int* width, int* height) const override;
  void SetWindowRect(const Rect& screen) override { m_windowRect = screen; }
  void SetMinClientSize(int width, int height) override;
  // A new client width (the height stays); the dialog centred.
  void SetClientWidth(int width) override { m_clientW = width; }
  void Centre() override { ++m_centred; }
  int Centred() const { return m_centred; }
  void SetLimit(int id, int n) override;
  void Flash() override { ++m_flashes; }
  void LoadPage(int id, const std::string& address) override;
  void SetPage(int id, const std::string& html) override;
  void EnableMenuItem(int command, bool on) override;
  void CheckMenuItem(int command, bool on) override;
  bool IsMenuItemEnabled(int command) const override;
  bool IsMenuItemChecked(int command) const override;
  void EnableTopMenu(int position, bool on) override;
  bool IsTopMenuEnabled(int position) const override;
  // Refused, as for a user, when the control or menu item is disabled.
  void Command(int id, Notify how = Notify::kClicked) override;
  void End(int result) override;
  bool Ended() const override { return m_ended; }

  // What a user does: typing honours the edit's limit and digits-only style.
  void Type(int id, const std::string& text);
  void Select(int id, int index);  // selection change, with its notification
  // Enter in an edit made with the "enter" option.
  void PressEnter(int id);
  // A scroll bar moved as a native one would (a line or a page is one step;
  // kThumb puts it at thumb), then reported.
  void Scroll(int id, ScrollAction action, int thumb = 0);
  // The user drags a resizable dialog to another client size (held to its minimum).
  void Resize(int width, int height);
  // Runs the handler's OnInit, then OnSize for a resizable template.
  void Init();
  const Rect& WindowRect() const { return m_windowRect; }
  void DoubleClick(int id, int index);
  void OpenMenus();  // the menu bar opens: the handler refreshes its rules
  void Close() { m_handler.OnClose(*this); }
  // Characters typed while the dialog has the keyboard.
  void TypeChars(const std::string& text) {
    for (unsigned char ch : text) m_handler.OnChar(*this, ch);
  }
  int Result() const { return m_result; }
  int Focus() const { return m_focus; }
  int Repaints(int id) const;
  int Flashes() const { return m_flashes; }
  // What an HTML view was asked to show, oldest first: an address or a text.
  struct Page {
    std::string address;
    std::string html;
  };
  std::vector<Page> Pages(int id) const;
  // Paints a custom control of the given size through the handler.
  void Paint(int id, Painter& painter, int width, int height) { m_handler.OnPaint(*this, id, painter, width, height); }
  // The mouse over a custom control, in its own pixels; refused, as for a
  // user, while the control is hidden or disabled (a drag's release still comes).
  void Mouse(int id, const MouseEvent& e);
  DialogHandler& Handler() { return m_handler; }
  // Called by End instead of ending the dialog (modeless dialogs hide).
  std::function<void(int result)> onEnd;

 private:
  struct Item {
    std::string text;
    int64_t data;
  };
  struct State {
    const ControlTemplate* tmpl = nullptr;
    std::string text;
    bool enabled = true, shown = true, checked = false;
    std::vector<Item> items;
    int sel = -1;
    int low = 0, high = 100, pos = 0;
    int repaints = 0;
    Rect rect;
    int limit = 0;
    std::vector<Page> pages;
  };
  struct MenuState {
    bool enabled = true, checked = false;
    int top = 0;  // position of its top-level menu
  };
  State* Find(int id);
  const State* Find(int id) const;
  void AddMenu(const std::vector<MenuItem>& items, int top);

  const DialogTemplate& m_tmpl;
  DialogHandler& m_handler;
  std::map<int, State> m_controls;
  std::string m_title;
  std::map<int, MenuState> m_menu;
  std::vector<bool> m_topEnabled;
  bool m_ended = false;
  int m_result = 0;
  int m_focus = 0;
  int m_flashes = 0;
  int m_pressed = 0;  // the custom control a left press went to, 0 none
  int m_clientW = 0, m_clientH = 0;
  int m_minW = 0, m_minH = 0;
  Rect m_windowRect;
  int m_centred = 0;
};

class HeadlessToolkit;

// Keeps what was presented: the newest frame and how many came.
class HeadlessPresenter : public ViewPresenter {
 public:
  void Present(IndexedFrame frame) override;
  void SetColours(int first, int count, const Rgb* colours) override;
  IndexedFrame Last() const;
  int Presents() const;
  int ColourChanges() const;

 private:
  mutable std::mutex m_mutex;
  IndexedFrame m_last;
  int m_presents = 0;
  int m_colourChanges = 0;
};

class HeadlessCursor : public Cursor {
 public:
  HeadlessCursor(RgbaPicture picture, int hotX, int hotY) : picture(std::move(picture)), hotX(hotX), hotY(hotY) {}
  int Width() const override { return picture.width; }
  int Height() const override { return picture.height; }
  int HotX() const override { return hotX; }
  int HotY() const override { return hotY; }
  const RgbaPicture picture;
  const int hotX, hotY;
};

// A frame without a window. Its client area is the window rectangle less a
// caption of kCaption pixels and, with a menu, a menu bar of kMenuBar.
class HeadlessFrame : public Frame {
 public:
  static constexpr int kCaption = 24;  // none when borderless
  static constexpr int kMenuBar = 20;
  static constexpr int kStatusBar = 20;
  HeadlessFrame(HeadlessToolkit& tk, const FrameSpec& spec, FrameHandler& handler);
  ~HeadlessFrame() override;

  void SetTitle(const std::string& title) override { m_title = title; }
  std::string Title() const override { return m_title; }
  void SetIcon(const RgbaPicture& icon) override { m_icon = icon; }
  void SetStatusText(int pane, const std::string& text) override;
  std::string StatusText(int pane) const override;
  int StatusBarHeight() const override { return m_status.empty() ? 0 : kStatusBar; }
  void EnableMenuItem(int command, bool on) override;
  void CheckMenuItem(int command, bool on) override;
  bool IsMenuItemEnabled(int command) const override;
  bool IsMenuItemChecked(int command) const override;
  void AppendMenu(const std::string& title, const std::vector<MenuItem>& items) override;
  std::vector<std::string> MenuTitles() const override { return m_menuTitles; }
  Rect WindowRect() const override { return m_rect; }
  void ClientSize(int* width, int* height) const override;
  void CentreOnScreen() override;
  void Show(bool on) override;
  bool IsShown() const override { return m_shown; }
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  bool IsMinimized() const override { return m_minimized; }
  bool IsMaximized() const override { return m_maximized; }
  void SetFocus() override { m_focused = true; }
  std::shared_ptr<ViewPresenter> Presenter() override { return m_presenter; }
  void InvalidateView() override;
  void CaptureMouse() override { m_capture = true; }
  void ReleaseMouse() override { m_capture = false; }
  bool HasCapture() const override { return m_capture; }
  void SetCursor(const Cursor* cursor) override { m_cursor = cursor; m_cursors.push_back(cursor); }
  void Command(int id) override;
  void Close() override { m_handler.OnClose(*this); }
  bool Screenshot(const std::filesystem::path&) override { return false; }

  // What a user does.
  void Mouse(const MouseEvent& e) { m_handler.OnMouse(*this, e); }
  void Key(int key, uint32_t mods = 0) { m_handler.OnKey(*this, KeyEvent{key, mods}); }
  void OpenMenus() { m_handler.OnMenuOpen(*this); }
  // The user drags the window to another size.
  void Resize(int width, int height);

  HeadlessPresenter& View() { return *m_presenter; }
  const Cursor* CurrentCursor() const { return m_cursor; }
  const std::vector<const Cursor*>& CursorHistory() const { return m_cursors; }
  const RgbaPicture& Icon() const { return m_icon; }
  bool Focused() const { return m_focused; }
  int PaintRequests() const { return m_paintRequests; }
  Frame* Parent() const { return m_parent; }

 private:
  struct MenuState {
    bool enabled = true, checked = false;
  };
  void AddMenu(const std::vector<MenuItem>& items);
  void SendSize(SizeKind kind);

  HeadlessToolkit& m_tk;
  FrameHandler& m_handler;
  std::string m_title;
  RgbaPicture m_icon;
  Rect m_rect, m_restored;
  bool m_hasMenu = false;
  bool m_borderless = false;
  std::vector<std::string> m_status;
  std::map<int, MenuState> m_menu;
  std::vector<std::string> m_menuTitles;
  bool m_shown = false, m_minimized = false, m_maximized = false, m_focused = false, m_capture = false;
  bool m_everShown = false;
  const Cursor* m_cursor = nullptr;
  std::vector<const Cursor*> m_cursors;
  std::shared_ptr<HeadlessPresenter> m_presenter = std::make_shared<HeadlessPresenter>();
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  int m_paintRequests = 0;
  Frame* m_parent = nullptr;
};

class HeadlessModeless : public ModelessDialog {
 public:
  HeadlessModeless(HeadlessToolkit& tk, const DialogTemplate& tmpl, DialogHandler& handler, const Resources& res);
  ~HeadlessModeless() override;
  Dialog& Controls() override { return m_dialog; }
  HeadlessDialog& Headless() { return m_dialog; }
  void SetVisible(bool on) override { m_visible = on; }
  bool IsVisible() const override { return m_visible; }

 private:
  HeadlessToolkit& m_tk;
  HeadlessDialog m_dialog;
  bool m_visible = false;
};

struct MessageRecord {
  std::string text;
  std::string caption;
  Buttons buttons;
  Icon icon;
};

class HeadlessToolkit : public Toolkit {
 public:
  HeadlessToolkit(EventLoop& loop, const Resources& res);
  ~HeadlessToolkit() override;

  const char* Name() const override { return "headless"; }
  const Resources& Res() const override { return m_res; }
  EventLoop& Loop() override { return m_loop; }
  int RunModal(int templateId, DialogHandler& handler) override;
  int RunMain(int templateId, DialogHandler& handler) override;
  Dialog* ActiveDialog() override { return ActiveHeadless(); }
  int MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                 Icon icon = Icon::kNone) override;
  std::optional<std::filesystem::path> FileDialog(const FileDialogSpec& spec) override;
  void Pump(uint32_t timeoutMs) override;
  void SetBusyCursor(bool busy) override { m_busy = busy; }
  bool Screenshot(Dialog&, const std::filesystem::path&) override { return false; }
  std::unique_ptr<Frame> CreateFrame(const FrameSpec& spec, FrameHandler& handler) override;
  std::unique_ptr<ModelessDialog> CreateModeless(int templateId, DialogHandler& handler, Frame* parent) override;
  std::unique_ptr<Cursor> CreateCursor(const RgbaPicture& picture, int hotX, int hotY) override;
  void ScreenSize(int* width, int* height) const override {
    *width = screenWidth;
    *height = screenHeight;
  }
  int ScreenDepth() const override { return screenDepth; }
  int Run() override;

  HeadlessDialog* ActiveHeadless() { return m_open.empty() ? nullptr : m_open.back(); }

  // Test hooks. onModal plays the user of a modal dialog once it is set up;
  // what it leaves open gets the default button, then Cancel.
  std::function<void(HeadlessDialog&)> onModal;
  // The answer to a message box (default: its first button).
  std::function<int(const MessageRecord&)> onMessage;
  // The answer to a file dialog (default: cancelled).
  std::function<std::optional<std::filesystem::path>(const FileDialogSpec&)> onFile;
  // Called once the main window is set up.
  std::function<void(HeadlessDialog&)> onMain;
  bool quiet = false;  // no stderr copy of message boxes

  std::vector<MessageRecord> messages;
  std::vector<FileDialogSpec> fileDialogs;
  std::vector<int> modalsShown;  // template ids in order
  bool busy() const { return m_busy; }

  // The screen the program sees.
  int screenWidth = 1024, screenHeight = 768, screenDepth = 24;
  // Frames and modeless dialogs that exist, oldest first.
  std::vector<HeadlessFrame*> frames;
  std::vector<HeadlessModeless*> modeless;
  // The first frame whose title is this, or null.
  HeadlessFrame* FindFrame(const std::string& title) const;

 private:
  int Run(int templateId, DialogHandler& handler, bool main);
  EventLoop& m_loop;
  const Resources& m_res;
  std::vector<HeadlessDialog*> m_open;
  bool m_busy = false;
};

}  // namespace plat::ui
