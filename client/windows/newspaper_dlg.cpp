/*
 * Shows the newspaper page and, when given a game to wait for, polls that game until its city
 * arrives. ShowPaper picks the real page or a built-in substitute once, on opening. After that a
 * repeating timer drives Tick, which enables Close on arrival or asks now and then whether to go
 * on waiting. The timer's callback refers to both the handler and the dialog, so the paths that
 * end the dialog, and the destructor, stop it first.
 */
#include "client/windows/newspaper_dlg.h"

#include <system_error>

#include "engine/newspaper.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace {
constexpr const char* kCaption = "Tessalt Network Edition";
}  // namespace

std::string PercentEncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    // The unsigned value is needed for the table lookups below: a byte such as C3 held in a signed
    // char would be negative and index outside kHex. A blank, 20 in hex, becomes %20.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string NewspaperAddress(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(folder, ec);
  // If the absolute path cannot be found, the folder is used as given, so the address may then be
  // relative.
  if (ec) full = folder;
  full = (full.lexically_normal() / kPageFile).lexically_normal();
  return "file://" + PercentEncodePath(full.generic_string());
}

std::string NoPaperPage(const std::filesystem::path& folder) {
  return "<html><body bgcolor=\"#f6f1e3\" text=\"#202020\"><center><br><br>"
         "<font size=\"+2\"><b>No newspaper has been printed yet.</b></font>"
         "<p>The paper comes out at the end of the month.</p>"
         "<p><font size=\"-1\">(Looked for in " +
         HtmlEscape((folder / kPageFile).string()) + ")</font></p></center></body></html>";
}

namespace {
bool HasPaper(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // On failure file_size returns the largest possible value, which would pass for a full paper;
  // hence the test of ec as well as the size.
  const auto size = std::filesystem::file_size(file, ec);
  return !ec && size > 0;
}
}  // namespace

// The address is built from m_folder and the lock from m_services, not from the parameters, which
// have been moved from by then. This relies on both members being declared ahead of the ones that
// use them.
CNewspaperDlg::CNewspaperDlg(std::filesystem::path folder, INewspaperWait* waiting, NewspaperServices services)
    : m_folder(std::move(folder)),
      m_address(NewspaperAddress(m_folder)),
      m_waiting(waiting),
      m_services(std::move(services)),
      m_lock(m_services.lockName) {}

CNewspaperDlg::~CNewspaperDlg() { StopTimer(); }

void CNewspaperDlg::ShowPaper(Dialog& d) {
  // The lock keeps the page from being rewritten while the view reads it.
  // Its wait is bounded: a holder that hangs must not freeze the window, and
  // the page is replaced whole by a rename, so reading without it is safe.
  m_shownUnderLock = m_lock.LockFor(m_services.lockWaitMs);
  if (HasPaper(m_folder / kPageFile)) {
    d.LoadPage(kCtlBrowser, m_address);
  } else {
    d.SetPage(kCtlBrowser, NoPaperPage(m_folder));
  }
  if (m_shownUnderLock) m_lock.Unlock();
}

void CNewspaperDlg::OnInit(Dialog& d) {
  ShowPaper(d);
  // Without a game to wait for or a loop no timer starts, and the dialog is a plain viewer whose
  // Close button is left as it is.
  if (m_waiting && m_services.loop) {
    m_timer = m_services.loop->AddTimer(kTickMs, true, [this, &d] { Tick(d); });
    d.SetText(kCtlStatus, "Waiting for server (Alt-F4 to abort)");
    // From the start, not only from the first tick: a click in the first
    // 100 ms would close the waiting screen before the city is there.
    d.Enable(kCtlClose, m_waiting->CityArrived());
  }
}

void CNewspaperDlg::Tick(Dialog& d) {
  // The question below runs a modal loop in which this timer keeps firing.
  if (m_asking || !m_waiting) return;
  if (d.Ended()) {
    StopTimer();
    return;
  }
  const uint32_t now = m_services.clock ? m_services.clock() : 0;
  // The count starts at the first tick, not when the dialog is built, so time spent before the
  // loop runs is not held against the server.
  if (!m_referenceTaken) {
    m_referenceTaken = true;
    m_reference = now;
  }
  const bool arrived = m_waiting->CityArrived();
  d.Enable(kCtlClose, arrived);
  if (arrived) {
    d.SetText(kCtlStatus, "Ready to play");
    StopTimer();
    return;
  }
  // Unsigned subtraction stays right when the millisecond clock wraps: from FFFFFFF0 to 5 is 21
  // ms. Exactly 45000 still waits, so with ticks on every 100 ms the question comes at 45100.
  if (now - m_reference <= kRetryMs) return;
  // Restarted before the question is shown, so the time it stays open counts towards the next 45
  // seconds.
  m_reference = now;
  int answer = 0;
  if (m_services.messageBox) {
    m_asking = true;
    answer = m_services.messageBox("No Response from Server, Retry?", kCaption, plat::ui::Buttons::kYesNo);
    m_asking = false;
  }
  // Only a No gives up; 0, from a missing or unshown box, goes on waiting. The dialog may have
  // been ended while the question was open, and must not be ended twice.
  if (answer == plat::ui::kIdNo && !d.Ended()) {
    StopTimer();
    d.End(kGaveUp);
    m_waiting->GiveUp();
  }
}

void CNewspaperDlg::OnCommand(Dialog& d, int id, Notify how) {
  if ((id == plat::ui::kIdOk || id == plat::ui::kIdCancel) && how == Notify::kClicked) {
    StopTimer();
    d.End(id);
  }
}

void CNewspaperDlg::StopTimer() {
  if (m_timer && m_services.loop) m_services.loop->CancelTimer(m_timer);
  // Zero marks that no timer runs: Waiting() reads it, and a repeated call has nothing to cancel.
  m_timer = 0;
}

int RunNewspaper(const ModalRunner& runModal, const std::filesystem::path& folder, INewspaperWait* waiting,
                 NewspaperServices services) {
  if (!runModal) return 0;
  CNewspaperDlg dlg(folder, waiting, std::move(services));
  return runModal(kDlgNewspaper, dlg);
}
