// What the checks that drive the real programs on a virtual X display share:
// a display of their own, a program or a driver script run on it (the mouse
// and the keys through xdotool), and the shell functions the scripts use.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace uitest {

namespace fs = std::filesystem;

// The program's absolute path from the PATH; empty when it is not there.
fs::path FindOnPath(const std::string& program);
bool OnPath(const std::string& program);
// Xvfb and xdotool are there; a check skips without them.
bool CanDrive();
bool IsPng(const fs::path& file);
// The whole file; empty when there is none.
std::string ReadFile(const fs::path& file);
// Each step is found in `text`, in this order; a missing one is named with
// `text` and `more` (what the program wrote, say).
void ExpectInOrder(const std::string& text, const std::vector<std::string>& steps, const std::string& more = "");

// Starts argv (argv[0] an absolute path or found on the PATH) without a
// shell, its 1 and 2 to `out` (/dev/null when -1). It is killed when the
// thread that started it ends, however the test ends. The pid, or -1.
pid_t StartChild(const std::vector<std::string>& argv, int out = -1);

// A virtual X display for one check. Xvfb picks a free number itself and
// tells it (-displayfd): two checks, or two test runs at once, never meet on
// one display. Ended with the object.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen = "1024x768x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool Ok() const { return !m_name.empty(); }
  const std::string& Name() const { return m_name; }  // ":N"

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

struct RunResult {
  int status = -1;     // as waitpid gives it
  std::string output;  // stdout and stderr together
  bool Succeeded() const;
};

// Runs argv on the display (argv[0] found on the PATH) in `folder` (the
// test's own when empty), with the test's environment less TESSALT_HEADLESS,
// with DISPLAY, no leak check (the window system keeps its caches to the end
// of the process) and `env` ("NAME=value"). Waits for it to end, then ends
// what it left running. It ends with the test, however the test ends; a
// driver script (kDriverKit) takes every program it started with it.
RunResult RunOn(const VirtualDisplay& display, const std::vector<std::string>& argv,
                const std::vector<std::string>& env = {}, const fs::path& folder = {});
// What argv run so writes on its standard output alone (an xdotool query).
std::string OutputOn(const VirtualDisplay& display, const std::vector<std::string>& argv);

// A driver script run by sh on a display of its own. The script is
// kDriverKit, then `parts` in order; it is written to `work`/driver.sh and
// given $BIN (the programs), $OUT (the build folder: pictures, logs), $GRAB
// (the screen grabber), $WORK (`work`) and $NAME (the first word of the
// pictures' names).
struct Driver {
  std::string name;
  fs::path work;
  std::vector<const char*> parts{};
  std::vector<std::string> env{};
  fs::path folder{};
  std::string screen = "1024x768x24";
};
RunResult Drive(const Driver& driver);

// The shell functions every driver has: fail, grab, shot, find_win,
// wait_win, wait_gone, main_window, internet, new_city, click, look,
// wait_changed, focus, move, popup, popped, said, wait_said. A step waits,
// with a bound, on what shows it was taken: a window, the window's change, a
// line the program said; never on a fixed time.
extern const char* const kDriverKit;
// For dialogs found by their top-left corner X0 Y0 on the screen (the ones
// without a name are centred on another): origin, centred, click_at, up,
// picture.
extern const char* const kOriginKit;

}  // namespace uitest
