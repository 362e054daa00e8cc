// The newspaper viewer and waiting screen on the headless toolkit with the
// client's own template: the page's address, what is shown without a paper,
// a paper written by the engine, the newspaper lock's bounded wait, and the
// waiting screen on an injected clock.
#include "client/windows/newspaper_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/newspaper.h"
#include "platform/ui/headless.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::HeadlessDialog;
using plat::ui::kIdCancel;
using plat::ui::kIdNo;
using plat::ui::kIdOk;
using plat::ui::kIdYes;

using testui::ClientResources;

// Tests the newspaper viewer with its two roles: showing the printed page and holding the player
// on a waiting screen until the city has arrived. A fixture builds a folder, a lock name and a
// clock for each test, and runs the dialog with a callback that plays the user. Time is a plain
// number that tests move forward before calling the dialog's tick, so a wait of 45 seconds takes
// none; message boxes are recorded and answered from a variable. The page is shown under a lock
// shared with the engine's writer, and one test holds that lock on a second thread. Names come
// from the process number and a counter, which keeps tests and parallel runs apart.
std::string Unique() {
  static std::atomic<int> n{0};
  return std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// The path an address names, as a reader of file addresses decodes it.
std::string DecodeFileAddress(const std::string& address) {
  // The address has to start with an empty host. Reading then begins at index 7, the third slash,
  // because that slash is the root of the path.
  EXPECT_EQ(address.rfind("file:///", 0), 0u) << address;
  std::string out;
  for (size_t i = 7; i < address.size(); ++i) {
    // Two more characters must follow the percent sign to make a code. "%20" is read as
    // hexadecimal 20, which is 32, a space.
    if (address[i] == '%' && i + 2 < address.size()) {
      out.push_back(static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits; the loop itself steps over the percent sign.
      i += 2;
    } else {
      out.push_back(address[i]);
    }
  }
  return out;
}

// Stands in for the link to the server: a test says when the city is there, and the count shows
// whether the dialog gave the link up.
struct FakeWait : INewspaperWait {
  bool arrived = false;
  int gaveUp = 0;
  bool CityArrived() override { return arrived; }
  void GiveUp() override { ++gaveUp; }
};

// One message box as it was asked, with the clock's time at that moment.
struct Question {
  std::string text, caption;
  plat::ui::Buttons buttons;
  uint32_t at;
};

class NewspaperViewer : public ::testing::Test {
 protected:
  NewspaperViewer() : root(fs::temp_directory_path() / ("newspaper-dlg-" + Unique())), tk(loop, ClientResources()) {
    tk.quiet = true;
    fs::create_directories(root / "news");
  }
  ~NewspaperViewer() override { fs::remove_all(root); }

  NewspaperServices Services() {
    NewspaperServices s;
    s.loop = &loop;
    // The clock reads the fixture's variable at each call, so a test moves time by changing it
    // while the dialog is open.
    s.clock = [this] { return now; };
    s.messageBox = [this](const std::string& text, const std::string& caption, plat::ui::Buttons b) {
      // The question is recorded before duringQuestion runs, so ticks made from inside the box
      // already find it in the list.
      questions.push_back({text, caption, b, now});
      if (duringQuestion) duringQuestion();
      return answer;
    };
    s.lockName = lockName;
    // Short, so that the test with a busy lock does not hold up the others.
    s.lockWaitMs = 50;
    return s;
  }
  void WritePaper(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / "paper.htm", std::ios::binary) << text;
  }
  // Runs the dialog; the user's part plays inside it.
  int Run(const fs::path& folder, INewspaperWait* wait, std::function<void(HeadlessDialog&, CNewspaperDlg&)> user) {
    // A new dialog for each run, so no waiting time or state is carried over from an earlier one
    // in the same test.
    CNewspaperDlg dlg(folder, wait, Services());
    tk.onModal = [&](HeadlessDialog& d) {
      EXPECT_EQ(d.TemplateId(), kDlgNewspaper);
      if (user) user(d, dlg);
    };
    return tk.RunModal(kDlgNewspaper, dlg);
  }

  fs::path root;
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk;
  // A name of its own for each test keeps a lock held in one from delaying another.
  std::string lockName = "newspaper-dlg-lock-" + Unique();
  uint32_t now = 5000;
  int answer = kIdYes;
  std::vector<Question> questions;
  std::function<void()> duringQuestion;
};

TEST(NewspaperAddress, OddFolderNamesStayPartOfThePath) {
  struct Case {
    const char* folder;
    const char* address;
  };
  // Letters, digits and the signs - ~ _ . stay as they are, and slashes keep parting the folders.
  // Other bytes become a percent code, so the two bytes C3 A4 of one letter give %C3%A4. A '#' or
  // '?' left alone would cut the path short.
  const Case cases[] = {
      {"/srv/game/html", "file:///srv/game/html/paper.htm"},
      {"/srv/my news", "file:///srv/my%20news/paper.htm"},
      {"/srv/issue #4?/100% true", "file:///srv/issue%20%234%3F/100%25%20true/paper.htm"},
      {"/srv/a:b;c=d&e+f", "file:///srv/a%3Ab%3Bc%3Dd%26e%2Bf/paper.htm"},
      {"/srv/back\\slash", "file:///srv/back%5Cslash/paper.htm"},
      {"/srv/Zeitung-\xC3\xA4-~_.x", "file:///srv/Zeitung-%C3%A4-~_.x/paper.htm"},
      {"/srv/./game//html/", "file:///srv/game/html/paper.htm"},
      {"/srv/\"<html>'", "file:///srv/%22%3Chtml%3E%27/paper.htm"},
  };
  for (const Case& c : cases) {
    const std::string address = NewspaperAddress(c.folder);
    EXPECT_EQ(address, c.address) << c.folder;
    // Decoding has to lead back to the same file. Both sides are normalised, since
    // "/srv/./game//html/" names the folder in a roundabout way.
    EXPECT_EQ(DecodeFileAddress(address), (fs::path(c.folder).lexically_normal() / "paper.htm").lexically_normal())
        << c.folder;
  }
  // A folder given relative to the current one is made absolute.
  EXPECT_EQ(DecodeFileAddress(NewspaperAddress("html")), fs::current_path() / "html" / "paper.htm");
}

TEST_F(NewspaperViewer, FromTheMenuItShowsThePageWithCloseEnabledAndNoStatus) {
  WritePaper(root / "news", "<html><body>Extra!</body></html>");
  // Set at the end of the callback. A failed ASSERT leaves the callback early, and the check after
  // the run then reports it as well.
  bool checked = false;
  // No wait object means the viewer was opened from the menu: there is nothing to wait for, and
  // Close works at once.
  const int r = Run(root / "news", nullptr, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    const auto pages = d.Pages(CNewspaperDlg::kCtlBrowser);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].address, NewspaperAddress(root / "news"));
    EXPECT_EQ(DecodeFileAddress(pages[0].address), root / "news" / "paper.htm");
    EXPECT_TRUE(d.IsEnabled(kIdOk));
    EXPECT_EQ(d.GetText(CNewspaperDlg::kCtlStatus), "");
    EXPECT_FALSE(dlg.Waiting());
    EXPECT_TRUE(dlg.ShownUnderLock());
    checked = true;
    d.Command(kIdOk);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(r, kIdOk);
}

