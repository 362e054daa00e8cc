// The server's small modal dialogs. Each is a handler for its template; the
// caller sets the fields, runs it with Toolkit::RunModal and reads them back.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/toolkit.h"
#include "server/ui/game_host.h"

namespace srvui {

// Template, control and string ids of the server's resource table.
enum : int {
  kDlgAbout = 100,
  kDlgMain = 102,
  kDlgNewGame = 139,
  kDlgEjectConfirm = 145,
  kDlgPlayer = 187,
  kDlgConnection = 188,
  kDlgRegistration = 262,

  kStrAboutMenu = 101,
  kStrLabelR = 5000,  // R, C, I follow
  kStrAboutVersion = 5100,
  kStrAboutFirst = 5101,  // the disclaimer lines
  kAboutLines = 29,
  kStrAppTitle = 57344,
};

// Message-box caption of the program.
std::string AppTitle(const plat::ui::Resources& res);

class AboutDialog : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlVersion = 1021, kCtlLines = 1091 };
  explicit AboutDialog(const plat::ui::Resources& res) : m_res(res) {}
  void OnInit(plat::ui::Dialog& d) override;

 private:
  const plat::ui::Resources& m_res;
};

class ConnectionMethodDialog : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlList = 1000 };
  ConnectionMethodDialog(plat::ui::Toolkit& tk, std::vector<PeerProvider> providers)
      : m_tk(tk), m_providers(std::move(providers)) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  // The chosen provider's id, or none (the Internet, or cancelled).
  std::optional<std::string> SelectedProvider() const { return m_chosen; }

 private:
  void Choose(plat::ui::Dialog& d);
  plat::ui::Toolkit& m_tk;
  std::vector<PeerProvider> m_providers;
  int m_selected = -1;
  std::optional<std::string> m_chosen;
};

class NewGameDialog : public plat::ui::DialogHandler {
 public:
  enum : int {
    kCtlName = 1033,
    kCtlEasy = 1036, kCtlMedium = 1035, kCtlHard = 1034,
    kCtl1900 = 1038, kCtl1950 = 1040, kCtl2000 = 1041, kCtl2050 = 1042,
  };
  static constexpr int kNameMax = 31;
  explicit NewGameDialog(plat::ui::Toolkit& tk) : m_tk(tk) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  std::string cityName = "New City";
  int difficulty = 0;  // 0 easy, 1 medium, 2 hard
  int startYearChoice = 0;  // 0..3: 1900, 1950, 2000, 2050

 private:
  plat::ui::Toolkit& m_tk;
};

class PlayerRegistrationDialog : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlName = 1014, kCtlPrompt = 1251 };
  explicit PlayerRegistrationDialog(plat::ui::Toolkit& tk) : m_tk(tk) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  std::string playerName;

 private:
  plat::ui::Toolkit& m_tk;
};

class PlayerInfoDialog : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlFunds = 1053, kCtlPopulation = 1052, kCtlLastLogin = 1054, kCtlLand = 1031,
               kCtlEject = 1011, kCtlLogout = 1014 };
  PlayerInfoDialog(plat::ui::Toolkit& tk, PlayerView player) : m_tk(tk), m_player(std::move(player)) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  bool eject = false;
  bool logout = false;

 private:
  plat::ui::Toolkit& m_tk;
  PlayerView m_player;
};

}  // namespace srvui
