// The launch dialogs as a player uses them, on the headless toolkit with the
// client's own templates.
#include "client/windows/launch_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/ui/headless.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;

using testui::ClientResources;

// Each test gets its own loop, toolkit and profile. A test puts the player's actions in
// tk.onModal, which runs while RunModal has the dialog open, and then checks the returned result.
// The loop is declared first because the toolkit's constructor takes it, and so it is also
// destroyed last.
class LaunchDialogs : public ::testing::Test {
 protected:
  // The process id in the file name keeps test processes that run side by side off each other's
  // profile; tests of one process share the name, so the destructor removes the file.
  LaunchDialogs()
      : tk(loop, ClientResources()),
        profile(std::filesystem::temp_directory_path() / ("launch-" + std::to_string(::getpid()) + ".ini")) {
    tk.quiet = true;
  }
  ~LaunchDialogs() override { std::filesystem::remove(profile.Path()); }
  std::vector<std::string> Items(HeadlessDialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.ItemCount(id); ++i) out.push_back(d.ItemText(id, i));
    return out;
  }
  // The static Run functions take a callable in place of the toolkit. It captures this, so it must
  // not outlive the fixture.
  ModalRunner Runner() {
    return [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
  }
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  plat::Profile profile;
};

TEST_F(LaunchDialogs, StartMenuEndsWithTheButtonAndQuitsOnEscapeOrClose) {
  struct Case {
    const char* what;
    std::function<void(HeadlessDialog&)> user;
    int result;
  };
  // Escape arrives as the command kIdCancel and the close box through Close(). Both must come back
  // as kQuit, so whoever runs the menu needs no case for kIdCancel.
  const Case cases[] = {
      {"Start New Game", [](HeadlessDialog& d) { d.Command(CStartDlg::kStartNewGame); }, CStartDlg::kStartNewGame},
      {"Edit New Map", [](HeadlessDialog& d) { d.Command(CStartDlg::kEditNewMap); }, CStartDlg::kEditNewMap},
      {"Load Game", [](HeadlessDialog& d) { d.Command(CStartDlg::kLoadGame); }, CStartDlg::kLoadGame},
      {"Join Game", [](HeadlessDialog& d) { d.Command(CStartDlg::kJoinGame); }, CStartDlg::kJoinGame},
      {"Quit", [](HeadlessDialog& d) { d.Command(CStartDlg::kQuit); }, CStartDlg::kQuit},
      {"Escape", [](HeadlessDialog& d) { d.Command(kIdCancel); }, CStartDlg::kQuit},
      {"close box", [](HeadlessDialog& d) { d.Close(); }, CStartDlg::kQuit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStartDlg start;
    tk.onModal = c.user;
    EXPECT_EQ(tk.RunModal(kDlgStart, start), c.result);
  }
}

TEST_F(LaunchDialogs, ConnectionMethodListsProvidersSortedThenTheInternet) {
  const plat::peer::Guid serial{0x11111111, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const plat::peer::Guid modem{0x22222222, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The order here is the reverse of the sorted one, so a list that kept its input order would
  // fail.
  const std::vector<SessionProvider> two = {{"Serial", serial}, {"Modem", modem}};
  struct Case {
    const char* what;
    std::function<void(HeadlessDialog&)> user;
    int result;
    std::optional<plat::peer::Guid> provider;
  };
  // Rows count in the sorted list: 0 is Modem, 1 is Serial, 2 is Internet. Internet and Cancel
  // both leave no provider, so only the dialog's result tells them apart.
  const Case cases[] = {
      {"OK on the first", [](HeadlessDialog& d) { d.Command(kIdOk); }, kIdOk, modem},
      {"Internet", [](HeadlessDialog& d) { d.Select(1000, 2), d.Command(kIdOk); }, kIdOk, std::nullopt},
      {"double click", [](HeadlessDialog& d) { d.DoubleClick(1000, 1); }, kIdOk, serial},
      {"Cancel", [](HeadlessDialog& d) { d.Select(1000, 1), d.Command(kIdCancel); }, kIdCancel, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CClientConnectionMethodDlg dlg(tk, two);
    tk.onModal = [&](HeadlessDialog& d) {
      EXPECT_EQ(Items(d, 1000), (std::vector<std::string>{"Modem", "Serial", "Internet"}));
      EXPECT_EQ(d.GetSel(1000), 0);
      c.user(d);
    };
    EXPECT_EQ(tk.RunModal(kDlgConnectionMethod, dlg), c.result);
    EXPECT_EQ(dlg.GetProviderGuid(), c.provider);
  }
  EXPECT_TRUE(tk.messages.empty());
  // Ours is installed; without any the list still offers the Internet.
  const auto installed = InstalledProviders();
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed[0].guid, plat::peer::kTcpProvider);
  CClientConnectionMethodDlg none(tk, {});
  tk.onModal = [&](HeadlessDialog& d) { EXPECT_EQ(Items(d, 1000), std::vector<std::string>{"Internet"}); };
  EXPECT_EQ(tk.RunModal(kDlgConnectionMethod, none), kIdOk);
  EXPECT_FALSE(none.GetProviderGuid());
  ASSERT_EQ(tk.messages.size(), 1u);
  EXPECT_EQ(tk.messages[0].text, "DirectPlay found no service providers");
}

TEST_F(LaunchDialogs, LogInOffersTheProfileAndKeepsTheHost) {
  CLogInDlg fresh(profile);
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CLogInDlg::kCtlHost), "127.0.0.1");
    EXPECT_EQ(d.GetText(CLogInDlg::kCtlName), "Your Name");
    d.Type(CLogInDlg::kCtlHost, "10.0.0.7");
    d.Type(CLogInDlg::kCtlName, std::string(31, 'n'));  // one more than the edit takes
    d.Command(kIdOk);
  };
  EXPECT_EQ(tk.RunModal(kDlgLogIn, fresh), kIdOk);
  EXPECT_EQ(fresh.host, "10.0.0.7");
  EXPECT_EQ(fresh.playerName, std::string(30, 'n'));
  EXPECT_EQ(profile.GetString("Paths", "Server IP", ""), "10.0.0.7");
  EXPECT_EQ(profile.GetString("Registration", "Player Name", "unset"), "unset");  // not written here

  // A long profile value is held to the edit's 30 characters; Cancel writes nothing.
  profile.WriteString("Paths", "Server IP", std::string(200, '9'));
  CLogInDlg again(profile);
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(CLogInDlg::kCtlHost), std::string(30, '9'));
    d.Command(kIdCancel);
  };
  EXPECT_EQ(tk.RunModal(kDlgLogIn, again), kIdCancel);
  EXPECT_EQ(profile.GetString("Paths", "Server IP", ""), std::string(200, '9'));
}

