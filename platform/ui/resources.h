// Dialog templates, menus and strings of a program, read from a text file in
// the data folder (the format is described at the top of each .ui file).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace plat::ui {

enum class ControlKind {
  kButton,
  kDefButton,
  kLabel,       // left-aligned static text
  kCenterLabel,
  kRightLabel,
  kEdit,
  kCheck,
  kRadio,
  kGroup,       // group box
  kListBox,
  kCombo,       // drop-down list
  kListView,
  kProgress,
  kTrackbar,
  kTab,
  kScrollBar,
  kIcon,
  kCustom,      // drawn by the dialog's handler
  kArrows,      // an up and a down arrow: Notify::kLineUp and kLineDown
  kHtml,        // shows an HTML page (Dialog::LoadPage, Dialog::SetPage)
};

// Control style flags.
enum ControlFlags : uint32_t {
  kReadOnly = 1u << 0,
  kDigits = 1u << 1,
  kDisabled = 1u << 2,
  kHidden = 1u << 3,
  kSorted = 1u << 4,
  kNotify = 1u << 5,
  kVScroll = 1u << 6,
  kFirstOfGroup = 1u << 7,
  kNoSelection = 1u << 8,
  kVertical = 1u << 9,
  kFlat = 1u << 10,  // custom control without a border
  kProcessEnter = 1u << 11,  // edit: the Enter key is reported (Notify::kEnter), not the default button's
};

struct ControlTemplate {
  ControlKind kind = ControlKind::kLabel;
  int id = -1;  // -1: a control nobody addresses
  std::string text;
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
  uint32_t flags = 0;
  int limit = 0;  // edit: most characters, 0 none
  std::vector<std::string> items;  // combo and list box: initial entries
};

// Dialog units at the fixed scale of the dialog font: pixels per 4
// horizontal and per 8 vertical units, the same for every template.
constexpr int kDialogBaseX = 7;
constexpr int kDialogBaseY = 15;
constexpr int DialogUnitsX(int du) { return du * kDialogBaseX / 4; }
constexpr int DialogUnitsY(int du) { return du * kDialogBaseY / 8; }

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int w = 0, h = 0;  // dialog units
  int menu = 0;      // menu id, 0 none
  bool minimizeBox = false;
  bool noCaption = false;  // no title bar: the caption only names the window
  bool resizable = false;  // a sizing border: the handler lays out its controls (OnSize)
  std::vector<ControlTemplate> controls;
  const ControlTemplate* Control(int id) const;
  // The default push button's id, or 0.
  int DefaultButton() const;
};

struct MenuItem {
  std::string text;
  int id = 0;
  bool separator = false;
  bool grayed = false;
  bool checked = false;
  bool checkable = false;  // shows a check mark when checked
  std::vector<MenuItem> children;  // a popup when not empty
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> popups;  // the menu bar's entries
};

class Resources {
 public:
  // Replaces nothing on failure; error names the file and line.
  bool LoadFile(const std::filesystem::path& path, std::string* error);
  bool LoadText(const std::string& text, const std::string& name, std::string* error);

  const DialogTemplate* Dialog(int id) const;
  const MenuTemplate* Menu(int id) const;
  // Empty when the table has no such string.
  std::string String(int id) const;
  // The strings first .. first + count - 1 (missing ones empty).
  std::vector<std::string> Strings(int first, int count) const;

 private:
  std::map<int, DialogTemplate> m_dialogs;
  std::map<int, MenuTemplate> m_menus;
  std::map<int, std::string> m_strings;
};

// Removes the & markers of keyboard mnemonics ("&&" stays as "&").
std::string StripMnemonic(const std::string& text);

}  // namespace plat::ui