TEST_F(NewspaperViewer, WithoutAPaperItSaysNoneHasBeenPrintedYet) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"no folder", [](const fs::path&) {}},
      {"no paper.htm", [](const fs::path& f) { fs::create_directories(f); }},
      {"an empty paper.htm (the game that wrote it ended)",
       [this](const fs::path& f) { WritePaper(f, ""); }},
      {"paper.htm is a folder", [](const fs::path& f) { fs::create_directories(f / "paper.htm"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The angle brackets are there on purpose: the folder's name appears in the message page and
    // has to be escaped in it.
    const fs::path folder = root / ("case <" + std::to_string(n++) + ">");
    c.make(folder);
    Run(folder, nullptr, [&](HeadlessDialog& d, CNewspaperDlg&) {
      const auto pages = d.Pages(CNewspaperDlg::kCtlBrowser);
      ASSERT_EQ(pages.size(), 1u) << c.what;
      // Without a paper the browser gets the text of a page and no address, so it does not try to
      // load a file that is not there.
      EXPECT_TRUE(pages[0].address.empty()) << c.what;
      EXPECT_NE(pages[0].html.find("No newspaper has been printed yet."), std::string::npos) << c.what;
      // The folder's name is shown as text, never as markup.
      EXPECT_NE(pages[0].html.find("case &lt;"), std::string::npos) << c.what;
      EXPECT_TRUE(d.IsEnabled(kIdOk)) << c.what;
    });
  }
}

TEST_F(NewspaperViewer, ShowsThePaperTheEngineWroteIntoAnOddlyNamedFolder) {
  const fs::path folder = root / "news #1 ?100%";
  fs::create_directories(folder);
  // The engine's own files are copied next to the paper, so it can print into this folder as it
  // would into its usual one.
  for (const auto& e : fs::directory_iterator(fs::path(TESSALT_SOURCE_DIR) / "resources" / "newspaper"))
    fs::copy_file(e.path(), folder / e.path().filename());
  NewspaperConfig config;
  config.folder = folder;
  // The engine and the viewer use the same lock name, as they must to keep a half-written page
  // from being shown.
  config.lockName = lockName;
  config.semaphoreName.clear();
  {
    // The block sets how long the game lives. When it ends, the paper is emptied, and the run
    // after it must find none.
    Newspaper news(config);
    NewsContext context{"Brookvale", {"Ann & Bo"}, 3};
    news.AddStory(context, "fire####", "Ann & Bo", "", "", "");
    std::string error;
    ASSERT_EQ(news.PublishNewspaper(context, &error), PublishResult::Published) << error;
    Run(folder, nullptr, [&](HeadlessDialog& d, CNewspaperDlg&) {
      const auto pages = d.Pages(CNewspaperDlg::kCtlBrowser);
      ASSERT_EQ(pages.size(), 1u);
      // The file is opened by way of the decoded address, so a '#', '?' or '%' lost in the
      // folder's name would make the story below go missing.
      const fs::path shown = DecodeFileAddress(pages[0].address);
      EXPECT_EQ(shown, folder / "paper.htm");
      std::ifstream in(shown, std::ios::binary);
      const std::string page((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(page.find("Fire! Blaze Sweeps Through Brookvale"), std::string::npos);
    });
  }
  // The game over, its paper is empty: the viewer says there is none.
  Run(folder, nullptr, [&](HeadlessDialog& d, CNewspaperDlg&) {
    ASSERT_EQ(d.Pages(CNewspaperDlg::kCtlBrowser).size(), 1u);
    EXPECT_TRUE(d.Pages(CNewspaperDlg::kCtlBrowser)[0].address.empty());
  });
}

// Holds the newspaper lock on a thread of its own until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& name) {
    // The lock is taken and released on the same thread, with the lock object living there for the
    // whole time.
    m_thread = std::thread([this, name] {
      NewspaperLock lock(name);
      std::unique_lock<std::mutex> g(m_m);
      m_held = lock.LockFor(10000);
      m_ready = true;
      m_cv.notify_all();
      // Waiting lets go of the mutex, which is what allows the constructor and Held to go on. The
      // limit of 30 seconds keeps a failed test from hanging.
      m_cv.wait_for(g, std::chrono::seconds(30), [this] { return m_release; });
      if (m_held) lock.Unlock();
    });
    std::unique_lock<std::mutex> g(m_m);
    // The condition is checked before waiting, so a thread that was ready early is not missed.
    // Once this returns in time, Held tells whether the lock was really taken.
    m_cv.wait_for(g, std::chrono::seconds(30), [this] { return m_ready; });
  }
  ~LockHolder() {
    {
      // The flag is set under the mutex, and the mutex is given up before the join: the thread
      // needs it to wake and finish.
      std::lock_guard<std::mutex> g(m_m);
      m_release = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  bool Held() {
    std::lock_guard<std::mutex> g(m_m);
    return m_held;
  }

 private:
  std::mutex m_m;
  std::condition_variable m_cv;
  bool m_ready = false, m_release = false, m_held = false;
  std::thread m_thread;
};

TEST_F(NewspaperViewer, TheLockIsTakenForThePageAndABusyLockIsWaitedForOnlySoLong) {
  WritePaper(root / "news", "<html>paper</html>");
  // Free: taken while the page is handed over, and given back.
  Run(root / "news", nullptr, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    EXPECT_TRUE(dlg.ShownUnderLock());
    EXPECT_EQ(d.Pages(CNewspaperDlg::kCtlBrowser).size(), 1u);
  });
  {
    LockHolder other(lockName);
    // Taking the lock here succeeds only if the first run has given it back.
    ASSERT_TRUE(other.Held()) << "the viewer left the lock held";
    // Busy (a holder that hangs): the viewer still shows the page after its
    // bounded wait instead of freezing the window.
    Run(root / "news", nullptr, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
      // After the 50 ms the page is shown without the lock, and the dialog says so.
      EXPECT_FALSE(dlg.ShownUnderLock());
      const auto pages = d.Pages(CNewspaperDlg::kCtlBrowser);
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_EQ(pages[0].address, NewspaperAddress(root / "news"));
    });
  }
}

TEST_F(NewspaperViewer, TheWaitingScreenDisablesCloseUntilTheCityArrives) {
  FakeWait wait;
  const int r = Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    EXPECT_EQ(d.GetText(CNewspaperDlg::kCtlStatus), "Waiting for server (Alt-F4 to abort)");
    EXPECT_TRUE(dlg.Waiting());
    // Off from the start, and the dialog's own 100 ms timer keeps it off.
    EXPECT_FALSE(d.IsEnabled(kIdOk));
    d.Command(kIdOk);  // refused while disabled
    EXPECT_FALSE(d.Ended());
    // Close is switched on behind the dialog's back. That it goes off again shows the timer at
    // work, and the limit of 10000 ms keeps a dead timer from blocking the test.
    d.Enable(kIdOk, true);
    ASSERT_TRUE(loop.RunUntil([&] { return !d.IsEnabled(kIdOk); }, 10000));
    wait.arrived = true;
    // The next tick notices the city and opens the way out. The injected clock stands still
    // meanwhile, so no question can come up.
    ASSERT_TRUE(loop.RunUntil([&] { return d.IsEnabled(kIdOk); }, 10000));
    EXPECT_EQ(d.GetText(CNewspaperDlg::kCtlStatus), "Ready to play");
    EXPECT_FALSE(dlg.Waiting());
    d.Command(kIdOk);
  });
  EXPECT_EQ(r, kIdOk);
  EXPECT_EQ(wait.gaveUp, 0);
  EXPECT_TRUE(questions.empty());
}

