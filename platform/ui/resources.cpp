/*
 * Parses a line-based text description of dialogs, menus and string tables into templates that
 * callers look up by number. LoadText cuts each line into words and feeds them to a Parser, whose
 * current block decides how the words are read. Results gather in the Parser and reach the
 * Resources maps only after the whole text has parsed, so a failed load changes nothing. Loads add
 * up: a later text replaces entries that have the same id. The lookups answer an unknown id with
 * null or an empty string.
 */
#include "platform/ui/resources.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace plat::ui {

namespace {

// Splits a line into words; a double-quoted part (with \" \\ \n \t) belongs to
// the word it touches, so  item="A b"  is the one word  item=A b .
bool Tokenize(const std::string& line, std::vector<std::string>& out, std::string& why) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // A # starts a comment only where a word would begin; inside a word, as in a#b, it is an
    // ordinary character.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      ++i;
      bool closed = false;
      // The quoted part must close on its own line, since only one line is in hand; a line break
      // inside a text is written \n.
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          char e = line[i++];
          // Any escaped character other than n and t stands for itself, which covers \" and \\.
          word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          word += c;
        }
      }
      if (!closed) {
        why = "unterminated quote";
        return false;
      }
    }
    // Pushed even when empty, so a bare "" still counts as a word and the fields after it keep
    // their positions.
    out.push_back(std::move(word));
  }
  return true;
}

