/*
 * Runs the dialogs on the way into a game: start menu, connection method, log in, session list,
 * login progress and text entry. Handlers turn toolkit commands into a result passed to End, and
 * leave what was chosen in members or in the shared session description. The session search runs
 * on a worker thread that reaches the dialog only through functions posted to the event loop, with
 * a shared State telling them whether the dialog is still open. Dialogs with a timer stop it
 * before they end.
 */
#include "client/windows/launch_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/peer/peer_session.h"

using plat::ui::Dialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;
using plat::ui::Notify;

// --- start menu ---------------------------------------------------------------

void CStartDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  // The button's id is itself the result, so the ids from kStartNewGame to kJoinGame must stay one
  // unbroken run.
  if (id >= kStartNewGame && id <= kJoinGame) {
    d.End(id);
  } else if (id == kQuit || id == kIdCancel) {
    d.End(kQuit);
  }
}

// --- connection method --------------------------------------------------------

std::vector<SessionProvider> InstalledProviders() {
  std::vector<SessionProvider> out;
  plat::peer::EnumerateProviders([&](const plat::peer::Guid& guid, const char* name, uint32_t, uint32_t) {
    out.push_back(SessionProvider{name ? name : "", guid});
    return true;
  });
  return out;
}

void CClientConnectionMethodDlg::OnInit(Dialog& d) {
  // Each entry's value is 1 + its provider's index; "Internet" has 0.
  for (size_t i = 0; i < m_providers.size(); ++i) {
    if (d.AddItem(kCtlList, m_providers[i].name, static_cast<int64_t>(i) + 1) >= 0) d.SetSel(kCtlList, 0);
  }
  // This has to be tested before "Internet" goes in, as the list would not be empty afterwards.
  if (d.ItemCount(kCtlList) <= 0) {
    m_tk.MessageBox("DirectPlay found no service providers", "", plat::ui::Buttons::kOk);
    m_chosen.reset();
  }
  d.InsertItem(kCtlList, -1, "Internet", 0);
  d.SetSel(kCtlList, 0);
  m_selection = d.GetSel(kCtlList);
}

void CClientConnectionMethodDlg::Choose(Dialog& d) {
  // With three providers, a value of 2 picks m_providers[1]. The value 0, or one outside 1 to 3,
  // leaves m_chosen empty, which together with kIdOk means "Internet".
  const int64_t data = d.ItemData(kCtlList, m_selection);
  if (data >= 1 && data <= static_cast<int64_t>(m_providers.size())) {
    m_chosen = m_providers[static_cast<size_t>(data - 1)].guid;
  } else {
    m_chosen.reset();
  }
  d.End(kIdOk);
}

void CClientConnectionMethodDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlList && how == Notify::kSelChange) {
    m_selection = d.GetSel(kCtlList);
  } else if (id == kCtlList && how == Notify::kDblClick) {
    m_selection = d.GetSel(kCtlList);
    Choose(d);
  } else if (id == kIdOk && how == Notify::kClicked) {
    Choose(d);
  } else if (id == kIdCancel && how == Notify::kClicked) {
    // An empty m_chosen also stands for "Internet", so the caller must look at the result to tell
    // a cancel from that choice.
    m_chosen.reset();
    d.End(kIdCancel);
  }
}

// --- log in -------------------------------------------------------------------

namespace {
// Text set by the program is held to the edit's limit as typed text is.
std::string Limited(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}
}  // namespace

void CLogInDlg::OnInit(Dialog& d) {
  d.SetText(kCtlHost, Limited(m_profile.GetString("Paths", "Server IP", "127.0.0.1"), kMaxChars));
  d.SetText(kCtlName, Limited(m_profile.GetString("Registration", "Player Name", "Your Name"), kMaxChars));
  d.SetLimit(kCtlHost, kMaxChars);
  d.SetLimit(kCtlName, kMaxChars);
}

void CLogInDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  if (id == kIdOk) {
    // At most 79 characters are read for the profile.
    m_profile.WriteString("Paths", "Server IP", Limited(d.GetText(kCtlHost), 79));
    // The caller gets the whole text of the field, not the shortened copy written to the profile.
    // The player name is only handed over here, not stored.
    host = d.GetText(kCtlHost);
    playerName = d.GetText(kCtlName);
    d.End(kIdOk);
  } else if (id == kIdCancel) {
    d.End(kIdCancel);
  }
}

// --- select session -----------------------------------------------------------

namespace {

// Presents a peer session as a SessionSource. It shares ownership, so the session lives as long as
// a search thread still holds the source.
class PeerSource : public SessionSource {
 public:
  explicit PeerSource(std::shared_ptr<plat::peer::PeerSession> s) : m_session(std::move(s)) {}
  void Enumerate(const plat::peer::SessionDesc& desc, uint32_t timeoutMs,
                 const std::function<void(const FoundSession&)>& found) override {
    if (!m_session) return;
    m_session->EnumSessions(
        desc, timeoutMs,
        [&](const plat::peer::SessionDesc* s, uint32_t flags) {
          // Returning false at the time-out ends the search; otherwise it would go on for another
          // round.
          if ((flags & plat::peer::kEnumTimedOut) || !s) return false;
          FoundSession f;
          // The length is bounded by the array, so a name that fills it without a terminating zero
          // is still read correctly.
          f.name.assign(s->name, strnlen(s->name, sizeof s->name));
          f.id = s->sessionId;
          found(f);
          return true;
        },
        0);
  }

