// The cost table editor ("Cost Database", template 133): a developer's
// dialog, made hidden with the main window and shown from the Cheat menu. It
// lists the 26 commands and the 37 buildings that have costs, shows the cost
// of the one selected, changes it in the client city's live table, and
// writes the whole table as "cost.db" (the layout of the table's resource).
// Only this client's own cost checks see the changes: the server prices
// every command from its own table.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/edit_price.h"
#include "platform/ui/toolkit.h"

enum : int { kDlgCostDatabase = 133 };

namespace costdb {

enum ControlId : int { kCommands = 1052, kBuildings = 1053, kCost = 1014, kApply = 1054, kSave = 1055 };

struct Entry {
  uint32_t key;
  const char* name;
};
extern const std::array<Entry, 26> kCommandEntries;   // key (n, 0), n = 1..26
extern const std::array<Entry, 37> kBuildingEntries;  // key (27, id), in the file's order

// The 252 bytes of "cost.db": the 26 commands' costs in number order, then
// the 37 buildings' in the table's order, little-endian i32 (a key the table
// lacks is written as -1, as the table gives it).
std::string FileBytes(const CostTable& table);
// A cost as typed: a whole number of 0 or more that fits 32 bits, with
// nothing else but blanks around it.
std::optional<int32_t> ParseCost(const std::string& text);

}  // namespace costdb

class CCostDatabaseDlg : public plat::ui::DialogHandler {
 public:
  // Message boxes (the application's); the folder "cost.db" is written to
  // (empty: the current folder).
  using MessageBoxFn = std::function<int(const std::string&, const std::string&, plat::ui::Buttons)>;
  void SetCostTable(CostTable* table) { m_table = table; }
  void SetMessageBox(MessageBoxFn box) { m_box = std::move(box); }
  void SetFolder(std::filesystem::path folder) { m_folder = std::move(folder); }

  // Makes the dialog hidden over its parent; false when it cannot be made.
  bool Create(plat::ui::Toolkit& tk, plat::ui::Frame* parent) {
    m_window = tk.CreateModeless(kDlgCostDatabase, *this, parent);
    return m_window != nullptr;
  }
  void Show(bool on) {
    if (m_window) m_window->SetVisible(on);
  }
  bool IsVisible() const { return m_window && m_window->IsVisible(); }
  void DestroyWindow() { m_window.reset(); }
  bool HasWindow() const { return m_window != nullptr; }
  plat::ui::ModelessDialog* Window() const { return m_window.get(); }

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

 private:
  void ShowCost(plat::ui::Dialog& d, int list, int other);
  void Apply(plat::ui::Dialog& d);
  void Save();
  int Box(const std::string& text, const std::string& caption, plat::ui::Buttons b) {
    return m_box ? m_box(text, caption, b) : plat::ui::kIdNo;
  }

  CostTable* m_table = nullptr;
  MessageBoxFn m_box;
  std::filesystem::path m_folder;
  std::unique_ptr<plat::ui::ModelessDialog> m_window;
};