// Sessions handed out from the enumeration's thread, as a host would answer.
class FakeSessions : public SessionSource {
 public:
  explicit FakeSessions(std::vector<FoundSession> s) : m_sessions(std::move(s)) {}
  void Enumerate(const plat::peer::SessionDesc& desc, uint32_t timeoutMs,
                 const std::function<void(const FoundSession&)>& found) override {
    // Counted before the answers go out, so calls >= 1 says that an enumeration began, not that it
    // finished.
    ++calls;
    lastTimeout = timeoutMs;
    lastSize = desc.size;
    for (const auto& s : m_sessions) found(s);
  }
  // Atomic because Enumerate writes them on the enumeration's thread while the test reads them on
  // its own.
  std::atomic<int> calls{0};
  std::atomic<uint32_t> lastTimeout{0};
  std::atomic<uint32_t> lastSize{0};

 private:
  std::vector<FoundSession> m_sessions;
};

TEST_F(LaunchDialogs, SelectSessionListsWhatTheHostAnswersAndGivesTheChosenId) {
  // The ids run against the sorted order: row 1 after sorting is Port Lee with 7, while row 1 as
  // handed in is Ash with 3. A choice looked up in arrival order would give the wrong id.
  auto source = std::make_shared<FakeSessions>(std::vector<FoundSession>{{"Tessalt - Port Lee", 7}, {"Tessalt - Ash", 3}});
  plat::peer::SessionDesc desc;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_FALSE(d.IsEnabled(kIdOk));  // nothing listed yet
    // The answers arrive through the event loop while the dialog keeps running.
    ASSERT_TRUE(loop.RunUntil([&] { return d.ItemCount(1001) == 2 && d.IsEnabled(kIdOk); }, 10000));
    EXPECT_EQ(Items(d, 1001), (std::vector<std::string>{"Tessalt - Ash", "Tessalt - Port Lee"}));
    d.Select(1001, 1);
    d.Command(kIdOk);
  };
  EXPECT_EQ(CSelectSessionDlg::Run(Runner(), loop, source, &desc), 1);
  EXPECT_EQ(desc.sessionId, 7u);
  EXPECT_EQ(source->lastTimeout.load(), CSelectSessionDlg::kEnumTimeoutMs);
  EXPECT_EQ(source->lastSize.load(), 124u);

  // Cancel, and a double click.
  tk.onModal = [&](HeadlessDialog& d) {
    // A failed ASSERT here leaves only the lambda; the test itself goes on to its later checks.
    ASSERT_TRUE(loop.RunUntil([&] { return d.ItemCount(1001) == 2; }, 10000));
    d.Command(kIdCancel);
  };
  // 99 is a marker: Cancel has to leave the caller's desc as it was.
  desc.sessionId = 99;
  EXPECT_EQ(CSelectSessionDlg::Run(Runner(), loop, source, &desc), 0);
  EXPECT_EQ(desc.sessionId, 99u);
  tk.onModal = [&](HeadlessDialog& d) {
    ASSERT_TRUE(loop.RunUntil([&] { return d.ItemCount(1001) == 2; }, 10000));
    d.DoubleClick(1001, 0);
  };
  EXPECT_EQ(CSelectSessionDlg::Run(Runner(), loop, source, &desc), 1);
  EXPECT_EQ(desc.sessionId, 3u);
}

