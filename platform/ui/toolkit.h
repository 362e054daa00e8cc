// The windowing layer both programs use: modal and modeless dialogs built
// from templates, controls addressed by id, menus whose enable and check rules
// run when they open, message boxes, file dialogs, frame windows with a menu
// bar, a status bar and a view that shows 8-bit pictures, cursors. Two
// backends implement it: the desktop one (platform_ui) and a headless one
// (headless.h) for tests and for a server without a display.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/resources.h"

namespace plat {
class EventLoop;
}

namespace plat::ui {

// Results and ids shared with the templates.
enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
  kIdTitle = 0,  // SetText(kIdTitle, ...) sets the window title
  // The template id an open message box reports as an ActiveDialog; its
  // GetText gives the message, Command(kIdOk etc.) answers it.
  kMessageBoxTemplate = -1,
};

// kLineUp and kLineDown: a press on the up or down arrow of an "arrows"
// control (or of a scroll bar). kEnter: the Enter key in an edit made with
// the "enter" option.
enum class Notify { kClicked, kSelChange, kDblClick, kChange, kLineUp, kLineDown, kEnter };

// What moved a scroll bar: an arrow, a click in the trough beside the thumb
// (a page), or the thumb itself (dragged or put somewhere).
enum class ScrollAction { kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct IndexedFrame;
struct MouseEvent;

// Drawing into a custom control, in pixels from its top-left corner.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual Rgb Background() const = 0;
  virtual void FillRect(const Rect& r, Rgb colour) = 0;
  virtual void Line(int x0, int y0, int x1, int y1) = 0;
  virtual void Text(int x, int y, const std::string& text) = 0;  // transparent background
  virtual int TextHeight(const std::string& text) const = 0;
  // The colour of the text that follows (black at first), and the width the
  // text takes.
  virtual void SetTextColour(Rgb /*colour*/) {}
  virtual int TextWidth(const std::string& text) const { return 6 * static_cast<int>(text.size()); }
  // An 8-bit picture in its own colours with its top-left corner at (x, y).
  // The base form fills one rectangle for each run of a colour along a row.
  virtual void Picture(int x, int y, const IndexedFrame& picture);
};

