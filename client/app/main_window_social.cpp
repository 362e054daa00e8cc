// The main window's part in what passes between the players: the contract
// offer, the election and its results, the chat window's services, and the
// About box. (The contract and ordinance commands are the main commands'.)
#include <fstream>
#include <iterator>

#include "client/app/client_app.h"
#include "client/app/main_window.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/view/game_audio.h"
#include "client/windows/about_box.h"
#include "client/windows/chat_window.h"
#include "client/windows/cheat_phrases.h"
#include "client/windows/contracts.h"
#include "client/windows/ordinances.h"
#include "engine/player.h"

using plat::ui::Buttons;

namespace {

// The fanfare that acknowledges the first Cheat phrase.
constexpr int32_t kCheatSound = 213;
// The little chime before an offer or an election asks for an answer.
constexpr int32_t kAskSound = 212;

std::unique_ptr<CBitmapSurface> Picture(const std::filesystem::path& data, int number) {
  std::ifstream in(data / "bitmaps" / (std::to_string(number) + ".bmp"), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto picture = std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
  if (!picture->HasBitmap()) picture.reset();
  return picture;
}

// A player's name in the roster (the built-in player's for a number not in it).
std::string RosterName(CClientApp& app, uint16_t number) {
  ClientCore& core = app.Core();
  std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
  CPlayer* p = number <= 255 ? core.Game().GetPlayerByNumber(uint8_t(number)) : nullptr;
  return p ? std::string(p->GetName()) : std::string();
}

// The ordinances window's masks, the own player's amounts and the clock.
ordinances::COrdinancesDlg::Context OrdinancesContext(CClientApp& app, plat::EventLoop& loop, ordinances::Mode mode,
                                                      uint32_t current, uint32_t proposed = 0) {
  ordinances::COrdinancesDlg::Context ctx = ordinances::ContextFor(mode, current, proposed);
  ClientCore& core = app.Core();
  {
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    if (CPlayer* own = core.Game().OwnPlayer()) {
      for (int i = 0; i < ordinances::kCount; ++i) ctx.player.values[size_t(i)] = own->GetOrdinanceValue(i);
      ctx.player.ordinanceFieldC = own->GetBudgetFieldC(3);
    }
  }
  ctx.loop = &loop;
  ctx.clock = [&app] { return app.Now(); };
  return ctx;
}

}  // namespace

int CMainWindow::RunContractOffer(const client::ContractRecord& record) {
  m_app.Audio().PlaySound(kAskSound);
  auto picture = Picture(m_app.Config().dataFolder, 172);
  contracts::CContractOfferDlg::Context ctx;
  ctx.loop = &m_tk.Loop();
  ctx.clock = [this] { return m_app.Now(); };
  ctx.nameOf = [this](uint16_t n) { return RosterName(m_app, n); };
  ctx.art = {m_paletteData.data(), picture.get()};
  contracts::CContractOfferDlg dlg(record, std::move(ctx));
  return m_app.DoModal(contracts::CContractOfferDlg::kTemplate, dlg);
}

std::optional<uint32_t> CMainWindow::RunOrdinancesVote(uint32_t inForce, uint32_t value) {
  m_app.Audio().PlaySound(kAskSound);
  ordinances::COrdinancesDlg dlg(OrdinancesContext(m_app, m_tk.Loop(), ordinances::Mode::kVote, inForce, value));
  if (m_app.DoModal(ordinances::COrdinancesDlg::kTemplate, dlg) != plat::ui::kIdOk) return std::nullopt;
  return dlg.Result();
}

void CMainWindow::ShowVoteResults(uint32_t mask) {
  m_app.Audio().PlaySound(kAskSound);
  ordinances::COrdinancesDlg dlg(OrdinancesContext(m_app, m_tk.Loop(), ordinances::Mode::kResults, mask));
  m_app.DoModal(ordinances::COrdinancesDlg::kTemplate, dlg);
}

chat::Services CMainWindow::ChatServices() {
  chat::Services s;
  s.connected = [this] { return m_app.Core().Controller().IsConnected(); };
  s.roster = [this] {
    std::vector<chat::Peer> peers;
    ClientCore& core = m_app.Core();
    std::lock_guard<std::recursive_mutex> aux(core.AuxLock());
    for (CPlayer* p : core.Game().GetPlayers()) {
      if (p) peers.push_back({p->GetName(), p->GetNumber(), p->IsLoggedIn() != 0});
    }
    return peers;
  };
  s.ownNumber = [this] { return int32_t(m_app.Core().PlayerNumber()); };
  s.ownName = [this] { return m_app.Core().Controller().PlayerName(); };
  s.send = [this](int32_t to, const std::string& text) { m_app.Core().Controller().SendChatLine(to, text); };
  s.addCheatMenu = [this] { AddCheatMenu(); };
  s.cheatSound = [this] { m_app.Audio().PlaySound(kCheatSound); };
  s.phrases = CheatPhrases::Load(m_app.Profile());
  return s;
}

void CMainWindow::PostChatLine(int32_t sender, int32_t, std::string text) {
  OnUiThread([this, sender, text = std::move(text)] {
    if (!m_chat) return;
    // A line for this player opens the window first.
    if (!m_chat->HasWindow()) m_chat->Open();
    m_chat->AddLine(text, sender);
  });
}

void CMainWindow::OnAbout() {
  auto picture = Picture(m_app.Config().dataFolder, 415);
  CClientAboutDlg about(&m_tk.Loop(), m_paletteData.data(), picture.get());
  m_app.DoModal(CClientAboutDlg::kTemplate, about);
}
