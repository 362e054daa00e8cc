/*
 * Plays the operator with a periodic tick that works as a state machine. Each tick looks at the
 * active dialog, waits until it is the one the current step expects, checks and pictures it, moves
 * m_step on and posts the next input. Inputs are posted because they may open a modal loop, in
 * which the ticks must go on. A failed check or too many ticks ends the process with code 1.
 */
#include "server/ui/smoke_script.h"

#include <cstdio>
#include <cstdlib>

#include "server/ui/server_dialogs.h"

namespace srvui {

namespace {
constexpr uint32_t kTickMs = 100;
constexpr int kMaxTicks = 600;  // a minute
constexpr int kSettleTicks = 3;  // a new window gets drawn before its picture
}  // namespace

SmokeScript::SmokeScript(plat::ui::Toolkit& tk, ServerDialog& dlg, std::filesystem::path picture, std::string cityName)
    : m_tk(tk), m_dlg(dlg), m_picture(std::move(picture)), m_cityName(std::move(cityName)) {}

SmokeScript::~SmokeScript() {
  if (m_timer) m_tk.Loop().CancelTimer(m_timer);
}

void SmokeScript::Start() {
  // A periodic tick never blocks: every action that opens a modal loop is
  // posted, so that the tick goes on inside that loop.
  m_timer = m_tk.Loop().AddTimer(kTickMs, true, [this] { Tick(); });
}

// Does not return. _Exit runs no destructors and need not flush stdio, so the message is flushed
// first.
void SmokeScript::Fail(const char* why) {
  std::printf("smoke: FAILED: %s\n", why);
  std::fflush(stdout);
  std::_Exit(1);
}

// The active dialog is looked up when the posted call runs, not when the tick asked for it; with
// none open the answer is dropped.
void SmokeScript::Answer(int id) {
  m_tk.Loop().Post([this, id] {
    if (plat::ui::Dialog* d = m_tk.ActiveDialog()) d->Command(id);
  });
}

void SmokeScript::Picture(plat::ui::Dialog& d, const std::string& suffix) {
  std::filesystem::path file = m_picture;
  // With m_picture "shot.png" the suffix "connection" gives "shot-connection.png"; an empty suffix
  // keeps the plain name.
  if (!suffix.empty()) file.replace_filename(m_picture.stem().string() + "-" + suffix + m_picture.extension().string());
  if (!m_tk.Screenshot(d, file)) Fail("no picture of the window");
  std::printf("smoke: picture %s\n", file.string().c_str());
}

void SmokeScript::Tick() {
  if (++m_ticks > kMaxTicks) Fail("timed out");
  plat::ui::Dialog* active = m_tk.ActiveDialog();
  const int id = active ? active->TemplateId() : 0;
  // True once the wanted window has been active on kSettleTicks ticks in a row. Another window on
  // top sets the count back to 0.
  auto settled = [&](int want) {
    if (id != want) {
      m_settle = 0;
      return false;
    }
    return ++m_settle >= kSettleTicks;
  };
  switch (m_step) {
    case kOpen:
      if (!settled(kDlgMain)) return;
      std::printf("smoke: main window open, status \"%s\"\n", active->GetText(kCtlStatusLine).c_str());
      // The step changes before the command is posted, since the next tick may already run inside
      // the dialog that the command opens.
      m_step = kConnection;
      m_tk.Loop().Post([this] {
        if (m_dlg.Window()) m_dlg.Window()->Command(kCmdStartNewGame);
      });
      return;
    case kConnection:
      // A list without providers brings up a message box before the connection dialog is ready. It
      // is answered without leaving this step.
      if (id == plat::ui::kMessageBoxTemplate) {
        std::printf("smoke: message \"%s\"\n", active->GetText(1).c_str());
        Answer(plat::ui::kIdOk);
        return;
      }
      if (!settled(kDlgConnection)) return;
      if (active->ItemCount(ConnectionMethodDialog::kCtlList) < 1 ||
          active->ItemText(ConnectionMethodDialog::kCtlList, active->ItemCount(ConnectionMethodDialog::kCtlList) - 1) !=
              "Internet")
        Fail("no Internet entry");
      Picture(*active, "connection");
      std::printf("smoke: connection method\n");
      m_step = kNewGame;
      // The Internet: the game's port is the one the test gave.
      m_tk.Loop().Post([this] {
        plat::ui::Dialog* d = m_tk.ActiveDialog();
        if (d == nullptr) return;
        d->SetSel(ConnectionMethodDialog::kCtlList, d->ItemCount(ConnectionMethodDialog::kCtlList) - 1);
        // The dialog takes its choice from m_selected, which its kSelChange handler updates, so
        // this must come before Ok.
        d->Command(ConnectionMethodDialog::kCtlList, plat::ui::Notify::kSelChange);
        d->Command(plat::ui::kIdOk);
      });
      return;
    case kNewGame:
      if (!settled(kDlgNewGame)) return;
      active->SetText(NewGameDialog::kCtlName, m_cityName);
      Picture(*active, "newgame");
      std::printf("smoke: new game\n");
      m_step = kRunning;
      Answer(plat::ui::kIdOk);
      return;
    case kRunning:
      // The typed city name in the main window shows that the new game's status has arrived; the
      // window alone was there before the game.
      if (id != kDlgMain || active->GetText(kCtlCityName) != m_cityName) return;
      if (!settled(kDlgMain)) return;
      if (!active->IsMenuItemEnabled(kCmdShutDownAndExit)) Fail("Shut Down and Exit is grey in a game");
      if (active->IsMenuItemEnabled(kCmdStartNewGame)) Fail("Start New Game is offered in a game");
      std::printf("smoke: game running: %s, %s, population %s, %s\n", active->GetText(kCtlCityName).c_str(),
                  active->GetText(kCtlDate).c_str(), active->GetText(kCtlPopulation).c_str(),
                  active->GetText(kCtlSizeTitle).c_str());
      Picture(*active, "");
      m_step = kConfirmShutDown;
      m_tk.Loop().Post([this] {
        if (m_dlg.Window()) m_dlg.Window()->Command(kCmdShutDownAndExit);
      });
      return;
    case kConfirmShutDown:
      if (id != plat::ui::kMessageBoxTemplate) return;
      std::printf("smoke: asked \"%s\"\n", active->GetText(1).c_str());
      m_step = kNoSave;
      Answer(plat::ui::kIdYes);
      return;
    case kNoSave:
      // The text is compared because the first question may still be open on this tick, and No
      // must not go to that one.
      if (id != plat::ui::kMessageBoxTemplate || active->GetText(1) != "Do you wish to save this game?") return;
      std::printf("smoke: asked \"%s\"\n", active->GetText(1).c_str());
      m_step = kDone;
      Answer(plat::ui::kIdNo);
      return;
    default:
      return;
  }
}

}  // namespace srvui
