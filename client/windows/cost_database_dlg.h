// The cost table editor ("Cost Database"): a modeless dialog made hidden at
// start-up and shown from the Cheat menu. Its lists and editing come later.
#pragma once
#include <memory>

#include "platform/ui/toolkit.h"

enum : int { kDlgCostDatabase = 133 };

class CCostDatabaseDlg : public plat::ui::DialogHandler {
 public:
  // The client city's cost table (not owned).
  void SetCostTable(void* table) { m_table = table; }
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

 private:
  void* m_table = nullptr;
  std::unique_ptr<plat::ui::ModelessDialog> m_window;
};