// A dialog while it is open. Ids are the template's control ids; menu
// commands are addressed by their command ids.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual int TemplateId() const = 0;

  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string GetText(int id) const = 0;
  virtual void Enable(int id, bool on) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void Show(int id, bool on) = 0;
  virtual bool IsShown(int id) const = 0;
  virtual void SetCheck(int id, bool on) = 0;
  virtual bool GetCheck(int id) const = 0;
  virtual void SetFocus(int id) = 0;

  // List boxes, combo boxes and list views. AddItem keeps a sorted list
  // sorted; InsertItem puts the entry at index (-1: at the end) regardless.
  // Each entry carries a value of the caller's.
  virtual void ClearItems(int id) = 0;
  virtual int AddItem(int id, const std::string& text, int64_t data = 0) = 0;
  virtual int InsertItem(int id, int index, const std::string& text, int64_t data = 0) = 0;
  virtual int ItemCount(int id) const = 0;
  virtual std::string ItemText(int id, int index) const = 0;
  virtual int64_t ItemData(int id, int index) const = 0;
  virtual int GetSel(int id) const = 0;  // -1: none
  virtual void SetSel(int id, int index) = 0;

  // Progress bars, trackbars, scroll bars and tab controls.
  virtual void SetRange(int id, int low, int high) = 0;
  virtual void SetPos(int id, int pos) = 0;
  virtual int GetPos(int id) const = 0;

  // Custom controls: asks for a repaint through DialogHandler::OnPaint.
  virtual void Invalidate(int id) = 0;
  // A control's rectangle in pixels of the dialog's client area, and a new
  // place and size for it (a window that sizes its controls to its pictures).
  virtual Rect ControlRect(int /*id*/) const { return {}; }
  virtual void SetControlRect(int /*id*/, const Rect& /*r*/) {}
  // The client area in pixels: the template's size until a resizable dialog
  // is dragged to another.
  virtual void ClientSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
  }
  // The whole window's place on the screen.
  virtual void SetWindowRect(const Rect& /*screen*/) {}
  // A resizable dialog cannot be dragged smaller than this client area.
  virtual void SetMinClientSize(int /*width*/, int /*height*/) {}
  // A new client width (the height and the top-left corner stay); centring
  // on the screen.
  virtual void SetClientWidth(int /*width*/) {}
  virtual void Centre() {}

  // Edits: at most n characters can be typed (0: no limit beyond the template's).
  virtual void SetLimit(int /*id*/, int /*n*/) {}

  // Draws the user's eye to the window once (a refused press).
  virtual void Flash() {}
  // HTML views. LoadPage shows the page at an address ("file://" and a
  // percent-encoded absolute path); SetPage shows a page given as its text.
  // What cannot be read shows an empty page; nothing is reported.
  virtual void LoadPage(int /*id*/, const std::string& /*address*/) {}
  virtual void SetPage(int /*id*/, const std::string& /*html*/) {}

  // Menus of the dialog's menu bar. A top-level menu is addressed by position.
  virtual void EnableMenuItem(int command, bool on) = 0;
  virtual void CheckMenuItem(int command, bool on) = 0;
  virtual bool IsMenuItemEnabled(int command) const = 0;
  virtual bool IsMenuItemChecked(int command) const = 0;
  virtual void EnableTopMenu(int position, bool on) = 0;
  virtual bool IsTopMenuEnabled(int position) const = 0;

  // Runs the handler for a control or menu command as if the user had used it.
  virtual void Command(int id, Notify how = Notify::kClicked) = 0;
  // Ends the modal loop of this dialog with result; runs when control
  // returns to that loop (nested loops above it finish first).
  virtual void End(int result) = 0;
  virtual bool Ended() const = 0;
};

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual void OnInit(Dialog&) {}
  // Buttons, control notifications and menu commands. The default ends the
  // dialog on OK and Cancel.
  virtual void OnCommand(Dialog& d, int id, Notify how) {
    if ((id == kIdOk || id == kIdCancel) && how == Notify::kClicked) d.End(id);
  }
  // The title bar's close button; the default is Cancel.
  virtual void OnClose(Dialog& d) { OnCommand(d, kIdCancel, Notify::kClicked); }
  // A menu of the menu bar is about to open: refresh its states.
  virtual void OnMenuOpen(Dialog&) {}
  virtual void OnPaint(Dialog&, int /*id*/, Painter&, int /*width*/, int /*height*/) {}
  // The mouse over a custom control, in pixels from its top-left corner. A
  // press captures the mouse until the button is let go, so the moves and
  // the release of a drag come here even outside the control.
  virtual void OnMouse(Dialog&, int /*id*/, const MouseEvent&) {}
  // A resizable dialog's client area has a new size (also once after OnInit).
  virtual void OnSize(Dialog&, int /*width*/, int /*height*/) {}
  // A scroll bar was moved; thumb is its position afterwards. The default
  // reports an arrow's press as kLineUp or kLineDown, anything else as a change.
  virtual void OnScroll(Dialog& d, int id, ScrollAction action, int /*thumb*/) {
    OnCommand(d, id, action == ScrollAction::kLineUp     ? Notify::kLineUp
                     : action == ScrollAction::kLineDown ? Notify::kLineDown
                                                         : Notify::kChange);
  }
  // A printable character typed while the dialog has the keyboard; the
  // controls take it as usual afterwards.
  virtual void OnChar(Dialog&, int /*ch*/) {}
};

enum class Buttons { kOk, kOkCancel, kYesNo };
enum class Icon { kNone, kInfo, kWarning, kError, kQuestion };

struct FileDialogSpec {
  bool save = false;
  std::string title;
  std::string defaultExt;   // without the dot
  std::string defaultName;  // file name only
  std::filesystem::path folder;  // empty: the current folder
  // "Name (*.a)|*.a|Other (*.b)|*.b||"
  std::string filter;
  bool mustExist = false;       // open: the file must exist
  bool overwritePrompt = false; // save
};

