/*
 * Carries the game's reports and join prompt to the desktop windows. The flag m_progressShown
 * remembers the bar's state, so repeated reports show or hide it only once.
 */
#include "server/ui/dialog_operator.h"

#include "platform/profile.h"
#include "server/ui/server_dialogs.h"

namespace srvui {

void DialogOperator::SetProgress(int32_t permille, bool shown) {
  if (!shown) {
    if (m_progressShown) m_dlg.HideProgress();
    m_progressShown = false;
    return;
  }
  if (!m_progressShown) m_dlg.ShowProgress();
  m_progressShown = true;
  m_dlg.SetProgress(permille);
}

void DialogOperator::ShowMessage(const std::string& text) {
  m_tk.MessageBox(text, AppTitle(m_tk.Res()), plat::ui::Buttons::kOk);
}

std::optional<std::string> DialogOperator::TakeJoinRequest() {
  if (!m_dlg.JoinRequested()) return std::nullopt;
  // Cleared before the dialog opens, so a cancelled registration is dropped and does not come up
  // again on the next call.
  m_dlg.ClearJoinRequest();
  PlayerRegistrationDialog reg(m_tk);
  reg.playerName = plat::Profile::Instance().GetString("Registration", "Player Name", "Your Name");
  if (m_tk.RunModal(kDlgRegistration, reg) != plat::ui::kIdOk) return std::nullopt;
  return reg.playerName;
}

}  // namespace srvui
