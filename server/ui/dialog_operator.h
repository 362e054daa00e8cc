// The game's operator on the desktop: what the game shell reports goes to the
// server's window and its message boxes.
#pragma once
#include "platform/ui/toolkit.h"
#include "server/server_operator.h"
#include "server/ui/server_dialog.h"

namespace srvui {

class DialogOperator : public ::ServerOperator {
 public:
  DialogOperator(plat::ui::Toolkit& tk, ServerDialog& dlg) : m_tk(tk), m_dlg(dlg) {}
  void SetStatusText(const std::string& text) override { m_dlg.SetStatusText(text); }
  void SetTransmittingText(const std::string& text) override { m_dlg.SetTransmittingText(text); }
  // Shown: the bar appears (range 0 to 1000) and takes the position, which
  // pumps once; hidden: the bar goes.
  void SetProgress(int32_t permille, bool shown) override;
  void ShowCityStatus(const CityStatus& status) override { m_dlg.ShowCityStatus(status); }
  void ShowMessage(const std::string& text) override;
  void UpdateMenus() override { m_dlg.UpdateMenus(); }
  // The Player Registration dialog, with the name the profile keeps.
  std::optional<std::string> TakeJoinRequest() override;

 private:
  plat::ui::Toolkit& m_tk;
  ServerDialog& m_dlg;
  bool m_progressShown = false;
};

}  // namespace srvui
