/*
 * Carries out menu commands by reading the client core, asking the player through dialogs and
 * sending the result through the controller. Run picks the method, and everything outside the core
 * is reached through the host's callbacks, many of which may be absent. Most dialogs work on
 * copies taken under a lock that is released before the dialog opens, so a waiting player does not
 * hold up other threads. Where a dialog needs fresh values later, it gets a callback that takes
 * the lock for that one call, or, for the budget, the locks themselves.
 */
#include "client/app/main_commands.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "client/app/main_window.h"
#include "client/app/menu_rules.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/game_save.h"
#include "client/view/surface.h"
#include "client/windows/budget_window.h"
#include "client/windows/contracts.h"
#include "client/windows/ordinances.h"
#include "client/windows/transfer_funds_dlg.h"
#include "engine/city.h"
#include "engine/player.h"
#include "net/message_types.h"

using plat::ui::Buttons;
using plat::ui::Icon;

namespace {
constexpr const char* kTitle = "Tessalt Network Edition";

// A paper behind the contract windows (bitmaps/<n>.bmp); empty when missing.
std::unique_ptr<CBitmapSurface> Paper(const std::filesystem::path& dataDir, int n) {
  // A file that cannot be opened leaves the bytes empty, but a surface is still made, so callers
  // never get a null pointer.
  std::ifstream in(dataDir / "bitmaps" / (std::to_string(n) + ".bmp"), std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
}
}  // namespace

// "games/Spring.qvx" gives "Spring.qvx". A wildcard such as "*.qvx" has the stem "*" and falls
// back to the city's name, where "A/B" becomes "A_B.qvx".
std::string SaveFileName(const std::string& lastFileName, const std::string& cityName) {
  std::filesystem::path last(lastFileName);
  std::string stem = last.stem().string();
  if (stem.empty() || stem.find('*') != std::string::npos) stem = cityName;
  // Nothing that would name another folder.
  for (char& c : stem)
    if (c == '/' || c == '\0') c = '_';
  // Reached when there is neither a last file nor a city name.
  if (stem.empty()) stem = "city";
  return stem + ".qvx";
}

// Without a message box callback the answer is Cancel, so a question nobody saw is not taken as
// agreed.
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
    case kCmdProposeContract: ProposeContract(); return true;
    case kCmdShowContracts: ShowContracts(); return true;
    case kCmdOrdinances: Ordinances(); return true;
    case kCmdAddAllGifts: AddAll(false); return true;
    case kCmdAddAllInventions: AddAll(true); return true;
    default: break;
  }
  // A kind of 0 means the command is no disaster either, and the caller learns that it was not
  // handled.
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
  // Without a clock the save's time is 0. The busy cursor is switched off before the result is
  // looked at, so neither message box appears under it.
  const bool saved = SaveGameFile(m_host.core->Controller(), file, m_host.now ? m_host.now() : 0, &error);
  if (m_host.busyCursor) m_host.busyCursor(false);
  if (!saved) {
    Box("File Creation Error\n\n" + error, "File Error", Buttons::kOk, Icon::kWarning);
    return;
  }
  Box("Game Saved", kTitle);
}

// Needs the toolkit but no client core, so it also works before a game exists. A missing loader is
// reported like a failed load.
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
  // The budget gets pointers to live objects along with their locks, so no lock is held here. Note
  // that the city field is the mirror, while the core's City() goes in as adviceCity.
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
    // The list is copied under the lock, which is released before the dialog opens.
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    others = CTransferFundsDlg::OthersOf(core.Game(), own);
  }
  CTransferFundsDlg dlg(std::move(others), m_host.dataDir);
  if (m_host.modal(CTransferFundsDlg::kTemplate, dlg) != plat::ui::kIdOk) return;
  int32_t funds = 0;
  {
    // Read after the dialog has closed, because the funds may have changed while it was open.
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    funds = core.City().GetFunds();
  }
  // A refusal ends the command with the funds untouched and nothing sent.
  if (const auto refusal = grant::Check(dlg.Amount(), funds)) {
    Box(refusal->text, refusal->caption);
    return;
  }
  // The new balance is set locally before the transfer is sent: with funds of 1000 and an accepted
  // amount of 300, it is refreshed to 700.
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
    // The growth level is raised for gifts and inventions alike; only the invention years depend
    // on the argument. The mirror's lock is released before the controller is called.
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    core.Mirror().SetGrowthLevel(6);
    if (inventions)
      for (int i = 0; i < kInventions; ++i) core.Mirror().SetInventionYear(i, 0);
  }
  core.Controller().AddInventions();
}

