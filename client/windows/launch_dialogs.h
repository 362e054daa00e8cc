// The dialogs that lead the player from the start screen into a game: the
// start menu, the connection method, the log-in to a server on the network,
// the choice of a running peer session, the progress of the log-in, and a
// one-line text prompt. They hold no game state: each hands back a result.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/peer/peer_types.h"
#include "platform/profile.h"
#include "platform/ui/toolkit.h"

namespace plat::peer {
class PeerSession;
}

// Template ids of the client's resource table.
enum : int {
  kDlgStart = 300,
  kDlgConnectionMethod = 102,
  kDlgLogIn = 131,
  kDlgSelectSession = 103,
  kDlgLoginProgress = 414,
  kDlgEnterText = 262,
};

// Runs a dialog modally (the application's DoModal); returns its result.
using ModalRunner = std::function<int(int templateId, plat::ui::DialogHandler& handler)>;

class CStartDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kStartNewGame = 1265, kEditNewMap = 1266, kLoadGame = 1267, kJoinGame = 1268, kQuit = 1269 };
  // Quit, Escape and the close box all end it with kQuit.
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override { d.End(kQuit); }
};

// A session provider as the list shows it.
struct SessionProvider {
  std::string name;
  plat::peer::Guid guid;
};
// The installed providers (ours, over TCP).
std::vector<SessionProvider> InstalledProviders();

class CClientConnectionMethodDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlList = 1000 };
  // tk shows the message when no provider is listed.
  CClientConnectionMethodDlg(plat::ui::Toolkit& tk, std::vector<SessionProvider> providers)
      : m_tk(tk), m_providers(std::move(providers)) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  // The chosen provider; none for "Internet" and after Cancel.
  std::optional<plat::peer::Guid> GetProviderGuid() const { return m_chosen; }

 private:
  void Choose(plat::ui::Dialog& d);
  plat::ui::Toolkit& m_tk;
  std::vector<SessionProvider> m_providers;
  int m_selection = -1;
  std::optional<plat::peer::Guid> m_chosen;
};

class CLogInDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlHost = 1014, kCtlName = 1015 };
  static constexpr int kMaxChars = 30;
  explicit CLogInDlg(plat::Profile& profile) : m_profile(profile) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  std::string host;
  std::string playerName;

 private:
  plat::Profile& m_profile;
};

// A session found by an enumeration.
struct FoundSession {
  std::string name;
  uint32_t id = 0;
};

// Looks for the running sessions; callable from any thread.
class SessionSource {
 public:
  virtual ~SessionSource() = default;
  // Calls found for each session within timeoutMs, then returns.
  virtual void Enumerate(const plat::peer::SessionDesc& desc, uint32_t timeoutMs,
                         const std::function<void(const FoundSession&)>& found) = 0;
};
// The sessions a peer-session object sees.
std::shared_ptr<SessionSource> PeerSessionSource(std::shared_ptr<plat::peer::PeerSession> session);

class CSelectSessionDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlList = 1001 };
  static constexpr uint32_t kTickMs = 100;
  static constexpr uint32_t kEnumTimeoutMs = 5000;
  static constexpr uint32_t kRefreshMs = 15000;

  CSelectSessionDlg(plat::EventLoop& loop, std::shared_ptr<SessionSource> source);
  ~CSelectSessionDlg() override;
  // Runs the dialog; 1 with the chosen session's id in desc->sessionId, else 0.
  static int Run(const ModalRunner& runModal, plat::EventLoop& loop, std::shared_ptr<SessionSource> source,
                 plat::peer::SessionDesc* desc);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override { OnCommand(d, plat::ui::kIdCancel, plat::ui::Notify::kClicked); }

  // The description every enumeration starts from, and that OK fills.
  static plat::peer::SessionDesc& SharedDesc();
  bool Enumerating() const { return m_state->running; }
  // One timer tick (public for the tests' clock).
  void Tick();

 private:
  struct State {
    bool running = false;  // an enumeration is under way (user-interface thread only)
    bool open = true;      // the dialog still listens
    plat::ui::Dialog* dialog = nullptr;
  };
  void StartEnumeration();
  void Finish(plat::ui::Dialog& d, int result, bool copySelection);
  void StopTimer();

  plat::EventLoop& m_loop;
  std::shared_ptr<SessionSource> m_source;
  std::shared_ptr<State> m_state = std::make_shared<State>();
  plat::EventLoop::TimerId m_timer = 0;
  std::thread m_worker;
};

// What the Login Progress dialog polls while the city arrives.
class ILoginProgressSource {
 public:
  virtual ~ILoginProgressSource() = default;
  virtual double Progress() = 0;           // 0 to 1
  virtual std::string StatusText() = 0;
  virtual bool StillConnecting() = 0;      // false once the link is lost
};

class CLoginProgressDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlStatus = 1251, kCtlProgress = 1270 };
  static constexpr int kCompleted = 1;
  static constexpr int kFailed = 2;
  CLoginProgressDlg(plat::EventLoop& loop, ILoginProgressSource& source) : m_loop(loop), m_source(source) {}
  ~CLoginProgressDlg() override { StopTimer(); }
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;
  // One timer tick (public for the tests' clock).
  void Tick(plat::ui::Dialog& d);
  // The value last shown, kept for the whole program.
  static double& LastShown();

 private:
  void StopTimer();
  plat::EventLoop& m_loop;
  ILoginProgressSource& m_source;
  plat::EventLoop::TimerId m_timer = 0;
};

class CEnterTextDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kCtlText = 1014 };
  // Asks with the prompt as caption, starting from text. OK: 1, and text
  // holds what was typed, at most size - 1 characters. Otherwise 0 and text
  // is empty.
  static int Run(const ModalRunner& runModal, const std::string& prompt, std::string& text, size_t size);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  std::string text;
  std::string prompt;
  int maxLength = 260;
  int minLength = 1;

 private:
  void ReadText(plat::ui::Dialog& d);
};