// The whole word must be a decimal number: "-5" passes, while "", "+5" and "12x" fail, as does a
// value too large for int. On false v may still have been written ("12x" leaves 12), so callers
// must go by the result.
bool ToInt(const std::string& s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

const std::map<std::string, ControlKind>& Kinds() {
  static const std::map<std::string, ControlKind> kinds = {
      {"button", ControlKind::kButton},     {"defbutton", ControlKind::kDefButton},
      {"label", ControlKind::kLabel},       {"clabel", ControlKind::kCenterLabel},
      {"rlabel", ControlKind::kRightLabel}, {"edit", ControlKind::kEdit},
      {"check", ControlKind::kCheck},       {"radio", ControlKind::kRadio},
      {"group", ControlKind::kGroup},       {"listbox", ControlKind::kListBox},
      {"combo", ControlKind::kCombo},       {"listview", ControlKind::kListView},
      {"progress", ControlKind::kProgress}, {"trackbar", ControlKind::kTrackbar},
      {"tab", ControlKind::kTab},           {"scrollbar", ControlKind::kScrollBar},
      {"icon", ControlKind::kIcon},         {"custom", ControlKind::kCustom},
      {"arrows", ControlKind::kArrows},
      {"html", ControlKind::kHtml},
  };
  return kinds;
}

// "group" is also a control kind. The position tells them apart: as the first word of a line it is
// the kind, among the options it is this flag.
const std::map<std::string, uint32_t>& Flags() {
  static const std::map<std::string, uint32_t> flags = {
      {"readonly", kReadOnly}, {"digits", kDigits},   {"disabled", kDisabled},
      {"hidden", kHidden},     {"sorted", kSorted},   {"notify", kNotify},
      {"vscroll", kVScroll},   {"group", kFirstOfGroup}, {"nosel", kNoSelection},
      {"vertical", kVertical}, {"flat", kFlat},     {"enter", kProcessEnter},
  };
  return flags;
}

// Holds everything read from one text until LoadText takes it over. dialog and menu are the entry
// being built; they move into the maps when their closing "end" arrives.
struct Parser {
  std::map<int, DialogTemplate> dialogs;
  std::map<int, MenuTemplate> menus;
  std::map<int, std::string> strings;

  enum class Block { kTop, kStrings, kDialog, kMenu };
  Block block = Block::kTop;
  DialogTemplate dialog;
  MenuTemplate menu;
  // The back is the list that receives the next entry. The pointers stay valid because only the
  // innermost list grows: a parent list can reallocate only after its open child has been popped.
  std::vector<std::vector<MenuItem>*> menuStack;  // where items go

  // Takes the words of one line and returns false with why set when they don't fit the current
  // block. Blank and comment lines arrive as no words and are accepted in every block.
  bool Line(const std::vector<std::string>& t, std::string& why) {
    if (t.empty()) return true;
    const std::string& head = t[0];
    int v = 0;
    switch (block) {
      case Block::kTop:
        if (head == "strings" && t.size() == 1) {
          block = Block::kStrings;
          return true;
        }
        if (head == "dialog") return BeginDialog(t, why);
        if (head == "menu" && t.size() == 2 && ToInt(t[1], v)) {
          menu = MenuTemplate{};
          menu.id = v;
          menuStack = {&menu.popups};
          block = Block::kMenu;
          return true;
        }
        why = "expected strings, dialog or menu";
        return false;
      case Block::kStrings:
        if (head == "end" && t.size() == 1) {
          block = Block::kTop;
          return true;
        }
        // "end" was tested first, as it is not a number. An id given twice in the text keeps the
        // later string.
        if (t.size() != 2 || !ToInt(head, v)) {
          why = "expected: ID \"text\"";
          return false;
        }
        strings[v] = t[1];
        return true;
      case Block::kDialog:
        if (head == "end" && t.size() == 1) {
          int id = dialog.id;
          dialogs[id] = std::move(dialog);
          block = Block::kTop;
          return true;
        }
        return ControlLine(t, why);
      case Block::kMenu:
        return MenuLine(t, why);
    }
    return false;
  }

  bool BeginDialog(const std::vector<std::string>& t, std::string& why) {
    // dialog ID "caption" W H [menu=ID] [minimize] [nocaption] [resizable]
    dialog = DialogTemplate{};
    if (t.size() < 5 || !ToInt(t[1], dialog.id) || !ToInt(t[3], dialog.w) || !ToInt(t[4], dialog.h) ||
        dialog.w <= 0 || dialog.h <= 0) {
      why = "expected: dialog ID \"caption\" W H [menu=ID] [minimize] [nocaption] [resizable]";
      return false;
    }
    dialog.caption = t[2];
    // An option with a value counts only if its number parses, and ToInt stores it straight into
    // the template, hence the empty branch. "menu=12" sets menu to 12; "menu=x" falls through to
    // the unknown option error.
    for (size_t i = 5; i < t.size(); ++i) {
      if (t[i] == "minimize") {
        dialog.minimizeBox = true;
      } else if (t[i] == "nocaption") {
        dialog.noCaption = true;
      } else if (t[i] == "resizable") {
        dialog.resizable = true;
      } else if (t[i].rfind("menu=", 0) == 0 && ToInt(t[i].substr(5), dialog.menu)) {
      } else {
        why = "unknown dialog option " + t[i];
        return false;
      }
    }
    block = Block::kDialog;
    return true;
  }

  bool ControlLine(const std::vector<std::string>& t, std::string& why) {
    // KIND ID "text" X Y W H [flags] [limit=N] [item="entry"]...
    ControlTemplate c;
    auto kind = Kinds().find(t[0]);
    if (kind == Kinds().end() || t.size() < 7 || !ToInt(t[1], c.id) || !ToInt(t[3], c.x) ||
        !ToInt(t[4], c.y) || !ToInt(t[5], c.w) || !ToInt(t[6], c.h) || c.w < 0 || c.h < 0) {
      why = "expected: KIND ID \"text\" X Y W H [options]";
      return false;
    }
    c.kind = kind->second;
    c.text = t[2];
    // Flags combine by or, and each item= adds one entry in the order written. A limit that is
    // malformed or negative ends up as an unknown option.
    for (size_t i = 7; i < t.size(); ++i) {
      const std::string& o = t[i];
      auto f = Flags().find(o);
      if (f != Flags().end()) {
        c.flags |= f->second;
      } else if (o.rfind("limit=", 0) == 0 && ToInt(o.substr(6), c.limit) && c.limit >= 0) {
      } else if (o.rfind("item=", 0) == 0) {
        c.items.push_back(o.substr(5));
      } else {
        why = "unknown control option " + o;
        return false;
      }
    }
    // Ids from 0 up must be unique within a dialog because Control finds a control by id. Negative
    // ids may repeat, which suits controls that nobody looks up.
    if (c.id >= 0 && dialog.Control(c.id)) {
      why = "control id used twice";
      return false;
    }
    dialog.controls.push_back(std::move(c));
    return true;
  }

  bool MenuLine(const std::vector<std::string>& t, std::string& why) {
    const std::string& head = t[0];
    if (head == "end" && t.size() == 1) {
      // Each "end" closes one level, and the one that empties the stack closes the menu itself.
      // For menu 5 with one popup the depth goes 1, 2 at "popup", 1 at its "end", then 0, where
      // the menu is stored under 5.
      menuStack.pop_back();
      if (menuStack.empty()) {
        int id = menu.id;
        menus[id] = std::move(menu);
        block = Block::kTop;
      }
      return true;
    }
    if (head == "popup" && t.size() == 2) {
      MenuItem popup;
      popup.text = t[1];
      menuStack.back()->push_back(std::move(popup));
      // Taken after the push_back, since the address must be that of the popup inside the list and
      // not of the local copy.
      menuStack.push_back(&menuStack.back()->back().children);
      return true;
    }
    // Depth 1 is the menu bar, which takes popups only; items and separators need at least one
    // open popup. Popups were handled above and may nest.
    if (menuStack.size() < 2) {
      why = "menu items belong in a popup";
      return false;
    }
    if (head == "separator" && t.size() == 1) {
      MenuItem sep;
      sep.separator = true;
      menuStack.back()->push_back(sep);
      return true;
    }
    MenuItem item;
    if (head != "item" || t.size() < 3 || !ToInt(t[1], item.id) || item.id <= 0) {
      why = "expected: item ID \"text\" [grayed] [check] [checked]";
      return false;
    }
    item.text = t[2];
    for (size_t i = 3; i < t.size(); ++i) {
      if (t[i] == "grayed") {
        item.grayed = true;
      } else if (t[i] == "checked") {
        // An item that starts checked is also checkable, so "checked" needs no "check" beside it.
        item.checked = item.checkable = true;
      } else if (t[i] == "check") {
        item.checkable = true;
      } else {
        why = "unknown menu option " + t[i];
        return false;
      }
    }
    menuStack.back()->push_back(std::move(item));
    return true;
  }
};

}  // namespace

