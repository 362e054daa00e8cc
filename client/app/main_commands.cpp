#include "client/app/main_commands.h"

#include "client/app/main_window.h"
#include "client/app/menu_rules.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/game_save.h"
#include "client/windows/budget_window.h"
#include "client/windows/transfer_funds_dlg.h"
#include "engine/player.h"
#include "net/message_types.h"

using plat::ui::Buttons;
using plat::ui::Icon;

namespace {
constexpr const char* kTitle = "Tessalt Network Edition";
}  // namespace

std::string SaveFileName(const std::string& lastFileName, const std::string& cityName) {
  std::filesystem::path last(lastFileName);
  std::string stem = last.stem().string();
  if (stem.empty() || stem.find('*') != std::string::npos) stem = cityName;
  // Nothing that would name another folder.
  for (char& c : stem)
    if (c == '/' || c == '\0') c = '_';
  if (stem.empty()) stem = "city";
  return stem + ".qvx";
}

int MainCommands::Box(const std::string& text, const std::string& caption, Buttons b, Icon icon) {
  return m_host.messageBox ? m_host.messageBox(text, caption, b, icon) : plat::ui::kIdCancel;
}

bool MainCommands::Run(int command) {
  switch (command) {
    case kCmdSaveCity: SaveCity(); return true;
    case kCmdLoadTileSet: LoadTileSet(); return true;
    case kCmdAutoBudget: AutoBudget(); return true;
    case kCmdAutoGoto: AutoGoto(); return true;
    case kCmdBudget: Budget(); return true;
    case kCmdWriteCheck: WriteCheck(); return true;
    case kCmdAddAllGifts: AddAll(false); return true;
    case kCmdAddAllInventions: AddAll(true); return true;
    default: break;
  }
  if (const uint32_t kind = DisasterKind(command)) {
    Disaster(kind);
    return true;
  }
  return false;
}

void MainCommands::SaveCity() {
  if (!m_host.tk || !m_host.core) return;
  plat::ui::FileDialogSpec spec;
  spec.save = true;
  spec.title = "Save City";
  spec.defaultExt = "qvx";
  spec.defaultName = SaveFileName(LastFileName(), m_host.core->Mirror().GetCityName());
  spec.filter = "Tessalt Network Files (*.qvx) | *.qvx||";
  spec.overwritePrompt = true;
  const std::optional<std::filesystem::path> chosen = m_host.tk->FileDialog(spec);
  if (!chosen) return;
  const std::filesystem::path file = plat::ui::WithDefaultExtension(*chosen, "qvx");
  if (m_host.busyCursor) m_host.busyCursor(true);
  std::string error;
  const bool saved = SaveGameFile(m_host.core->Controller(), file, m_host.now ? m_host.now() : 0, &error);
  if (m_host.busyCursor) m_host.busyCursor(false);
  if (!saved) {
    Box("File Creation Error\n\n" + error, "File Error", Buttons::kOk, Icon::kWarning);
    return;
  }
  Box("Game Saved", kTitle);
}

void MainCommands::LoadTileSet() {
  if (!m_host.tk) return;
  plat::ui::FileDialogSpec spec;
  spec.title = "Load Tile Set";
  spec.defaultExt = "mif";
  spec.defaultName = "*.mif";
  spec.filter = "MIF Files (*.mif) | *.mif||";
  spec.mustExist = true;
  const std::optional<std::filesystem::path> chosen = m_host.tk->FileDialog(spec);
  if (!chosen) return;
  if (!m_host.loadTileSet || !m_host.loadTileSet(*chosen)) {
    Box("Tileset load failed!", "File Error");
    return;
  }
  // Drawn at once, with or without a game.
  if (m_host.redrawAll) m_host.redrawAll();
  Box("Tileset loaded", kTitle);
}

void MainCommands::AutoBudget() {
  if (!m_host.core) return;
  CGameController& c = m_host.core->Controller();
  c.SetAutoBudget(!c.AutoBudget());
}

void MainCommands::AutoGoto() {
  if (!m_host.core) return;
  CGameController& c = m_host.core->Controller();
  c.SetAutoGoto(!c.AutoGoto());
}

void MainCommands::Budget() {
  if (!m_host.core) return;
  if (m_host.endDrag) m_host.endDrag();
  ClientCore& core = *m_host.core;
  MoneyLinks links;
  links.city = &core.Mirror();
  links.adviceCity = &core.City();
  links.player = core.Game().OwnPlayer();
  links.controller = &core.Controller();
  links.cityLock = &core.CityLock();
  links.mirrorLock = &core.Mirror().Mutex();
  links.auxLock = &core.AuxLock();
  links.modal = m_host.modal;
  links.messageBox = [this](const std::string& t, const std::string& c, Buttons b) { return Box(t, c, b); };
  links.ordinances = m_host.ordinances;
  links.dataDir = m_host.dataDir;
  links.month = core.Controller().PlayerRecordMonth();
  RunBudgetWindow(links, m_host.minimised && m_host.minimised());
}

void MainCommands::WriteCheck() {
  if (!m_host.core || !m_host.modal) return;
  ClientCore& core = *m_host.core;
  const uint8_t own = core.PlayerNumber();
  std::vector<CTransferFundsDlg::Payee> others;
  {
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    others = CTransferFundsDlg::OthersOf(core.Game(), own);
  }
  CTransferFundsDlg dlg(std::move(others), m_host.dataDir);
  if (m_host.modal(CTransferFundsDlg::kTemplate, dlg) != plat::ui::kIdOk) return;
  int32_t funds = 0;
  {
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    funds = core.City().GetFunds();
  }
  if (const auto refusal = grant::Check(dlg.Amount(), funds)) {
    Box(refusal->text, refusal->caption);
    return;
  }
  core.Controller().RefreshFunds(funds - dlg.Amount());
  const auto body = grant::TransferBody(int16_t(own), dlg.Recipient(), dlg.Amount());
  core.Controller().SendCommand(MSG_TRANSFER_FUNDS, uint32_t(body.size()), body.data());
}

void MainCommands::Disaster(uint32_t kind) {
  if (!m_host.core) return;
  const auto body = DisasterBody(kind);
  m_host.core->Controller().SendCommand(MSG_DISASTER, uint32_t(body.size()), body.data());
}

void MainCommands::AddAll(bool inventions) {
  if (!m_host.core) return;
  ClientCore& core = *m_host.core;
  {
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    core.Mirror().SetGrowthLevel(6);
    if (inventions)
      for (int i = 0; i < kInventions; ++i) core.Mirror().SetInventionYear(i, 0);
  }
  core.Controller().AddInventions();
}
