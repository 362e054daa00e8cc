// fenmoor: the game client. It needs a display: its main window shows the
// city, and its dialogs start or join a game.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/app/client_app.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/ui/resources.h"
#include "platform/ui/toolkit.h"

#ifdef TESSALT_DESKTOP
#include "platform/ui/wx/wx_toolkit.h"
#endif

int main(int argc, char** argv) {
  // A write to a connection whose other end has closed then fails with an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  plat::ui::Resources res;
  std::string error;
  if (!res.LoadFile(plat::DataDir() / "ui" / "client.ui", &error)) {
    std::fprintf(stderr, "fenmoor: %s\n", error.c_str());
    return 1;
  }
  plat::EventLoop loop;
  std::unique_ptr<plat::ui::Toolkit> tk;
#ifdef TESSALT_DESKTOP
  tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
#endif
  // A build without TESSALT_DESKTOP creates no toolkit, so it ends here as well.
  if (!tk) {
    std::fprintf(stderr, "fenmoor: the game needs a display (DISPLAY is not set or cannot be opened)\n");
    return 1;
  }
  plat::ui::SetCurrentToolkit(tk.get());
  // The inner block destroys the app while the toolkit is still current; the toolkit and then the
  // loop go only when main returns, since locals die in reverse order.
  int result = 0;
  {
    CClientApp app(ClientConfig::Installed());
    if (!app.InitInstance(*tk, args)) {
      // A start that fails or needs no main loop still decides the exit code.
      result = app.ExitCode();
    } else {
      result = app.Run();
    }
  }
  plat::ui::SetCurrentToolkit(nullptr);
  return result;
}