TEST_F(LaunchDialogs, SelectSessionWithNoSessionKeepsOkOffAndStaysOpen) {
  auto source = std::make_shared<FakeSessions>(std::vector<FoundSession>{});
  // Built directly and not through CSelectSessionDlg::Run, because the script needs the object for
  // Enumerating() and Tick().
  CSelectSessionDlg dlg(loop, source);
  bool stayed = false;
  tk.onModal = [&](HeadlessDialog& d) {
    // Both conditions are needed: Enumerating() alone could be false before the first enumeration
    // has begun, and calls alone can be 1 while it still runs.
    ASSERT_TRUE(loop.RunUntil([&] { return source->calls.load() >= 1 && !dlg.Enumerating(); }, 10000));
    dlg.Tick();
    EXPECT_FALSE(d.IsEnabled(kIdOk));
    d.Command(kIdOk);  // refused, as for a user
    stayed = !d.Ended();
    d.Command(kIdCancel);
  };
  EXPECT_EQ(tk.RunModal(kDlgSelectSession, dlg), kIdCancel);
  EXPECT_TRUE(stayed);
}

class FakeProgress : public ILoginProgressSource {
 public:
  double Progress() override { return value; }
  // The text follows value, so a changed status in the dialog proves that it asked again after the
  // value moved.
  std::string StatusText() override { return value <= 0 ? "Contacting Server..." : "Getting City Data"; }
  bool StillConnecting() override { return connected; }
  double value = 0;
  bool connected = true;
};