// --- Frame windows ---------------------------------------------------------

// Keys are the system's virtual key codes: '0'-'9' and 'A'-'Z' as their
// characters, the function keys from kKeyF1 on.
enum : int {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyDelete = 0x2E,
  kKeyF1 = 0x70,  // F2 to F12 follow
};
enum KeyMods : uint32_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

enum class MouseKind { kLeftDown, kLeftUp, kRightDown, kRightUp, kMove };
struct MouseEvent {
  MouseKind kind = MouseKind::kMove;
  int x = 0, y = 0;    // in the view, from its top-left corner
  uint32_t mods = 0;   // KeyMods
  bool leftHeld = false;
};
struct KeyEvent {
  int key = 0;
  uint32_t mods = 0;
};

enum class SizeKind { kRestored, kMinimized, kMaximized };

// An 8-bit picture with its 256-entry colour table, as a view shows it:
// width bytes a row, rows from the top.
struct IndexedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 256> colours{};
};

// A picture with transparency (cursors, icons): 0xAARRGGBB, rows from the top.
struct RgbaPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A mouse cursor made by Toolkit::CreateCursor.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int HotX() const = 0;
  virtual int HotY() const = 0;
};

// Puts frames on a frame window's view. Callable from any thread: the window
// system is served on the user-interface thread, which gets a copy; when
// several frames wait only the newest is shown. The view keeps showing the
// last frame (at its top-left corner, black beyond it) until the next.
class ViewPresenter {
 public:
  virtual ~ViewPresenter() = default;
  virtual void Present(IndexedFrame frame) = 0;
  // Replaces count entries of the shown frame's colour table from first and
  // shows it again: palette animation without a new picture.
  virtual void SetColours(int first, int count, const Rgb* colours) = 0;
};

class Frame;

class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  // Menu commands.
  virtual void OnCommand(Frame&, int /*id*/) {}
  // A menu of the menu bar is about to open: refresh its states.
  virtual void OnMenuOpen(Frame&) {}
  // The title bar's close button (or the window manager's close).
  virtual void OnClose(Frame&) {}
  // The client area's new size (the view with the status bar below it).
  virtual void OnSize(Frame&, SizeKind, int /*width*/, int /*height*/) {}
  // The view must be shown afresh: after InvalidateView, and when the window
  // first shows. Present through the frame's presenter.
  virtual void OnPaint(Frame&) {}
  virtual void OnMouse(Frame&, const MouseEvent&) {}
  virtual void OnKey(Frame&, const KeyEvent&) {}
};

struct FrameSpec {
  std::string title;
  Rect rect;                     // on the screen, the whole window
  int menu = 0;                  // menu template id, 0 none
  std::vector<int> statusPanes;  // widths in pixels, -1 stretches; empty: no status bar
  bool visible = true;
  bool resizable = true;
  bool borderless = false;       // no caption, border or task-bar entry: the view is the whole window
  Frame* parent = nullptr;       // secondary frames stay over their parent
};

// A window of the program's own: title, icon, menu bar, status bar, a view
// that shows 8-bit frames and takes the mouse and the keys.
class Frame {
 public:
  virtual ~Frame() = default;  // destroys the window

  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  virtual void SetIcon(const RgbaPicture& icon) = 0;

  virtual void SetStatusText(int pane, const std::string& text) = 0;
  virtual std::string StatusText(int pane) const = 0;
  virtual int StatusBarHeight() const = 0;

  virtual void EnableMenuItem(int command, bool on) = 0;
  virtual void CheckMenuItem(int command, bool on) = 0;
  virtual bool IsMenuItemEnabled(int command) const = 0;
  virtual bool IsMenuItemChecked(int command) const = 0;
  // A pop-up menu added at the end of the menu bar.
  virtual void AppendMenu(const std::string& title, const std::vector<MenuItem>& items) = 0;
  virtual std::vector<std::string> MenuTitles() const = 0;