 private:
  std::shared_ptr<plat::peer::PeerSession> m_session;
};

// The time of the last enumeration, for the whole program (0: none yet).
bool g_enumTimeTaken = false;
uint32_t g_lastEnumeration = 0;

}  // namespace

std::shared_ptr<SessionSource> PeerSessionSource(std::shared_ptr<plat::peer::PeerSession> session) {
  return std::make_shared<PeerSource>(std::move(session));
}

// One description serves the whole program. OnInit resets it and Finish writes the chosen id into
// it, which is how Run can read the choice after the dialog has ended.
plat::peer::SessionDesc& CSelectSessionDlg::SharedDesc() {
  static plat::peer::SessionDesc desc;
  return desc;
}

CSelectSessionDlg::CSelectSessionDlg(plat::EventLoop& loop, std::shared_ptr<SessionSource> source)
    : m_loop(loop), m_source(std::move(source)) {}

// Results still queued in the event loop hold the State themselves and find open false, so they do
// nothing. The join can block for the rest of a running search.
CSelectSessionDlg::~CSelectSessionDlg() {
  StopTimer();
  m_state->open = false;
  m_state->dialog = nullptr;
  // An enumeration still running ends within its time limit.
  if (m_worker.joinable()) m_worker.join();
}

int CSelectSessionDlg::Run(const ModalRunner& runModal, plat::EventLoop& loop, std::shared_ptr<SessionSource> source,
                           plat::peer::SessionDesc* desc) {
  CSelectSessionDlg dlg(loop, std::move(source));
  if (runModal(kDlgSelectSession, dlg) == kIdOk) {
    // Only the session id is copied; the caller's other fields stay as they were, and a cancel
    // changes nothing in it.
    if (desc) desc->sessionId = SharedDesc().sessionId;
    return 1;
  }
  return 0;
}

void CSelectSessionDlg::OnInit(Dialog& d) {
  m_state->dialog = &d;
  plat::peer::SessionDesc& desc = SharedDesc();
  desc = plat::peer::SessionDesc{};  // size set, all else zero: every program's sessions
  m_timer = m_loop.AddTimer(kTickMs, true, [this] { Tick(); });
  d.Enable(kIdOk, false);
  StartEnumeration();
}

// The enumeration runs on a thread of its own so that the dialog keeps
// answering; what it finds is handed to the user-interface thread.
void CSelectSessionDlg::StartEnumeration() {
  // The running flag is set here and cleared by a posted function, both on the user-interface
  // thread, so it needs no lock.
  if (m_state->running || !m_source) return;
  if (m_worker.joinable()) m_worker.join();  // finished: it cleared running
  m_state->running = true;
  // The thread works on its own copies and never uses this. The event loop is held by plain
  // pointer and must outlive the thread.
  std::shared_ptr<State> state = m_state;
  std::shared_ptr<SessionSource> source = m_source;
  plat::EventLoop* loop = &m_loop;
  const plat::peer::SessionDesc desc = SharedDesc();
  m_worker = std::thread([state, source, loop, desc] {
    source->Enumerate(desc, kEnumTimeoutMs, [&](const FoundSession& f) {
      loop->Post([state, f] {
        // Checked when the posted function runs, not when the session was found, because the
        // dialog may have ended in between.
        if (!state->open || !state->dialog) return;
        Dialog& d = *state->dialog;
        const int at = d.AddItem(kCtlList, f.name, static_cast<int64_t>(f.id));
        if (at >= 0) d.SetSel(kCtlList, 0);
      });
    });
    // Posted after the finds of this search, so a refresh cannot start while the thread is still
    // enumerating.
    loop->Post([state] { state->running = false; });
  });
}

void CSelectSessionDlg::Tick() {
  Dialog* d = m_state->dialog;
  if (!d) return;
  d->Enable(kIdOk, d->ItemCount(kCtlList) > 0);
  const uint32_t now = plat::MilliClock();
  // The first tick of the program only notes the time. Later dialogs go on from the time an
  // earlier one left, so their first refresh may come sooner than kRefreshMs.
  if (!g_enumTimeTaken) {
    g_enumTimeTaken = true;
    g_lastEnumeration = now;
  }
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32. A
  // refresh that falls due during a search waits for a later tick, so the list is not cleared
  // under it.
  if (now - g_lastEnumeration >= kRefreshMs && !m_state->running) {
    g_lastEnumeration = now;
    d->ClearItems(kCtlList);
    StartEnumeration();
  }
}

// Zero means no timer, so calling this again, as the destructor does after Finish, has no effect.
void CSelectSessionDlg::StopTimer() {
  if (m_timer) m_loop.CancelTimer(m_timer);
  m_timer = 0;
}