TEST_F(LaunchDialogs, LoginProgressShowsTheFractionAndEndsOnTheWholeCityOrALostLink) {
  struct Case {
    const char* what;
    double value;
    bool connected;
    int position;
    bool ends;
    int result;
  };
  // The position is the fraction times 100, held at 100: 0.5 gives 50, 1.7 gives 100. In the last
  // row the link is gone but the city is whole, and completion wins over the lost link.
  const Case cases[] = {
      {"half", 0.5, true, 50, false, 0},
      {"over one", 1.7, true, 100, true, CLoginProgressDlg::kCompleted},
      {"lost", 0.2, false, 20, true, CLoginProgressDlg::kFailed},
      {"lost but complete", 1.0, false, 100, true, CLoginProgressDlg::kCompleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProgress source;
    CLoginProgressDlg dlg(loop, source);
    // LastShown() is reached without a dialog object, so its value can outlast one; it is set back
    // for each case, or the progress of one case could carry over to the next.
    CLoginProgressDlg::LastShown() = 0.0;
    tk.onModal = [&](HeadlessDialog& d) {
      EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Login Progress");
      EXPECT_EQ(d.GetText(CLoginProgressDlg::kCtlStatus), "Contacting Server...");
      source.value = c.value;
      source.connected = c.connected;
      dlg.Tick(d);
      EXPECT_EQ(d.GetPos(CLoginProgressDlg::kCtlProgress), c.position);
      EXPECT_EQ(d.GetText(CLoginProgressDlg::kCtlStatus), "Getting City Data");
      EXPECT_EQ(d.Ended(), c.ends);
      // Only the half case is still open here. Cancel closes it and counts as kFailed, so that
      // row's result of 0 is never compared.
      if (!d.Ended()) d.Command(kIdCancel);
    };
    EXPECT_EQ(tk.RunModal(kDlgLoginProgress, dlg), c.ends ? c.result : CLoginProgressDlg::kFailed);
  }
  // Its timer drives it when nobody else does.
  FakeProgress done;
  CLoginProgressDlg dlg(loop, done);
  tk.onModal = [&](HeadlessDialog& d) {
    done.value = 1.0;
    ASSERT_TRUE(loop.RunUntil([&] { return d.Ended(); }, 10000));
  };
  EXPECT_EQ(tk.RunModal(kDlgLoginProgress, dlg), CLoginProgressDlg::kCompleted);
}

TEST_F(LaunchDialogs, EnterTextKeepsWithinTheBufferAndEmptiesItOnCancel) {
  std::string text = std::string(40, 'x');  // longer than the buffer
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_EQ(d.GetText(plat::ui::kIdTitle), "Enter your name");
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    d.Command(kIdOk);
  };
  // A size of 31 holds 30 characters, one place being kept for the end of the string: 40 x go in
  // and 30 come back, though nothing was typed.
  EXPECT_EQ(CEnterTextDlg::Run(Runner(), "Enter your name", text, 31), 1);
  EXPECT_EQ(text, std::string(30, 'x'));

  tk.onModal = [&](HeadlessDialog& d) {
    // Type replaces what the edit holds: it opened with 30 x, and the result has only y.
    d.Type(CEnterTextDlg::kCtlText, std::string(35, 'y'));  // the edit takes 30
    d.Command(kIdOk);
  };
  EXPECT_EQ(CEnterTextDlg::Run(Runner(), "Enter your name", text, 31), 1);
  EXPECT_EQ(text, std::string(30, 'y'));

  text.clear();
  bool refused = false;
  tk.onModal = [&](HeadlessDialog& d) {
    EXPECT_FALSE(d.IsEnabled(kIdOk));  // an empty start cannot be confirmed
    d.Command(kIdOk);
    refused = !d.Ended();
    d.Type(CEnterTextDlg::kCtlText, "Ann Lee");
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    d.Command(kIdCancel);
  };
  text = "";
  EXPECT_EQ(CEnterTextDlg::Run(Runner(), "Enter your name", text, 31), 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(text, "");
  // Cancel empties even a text that was passed in filled, so a caller who wants the old value must
  // keep a copy. The session dialog differs: its Cancel leaves desc untouched.
  text = "kept?";
  tk.onModal = [&](HeadlessDialog& d) { d.Command(kIdCancel); };
  EXPECT_EQ(CEnterTextDlg::Run(Runner(), "Enter your name", text, 31), 0);
  EXPECT_EQ(text, "");
}

}  // namespace
