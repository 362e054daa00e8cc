// The client's newspaper window on the desktop over a stand-in game. It
// prints a real paper with the engine's newspaper into an oddly named folder
// under FOLDER, then opens the window three times: as the waiting screen
// (the city "arrives" on SIGUSR1), as the viewer, as the viewer of a folder
// with no paper, and as a waiting screen
// whose clock runs a thousand times fast so that the server's silence is
// asked about at once. Each step is reported on stdout for the driver.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/windows/newspaper_dlg.h"
#include "engine/newspaper.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/ui/resources.h"
#include "platform/ui/wx/wx_toolkit.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_arrived{false};
void OnArrived(int) { g_arrived = true; }

struct StandInGame : INewspaperWait {
  bool CityArrived() override {
    if (g_arrived && !said) {
      said = true;
      std::printf("demo: city arrived\n");
      std::fflush(stdout);
    }
    return g_arrived;
  }
  bool said = false;
  void GiveUp() override {
    gaveUp = true;
    std::printf("demo: gave up\n");
    std::fflush(stdout);
  }
  bool gaveUp = false;
};

void Say(const std::string& text) {
  std::printf("demo: %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: newspaper_demo FOLDER\n");
    return 2;
  }
  signal(SIGUSR1, OnArrived);
  // The folder's name has what would break an unencoded file address.
  const fs::path folder = fs::path(argv[1]) / "Daily news #1 ?100% \xC3\xA9t\xC3\xA9";
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& e : fs::directory_iterator(plat::ProgramDir() / "html", ec))
    if (e.path().extension() == ".nws" || e.path().filename() == "page1.htm")
      fs::copy_file(e.path(), folder / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  NewspaperConfig config;
  config.folder = folder;
  config.semaphoreName.clear();
  Newspaper news(config);
  const NewsContext context{"Brookvale", {"Ann & Bo", "Zo\xC3\xAB"}, 4};
  news.AddStory(context, "founding", "Ann & Bo", "", "", "");
  news.AddStory(context, "fire####", "Zo\xC3\xAB", "", "", "");
  news.AddStory(context, "newagree", "Ann & Bo", "power", "Zo\xC3\xAB", "$2,000 <cash>");
  std::string error;
  if (news.PublishNewspaper(context, &error) != PublishResult::Published) {
    std::fprintf(stderr, "no paper: %s\n", error.c_str());
    return 4;
  }

  plat::EventLoop loop;
  plat::ui::Resources res;
  if (!res.LoadFile(plat::DataDir() / "ui" / "client.ui", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
  if (!tk) {
    std::fprintf(stderr, "no display\n");
    return 3;
  }
  plat::ui::SetCurrentToolkit(tk.get());
  const ModalRunner modal = [&](int id, plat::ui::DialogHandler& h) { return tk->RunModal(id, h); };
  auto services = [&](uint32_t speed) {
    NewspaperServices s;
    s.loop = &loop;
    const auto start = std::chrono::steady_clock::now();
    s.clock = [start, speed] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      return static_cast<uint32_t>(ms.count()) * speed;
    };
    s.messageBox = [&](const std::string& text, const std::string& caption, plat::ui::Buttons b) {
      Say("asked \"" + text + "\"");
      return tk->MessageBox(text, caption, b);
    };
    return s;
  };
  StandInGame game;
  Say("address " + NewspaperAddress(folder));
  Say("waiting screen");
  Say("waiting screen ended with " + std::to_string(RunNewspaper(modal, folder, &game, services(1))));
  Say("viewer");
  Say("viewer ended with " + std::to_string(RunNewspaper(modal, folder, nullptr, services(1))));
  const fs::path empty = fs::path(argv[1]) / "no <paper> yet";
  fs::create_directories(empty, ec);
  Say("no paper");
  Say("no paper ended with " + std::to_string(RunNewspaper(modal, empty, nullptr, services(1))));
  g_arrived = false;
  game.said = false;
  Say("silent server");
  Say("silent server ended with " + std::to_string(RunNewspaper(modal, folder, &game, services(1000))));
  plat::ui::SetCurrentToolkit(nullptr);
  return game.gaveUp ? 0 : 1;
}