  virtual Rect WindowRect() const = 0;
  // The client area: the view with the status bar below it.
  virtual void ClientSize(int* width, int* height) const = 0;
  virtual void CentreOnScreen() = 0;
  virtual void Show(bool on) = 0;
  virtual bool IsShown() const = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual bool IsMinimized() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual void SetFocus() = 0;

  virtual std::shared_ptr<ViewPresenter> Presenter() = 0;
  // Asks for FrameHandler::OnPaint soon (not from inside this call).
  virtual void InvalidateView() = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual bool HasCapture() const = 0;
  // Over the view; null: the standard arrow. The cursor must outlive its use.
  virtual void SetCursor(const Cursor* cursor) = 0;

  // Runs a menu command as if the user chose it; refused when disabled.
  virtual void Command(int id) = 0;
  // As the title bar's close button: FrameHandler::OnClose.
  virtual void Close() = 0;
  // Writes a picture of the window (PNG); false when it cannot.
  virtual bool Screenshot(const std::filesystem::path& file) = 0;
};

// A dialog that stays beside the program's windows; ending it only hides it.
class ModelessDialog {
 public:
  virtual ~ModelessDialog() = default;
  virtual Dialog& Controls() = 0;
  virtual void SetVisible(bool on) = 0;
  virtual bool IsVisible() const = 0;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual const char* Name() const = 0;
  virtual const Resources& Res() const = 0;
  virtual EventLoop& Loop() = 0;

  // Shows the dialog and runs until it ends; the event loop's tasks, timers and
  // descriptors keep running meanwhile, and modal loops nest. Returns the
  // result given to End, or kIdCancel when the template is missing.
  virtual int RunModal(int templateId, DialogHandler& handler) = 0;
  // The program's main window: as RunModal, but the headless backend keeps
  // it open until it is ended instead of taking its default answer.
  virtual int RunMain(int templateId, DialogHandler& handler) = 0;
  // The dialog of the innermost running modal loop (a message box counts), or null.
  virtual Dialog* ActiveDialog() = 0;

  // Returns kIdOk, kIdCancel, kIdYes or kIdNo. Default: the first button.
  virtual int MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                         Icon icon = Icon::kNone) = 0;
  // An absolute path, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> FileDialog(const FileDialogSpec& spec) = 0;

  // One pass of the event loop and of the window system: waits at most
  // timeoutMs for something to do. The game's own waits pump through this.
  virtual void Pump(uint32_t timeoutMs) = 0;

  virtual void SetBusyCursor(bool busy) = 0;

  // Writes a picture of the dialog's window (PNG); false when it cannot.
  virtual bool Screenshot(Dialog& dialog, const std::filesystem::path& file) = 0;

  // Frame windows; null when the window cannot be made.
  virtual std::unique_ptr<Frame> CreateFrame(const FrameSpec& spec, FrameHandler& handler) = 0;
  // A dialog that is created hidden (OnInit runs at once) and lives until
  // the object is destroyed; End hides it.
  virtual std::unique_ptr<ModelessDialog> CreateModeless(int templateId, DialogHandler& handler,
                                                          Frame* parent) = 0;
  // Fully transparent pixels show the screen; null when it cannot be made.
  virtual std::unique_ptr<Cursor> CreateCursor(const RgbaPicture& picture, int hotX, int hotY) = 0;
  virtual void ScreenSize(int* width, int* height) const = 0;
  virtual int ScreenDepth() const = 0;  // bits per pixel

  // Serves the windows and the event loop until the loop's Quit; returns its code.
  virtual int Run() = 0;
};

// The program's toolkit: set once at start-up (null before).
Toolkit* CurrentToolkit();
void SetCurrentToolkit(Toolkit* toolkit);

// The filter string of FileDialogSpec as (label, patterns) pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
// path with defaultExt appended when it has no extension.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& path, const std::string& ext);

}  // namespace plat::ui