// The result points into controls, so adding to that list can invalidate it.
const ControlTemplate* DialogTemplate::Control(int cid) const {
  for (const auto& c : controls)
    if (c.id == cid) return &c;
  return nullptr;
}

// The first default button in template order wins; 0 means there is none.
int DialogTemplate::DefaultButton() const {
  for (const auto& c : controls)
    if (c.kind == ControlKind::kDefButton) return c.id;
  return 0;
}

// Read in binary, so line ends arrive unconverted; Tokenize skips a carriage return as white
// space. error may be null.
bool Resources::LoadFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path.string() + ": cannot be opened";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadText(ss.str(), path.string(), error);
}

// Stops at the first bad line and reports it as name:line: reason, for example "ui.txt:12:
// unterminated quote". Lines count from 1, blank and comment lines included.
bool Resources::LoadText(const std::string& text, const std::string& name, std::string* error) {
  Parser p;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::vector<std::string> tokens;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!Tokenize(line, tokens, why) || !p.Line(tokens, why)) {
      if (error) *error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  // The text ran out inside a block. This is checked before the merge below, so an unfinished
  // entry is never published.
  if (p.block != Parser::Block::kTop) {
    if (error) *error = name + ": missing end";
    return false;
  }
  for (auto& [id, d] : p.dialogs) m_dialogs[id] = std::move(d);
  for (auto& [id, m] : p.menus) m_menus[id] = std::move(m);
  for (auto& [id, s] : p.strings) m_strings[id] = std::move(s);
  return true;
}

const DialogTemplate* Resources::Dialog(int id) const {
  auto it = m_dialogs.find(id);
  return it == m_dialogs.end() ? nullptr : &it->second;
}

const MenuTemplate* Resources::Menu(int id) const {
  auto it = m_menus.find(id);
  return it == m_menus.end() ? nullptr : &it->second;
}

std::string Resources::String(int id) const {
  auto it = m_strings.find(id);
  return it == m_strings.end() ? std::string() : it->second;
}

// The result has one entry per id, so positions match ids even across gaps: first 100 and count 3
// give 100, 101 and 102, with an empty string for an unknown one.
std::vector<std::string> Resources::Strings(int first, int count) const {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(String(first + i));
  return out;
}

// Removes the & that marks a shortcut letter and turns && into a single &: "Save && E&xit" becomes
// "Save & Exit". A lone & at the end is dropped.
std::string StripMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace plat::ui
