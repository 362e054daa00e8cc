// The newspaper viewer: a modal dialog that shows "paper.htm" of the
// newspaper folder in an HTML view. Opened while a game is being set up it is
// also the waiting screen: "Close" stays disabled until the city has arrived
// from the server, and every 45 seconds without it the player may give up.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "client/windows/launch_dialogs.h"
#include "engine/news_library.h"
#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"

enum : int { kDlgNewspaper = 260 };

// What the waiting screen watches: the game that is being set up.
class INewspaperWait {
 public:
  virtual ~INewspaperWait() = default;
  // The city has arrived from the server (its message type 24 came).
  virtual bool CityArrived() = 0;
  // The player gave up on a silent server: the link counts as lost from now.
  virtual void GiveUp() = 0;
};

// The path with every byte outside A-Z a-z 0-9 - . _ ~ and "/" written as %XX.
std::string PercentEncodePath(std::string_view path);
// The file address of "paper.htm" in the folder: "file://" and the folder's
// absolute path with "/" separators, percent-encoded, so that "#", "?", "%"
// and spaces in a folder name stay part of the path.
std::string NewspaperAddress(const std::filesystem::path& folder);
// Shown in place of the paper while the folder holds none (no "paper.htm", or
// an empty one: the game that wrote it has ended).
std::string NoPaperPage(const std::filesystem::path& folder);

// What the viewer uses of the application.
struct NewspaperServices {
  plat::EventLoop* loop = nullptr;
  std::function<uint32_t()> clock;  // milliseconds
  // The application's message box; returns kIdYes or kIdNo (0: not shown).
  std::function<int(const std::string& text, const std::string& caption, plat::ui::Buttons buttons)> messageBox;
  std::string lockName = std::string(kNewspaperMutexName);
  uint32_t lockWaitMs = 2000;
};

class CNewspaperDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlBrowser = 1246, kCtlStatus = 1050, kCtlClose = plat::ui::kIdOk };
  // The result when the player gave up waiting.
  static constexpr int kGaveUp = 1269;
  static constexpr uint32_t kTickMs = 100;
  static constexpr uint32_t kRetryMs = 45000;

  // waiting: the game being set up (the dialog is the waiting screen), or null.
  CNewspaperDlg(std::filesystem::path folder, INewspaperWait* waiting, NewspaperServices services);
  ~CNewspaperDlg() override;

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  // One tick of the waiting screen's timer (public for the tests' clock).
  void Tick(plat::ui::Dialog& d);

  const std::string& Address() const { return m_address; }
  bool Waiting() const { return m_timer != 0; }
  // Whether the page went to the view with the newspaper lock held (false
  // when the lock stayed busy for the whole bounded wait).
  bool ShownUnderLock() const { return m_shownUnderLock; }

 private:
  void ShowPaper(plat::ui::Dialog& d);
  void StopTimer();

  std::filesystem::path m_folder;
  std::string m_address;
  INewspaperWait* m_waiting;
  NewspaperServices m_services;
  NewspaperLock m_lock;
  plat::EventLoop::TimerId m_timer = 0;
  // Taken at this dialog's first tick: every waiting screen waits its own
  // full 45 seconds before it first asks.
  bool m_referenceTaken = false;
  uint32_t m_reference = 0;
  bool m_asking = false;
  bool m_shownUnderLock = false;
};

// The newspaper as the main window opens it: this month's paper, or with a
// waiting source the waiting screen. Returns the dialog's result (kIdOk,
// kIdCancel, CNewspaperDlg::kGaveUp, or 0 when nothing could be shown).
int RunNewspaper(const ModalRunner& runModal, const std::filesystem::path& folder, INewspaperWait* waiting,
                 NewspaperServices services);
