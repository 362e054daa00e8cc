// The windowing layer both programs use: modal dialogs built from templates,
// controls addressed by id, menus whose enable and check rules run when they
// open, message boxes, file dialogs, cursors. Two backends implement it: the
// desktop one (platform_ui) and a headless one (headless.h) for tests and for
// a server without a display.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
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

enum class Notify { kClicked, kSelChange, kDblClick, kChange };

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

// Drawing into a custom control, in pixels from its top-left corner.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual Rgb Background() const = 0;
  virtual void FillRect(const Rect& r, Rgb colour) = 0;
  virtual void Line(int x0, int y0, int x1, int y1) = 0;
  virtual void Text(int x, int y, const std::string& text) = 0;  // transparent background
  virtual int TextHeight(const std::string& text) const = 0;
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
};

// The program's toolkit: set once at start-up (null before).
Toolkit* CurrentToolkit();
void SetCurrentToolkit(Toolkit* toolkit);

// The filter string of FileDialogSpec as (label, patterns) pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
// path with defaultExt appended when it has no extension.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& path, const std::string& ext);

}  // namespace plat::ui
