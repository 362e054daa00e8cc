// The server on a desktop: its window is the operator.
#include "server/main/desktop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/ui/resources.h"
#include "server/ui/desktop_host.h"
#include "server/ui/dialog_operator.h"
#include "server/ui/server_dialogs.h"
#include "server/ui/server_dialog.h"
#include "server/ui/smoke_script.h"

#ifdef TESSALT_DESKTOP
#include "platform/ui/wx/wx_toolkit.h"
#endif

// The environment alone decides this. A TESSALT_HEADLESS that is non-empty and does not begin with
// '0' forces headless, so "1" or "yes" does, while "0" or an empty value leaves the choice to the
// display variables.
bool DesktopWanted() {
#ifdef TESSALT_DESKTOP
  if (const char* h = std::getenv("TESSALT_HEADLESS"); h && *h && *h != '0') return false;
  // Only the presence of a variable is tested. Whether the display really opens is found out
  // later, when the toolkit is created.
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#else
  return false;
#endif
}

void ShowStartupMessage(const std::string& text, int argc, char** argv) {
#ifdef TESSALT_DESKTOP
  plat::ui::Resources res;
  std::string error;
  res.LoadFile(plat::DataDir() / "ui" / "server.ui", &error);  // without it the box has the plain caption
  plat::EventLoop loop;
  // Without a toolkit control falls through to the stderr line at the end, so the refusal is still
  // reported.
  if (auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv)) {
    plat::ui::SetCurrentToolkit(tk.get());
    // TESSALT_SMOKE_PICTURE: a scripted check answers the box.
    plat::EventLoop::TimerId timer = 0;
    if (const char* picture = std::getenv("TESSALT_SMOKE_PICTURE"); picture && *picture) {
      // Set before MessageBox is called, since the callback has to find the box while it is open.
      // The callback captures tk by reference, so the timer is cancelled before tk goes away.
      timer = loop.AddTimer(300, true, [&] {
        plat::ui::Dialog* box = tk->ActiveDialog();
        if (box == nullptr || box->TemplateId() != plat::ui::kMessageBoxTemplate) return;
        std::printf("smoke: refused \"%s\"\n", box->GetText(1).c_str());
        std::fflush(stdout);
        box->Command(plat::ui::kIdOk);
      });
    }
    tk->MessageBox(text, srvui::AppTitle(res), plat::ui::Buttons::kOk);
    if (timer) loop.CancelTimer(timer);
    plat::ui::SetCurrentToolkit(nullptr);
    return;
  }
#else
  (void)argc;
  (void)argv;
#endif
  std::fprintf(stderr, "brackhold: %s\n", text.c_str());
}

int RunDesktopServer(std::unique_ptr<ServerOptions> options, HostConfig config, int argc, char** argv) {
#ifdef TESSALT_DESKTOP
  plat::ui::Resources res;
  std::string error;
  if (!res.LoadFile(plat::DataDir() / "ui" / "server.ui", &error)) {
    std::fprintf(stderr, "brackhold: %s\n", error.c_str());
    return 1;
  }
  // The windows and the game share one event loop.
  plat::EventLoop loop;
  config.loop = &loop;
  auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
  if (!tk) {
    std::fprintf(stderr, "brackhold: the display cannot be opened\n");
    return 1;
  }
  plat::ui::SetCurrentToolkit(tk.get());
  const bool noLocalClient = !options->StartedByClient();
  // Taken before the move below, which leaves options empty; the desktop host still needs the
  // object that the game then owns.
  ServerOptions* opts = options.get();
  // The game wants an operator when it is built, but the dialog operator needs the dialog, which
  // needs the host, which needs the game. The proxy breaks this circle: the game gets it first,
  // and its target is filled in once the dialog exists.
  srvui::OperatorProxy proxy;
  GameHost game(std::move(options), &proxy, config);
  srvui::DesktopHost host(game, opts);
  srvui::ServerDialog dlg(*tk, host, noLocalClient);
  host.SetDialog(&dlg);
  srvui::DialogOperator op(*tk, dlg);
  proxy.target = &op;

  // TESSALT_SMOKE_PICTURE: the window drives itself through a game (checks).
  std::unique_ptr<srvui::SmokeScript> script;
  if (const char* picture = std::getenv("TESSALT_SMOKE_PICTURE"); picture && *picture) {
    script = std::make_unique<srvui::SmokeScript>(*tk, dlg, picture, "Smoke Hollow");
    script->Start();
  }
  int result = dlg.Run();
  game.EndGame();
  // Locals are destroyed in reverse order, so op goes before game. Clearing the target keeps the
  // proxy from pointing at a dead operator meanwhile.
  proxy.target = nullptr;
  plat::ui::SetCurrentToolkit(nullptr);
  std::printf("brackhold: window closed (%d)\n", result);
  // A scripted run that ended early must fail its check; the dialog's own result is only printed.
  if (script && !script->Finished()) return 1;
  return 0;
#else
  (void)options;
  (void)config;
  (void)argc;
  (void)argv;
  return 1;
#endif
}