TEST_F(NewspaperViewer, EveryFortyFiveSilentSecondsItAsksAndNoGivesUpTheLink) {
  FakeWait wait;
  const int r = Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    // The first tick only notes the time. The limit has to be passed and not just met: 50000 is
    // quiet, 50001 asks.
    dlg.Tick(d);  // the reference time: 5000
    now += 45000;
    dlg.Tick(d);
    EXPECT_TRUE(questions.empty()) << "asked at exactly 45 s";
    now += 1;
    dlg.Tick(d);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "No Response from Server, Retry?");
    EXPECT_EQ(questions[0].caption, "Tessalt Network Edition");
    EXPECT_EQ(questions[0].buttons, plat::ui::Buttons::kYesNo);
    EXPECT_FALSE(d.Ended());  // Yes: waiting goes on
    // The next question comes 45 s after the last one, not sooner.
    now += 45000;
    dlg.Tick(d);
    EXPECT_EQ(questions.size(), 1u);
    now += 1;
    // Set before the tick, because the box is answered within it.
    answer = kIdNo;
    dlg.Tick(d);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(dlg.Waiting());
  });
  // Giving up has a result of its own, so the caller can tell it from Cancel.
  EXPECT_EQ(r, CNewspaperDlg::kGaveUp);
  EXPECT_EQ(wait.gaveUp, 1);
}

