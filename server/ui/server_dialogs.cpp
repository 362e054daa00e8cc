/*
 * Handlers for the server's modal dialogs, with two helpers shared with the main window. OnInit
 * fills the controls from the fields the caller set, and OnCommand copies the input back and ends
 * the dialog with the id that RunModal returns. Input that is turned down gets a message and
 * leaves the dialog open with the fields unchanged, so a caller can trust them after kIdOk alone.
 */
#include "server/ui/server_dialogs.h"

namespace srvui {

using plat::ui::Dialog;
using plat::ui::Notify;

// A resource table without the title string still gives message boxes a caption.
std::string AppTitle(const plat::ui::Resources& res) {
  std::string t = res.String(kStrAppTitle);
  return t.empty() ? "brackhold" : t;
}

// Returns a copy, or nothing for an unknown number, so the result stays valid when the list passed
// in was a temporary.
std::optional<PlayerView> FindPlayer(const std::vector<PlayerView>& players, int32_t number) {
  for (const auto& p : players)
    if (p.number == number) return p;
  return std::nullopt;
}

void AboutDialog::OnInit(Dialog& d) {
  d.ClearItems(kCtlLines);
  for (const auto& line : m_res.Strings(kStrAboutFirst, kAboutLines)) d.InsertItem(kCtlLines, -1, line);
  d.SetText(kCtlVersion, m_res.String(kStrAboutVersion));
}

void ConnectionMethodDialog::OnInit(Dialog& d) {
  d.ClearItems(kCtlList);
  // Entry data: 1 + the provider's index; 0 is the Internet.
  for (size_t i = 0; i < m_providers.size(); ++i)
    d.AddItem(kCtlList, m_providers[i].name, static_cast<int64_t>(i) + 1);
  d.SetSel(kCtlList, 0);
  // Tested before the Internet entry goes in, because afterwards the list can no longer be empty.
  // The message does not end the dialog.
  if (d.ItemCount(kCtlList) == 0) {
    m_tk.MessageBox("DirectPlay found no service providers", AppTitle(m_tk.Res()), plat::ui::Buttons::kOk);
    m_chosen.reset();
  }
  d.InsertItem(kCtlList, -1, "Internet", 0);
  // Row 0 is the first provider if there is one, otherwise the Internet.
  d.SetSel(kCtlList, 0);
  m_selected = d.GetSel(kCtlList);
}

void ConnectionMethodDialog::Choose(Dialog& d) {
  m_chosen.reset();
  // No selection counts as the Internet, data 0. Data 2 stands for m_providers[1]; the range check
  // keeps other values from indexing the vector.
  int64_t data = m_selected >= 0 ? d.ItemData(kCtlList, m_selected) : 0;
  if (data > 0 && data <= static_cast<int64_t>(m_providers.size())) m_chosen = m_providers[data - 1].id;
  d.End(plat::ui::kIdOk);
}

void ConnectionMethodDialog::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlList && how == Notify::kSelChange) {
    m_selected = d.GetSel(kCtlList);
  } else if (id == kCtlList && how == Notify::kDblClick) {
    m_selected = d.GetSel(kCtlList);
    if (m_selected >= 0) Choose(d);
  } else if (id == plat::ui::kIdOk) {
    Choose(d);
  } else if (id == plat::ui::kIdCancel) {
    m_chosen.reset();
    d.End(plat::ui::kIdCancel);
  }
}

namespace {
constexpr int kDifficultyIds[3] = {NewGameDialog::kCtlEasy, NewGameDialog::kCtlMedium, NewGameDialog::kCtlHard};
constexpr int kYearIds[4] = {NewGameDialog::kCtl1900, NewGameDialog::kCtl1950, NewGameDialog::kCtl2000,
                             NewGameDialog::kCtl2050};
}  // namespace

void NewGameDialog::OnInit(Dialog& d) {
  d.SetText(kCtlName, cityName);
  for (int i = 0; i < 3; ++i) d.SetCheck(kDifficultyIds[i], i == difficulty);
  for (int i = 0; i < 4; ++i) d.SetCheck(kYearIds[i], i == startYearChoice);
}

void NewGameDialog::OnCommand(Dialog& d, int id, Notify how) {
  if (id == plat::ui::kIdCancel && how == Notify::kClicked) {
    d.End(plat::ui::kIdCancel);
    return;
  }
  if (id != plat::ui::kIdOk || how != Notify::kClicked) return;
  std::string name = d.GetText(kCtlName);
  // The limit counts bytes, not characters: a name of 40 bytes keeps its first 31.
  if (name.size() > kNameMax) name.resize(kNameMax);
  // -1 means that no button of the group is checked; the preset value then stays.
  int diff = -1, year = -1;
  for (int i = 0; i < 3; ++i)
    if (d.GetCheck(kDifficultyIds[i])) diff = i;
  for (int i = 0; i < 4; ++i)
    if (d.GetCheck(kYearIds[i])) year = i;
  if (name.empty()) {
    m_tk.MessageBox("You must specify a City Name", AppTitle(m_tk.Res()), plat::ui::Buttons::kOk);
    return;
  }
  cityName = name;
  if (diff >= 0) difficulty = diff;
  if (year >= 0) startYearChoice = year;
  d.End(plat::ui::kIdOk);
}

void PlayerRegistrationDialog::OnInit(Dialog& d) {
  d.SetText(kCtlPrompt, "Enter Player Name");
  d.SetText(kCtlName, playerName);
}

void PlayerRegistrationDialog::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  if (id == plat::ui::kIdCancel) {
    d.End(plat::ui::kIdCancel);
  } else if (id == plat::ui::kIdOk) {
    std::string name = d.GetText(kCtlName);
    if (name.empty()) {
      m_tk.MessageBox("You must enter a player name", AppTitle(m_tk.Res()), plat::ui::Buttons::kOk);
      return;
    }
    playerName = name;
    d.End(plat::ui::kIdOk);
  }
}

void PlayerInfoDialog::OnInit(Dialog& d) {
  // Cleared on each opening, so a handler that is run twice does not report the earlier answer.
  eject = logout = false;
  d.SetText(kCtlPopulation, std::to_string(m_player.population));
  d.SetText(kCtlFunds, std::to_string(m_player.funds));
  d.SetText(kCtlLand, std::to_string(m_player.land));
  d.SetText(kCtlLastLogin, m_player.lastLogin.substr(0, 30));
  d.SetText(plat::ui::kIdTitle, m_player.name + " currently logged " + (m_player.loggedIn ? "in" : "out"));
}

void PlayerInfoDialog::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  if (id == kCtlEject) {
    plat::ui::DialogHandler confirm;
    // Only Ok in the confirmation ejects; any other answer returns to the player's dialog, which
    // stays open.
    if (m_tk.RunModal(kDlgEjectConfirm, confirm) == plat::ui::kIdOk) {
      eject = true;
      d.End(plat::ui::kIdOk);
    }
  } else if (id == kCtlLogout) {
    logout = true;
    d.End(plat::ui::kIdOk);
  } else if (id == plat::ui::kIdOk || id == plat::ui::kIdCancel) {
    d.End(id);
  }
}

}  // namespace srvui