void MainCommands::ProposeContract() {
  if (!m_host.core || !m_host.modal) return;
  ClientCore& core = *m_host.core;
  contracts::CProposeContractDlg::Context c;
  c.ownNumber = core.PlayerNumber();
  {
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    // Without an own player the name keeps its default.
    if (CPlayer* own = core.Game().OwnPlayer()) c.ownName = own->GetName();
    for (const auto& p : CTransferFundsDlg::OthersOf(core.Game(), core.PlayerNumber())) c.partners.push_back({p.name, p.number});
  }
  // A callback rather than a number, so each call reads the balance of that moment under the city
  // lock.
  c.funds = [&core] {
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    return core.City().GetFunds();
  };
  c.warn = [this](const std::string& text) { Box(text, kTitle, Buttons::kOk, Icon::kWarning); };
  // The dialog's art holds only a raw pointer to this surface, so it must live until RunProposal
  // returns.
  const auto paper = Paper(m_host.dataDir, 171);
  c.art.colours = m_host.colours;
  c.art.background = paper.get();
  contracts::RunProposal(m_host.modal, std::move(c), [&core](uint32_t type, const client::ContractRecord& r) {
    core.Controller().SendCommand(type, uint32_t(r.size()), r.data());
  });
}

void MainCommands::ShowContracts() {
  if (!m_host.core || !m_host.modal) return;
  ClientCore& core = *m_host.core;
  contracts::ShowContracts what;
  {
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    // The mirror may have no contract list; the dialog then starts with an empty one.
    if (const auto* list = core.Mirror().GetContracts()) what.contracts = contracts::UnterminatedContracts(*list);
  }
  what.ownNumber = core.PlayerNumber();
  what.nameOf = [&core](uint16_t number) {
    // One lock covers both the check and the lookup, so the player cannot vanish in between, and
    // the name is copied into a string before the lock is released.
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    return core.Game().HasPlayer(uint8_t(number)) ? std::string(core.Game().GetPlayerByNumber(uint8_t(number))->GetName())
                                                  : std::string("a player no longer in the game");
  };
  const auto paper = Paper(m_host.dataDir, 173);
  what.art.colours = m_host.colours;
  what.art.background = paper.get();
  what.box = [this](const std::string& text) { Box(text, kTitle); };
  // The list is fetched again under the lock instead of being kept from above, since it may have
  // changed while the dialog was open.
  what.markTerminated = [&core](const client::ContractRecord& r) {
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    if (auto* list = core.Mirror().GetContracts()) contracts::MarkTerminated(*list, r);
  };
  contracts::RunShowContracts(m_host.modal, std::move(what), [&core](uint32_t type, const client::ContractRecord& r) {
    core.Controller().SendCommand(type, uint32_t(r.size()), r.data());
  });
}

void MainCommands::Ordinances() {
  if (!m_host.core || !m_host.modal) return;
  ClientCore& core = *m_host.core;
  uint32_t inForce = 0;
  ordinances::PlayerValues values;
  {
    // Both locks are held so that the flags and the player's values belong together. Code that
    // takes both must keep this order, mirror first, or two threads can deadlock.
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    // Bit i stands for ordinance i: with numbers 0 and 3 in force the mask is 1 + 8 = 9.
    for (int i = 0; i < ordinances::kCount; ++i)
      if (core.Mirror().TestCityFlags(1u << i)) inForce |= 1u << i;
    if (CPlayer* own = core.Game().OwnPlayer()) {
      for (int i = 0; i < ordinances::kCount; ++i) values.values[size_t(i)] = own->GetOrdinanceValue(i);
      values.ordinanceFieldC = own->GetBudgetFieldC(3);
    }
  }
  // From here on only the copied mask and values are used, so both locks are free while the dialog
  // runs and when its four-byte body is sent.
  ordinances::COrdinancesDlg::Context c = ordinances::ContextFor(ordinances::Mode::kSubmit, inForce);
  c.player = values;
  ordinances::RunOrdinances(m_host.modal, c, m_host.minimised && m_host.minimised(), m_host.beep,
                            [&core](uint32_t type, const std::array<uint8_t, 4>& body) {
                              core.Controller().SendCommand(type, uint32_t(body.size()), body.data());
                            });
}