TEST_F(NewspaperViewer, ALaterWaitingScreenWaitsItsOwnFullFortyFiveSeconds) {
  FakeWait wait;
  Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    dlg.Tick(d);
    now += 45001;
    dlg.Tick(d);
    EXPECT_EQ(questions.size(), 1u);
    d.Command(kIdCancel);  // Escape or Alt-F4
  });
  EXPECT_EQ(wait.gaveUp, 0);
  // Time between two screens must not count. The second starts at 150001, stays quiet at 195001
  // and asks at 195002.
  now += 100000;
  Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    dlg.Tick(d);
    now += 45000;
    dlg.Tick(d);
    EXPECT_EQ(questions.size(), 1u) << "the second screen asked before its own 45 s";
    now += 1;
    dlg.Tick(d);
    EXPECT_EQ(questions.size(), 2u);
    d.Command(kIdCancel);
  });
}

TEST_F(NewspaperViewer, WhileTheQuestionIsOpenTheTimerAsksNothingMore) {
  FakeWait wait;
  answer = kIdNo;
  Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
    dlg.Tick(d);
    now += 45001;
    // The question's modal loop runs the timer: another 45 s pass in it and
    // the city arrives, but no second box stacks on the first.
    duringQuestion = [&] {
      now += 45001;
      dlg.Tick(d);
      wait.arrived = true;
      dlg.Tick(d);
    };
    dlg.Tick(d);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(d.Ended());
  });
  // The answer No still holds although the city arrived in the meantime, and the link is given up
  // once, not once for each tick.
  EXPECT_EQ(wait.gaveUp, 1);
}

TEST_F(NewspaperViewer, EscapeOrTheCloseBoxEndsTheWaitWithoutGivingUp) {
  // Both ways out end the dialog with Cancel and stop the wait, but leave the link alone; giving
  // it up is reserved for the answer No.
  for (const bool closeBox : {false, true}) {
    FakeWait wait;
    const int r = Run(root / "news", &wait, [&](HeadlessDialog& d, CNewspaperDlg& dlg) {
      dlg.Tick(d);
      if (closeBox) {
        d.Close();
      } else {
        d.Command(kIdCancel);
      }
      EXPECT_FALSE(dlg.Waiting());
    });
    EXPECT_EQ(r, kIdCancel);
    EXPECT_EQ(wait.gaveUp, 0);
  }
}

}  // namespace
