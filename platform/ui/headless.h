// The windowless backend: dialogs keep their controls' state in memory, modal
// dialogs answer with their default button, message boxes go to stderr and
// answer with their first button. Tests hook in to play the user.
#pragma once
#include <map>
#include <memory>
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
  void DoubleClick(int id, int index);
  void OpenMenus();  // the menu bar opens: the handler refreshes its rules
  void Close() { m_handler.OnClose(*this); }
  int Result() const { return m_result; }
  int Focus() const { return m_focus; }
  int Repaints(int id) const;
  // Paints a custom control of the given size through the handler.
  void Paint(int id, Painter& painter, int width, int height) { m_handler.OnPaint(*this, id, painter, width, height); }
  DialogHandler& Handler() { return m_handler; }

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

 private:
  int Run(int templateId, DialogHandler& handler, bool main);
  EventLoop& m_loop;
  const Resources& m_res;
  std::vector<HeadlessDialog*> m_open;
  bool m_busy = false;
};

}  // namespace plat::ui