void CSelectSessionDlg::Finish(Dialog& d, int result, bool copySelection) {
  if (copySelection) {
    const int sel = d.GetSel(kCtlList);
    if (sel < 0) return;  // nothing chosen: the dialog stays open
    SharedDesc().sessionId = static_cast<uint32_t>(d.ItemData(kCtlList, sel));
  }
  // The timer and the State are shut down before End, so that no tick or late result touches a
  // dialog that is ending.
  StopTimer();
  m_state->open = false;
  m_state->dialog = nullptr;
  d.End(result);
}

void CSelectSessionDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kIdOk && how == Notify::kClicked) {
    Finish(d, kIdOk, true);
  } else if (id == kCtlList && how == Notify::kDblClick) {
    Finish(d, kIdOk, true);
  } else if (id == kIdCancel && how == Notify::kClicked) {
    Finish(d, kIdCancel, false);
  }
}

// --- login progress -----------------------------------------------------------

double& CLoginProgressDlg::LastShown() {
  // Shared by every progress dialog and kept between them. OnInit therefore sets the status text
  // itself, since a first tick with the same progress would not.
  static double last = 0.0;
  return last;
}

void CLoginProgressDlg::OnInit(Dialog& d) {
  m_timer = m_loop.AddTimer(100, true, [this, &d] { Tick(d); });
  d.SetRange(kCtlProgress, 0, 100);
  d.SetPos(kCtlProgress, 0);
  d.SetText(kCtlStatus, m_source.StatusText());
  d.SetText(plat::ui::kIdTitle, "Login Progress");
}

void CLoginProgressDlg::Tick(Dialog& d) {
  // A tick can still arrive after End; it must not end the dialog a second time.
  if (d.Ended()) return;
  const double v = m_source.Progress();
  const double scaled = v * 100.0;
  // 0.427 shows as 42 and 1.5 as 100. A progress that is not finite shows as 0, because converting
  // it to int would be undefined.
  const int pos = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 0.0, 100.0)) : 0;
  d.SetPos(kCtlProgress, pos);
  if (v != LastShown()) d.SetText(kCtlStatus, m_source.StatusText());
  LastShown() = v;
  int result = 0;
  if (!m_source.StillConnecting()) result = kFailed;
  // Tested last so that completion wins: a source that has reached 1.0 and no longer connects
  // gives kCompleted, not kFailed.
  if (v >= 1.0) result = kCompleted;
  if (result) {
    StopTimer();
    d.End(result);
  }
}

void CLoginProgressDlg::StopTimer() {
  if (m_timer) m_loop.CancelTimer(m_timer);
  m_timer = 0;
}

void CLoginProgressDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kIdCancel && how == Notify::kClicked) {
    StopTimer();
    d.End(kFailed);
  }
}

void CLoginProgressDlg::OnClose(Dialog& d) {
  StopTimer();
  d.End(kFailed);
}

// --- enter text ---------------------------------------------------------------

int CEnterTextDlg::Run(const ModalRunner& runModal, const std::string& prompt, std::string& text, size_t size) {
  CEnterTextDlg dlg;
  // The size counts a terminating zero, so 32 allows 31 characters. A size of 0 is treated as 1
  // and allows none, and above 260 the limit stays at 259 characters.
  dlg.maxLength = static_cast<int>(std::clamp<size_t>(size, 1, 260));
  dlg.prompt = prompt;
  dlg.text = text;
  // Any result but OK also empties the caller's text, so the starting text is lost on a cancel.
  if (runModal(kDlgEnterText, dlg) != kIdOk) {
    text.clear();
    return 0;
  }
  text = dlg.text.size() < size ? dlg.text : dlg.text.substr(0, size ? size - 1 : 0);
  return 1;
}

void CEnterTextDlg::ReadText(Dialog& d) {
  text = d.GetText(kCtlText);
  // Cuts the text even if the field held more than its limit, such as a long starting text set by
  // the program.
  if (maxLength > 0 && static_cast<int>(text.size()) > maxLength - 1) text.resize(static_cast<size_t>(maxLength - 1));
}

void CEnterTextDlg::OnInit(Dialog& d) {
  d.SetText(plat::ui::kIdTitle, prompt);
  d.SetLimit(kCtlText, maxLength - 1);
  d.SetText(kCtlText, text);
  // Setting the text counts as a change: an empty start disables OK.
  OnCommand(d, kCtlText, Notify::kChange);
}

void CEnterTextDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlText && how == Notify::kChange) {
    ReadText(d);
    // OK follows the length after cutting, so it is available only from minLength characters on.
    d.Enable(kIdOk, static_cast<int>(text.size()) >= minLength);
  } else if (id == kIdOk && how == Notify::kClicked) {
    // Read once more so that the result is what the field holds at the click, whatever the last
    // change notice reported.
    ReadText(d);
    d.End(kIdOk);
  } else if (id == kIdCancel && how == Notify::kClicked) {
    d.End(kIdCancel);
  }
}
